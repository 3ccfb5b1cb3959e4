/*
 * Sets up the CEF command lines of the browser process and its children, creates the child-window
 * browsers and carries out cookie requests by context name. CreateBrowser makes the client handler
 * on first use, and later browsers and lookups share it. Cookie handlers are created on demand and
 * stay in a map as long as this object lives. Each holds the global cookie manager, so whichever
 * name is given, cookies are read and written in the same store.
 */
#include "ChromeAppBrowser.h"

#include "ChromeAppRender.h"
#include "ChromeHandler.h"
#include "CookieAccess.h"
#include "MarshalData.h"
#include "RenderProcess.h"
#include "include/cef_request_context.h"
#include "xLogger.h"

namespace {

CxLogger* Log() { return CxLogger::Instance(); }

constexpr DWORD kChildStyle = 0x56010000;
constexpr DWORD kNoActivate = 0x08000000;

CString ExecutableFolder() {
  WCHAR path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  CString folder(path);
  const int slash = std::max(folder.ReverseFind(u'\\'), folder.ReverseFind(u'/'));
  if (slash >= 0) folder.Truncate(slash);
  return folder;
}

CefWindowInfo ChildWindowInfo(HWND parent, const RECT& rect) {
  CefWindowInfo info;
  info.SetAsChild(parent, CefRect(rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top));
  // Assigned after SetAsChild because that call fills in a style of its own.
  info.style = kChildStyle;
  info.ex_style = 0;
  return info;
}

int VersionClass(DWORD major, DWORD minor) {
  if (major == 5 && minor == 0) return 1;
  if (major == 5 && minor == 1) return 2;
  // The single 6.x minors must come before the bare major 6, which takes the rest: 6.1 gives 3,
  // while 6.3 gives 5.
  if (major == 6 && minor == 2) return 4;
  if (major == 6 && minor == 3) return 5;
  if (major == 6) return 3;
  if (major == 10 && minor == 0) return 6;
  return 0;
}

}  // namespace

int GetWindowsVersionClass() {
  // The registry is read on the first call only; later calls return the stored class.
  static const int versionClass = [] {
    DWORD major = 0, minor = 0, size = sizeof(DWORD);
    const LPCWSTR key = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    RegGetValueW(HKEY_LOCAL_MACHINE, key, u"CurrentMajorVersionNumber", RRF_RT_REG_DWORD, nullptr,
                 &major, &size);
    // The first query overwrote size with the byte count it returned, so the capacity is set
    // again.
    size = sizeof(DWORD);
    RegGetValueW(HKEY_LOCAL_MACHINE, key, u"CurrentMinorVersionNumber", RRF_RT_REG_DWORD, nullptr,
                 &minor, &size);
    // Without the values there is no other version query here: class 0.
    return VersionClass(major, minor);
  }();
  return versionClass;
}

CChromeCookieHandler::CChromeCookieHandler()
    : m_cookieManager(CefCookieManager::GetGlobalManager(nullptr)) {}

CChromeAppBrowser::CChromeAppBrowser(CRenderProcess* process)
    : CApplicationReference(process), m_render(new CChromeAppRender(process)) {}

CChromeAppBrowser::~CChromeAppBrowser() = default;

CefRefPtr<CefRenderProcessHandler> CChromeAppBrowser::GetRenderProcessHandler() {
  return m_render->GetRenderProcessHandler();
}

CefRefPtr<CChromeHandler> CChromeAppBrowser::GetClientHandler() const { return m_handler; }

