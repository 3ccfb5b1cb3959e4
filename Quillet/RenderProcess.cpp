/*
 * Runs a CEF process from start to exit and, in the browser process, connects the application with
 * its views. Run picks the CEF application object by the "type" switch; child processes end inside
 * it early, while the browser process initializes CEF, starts the IPC link and enters the message
 * loop. Process messages then arrive at OnIPCProcessMessage and view messages at
 * DispatchViewMessage, and both work on m_views, which owns the views. Replies leave through
 * SendToHost, which takes ownership of what it is given.
 */
#include "RenderProcess.h"

#include "ChromeAppBrowser.h"
#include "ChromeAppRender.h"
#include "FileScheme.h"
#include "RenderView.h"
#include "ViewHostMessages.h"
#include "chrome/tests/cefclient/browser/main_context_impl.h"
#include "chrome/tests/cefclient/browser/main_message_loop_std.h"
#include "include/cef_app.h"
#include "xLogger.h"

namespace {

CxLogger* Log() { return CxLogger::Instance(); }

// The folder of the process's executable, with "\Chrome_<vx-kv>" when the switch has a value.
CString ResourceBase(const CString& version) {
  WCHAR path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  CString folder(path);
  // The last separator of either kind counts: "C:\App\host.exe" gives "C:\App", and with version
  // "96" the result is "C:\App\Chrome_96".
  const int slash = std::max(folder.ReverseFind(u'\\'), folder.ReverseFind(u'/'));
  if (slash >= 0) folder.Truncate(slash);
  if (!version.IsEmpty()) folder += CString(u"\\Chrome_") + version;
  return folder;
}

}  // namespace

CRenderProcess::CRenderProcess(HINSTANCE instance, LPCWSTR commandLine, int show)
    : m_channel(new CIPCChannel()), m_window(this) {
  m_hInstance = instance;
  // Must come before the GetParameterInt calls, which read what it parsed.
  ParseCommandLine(commandLine, show);
  m_processType = GetParameterInt(u"ptype");
  // The handle travels as a 32-bit number and is sign-extended to pointer width, so a value with
  // the top bit set keeps its upper half filled with ones.
  m_applicationWindow = reinterpret_cast<HWND>(
      static_cast<intptr_t>(static_cast<LONG>(GetParameterInt(u"biw"))));
}

CRenderProcess::~CRenderProcess() {
  // Explicit order: by member order alone, m_window would be destroyed before the channel that was
  // started with its handle.
  m_browserApp = nullptr;
  m_views.clear();
  m_channel.reset();
}

CChromeAppBrowser* CRenderProcess::GetBrowserApp() const { return m_browserApp.get(); }

