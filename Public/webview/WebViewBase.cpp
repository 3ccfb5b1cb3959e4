/*
 * Joins a native child window to a browser control that lives in another process. CreateView makes
 * the window, attaches the skin layout, then asks for the control; the resulting host is the link
 * for sizes, visibility and answers. Page calls enter at OnIPCMethodCall, pass through the base
 * commands, and what is left over reaches ChromeWebCall. Window messages report address, title and
 * load events back. A null host means there is no control, and the methods that talk to the page
 * check for it first.
 */
#include "WebViewBase.h"

#include "AppFlags.h"
#include "Cutils.h"
#include "CxLogger.h"
#include "IPCMessages.h"
#include "JsonHelper.h"
#include "LocalAddress.h"
#include "Md5.h"
#include "OpenUrl.h"
#include "PelmHost.h"
#include "SendDataToCorvel.h"
#include "SystemInfo.h"
#include "TextConvert.h"

extern WTL::CAppModule _Module;

namespace {

CString CallbackName(const Json::Value& params) {
  CString name;
  if (params.isObject()) JsonHelper::GetString(params["callbackName"], name);
  return name;
}

CString StyledText(const Json::Value& value) {
  CStringA text;
  JsonHelper::ToStyledString(value, text);
  return Utf8ToCString(text);
}

const std::map<CString, int>& CodeZero() {
  static const std::map<CString, int> map{{CString(u"code"), 0}};
  return map;
}

// The members of a parameter object, or null for parameters that are not one.
const Json::Value& Member(const Json::Value& params, const char* name) {
  // Static, because a reference to it is returned and has to outlive the call.
  static const Json::Value none;
  return params.isObject() ? params[name] : none;
}

}  // namespace

WebViewBase::WebViewBase() = default;

WebViewBase::~WebViewBase() {
  m_adviser.Unadvise();
  m_layoutRoot.Release();
  m_layoutWindow.Release();
  if (m_filterAdded) {
    if (WTL::CMessageLoop* loop = _Module.GetMessageLoop()) loop->RemoveMessageFilter(this);
  }
  // Only the links back to this object are cut here; DestroyChromeCtrl is what closes the control,
  // and it has to run while the view still exists.
  if (host) {
    host->exitListener = nullptr;
    CIPCMessageHandlerMgr::GetInstance()->Unregister(host->id);
  }
}

bool WebViewBase::ChromeWebCall(const CString&, const Json::Value&) { return false; }
bool WebViewBase::OnDocumentComplete(DWORD) { return false; }
bool WebViewBase::OnUrlChanged(const CString&) { return false; }
bool WebViewBase::OnDropFiles(const CString&) { return false; }
bool WebViewBase::ChromeNavigateError() { return false; }

bool WebViewBase::CreateView(HWND parent, const RECT* rect) {
  CXLOG(1, u"WebViewBase::CreateView");
  RECT at = rect ? *rect : ATL::CWindow::rcDefault;
  if (!Create(parent, at, nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0)) return false;
  if (WTL::CMessageLoop* loop = _Module.GetMessageLoop()) m_filterAdded = loop->AddMessageFilter(this) != FALSE;
  // GetWindowRect answers in screen coordinates, MoveWindow wants the parent's. With the parent's
  // client area at screen (100, 50), a corner at (110, 80) becomes (10, 30). The place is taken
  // before the layout is attached and restored after it.
  RECT placed{};
  ::GetWindowRect(m_hWnd, &placed);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&placed), 2);
  AttachLayout();
  ::MoveWindow(m_hWnd, placed.left, placed.top, placed.right - placed.left,
               placed.bottom - placed.top, TRUE);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  CreateChromeCtrl(client);
  return true;
}

void WebViewBase::AttachLayout() {
  // Without the skinned-UI library the view works without its layout.
  if (!PelmHost::App()) return;
  SkinWindowParts parts;
  if (!LoadSkinLayout(m_hWnd, u"WebPageWnd.xml", false, &parts)) return;
  m_layoutWindow = parts.window;
  m_layoutRoot = parts.root;
  if (!m_layoutRoot || backgroundResource.IsEmpty()) return;
  ATL::CComPtr<PelmUI::Ipelm_control> background = SkinHelper::GetControl(m_layoutRoot, 1201);
  if (!background) return;
  SkinHelper::SetControlResource(background, backgroundResource);
  background->Redraw(TRUE);
}

void WebViewBase::CreateChromeCtrl(const RECT& rect) {
  CXLOG(1, u"WebViewBase::CreateChromeCtrl");
  // An existing control is reused: it goes to the current url and rect is ignored. A caller that
  // wants a fresh one calls DestroyChromeCtrl first.
  if (host) {
    host->Navigate(url);
    return;
  }
  CXLOG(1, u"CreateProcessHost:%s", url.GetString());
  CreateViewRequest request;
  request.url = url;
  request.rect = rect;
  request.parent = m_hWnd;
  request.offScreen = 0;
  request.mute = 0;
  request.activable = 0;
  request.fastDocumentComplete = 1;
  request.fullCertificateCheck = 1;
  request.devTools = EnableF12 ? 1 : 0;
  host = CBrowserProcessWnd::GetInstance()->CreateView(&request);
  if (!host) return;
  // From here both the exit notice and the page's calls find this view, the latter by the host's
  // id; DestroyChromeCtrl and the destructor undo both links.
  host->exitListener = this;
  CIPCMessageHandlerMgr::GetInstance()->Register(host->id, this);
}

