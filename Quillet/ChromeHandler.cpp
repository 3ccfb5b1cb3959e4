/*
 * Receives CEF's browser callbacks and page messages and reports them to the host. The usual path
 * looks up the view by browser identifier, fills an IPC record and passes its parameters to
 * SendToHost; the reports built here are dropped when no view is found. The open browsers are held
 * from OnAfterCreated to OnBeforeClose, and removing the last one ends the CEF message loop. The
 * view's last load error links the load callbacks: a new load clears it, OnLoadError sets it, and
 * OnLoadEnd reports completion only while it is 0.
 */
#include "ChromeHandler.h"

#include "ChromeAppBrowser.h"
#include "RenderProcess.h"
#include "RenderView.h"
#include "ViewHostMessages.h"
#include "include/cef_app.h"
#include "include/wrapper/cef_closure_task.h"
#include "xLogger.h"

namespace {

CxLogger* Log() { return CxLogger::Instance(); }

CString Text(const CefString& s) { return CString(s.ToString16()); }

// Keeps the low 32 bits to fit the log's %x; the result serves to recognise a view in the log, not
// to reach it.
unsigned Address(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

constexpr int kKeyF5 = 116;
constexpr int kKeyF12 = 123;

}  // namespace

CefRefPtr<CefDragHandler> CChromeHandler::GetDragHandler() {
  Log()->Log(TESSARA_LOG_TAG, u"%s", u"CChromeHandler::GetDragHandler");
  return this;
}

void CChromeHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  auto entry = std::make_unique<BrowserEntry>();
  entry->browser = browser;
  // The entry's reference keeps the browser object alive until OnBeforeClose erases it.
  m_browsers[browser->GetIdentifier()] = std::move(entry);
}

bool CChromeHandler::DoClose(CefRefPtr<CefBrowser> browser) {
  // Returning false makes CEF send the close to the browser's top-level window. Once detached, the
  // browser window is its own top level; still attached, the close would go to the window that
  // hosts it.
  SetParent(browser->GetHost()->GetWindowHandle(), nullptr);
  WebExternalCloseCurrentTab(browser->GetIdentifier(), CString());
  return false;
}

void CChromeHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  // Erased before the test, so that only the remaining browsers count: with two open, the first
  // close leaves the loop running and the second ends it.
  m_browsers.erase(browser->GetIdentifier());
  if (m_browsers.empty()) {
    CefQuitMessageLoop();
    Log()->Log(TESSARA_LOG_TAG, u"run chrome, CChromeHandler::OnBeforeClose, CefQuitMessageLoop");
  }
}

bool CChromeHandler::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                   const CefString& target_url, const CefString& target_frame_name,
                                   CefWindowOpenDisposition, bool, const CefPopupFeatures&,
                                   CefWindowInfo&, CefRefPtr<CefClient>&, CefBrowserSettings&,
                                   CefRefPtr<CefDictionaryValue>&, bool*) {
  Log()->Log(TESSARA_LOG_TAG, u"%s OnBrowserNewWindow url:%s frame_name:%s",
             u"CChromeHandler::OnBeforePopup", target_url.c_str(), target_frame_name.c_str());
  // The fields not set here keep their defaults, so the cookie id goes out empty.
  CChromeContext context;
  context.browserId = browser->GetIdentifier();
  context.browserMode = 1;
  context.target = Text(target_frame_name);
  OnBrowserNewWindow(browser->GetIdentifier(), Text(target_url), context.ToJson());
  // True cancels CEF's own popup window. Opening the page is left to the host, so a popup from a
  // browser without a view does not appear at all.
  return true;
}

