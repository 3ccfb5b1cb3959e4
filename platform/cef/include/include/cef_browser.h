// Browsers and their hosts.
#pragma once

#include <vector>

#include "include/cef_base.h"
#include "include/cef_frame.h"
#include "include/cef_values.h"

class CefBrowserHost;
class CefClient;
class CefRequestContext;

class CefBrowser : public virtual CefBaseRefCounted {
 public:
  virtual bool IsValid() = 0;
  virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
  virtual bool CanGoBack() = 0;
  virtual void GoBack() = 0;
  virtual bool CanGoForward() = 0;
  virtual void GoForward() = 0;
  virtual bool IsLoading() = 0;
  virtual void Reload() = 0;
  virtual void ReloadIgnoreCache() = 0;
  virtual void StopLoad() = 0;
  // GetIdentifier: unique in the process, from 1 on.
  virtual int GetIdentifier() = 0;
  virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
  virtual bool IsPopup() = 0;
  virtual bool HasDocument() = 0;
  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
  virtual CefRefPtr<CefFrame> GetFocusedFrame() = 0;
  virtual CefRefPtr<CefFrame> GetFrame(int64_t identifier) = 0;
  virtual CefRefPtr<CefFrame> GetFrame(const CefString& name) = 0;
  virtual size_t GetFrameCount() = 0;
  virtual void GetFrameIdentifiers(std::vector<int64_t>& identifiers) = 0;
  virtual void GetFrameNames(std::vector<CefString>& names) = 0;
};

class CefBrowserHost : public virtual CefBaseRefCounted {
 public:
  // CreateBrowser: creates the browser later on the UI thread; the client's
  // OnAfterCreated reports it. False when the request is refused at once.
  static bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefString& url,
                            const CefBrowserSettings& settings, CefRefPtr<CefDictionaryValue> extra_info,
                            CefRefPtr<CefRequestContext> request_context);
  // CreateBrowserSync: creates the browser now (UI thread); null on failure.
  // A null request context is the global one.
  static CefRefPtr<CefBrowser> CreateBrowserSync(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                                 const CefString& url, const CefBrowserSettings& settings,
                                                 CefRefPtr<CefDictionaryValue> extra_info,
                                                 CefRefPtr<CefRequestContext> request_context);

  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // CloseBrowser: asks the client (DoClose), closes the page and ends with
  // OnBeforeClose. force_close skips the page's unload handlers.
  virtual void CloseBrowser(bool force_close) = 0;
  // TryCloseBrowser: CloseBrowser(false); true once the browser is closing.
  virtual bool TryCloseBrowser() = 0;
  // SetFocus: gives the page the input focus or takes it away.
  virtual void SetFocus(bool focus) = 0;
  // GetWindowHandle: the browser's window (a child of the parent given at creation).
  virtual CefWindowHandle GetWindowHandle() = 0;
  virtual CefWindowHandle GetOpenerWindowHandle() = 0;
  virtual CefRefPtr<CefClient> GetClient() = 0;
  virtual CefRefPtr<CefRequestContext> GetRequestContext() = 0;
  // Zoom level: 0.0 is 100%, each step of 1.0 is a factor of 1.2.
  virtual double GetZoomLevel() = 0;
  virtual void SetZoomLevel(double zoomLevel) = 0;
  // Print: runs the page's print.
  virtual void Print() = 0;
  // ShowDevTools: opens developer tools for this browser (chromium's own
  // tools target; window information, client and settings are not used).
  virtual void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                            const CefBrowserSettings& settings, const CefPoint& inspect_element_at) = 0;
  virtual void CloseDevTools() = 0;
  virtual bool HasDevTools() = 0;
  // WasHidden: the page becomes hidden (document.hidden) or visible again.
  virtual void WasHidden(bool hidden) = 0;
  // WasResized: the page takes the window's current size.
  virtual void WasResized() = 0;
  virtual void NotifyMoveOrResizeStarted() = 0;
  virtual void SetAudioMuted(bool mute) = 0;
  virtual bool IsAudioMuted() = 0;
};

// What the host's calls take, complete for the callers.
#include "include/cef_client.h"
#include "include/cef_request_context.h"
