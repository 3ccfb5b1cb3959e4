/*
 * Starts a browser process and sends it messages over the application's IPC channel. LaunchProcess
 * builds the command line and leaves CreateProcessW to a separate thread, which posts the outcome
 * to the manager's windows. While there is no live peer window, SendIPCMessage collects messages
 * in m_pending; FlushPendingMessages later sends them in order, and OnProcessExit discards what is
 * left. The view and notification methods fill a message and pass its parameters to
 * SendIPCMessage, which owns them from that moment.
 */
#include "ChildProcessHost.h"

#include <memory>

#include "BrowserProcessWnd.h"
#include "ChildProcessHostManager.h"
#include "CxLogger.h"
#include "IPCMessages.h"
#include "PostBox.h"
#include "ProcessMonitor.h"

#ifndef STARTF_FORCEOFFFEEDBACK
#define STARTF_FORCEOFFFEEDBACK 0x00000080u
#endif

namespace {

template <class Message>
void Post(CChildProcessHost* host, const Message& message) {
  // GetParas yields an object that SendIPCMessage takes over, so nothing is freed here.
  host->SendIPCMessage(message.GetParas(), TRUE);
}

// SetViewPlace: the fields every view-creating message carries.
template <class Message>
void SetViewPlace(Message& m, DWORD viewId, HWND parent, const RECT& rect, const CString& context) {
  m.viewId = viewId;
  m.parent = parent;
  m.left = rect.left;
  m.top = rect.top;
  // The message carries a size instead of the far edges: a rectangle 10, 20, 810, 620 is sent as
  // left 10, top 20, width 800, height 600.
  m.width = rect.right - rect.left;
  m.height = rect.bottom - rect.top;
  m.context = context;
}

// WorkingFolder: the folder of the command line's program, with a backslash.
CString WorkingFolder(const CString& commandLine) {
  const auto args = win32::SplitCommandLine(commandLine.Str());
  CString program = args.empty() ? CString() : CString(args[0]);
  if (program.GetLength() > MAX_PATH - 1) program = program.Left(MAX_PATH - 1);
  int cut = -1;
  for (int i = program.GetLength() - 1; i >= 0; --i) {
    if (program[i] == u'\\' || program[i] == u'/') {
      cut = i;
      break;
    }
  }
  CString folder = cut >= 0 ? program.Left(cut) : CString();
  folder.Trim(u"\"");
  return folder + u"\\";
}

}  // namespace

CChildProcessHost::CChildProcessHost(DWORD hostId, CChildProcessHostManager* owner)
    : id(hostId), manager(owner) {}

CChildProcessHost::~CChildProcessHost() {
  // The queue holds raw pointers that this object owns, so they are deleted by hand.
  for (CParasHelper* m : m_pending) delete m;
}

void CChildProcessHost::OnProcessExit(HANDLE processHandle, DWORD hostId) {
  // Set before the queue is emptied and the listener called: with no live peer, a message sent
  // from now on is deleted instead of queued.
  exited = true;
  // Nothing will ever send what waits here.
  for (CParasHelper* m : m_pending) delete m;
  m_pending.clear();
  if (exitListener) exitListener->OnChildProcessExit(processHandle, hostId);
}

CString CChildProcessHost::LauncherPath() {
  char16_t path[MAX_PATH] = {};
  // The buffer is zero-filled and one element is held back, so the path stays terminated even when
  // it is cut short.
  GetModuleFileNameW(nullptr, path, MAX_PATH - 1);
  CString folder(path);
  int cut = -1;
  for (int i = folder.GetLength() - 1; i >= 0; --i) {
    if (folder[i] == u'\\' || folder[i] == u'/') {
      cut = i;
      break;
    }
  }
  if (cut >= 0) folder = folder.Left(cut);
  return folder + u"\\Tessara.exe";
}

// With processType 1, id 7 and a channel window of 0x10A2C, the part after the quoted launcher
// reads -ptype:1 -cp:7 -biw:68140, followed by the switches. Casting the handle to int loses
// nothing, since window handles have only 32 significant bits, but one with the top bit set is
// printed as a negative number.
CString CChildProcessHost::BuildCommandLine(const CString& launcher, HWND channelWindow,
                                            const CString& switches) const {
  CString line;
  line.Format(u"\"%s\" -%s:%d -%s:%d -%s:%d %s", launcher.GetString(), u"ptype", processType,
              u"cp", static_cast<int>(id), u"biw",
              static_cast<int>(reinterpret_cast<intptr_t>(channelWindow)), switches.GetString());
  line += u" --disable-web-security --disable-site-isolation-trials";
  return line;
}