void CChromeHandler::OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading,
                                          bool canGoBack, bool canGoForward) {
  CRenderView* view = GetApplication()->FindViewByBrowserId(browser->GetIdentifier());
  // The error is read when the lambda runs, so "begin" logs the code left by the previous load and
  // "end" the state after the reset.
  auto line = [&](LPCWSTR when) {
    Log()->Log(TESSARA_LOG_TAG,
               u"%s isLoading:%d canback:%d canforward:%d hasDoc:%d err:%d pView:%x %s",
               u"CChromeHandler::OnLoadingStateChange", isLoading, canGoBack, canGoForward,
               browser->HasDocument(), view ? view->GetLastLoadError() : 0, Address(view), when);
  };
  line(u"begin");
  // Cleared only when loading starts, so that an error set during this load is still there when
  // OnLoadEnd checks it.
  if (isLoading && view) view->SetLastLoadError(0);
  line(u"end");
}

void CChromeHandler::OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, TransitionType) {
  Log()->Log(TESSARA_LOG_TAG, u"%s", u"CChromeHandler::OnLoadStart");
}

void CChromeHandler::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 ErrorCode errorCode, const CefString& errorText,
                                 const CefString& failedUrl) {
  CRenderView* view = GetApplication()->FindViewByBrowserId(browser->GetIdentifier());
  Log()->Log(TESSARA_LOG_TAG, u"%s err:%d text:%s hasDoc:%d isMain:%d url:%s view:%x",
             u"CChromeHandler::OnLoadError", static_cast<int>(errorCode), errorText.c_str(),
             browser->HasDocument(), frame->IsMain(), failedUrl.c_str(), Address(view));
  // Chromium reports this code for a cancelled load, for example one replaced by another
  // navigation, so it neither marks the view nor reaches the host.
  if (errorCode == ERR_ABORTED) return;
  const CString current = Text(frame->GetURL());
  // Both conditions count: a different error in such a frame, or a different unknown scheme, goes
  // on to the checks below.
  if (errorCode == ERR_UNKNOWN_URL_SCHEME && current.Find(u"spotify:") == 0) return;
  // A failed subframe does not mark the view, so the page can still be reported as complete.
  if (!frame->IsMain() || !view) return;
  // This is what keeps OnLoadEnd from reporting completion for the failed page.
  view->SetLastLoadError(errorCode);
  IPC_ViewHost_OnNavigateError error;
  error.viewId = view->GetViewId();
  error.url = current.GetString();
  error.errorCode = static_cast<int>(errorCode);
  GetApplication()->SendToHost(error.GetParas());
}

// Shared by OnLoadEnd and the early notice from OnDocumentAvailableInMainFrame; the address is the
// main frame's in both cases.
void CChromeHandler::SendDocumentComplete(CefRefPtr<CefBrowser> browser) {
  CRenderView* view = GetApplication()->FindViewByBrowserId(browser->GetIdentifier());
  if (!view) return;
  IPC_ViewHost_OnDocumentComplete complete;
  complete.viewId = view->GetViewId();
  complete.url = Text(browser->GetMainFrame()->GetURL()).GetString();
  GetApplication()->SendToHost(complete.GetParas());
}

void CChromeHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                               int httpStatusCode) {
  Log()->Log(TESSARA_LOG_TAG, u"%s", u"CChromeHandler::OnLoadEnd");
  CRenderView* view = GetApplication()->FindViewByBrowserId(browser->GetIdentifier());
  // CEF calls this for subframes too, and there is no main-frame test, so a page with two
  // subframes can report completion three times with the same address.
  if (view && view->GetLastLoadError() == 0) SendDocumentComplete(browser);
  Log()->Log(TESSARA_LOG_TAG,
             u"%s url:%s httpStatusCode:%d hasDoc:%d errcode:%d ismain:%d curframeurl:%s view:%x",
             u"CChromeHandler::OnLoadEnd", browser->GetMainFrame()->GetURL().c_str(),
             httpStatusCode, browser->HasDocument(), view ? view->GetLastLoadError() : 0,
             frame->IsMain(), frame->GetURL().c_str(), Address(view));
}

