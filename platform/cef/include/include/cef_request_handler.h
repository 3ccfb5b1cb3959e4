// Browser-level request events.
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"

class CefRequestHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_termination_status_t TerminationStatus;

  // OnDocumentAvailableInMainFrame: the main frame's new document can be scripted.
  virtual void OnDocumentAvailableInMainFrame(CefRefPtr<CefBrowser> browser) {}
  // OnRenderProcessTerminated: the page's renderer ended unexpectedly.
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) {}
};
