// What the CEF tests share: a page server on 127.0.0.1, the message loop
// pumped until a condition holds, a parent window, and a client that
// records what the browser reports.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "win32.h"

namespace ceftest {

// Server: serves registered paths from 127.0.0.1 on a free port.
class Server {
 public:
  Server();
  ~Server();
  // Page: serves body at path with the content type.
  void Page(const std::string& path, const std::string& body, const std::string& type = "text/html");
  std::string Url(const std::string& path) const;
  // Cookie header of the last request to path.
  std::string LastCookie(const std::string& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// PumpUntil: runs the message loop until cond holds; false after timeoutMs.
bool PumpUntil(const std::function<bool()>& cond, int timeoutMs = 10000);
// PumpFor: runs the message loop for ms.
void PumpFor(int ms);

// ParentWindow: a top-level window of this process for the browsers.
HWND ParentWindow();

// The page side of the test application: binds functions on every frame's window.
class TestApp : public CefApp, public CefRenderProcessHandler, public CefBrowserProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override;
  void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) override { child_launches++; }

  int contexts_created = 0;
  int child_launches = 0;
  std::vector<std::string> page_messages;  // names the page side received
  IMPLEMENT_REFCOUNTING(TestApp);
};

// Global test application (made by the test main).
CefRefPtr<TestApp> App();

struct LoadEvent {
  std::string kind;  // "state", "start", "end", "error"
  bool main = false;
  int code = 0;
  std::string url;
};

class TestClient : public CefClient,
                   public CefLifeSpanHandler,
                   public CefLoadHandler,
                   public CefDisplayHandler,
                   public CefRequestHandler,
                   public CefKeyboardHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }

  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                     const CefString& target_frame_name, CefWindowOpenDisposition target_disposition,
                     bool user_gesture, const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     CefRefPtr<CefDictionaryValue>& extra_info, bool* no_javascript_access) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override { created++; }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override { closed++; }
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack, bool canGoForward) override;
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, TransitionType transition_type) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                   const CefString& errorText, const CefString& failedUrl) override;
  void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) override;
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
  void OnDocumentAvailableInMainFrame(CefRefPtr<CefBrowser> browser) override { documents++; }
  bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event,
                     bool* is_keyboard_shortcut) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override;

  // Count of load events of a kind ("end" with main frame only when mainOnly).
  int Count(const std::string& kind, bool mainOnly = false) const;
  bool HasTitle(const std::string& t) const;

  int created = 0, closed = 0, documents = 0;
  bool cancel_popups = true;
  std::vector<LoadEvent> loads;
  std::vector<std::string> titles, addresses;
  struct Popup {
    std::string url, name;
    bool gesture;
  };
  std::vector<Popup> popups;
  std::vector<int> keys;  // windows key codes seen before the page
  bool consume_keys = false;
  struct Message {
    std::string name;
    CefRefPtr<CefListValue> args;
    bool main_frame;
  };
  std::vector<Message> messages;
  IMPLEMENT_REFCOUNTING(TestClient);
};

// NewBrowser: a browser of client in the parent window at 0,0 640x480; null on failure.
CefRefPtr<CefBrowser> NewBrowser(CefRefPtr<TestClient> client, const std::string& url = "",
                                 CefRefPtr<CefRequestContext> context = nullptr);
// CloseAndWait: closes the browser and pumps until the client saw OnBeforeClose.
bool CloseAndWait(CefRefPtr<CefBrowser> browser, CefRefPtr<TestClient> client);

// Start / Stop: CefInitialize with a fresh profile folder, CefShutdown.
bool Start(const std::string& profile);
void Stop();
// ChromiumProcessesOf: live processes whose command line names the profile folder.
int ChromiumProcessesOf(const std::string& profile);
// TempDir: a new folder under /tmp.
std::string TempDir(const std::string& stem);
// SetUpSession: the Win32 layer's session folder of this test process;
// TearDownSession removes it.
void SetUpSession();
void TearDownSession();

}  // namespace ceftest