void CChromeHandler::OnDocumentAvailableInMainFrame(CefRefPtr<CefBrowser> browser) {
  const int fast = GetApplication()->GetParameterInt(u"vx-fast-document-complete");
  Log()->Log(TESSARA_LOG_TAG, u"%s bFastNotify:%d", u"CChromeHandler::OnDocumentAvailableInMainFrame",
             fast);
  // This notice comes in addition to the one from OnLoadEnd, so with the parameter set the host
  // has to accept more than one completion for a page. An absent parameter reads as 0 and leaves
  // only the later one.
  if (fast) SendDocumentComplete(browser);
}

void CChromeHandler::OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     const CefString& url) {
  // Address changes inside subframes are not passed to the host.
  if (frame->IsMain()) OnBrowserUrlChange(browser->GetIdentifier(), Text(url));
}

void CChromeHandler::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
  OnBrowserTitleChange(browser->GetIdentifier(), Text(title));
}

void CChromeHandler::OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) {
  CRenderView* view = GetApplication()->FindViewByBrowserId(browser->GetIdentifier());
  if (!view) return;
  IPC_ViewHost_OnFullScreen message;
  message.viewId = view->GetViewId();
  message.fullScreen = fullscreen;
  GetApplication()->SendToHost(message.GetParas());
}

bool CChromeHandler::OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                                   CefEventHandle, bool*) {
  // With any modifier flag set, or while the user is typing in a field, the key is left to the
  // page.
  if (event.modifiers != 0 || event.focus_on_editable_field) return false;
  if (event.windows_key_code == kKeyF5) {
    browser->Reload();
    // False lets the key travel on to the page although the reload has started; F12 below is
    // consumed instead.
    return false;
  }
  // With the developer tools switched off, F12 reaches the page like any other key.
  if (event.windows_key_code == kKeyF12 && DevToolsEnabled()) {
    ShowDevTools(browser);
    return true;
  }
  return false;
}

bool CChromeHandler::OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                          CefRefPtr<CefContextMenuParams>, int command_id,
                                          EventFlags) {
  switch (command_id) {
    case MENU_ID_BACK:
      browser->GoBack();
      return true;
    case MENU_ID_FORWARD:
      browser->GoForward();
      return true;
    case MENU_ID_COPY:
      browser->GetMainFrame()->Copy();
      return true;
    case MENU_ID_PRINT:
      browser->GetHost()->Print();
      return true;
    case MENU_ID_VIEW_SOURCE:
      browser->GetMainFrame()->ViewSource();
      return true;
    default:
      // False leaves every command not listed above to CEF's own handling.
      return false;
  }
}

bool CChromeHandler::OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                                 DragOperationsMask) {
  Log()->Log(TESSARA_LOG_TAG, u"%s", u"CChromeHandler::OnDragEnter");
  if (dragData->IsFile()) {
    std::vector<CefString> names;
    dragData->GetFileNames(names);
    CString list;
    for (size_t i = 0; i < names.size(); ++i) {
      // The separator goes in front of each name but the first: "a.txt" and "b.txt" become
      // "a.txt|b.txt".
      if (i) list += u"|";
      list += Text(names[i]);
    }
    CRenderView* view = GetApplication()->FindViewByBrowserId(browser->GetIdentifier());
    if (!list.IsEmpty() && view) {
      IPC_ViewHost_OnDragEnterFileList message;
      message.viewId = view->GetViewId();
      message.files = list.GetString();
      GetApplication()->SendToHost(message.GetParas());
    }
    Log()->Log(TESSARA_LOG_TAG, u"%s,%s", u"CChromeHandler::OnDragEnter", list.GetString());
  } else if (dragData->IsLink()) {
    // The link is loaded as soon as it is dragged into the view, without waiting for the drop.
    browser->GetMainFrame()->LoadURL(dragData->GetLinkURL());
  }
  // False lets CEF continue with its normal drag handling, also after the file list was sent.
  return false;
}