void CChromeAppBrowser::OnBeforeCommandLineProcessing(const CefString& process_type,
                                                      CefRefPtr<CefCommandLine> command_line) {
  command_line->AppendSwitch("process-per-site");
  command_line->AppendSwitchWithValue("enable-npapi", "1");
  // Class 0, a version that could not be read or matched, is left out here together with class 1.
  if (GetWindowsVersionClass() > 1) {
    command_line->AppendSwitchWithValue("enable-system-flash", "1");
    const CString folder = ExecutableFolder();
    if (GetApplication()->GetParameterInt(u"vx-kv") > 49) {
      PathFileExistsW(folder + u"\\chrome_86\\ppflash\\pepflashplayer.dll");
    } else {
      // Reached for values up to 49 and also when "vx-kv" is absent, since that reads as 0. The
      // path is passed on only if the file exists.
      const CString flash = folder + u"\\chrome\\ppflash\\pepflashplayer32_25_0_0_127.dll";
      if (PathFileExistsW(flash)) command_line->AppendSwitchWithValue("ppapi-flash-path", flash.Str());
    }
  }
  // CEF passes an empty process type for the browser process, so child processes skip these
  // off-screen defaults.
  if (process_type.empty() && command_line->HasSwitch("off-screen-rendering-enabled")) {
    if (!command_line->HasSwitch("disable-extensions") &&
        !command_line->HasSwitch("disable-pdf-extension"))
      command_line->AppendSwitch("disable-surfaces");
    // The GPU is turned off only as a default; an explicit "enable-gpu" keeps it.
    if (!command_line->HasSwitch("enable-gpu")) {
      command_line->AppendSwitch("disable-gpu");
      command_line->AppendSwitch("disable-gpu-compositing");
    }
    command_line->AppendSwitch("enable-begin-frame-scheduling");
  }
  Log()->Log(TESSARA_LOG_TAG, u"%s process_type:%d kernelverstion:%s",
             u"CChromeAppBrowser::OnBeforeCommandLineProcessing", process_type.empty() ? 0 : 1,
             command_line->GetSwitchValue("vx-kv").c_str());
}

void CChromeAppBrowser::OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) {
  // The HasSwitch tests here and below keep a value that the child's command line already carries.
  if (!command_line->HasSwitch("ptype"))
    command_line->AppendSwitchWithValue("ptype", win32::FormatWide(u"%d", 12));
  const CString version = GetApplication()->GetParameter(u"vx-kv");
  // The map is asked for the key itself because GetParameter returns empty text for an absent key
  // and for an empty value alike. A switch given without a value is still passed on.
  if (!command_line->HasSwitch("vx-kv") && GetApplication()->Parameters().count(CString(u"vx-kv")))
    command_line->AppendSwitchWithValue("vx-kv", version.Str());
  Log()->Log(TESSARA_LOG_TAG, u"%s kernelverstion:%s", u"CChromeAppBrowser::OnBeforeChildProcessLaunch",
             command_line->GetSwitchValue("vx-kv").c_str());
}

CefRefPtr<CefBrowser> CChromeAppBrowser::CreateBrowser(HWND parent, const RECT& rect,
                                                       const CString& contextName,
                                                       const CString& url, BOOL offscreen,
                                                       bool activable) {
  Log()->Log(TESSARA_LOG_TAG,
             u"++++++++++++++++++++++++chrome, CChromeAppBrowser::CreateBrowser enter, context:%s",
             contextName.GetString());
  CefWindowInfo info = ChildWindowInfo(parent, rect);
  if (!activable) info.ex_style = kNoActivate;
  // Made before the off-screen refusal below, so even a refused call leaves the shared handler in
  // place.
  if (!m_handler) m_handler = new CChromeHandler(GetApplication());

  CefRefPtr<CefRequestContext> context;
  // For "default", in any letter case, the context stays null and CEF uses its global request
  // context.
  if (contextName.CompareNoCase(u"default") != 0) {
    CefRefPtr<CChromeCookieHandler> handler = GetRequestContext(contextName);
    // A context created from the global one shares its storage; the handler is what is separate
    // for each name. The preference below is set on this new context, so browsers of the default
    // context do not go through it.
    context = CefRequestContext::CreateContext(CefRequestContext::GetGlobalContext(), handler.get());
    if (context) {
      CefRefPtr<CefValue> value = CefValue::Create();
      value->SetInt(1);
      CefString error;
      context->SetPreference("profile.default_content_setting_values.plugins", value, error);
    }
  }
  CefBrowserSettings settings;
  CefRefPtr<CefDictionaryValue> extra = CefDictionaryValue::Create();
  if (offscreen) {
    // Off-screen views need the sample client's off-screen window, which
    // this runtime does not offer; the application never asks for one.
    Log()->Log(TESSARA_LOG_TAG, u"%s off-screen view refused", u"CChromeAppBrowser::CreateBrowser");
    return nullptr;
  }
  // CEF allows this synchronous call only on the browser process's UI thread.
  return CefBrowserHost::CreateBrowserSync(info, m_handler.get(), CefString(), settings, extra,
                                           context);
}

