// Cookies given as Set-Cookie style texts, and the visitor that answers a
// cookie request with the cookies of a URL.
#pragma once

#include "include/cef_cookie.h"
#include "win32.h"

class CChromeCookieParser {
 public:
  // Parse: name, value, path, domain, httponly and expiry of the text.
  static CefCookie Parse(const CString& text);
  // ParseExpiration: the date parts found in a cookie date text (all 0 when none).
  static cef_time_t ParseExpiration(const CString& text);
};

class CChromeCookieVistor : public CefCookieVisitor {
 public:
  // applicationWindow: the IPC peer whose owner is the only accepted requester.
  CChromeCookieVistor(const CString& request, HWND applicationWindow);
  // Answers the requester with no data when no cookie text was built.
  ~CChromeCookieVistor() override;
  // Visit: adds the cookie's "name=value" text; answers after the last one.
  bool Visit(const CefCookie& cookie, int count, int total, bool& deleteCookie) override;
  // CookieText: the answer built so far.
  const CString& CookieText() const { return m_cookies; }

 private:
  void Reply(bool withData);

  CString m_request;
  CString m_cookies;
  HWND m_application;
  bool m_answered = false;  // one answer per request, also when every cookie was left out
  IMPLEMENT_REFCOUNTING(CChromeCookieVistor);
};
