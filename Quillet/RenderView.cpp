/*
 * Ties a view id of the application to a CEF browser and carries out the application's commands on
 * it. The view keeps only the browser's number and looks the browser up at each use, so each step
 * has to cope with a null result. CreateBrowser makes or adopts a browser, Reattach moves it to
 * another parent, and both report the window to the application through AnnounceReady. Later
 * commands arrive in OnIPCViewMessage, until Close takes the view out of the process's map and
 * destroys it.
 */
#include "RenderView.h"

#include "AnsiText.h"
#include "ChromeAppBrowser.h"
#include "MarshalData.h"
#include "RenderProcess.h"
#include "include/cef_task.h"
#include "ViewHostMessages.h"
#include "xLogger.h"

#ifndef SWP_NOREDRAW
#define SWP_NOREDRAW 0x0008u
#endif
#ifndef SWP_NOOWNERZORDER
#define SWP_NOOWNERZORDER 0x0200u
#endif

namespace {
CxLogger* Log() { return CxLogger::Instance(); }

// The keyboard focus goes to the page through its host (the browser's window
// is the page's own).
void FocusBrowser(CefRefPtr<CefBrowser> browser) {
  if (browser) browser->GetHost()->SetFocus(true);
}
}  // namespace

CefRefPtr<CefBrowser> CRenderView::Browser() const {
  CChromeAppBrowser* app = GetApplication()->GetBrowserApp();
  // -1 stands for a view that has no browser yet.
  return app && m_browserId != -1 ? app->FindBrowser(m_browserId) : nullptr;
}

HWND CRenderView::GetBrowserWindow() const {
  CefRefPtr<CefBrowser> browser = Browser();
  return browser ? browser->GetHost()->GetWindowHandle() : nullptr;
}

void CRenderView::AnnounceReady() {
  IPC_ViewHost_OnInitViewReady ready;
  ready.viewId = m_viewId;
  ready.browserWindow = GetBrowserWindow();
  // SendToHost frees the message, so nothing here keeps it.
  GetApplication()->SendToHost(ready.GetParas());
}

HWND CRenderView::CreateBrowser(HWND parent, const RECT& rect, const CString& context,
                                const CString& url, BOOL offscreen) {
  if (!IsWindow(parent)) return nullptr;
  const CChromeContext c = ParseContext(context);
  CChromeAppBrowser* app = GetApplication()->GetBrowserApp();
  if (!app) return nullptr;
  // A browser number below 1 asks for a new browser; 1 or more names an existing one, which this
  // view takes over instead.
  if (c.browserId < 1) {
    // Views without a cookie id share the name "default".
    const CString name = c.cookieId.IsEmpty() ? CString(u"default") : c.cookieId;
    CefRefPtr<CefBrowser> browser = app->CreateBrowser(parent, rect, name, url, offscreen, c.activable);
    if (browser) m_browserId = browser->GetIdentifier();
  } else if (CefRefPtr<CefBrowser> browser = app->FindBrowser(c.browserId)) {
    m_browserId = browser->GetIdentifier();
    HWND window = browser->GetHost()->GetWindowHandle();
    // The new parent is set first because a child window's position is counted from its parent's
    // client area.
    SetParent(window, parent);
    SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
  }
  HWND window = GetBrowserWindow();
  // Success depends on the browser, not on the window: a browser with a null window handle is
  // still announced, and the null is returned.
  if (m_browserId == -1 || !Browser()) return nullptr;
  if (c.activable && window) FocusBrowser(Browser());
  AnnounceReady();
  return window;
}

void CRenderView::Reattach(HWND parent, const RECT& rect) {
  if (HWND window = GetBrowserWindow()) SetParent(window, parent);
  // Follows SetParent so that the rectangle is applied within the new parent.
  ChangeSizeView(rect);
  AnnounceReady();
}