CefRefPtr<CefBrowser> CChromeAppBrowser::FindBrowser(int browserId) {
  // Before the first CreateBrowser call there is no handler, and every identifier gives null.
  return m_handler ? m_handler->GetBrowser(browserId) : nullptr;
}

CefRefPtr<CChromeCookieHandler> CChromeAppBrowser::FindRequestContext(const CString& name) const {
  auto it = m_contexts.find(name);
  return it == m_contexts.end() ? nullptr : it->second;
}

// Unlike FindRequestContext, this never returns null: an unknown name adds a new entry, so even a
// cookie query under a new name makes the map grow.
CefRefPtr<CChromeCookieHandler> CChromeAppBrowser::GetRequestContext(const CString& name) {
  auto it = m_contexts.find(name);
  if (it != m_contexts.end()) return it->second;
  CefRefPtr<CChromeCookieHandler> handler = new CChromeCookieHandler();
  m_contexts.emplace(name, handler);
  return handler;
}

void CChromeAppBrowser::ShowDevTools(CefRefPtr<CefBrowser> browser, HWND parent, const RECT& rect) {
  if (!browser) return;
  CefWindowInfo info = ChildWindowInfo(parent, rect);
  CefBrowserSettings settings;
  // The tools window gets the same client handler as the views, so its browser events arrive there
  // as well.
  browser->GetHost()->ShowDevTools(info, m_handler.get(), settings, CefPoint(0, 0));
}

void CChromeAppBrowser::FlushStore() {
  CefRefPtr<CChromeCookieHandler> handler = GetRequestContext(u"default");
  CefRefPtr<CefCookieManager> manager = handler->GetCookieManager();
  // Without a callback the end of the flush is not reported; the result only tells whether the
  // request was accepted.
  const bool flushed = manager && manager->FlushStore(nullptr);
  Log()->Log(TESSARA_LOG_TAG, u"%s,bflush:%d", u"CChromeAppBrowser::FlushStore", flushed ? 1 : 0);
}

void CChromeAppBrowser::SetCookie(const CString& contextName, const CString& url,
                                  const CString& cookie) {
  CefRefPtr<CefCookieManager> manager = GetRequestContext(contextName)->GetCookieManager();
  // The null callback means that a cookie CEF rejects later goes unnoticed by the caller.
  if (manager) manager->SetCookie(url.Str(), CChromeCookieParser::Parse(cookie), nullptr);
}

void CChromeAppBrowser::VisitUrlCookies(const CString& contextName, const CString& request,
                                        bool includeHttpOnly) {
  CefRefPtr<CefCookieManager> manager = GetRequestContext(contextName)->GetCookieManager();
  const CString url = CWebNewWindowMarshalData::GetUrl(request);
  // The visitor receives the whole request text, while the query uses just the address taken from
  // it. Visiting goes on after this method returns, and CEF's reference keeps the visitor alive
  // until then.
  CefRefPtr<CChromeCookieVistor> visitor =
      new CChromeCookieVistor(request, GetApplication()->GetApplicationWindow());
  if (manager) manager->VisitUrlCookies(url.Str(), includeHttpOnly, visitor.get());
}
