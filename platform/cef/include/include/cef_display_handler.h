// What a browser shows: address, title, full-screen mode.
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"

class CefDisplayHandler : public virtual CefBaseRefCounted {
 public:
  // OnAddressChange: a frame's address changed.
  virtual void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) {}
  // OnTitleChange: the page title changed (the address while there is none).
  virtual void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {}
  // OnFullscreenModeChange: the page entered or left full-screen mode.
  virtual void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) {}
};
