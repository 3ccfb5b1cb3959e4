/*
 * Drives chromium from inside a test process and turns its callbacks into plain records that tests
 * can poll. The tests call SetUpSession before Start and Stop at the end. In between, events
 * arrive mainly while PumpUntil runs the message loop; TestClient appends them to its vectors and
 * counters, and the condition given to PumpUntil reads those. On the page side TestApp binds
 * native functions in each new script context, and one handler class answers them by name. Server
 * supplies the pages from a map guarded by a mutex.
 */
#include "cef_env.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "include/cef_v8.h"
#include "process_scan.h"
#include "test_http_server.h"

namespace ceftest {

// Members are built in declared order and destroyed in reverse, so http must stay last: its
// callback uses mu and both maps, which then exist before it and outlive it.
struct Server::Impl {
  std::mutex mu;
  std::map<std::string, std::pair<std::string, std::string>> pages;
  std::map<std::string, std::string> cookies;
  TestHttpServer http{[this](const TestHttpRequest& r) { return Answer(r); }};

  // Drops the query before the lookup, so "/c?x=1" is answered as "/c". The cookie is recorded
  // before the page is looked up, so a 404 counts as a request too, and a request without the
  // header overwrites the earlier value with an empty string.
  TestHttpAnswer Answer(const TestHttpRequest& request) {
    const std::string path = request.target.substr(0, request.target.find('?'));
    const auto cookie = request.headers.find("cookie");
    std::lock_guard<std::mutex> lock(mu);
    cookies[path] = cookie == request.headers.end() ? std::string() : cookie->second;
    const auto it = pages.find(path);
    if (it == pages.end()) return {404, "missing", "text/plain"};
    return {200, it->second.first, it->second.second};
  }
};

Server::Server() : impl_(new Impl) {}

Server::~Server() = default;

void Server::Page(const std::string& path, const std::string& body, const std::string& type) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->pages[path] = {body, type};
}

std::string Server::Url(const std::string& path) const { return impl_->http.url(path); }

std::string Server::LastCookie(const std::string& path) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // operator[] adds an empty entry for a path not requested so far, so an empty result means
  // either no request or no cookie in the last one.
  return impl_->cookies[path];
}

// Does a round of browser work before each test of cond, so cond is tested at least once even with
// a timeout of 0, and a result from the last round still counts.
bool PumpUntil(const std::function<bool()>& cond, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    CefDoMessageLoopWork();
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Sleeps up to 5 ms but wakes early on window input, so the loop neither spins nor holds up
    // messages.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

HWND ParentWindow() {
  static HWND parent = [] {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"CefTestParent";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, u"CefTestParent", u"parent", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                           nullptr, nullptr);
  }();
  return parent;
}

