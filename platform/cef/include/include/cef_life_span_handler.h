// A browser's life: popups, creation, closing.
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"

class CefClient;

class CefLifeSpanHandler : public virtual CefBaseRefCounted {
 public:
  // OnBeforePopup: a page asks for a new window. Return true to cancel it;
  // false lets it open as a new browser with the client set here (the
  // opener's by default). windowInfo and settings are not used.
  virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                             const CefString& target_frame_name, CefWindowOpenDisposition target_disposition,
                             bool user_gesture, const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                             CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                             CefRefPtr<CefDictionaryValue>& extra_info, bool* no_javascript_access) {
    return false;
  }
  // OnAfterCreated: the browser exists.
  virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) {}
  // DoClose: the browser is closing; return false to go on.
  virtual bool DoClose(CefRefPtr<CefBrowser> browser) { return false; }
  // OnBeforeClose: last call for the browser; release references to it here.
  virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) {}
};
