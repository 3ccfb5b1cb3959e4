// Request contexts over chromium's browser contexts.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "include/cef_cookie.h"
#include "include/cef_request_context.h"

namespace cefimpl {

// What contexts that share storage share: chromium's browser context,
// the cookie manager and the scheme factories.
struct ContextStorage {
  std::string browser_context_id;  // empty: chromium's default context
  std::string cache_path;
  CefRefPtr<CefCookieManager> cookies;
  std::map<std::pair<std::string, std::string>, CefRefPtr<CefSchemeHandlerFactory>> factories;
};

class RequestContextImpl : public CefRequestContext {
 public:
  RequestContextImpl(std::shared_ptr<ContextStorage> storage, CefRefPtr<CefRequestContextHandler> handler, bool global);
  // MakeGlobal: the global context over chromium's profile.
  static CefRefPtr<RequestContextImpl> MakeGlobal(const std::string& cachePath);

  bool IsSame(CefRefPtr<CefRequestContext> other) override { return other.get() == this; }
  bool IsSharingWith(CefRefPtr<CefRequestContext> other) override;
  bool IsGlobal() override { return global_; }
  CefRefPtr<CefRequestContextHandler> GetHandler() override { return handler_; }
  CefString GetCachePath() override { return storage_->cache_path; }
  CefRefPtr<CefCookieManager> GetCookieManager(CefRefPtr<CefCompletionCallback> callback) override;
  bool RegisterSchemeHandlerFactory(const CefString& scheme_name, const CefString& domain_name,
                                    CefRefPtr<CefSchemeHandlerFactory> factory) override;
  bool ClearSchemeHandlerFactories() override;
  bool HasPreference(const CefString& name) override { return false; }
  bool CanSetPreference(const CefString& name) override { return false; }
  bool SetPreference(const CefString& name, CefRefPtr<CefValue> value, CefString& error) override;

  const std::string& browser_context_id() const { return storage_->browser_context_id; }
  ContextStorage* storage() const { return storage_.get(); }
  const std::shared_ptr<ContextStorage>& shared_storage() const { return storage_; }

 private:
  std::shared_ptr<ContextStorage> storage_;
  CefRefPtr<CefRequestContextHandler> handler_;
  bool global_;
  IMPLEMENT_REFCOUNTING(RequestContextImpl);
};

// MakeCookieManager: the manager of a browser context's store.
CefRefPtr<CefCookieManager> MakeCookieManager(const std::string& browserContextId);

}  // namespace cefimpl
