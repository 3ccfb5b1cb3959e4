// The browser process's CEF application: the host's switches, the browsers
// of the views, request contexts by name, developer tools and cookies.
#pragma once

#include <map>

#include "Application.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_cookie.h"
#include "include/cef_request_context_handler.h"

class CRenderProcess;
class CChromeHandler;
class CChromeAppRender;

// A request-context handler holding the global cookie manager.
class CChromeCookieHandler : public CefRequestContextHandler {
 public:
  CChromeCookieHandler();
  CefRefPtr<CefCookieManager> GetCookieManager() const { return m_cookieManager; }

 private:
  CefRefPtr<CefCookieManager> m_cookieManager;
  IMPLEMENT_REFCOUNTING(CChromeCookieHandler);
};

class CChromeAppBrowser : public CefApp,
                          public CefBrowserProcessHandler,
                          public CApplicationReference<CRenderProcess> {
 public:
  explicit CChromeAppBrowser(CRenderProcess* process);
  ~CChromeAppBrowser() override;

  void OnBeforeCommandLineProcessing(const CefString& process_type,
                                     CefRefPtr<CefCommandLine> command_line) override;
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  // The page side runs inside the browser process here: its handler comes with this application.
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override;
  void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) override;

  CefRefPtr<CefBrowser> CreateBrowser(HWND parent, const RECT& rect, const CString& contextName,
                                      const CString& url, BOOL offscreen, bool activable);
  CefRefPtr<CefBrowser> FindBrowser(int browserId);
  CefRefPtr<CChromeCookieHandler> FindRequestContext(const CString& name) const;
  CefRefPtr<CChromeCookieHandler> GetRequestContext(const CString& name);
  void ShowDevTools(CefRefPtr<CefBrowser> browser, HWND parent, const RECT& rect);
  void FlushStore();
  void SetCookie(const CString& contextName, const CString& url, const CString& cookie);
  void VisitUrlCookies(const CString& contextName, const CString& request, bool includeHttpOnly);
  CefRefPtr<CChromeHandler> GetClientHandler() const;

 private:
  CefRefPtr<CChromeHandler> m_handler;
  CefRefPtr<CChromeAppRender> m_render;
  std::map<CString, CefRefPtr<CChromeCookieHandler>> m_contexts;
  IMPLEMENT_REFCOUNTING(CChromeAppBrowser);
};

// GetWindowsVersionClass: 1 to 6 for the Windows versions of the table, 0 otherwise.
int GetWindowsVersionClass();
