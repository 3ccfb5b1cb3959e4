// Browsers over page targets: creation, events, frames, closing.
#include "browser_impl.h"

#include <cmath>

#include "context.h"
#include "include/cef_life_span_handler.h"
#include "include/cef_task.h"
#include "request_context_impl.h"
#include "utf.h"
#include "values_impl.h"
#include "win32.h"

namespace cefimpl {

namespace {

const char16_t kWindowClass[] = u"CefBrowserWindow";

// Maps chromium's error text to the CEF code. The text must match in full, "net::" included;
// anything not listed becomes ERR_FAILED, so callers get an error code in any case.
int NetErrorCode(const std::string& text) {
  static const std::map<std::string, int> codes = {
      {"net::ERR_FAILED", ERR_FAILED}, {"net::ERR_ABORTED", ERR_ABORTED},
      {"net::ERR_INVALID_ARGUMENT", ERR_INVALID_ARGUMENT}, {"net::ERR_FILE_NOT_FOUND", ERR_FILE_NOT_FOUND},
      {"net::ERR_TIMED_OUT", ERR_TIMED_OUT}, {"net::ERR_ACCESS_DENIED", ERR_ACCESS_DENIED},
      {"net::ERR_BLOCKED_BY_CLIENT", ERR_BLOCKED_BY_CLIENT}, {"net::ERR_BLOCKED_BY_RESPONSE", ERR_BLOCKED_BY_RESPONSE},
      {"net::ERR_CONNECTION_CLOSED", ERR_CONNECTION_CLOSED}, {"net::ERR_CONNECTION_RESET", ERR_CONNECTION_RESET},
      {"net::ERR_CONNECTION_REFUSED", ERR_CONNECTION_REFUSED}, {"net::ERR_CONNECTION_ABORTED", ERR_CONNECTION_ABORTED},
      {"net::ERR_CONNECTION_FAILED", ERR_CONNECTION_FAILED}, {"net::ERR_NAME_NOT_RESOLVED", ERR_NAME_NOT_RESOLVED},
      {"net::ERR_INTERNET_DISCONNECTED", ERR_INTERNET_DISCONNECTED},
      {"net::ERR_SSL_PROTOCOL_ERROR", ERR_SSL_PROTOCOL_ERROR}, {"net::ERR_ADDRESS_INVALID", ERR_ADDRESS_INVALID},
      {"net::ERR_ADDRESS_UNREACHABLE", ERR_ADDRESS_UNREACHABLE},
      {"net::ERR_CONNECTION_TIMED_OUT", ERR_CONNECTION_TIMED_OUT},
      {"net::ERR_CERT_COMMON_NAME_INVALID", ERR_CERT_COMMON_NAME_INVALID},
      {"net::ERR_CERT_DATE_INVALID", ERR_CERT_DATE_INVALID},
      {"net::ERR_CERT_AUTHORITY_INVALID", ERR_CERT_AUTHORITY_INVALID}, {"net::ERR_INVALID_URL", ERR_INVALID_URL},
      {"net::ERR_DISALLOWED_URL_SCHEME", ERR_DISALLOWED_URL_SCHEME},
      {"net::ERR_UNKNOWN_URL_SCHEME", ERR_UNKNOWN_URL_SCHEME}, {"net::ERR_TOO_MANY_REDIRECTS", ERR_TOO_MANY_REDIRECTS},
      {"net::ERR_UNSAFE_REDIRECT", ERR_UNSAFE_REDIRECT}, {"net::ERR_UNSAFE_PORT", ERR_UNSAFE_PORT},
      {"net::ERR_INVALID_RESPONSE", ERR_INVALID_RESPONSE}, {"net::ERR_EMPTY_RESPONSE", ERR_EMPTY_RESPONSE},
      {"net::ERR_INVALID_HTTP_RESPONSE", ERR_INVALID_HTTP_RESPONSE}};
  auto it = codes.find(text);
  return it == codes.end() ? ERR_FAILED : it->second;
}

LRESULT BrowserWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The pointer is stored only once CreateWindowExW has returned and is cleared by Finish.
  // Messages before and after that span find null and get the default handling, so none reaches a
  // browser that is gone.
  auto* b = reinterpret_cast<BrowserImpl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (b) return b->WindowMessage(msg, wParam, lParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool RegisterWindowClass() {
  static bool done = false;
  if (done) return true;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = BrowserWndProc;
  wc.lpszClassName = kWindowClass;
  // A class that is already registered counts as success. Other failures leave done false, so the
  // next window tries again.
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  done = true;
  return true;
}

// Popups wait here until both halves are known: the target chromium made
// and the page's request for it.
struct PendingOpen {
  // A browser id, not a pointer: the opener may close while the request waits, and DecidePopup
  // notices that when the lookup fails.
  int opener = 0;
  std::string url, name, features;
  bool gesture = false;
};
// Here the opener is a target id, while PendingOpen names a browser id; MatchPopups translates
// between them.
struct PendingTarget {
  std::string targetId, session, url, opener;
};
std::vector<PendingOpen> g_opens;
std::vector<PendingTarget> g_targets;

// New targets start paused, so this one is resumed before our session lets go of it. The detach
// carries no session of its own because it goes to the browser as a whole.
void ReleaseTarget(const std::string& session) {
  if (auto* pt = Protocol()) {
    pt->Send("Runtime.runIfWaitingForDebugger", Json::Value(), session);
    Json::Value p;
    p["sessionId"] = session;
    pt->Send("Target.detachFromTarget", p, "");
  }
}

// Reads a window.open feature list: "left=10,width=300" gives x 10 and width 300 with their Set
// flags, and the rest stays unset. Names must match exactly, with no spaces around them. An
// unknown name is skipped, and a known one without a number counts as set to 0.
CefPopupFeatures ParseFeatures(const std::string& features) {
  CefPopupFeatures f;
  size_t pos = 0;
  while (pos <= features.size()) {
    size_t comma = features.find(',', pos);
    std::string item = features.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    size_t eq = item.find('=');
    std::string k = item.substr(0, eq), v = eq == std::string::npos ? "" : item.substr(eq + 1);
    int n = std::atoi(v.c_str());
    if (k == "left" || k == "screenX") f.x = n, f.xSet = 1;
    else if (k == "top" || k == "screenY") f.y = n, f.ySet = 1;
    else if (k == "width") f.width = n, f.widthSet = 1;
    else if (k == "height") f.height = n, f.heightSet = 1;
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return f;
}

void DecidePopup(const PendingTarget& t, const PendingOpen& o) {
  Context* ctx = Ctx();
  auto it = ctx->browsers.find(o.opener);
  // The opener closed while its popup was waiting, so there is no client to ask and the target is
  // closed.
  if (it == ctx->browsers.end() || !it->second->IsValid()) {
    Json::Value p;
    p["targetId"] = t.targetId;
    Protocol()->Send("Target.closeTarget", p, "");
    return;
  }
  CefRefPtr<BrowserImpl> opener = it->second;
  CefRefPtr<CefClient> client = opener->GetClient();
  CefWindowInfo info;
  CefBrowserSettings settings;
  CefRefPtr<CefDictionaryValue> extra;
  bool noJs = false;
  CefPopupFeatures features = ParseFeatures(o.features);
  // Without features the page asked for an ordinary tab; with any it asked for a separate window.
  cef_window_open_disposition_t disposition = o.features.empty() ? WOD_NEW_FOREGROUND_TAB : WOD_NEW_POPUP;
  bool cancel = false;
  if (client) {
    if (auto ls = client->GetLifeSpanHandler()) {
      // client, info, settings and extra are passed for the handler to change, and what it leaves
      // in client, info and extra is used below. The new browser may thus have another client than
      // its opener.
      cancel = ls->OnBeforePopup(opener.get(), opener->GetMainFrame(), o.url.empty() ? t.url : o.url, o.name,
                                 disposition, o.gesture, features, info, client, settings, extra, &noJs);
    }
  }
  if (cancel) {
    Json::Value p;
    p["targetId"] = t.targetId;
    Protocol()->Send("Target.closeTarget", p, "");
    return;
  }
  CefRefPtr<BrowserImpl> b = new BrowserImpl(ctx->next_browser_id++, client, opener->context(), true);
  b->extra_info = extra;
  if (!info.parent_window) info.parent_window = opener->GetWindowHandle();
  if (!info.style) info.SetAsPopup(info.parent_window, o.name);
  // Fills in what the handler left open. A size it gave wins, then the page's features, then 800
  // by 600: with "width=300" and both sizes at CW_USEDEFAULT the window is 300 by 600.
  if (info.bounds.width <= 0 || info.bounds.width == CW_USEDEFAULT) info.bounds.width = features.widthSet ? features.width : 800;
  if (info.bounds.height <= 0 || info.bounds.height == CW_USEDEFAULT) info.bounds.height = features.heightSet ? features.height : 600;
  if (info.bounds.x == CW_USEDEFAULT) info.bounds.x = 0;
  if (info.bounds.y == CW_USEDEFAULT) info.bounds.y = 0;
  b->CreateWindow(info);
  // Entered in the map before Attach, whose handlers may already look for the browser. Attach is
  // told not to wait for replies, since this runs from within a protocol event.
  ctx->browsers[b->GetIdentifier()] = b;
  b->Attach(t.targetId, t.session, false);
}

// Pairs each waiting target with a waiting request. Either half may come first, so this runs
// whenever one is added. An opener of 0 means that chromium didn't name one we know, and then a
// request from any browser will do.
void MatchPopups() {
  for (size_t i = 0; i < g_targets.size(); ++i) {
    const PendingTarget& t = g_targets[i];
    int opener = 0;
    if (!t.opener.empty()) {
      auto it = Ctx()->by_target.find(t.opener);
      if (it != Ctx()->by_target.end()) opener = it->second->GetIdentifier();
    }
    size_t match = g_opens.size();
    // The first choice is the oldest request with the same address. A target that is still blank
    // has no address to compare, so it takes the oldest request of its opener.
    for (size_t k = 0; k < g_opens.size() && match == g_opens.size(); ++k) {
      if ((opener == 0 || g_opens[k].opener == opener) && (g_opens[k].url == t.url || t.url.empty() || t.url == "about:blank"))
        match = k;
    }
    // If no address agrees, the opener alone decides, since the two sides may spell the same
    // address differently.
    for (size_t k = 0; k < g_opens.size() && match == g_opens.size(); ++k) {
      if (opener == 0 || g_opens[k].opener == opener) match = k;
    }
    if (match == g_opens.size()) continue;
    // Copied because t refers into the list that is about to shrink, and because the client code
    // under DecidePopup can change both lists.
    PendingTarget target = t;
    PendingOpen open = g_opens[match];
    g_targets.erase(g_targets.begin() + static_cast<ptrdiff_t>(i));
    g_opens.erase(g_opens.begin() + static_cast<ptrdiff_t>(match));
    DecidePopup(target, open);
    // Starts over, as the indices of this loop no longer fit the lists.
    MatchPopups();
    return;
  }
}

void OnAttached(const Json::Value& params) {
  const Json::Value& info = params["targetInfo"];
  std::string session = params["sessionId"].asString();
  std::string targetId = info["targetId"].asString();
  // Workers and other non-page targets are let go, and so is a second session for a page that
  // already has a browser.
  if (info["type"].asString() != "page" || Ctx()->by_target.count(targetId)) {
    ReleaseTarget(session);
    return;
  }
  std::string opener = info["openerId"].asString();
  bool ours = !opener.empty() && Ctx()->by_target.count(opener);
  bool asked = false;
  // A target that names no opener is still kept if a browser of ours has a request waiting, as it
  // may be the answer to it.
  for (auto& o : g_opens) asked = asked || Ctx()->browsers.count(o.opener);
  if (!ours && !asked) {
    // Not a page our browsers opened (the start page, tools, sources).
    ReleaseTarget(session);
    return;
  }
  g_targets.push_back(PendingTarget{targetId, session, info["url"].asString(), opener});
  MatchPopups();
  // A page chromium opened without telling which browser asked for it is
  // let go after a while.
  PostUi(
      [session] {
        // Searches by session. A target that was matched in the meantime has left the list, so
        // nothing happens to it.
        for (auto it = g_targets.begin(); it != g_targets.end(); ++it) {
          if (it->session == session) {
            g_targets.erase(it);
            ReleaseTarget(session);
            return;
          }
        }
      },
      2000);
}

}  // namespace

// ---- frames ----

FrameImpl::FrameImpl(BrowserImpl* browser, const std::string& frameId, int64_t identifier, bool pageSide)
    : browser_(browser), frame_id_(frameId), identifier_(identifier), page_side_(pageSide) {}

bool FrameImpl::IsValid() { return browser_ && browser_->IsValid(); }

void FrameImpl::Edit(const char* command) {
  // The command is pasted between single quotes, so it must be a plain word such as copy, without
  // quotes of its own.
  if (IsValid()) browser_->Evaluate(frame_id_, std::string("document.execCommand('") + command + "')", true);
}

void FrameImpl::ViewSource() {
  if (!IsValid() || !Protocol()) return;
  Json::Value p;
  p["url"] = "view-source:" + GetURL().ToString();
  Protocol()->Send("Target.createTarget", p, "");
}

void FrameImpl::LoadURL(const CefString& url) {
  if (!IsValid()) return;
  Json::Value p;
  p["url"] = url.ToString();
  // For the main frame no id is sent, since Page.navigate then addresses the top of the page.
  if (!IsMain()) p["frameId"] = frame_id_;
  // The main frame's next Page.frameNavigated passes this to OnLoadStart and resets it to TT_LINK.
  browser_->pending_transition = static_cast<cef_transition_type_t>(TT_EXPLICIT);
  CefRefPtr<BrowserImpl> keep = browser_;
  std::string fid = frame_id_;
  // A refused navigation shows up only in this reply, as errorText or as a protocol error, which
  // is treated as an invalid URL. It is turned into an event of our own, "cef.navigateFailed",
  // holding the frame id, a newline and the error text. The captured reference keeps the browser
  // alive until the reply.
  Protocol()->Send("Page.navigate", p, keep->session(), [keep, fid](const Json::Value& r, const std::string& e) {
    std::string err = e.empty() ? r["errorText"].asString() : "net::ERR_INVALID_URL";
    if (!err.empty() && keep->IsValid()) keep->Event("cef.navigateFailed", Json::Value(fid + "\n" + err));
  });
}

void FrameImpl::ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) {
  if (!IsValid()) return;
  std::string text = code.ToString();
  std::string url = script_url.ToString();
  // Goes at the end so that line numbers in the code stay as they were, and on a new line so that
  // a final // comment can't swallow it.
  if (!url.empty()) text += "\n//# sourceURL=" + url;
  // The application's own script: nothing it does is refused as unasked-for
  // (popups, full screen), as in a browser without a popup blocker.
  browser_->Evaluate(frame_id_, text, true);
}

bool FrameImpl::IsMain() {
  if (!browser_) return false;
  FrameState* f = browser_->Frame(frame_id_);
  return f && f->parent.empty();
}

bool FrameImpl::IsFocused() { return IsMain(); }

CefString FrameImpl::GetName() {
  FrameState* f = browser_ ? browser_->Frame(frame_id_) : nullptr;
  return f ? CefString(f->name) : CefString();
}

CefRefPtr<CefFrame> FrameImpl::GetParent() {
  FrameState* f = browser_ ? browser_->Frame(frame_id_) : nullptr;
  if (!f || f->parent.empty()) return nullptr;
  // The parent is given for the same side as this frame, so a page-side frame leads to page-side
  // frames only.
  return browser_->SideFrame(f->parent, page_side_).get();
}

CefString FrameImpl::GetURL() {
  FrameState* f = browser_ ? browser_->Frame(frame_id_) : nullptr;
  return f ? CefString(f->url) : CefString();
}

CefRefPtr<CefBrowser> FrameImpl::GetBrowser() { return browser_; }

void FrameImpl::SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) {
  if (!IsValid() || !message) return;
  // The browser side sends to the page side and the page side to the browser side.
  if ((target_process == PID_RENDERER) == page_side_) return;
  // The message is sealed before it is queued, and a message that can't be sealed is not sent.
  CefRefPtr<CefProcessMessage> sealed = SealMessage(message);
  if (!sealed) return;
  CefRefPtr<BrowserImpl> b = browser_;
  std::string fid = frame_id_;
  bool toPage = target_process == PID_RENDERER;
  // Delivered from the task queue, so the receiver doesn't run inside the sender's call. The frame
  // is looked up again by its id at delivery, because it may be gone by then, and the message is
  // dropped if so. toPage picks the receiving side: the render handler for the page, the client
  // for the browser.
  PostUi([b, fid, sealed, toPage] {
    if (!b->IsValid()) return;
    CefRefPtr<FrameImpl> frame = b->SideFrame(fid, toPage);
    if (!frame) return;
    if (toPage) {
      if (auto rh = RenderHandler()) rh->OnProcessMessageReceived(b.get(), frame.get(), PID_BROWSER, sealed);
    } else if (auto client = b->GetClient()) {
      client->OnProcessMessageReceived(b.get(), frame.get(), PID_RENDERER, sealed);
    }
  });
}

// ---- browsers ----

BrowserImpl::BrowserImpl(int id, CefRefPtr<CefClient> client, CefRefPtr<RequestContextImpl> context, bool popup)
    : id_(id), client_(client), context_(context), popup_(popup) {}

// The application may still hold frames of this browser, so they are detached before the object
// they point to disappears.
BrowserImpl::~BrowserImpl() {
  for (auto& kv : frames_) {
    if (kv.second.browser_side) kv.second.browser_side->Detach();
    if (kv.second.page_side) kv.second.page_side->Detach();
  }
}

bool BrowserImpl::IsSame(CefRefPtr<CefBrowser> that) { return that && that->GetIdentifier() == id_; }

// Null for an unknown frame. Don't keep the pointer across a call that may remove the frame, such
// as a client handler.
FrameState* BrowserImpl::Frame(const std::string& frameId) {
  auto it = frames_.find(frameId);
  return it == frames_.end() ? nullptr : &it->second;
}

FrameState* BrowserImpl::MainFrameState() { return main_frame_.empty() ? nullptr : Frame(main_frame_); }

CefRefPtr<FrameImpl> BrowserImpl::SideFrame(const std::string& frameId, bool pageSide) {
  FrameState* f = Frame(frameId);
  if (!f) return nullptr;
  return pageSide ? f->page_side : f->browser_side;
}

CefRefPtr<CefFrame> BrowserImpl::GetMainFrame() {
  FrameState* f = MainFrameState();
  return f ? f->browser_side.get() : nullptr;
}

CefRefPtr<CefFrame> BrowserImpl::GetFrame(int64_t identifier) {
  for (auto& kv : frames_) {
    if (kv.second.identifier == identifier) return kv.second.browser_side.get();
  }
  return nullptr;
}

CefRefPtr<CefFrame> BrowserImpl::GetFrame(const CefString& name) {
  std::string n = name.ToString();
  if (n.empty()) return GetMainFrame();
  for (auto& kv : frames_) {
    if (kv.second.name == n) return kv.second.browser_side.get();
  }
  return nullptr;
}

void BrowserImpl::GetFrameIdentifiers(std::vector<int64_t>& identifiers) {
  identifiers.clear();
  for (auto& kv : frames_) identifiers.push_back(kv.second.identifier);
}

void BrowserImpl::GetFrameNames(std::vector<CefString>& names) {
  names.clear();
  for (auto& kv : frames_) names.push_back(kv.second.name);
}

CefRefPtr<CefRequestContext> BrowserImpl::GetRequestContext() { return context_.get(); }

void BrowserImpl::Send(const std::string& method, const Json::Value& params) {
  if (auto* pt = Protocol()) {
    // Before Attach there is no session and after Finish the target is gone; in both cases the
    // command is dropped without a report.
    if (!session_.empty() && !closed_) pt->Send(method, params, session_);
  }
}

void BrowserImpl::Evaluate(const std::string& frameId, const std::string& code, bool userGesture) {
  FrameState* f = Frame(frameId);
  if (!f) return;
  Json::Value p;
  p["expression"] = code;
  p["userGesture"] = userGesture;
  // Without a context id the code runs in the page's main document. That suits a main frame whose
  // id is not yet known, but a child frame in that state is skipped below, or its code would run
  // in the wrong document.
  if (f->parent.empty() && f->context_id == 0) {
    Send("Runtime.evaluate", p);
    return;
  }
  if (f->context_id == 0) return;
  p["contextId"] = f->context_id;
  Send("Runtime.evaluate", p);
}

void BrowserImpl::History(int delta) {
  int target = history_index_ + delta;
  // With three entries and index 1, a delta of 1 gives entry 2, while a delta of 2 gives 3, which
  // is outside the list, and nothing is sent.
  if (target < 0 || target >= static_cast<int>(history_ids_.size())) return;
  Json::Value p;
  p["entryId"] = history_ids_[static_cast<size_t>(target)];
  pending_transition = static_cast<cef_transition_type_t>(TT_EXPLICIT | TT_FORWARD_BACK_FLAG);
  Send("Page.navigateToHistoryEntry", p);
}

void BrowserImpl::DoReload(bool ignoreCache) {
  Json::Value p;
  p["ignoreCache"] = ignoreCache;
  pending_transition = TT_RELOAD;
  Send("Page.reload", p);
}

void BrowserImpl::StopLoad() { Send("Page.stopLoading", Json::Value()); }

// Fetches the list that CanGoBack, CanGoForward and History rely on, then calls then. Without a
// session then runs at once. After a failed request the old list stays and then still runs, unless
// the browser has become invalid by that time.
void BrowserImpl::RefreshHistory(std::function<void()> then) {
  if (!Protocol() || session_.empty()) {
    if (then) then();
    return;
  }
  CefRefPtr<BrowserImpl> keep = this;
  Protocol()->Send("Page.getNavigationHistory", Json::Value(), session_,
                   [keep, then](const Json::Value& r, const std::string& e) {
                     if (e.empty()) {
                       keep->history_index_ = r["currentIndex"].asInt();
                       keep->history_ids_.clear();
                       for (auto& entry : r["entries"]) keep->history_ids_.push_back(entry["id"].asInt());
                       keep->history_count_ = static_cast<int>(keep->history_ids_.size());
                     }
                     if (then && keep->IsValid()) then();
                   });
}

void BrowserImpl::SetFocus(bool focus) {
  Json::Value p;
  p["enabled"] = focus;
  Send("Emulation.setFocusEmulationEnabled", p);
  if (focus) Send("Page.bringToFront", Json::Value());
}

void BrowserImpl::SetZoomLevel(double zoomLevel) {
  zoom_ = zoomLevel;
  Json::Value p;
  // Each level multiplies the scale by 1.2: 0 gives 1, 2 gives 1.44 and -1 about 0.83.
  p["pageScaleFactor"] = std::pow(1.2, zoomLevel);
  Send("Emulation.setPageScaleFactor", p);
}

void BrowserImpl::Print() {
  if (FrameState* f = MainFrameState()) Evaluate(f->id, "window.print()", true);
}

void BrowserImpl::ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                               const CefBrowserSettings& settings, const CefPoint& inspect_element_at) {
  // A target id that is already set means the tools are open, so a second call does nothing. The
  // id arrives with the reply, which is what CloseDevTools needs.
  if (!devtools_target_.empty() || !Protocol() || closed_) return;
  Json::Value p;
  p["targetId"] = target_id_;
  CefRefPtr<BrowserImpl> keep = this;
  Protocol()->Send("Target.openDevTools", p, "", [keep](const Json::Value& r, const std::string& e) {
    if (e.empty()) keep->devtools_target_ = r["targetId"].asString();
  });
}

