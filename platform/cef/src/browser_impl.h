// Browsers, their hosts and frames over one page target of chromium.
#pragma once

#include <json/json.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_frame.h"
#include "include/cef_v8.h"
#include "view_output.h"

namespace cefimpl {

// Presents one chromium page target through the CEF interfaces, with a single object acting as
// both the browser and its host. That object keeps a record per frame, and the record carries two
// frame objects, one for the browser side and one for the page side. Commands go out on the
// browser's protocol session, while protocol events and window messages come in through their own
// entry points. The inline getters answer from cached fields without asking chromium, so they are
// as current as the last update of those fields. Attach belongs at the start of a browser's life
// and Finish at its end.
class BrowserImpl;
// Can stay incomplete here because the destructor that releases context_ is defined out of line;
// an inline destructor would force the full type on includers.
class RequestContextImpl;

// One frame as seen from one side: the browser side sends its process
// messages to the page side and the other way round.
class FrameImpl : public CefFrame {
 public:
  FrameImpl(BrowserImpl* browser, const std::string& frameId, int64_t identifier, bool pageSide);
  bool IsValid() override;
  void Undo() override { Edit("undo"); }
  void Redo() override { Edit("redo"); }
  void Cut() override { Edit("cut"); }
  void Copy() override { Edit("copy"); }
  void Paste() override { Edit("paste"); }
  void Delete() override { Edit("delete"); }
  void SelectAll() override { Edit("selectAll"); }
  void ViewSource() override;
  void LoadURL(const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;
  bool IsMain() override;
  bool IsFocused() override;
  CefString GetName() override;
  int64_t GetIdentifier() override { return identifier_; }
  CefRefPtr<CefFrame> GetParent() override;
  CefString GetURL() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefV8Context> GetV8Context() override;
  void SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) override;

  const std::string& frame_id() const { return frame_id_; }
  bool page_side() const { return page_side_; }
  // Detach: the frame is gone; calls do nothing from now on.
  void Detach() { browser_ = nullptr; }

 private:
  // The editing overrides above differ only in the command name they pass here, such as
  // "selectAll".
  void Edit(const char* command);
  // Not counted, so a frame does not keep its browser alive through this pointer. Detach sets it
  // to null, so code using it must allow for null.
  BrowserImpl* browser_;
  // A counted reference, unlike browser_. Detach leaves it alone, so clearing browser_ does not by
  // itself release what this holds.
  CefRefPtr<CefBrowser> keep_;
  std::string frame_id_;
  int64_t identifier_;
  bool page_side_;
  IMPLEMENT_REFCOUNTING(FrameImpl);
};

// Both frame objects are counted, so one handed to a caller can outlive this record; Detach is
// what makes such a leftover object harmless to call.
struct FrameState {
  std::string id;
  std::string parent;
  std::string name;
  std::string url;
  int64_t identifier = 0;
  int http_status = 0;
  int context_id = 0;
  CefRefPtr<FrameImpl> browser_side;
  CefRefPtr<FrameImpl> page_side;
};

// The two bases share one reference count, so a caller holding just the host also keeps the
// browser alive, and GetHost and GetBrowser can both return this.
class BrowserImpl : public CefBrowser, public CefBrowserHost {
 public:
  BrowserImpl(int id, CefRefPtr<CefClient> client, CefRefPtr<RequestContextImpl> context, bool popup);
  ~BrowserImpl() override;

  // CefBrowser
  bool IsValid() override { return !closed_; }
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  // The index counts from zero. At index 1 of 3 entries both directions are open (1 > 0 and 2 <
  // 3); at index 2 forward is closed, since 3 < 3 is false.
  bool CanGoBack() override { return history_index_ > 0; }
  void GoBack() override { History(-1); }
  bool CanGoForward() override { return history_index_ + 1 < history_count_; }
  void GoForward() override { History(1); }
  bool IsLoading() override { return loading_; }
  void Reload() override { DoReload(false); }
  void ReloadIgnoreCache() override { DoReload(true); }
  void StopLoad() override;
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override;
  bool IsPopup() override { return popup_; }
  bool HasDocument() override { return has_document_; }
  CefRefPtr<CefFrame> GetMainFrame() override;
  CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
  CefRefPtr<CefFrame> GetFrame(int64_t identifier) override;
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override;
  size_t GetFrameCount() override { return frames_.size(); }
  void GetFrameIdentifiers(std::vector<int64_t>& identifiers) override;
  void GetFrameNames(std::vector<CefString>& names) override;

