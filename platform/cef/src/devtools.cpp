// The protocol connection to chromium over a pipe.
#include "devtools.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "win32.h"

namespace cefimpl {

namespace {

// A message from chromium larger than this is dropped: page-made data
// (post bodies, script results) cannot make us hold more.
constexpr size_t kMaxMessage = 256u << 20;

// Closes the descriptors from first upwards, in one system call where the kernel has it and one by
// one otherwise. The cap of 65536 keeps the loop short when the limit is huge or unknown.
void CloseFrom(int first) {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, first, ~0u, 0) == 0) return;
#endif
  long max = sysconf(_SC_OPEN_MAX);
  if (max < 0 || max > 65536) max = 65536;
  for (int fd = first; fd < max; ++fd) close(fd);
}

}  // namespace

// The writer escapes control characters, so the text holds no raw NUL that could end the message
// early on the pipe.
std::string ToJson(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  b["emitUTF8"] = true;
  return Json::writeString(b, v);
}

bool FromJson(const std::string& text, Json::Value* v) {
  Json::CharReaderBuilder b;
  b["collectComments"] = false;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  std::string errs;
  return r->parse(text.data(), text.data() + text.size(), v, &errs);
}

DevTools::DevTools(HANDLE wakeEvent) : wake_(wakeEvent) {}

// With no waiting time, Close skips the polite request and kills the process group at once. After
// an earlier Close it does nothing.
DevTools::~DevTools() { Close(0); }

// True means that the fork worked, not that the program runs: a failed exec shows up later as end
// of file on the pipe.
bool DevTools::Launch(const std::vector<std::string>& argv, const std::string& logPath, std::string* error) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + strerror(errno);
    return false;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + strerror(errno);
    close(in[0]);
    close(in[1]);
    return false;
  }
  // Everything the child needs is made before fork: it only calls
  // async-signal-safe functions.
  std::vector<char*> args;
  // These pointers refer to the strings in argv, which stay alive through the fork.
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const char* log = logPath.empty() ? "/dev/null" : logPath.c_str();
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("fork: ") + strerror(errno);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    return false;
  }
  if (pid == 0) {
    // Parent and child both set the group, so it exists whichever of them runs first; Close relies
    // on it to kill the whole group.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers a parent that dies after prctl. This check catches one that died
    // between fork and prctl.
    if (getppid() != parent) _exit(127);
    // Moves the pipe ends to 10 or above. Otherwise one could already sit on 3 or 4 and be
    // overwritten by the dup2 calls below before it was copied.
    int r = fcntl(in[0], F_DUPFD, 10);
    int w = fcntl(out[1], F_DUPFD, 10);
    int devnull = open("/dev/null", O_RDONLY);
    int logfd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (r < 0 || w < 0 || devnull < 0 || logfd < 0) _exit(127);
    dup2(devnull, 0);
    dup2(logfd, 1);
    dup2(logfd, 2);
    // Chromium's pipe mode reads commands from 3 and writes answers to 4. dup2 leaves
    // close-on-exec off on the copies, so they survive execv.
    dup2(r, 3);
    dup2(w, 4);
    CloseFrom(5);
    execv(args[0], args.data());
    _exit(127);
  }
  setpgid(pid, pid);
  // The child's ends must be closed here: while this process held out[1] open, the reader would
  // not see end of file when chromium exits.
  close(in[0]);
  close(out[1]);
  pid_ = pid;
  to_chrome_ = in[1];
  from_chrome_ = out[0];
  // Started last, because ReadLoop uses from_chrome_ without a lock.
  reader_ = std::thread([this] { ReadLoop(); });
  return true;
}

// Cuts the byte stream into messages at NUL bytes. A chunk may hold several messages or part of
// one: after {"id":1}, a NUL and {"me, the first is queued and the rest waits in buf for the next
// read.
void DevTools::ReadLoop() {
  std::string buf;
  bool skipping = false;
  char chunk[65536];
  for (;;) {
    ssize_t n = read(from_chrome_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size_t start = 0;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
      if (chunk[i] != '\0') continue;
      if (!skipping) {
        buf.append(chunk + start, i - start);
        Json::Value v;
        if (FromJson(buf, &v) && v.isObject()) {
          std::lock_guard<std::mutex> lock(mu_);
          inbox_.push_back(std::move(v));
        }
      }
      buf.clear();
      skipping = false;
      start = i + 1;
    }
    if (!skipping) {
      buf.append(chunk + start, static_cast<size_t>(n) - start);
      // Tested after a chunk is added, so buf can pass the limit by less than one chunk. From then
      // on bytes are discarded up to the next NUL, where normal reading resumes.
      if (buf.size() > kMaxMessage) {
        buf.clear();
        skipping = true;
      }
    }
    cv_.notify_all();
    SetEvent(wake_);
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Set under mu_, so a waiter can't miss it between testing eof_ and going to sleep.
    eof_ = true;
  }
  cv_.notify_all();
  SetEvent(wake_);
}

