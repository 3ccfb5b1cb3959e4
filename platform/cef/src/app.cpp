// Start-up, shut-down, the message loop and the task queue.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "browser_impl.h"
#include "context.h"
#include "include/cef_app.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "request_context_impl.h"
#include "win32.h"

namespace cefimpl {

namespace {

// One queued closure. Its due time is on the steady clock, so a change of the wall clock neither
// delays nor hastens it; seq is its place in posting order.
struct Task {
  std::chrono::steady_clock::time_point due;
  uint64_t seq;
  std::function<void()> fn;
};

// Lock mu for tasks and seq; the other fields are used without it. accepting is true from
// CefInitialize until CefShutdown begins, and wake exists for the same span.
struct Loop {
  std::mutex mu;
  std::vector<Task> tasks;
  uint64_t seq = 0;
  HANDLE wake = nullptr;
  std::thread::id ui;
  bool accepting = false;
  bool quit = false;
};

// Made on first use and not deleted, so code that still runs while static objects are destroyed at
// exit finds the queue and its mutex intact.
Loop& L() {
  static Loop* loop = new Loop();
  return *loop;
}

Context* g_ctx = nullptr;

// Switches chromium must get from us alone.
bool Reserved(const std::string& name) {
  static const char* names[] = {"remote-debugging-port", "remote-debugging-pipe", "remote-debugging-address",
                                "user-data-dir", "headless", "type", "no-sandbox"};
  for (const char* n : names) {
    if (name == n) return true;
  }
  return false;
}

std::string RandomHex(int bytes) {
  std::random_device rd;
  std::string s;
  static const char hex[] = "0123456789abcdef";
  for (int i = 0; i < bytes; ++i) {
    unsigned v = rd() & 0xFF;
    s += hex[v >> 4];
    s += hex[v & 15];
  }
  return s;
}

// Gives a path with forward slashes and no trailing slash, so that "/name" can be appended:
// "/var/cef//" becomes "/var/cef", while a lone "/" stays. An unset setting stays empty, which the
// callers take as a cue for their default.
std::string PathFromSetting(const cef_string_t& s) {
  std::string p = CefString(&s).ToString();
  for (auto& c : p) {
    if (c == '\\') c = '/';
  }
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Moves the due tasks out under the lock and runs them after it is released, since a task may call
// PostUi, which takes the same non-recursive mutex. What a task posts waits for the next call even
// with no delay, so a task that reposts itself can't keep window messages from being handled.
// Returns whether anything ran.
bool RunDueTasks() {
  std::vector<Task> due;
  {
    std::lock_guard<std::mutex> lock(L().mu);
    auto now = std::chrono::steady_clock::now();
    for (auto it = L().tasks.begin(); it != L().tasks.end();) {
      if (it->due <= now) {
        due.push_back(std::move(*it));
        it = L().tasks.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Tasks that are due together run in posting order, not by due time: one posted first with 50 ms
  // runs before one posted second with 0 ms if both are due by now.
  std::sort(due.begin(), due.end(), [](const Task& a, const Task& b) { return a.seq < b.seq; });
  for (auto& t : due) t.fn();
  return !due.empty();
}

DWORD NextDelay() {
  std::lock_guard<std::mutex> lock(L().mu);
  if (L().tasks.empty()) return INFINITE;
  auto now = std::chrono::steady_clock::now();
  auto next = L().tasks.front().due;
  for (auto& t : L().tasks) next = std::min(next, t.due);
  if (next <= now) return 0;
  // The cast drops the fraction, so one millisecond is added: with 2.4 ms left the wait is 3.
  // Without it the loop would wake just before the task is due and spin with waits of 0.
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1);
}

// One turn of the loop, without waiting: window messages, then the protocol connection, then due
// tasks. A WM_QUIT leaves later messages in the queue, but the other two still get this turn.
// g_ctx is checked because a program may turn the loop before CefInitialize or after CefShutdown.
void DoWork() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      L().quit = true;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (g_ctx && g_ctx->devtools) g_ctx->devtools->Pump();
  RunDueTasks();
}

bool OnUi() { return L().ui == std::this_thread::get_id(); }

}  // namespace

Context* Ctx() { return g_ctx; }
DevTools* Protocol() { return g_ctx ? g_ctx->devtools.get() : nullptr; }

CefRefPtr<CefRenderProcessHandler> RenderHandler() {
  return g_ctx && g_ctx->app ? g_ctx->app->GetRenderProcessHandler() : nullptr;
}

void PostUi(std::function<void()> fn, int64_t delayMs) {
  {
    std::lock_guard<std::mutex> lock(L().mu);
    L().tasks.push_back(Task{std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), L().seq++,
                             std::move(fn)});
  }
  WakeLoop();
}

void WakeLoop() {
  // The event resets itself when a wait takes it. A signal set between DoWork and the wait stays
  // set, so a task posted in that gap still ends the wait at once.
  if (L().wake) SetEvent(L().wake);
}

}  // namespace cefimpl

using namespace cefimpl;

int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void* windows_sandbox_info) {
  CefRefPtr<CefCommandLine> cmd = CefCommandLine::GetGlobalCommandLine();
  std::string type = cmd->GetSwitchValue("type").ToString();
  // Without a "type" switch this is the main process, and -1 tells the program to carry on. Any
  // other result is an exit code.
  if (type.empty()) return -1;
  // Chromium runs its renderer, GPU and utility processes itself: a
  // sub-process of this program has nothing left to do once its
  // application has seen its command line.
  if (application) application->OnBeforeCommandLineProcessing(type, cmd->Copy());
  return 0;
}

bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void* windows_sandbox_info) {
  if (g_ctx || settings.multi_threaded_message_loop) return false;
  CefRefPtr<CefCommandLine> cmd = CefCommandLine::GetGlobalCommandLine()->Copy();
  if (application) application->OnBeforeCommandLineProcessing(CefString(), cmd);

  auto ctx = std::make_unique<Context>();
  ctx->app = application;
  ctx->background_color = settings.background_color;
  std::string profile = PathFromSetting(settings.cache_path);
  // The profile is cache_path, else root_cache_path, else a new directory under /tmp, which
  // temp_profile marks for removal in CefShutdown. mkdtemp writes the name into its argument,
  // hence the local array.
  if (profile.empty()) profile = PathFromSetting(settings.root_cache_path);
  std::error_code ec;
  if (profile.empty()) {
    char tmpl[] = "/tmp/cef-profile-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    profile = tmpl;
    ctx->temp_profile = true;
  } else {
    std::filesystem::create_directories(profile, ec);
    if (ec) return false;
  }
  ctx->profile_dir = profile;
  ctx->downloads_dir = profile + "/cef-downloads";
  std::filesystem::create_directories(ctx->downloads_dir, ec);
  ctx->bridge_origin = "https://b" + RandomHex(8) + ".cef-bridge.invalid";

  L().wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  L().ui = std::this_thread::get_id();
  ctx->devtools = std::make_unique<DevTools>(L().wake);
  ctx->devtools->SetEventHandler(OnProtocolEvent);

  std::vector<std::string> argv = {CEF_CHROMIUM_EXE,
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--disable-popup-blocking",
                                   "--remote-debugging-pipe",
                                   "--user-data-dir=" + profile};
  if (geteuid() == 0) argv.push_back("--no-sandbox");
  std::string locale = CefString(&settings.locale).ToString();
  if (!locale.empty()) argv.push_back("--lang=" + locale);
  std::string accept = CefString(&settings.accept_language_list).ToString();
  if (!accept.empty()) argv.push_back("--accept-lang=" + accept);
  std::string ua = CefString(&settings.user_agent).ToString();
  if (!ua.empty()) argv.push_back("--user-agent=" + ua);
  std::string log;
  if (settings.log_severity != LOGSEVERITY_DISABLE) {
    log = PathFromSetting(settings.log_file);
    if (log.empty()) log = profile + "/debug.log";
    argv.push_back("--enable-logging=stderr");
  }
  CefCommandLine::SwitchMap switches;
  cmd->GetSwitches(switches);
  // The application's switches follow our own, so where both set one, such as "lang", chromium
  // meets the application's value last. A switch without a value is passed as a bare "--name".
  for (auto& kv : switches) {
    std::string name = kv.first.ToString();
    if (Reserved(name)) continue;
    std::string value = kv.second.ToString();
    argv.push_back(value.empty() ? "--" + name : "--" + name + "=" + value);
  }

  std::string error;
  // The context becomes global before the launch because CefShutdown, which cleans up after a
  // failure below, does nothing while g_ctx is null.
  g_ctx = ctx.release();
  L().accepting = true;
  bool ok = g_ctx->devtools->Launch(argv, log, &error);
  Json::Value r;
  if (ok) {
    Json::Value p;
    p["discover"] = true;
    ok = g_ctx->devtools->Call("Target.setDiscoverTargets", p, "", &r, &error, 30000);
  }
  if (ok) {
    Json::Value p;
    p["autoAttach"] = true;
    // New targets start paused until Runtime.runIfWaitingForDebugger, which gives Attach time to
    // install the page script before the first document runs. Whoever takes or refuses a target
    // has to resume it. With flatten, sessions share one connection and are told apart by session
    // id.
    p["waitForDebuggerOnStart"] = true;
    p["flatten"] = true;
    ok = g_ctx->devtools->Call("Target.setAutoAttach", p, "", &r, &error);
  }
  if (ok) {
    Json::Value p;
    p["behavior"] = "allowAndName";
    p["downloadPath"] = g_ctx->downloads_dir;
    p["eventsEnabled"] = true;
    ok = g_ctx->devtools->Call("Browser.setDownloadBehavior", p, "", &r, &error);
  }
  if (!ok) {
    CefShutdown();
    return false;
  }
  g_ctx->global_context = RequestContextImpl::MakeGlobal(CefString(&settings.cache_path).ToString());
  if (auto rh = RenderHandler()) rh->OnWebKitInitialized();
  if (application) {
    if (auto bh = application->GetBrowserProcessHandler()) {
      CefRefPtr<CefCommandLine> child = CefCommandLine::CreateCommandLine();
      child->SetProgram(cmd->GetProgram());
      child->AppendSwitchWithValue("type", "renderer");
      bh->OnBeforeChildProcessLaunch(child);
      // Posted, not called, so the application hears of it from its message loop, after
      // CefInitialize has returned.
      PostUi([bh] { bh->OnContextInitialized(); });
    }
  }
  return true;
}

