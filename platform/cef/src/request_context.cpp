// Request contexts and the cookie manager over the Storage domain.
#include <algorithm>

#include "context.h"
#include "include/cef_cookie.h"
#include "include/cef_parser.h"
#include "request_context_impl.h"

namespace cefimpl {

namespace {

// Implements cookie managers and request contexts on top of chromium's browser contexts. Contexts
// that share one ContextStorage share its cookie manager and scheme handler factories. Cookie
// calls return once a command is sent, and their callbacks run when the answer arrives. Visiting
// and deleting first fetch all cookies of the browser context and filter them here. Each such
// operation is counted, so that FlushStore can wait for those still running.
constexpr int64_t kEpochDeltaUs = 11644473600LL * 1000000LL;

struct UrlInfo {
  std::string scheme, host, path;
};

// Accepts only http, https, ws and wss URLs with a host. The info fields may be filled even when
// it returns false, so they count only on true.
bool ParseCookieUrl(const CefString& url, UrlInfo* info) {
  CefURLParts parts;
  if (!CefParseURL(url, parts)) return false;
  info->scheme = CefString(&parts.scheme).ToString();
  info->host = CefString(&parts.host).ToString();
  info->path = CefString(&parts.path).ToString();
  if (info->path.empty()) info->path = "/";
  return !info->host.empty() && (info->scheme == "http" || info->scheme == "https" || info->scheme == "ws" ||
                                 info->scheme == "wss");
}

// A leading dot marks a cookie that also covers subdomains; without it the host must be equal.
// ".site.test" matches "site.test" and "x.site.test" but not "xsite.test", because the compared
// suffix includes the dot.
bool DomainMatch(const std::string& host, const std::string& domain) {
  if (domain.empty()) return false;
  if (domain[0] != '.') return host == domain;
  std::string bare = domain.substr(1);
  if (host == bare) return true;
  return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0;
}

bool PathMatch(const std::string& path, const std::string& cookiePath) {
  if (cookiePath.empty() || path == cookiePath) return true;
  // A shared prefix is enough only at a slash: cookie path "/docs" covers "/docs/a" but not
  // "/docsearch".
  if (path.compare(0, cookiePath.size(), cookiePath) != 0) return false;
  return cookiePath.back() == '/' || (path.size() > cookiePath.size() && path[cookiePath.size()] == '/');
}

CefCookie ToCookie(const Json::Value& c) {
  CefCookie k;
  CefString(&k.name) = c["name"].asString();
  CefString(&k.value) = c["value"].asString();
  CefString(&k.domain) = c["domain"].asString();
  CefString(&k.path) = c["path"].asString();
  k.secure = c["secure"].asBool();
  k.httponly = c["httpOnly"].asBool();
  // Session cookies get no expiry; has_expires then keeps its default.
  if (!c["session"].asBool() && c["expires"].isNumeric() && c["expires"].asDouble() > 0) {
    k.has_expires = 1;
    // The protocol counts seconds from 1970, CEF microseconds from 1601. An expiry of 1 second
    // becomes 1000000 + 11644473600000000 = 11644473601000000.
    k.expires.val = static_cast<int64_t>(c["expires"].asDouble() * 1000000.0) + kEpochDeltaUs;
  }
  std::string ss = c["sameSite"].asString();
  k.same_site = ss == "Strict" ? CEF_COOKIE_SAME_SITE_STRICT_MODE
                : ss == "Lax"  ? CEF_COOKIE_SAME_SITE_LAX_MODE
                : ss == "None" ? CEF_COOKIE_SAME_SITE_NO_RESTRICTION
                               : CEF_COOKIE_SAME_SITE_UNSPECIFIED;
  std::string pr = c["priority"].asString();
  // A missing or unknown priority is taken as medium.
  k.priority = pr == "Low" ? CEF_COOKIE_PRIORITY_LOW : pr == "High" ? CEF_COOKIE_PRIORITY_HIGH : CEF_COOKIE_PRIORITY_MEDIUM;
  return k;
}

// The parameter that deletes a stored cookie: the same one, expired.
Json::Value ExpiredParam(const Json::Value& c) {
  Json::Value p;
  p["name"] = c["name"];
  p["value"] = "";
  std::string domain = c["domain"].asString();
  if (!domain.empty() && domain[0] == '.') p["domain"] = domain;
  else p["url"] = std::string(c["secure"].asBool() ? "https" : "http") + "://" + domain + c["path"].asString();
  p["path"] = c["path"];
  p["secure"] = c["secure"];
  p["httpOnly"] = c["httpOnly"];
  // One second after the start of 1970 lies in the past, so storing the cookie removes it.
  p["expires"] = 1;
  return p;
}

class CookieManagerImpl : public CefCookieManager {
 public:
  explicit CookieManagerImpl(const std::string& browserContextId) : bcid_(browserContextId) {}

  bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) override {
    return Visit(nullptr, true, visitor);
  }
  bool VisitUrlCookies(const CefString& url, bool includeHttpOnly, CefRefPtr<CefCookieVisitor> visitor) override {
    UrlInfo info;
    if (!ParseCookieUrl(url, &info)) return false;
    return Visit(&info, includeHttpOnly, visitor);
  }
  bool SetCookie(const CefString& url, const CefCookie& cookie, CefRefPtr<CefSetCookieCallback> callback) override {
    UrlInfo info;
    std::string name = CefString(&cookie.name).ToString();
    if (!Protocol() || !ParseCookieUrl(url, &info)) return false;
    Json::Value c;
    c["name"] = name;
    c["value"] = CefString(&cookie.value).ToString();
    c["url"] = url.ToString();
    std::string domain = CefString(&cookie.domain).ToString();
    // Left out when empty, so that the cookie is tied to the host of the URL alone.
    if (!domain.empty()) c["domain"] = domain;
    std::string path = CefString(&cookie.path).ToString();
    if (!path.empty()) c["path"] = path;
    c["secure"] = cookie.secure != 0;
    c["httpOnly"] = cookie.httponly != 0;
    // The reverse of the conversion in ToCookie: back to the 1970 epoch, then from microseconds to
    // seconds.
    if (cookie.has_expires) c["expires"] = static_cast<double>(cookie.expires.val - kEpochDeltaUs) / 1000000.0;
    if (cookie.same_site == CEF_COOKIE_SAME_SITE_STRICT_MODE) c["sameSite"] = "Strict";
    else if (cookie.same_site == CEF_COOKIE_SAME_SITE_LAX_MODE) c["sameSite"] = "Lax";
    else if (cookie.same_site == CEF_COOKIE_SAME_SITE_NO_RESTRICTION) c["sameSite"] = "None";
    Json::Value p;
    p["cookies"].append(c);
    if (!bcid_.empty()) p["browserContextId"] = bcid_;
    // The answer comes after this call has returned; the captured reference keeps the manager
    // alive until then.
    CefRefPtr<CookieManagerImpl> keep = this;
    ++outstanding_;
    Protocol()->Send("Storage.setCookies", p, "", [keep, callback](const Json::Value&, const std::string& e) {
      // The caller's callback runs before Done, so a waiting flush is reported only after this
      // result.
      if (callback) callback->OnComplete(e.empty());
      keep->Done();
    });
    return true;
  }
  bool DeleteCookies(const CefString& url, const CefString& cookie_name,
                     CefRefPtr<CefDeleteCookiesCallback> callback) override {
    if (!Protocol()) return false;
    UrlInfo info;
    // An empty URL selects the cookies of every site, while one that is given but cannot be used
    // for cookies fails the call.
    bool all = url.empty();
    if (!all && !ParseCookieUrl(url, &info)) return false;
    std::string name = cookie_name.ToString();
    CefRefPtr<CookieManagerImpl> keep = this;
    // Counted once for the fetch and the deletion together; each path below ends in exactly one
    // Done.
    ++outstanding_;
    GetAll([keep, all, info, name, callback](const Json::Value& cookies) {
      Json::Value p;
      p["cookies"] = Json::Value(Json::arrayValue);
      for (auto& c : cookies) {
        // Only domain and path are compared, so secure and HTTP-only cookies are deleted as well,
        // whatever the URL's scheme.
        if (!all && !(DomainMatch(info.host, c["domain"].asString()) && PathMatch(info.path, c["path"].asString())))
          continue;
        if (!name.empty() && c["name"].asString() != name) continue;
        p["cookies"].append(ExpiredParam(c));
      }
      int n = static_cast<int>(p["cookies"].size());
      if (!keep->bcid_.empty()) p["browserContextId"] = keep->bcid_;
      if (n == 0 || !Protocol()) {
        if (callback) callback->OnComplete(0);
        keep->Done();
        return;
      }
      Protocol()->Send("Storage.setCookies", p, "", [keep, callback, n](const Json::Value&, const std::string& e) {
        // Reports the number of cookies sent for deletion, or 0 if the command failed.
        if (callback) callback->OnComplete(e.empty() ? n : 0);
        keep->Done();
      });
    });
    return true;
  }
  bool FlushStore(CefRefPtr<CefCompletionCallback> callback) override {
    if (callback) {
      // With nothing running, the callback is posted rather than called from inside FlushStore;
      // otherwise Done calls it when the last operation ends.
      if (outstanding_ == 0) PostUi([callback] { callback->OnComplete(); });
      else flush_waiters_.push_back(callback);
    }
    return true;
  }