// The id is read before the host is let go, and the listener is cleared before Close so that the
// exit is not reported to a view that has given up its control. A second call finds host null and
// does nothing.
void WebViewBase::DestroyChromeCtrl() {
  if (!host) return;
  CIPCMessageHandlerMgr::GetInstance()->Unregister(host->id);
  host->exitListener = nullptr;
  host->Close();
  host = nullptr;
}

void WebViewBase::Show(int show) {
  wantedVisible = show;
  // Until ready is set, a request to show leaves only wantedVisible behind; a request to hide goes
  // through at once. A window already visible gets no second message.
  if (show && (ready == 0 || ::IsWindowVisible(m_hWnd))) return;
  ::ShowWindow(m_hWnd, show ? SW_SHOW : SW_HIDE);
  if (host) {
    IPC_View_Show message;
    message.viewId = host->id;
    message.show = show;
    host->SendIPCMessage(message.GetParas(), FALSE);
    host->shown = show;
  }
}

HRESULT WebViewBase::NotifyWeb(const CString& callbackName, const CString& text) {
  if (!host) return E_FAIL;
  host->NotifyWeb(callbackName, text);
  return 0;
}

HRESULT WebViewBase::NotifyWebMap(const CString& callbackName, const std::map<CString, int>& values) {
  if (!host) return E_FAIL;
  host->NotifyWeb(callbackName, values);
  return 0;
}

// True means the call had a method name, not that a command knew it, since the result of
// ChromeAppCmdInvoke is dropped. Missing params arrive as a null value.
bool WebViewBase::OnIPCMethodCall(const Json::Value& call) {
  if (!call.isObject() || !call.isMember("method")) return false;
  CString method;
  JsonHelper::GetString(call["method"], method);
  const Json::Value params = call["params"];
  ChromeAppCmdInvoke(method, params);
  return true;
}

CString WebViewBase::GetSystemInfoJson() {
  const CString machine = Cutils::GetMachineId();
  const CStringA machineUtf8 = CStringToUtf8(machine);
  GetOSName();
  Json::Value data(Json::objectValue);
  data["version"] = CStringToUtf8(Cutils::GetAppVersion()).Str();
  data["m2"] = machineUtf8.Str();
  // The digest covers the same UTF-8 bytes that are sent as m2, without the closing NUL.
  data["mid"] = GetMD5String(reinterpret_cast<const unsigned char*>(machineUtf8.GetString()),
                             static_cast<uint32_t>(machineUtf8.GetLength()))
                    .Str();
  data["channel"] = CStringToUtf8(Cutils::GetChannel()).Str();
  data["os"] = CStringToUtf8(GetOSNameText()).Str();
  data["ip"] = GetLocalIpAddress();
  data["arch"] = GetOSIs64Bit() ? "x64" : "x86";
  Json::Value answer(Json::objectValue);
  answer["code"] = 0;
  answer["data"] = data;
  return StyledText(answer);
}

// Names are compared without regard to case, and a base command returns before ChromeWebCall, so a
// derived class does not get those names through this path.
bool WebViewBase::ChromeAppCmdInvoke(const CString& method, const Json::Value& params) {
  if (!host) return false;
  CXLOG(1, u"WebViewBase::ChromeAppCmdInvoke");
  const CString callback = CallbackName(params);
  if (method.CompareNoCase(u"offline") == 0) {
    if (!callback.IsEmpty()) NotifyWebMap(callback, CodeZero());
    return true;
  }
  if (method.CompareNoCase(u"commonDot") == 0) return true;
  if (method.CompareNoCase(u"showDevTools") == 0) {
    IPC_View_ShowDevTools message;
    message.viewId = host->id;
    message.window = m_hWnd;
    message.left = 0;
    message.top = 0;
    message.width = 800;
    message.height = 600;
    host->SendIPCMessage(message.GetParas(), TRUE);
    static const CString codeZero = [] {
      Json::Value v(Json::objectValue);
      v["code"] = 0;
      return StyledText(v);
    }();
    NotifyWeb(callback, codeZero);
    return true;
  }
  if (method.CompareNoCase(u"GetSystemInfo") == 0) {
    NotifyWeb(callback, GetSystemInfoJson());
    return true;
  }
  if (method.CompareNoCase(u"SendLogToCorvel") == 0) {
    // Null counts as a command without parameters and is carried out; other types, such as an
    // array, are swallowed with no answer.
    if (params.isObject() || params.isNull()) {
      CString eventName;
      JsonHelper::GetString(Member(params, "eventname"), eventName);
      const Json::Value& ext = Member(params, "ext");
      const CString extText = ext.isObject() ? StyledText(ext) : CString();
      CSendDataToCorvel::GetInstance()->AppendItem(eventName, 0, extText);
      if (!callback.IsEmpty()) NotifyWebMap(callback, CodeZero());
    }
    return true;
  }
  if (method.CompareNoCase(u"FlushStore") == 0) {
    if (params.isObject() || params.isNull()) {
      host->FlushStore();
      if (!callback.IsEmpty()) NotifyWebMap(callback, CodeZero());
    }
    return true;
  }
  return ChromeWebCall(method, params);
}