  // CefBrowserHost
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  void CloseBrowser(bool force_close) override;
  bool TryCloseBrowser() override;
  void SetFocus(bool focus) override;
  CefWindowHandle GetWindowHandle() override { return hwnd_; }
  CefWindowHandle GetOpenerWindowHandle() override { return opener_hwnd_; }
  CefRefPtr<CefClient> GetClient() override { return client_; }
  CefRefPtr<CefRequestContext> GetRequestContext() override;
  double GetZoomLevel() override { return zoom_; }
  void SetZoomLevel(double zoomLevel) override;
  void Print() override;
  void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefBrowserSettings& settings,
                    const CefPoint& inspect_element_at) override;
  void CloseDevTools() override;
  bool HasDevTools() override { return !devtools_target_.empty(); }
  void WasHidden(bool hidden) override;
  void WasResized() override;
  void NotifyMoveOrResizeStarted() override {}
  void SetAudioMuted(bool mute) override { muted_ = mute; }
  bool IsAudioMuted() override { return muted_; }

  // Set-up of the target once chromium has attached it; blocking set-up
  // waits for each step.
  bool Attach(const std::string& targetId, const std::string& session, bool blocking);
  // CreateWindow: the browser's window from the window information.
  bool CreateWindow(const CefWindowInfo& info);
  // Event: a protocol event of this browser's session.
  void Event(const std::string& method, const Json::Value& params);
  // TargetInfoChanged: title and address of the target changed.
  void TargetInfoChanged(const Json::Value& info);
  // Finish: the target is gone: the browser closes for good.
  void Finish();
  // Window messages of the browser's window.
  LRESULT WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam);

  // Frames.
  FrameState* Frame(const std::string& frameId);
  FrameState* MainFrameState();
  CefRefPtr<FrameImpl> SideFrame(const std::string& frameId, bool pageSide);

  // Commands of this browser's session.
  void Send(const std::string& method, const Json::Value& params);
  void Evaluate(const std::string& frameId, const std::string& code, bool userGesture);

  const std::string& session() const { return session_; }
  const std::string& target_id() const { return target_id_; }
  // Hands out a plain pointer without adding a reference; a caller that keeps it must take its
  // own.
  RequestContextImpl* context() const { return context_.get(); }
  CefRefPtr<CefDictionaryValue> extra_info;
  bool editable_focus = false;
  cef_transition_type_t pending_transition = TT_LINK;
  std::string initial_loader_;

 private:
  // The delta is relative to the current entry: GoBack passes -1 and GoForward passes 1.
  void History(int delta);
  void DoReload(bool ignoreCache);
  void RefreshHistory(std::function<void()> then);
  void Proceed(bool force);
  void OnKey(UINT msg, WPARAM wParam, LPARAM lParam);
  void LoadError(FrameState* f, int code, const std::string& text, const std::string& url);

  int id_;
  CefRefPtr<CefClient> client_;
  CefRefPtr<RequestContextImpl> context_;
  bool popup_;
  // Null until a window is set, so GetWindowHandle can return null.
  HWND hwnd_ = nullptr;
  HWND opener_hwnd_ = nullptr;
  std::string target_id_;
  std::string session_;
  std::unique_ptr<ViewOutput> output_;
  // A std::map keeps element addresses stable, so a FrameState pointer into it survives inserts
  // and the removal of other frames, but dangles once its own entry is erased.
  std::map<std::string, FrameState> frames_;
  std::string main_frame_;
  std::map<std::string, std::string> document_requests_;  // request id -> frame id
  std::string title_;
  bool loading_ = false;
  int load_seq_ = 0;
  bool has_document_ = false;
  bool error_since_navigate_ = false;
  // Index and count both start at 0, so before a history is known neither direction is open: 0 > 0
  // and 1 < 0 are both false.
  int history_index_ = 0;
  int history_count_ = 0;
  std::vector<int> history_ids_;
  double zoom_ = 0;
  bool muted_ = false;
  bool fullscreen_ = false;
  bool closing_ = false;
  // IsValid looks at this flag alone, so a browser with just closing_ set still reports itself as
  // valid.
  bool closed_ = false;
  bool window_gone_ = false;
  bool wait_window_ = false;
  // Doubles as the open flag: HasDevTools is true exactly while this is not empty.
  std::string devtools_target_;
  IMPLEMENT_REFCOUNTING(BrowserImpl);
};

// CloseAllBrowsersNow: at shut-down, every browser is finished without the protocol.
void CloseAllBrowsersNow();
// FindBrowserByFrame: the browser that has the frame, or null.
BrowserImpl* FindBrowserByFrame(const std::string& frameId);

}  // namespace cefimpl
