// The library's process-wide state between CefInitialize and CefShutdown.
#pragma once

#include <json/json.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devtools.h"
#include "include/cef_app.h"
#include "include/cef_request_context.h"
#include "include/cef_scheme.h"
#include "include/cef_v8.h"

namespace cefimpl {

class BrowserImpl;
class RequestContextImpl;

struct Context {
  CefRefPtr<CefApp> app;
  std::unique_ptr<DevTools> devtools;
  std::string profile_dir;
  bool temp_profile = false;
  std::string downloads_dir;
  // The origin the page bridge's script calls (unique per start).
  std::string bridge_origin;
  cef_color_t background_color = 0;
  CefRefPtr<RequestContextImpl> global_context;
  // Browsers by identifier; the library keeps them until OnBeforeClose.
  std::map<int, CefRefPtr<BrowserImpl>> browsers;
  // Browsers by protocol session and by target.
  std::map<std::string, BrowserImpl*> by_session;
  std::map<std::string, BrowserImpl*> by_target;
  int next_browser_id = 1;
  int64_t next_frame_id = 1;
};

// Ctx: the state, null outside CefInitialize..CefShutdown.
Context* Ctx();
// Protocol: the connection, null when not initialised.
DevTools* Protocol();

// RenderHandler: the application's page-side handler, or null.
CefRefPtr<CefRenderProcessHandler> RenderHandler();

// Events of the protocol, routed by session (browser.cpp).
void OnProtocolEvent(const std::string& method, const Json::Value& params, const std::string& session);

// FetchPatterns: the request patterns every page session intercepts
// (the bridge and the registered schemes).
Json::Value FetchPatterns();
// RefreshFetchPatterns: re-sends the patterns to every page session.
void RefreshFetchPatterns();

// OnRequestPaused: an intercepted request of a browser's session (scheme.cpp, bridge.cpp).
void OnRequestPaused(BrowserImpl* browser, const Json::Value& params, const std::string& session);
// OnBridgeRequest: a request to the bridge origin (bridge.cpp).
void OnBridgeRequest(BrowserImpl* browser, const Json::Value& params, const std::string& session);
// BridgeScript: the script added to every new document.
std::string BridgeScript();
// ReleaseFrameContexts: the page side's contexts of a frame are gone (bridge.cpp).
void ReleaseFrameContexts(BrowserImpl* browser, const std::string& frameId);

// SchemeFactoryFor: the factory registered for a URL in a request context, or null.
CefRefPtr<CefSchemeHandlerFactory> SchemeFactoryFor(RequestContextImpl* context, const std::string& url,
                                                     std::string* scheme);

// CancelAllJobs: at shut-down, every resource handler still at work is cancelled.
void CancelAllJobs();

// PostUi: runs fn on the UI thread later (any thread).
void PostUi(std::function<void()> fn, int64_t delayMs = 0);
// WakeLoop: makes the message loop look at its queues.
void WakeLoop();

// The download events (download.cpp).
void OnDownloadWillBegin(const Json::Value& params);
void OnDownloadProgress(const Json::Value& params);

}  // namespace cefimpl

namespace cefimpl {
// FrameContext: the frame's live page-side context, or null.
CefRefPtr<CefV8Context> FrameContext(const std::string& frameId);
}  // namespace cefimpl
