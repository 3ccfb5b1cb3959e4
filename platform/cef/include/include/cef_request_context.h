// Request contexts: a cookie store and cache that browsers share.
//
// The global context is chromium's profile. A context made from settings
// with its own storage is a separate chromium browser context, kept in
// memory (its cache_path is reported, not written).
#pragma once

#include "include/cef_base.h"
#include "include/cef_callback.h"
#include "include/cef_cookie.h"
#include "include/cef_request_context_handler.h"
#include "include/cef_scheme.h"
#include "include/cef_values.h"

class CefRequestContext : public virtual CefBaseRefCounted {
 public:
  // GetGlobalContext: the global context (after CefInitialize).
  static CefRefPtr<CefRequestContext> GetGlobalContext();
  // CreateContext: a context with storage of its own.
  static CefRefPtr<CefRequestContext> CreateContext(const CefRequestContextSettings& settings,
                                                    CefRefPtr<CefRequestContextHandler> handler);
  // CreateContext: a context sharing other's storage, with its own handler.
  static CefRefPtr<CefRequestContext> CreateContext(CefRefPtr<CefRequestContext> other,
                                                    CefRefPtr<CefRequestContextHandler> handler);

  virtual bool IsSame(CefRefPtr<CefRequestContext> other) = 0;
  virtual bool IsSharingWith(CefRefPtr<CefRequestContext> other) = 0;
  virtual bool IsGlobal() = 0;
  virtual CefRefPtr<CefRequestContextHandler> GetHandler() = 0;
  virtual CefString GetCachePath() = 0;
  // GetCookieManager: the manager of this context's store.
  virtual CefRefPtr<CefCookieManager> GetCookieManager(CefRefPtr<CefCompletionCallback> callback) = 0;
  // RegisterSchemeHandlerFactory: as the global function, for this context's browsers.
  virtual bool RegisterSchemeHandlerFactory(const CefString& scheme_name, const CefString& domain_name,
                                            CefRefPtr<CefSchemeHandlerFactory> factory) = 0;
  virtual bool ClearSchemeHandlerFactories() = 0;
  // Preferences: chromium's preferences cannot be changed from here, so
  // every name is unregistered: HasPreference false, SetPreference false with error.
  virtual bool HasPreference(const CefString& name) = 0;
  virtual bool CanSetPreference(const CefString& name) = 0;
  virtual bool SetPreference(const CefString& name, CefRefPtr<CefValue> value, CefString& error) = 0;
};
