// Page-side callbacks. Here the page side runs in the browser process, on the
// UI thread, while chromium's renderer waits for the answer.
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_process_message.h"
#include "include/cef_v8.h"
#include "include/cef_values.h"

class CefRenderProcessHandler : public virtual CefBaseRefCounted {
 public:
  // OnWebKitInitialized: once, before the first page.
  virtual void OnWebKitInitialized() {}
  // OnBrowserCreated / OnBrowserDestroyed: a browser's life on the page side.
  virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDictionaryValue> extra_info) {}
  virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {}
  // OnContextCreated: a frame's new script context, before any script of the
  // page runs; what is set on context->GetGlobal() appears on window.
  virtual void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefV8Context> context) {}
  // OnContextReleased: the context is gone (navigation or frame removed).
  virtual void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context) {}
  // OnProcessMessageReceived: a message the browser side sent; true when handled.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        CefProcessId source_process, CefRefPtr<CefProcessMessage> message) {
    return false;
  }
};
