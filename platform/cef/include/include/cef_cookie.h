// Cookies of a request context's cookie store.
//
// The manager's calls are answered later on the UI thread; visitors and
// callbacks are called there.
#pragma once

#include "include/cef_base.h"
#include "include/cef_callback.h"

class CefCookieVisitor;
class CefSetCookieCallback;
class CefDeleteCookiesCallback;

class CefCookieManager : public virtual CefBaseRefCounted {
 public:
  // GetGlobalManager: the global context's manager; callback (may be null)
  // when its store is ready.
  static CefRefPtr<CefCookieManager> GetGlobalManager(CefRefPtr<CefCompletionCallback> callback);
  // VisitAllCookies: every cookie; false when the store is not available.
  virtual bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) = 0;
  // VisitUrlCookies: the cookies a request to url would send, longest path
  // first; httponly ones only with includeHttpOnly.
  virtual bool VisitUrlCookies(const CefString& url, bool includeHttpOnly, CefRefPtr<CefCookieVisitor> visitor) = 0;
  // SetCookie: stores the cookie for url; false at once for an invalid url
  // or name; callback (may be null) with the store's answer.
  virtual bool SetCookie(const CefString& url, const CefCookie& cookie, CefRefPtr<CefSetCookieCallback> callback) = 0;
  // DeleteCookies: empty url deletes all; with url, the url's cookies
  // (only cookie_name when given). callback gets the count deleted.
  virtual bool DeleteCookies(const CefString& url, const CefString& cookie_name,
                             CefRefPtr<CefDeleteCookiesCallback> callback) = 0;
  // FlushStore: chromium writes its store itself (periodically and on exit);
  // true, and callback when every earlier call of this manager is done.
  virtual bool FlushStore(CefRefPtr<CefCompletionCallback> callback) = 0;
};

class CefCookieVisitor : public virtual CefBaseRefCounted {
 public:
  // Visit: one cookie of total (count from 0); set deleteCookie to delete
  // it; return false to stop. Released after the last call (or with none).
  virtual bool Visit(const CefCookie& cookie, int count, int total, bool& deleteCookie) = 0;
};

class CefSetCookieCallback : public virtual CefBaseRefCounted {
 public:
  virtual void OnComplete(bool success) = 0;
};

class CefDeleteCookiesCallback : public virtual CefBaseRefCounted {
 public:
  virtual void OnComplete(int num_deleted) = 0;
};