 private:
  void Done() {
    if (--outstanding_ > 0) return;
    std::vector<CefRefPtr<CefCompletionCallback>> w;
    // The list is emptied before the callbacks run, because one of them may call FlushStore again
    // and add to it.
    w.swap(flush_waiters_);
    for (auto& cb : w) cb->OnComplete();
  }

  // Callers must have checked Protocol() first. On an error the continuation still runs, with an
  // empty array, so the caller's Done is reached.
  void GetAll(std::function<void(const Json::Value&)> then) {
    Json::Value p;
    if (!bcid_.empty()) p["browserContextId"] = bcid_;
    Protocol()->Send("Storage.getCookies", p, "", [then](const Json::Value& r, const std::string& e) {
      then(e.empty() ? r["cookies"] : Json::Value(Json::arrayValue));
    });
  }

  bool Visit(const UrlInfo* url, bool includeHttpOnly, CefRefPtr<CefCookieVisitor> visitor) {
    if (!Protocol() || !visitor) return false;
    CefRefPtr<CookieManagerImpl> keep = this;
    bool filter = url != nullptr;
    // Copied, because url points to a local variable of the caller that is gone when the answer
    // arrives.
    UrlInfo info = filter ? *url : UrlInfo();
    ++outstanding_;
    GetAll([keep, filter, info, includeHttpOnly, visitor](const Json::Value& cookies) mutable {
      std::vector<Json::Value> chosen;
      for (auto& c : cookies) {
        if (filter) {
          if (!DomainMatch(info.host, c["domain"].asString()) || !PathMatch(info.path, c["path"].asString())) continue;
          // Secure cookies are shown only for https and wss URLs; a visit of all cookies skips
          // these filters.
          if (c["secure"].asBool() && info.scheme != "https" && info.scheme != "wss") continue;
          if (c["httpOnly"].asBool() && !includeHttpOnly) continue;
        }
        chosen.push_back(c);
      }
      if (filter) {
        // Longest path first, the order in which cookies are sent to a server; the stable sort
        // leaves cookies with equally long paths in the order received.
        std::stable_sort(chosen.begin(), chosen.end(), [](const Json::Value& a, const Json::Value& b) {
          return a["path"].asString().size() > b["path"].asString().size();
        });
      }
      Json::Value del;
      del["cookies"] = Json::Value(Json::arrayValue);
      int total = static_cast<int>(chosen.size());
      for (int i = 0; i < total; ++i) {
        bool deleteCookie = false;
        bool go = visitor->Visit(ToCookie(chosen[static_cast<size_t>(i)]), i, total, deleteCookie);
        // Done before the stop test, so a cookie marked for deletion is deleted even if the
        // visitor ends the visit with it.
        if (deleteCookie) del["cookies"].append(ExpiredParam(chosen[static_cast<size_t>(i)]));
        if (!go) break;
      }
      // Drops this reference as soon as the visit is over. With no matching cookies Visit is never
      // called, and the release is all the visitor notices.
      visitor = nullptr;
      if (del["cookies"].size() && Protocol()) {
        if (!keep->bcid_.empty()) del["browserContextId"] = keep->bcid_;
        Protocol()->Send("Storage.setCookies", del, "");
      }
      keep->Done();
    });
    return true;
  }

  std::string bcid_;
  int outstanding_ = 0;
  std::vector<CefRefPtr<CefCompletionCallback>> flush_waiters_;
  IMPLEMENT_REFCOUNTING(CookieManagerImpl);
};

}  // namespace

// An empty id stands for the default browser context: the commands then carry no browserContextId.
CefRefPtr<CefCookieManager> MakeCookieManager(const std::string& browserContextId) {
  return new CookieManagerImpl(browserContextId);
}

RequestContextImpl::RequestContextImpl(std::shared_ptr<ContextStorage> storage,
                                       CefRefPtr<CefRequestContextHandler> handler, bool global)
    : storage_(std::move(storage)), handler_(handler), global_(global) {}

CefRefPtr<RequestContextImpl> RequestContextImpl::MakeGlobal(const std::string& cachePath) {
  auto s = std::make_shared<ContextStorage>();
  s->cache_path = cachePath;
  s->cookies = MakeCookieManager("");
  return new RequestContextImpl(s, nullptr, true);
}