bool CRenderView::OnIPCViewMessage(const CString& name, CParasHelper* m) {
  auto number = [m](int i) { return ReadDecimal(m->GetParam(i)); };
  // DispatchViewMessage picks the view by the same parameter, so this holds for messages that come
  // that way; it matters when another caller hands over a message.
  const bool mine = static_cast<DWORD>(number(0)) == m_viewId;
  auto rectAt = [number](int first) {
    const int left = number(first), top = number(first + 1);
    return RECT{left, top, left + number(first + 2), top + number(first + 3)};
  };
  if (name == u"IPC_View_Close") {
    // The return below touches no member, which must stay so because this object no longer exists
    // by then.
    if (mine) Close();  // the view is gone from here on
  } else if (name == u"IPC_View_Closing" || name == u"IPC_View_Move") {
  } else if (name == u"IPC_View_Refresh") {
    if (mine)
      if (auto b = Browser()) b->Reload();
  } else if (name == u"IPC_View_ChangeSize") {
    // Parameter 0 is the view id, so the rectangle starts at 1: 0, 0, 800, 600 after the id gives
    // a window 800 wide and 600 high.
    ChangeSizeView(rectAt(1));
  } else if (name == u"IPC_View_Active") {
    Activate(number(1) != 0);
  } else if (name == u"IPC_View_Show") {
    if (mine) ShowView(number(1) != 0);
  } else if (name == u"IPC_View_Navigate") {
    Navigate(m->GetParam(1));
  } else if (name == u"IPC_View_Back") {
    if (auto b = Browser()) b->GoBack();
  } else if (name == u"IPC_View_Forward") {
    if (auto b = Browser()) b->GoForward();
  } else if (name == u"IPC_View_ExecScript") {
    ExecScript(m->GetParam(1));
  } else if (name == u"IPC_View_ShowDevTools") {
    ShowDevTools(reinterpret_cast<HWND>(static_cast<intptr_t>(number(1))), rectAt(2));
  } else if (name == u"IPC_View_CloseDevTools") {
    CloseDevTools();
  } else if (name == u"IPC_View_Zoom") {
    // Level 0.0 is CEF's default zoom; the message's parameters are not read, so this is a reset.
    if (auto b = Browser()) b->GetHost()->SetZoomLevel(0.0);
  } else if (name == u"IPC_View_Mute") {
    MuteAudio(number(1) != 0);
  } else {
    return false;
  }
  return true;
}

void CRenderView::ShowView(BOOL show) {
  CefRefPtr<CefBrowser> browser = Browser();
  if (!browser) return;
  HWND window = browser->GetHost()->GetWindowHandle();
  ShowWindow(window, show ? SW_SHOW : SW_HIDE);
  // WasHidden takes the opposite sense of show, hence the negation.
  browser->GetHost()->WasHidden(!show);
  Log()->Log(TESSARA_LOG_TAG, u"%s hwnd:%x show:%d", u"CRenderView::ShowView",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)), show ? 1 : 0);
}

void CRenderView::ChangeSizeView(const RECT& rect) {
  HWND window = GetBrowserWindow();
  if (!window) return;
  Log()->Log(TESSARA_LOG_TAG, u"CRenderView::ChangeSizeView\n");
  // Changes only place and size: stacking order and activation stay, and Windows itself repaints
  // nothing for the move.
  SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOZORDER);
  if (auto b = Browser()) b->GetHost()->WasResized();
}

void CRenderView::Navigate(const CString& text) {
  Log()->Log(TESSARA_LOG_TAG, u"++++++++++++++++++++++++chrome, CRenderView::Navigate enter, url:%s",
             text.GetString());
  if (text.IsEmpty()) return;
  // Accepts both a request record and a plain address; the latter comes back unchanged.
  const CString url = CWebNewWindowMarshalData::GetUrl(text);
  CefRefPtr<CefBrowser> browser = Browser();
  if (!browser) return;
  browser->GetMainFrame()->LoadURL(url.Str());
  Log()->Log(TESSARA_LOG_TAG,
             u"++++++++++++++++++++++++chrome, CRenderView::Navigate, browser LoadURL, url:%s",
             url.GetString());
}

void CRenderView::ExecScript(const CString& script) {
  if (auto b = Browser()) b->GetMainFrame()->ExecuteJavaScript(script.Str(), CefString(), 0);
}

void CRenderView::Activate(BOOL active) {
  // Deactivation does nothing: the focus leaves when another window takes it.
  if (!active) return;
  if (GetBrowserWindow()) FocusBrowser(Browser());
}

void CRenderView::MuteAudio(BOOL mute) {
  // The "TID_UI" field logs 1 when the call runs on CEF's UI thread, else 0.
  Log()->Log(TESSARA_LOG_TAG, u"%s TID_UI:%d mute:%d", u"CRenderView::MuteAudio",
             CefCurrentlyOn(TID_UI) ? 1 : 0, mute ? 1 : 0);
  if (auto b = Browser()) b->GetHost()->SetAudioMuted(mute != FALSE);
}

void CRenderView::ShowDevTools(HWND parent, const RECT& rect) {
  if (CChromeAppBrowser* app = GetApplication()->GetBrowserApp())
    app->ShowDevTools(Browser(), parent, rect);
  // Kept even when no tools were opened, because CloseDevTools sends its WM_CLOSE to this window.
  m_devToolsWindow = parent;
}

void CRenderView::CloseDevTools() {
  if (auto b = Browser()) b->GetHost()->CloseDevTools();
  // SendMessageW waits until the window has handled WM_CLOSE. The handle is then cleared, so a
  // second call sends nothing.
  if (m_devToolsWindow) SendMessageW(m_devToolsWindow, WM_CLOSE, 0, 0);
  m_devToolsWindow = nullptr;
}

void CRenderView::Close() {
  CefRefPtr<CefBrowser> browser = Browser();
  // self keeps this object alive to the end of the function although the map no longer has it.
  // Lookups made while the browser closes no longer find the view.
  std::unique_ptr<CRenderView> self = GetApplication()->RemoveView(m_viewId);
  // true forces the close, so the page's unload prompt cannot hold it up.
  if (browser) browser->GetHost()->CloseBrowser(true);
}