void BrowserImpl::CloseDevTools() {
  if (devtools_target_.empty() || !Protocol()) return;
  Json::Value p;
  p["targetId"] = devtools_target_;
  Protocol()->Send("Target.closeTarget", p, "");
  devtools_target_.clear();
}

void BrowserImpl::WasHidden(bool hidden) {
  if (output_) output_->Show(!hidden);
}

void BrowserImpl::WasResized() {
  RECT r = {};
  if (hwnd_ && GetClientRect(hwnd_, &r) && output_) output_->Resize(r.right - r.left, r.bottom - r.top);
}

// A zero style asks for a visible child window, and a child needs a parent. For any other style
// the given parent becomes the owner and is kept in opener_hwnd_.
bool BrowserImpl::CreateWindow(const CefWindowInfo& info) {
  if (!RegisterWindowClass()) return false;
  std::u16string name = CefString(&info.window_name).ToString16();
  DWORD style = info.style ? info.style : (WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
  HWND parent = info.parent_window;
  if ((style & WS_CHILD) && !parent) return false;
  hwnd_ = CreateWindowExW(info.ex_style, kWindowClass, name.c_str(), style, info.bounds.x, info.bounds.y,
                          info.bounds.width, info.bounds.height, parent, info.menu, nullptr, nullptr);
  if (!hwnd_) return false;
  opener_hwnd_ = (style & WS_CHILD) ? nullptr : parent;
  // A plain pointer that holds no reference; Finish has to clear it before this object can go.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return true;
}

// Ties this browser to a page target and prepares the page, which is paused meanwhile. With
// blocking, each step waits for its reply and a failed one ends the set-up with false, except for
// the frame tree. Otherwise the steps are sent in the same order and their errors are not seen.
bool BrowserImpl::Attach(const std::string& targetId, const std::string& session, bool blocking) {
  Context* ctx = Ctx();
  target_id_ = targetId;
  session_ = session;
  // Registered before the first step, because Page.enable and Runtime.enable bring events for this
  // session that OnProtocolEvent has to route here.
  ctx->by_session[session] = this;
  ctx->by_target[targetId] = this;
  RECT r = {0, 0, 800, 600};
  if (hwnd_) GetClientRect(hwnd_, &r);
  if (hwnd_) output_ = MakeWindowedOutput(hwnd_, targetId, session, r.right - r.left, r.bottom - r.top);
  // Used when there is no window or the windowed output could not be made, so output_ is tried in
  // both forms before going on.
  if (!output_) output_ = MakeHeadlessOutput(targetId, session, r.right - r.left, r.bottom - r.top);
  std::vector<std::pair<std::string, Json::Value>> steps;
  steps.push_back({"Page.enable", Json::Value()});
  Json::Value lifecycle;
  lifecycle["enabled"] = true;
  steps.push_back({"Page.setLifecycleEventsEnabled", lifecycle});
  steps.push_back({"Runtime.enable", Json::Value()});
  steps.push_back({"Network.enable", Json::Value()});
  Json::Value fetch;
  fetch["patterns"] = FetchPatterns();
  steps.push_back({"Fetch.enable", fetch});
  Json::Value script;
  script["source"] = BridgeScript();
  // The script, its binding and the interception of its requests must all be in place before the
  // target is resumed below; otherwise the first document would run without the bridge.
  steps.push_back({"Page.addScriptToEvaluateOnNewDocument", script});
  Json::Value binding;
  binding["name"] = "__cefNotify";
  steps.push_back({"Runtime.addBinding", binding});
  Json::Value csp;
  // A page's content security policy could forbid requests to the bridge origin, so it is switched
  // off for this target.
  csp["enabled"] = true;
  steps.push_back({"Page.setBypassCSP", csp});
  if (ctx->background_color) {
    Json::Value bg;
    bg["color"]["r"] = CefColorGetR(ctx->background_color);
    bg["color"]["g"] = CefColorGetG(ctx->background_color);
    bg["color"]["b"] = CefColorGetB(ctx->background_color);
    // The protocol wants alpha from 0 to 1 and the colour channels from 0 to 255: an alpha of 128
    // becomes about 0.5. A background of 0 counts as not set.
    bg["color"]["a"] = CefColorGetA(ctx->background_color) / 255.0;
    steps.push_back({"Emulation.setDefaultBackgroundColorOverride", bg});
  }
  steps.push_back({"Page.getFrameTree", Json::Value()});
  for (auto& s : steps) {
    if (s.first == "Page.getFrameTree") {
      CefRefPtr<BrowserImpl> keep = this;
      auto onTree = [keep](const Json::Value& r, const std::string& e) {
        if (!e.empty()) return;
        const Json::Value& f = r["frameTree"]["frame"];
        Json::Value ev;
        ev["frame"] = f;
        // The blank document the target started with is not reported.
        keep->initial_loader_ = f["loaderId"].asString();
        // The first document existed before events were enabled, so its frame is reported by this
        // event of our own. If a real event has already made the frame known, it is skipped, since
        // the tree may be older than that event.
        if (!keep->Frame(f["id"].asString())) keep->Event("cef.frameKnown", ev);
      };
      if (blocking) {
        Json::Value res;
        std::string err;
        Protocol()->Call(s.first, s.second, session, &res, &err);
        onTree(res, err);
      } else {
        Protocol()->Send(s.first, s.second, session, onTree);
      }
      continue;
    }
    if (blocking) {
      std::string err;
      Json::Value res;
      if (!Protocol()->Call(s.first, s.second, session, &res, &err)) return false;
    } else {
      Protocol()->Send(s.first, s.second, session);
    }
  }
  // Everything is installed, so the paused page may run now.
  Protocol()->Send("Runtime.runIfWaitingForDebugger", Json::Value(), session);
  // The page side learns of the browser before the client's OnAfterCreated, and gets an empty
  // dictionary when no extra info was given.
  if (auto rh = RenderHandler()) rh->OnBrowserCreated(this, extra_info ? extra_info : CefDictionaryValue::Create());
  if (client_) {
    if (auto ls = client_->GetLifeSpanHandler()) ls->OnAfterCreated(this);
  }
  return true;
}

void BrowserImpl::TargetInfoChanged(const Json::Value& info) {
  // Titles come from the page (the bridge script); a page without one has its address.
  std::string title = info["title"].asString();
  // The script may report an unchanged title after a new document loads, so only a different one
  // reaches the client.
  if (title == title_ || closed_) return;
  title_ = title;
  if (client_) {
    if (auto dh = client_->GetDisplayHandler()) dh->OnTitleChange(this, title);
  }
}

void BrowserImpl::LoadError(FrameState* f, int code, const std::string& text, const std::string& url) {
  // Noted for the main frame even without a client: "cef.navigateFailed" checks it so that one
  // failure is not reported twice.
  if (f->parent.empty()) error_since_navigate_ = true;
  if (!client_) return;
  if (auto lh = client_->GetLoadHandler()) {
    lh->OnLoadError(this, f->browser_side.get(), static_cast<cef_errorcode_t>(code), text, url);
  }
}

// Turns protocol events of this session into frame state and client callbacks. The output sees
// each event first, and screencast events end with it; 15 is the length of "Page.screencast", so
// the test covers all names that start so.
void BrowserImpl::Event(const std::string& method, const Json::Value& params) {
  if (closed_) return;
  if (output_) output_->Event(method, params);
  if (method.compare(0, 15, "Page.screencast") == 0) return;
  // A handler called below may close the browser, and this reference keeps the object alive until
  // the method returns.
  CefRefPtr<BrowserImpl> keep = this;
  CefRefPtr<CefLoadHandler> lh = client_ ? client_->GetLoadHandler() : nullptr;
  CefRefPtr<CefDisplayHandler> dh = client_ ? client_->GetDisplayHandler() : nullptr;
  if (method == "Page.frameAttached" || method == "cef.frameKnown" || method == "Page.frameNavigated") {
    const Json::Value& fr = method == "Page.frameAttached" ? params : params["frame"];
    std::string id = method == "Page.frameAttached" ? params["frameId"].asString() : fr["id"].asString();
    std::string parent = method == "Page.frameAttached" ? params["parentFrameId"].asString() : fr["parentId"].asString();
    // Creates the entry if the frame is new, which the empty id shows. Both sides get their frame
    // object together and share one identifier.
    FrameState& f = frames_[id];
    if (f.id.empty()) {
      f.id = id;
      f.identifier = Ctx()->next_frame_id++;
      f.browser_side = new FrameImpl(this, id, f.identifier, false);
      f.page_side = new FrameImpl(this, id, f.identifier, true);
    }
    f.parent = parent;
    if (parent.empty()) main_frame_ = id;
    if (method == "Page.frameAttached") return;
    f.name = fr["name"].asString();
    // When chromium shows an error page, unreachableUrl is the address that failed, and the frame
    // reports that one instead of the error page's own.
    f.url = fr["unreachableUrl"].isString() ? fr["unreachableUrl"].asString() : fr["url"].asString() + fr["urlFragment"].asString();
    if (method == "cef.frameKnown") return;
    bool main = parent.empty();
    if (main) {
      has_document_ = true;
      if (dh) dh->OnAddressChange(this, f.browser_side.get(), f.url);
    }
    // A main frame navigation that nobody here announced is taken to be a link, hence the reset to
    // TT_LINK after each use.
    cef_transition_type_t tt = main ? pending_transition : TT_AUTO_SUBFRAME;
    if (main) pending_transition = TT_LINK;
    if (lh) lh->OnLoadStart(this, f.browser_side.get(), tt);
    if (main && client_) {
      if (auto rq = client_->GetRequestHandler()) rq->OnDocumentAvailableInMainFrame(this);
    }
    return;
  }
  if (method == "Page.navigatedWithinDocument") {
    FrameState* f = Frame(params["frameId"].asString());
    if (!f) return;
    f->url = params["url"].asString();
    if (f->parent.empty() && dh) dh->OnAddressChange(this, f->browser_side.get(), f->url);
    return;
  }
  if (method == "Page.frameDetached") {
    // With "swap" the frame goes on in another process, so its state and the frame objects the
    // application holds must stay.
    if (params["reason"].asString() == "swap") return;
    std::string id = params["frameId"].asString();
    ReleaseFrameContexts(this, id);
    auto it = frames_.find(id);
    // The main frame's entry is kept, so GetMainFrame goes on working.
    if (it != frames_.end() && id != main_frame_) {
      it->second.browser_side->Detach();
      it->second.page_side->Detach();
      frames_.erase(it);
    }
    return;
  }
  if (method == "Page.frameStartedLoading") {
    // Loading is reported for the main frame only. Until that frame is known, any start counts.
    if (params["frameId"].asString() != main_frame_ && !main_frame_.empty()) return;
    if (loading_) return;
    loading_ = true;
    load_seq_++;
    error_since_navigate_ = false;
    if (lh) lh->OnLoadingStateChange(this, true, CanGoBack(), CanGoForward());
    return;
  }
  if (method == "Page.frameStoppedLoading") {
    if (params["frameId"].asString() != main_frame_ || !loading_) return;
    int seq = load_seq_;
    // The end is reported after the history reply, so that the back and forward flags include the
    // new entry. Two stops of load 4 can each ask for it; once the first reply has ended the load
    // and load 5 has begun, the late second one finds another number and is ignored.
    RefreshHistory([keep, seq] {
      if (!keep->loading_ || keep->load_seq_ != seq) return;
      keep->loading_ = false;
      CefRefPtr<CefLoadHandler> h = keep->client_ ? keep->client_->GetLoadHandler() : nullptr;
      if (h) h->OnLoadingStateChange(keep.get(), false, keep->CanGoBack(), keep->CanGoForward());
    });
    return;
  }
  if (method == "Page.lifecycleEvent") {
    // Other lifecycle names are skipped, and so is the "load" of the blank document recorded in
    // Attach.
    if (params["name"].asString() != "load" || params["loaderId"].asString() == initial_loader_) return;
    FrameState* f = Frame(params["frameId"].asString());
    if (f && lh) lh->OnLoadEnd(this, f->browser_side.get(), f->http_status);
    return;
  }
  if (method == "Network.requestWillBeSent") {
    if (params["type"].asString() != "Document") return;
    // Network.loadingFailed names only the request, so the frame is remembered here until the
    // request finishes or fails.
    document_requests_[params["requestId"].asString()] = params["frameId"].asString();
    // Reset so that a load without a response doesn't pass the previous document's status to
    // OnLoadEnd.
    if (FrameState* f = Frame(params["frameId"].asString())) f->http_status = 0;
    return;
  }
  if (method == "Network.responseReceived") {
    if (params["type"].asString() != "Document") return;
    if (FrameState* f = Frame(params["frameId"].asString())) f->http_status = params["response"]["status"].asInt();
    return;
  }
  if (method == "Network.loadingFinished") {
    document_requests_.erase(params["requestId"].asString());
    return;
  }
  if (method == "Network.loadingFailed") {
    auto it = document_requests_.find(params["requestId"].asString());
    if (it == document_requests_.end()) return;
    std::string fid = it->second;
    document_requests_.erase(it);
    FrameState* f = Frame(fid);
    if (!f) return;
    std::string text = params["errorText"].asString();
    // A cancelled request counts as aborted whatever its text says.
    int code = params["canceled"].asBool() ? ERR_ABORTED : NetErrorCode(text);
    LoadError(f, code, text, f->url);
    return;
  }
  if (method == "cef.navigateFailed") {
    // A navigation chromium refused before any request (unknown scheme, bad URL).
    std::string s = params.asString();
    size_t nl = s.find('\n');
    FrameState* f = Frame(s.substr(0, nl));
    if (!f) f = MainFrameState();
    // If Network.loadingFailed has already reported this main frame failure, it isn't reported
    // again.
    if (!f || (f->parent.empty() && error_since_navigate_)) return;
    std::string text = s.substr(nl + 1);
    LoadError(f, NetErrorCode(text), text, f->url);
    return;
  }
  if (method == "Runtime.executionContextsCleared") {
    // An id of 0 means no context, which Evaluate handles.
    for (auto& kv : frames_) kv.second.context_id = 0;
    return;
  }
  if (method == "Runtime.executionContextDestroyed") {
    for (auto& kv : frames_) {
      if (kv.second.context_id == params["executionContextId"].asInt()) kv.second.context_id = 0;
    }
    return;
  }
  if (method == "Runtime.executionContextCreated") {
    const Json::Value& aux = params["context"]["auxData"];
    // Only the page's own world counts; contexts of isolated worlds in the same frame must not
    // replace its id.
    if (!aux["isDefault"].asBool()) return;
    if (FrameState* f = Frame(aux["frameId"].asString())) f->context_id = params["context"]["id"].asInt();
    return;
  }
  if (method == "Runtime.bindingCalled") {
    if (params["name"].asString() != "__cefNotify") return;
    Json::Value n;
    if (!FromJson(params["payload"].asString(), &n) || !n.isObject()) return;
    std::string k = n["k"].asString();
    // Kept for OnKey, which tells the keyboard handler whether the key goes to an editable field.
    if (k == "edit") editable_focus = n["v"].asBool();
    if (k == "title" && n["v"].isString()) {
      Json::Value info;
      FrameState* main = MainFrameState();
      info["title"] = n["v"].asString().empty() && main ? main->url : n["v"].asString();
      TargetInfoChanged(info);
    }
    if (k == "fs" && n["v"].isBool() && n["v"].asBool() != fullscreen_) {
      fullscreen_ = n["v"].asBool();
      if (dh) dh->OnFullscreenModeChange(this, fullscreen_);
    }
    return;
  }
  if (method == "Page.windowOpen") {
    // The features arrive as a list and are joined with commas for ParseFeatures: "width=300" and
    // "height=200" become "width=300,height=200". An empty string makes DecidePopup open a tab.
    g_opens.push_back(PendingOpen{id_, params["url"].asString(), params["windowName"].asString(),
                                  params["windowFeatures"].isArray() && params["windowFeatures"].size()
                                      ? [&] {
                                          std::string s;
                                          for (auto& x : params["windowFeatures"]) s += (s.empty() ? "" : ",") + x.asString();
                                          return s;
                                        }()
                                      : std::string(),
                                  params["userGesture"].asBool()});
    MatchPopups();
    // The task holds only the id, so a waiting timer doesn't keep a closed browser alive.
    int id = id_;
    PostUi(
        [id] {
          // A request no target came for is forgotten.
          for (auto it = g_opens.begin(); it != g_opens.end(); ++it) {
            if (it->opener == id) {
              g_opens.erase(it);
              return;
            }
          }
        },
        2000);
    return;
  }
  if (method == "Page.javascriptDialogOpening") {
    // No dialog handler: the page's dialog is answered as a user who accepts it would.
    Json::Value p;
    p["accept"] = true;
    if (params["type"].asString() == "prompt") p["promptText"] = params["defaultPrompt"].asString();
    Send("Page.handleJavaScriptDialog", p);
    return;
  }
  if (method == "Inspector.targetCrashed") {
    if (client_) {
      if (auto rq = client_->GetRequestHandler()) rq->OnRenderProcessTerminated(this, TS_PROCESS_CRASHED);
    }
    return;
  }
  if (method == "Fetch.requestPaused") {
    OnRequestPaused(this, params, session_);
    return;
  }
}

void BrowserImpl::CloseBrowser(bool force_close) {
  // DoClose is asked once; further calls return here while the first is under way.
  if (closing_ || closed_) return;
  closing_ = true;
  bool handled = false;
  if (client_) {
    if (auto ls = client_->GetLifeSpanHandler()) handled = ls->DoClose(this);
  }
  if (handled && hwnd_ && !window_gone_) {
    // The client closes the window itself; the page goes when the window does.
    wait_window_ = true;
    return;
  }
  Proceed(force_close);
}

// Asks chromium to close the page. On success nothing is done in the reply: the target's end
// arrives as an event, and OnProtocolEvent calls Finish. Only a failed request finishes here, as
// no such event may follow. Without a target Finish is posted, so it doesn't run inside the
// caller.
void BrowserImpl::Proceed(bool force) {
  CefRefPtr<BrowserImpl> keep = this;
  if (!Protocol() || target_id_.empty()) {
    PostUi([keep] { keep->Finish(); });
    return;
  }
  Json::Value p;
  p["targetId"] = target_id_;
  Protocol()->Send("Target.closeTarget", p, "", [keep](const Json::Value&, const std::string& e) {
    if (!e.empty()) keep->Finish();
  });
}

bool BrowserImpl::TryCloseBrowser() {
  if (closed_) return true;
  CloseBrowser(false);
  return false;
}

// The one place where a browser ends, whichever way closing began; closed_ makes repeated calls
// harmless.
void BrowserImpl::Finish() {
  if (closed_) return;
  // The maps below may hold the last references to this object.
  CefRefPtr<BrowserImpl> keep = this;
  CloseDevTools();
  closed_ = true;
  Context* ctx = Ctx();
  if (ctx) {
    // With the session out of the map, events that are still on their way find no browser and are
    // dropped.
    ctx->by_session.erase(session_);
    ctx->by_target.erase(target_id_);
  }
  for (auto& kv : frames_) ReleaseFrameContexts(this, kv.first);
  output_.reset();
  if (hwnd_) {
    // Cleared first, so that the WM_DESTROY from DestroyWindow gets the default handling and
    // doesn't start another close.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    if (!window_gone_) DestroyWindow(hwnd_);
  }
  if (auto rh = RenderHandler()) rh->OnBrowserDestroyed(this);
  if (client_) {
    if (auto ls = client_->GetLifeSpanHandler()) ls->OnBeforeClose(this);
  }
  // Removed last, so that OnBrowserDestroyed and OnBeforeClose can still find the browser in the
  // context.
  if (ctx) ctx->browsers.erase(id_);
}

LRESULT BrowserImpl::WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT handled = 0;
  // The output sees each message first and may answer it, in which case nothing below runs.
  if (output_ && output_->Message(msg, wParam, lParam, &handled)) return handled;
  switch (msg) {
    case WM_SIZE:
      if (output_) output_->Resize(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_SHOWWINDOW:
      if (output_) output_->Show(wParam != 0);
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
      OnKey(msg, wParam, lParam);
      return 0;
    case WM_DESTROY:
      window_gone_ = true;
      if (!closed_) {
        CefRefPtr<BrowserImpl> keep = this;
        // After DoClose handed the closing to the client, closing_ is already set and CloseBrowser
        // would return at once, so Proceed is called directly. If the window went without a close
        // request, the ordinary close is posted, to run after the window's destruction is over.
        if (wait_window_) Proceed(true);
        else PostUi([keep] { keep->CloseBrowser(true); });
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

void BrowserImpl::OnKey(UINT msg, WPARAM wParam, LPARAM lParam) {
  CefKeyEvent e;
  e.type = msg == WM_CHAR ? KEYEVENT_CHAR : (msg == WM_KEYUP || msg == WM_SYSKEYUP) ? KEYEVENT_KEYUP : KEYEVENT_RAWKEYDOWN;
  e.windows_key_code = static_cast<int>(wParam);
  e.native_key_code = static_cast<int>(lParam);
  e.is_system_key = msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP;
  e.focus_on_editable_field = editable_focus;
  if (msg == WM_CHAR) e.character = e.unmodified_character = static_cast<char16>(wParam);
  if (e.is_system_key) e.modifiers |= EVENTFLAG_ALT_DOWN;
  CefRefPtr<CefKeyboardHandler> kh = client_ ? client_->GetKeyboardHandler() : nullptr;
  MSG os = {hwnd_, msg, wParam, lParam, 0, {0, 0}, 0};
  bool shortcut = false;
  CefRefPtr<BrowserImpl> keep = this;
  // A handler that returns true has used the key itself, and the page doesn't see it.
  if (kh && kh->OnPreKeyEvent(this, e, &os, &shortcut)) return;
  // The handler may have closed the browser.
  if (closed_) return;
  Json::Value p;
  p["type"] = e.type == KEYEVENT_CHAR ? "char" : e.type == KEYEVENT_KEYUP ? "keyUp" : "rawKeyDown";
  p["windowsVirtualKeyCode"] = e.windows_key_code;
  p["nativeVirtualKeyCode"] = e.windows_key_code;
  // In the protocol's bit set 1 stands for Alt, which is what makes a key a system key.
  p["modifiers"] = e.is_system_key ? 1 : 0;
  if (msg == WM_CHAR) p["text"] = cefimpl::Utf16ToUtf8(std::u16string(1, e.character));
  if (auto* pt = Protocol()) {
    // OnKeyEvent comes with the reply, after the page has had the key, and is left out if sending
    // failed or the browser closed. The MSG is captured by value because the original is gone by
    // then.
    pt->Send("Input.dispatchKeyEvent", p, session_, [keep, e, os](const Json::Value&, const std::string& err) {
      if (!err.empty() || !keep->IsValid() || !keep->client_) return;
      if (auto h = keep->client_->GetKeyboardHandler()) {
        MSG m = os;
        h->OnKeyEvent(keep.get(), e, &m);
      }
    });
  }
}

void CloseAllBrowsersNow() {
  Context* ctx = Ctx();
  if (!ctx) return;
  std::vector<CefRefPtr<BrowserImpl>> all;
  for (auto& kv : ctx->browsers) all.push_back(kv.second);
  // Works on a copy, since Finish erases from ctx->browsers. It neither asks DoClose nor waits for
  // chromium, as shut-down can't depend on either.
  for (auto& b : all) b->Finish();
  g_opens.clear();
  g_targets.clear();
}

BrowserImpl* FindBrowserByFrame(const std::string& frameId) {
  Context* ctx = Ctx();
  if (!ctx) return nullptr;
  for (auto& kv : ctx->browsers) {
    if (kv.second->Frame(frameId)) return kv.second.get();
  }
  return nullptr;
}

// Sorts incoming events. Those with a session go to its browser or are dropped if none has it;
// those without concern targets and downloads.
void OnProtocolEvent(const std::string& method, const Json::Value& params, const std::string& session) {
  Context* ctx = Ctx();
  if (!ctx) return;
  if (!session.empty()) {
    auto it = ctx->by_session.find(session);
    if (it == ctx->by_session.end()) return;
    CefRefPtr<BrowserImpl> b = it->second;
    if (method == "Fetch.requestPaused" && b) {
      b->Event(method, params);
      return;
    }
    b->Event(method, params);
    return;
  }
  if (method == "Target.attachedToTarget") {
    OnAttached(params);
  } else if (method == "Target.detachedFromTarget" || method == "Target.targetDestroyed") {
    std::string targetId = params["targetId"].asString();
    auto it = ctx->by_target.find(targetId);
    if (it == ctx->by_target.end() && method == "Target.detachedFromTarget") {
      auto s = ctx->by_session.find(params["sessionId"].asString());
      // A detach event may come without a target id, so the session serves as the key. The
      // temporary reference holds the browser while Finish removes the map entry.
      if (s != ctx->by_session.end()) CefRefPtr<BrowserImpl>(s->second)->Finish();
      return;
    }
    if (it != ctx->by_target.end()) CefRefPtr<BrowserImpl>(it->second)->Finish();
  } else if (method == "Browser.downloadWillBegin") {
    OnDownloadWillBegin(params);
  } else if (method == "Browser.downloadProgress") {
    OnDownloadProgress(params);
  }
}

}  // namespace cefimpl

using namespace cefimpl;

// Creates window, target and session before it returns. Works only on the UI thread, and returns
// null for windowless rendering or for a request context of another class.
CefRefPtr<CefBrowser> CefBrowserHost::CreateBrowserSync(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                                        const CefString& url, const CefBrowserSettings& settings,
                                                        CefRefPtr<CefDictionaryValue> extra_info,
                                                        CefRefPtr<CefRequestContext> request_context) {
  Context* ctx = Ctx();
  if (!ctx || !CefCurrentlyOn(TID_UI) || windowInfo.windowless_rendering_enabled) return nullptr;
  CefRefPtr<RequestContextImpl> rc = request_context ? dynamic_cast<RequestContextImpl*>(request_context.get())
                                                     : ctx->global_context.get();
  if (!rc) return nullptr;
  CefRefPtr<BrowserImpl> b = new BrowserImpl(ctx->next_browser_id++, client, rc, false);
  b->extra_info = extra_info;
  if (!b->CreateWindow(windowInfo)) return nullptr;
  Json::Value p;
  // Starts blank, so that the set-up is complete before the requested address is loaded at the
  // end.
  p["url"] = "about:blank";
  p["newWindow"] = true;
  int w = windowInfo.bounds.width > 0 ? windowInfo.bounds.width : 800;
  int h = windowInfo.bounds.height > 0 ? windowInfo.bounds.height : 600;
  p["width"] = w;
  p["height"] = h;
  if (!rc->browser_context_id().empty()) p["browserContextId"] = rc->browser_context_id();
  Json::Value r;
  std::string err;
  Json::Value attached;
  // The target exists once the first call returns, but it can't be driven without a session. The
  // attach event that carries its id is therefore picked out by target id here, instead of going
  // through the popup handling in OnAttached.
  if (!Protocol()->Call("Target.createTarget", p, "", &r, &err) ||
      !Protocol()->TakeEvent(
          "Target.attachedToTarget",
          [&r](const Json::Value& ev) { return ev["targetInfo"]["targetId"].asString() == r["targetId"].asString(); },
          &attached)) {
    b->Finish();
    return nullptr;
  }
  ctx->browsers[b->GetIdentifier()] = b;
  if (!b->Attach(r["targetId"].asString(), attached["sessionId"].asString(), true)) {
    // Here the target exists, so it is closed the ordinary way, while the failure above finishes
    // the browser directly.
    b->CloseBrowser(true);
    return nullptr;
  }
  if (!url.empty()) {
    if (CefRefPtr<CefFrame> main = b->GetMainFrame()) main->LoadURL(url);
  }
  return b.get();
}

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefString& url,
                                   const CefBrowserSettings& settings, CefRefPtr<CefDictionaryValue> extra_info,
                                   CefRefPtr<CefRequestContext> request_context) {
  if (!Ctx() || windowInfo.windowless_rendering_enabled) return false;
  CefWindowInfo info = windowInfo;
  CefString u = url;
  CefBrowserSettings s = settings;
  // The arguments are captured as copies, since the caller's objects may be gone when the task
  // runs. The result true means that creation is queued, not that it worked.
  PostUi([info, client, u, s, extra_info, request_context] {
    CefBrowserHost::CreateBrowserSync(info, client, u, s, extra_info, request_context);
  });
  return true;
}

namespace cefimpl {
// Only page-side frames have a script context, as in CEF, where it lives in the render process.
CefRefPtr<CefV8Context> FrameImpl::GetV8Context() { return page_side_ ? FrameContext(frame_id_) : nullptr; }
}  // namespace cefimpl
