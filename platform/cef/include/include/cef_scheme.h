// Handlers for the requests of a scheme and domain.
//
// Requests of a registered scheme and domain are intercepted in chromium
// before they reach the network and answered with what the factory's
// handler gives; without a handler they go on as usual.
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_request.h"
#include "include/cef_resource_handler.h"

class CefSchemeHandlerFactory : public virtual CefBaseRefCounted {
 public:
  // Create: a handler for the request, or null to let it go on. Called on the UI thread.
  virtual CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                               const CefString& scheme_name, CefRefPtr<CefRequest> request) = 0;
};

// CefRegisterSchemeHandlerFactory: for the global request context; an empty
// domain matches every host. A null factory removes the registration.
bool CefRegisterSchemeHandlerFactory(const CefString& scheme_name, const CefString& domain_name,
                                     CefRefPtr<CefSchemeHandlerFactory> factory);
// CefClearSchemeHandlerFactories: removes every registration.
bool CefClearSchemeHandlerFactories();