bool CChildProcessHost::LaunchProcess(HWND channelWindow, const CString& switches) {
  launched = true;
  // The thread works only from this copy and does not touch the host, so it does not depend on the
  // host's lifetime.
  auto* param = new CLaunchParam;
  param->hostId = id;
  if (manager) {
    param->monitorWindow = manager->GetHwnd();
    param->notifyWindow = manager->NotifyWindow();
  }
  param->commandLine = BuildCommandLine(LauncherPath(), channelWindow, switches);
  CXLOG(2, u"launch browser process: %s", param->commandLine.GetString());
  DWORD threadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, &CChildProcessHost::LaunchThreadProc, param, 0, &threadId);
  // A started thread owns param and deletes it; otherwise it is deleted here. Closing the handle
  // does not end the thread, it only means that nobody waits for it.
  if (thread) {
    CloseHandle(thread);
  } else {
    delete param;
  }
  return true;
}

DWORD CChildProcessHost::LaunchThreadProc(LPVOID param) {
  std::unique_ptr<CLaunchParam> launch(static_cast<CLaunchParam*>(param));
  const CString folder = WorkingFolder(launch->commandLine);
  // CreateProcessW may write into its command line, so it gets a buffer of its own.
  std::u16string writable = launch->commandLine.Str();
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // Keeps the cursor from changing to the busy shape while the process starts.
  si.dwFlags = STARTF_FORCEOFFFEEDBACK;
  PROCESS_INFORMATION pi{};
  // With no application name given, the program is taken from the start of the command line, where
  // the quotes keep a path with spaces in one piece.
  if (CreateProcessW(nullptr, &writable[0], nullptr, nullptr, TRUE, 0, nullptr, folder, &si, &pi)) {
    // A peer before it can speak: its announcement is never refused.
    CBrowserProcessWnd::GetInstance()->GetChannel()->Peers().Add(pi.dwProcessId);
    CloseHandle(pi.hThread);
    // Cleared because the whole structure is copied into the report below, which must not carry a
    // closed handle.
    pi.hThread = nullptr;
    // The process handle stays open: the same value goes out in this message and in the report
    // below.
    PostMessageW(launch->monitorWindow, CProcessMonitor::kProcessStart,
                 reinterpret_cast<WPARAM>(pi.hProcess), launch->hostId);
  } else {
    CXLOG(4, u"browser process of host %u could not start: %u", launch->hostId, GetLastError());
    pi = PROCESS_INFORMATION{};
  }
  // The start report goes also for a failed start (no handle): the manager tells the views.
  postbox::Post(launch->notifyWindow, CProcessMonitor::kProcessStart,
                std::make_unique<PROCESS_INFORMATION>(pi), launch->hostId);
  return 0;
}

bool CChildProcessHost::PeerIsLive() const { return peerWindow && IsWindow(peerWindow); }

// Takes ownership of the message in every case: it is sent and deleted when the peer is live,
// deleted unsent after the process has exited, and queued otherwise.
void CChildProcessHost::SendIPCMessage(CParasHelper* message, BOOL posted) {
  if (!message) return;
  if (PeerIsLive()) {
    // The channel gets the message on loan, as it is deleted right after the call even when posted
    // is TRUE.
    CBrowserProcessWnd::GetInstance()->GetChannel()->Send(peerWindow, message, posted);
    delete message;
    return;
  }
  if (exited) {
    delete message;
    return;
  }
  // The posted flag is not kept with the message; what waits here is later sent as posted.
  m_pending.push_back(message);
}

// Leaves the queue untouched while there is no live peer. SendIPCMessage does not look at the
// queue once the peer is live, so this has to run as soon as peerWindow is set, or newer messages
// would overtake the waiting ones.
void CChildProcessHost::FlushPendingMessages() {
  if (!PeerIsLive()) return;
  CIPCChannel* channel = CBrowserProcessWnd::GetInstance()->GetChannel();
  while (!m_pending.empty()) {
    std::unique_ptr<CParasHelper> m(m_pending.front());
    // Removed before it is sent, so that a nested call could not send it twice. If the channel is
    // not connected the message is dropped, and the loop still empties the queue.
    m_pending.pop_front();
    if (channel->IsConnected()) channel->Send(peerWindow, m.get(), TRUE);
  }
}

void CChildProcessHost::CreateView(DWORD viewId, HWND parent, const RECT& rect,
                                   const CString& context) {
  IPC_Process_CreateView m;
  SetViewPlace(m, viewId, parent, rect, context);
  Post(this, m);
}

void CChildProcessHost::FlushStore() {
  IPC_Process_FlushStore m;
  m.value = 0;
  // The one message in this class that asks for a send instead of a post; if it has to wait in the
  // queue, it goes out posted like the others.
  SendIPCMessage(m.GetParas(), FALSE);
}

void CChildProcessHost::CreateView3(DWORD viewId, HWND parent, const RECT& rect,
                                    const CString& context, const CString& text) {
  IPC_Process_CreateView3 m;
  SetViewPlace(m, viewId, parent, rect, context);
  m.text = text;
  Post(this, m);
}

void CChildProcessHost::CreateOsrView(DWORD viewId, HWND parent, const RECT& rect,
                                      const CString& context, const CString& url, BOOL offScreen,
                                      BOOL flag) {
  IPC_Process_CreateOsrView m;
  SetViewPlace(m, viewId, parent, rect, context);
  m.url = url;
  m.offscreen = offScreen;
  m.flag = flag;
  Post(this, m);
}