namespace {

// One handler serves several functions, since Execute gets the called function's name and branches
// on it. False means the name is unknown here; a failed argument check still returns true and
// reports through exception.
class Functions : public CefV8Handler {
 public:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& args,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    std::string n = name.ToString();
    if (n == "hostAdd") {
      if (args.size() != 2 || !args[0]->IsInt() || !args[1]->IsInt()) {
        exception = "hostAdd needs two integers";
        return true;
      }
      retval = CefV8Value::CreateInt(args[0]->GetIntValue() + args[1]->GetIntValue());
      return true;
    }
    if (n == "hostKinds") {
      std::string kinds;
      for (auto& a : args) {
        if (!kinds.empty()) kinds += ",";
        // The order matters: CEF's IsDouble also accepts integers, and arrays and functions are
        // objects too, so the narrower tests come first. Arguments (1, 0.5, 'x', [1,2]) give
        // "i,d,s:x,a2".
        kinds += a->IsInt()        ? "i"
                 : a->IsDouble()   ? "d"
                 : a->IsString()   ? "s:" + a->GetStringValue().ToString()
                 : a->IsBool()     ? (a->GetBoolValue() ? "true" : "false")
                 : a->IsNull()     ? "n"
                 : a->IsUndefined() ? "u"
                 : a->IsArray()    ? "a" + std::to_string(a->GetArrayLength())
                 : a->IsFunction() ? "f"
                 : a->IsObject()   ? "o"
                                   : "?";
      }
      retval = CefV8Value::CreateString(kinds);
      return true;
    }
    if (n == "hostObject") {
      CefRefPtr<CefV8Value> o = CefV8Value::CreateObject(nullptr, nullptr);
      o->SetValue("name", CefV8Value::CreateString("made here"), V8_PROPERTY_ATTRIBUTE_NONE);
      CefRefPtr<CefV8Value> list = CefV8Value::CreateArray(2);
      list->SetValue(0, CefV8Value::CreateInt(7));
      list->SetValue(1, CefV8Value::CreateDouble(0.5));
      o->SetValue("list", list, V8_PROPERTY_ATTRIBUTE_NONE);
      // A call to this function comes back to the same Execute, so the "twice" branch is needed
      // although OnContextCreated does not bind that name.
      o->SetValue("twice", CefV8Value::CreateFunction("twice", this), V8_PROPERTY_ATTRIBUTE_NONE);
      retval = o;
      return true;
    }
    if (n == "twice") {
      retval = CefV8Value::CreateInt(args.size() == 1 ? args[0]->GetIntValue() * 2 : 0);
      return true;
    }
    if (n == "hostEcho") {
      CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("echo");
      CefRefPtr<CefListValue> list = m->GetArgumentList();
      // Sized up front so that each argument keeps its index. Null, undefined, objects, arrays and
      // functions match no branch below and leave the null that SetSize put in their slot.
      list->SetSize(args.size());
      for (size_t i = 0; i < args.size(); ++i) {
        if (args[i]->IsInt()) list->SetInt(i, args[i]->GetIntValue());
        else if (args[i]->IsDouble()) list->SetDouble(i, args[i]->GetDoubleValue());
        else if (args[i]->IsString()) list->SetString(i, args[i]->GetStringValue());
        else if (args[i]->IsBool()) list->SetBool(i, args[i]->GetBoolValue());
      }
      CefV8Context::GetCurrentContext()->GetFrame()->SendProcessMessage(PID_BROWSER, m);
      return true;
    }
    return false;
  }
  IMPLEMENT_REFCOUNTING(Functions);
};

CefRefPtr<TestApp> g_app;

}  // namespace

CefRefPtr<TestApp> App() {
  if (!g_app) g_app = new TestApp();
  return g_app;
}

void TestApp::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                               CefRefPtr<CefV8Context> context) {
  contexts_created++;
  CefRefPtr<CefV8Handler> h = new Functions();
  CefRefPtr<CefV8Value> window = context->GetGlobal();
  // The name given to CreateFunction is the one Execute receives, so each entry here needs a
  // branch there.
  for (const char* name : {"hostAdd", "hostKinds", "hostObject", "hostEcho"}) {
    window->SetValue(name, CefV8Value::CreateFunction(name, h), V8_PROPERTY_ATTRIBUTE_NONE);
  }
  window->SetValue("hostFrame", CefV8Value::CreateString(frame->IsMain() ? "main" : "sub"),
                   V8_PROPERTY_ATTRIBUTE_READONLY);
}

bool TestApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source,
                                       CefRefPtr<CefProcessMessage> message) {
  page_messages.push_back(message->GetName().ToString());
  // Replies through the same frame with the first argument copied: "ping" with "a" comes back as
  // "pong" with "a", which TestClient stores in messages.
  if (message->GetName().ToString() == "ping") {
    CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("pong");
    reply->GetArgumentList()->SetString(0, message->GetArgumentList()->GetString(0));
    frame->SendProcessMessage(PID_BROWSER, reply);
  }
  return true;
}

bool TestClient::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                               const CefString& target_frame_name, CefWindowOpenDisposition target_disposition,
                               bool user_gesture, const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                               CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                               CefRefPtr<CefDictionaryValue>& extra_info, bool* no_javascript_access) {
  popups.push_back({target_url.ToString(), target_frame_name.ToString(), user_gesture});
  return cancel_popups;
}

void TestClient::OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                      bool canGoForward) {
  // This callback names no frame, so main is set to true and the event passes Count's mainOnly
  // filter; code holds canGoBack as 1 or 0.
  loads.push_back({isLoading ? "loading" : "stopped", true, canGoBack ? 1 : 0, ""});
}

