// The client of every view's browser: page events and page calls become IPC
// messages to the application; it keeps the live browsers and ends the loop
// when the last one has closed.
#pragma once

#include <map>
#include <memory>

#include "Application.h"
#include "include/cef_client.h"

class CRenderProcess;

// View events, raised by the client's callbacks.
class IChromeEventDelegate {
 public:
  virtual ~IChromeEventDelegate() = default;
  // Every event has an empty body, so an implementer overrides just the ones it needs. Mark each
  // one override: without that, a signature changed here would leave the empty body running
  // unnoticed.
  virtual void OnBrowserCreated(int browserId) {}
  virtual void OnBrowserClosed(int browserId) {}
  virtual void OnBrowserLoading(int browserId, bool loading) {}
  virtual void OnBrowserDocumentComplete(int browserId, const CString& url) {}
  virtual void OnBrowserUrlChange(int browserId, const CString& url) {}
  virtual void OnBrowserTitleChange(int browserId, const CString& title) {}
  virtual void OnBrowserFullScreen(int browserId, bool fullScreen) {}
  virtual void WebExternalCloseCurrentTab(int browserId, const CString& text) {}
};

// The client with the eight handler interfaces the host gives CEF.
class IClientHandlerAdapterDelegate : public CefClient,
                                      public CefContextMenuHandler,
                                      public CefDisplayHandler,
                                      public CefDownloadHandler,
                                      public CefDragHandler,
                                      public CefKeyboardHandler,
                                      public CefLifeSpanHandler,
                                      public CefLoadHandler,
                                      public CefRequestHandler {};

// One object plays three parts: CEF's client, the handler its getters return, and a receiver of
// view events. Of those events it overrides the URL change, the title change and the tab close
// request; the others keep their empty bodies.
class CChromeHandler : public CApplicationReference<CRenderProcess>,
                       public IChromeEventDelegate,
                       public IClientHandlerAdapterDelegate {
 public:
  explicit CChromeHandler(CRenderProcess* process) : CApplicationReference(process) {}

  // CEF asks the client for a handler to reach a group of callbacks, and a null answer means
  // default handling. Returning this routes them to the overrides below.
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  // Unlike its siblings this getter is defined out of line, so look at its body before assuming
  // that drag callbacks arrive.
  CefRefPtr<CefDragHandler> GetDragHandler() override;
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

  // Life span.
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  // False lets CEF go on with its normal close; true leaves the closing to the host.
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  // The last life span callback for a browser. References to it must be dropped here, or the
  // browser object outlives its window and holds up CEF's shutdown.
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
  // True cancels the popup. With false, CEF creates it from what the non-const reference arguments
  // hold on return.
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                     const CefString& target_url, const CefString& target_frame_name,
                     CefWindowOpenDisposition target_disposition, bool user_gesture,
                     const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     CefRefPtr<CefDictionaryValue>& extra_info, bool* no_javascript_access) override;
  // Loads.
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                            bool canGoForward) override;
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   TransitionType transition_type) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                   const CefString& errorText, const CefString& failedUrl) override;
  // Runs per frame, so a page with two iframes can bring three calls; the frame argument tells
  // which one is the main frame.
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                 int httpStatusCode) override;
  void OnDocumentAvailableInMainFrame(CefRefPtr<CefBrowser> browser) override;
  // Display.
  void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       const CefString& url) override;
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
  void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) override;
  // Keys, menu, drags, downloads.
  bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                     CefEventHandle os_event, bool* is_keyboard_shortcut) override;
  bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefContextMenuParams> params, int command_id,
                            EventFlags event_flags) override;
  // True cancels the drag, false leaves it to CEF's default handling.
  bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                   DragOperationsMask mask) override;
  void OnDraggableRegionsChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 const std::vector<CefDraggableRegion>& regions) override;
  // CEF starts the download once the callback's Continue runs, so an implementation that lets the
  // callback go unused drops the download.
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                        const CefString& suggested_name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override;
  // Page messages.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // View events.
  void OnBrowserUrlChange(int browserId, const CString& url) override;
  void OnBrowserTitleChange(int browserId, const CString& title) override;
  void WebExternalCloseCurrentTab(int browserId, const CString& text) override;
  // Not an event of IChromeEventDelegate, so a caller that holds just that interface cannot raise
  // it.
  void OnBrowserNewWindow(int browserId, const CString& url, const CString& context);

  // The returned CefRefPtr is the caller's own reference and keeps the browser object alive even
  // if its map entry goes meanwhile.
  CefRefPtr<CefBrowser> GetBrowser(int browserId) const;
  void ShowDevTools(CefRefPtr<CefBrowser> browser);

 private:
  struct BrowserEntry {
    CefRefPtr<CefBrowser> browser;
  };
  void SendDocumentComplete(CefRefPtr<CefBrowser> browser);

  // The map owns its entries: erasing one destroys it and drops the browser reference it holds.
  std::map<int, std::unique_ptr<BrowserEntry>> m_browsers;
  // Supplies the one reference count that all the CEF bases share. Create the handler with new and
  // hold it in a CefRefPtr; the last release deletes it, so it must not be deleted by hand or live
  // on the stack.
  IMPLEMENT_REFCOUNTING(CChromeHandler);
};