void CChromeHandler::OnDraggableRegionsChanged(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                               const std::vector<CefDraggableRegion>& regions) {
  Log()->Log(TESSARA_LOG_TAG, u"%s", u"CChromeHandler::OnDraggableRegionsChanged");
  for (const CefDraggableRegion& r : regions)
    Log()->Log(TESSARA_LOG_TAG, u"%s:region(%d,%d,%d,%d)",
               u"CChromeHandler::OnDraggableRegionsChanged", r.bounds.x, r.bounds.y,
               r.bounds.width, r.bounds.height);
}

// The download is never continued, so none starts.
void CChromeHandler::OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>,
                                      const CefString&, CefRefPtr<CefBeforeDownloadCallback>) {}

bool CChromeHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                              CefProcessId, CefRefPtr<CefProcessMessage> message) {
  Log()->Log(TESSARA_LOG_TAG, u"%s", u"CChromeHandler::OnProcessMessageReceived");
  CRenderView* view = GetApplication()->FindViewByBrowserId(browser->GetIdentifier());
  const CString name = Text(message->GetName());
  CefRefPtr<CefListValue> a = message->GetArgumentList();
  // A missing or mistyped argument reads as 0 or empty text.
  auto i = [&a](size_t n) { return a->GetType(n) == VTYPE_INT ? a->GetInt(n) : 0; };
  auto s = [&a](size_t n) {
    return a->GetType(n) == VTYPE_STRING ? Text(a->GetString(n)) : CString();
  };
  CRenderProcess* process = GetApplication();
  // The 0 used without a view never leaves this method, because each send below tests view first.
  const DWORD id = view ? view->GetViewId() : 0;
  if (name == u"OnDocumentComplete") {
    // Uses the browser identifier carried in the message, whereas the other branches rely on the
    // view of the browser that sent it.
    OnBrowserDocumentComplete(i(0), s(1));
  } else if (name == u"invokeLm") {
    IPC_View_GetClientSize m;
    m.viewId = id;
    // Index 0 is already the width, as the page side left out the selector text: 800, 600 arrives
    // as width 800 and height 600.
    m.width = i(0);
    m.height = i(1);
    if (view) process->SendToHost(m.GetParas());
  } else if (name == u"RecordPlayHistory") {
    Log()->Log(TESSARA_LOG_TAG, u"%s METHOD_RECORD_PLAYHISTORY pView:%x",
               u"CChromeHandler::OnProcessMessageReceived", Address(view));
    // Indices and kinds mirror the page side's list of two texts, two integers and four texts.
    // Changing only one side would make the mismatched entries arrive as 0 or empty text.
    IPC_View_RecordPlayHistory m;
    m.viewId = id;
    m.a0 = s(0);
    m.a1 = s(1);
    m.a2 = i(2);
    m.a3 = i(3);
    m.a4 = s(4);
    m.a5 = s(5);
    m.a6 = s(6);
    m.a7 = s(7);
    if (view) process->SendToHost(m.GetParas());
  } else if (name == u"SetWndInfo") {
    IPC_View_SetWndInfo m;
    m.viewId = id;
    m.a0 = i(0);
    m.a1 = i(1);
    m.a2 = i(2);
    m.a3 = i(3);
    m.a4 = i(4);
    m.a5 = i(5);
    if (view) process->SendToHost(m.GetParas());
  } else if (name == u"SetPopupTitle") {
    // Texts sit at 0, 2 and 5 and integers at the other places, matching the list filled in
    // CChromeJsHandler::Execute.
    IPC_View_SetPopupTitle m;
    m.viewId = id;
    m.a0 = s(0);
    m.a1 = i(1);
    m.a2 = s(2);
    m.a3 = i(3);
    m.a4 = i(4);
    m.a5 = s(5);
    m.a6 = i(6);
    m.a7 = i(7);
    if (view) process->SendToHost(m.GetParas());
  } else if (name == u"CloseWindow") {
    IPC_View_CloseClientWnd m;
    m.viewId = id;
    if (view) process->SendToHost(m.GetParas());
  } else if (name == u"OnSetting") {
    IPC_View_SettingPopup m;
    m.viewId = id;
    if (view) process->SendToHost(m.GetParas());
  } else if (name == u"CallPCClientMethod") {
    const CString request = s(0);
    Log()->Log(TESSARA_LOG_TAG, u"%s METHOD_CALL_CLIENT_METHOD %s",
               u"CChromeHandler::OnProcessMessageReceived", request.GetString());
    IPC_View_CallClientMethod m;
    m.viewId = id;
    // Passed on as received; the text is not parsed or checked here.
    m.request = request;
    if (view) process->SendToHost(m.GetParas());
  }
  return false;
}