// Two contexts share when they hold the same storage object; equal cache paths do not count. A
// null context gives false.
bool RequestContextImpl::IsSharingWith(CefRefPtr<CefRequestContext> other) {
  auto* o = dynamic_cast<RequestContextImpl*>(other.get());
  return o && o->storage_ == storage_;
}

CefRefPtr<CefCookieManager> RequestContextImpl::GetCookieManager(CefRefPtr<CefCompletionCallback> callback) {
  // Posted, so the callback does not run before the caller has the returned manager.
  if (callback) PostUi([callback] { callback->OnComplete(); });
  return storage_->cookies;
}

bool RequestContextImpl::RegisterSchemeHandlerFactory(const CefString& scheme_name, const CefString& domain_name,
                                                      CefRefPtr<CefSchemeHandlerFactory> factory) {
  std::string scheme = scheme_name.ToString(), domain = domain_name.ToString();
  // Both parts of the key are lowercased, so registering again with other capitals replaces the
  // same entry.
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto& c : domain) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme.empty()) return false;
  // A null factory removes the registration. The patterns are refreshed in either case, so that
  // interception follows the map.
  if (factory) storage_->factories[{scheme, domain}] = factory;
  else storage_->factories.erase({scheme, domain});
  RefreshFetchPatterns();
  return true;
}

bool RequestContextImpl::ClearSchemeHandlerFactories() {
  storage_->factories.clear();
  RefreshFetchPatterns();
  return true;
}

bool RequestContextImpl::SetPreference(const CefString& name, CefRefPtr<CefValue> value, CefString& error) {
  // No preference is known here, so each attempt is refused with this text and the value is
  // ignored.
  error = "Trying to modify an unregistered preference: " + name.ToString();
  return false;
}

}  // namespace cefimpl

using namespace cefimpl;

CefRefPtr<CefRequestContext> CefRequestContext::GetGlobalContext() {
  return Ctx() ? Ctx()->global_context.get() : nullptr;
}

CefRefPtr<CefRequestContext> CefRequestContext::CreateContext(CefRefPtr<CefRequestContext> other,
                                                              CefRefPtr<CefRequestContextHandler> handler) {
  auto* o = dynamic_cast<RequestContextImpl*>(other.get());
  if (!o) return nullptr;
  // The new object has its own handler but the storage of the other one, so cookies and factories
  // changed through either show in both.
  CefRefPtr<RequestContextImpl> c = new RequestContextImpl(o->shared_storage(), handler, false);
  if (handler) PostUi([handler, c] { handler->OnRequestContextInitialized(c.get()); });
  return c.get();
}

CefRefPtr<CefRequestContext> CefRequestContext::CreateContext(const CefRequestContextSettings& settings,
                                                              CefRefPtr<CefRequestContextHandler> handler) {
  if (!Protocol()) return nullptr;
  Json::Value r;
  std::string err;
  Json::Value p;
  p["disposeOnDetach"] = false;
  // Waits for the answer, with Call's default limit of 10000 ms, because the id is needed for
  // everything that follows.
  if (!Protocol()->Call("Target.createBrowserContext", p, "", &r, &err)) return nullptr;
  auto s = std::make_shared<ContextStorage>();
  s->browser_context_id = r["browserContextId"].asString();
  // The path is only kept in the storage; it is not part of the command that creates the browser
  // context.
  s->cache_path = CefString(&settings.cache_path).ToString();
  s->cookies = MakeCookieManager(s->browser_context_id);
  Json::Value d;
  // Download behavior is set per browser context, so each new one needs it. Files are then saved
  // under their guid, the name OnDownloadProgress falls back on, and eventsEnabled makes chromium
  // send the download events.
  d["behavior"] = "allowAndName";
  d["downloadPath"] = Ctx()->downloads_dir;
  d["eventsEnabled"] = true;
  d["browserContextId"] = s->browser_context_id;
  Protocol()->Send("Browser.setDownloadBehavior", d, "");
  CefRefPtr<RequestContextImpl> c = new RequestContextImpl(s, handler, false);
  // The posted work holds a reference to the context, so it still exists when the handler hears of
  // it, even if the caller has let go.
  if (handler) PostUi([handler, c] { handler->OnRequestContextInitialized(c.get()); });
  return c.get();
}

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(CefRefPtr<CefCompletionCallback> callback) {
  CefRefPtr<CefRequestContext> g = CefRequestContext::GetGlobalContext();
  // Without a global context the result is null and the callback is not run.
  return g ? g->GetCookieManager(callback) : nullptr;
}