int CRenderProcess::Run(LPCWSTR commandLine, int show) {
  Log()->Log(TESSARA_LOG_TAG, u"++++++++++++++++++++++++launch chrome, commandline:%s",
             commandLine ? commandLine : u"");
  CefEnableHighDPISupport();
  CefMainArgs mainArgs(m_hInstance);
  CefRefPtr<CefCommandLine> cefCommandLine = CefCommandLine::CreateCommandLine();
  if (!cefCommandLine) return 1;
  cefCommandLine->InitFromString(GetCommandLineW());

  // The context stays until the process ends, as the window layer expects.
  auto* mainContext = new client::MainContextImpl(cefCommandLine, true);
  SetDevToolsEnabled(cefCommandLine->GetSwitchValue("enable-f12") == "1");

  CefRefPtr<CefApp> app;
  // No "type" switch means the browser process. m_browserApp is set only here, so GetBrowserApp
  // gives null in the other processes.
  if (!cefCommandLine->HasSwitch("type")) {
    m_browserApp = new CChromeAppBrowser(this);
    app = m_browserApp.get();
  } else if (cefCommandLine->GetSwitchValue("type") == "renderer") {
    app = new CChromeAppRender(this);
  } else {
    app = new CChromeAppAssist();
  }

  // For a child process this call blocks until the child's work is done and gives its exit code;
  // in the browser process it returns -1 at once.
  const int exitCode = CefExecuteProcess(mainArgs, app, nullptr);
  Log()->Log(TESSARA_LOG_TAG, u"run chrome child process, CefExecuteProcess, exitcode:%d", exitCode);
  if (exitCode >= 0) {
    Log()->Log(TESSARA_LOG_TAG,
               u"++++++++++++++++++++++++run chrome child process, CefExecuteProcess exit");
    app = nullptr;
    return exitCode;
  }

  CefSettings settings;
  mainContext->PopulateSettings(&settings);
  // These assignments follow PopulateSettings so that they win over what it derived from the
  // command line.
  settings.no_sandbox = 1;
  // CEF shares this thread's message loop, which therefore also serves the process window that
  // StartIPC creates here.
  settings.multi_threaded_message_loop = 0;
  settings.persist_session_cookies = 1;
  CefString(&settings.locale) = std::u16string(u"zh-CN");
  CefString(&settings.cache_path) = GetChromeDataPath(u"").Str();
  const CString base = ResourceBase(GetParameter(u"vx-kv"));
  CefString(&settings.resources_dir_path) = (base + u"\\pak").Str();
  CefString(&settings.locales_dir_path) = (base + u"\\locales").Str();
  // Logging stays off unless the command line asks for it; then the severity from PopulateSettings
  // holds.
  if (!cefCommandLine->HasSwitch("enable-logging")) settings.log_severity = LOGSEVERITY_DISABLE;

  auto* loop = new client::MainMessageLoopStd();
  // A failed start goes on like a good one: the link comes up, the loop runs,
  // and the watchdog or the application ends the process.
  CefInitialize(mainArgs, settings, app, nullptr);
  Log()->Log(TESSARA_LOG_TAG, u"++++++++++++++++++++++++run chrome, CefInitialize");
  // Needs an initialized CEF, so it follows CefInitialize, and it precedes StartIPC, after which
  // the application can ask for pages.
  RegisterFileSchemeHandlerFactory();

  int result = 0;
  if (StartIPC()) result = loop->Run();
  Log()->Log(TESSARA_LOG_TAG, u"++++++++++++++++++++++++run chrome, CefRunMessageLooped");
  // The link and the window go first, so no IPC message reaches a view while CEF is being shut
  // down.
  Shutdown();
  Log()->Log(TESSARA_LOG_TAG, u"++++++++++++++++++++++++exit chrome, Exit");

  // The root window manager is released while CEF is still up, and the context is marked only
  // after CefShutdown has returned.
  mainContext->ReleaseRootWindowManager();
  CefShutdown();
  mainContext->MarkShutdown();
  Log()->Log(TESSARA_LOG_TAG, u"++++++++++++++++++++++++exit chrome, leave CefShutdown");
  delete loop;
  app = nullptr;
  return result;
}

bool CRenderProcess::StartIPC() {
  // Comes first because the channel is started with this window's handle.
  m_window.CreateProcessWindow();
  // A thread handle means the channel was started before; a further call then only repeats the
  // announcement.
  if (!m_channel->GetThreadHandle()) {
    // Only the application's blocks are taken.
    DWORD application = 0;
    // The application is entered as a peer before Start, so the channel knows it before it runs.
    // With a null or dead window no peer is added.
    if (m_applicationWindow && GetWindowThreadProcessId(m_applicationWindow, &application) &&
        application)
      m_channel->Peers().Add(application);
    m_channel->Start(m_window.m_hWnd, kIPCData);
    // Waits at most 100 rounds of 5 ms, half a second, and leaves as soon as the channel is
    // connected. After that time the start goes on, but SendToHost discards messages while there
    // is no connection.
    for (int round = 0; round < kStartRounds && !m_channel->IsConnected(); ++round)
      Sleep(kStartRoundMs);
  }
  IPC_ProcessHost_OnInitReady ready;
  ready.hostId = static_cast<DWORD>(ReadDecimal(GetHostId()));
  ready.channelWindow = m_channel->GetChannelWindow();
  SendToHost(ready.GetParas());
  return true;
}

int CRenderProcess::Shutdown() {
  // Stopped before the window is destroyed, since the channel delivers to that window.
  m_channel->Stop();
  return m_window.m_hWnd ? m_window.DestroyWindow() : FALSE;
}