namespace {

// Works for any message type with the fields text and value1 to value3; the caller names the type,
// since it cannot be deduced from the arguments.
template <class Message>
void PostTextAndNumbers(CChildProcessHost* host, const CString& text, int a, int b, int c) {
  Message m;
  m.text = text.GetString();
  m.value1 = a;
  m.value2 = b;
  m.value3 = c;
  host->SendIPCMessage(m.GetParas(), TRUE);
}

}  // namespace

void CChildProcessHost::RefreshView() {
  IPC_Process_RefreshView m;
  m.value = 0;
  Post(this, m);
}

void CChildProcessHost::ChangeNetBusConnectState(BOOL a, BOOL b) {
  IPC_NetBus_ChangeNetBusConnectState m;
  m.flag1 = a;
  m.flag2 = b;
  Post(this, m);
}

void CChildProcessHost::NetBusOnRecv(const CString& text) {
  IPC_NetBus_NetBusOnRecv m;
  m.text = text;
  Post(this, m);
}

void CChildProcessHost::OnChangeLoginState(BOOL a, const CString& text, BOOL b) {
  IPC_Loginenrol_OnChangeLoginState m;
  m.flag1 = a;
  m.text = text;
  m.flag2 = b;
  Post(this, m);
}

void CChildProcessHost::OnChangeEnrolState(int number, const CString& a, const CString& b,
                                           const CString& c) {
  IPC_Loginenrol_OnChangeEnrolState m;
  m.value = number;
  m.text1 = a;
  m.text2 = b;
  m.text3 = c;
  Post(this, m);
}

void CChildProcessHost::EnableBossKey(BOOL flag) {
  IPC_Process_EnableBossKey m;
  m.enable = flag;
  Post(this, m);
}

void CChildProcessHost::AppGameDownloadBegin(const CString& text, int a, int b, int c) {
  PostTextAndNumbers<IPC_Process_AppGameDownloadBegin>(this, text, a, b, c);
}

void CChildProcessHost::AppGameDownloadEnd(const CString& text, int a, int b, int c) {
  PostTextAndNumbers<IPC_Process_AppGameDownloadEnd>(this, text, a, b, c);
}

void CChildProcessHost::ThemeDownloadBegin(const CString& text, int a, int b, int c) {
  PostTextAndNumbers<IPC_Theme_DownloadBegin>(this, text, a, b, c);
}

void CChildProcessHost::ThemeDownloadProgress(const CString& text, int a, int b, int c) {
  PostTextAndNumbers<IPC_Theme_DownloadProgress>(this, text, a, b, c);
}

void CChildProcessHost::ThemeDownloadEnd(const CString& text, int a, int b, int c) {
  PostTextAndNumbers<IPC_Theme_DownloadEnd>(this, text, a, b, c);
}

void CChildProcessHost::LmLanUpdateSucc(const CString& text) {
  IPC_LmLAN_UPDATESUCC m;
  m.text = text.GetString();
  Post(this, m);
}

// True means that the message was handed over, not that the page has loaded; it may still be
// waiting in the queue.
bool CChildProcessHost::Navigate(const CString& url) {
  IPC_View_Navigate m;
  m.viewId = id;
  m.url = url;
  m.flag = FALSE;
  Post(this, m);
  return true;
}

bool CChildProcessHost::Close() {
  IPC_View_Close m;
  m.viewId = id;
  Post(this, m);
  // Reset at once, without waiting for the browser process to confirm the closing.
  shown = 0;
  return true;
}

void CChildProcessHost::SendScript(const CString& script) {
  IPC_View_ExecScript m;
  m.viewId = id;
  m.script = script;
  m.number = 1;
  Post(this, m);
}

// The text is pasted between the parentheses as it is, so it has to be valid JavaScript: cb and
// {a:1} give cb({a:1}); while a string needs its own quotes.
int CChildProcessHost::NotifyWeb(const CString& callbackName, const CString& text) {
  CString script;
  script.Format(u"%s(%s);", callbackName.GetString(), text.GetString());
  // Line breaks are replaced in the logged copy only; the script is sent unchanged.
  CString logged = script;
  logged.Replace(u"\n", u" ");
  CXLOG(1, u"client -> web : NotifyWeb : %s", logged.GetString());
  SendScript(script);
  return 0;
}

// Builds an object literal in the map's key order: h = 2 and w = 1 give cb({h:2,w:1}); and an
// empty map gives cb({});. The keys are written without quotes, so they have to be valid
// JavaScript property names.
int CChildProcessHost::NotifyWeb(const CString& callbackName, const std::map<CString, int>& values) {
  CString pairs;
  for (const auto& kv : values) {
    if (!pairs.IsEmpty()) pairs += u",";
    pairs.AppendFormat(u"%s:%d", kv.first.GetString(), kv.second);
  }
  CString script;
  script.Format(u"%s({%s});", callbackName.GetString(), pairs.GetString());
  CXLOG(1, u"client -> web : NotifyWeb : %s", script.GetString());
  SendScript(script);
  return 0;
}