void TestClient::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, TransitionType t) {
  loads.push_back({"start", frame->IsMain(), static_cast<int>(t), frame->GetURL().ToString()});
}

void TestClient::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {
  loads.push_back({"end", frame->IsMain(), httpStatusCode, frame->GetURL().ToString()});
}

void TestClient::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                             const CefString& errorText, const CefString& failedUrl) {
  // The URL is that of the failed request, not the frame's as in the start and end events, and
  // code holds a CEF error instead of an HTTP status.
  loads.push_back({"error", frame->IsMain(), static_cast<int>(errorCode), failedUrl.ToString()});
}

void TestClient::OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) {
  addresses.push_back(url.ToString());
}

void TestClient::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
  titles.push_back(title.ToString());
}

bool TestClient::OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event,
                               bool* is_keyboard_shortcut) {
  // Only the raw key-down is kept, so the character and key-up events of the same press add
  // nothing; consume_keys applies to all of them.
  if (event.type == KEYEVENT_RAWKEYDOWN) keys.push_back(event.windows_key_code);
  return consume_keys;
}

bool TestClient::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefProcessId source, CefRefPtr<CefProcessMessage> message) {
  messages.push_back({message->GetName().ToString(), message->GetArgumentList(), frame && frame->IsMain()});
  return true;
}

int TestClient::Count(const std::string& kind, bool mainOnly) const {
  int n = 0;
  for (auto& e : loads) {
    if (e.kind == kind && (!mainOnly || e.main)) n++;
  }
  return n;
}

// Searches the whole history, so a title the page has since replaced still matches.
bool TestClient::HasTitle(const std::string& t) const {
  for (auto& x : titles) {
    if (x == t) return true;
  }
  return false;
}

CefRefPtr<CefBrowser> NewBrowser(CefRefPtr<TestClient> client, const std::string& url,
                                 CefRefPtr<CefRequestContext> context) {
  CefWindowInfo info;
  info.SetAsChild(ParentWindow(), CefRect(0, 0, 640, 480));
  CefBrowserSettings settings;
  return CefBrowserHost::CreateBrowserSync(info, client.get(), url, settings, nullptr, context);
}

bool CloseAndWait(CefRefPtr<CefBrowser> browser, CefRefPtr<TestClient> client) {
  // Read before the close request, so a client that already saw one browser close (closed is 1)
  // waits for 2.
  int before = client->closed;
  browser->GetHost()->CloseBrowser(true);
  return PumpUntil([&] { return client->closed > before; });
}

std::string TempDir(const std::string& stem) {
  std::string t = "/tmp/" + stem + "-XXXXXX";
  // mkdtemp writes the final name over the X's in place, so it needs a writable, null-terminated
  // copy; its failure gives an empty string.
  std::vector<char> buf(t.begin(), t.end());
  buf.push_back(0);
  return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

namespace {
std::string& SessionDir() {
  static std::string dir;
  return dir;
}
}  // namespace

void SetUpSession() {
  if (SessionDir().empty()) SessionDir() = TempDir("cef-test-session");
  setenv("WIN32_SESSION_DIR", SessionDir().c_str(), 1);
}

void TearDownSession() {
  if (SessionDir().empty()) return;
  std::error_code ec;
  // The error_code overload reports failure without throwing, so the name is cleared either way
  // and a later SetUpSession makes a new folder.
  std::filesystem::remove_all(SessionDir(), ec);
  SessionDir().clear();
}

bool Start(const std::string& profile) {
  CefMainArgs args(nullptr);
  // CefExecuteProcess returns -1 in the browser process and an exit code in a child process, so
  // only the former goes on to CefInitialize.
  if (CefExecuteProcess(args, App().get(), nullptr) != -1) return false;
  CefSettings settings;
  settings.no_sandbox = 1;
  settings.log_severity = LOGSEVERITY_DISABLE;
  CefString(&settings.cache_path) = profile;
  return CefInitialize(args, settings, App().get(), nullptr);
}

void Stop() { CefShutdown(); }

int ChromiumProcessesOf(const std::string& profile) {
  return static_cast<int>(testsupport::ProcessesWith(profile).size());
}

}  // namespace ceftest