void CRenderProcess::SendToHost(CParasHelper* message) {
  if (!message) return;
  if (m_channel->IsConnected()) m_channel->Send(m_applicationWindow, message, TRUE);
  // Frees the message in both cases, sent or not; callers must not touch it afterwards.
  delete message;
}

int CRenderProcess::DispatchViewMessage(const CString& name, CParasHelper* message) {
  const DWORD viewId = static_cast<DWORD>(ReadDecimal(message->GetParam(0)));
  auto it = m_views.find(viewId);
  if (it == m_views.end()) return 0;
  // The iterator is not used after this call: "IPC_View_Close" removes the view's entry from the
  // map while the call runs.
  return it->second->OnIPCViewMessage(name, message) ? 1 : 0;
}

CRenderView* CRenderProcess::FindViewByBrowserId(int browserId) const {
  CRenderView* found = nullptr;
  for (const auto& v : m_views)
    if (v.second->GetBrowserId() == browserId) found = v.second.get();
  return found;
}

void CRenderProcess::OpenView(DWORD viewId, HWND parent, const RECT& rect, const CString& context,
                              const CString& url, BOOL offscreen) {
  auto it = m_views.find(viewId);
  if (it != m_views.end()) {
    it->second->Reattach(parent, rect);
    return;
  }
  CRenderView* view = new CRenderView(this, viewId);
  // The map owns the view before its browser is created, so a lookup by view id during the
  // creation already finds it.
  m_views.emplace(viewId, std::unique_ptr<CRenderView>(view));
  view->CreateBrowser(parent, rect, context, url, offscreen);
}

std::unique_ptr<CRenderView> CRenderProcess::RemoveView(DWORD viewId) {
  std::unique_ptr<CRenderView> view;
  auto it = m_views.find(viewId);
  if (it != m_views.end()) {
    // Moved out before the erase, so the view outlives its map entry. An unknown id gives an empty
    // pointer.
    view = std::move(it->second);
    m_views.erase(it);
  }
  return view;
}

void CRenderProcess::OnIPCFlushStore() {
  Log()->Log(TESSARA_LOG_TAG, u"%s", u"CRenderProcess::OnIPCFlushStore");
  if (m_browserApp) m_browserApp->FlushStore();
}

// The result tells whether the name is known, not whether anything was done: without a browser
// application the cookie messages still give 1.
int CRenderProcess::OnIPCProcessMessage(const CString& name, void* raw, LPCWSTR) {
  auto* m = static_cast<CParasHelper*>(raw);
  auto param = [m](int i) { return m->GetParam(i); };
  auto number = [m](int i) { return ReadDecimal(m->GetParam(i)); };
  auto window = [m](int i) {
    return reinterpret_cast<HWND>(static_cast<intptr_t>(ReadDecimal(m->GetParam(i))));
  };
  // Four parameters hold left, top, width and height: 10, 20, 300, 200 becomes the rectangle 10,
  // 20, 310, 220.
  auto rect = [number](int first) {
    const int left = number(first), top = number(first + 1);
    return RECT{left, top, left + number(first + 2), top + number(first + 3)};
  };
  if (name == u"IPC_Process_CreateView") {
    OpenView(static_cast<DWORD>(number(0)), window(1), rect(2), param(6), CString(), FALSE);
  } else if (name == u"IPC_Process_CreateOsrView") {
    OpenView(static_cast<DWORD>(number(0)), window(1), rect(2), param(6), param(7), number(8) != 0);
  } else if (name == u"IPC_Process_SetCookie") {
    if (m_browserApp) m_browserApp->SetCookie(param(0), param(1), param(2));
  } else if (name == u"IPC_Process_GetCookie") {
    if (m_browserApp) m_browserApp->VisitUrlCookies(param(0), param(1), number(2) != 0);
  } else if (name == u"IPC_Process_VisitLink") {
    if (m_browserApp) m_browserApp->FindRequestContext(param(0));
  } else if (name == u"IPC_Process_FlashPluginReady") {
  } else if (name == u"IPC_Process_FlushStore") {
    OnIPCFlushStore();
  } else {
    return 0;
  }
  return 1;
}