// True keeps the wheel message from being dispatched by this loop. That happens only when the view
// is visible with a control, its direct parent is the foreground window and the pointer lies over
// the client area.
BOOL WebViewBase::PreTranslateMessage(MSG* msg) {
  if (!msg || (msg->message != WM_MOUSEWHEEL && msg->message != WM_MOUSEHWHEEL)) return FALSE;
  if (!m_hWnd || !::IsWindow(m_hWnd) || !::IsWindowVisible(m_hWnd) || !host) return FALSE;
  if (::GetParent(m_hWnd) != ::GetForegroundWindow()) return FALSE;
  // Wheel messages carry screen coordinates, which can be negative left of the main monitor;
  // GET_X_LPARAM keeps the sign, so 0xFFF6 reads as -10.
  POINT at{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
  ::ScreenToClient(m_hWnd, &at);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  return at.x >= client.left && at.x < client.right && at.y >= client.top && at.y < client.bottom;
}

void WebViewBase::OnChildProcessExit(HANDLE, DWORD hostId) {
  CXLOG(4, u"browser process of view %u ended", hostId);
  // Posted rather than handled here, so the host is not closed from within its own callback;
  // OnBrowserGone does the work later.
  if (m_hWnd) ::PostMessageW(m_hWnd, kBrowserGone, hostId, 0);
}

LRESULT WebViewBase::OnSize(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
  handled = FALSE;
  if (wParam != SIZE_MINIMIZED && host) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    IPC_View_ChangeSize message;
    message.viewId = host->id;
    message.left = client.left;
    message.top = client.top;
    message.width = client.right - client.left;
    message.height = client.bottom - client.top;
    host->SendIPCMessage(message.GetParas(), FALSE);
  }
  return 0;
}

LRESULT WebViewBase::OnNavigateError(UINT, WPARAM, LPARAM, BOOL&) {
  CXLOG(1, u"WebViewBase::ChromeOnNavigateError");
  if (!host) return 0;
  const CString page = Cutils::GetAppPath(u"loadError.html");
  if (PathFileExistsW(page)) host->Navigate(page);
  return 0;
}

LRESULT WebViewBase::OnNewWindow(UINT, WPARAM, LPARAM lParam, BOOL&) {
  const auto* text = reinterpret_cast<LPCWSTR>(lParam);
  if (text && *text) OpenUrlInBrowser(CString(text));
  return 0;
}

LRESULT WebViewBase::OnDocumentCompleteMessage(UINT, WPARAM wParam, LPARAM, BOOL&) {
  // The hook runs first and still sees the previous documentComplete.
  OnDocumentComplete(static_cast<DWORD>(wParam));
  documentComplete = 1;
  return 0;
}

LRESULT WebViewBase::OnDragFiles(UINT, WPARAM, LPARAM lParam, BOOL&) {
  const auto* files = reinterpret_cast<const CString*>(lParam);
  if (files && !files->IsEmpty()) OnDropFiles(*files);
  return 0;
}

LRESULT WebViewBase::OnRecreateBrowser(UINT, WPARAM, LPARAM, BOOL&) {
  // Without this, CreateChromeCtrl would only navigate the old control. The new one opens at url,
  // which OnUrlChangedMessage keeps up to date.
  DestroyChromeCtrl();
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  CreateChromeCtrl(client);
  return 0;
}

LRESULT WebViewBase::OnUrlChangedMessage(UINT, WPARAM, LPARAM lParam, BOOL&) {
  const auto* text = reinterpret_cast<LPCWSTR>(lParam);
  url = text ? CString(text) : CString();
  OnUrlChanged(url);
  return 0;
}

LRESULT WebViewBase::OnTitleChanged(UINT, WPARAM, LPARAM lParam, BOOL&) {
  const auto* text = reinterpret_cast<LPCWSTR>(lParam);
  title = text ? CString(text) : CString();
  return 0;
}

LRESULT WebViewBase::OnBrowserGone(UINT, WPARAM, LPARAM, BOOL&) {
  // The control is given up first, so the parent's handler finds the view with a null host.
  DestroyChromeCtrl();
  ::SendMessageW(::GetParent(m_hWnd), kParentBrowserGone, static_cast<WPARAM>(pageId), 0);
  return 0;
}
