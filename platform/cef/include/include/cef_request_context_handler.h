// Callbacks of a request context.
#pragma once

#include "include/cef_base.h"

class CefRequestContext;

class CefRequestContextHandler : public virtual CefBaseRefCounted {
 public:
  // OnRequestContextInitialized: the context is ready (UI thread).
  virtual void OnRequestContextInitialized(CefRefPtr<CefRequestContext> request_context) {}
};