// The order matters. New tasks are refused first, browsers and jobs end while g_ctx still serves
// their handlers, and the temporary profile is deleted after the connection is closed. A second
// call returns at once.
void CefShutdown() {
  if (!g_ctx) return;
  L().accepting = false;
  CloseAllBrowsersNow();
  CancelAllJobs();
  if (g_ctx->devtools) g_ctx->devtools->Close(3000);
  std::vector<Task> dropped;
  {
    std::lock_guard<std::mutex> lock(L().mu);
    dropped.swap(L().tasks);
  }
  // The closures are destroyed outside the lock: they may hold the last reference to an object
  // whose destructor posts a task.
  dropped.clear();
  if (g_ctx->temp_profile) {
    std::error_code ec;
    std::filesystem::remove_all(g_ctx->profile_dir, ec);
  }
  Context* ctx = g_ctx;
  // Cleared before the delete, so that destructors which ask Ctx() get null instead of a
  // half-destroyed context.
  g_ctx = nullptr;
  delete ctx;
  if (L().wake) CloseHandle(L().wake);
  L().wake = nullptr;
}

void CefDoMessageLoopWork() { DoWork(); }

void CefRunMessageLoop() {
  L().quit = false;
  while (!L().quit) {
    DoWork();
    // WM_QUIT sets quit without signalling the wake event, so without this test the loop could
    // wait forever on an empty queue.
    if (L().quit) break;
    HANDLE wake = L().wake;
    if (wake) MsgWaitForMultipleObjects(1, &wake, FALSE, NextDelay(), QS_ALLINPUT);
    else MsgWaitForMultipleObjects(0, nullptr, FALSE, NextDelay(), QS_ALLINPUT);
  }
  L().quit = false;
}

void CefQuitMessageLoop() {
  L().quit = true;
  WakeLoop();
}

void CefEnableHighDPISupport() {}

// One thread stands for all CEF thread ids, so threadId is not looked at. The answer is false
// before CefInitialize and once CefShutdown has begun.
bool CefCurrentlyOn(cef_thread_id_t threadId) { return L().accepting && OnUi(); }

bool CefPostTask(cef_thread_id_t threadId, CefRefPtr<CefTask> task) { return CefPostDelayedTask(threadId, task, 0); }

bool CefPostDelayedTask(cef_thread_id_t threadId, CefRefPtr<CefTask> task, int64_t delay_ms) {
  if (!task || !L().accepting) return false;
  PostUi([task] { task->Execute(); }, delay_ms < 0 ? 0 : delay_ms);
  return true;
}

namespace {

class ClosureTask : public CefTask {
 public:
  explicit ClosureTask(base::OnceClosure c) : closure_(std::move(c)) {}
  // A OnceClosure is used up by Run, so a task runs its closure once.
  void Execute() override { std::move(closure_).Run(); }

 private:
  base::OnceClosure closure_;
  IMPLEMENT_REFCOUNTING(ClosureTask);
};

class UiTaskRunner : public CefTaskRunner {
 public:
  bool IsSame(CefRefPtr<CefTaskRunner> that) override { return dynamic_cast<UiTaskRunner*>(that.get()) != nullptr; }
  bool BelongsToCurrentThread() override { return CefCurrentlyOn(TID_UI); }
  bool BelongsToThread(cef_thread_id_t threadId) override { return true; }
  bool PostTask(CefRefPtr<CefTask> task) override { return CefPostTask(TID_UI, task); }
  bool PostDelayedTask(CefRefPtr<CefTask> task, int64_t delay_ms) override {
    return CefPostDelayedTask(TID_UI, task, delay_ms);
  }

 private:
  IMPLEMENT_REFCOUNTING(UiTaskRunner);
};

}  // namespace

CefRefPtr<CefTask> CefCreateClosureTask(base::OnceClosure closure) { return new ClosureTask(std::move(closure)); }

bool CefPostTask(cef_thread_id_t threadId, base::OnceClosure closure) {
  return CefPostTask(threadId, CefCreateClosureTask(std::move(closure)));
}

bool CefPostDelayedTask(cef_thread_id_t threadId, base::OnceClosure closure, int64_t delay_ms) {
  return CefPostDelayedTask(threadId, CefCreateClosureTask(std::move(closure)), delay_ms);
}

CefRefPtr<CefTaskRunner> CefTaskRunner::GetForCurrentThread() {
  return CefCurrentlyOn(TID_UI) ? new UiTaskRunner() : nullptr;
}

CefRefPtr<CefTaskRunner> CefTaskRunner::GetForThread(cef_thread_id_t threadId) {
  return L().accepting ? new UiTaskRunner() : nullptr;
}