void CChromeHandler::OnBrowserUrlChange(int browserId, const CString& url) {
  CRenderView* view = GetApplication()->FindViewByBrowserId(browserId);
  // Logged before the view test, so a change in a browser without a view still leaves a trace,
  // with view id 0.
  Log()->Log(TESSARA_LOG_TAG, u"%s viewid:%d url:%s", u"CChromeHandler::OnBrowserUrlChange",
             view ? static_cast<int>(view->GetViewId()) : 0, url.GetString());
  if (!view) return;
  IPC_ViewHost_OnUrlChange m;
  m.viewId = view->GetViewId();
  m.url = url.GetString();
  GetApplication()->SendToHost(m.GetParas());
}

void CChromeHandler::OnBrowserTitleChange(int browserId, const CString& title) {
  CRenderView* view = GetApplication()->FindViewByBrowserId(browserId);
  if (!view) return;
  IPC_ViewHost_OnTitleChange m;
  m.viewId = view->GetViewId();
  m.title = title.GetString();
  GetApplication()->SendToHost(m.GetParas());
}

void CChromeHandler::WebExternalCloseCurrentTab(int browserId, const CString&) {
  CRenderView* view = GetApplication()->FindViewByBrowserId(browserId);
  if (!view) return;
  IPC_ViewHost_WebExternalCloseCurrentTab m;
  m.viewId = view->GetViewId();
  GetApplication()->SendToHost(m.GetParas());
}

// The context is finished JSON text, as OnBeforePopup builds it with CChromeContext::ToJson, and
// is forwarded unchanged.
void CChromeHandler::OnBrowserNewWindow(int browserId, const CString& url, const CString& context) {
  Log()->Log(TESSARA_LOG_TAG, u"%s OnBrowserNewWindow url:%s browserid:%d context:%s",
             u"CChromeHandler::OnBrowserNewWindow", url.GetString(), browserId,
             context.GetString());
  CRenderView* view = GetApplication()->FindViewByBrowserId(browserId);
  if (!view) return;
  IPC_ViewHost_OnNewWindow3 m;
  m.viewId = view->GetViewId();
  m.context = context.GetString();
  m.url = url.GetString();
  GetApplication()->SendToHost(m.GetParas());
}

CefRefPtr<CefBrowser> CChromeHandler::GetBrowser(int browserId) const {
  // No lock guards the map. CEF makes the callbacks that change it on its UI thread, so lookups
  // belong on that thread too.
  auto it = m_browsers.find(browserId);
  return it == m_browsers.end() ? nullptr : it->second->browser;
}

void CChromeHandler::ShowDevTools(CefRefPtr<CefBrowser> browser) {
  // On another thread the call posts itself to the UI thread and returns at once. The captured
  // references keep both the handler and the browser alive until the task has run.
  if (!CefCurrentlyOn(TID_UI)) {
    CefRefPtr<CChromeHandler> self(this);
    CefPostTask(TID_UI, base::BindOnce([self, browser] { self->ShowDevTools(browser); }));
    return;
  }
  CefWindowInfo info;
  CefBrowserSettings settings;
  // The window info is left at its defaults and names no parent, so these tools are not embedded
  // in a given rectangle as they are by CChromeAppBrowser::ShowDevTools.
  browser->GetHost()->ShowDevTools(info, nullptr, settings, CefPoint());
}