bool DevTools::WriteAll(const std::string& text) {
  // Held for the whole message so that messages from different threads don't mix. It is separate
  // from mu_, so a write blocked on a full pipe does not stop the reader from queueing.
  std::lock_guard<std::mutex> lock(write_mu_);
  if (to_chrome_ < 0) return false;
  const char* p = text.c_str();
  size_t left = text.size() + 1;  // the NUL ends the message
  while (left) {
    ssize_t n = write(to_chrome_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

void DevTools::Send(const std::string& method, const Json::Value& params, const std::string& session, Callback cb) {
  Json::Value m;
  int id;
  {
    std::lock_guard<std::mutex> lock(mu_);
    id = next_id_++;
    // Registered before the write, since the answer may arrive before WriteAll returns.
    if (cb) pending_[id] = std::move(cb);
  }
  m["id"] = id;
  m["method"] = method;
  m["params"] = params.isNull() ? Json::Value(Json::objectValue) : params;
  if (!session.empty()) m["sessionId"] = session;
  if (!WriteAll(ToJson(m))) {
    Callback failed;
    {
      std::lock_guard<std::mutex> lock(mu_);
      // The callback is taken out under the lock and run outside it, so it may send again. If
      // Close has already taken it, it is not run twice.
      auto it = pending_.find(id);
      if (it != pending_.end()) {
        failed = std::move(it->second);
        pending_.erase(it);
      }
    }
    if (failed) failed(Json::Value(), "browser connection closed");
  }
}

// Blocks until the answer with its id appears in the inbox, leaving other messages there in order
// for Pump. It registers no callback, so a Pump on another thread could take the answer and
// discard it.
bool DevTools::Call(const std::string& method, const Json::Value& params, const std::string& session,
                    Json::Value* result, std::string* error, int timeoutMs) {
  Json::Value m;
  int id;
  {
    std::lock_guard<std::mutex> lock(mu_);
    id = next_id_++;
  }
  m["id"] = id;
  m["method"] = method;
  m["params"] = params.isNull() ? Json::Value(Json::objectValue) : params;
  if (!session.empty()) m["sessionId"] = session;
  std::string err;
  if (!WriteAll(ToJson(m))) {
    if (error) *error = "browser connection closed";
    return false;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
      if ((*it).isMember("id") && (*it)["id"].isInt() && (*it)["id"].asInt() == id) {
        Json::Value v = std::move(*it);
        inbox_.erase(it);
        if (v.isMember("error")) {
          if (error) *error = v["error"]["message"].asString();
          return false;
        }
        if (result) *result = v["result"];
        return true;
      }
    }
    if (eof_) {
      if (error) *error = "browser connection closed";
      return false;
    }
    if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
      if (error) *error = "no answer from the browser to " + method;
      return false;
    }
  }
}

bool DevTools::TakeEvent(const std::string& method, const std::function<bool(const Json::Value&)>& match,
                         Json::Value* params, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
      // match runs with mu_ held, so it must not call back into methods that lock it, such as
      // Send.
      if ((*it)["method"].isString() && (*it)["method"].asString() == method && match((*it)["params"])) {
        if (params) *params = (*it)["params"];
        inbox_.erase(it);
        return true;
      }
    }
    // End of file is tested after the scan, so an event that arrived before the connection ended
    // is still found.
    if (eof_ || cv_.wait_until(lock, deadline) == std::cv_status::timeout) return false;
  }
}

// Takes one message at a time and releases the lock before running its handler, so handlers may
// call Send or Call. Messages queued meanwhile are handled in the same run.
void DevTools::Pump() {
  for (;;) {
    Json::Value v;
    Callback cb;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (inbox_.empty()) return;
      v = std::move(inbox_.front());
      inbox_.pop_front();
      if (v.isMember("id")) {
        auto it = pending_.find(v["id"].asInt());
        // An answer nobody waits for is dropped, such as one to a Send without callback or to a
        // Call that timed out.
        if (it == pending_.end()) continue;
        cb = std::move(it->second);
        pending_.erase(it);
      }
    }
    if (v.isMember("id")) {
      if (v.isMember("error")) cb(Json::Value(), v["error"]["message"].asString());
      else cb(v["result"], std::string());
    } else if (events_ && v["method"].isString()) {
      events_(v["method"].asString(), v["params"], v["sessionId"].isString() ? v["sessionId"].asString() : "");
    }
  }
}

bool DevTools::Connected() {
  std::lock_guard<std::mutex> lock(mu_);
  return pid_ > 0 && !eof_;
}

void DevTools::Close(int waitMs) {
  if (pid_ <= 0) return;
  if (Connected() && waitMs > 0) {
    Json::Value r;
    // This wait and the one below each get waitMs, so with 3000 the two together can take about 6
    // seconds.
    Call("Browser.close", Json::Value(), "", &r, nullptr, waitMs);
  }
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  bool reaped = false;
  while (!reaped) {
    pid_t w = waitpid(pid_, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, so it counts as reaped.
    if (w == pid_ || (w < 0 && errno == ECHILD)) reaped = true;
    else if (std::chrono::steady_clock::now() >= deadline) break;
    else usleep(10000);
  }
  // Chromium's own children (zygote, renderers, GPU) share its group.
  kill(-pid_, SIGKILL);
  if (!reaped) waitpid(pid_, &status, 0);
  // Give the group a moment to go so that nothing outlives shutdown.
  for (int i = 0; i < 200 && kill(-pid_, 0) == 0; ++i) usleep(5000);
  {
    // Under write_mu_ a concurrent WriteAll either finishes first or sees -1, and does not write
    // to a closed or reused descriptor.
    std::lock_guard<std::mutex> lock(write_mu_);
    if (to_chrome_ >= 0) close(to_chrome_);
    to_chrome_ = -1;
  }
  // The reader leaves its blocking read once the killed processes' pipe ends are gone;
  // from_chrome_ must stay open until it has.
  if (reader_.joinable()) reader_.join();
  if (from_chrome_ >= 0) close(from_chrome_);
  from_chrome_ = -1;
  pid_ = -1;
  std::map<int, Callback> left;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Swapped out so that the callbacks run without the lock; requests still unanswered are told
    // that the connection closed.
    left.swap(pending_);
    inbox_.clear();
  }
  for (auto& kv : left) kv.second(Json::Value(), "browser connection closed");
}

}  // namespace cefimpl
