// Windows, queues, timers and the process's server for messages of other
// processes (the bytes on the wire are wire.cpp's, the directory of windows
// window_directory.cpp's, the filter message_filter.cpp's).
#include "win32/window.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "backend.h"
#include "internal.h"
#include "message_filter.h"
#include "win32/kernel.h"
#include "win32/text.h"
#include "window_directory.h"
#include "wire.h"

namespace {

using win32::detail::Connection;
using win32::detail::Frame;
using win32::detail::InFrame;
using win32::detail::kAbortIfHung;
using win32::detail::kHandled;
using win32::detail::kHung;
using win32::detail::kOverQuota;
using win32::detail::kPost;
using win32::detail::kPostThread;
using win32::detail::kRefused;
using win32::detail::kReply;
using win32::detail::kSend;
using win32::detail::MonotonicNs;
using win32::detail::WindowRecord;

constexpr size_t kQueueLimit = 10000;     // posted messages of one thread
constexpr size_t kSentQueueLimit = 1000;  // sent messages waiting for one thread

std::string LowerKey(const std::u16string& s) {
  return win32::Utf16ToUtf8(win32::detail::FoldAscii(s));
}

// ---- queues and windows ----------------------------------------------------

struct SentMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  std::vector<char> payload;  // WM_COPYDATA from another thread or process: dwData + data
  bool copied = false;
  DWORD senderPid = 0;
  // Answer: set by the handling thread.
  std::atomic<bool> done{false};
  uint32_t replyFlags = 0;
  LRESULT result = 0;
  // Local sender: its queue's eventfd is written on completion.
  int senderWakeFd = -1;
  std::shared_ptr<void> senderKeepAlive;
  // Remote sender: the reply goes back over this connection; the charge
  // counts the message against the connection's caps until it is gone.
  std::shared_ptr<Connection> conn;
  win32::detail::InputCharge charge;
  uint64_t id = 0;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  int64_t periodNs;
  int64_t dueNs;
  TIMERPROC proc;
};

struct ThreadQueue {
  DWORD tid = 0;
  int wakeFd = -1;
  std::mutex m;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  bool alive = true;
  // Hung, as Windows judges it: not waiting for input and no look at the
  // queue for 5 s (SMTO_ABORTIFHUNG gives up on such a thread at once).
  std::atomic<int64_t> lastLook{win32::detail::MonotonicNs()};
  std::atomic<int> waiting{0};
  bool Hung() const {
    return waiting.load() == 0 && win32::detail::MonotonicNs() - lastLook.load() > 5000000000LL;
  }
  ThreadQueue() { wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
  ~ThreadQueue() {
    if (wakeFd >= 0) close(wakeFd);
  }
  void Wake() {
    uint64_t one = 1;
    ssize_t w = write(wakeFd, &one, sizeof one);
    (void)w;
  }
  void Drain() {
    uint64_t v;
    while (read(wakeFd, &v, sizeof v) == sizeof v) {
    }
  }
};

// Fields other threads may read are atomic; the title, the parent and the
// geometry are guarded by `m` (FindWindow and the directory record read them anywhere).
struct WindowObj {
  uint32_t handle = 0;
  std::u16string className;
  std::atomic<WNDPROC> proc{nullptr};
  std::atomic<HINSTANCE> instance{nullptr};
  std::atomic<LONG_PTR> userData{0};
  std::atomic<LONG_PTR> id{0};
  std::atomic<DWORD> style{0}, exStyle{0};
  std::mutex m;
  HWND parent = nullptr;
  bool messageOnly = false;
  std::atomic<bool> enabled{true};
  RECT rect{0, 0, 0, 0};
  std::u16string title;
  std::shared_ptr<ThreadQueue> queue;
  bool destroying = false;
};

struct ClassInfo {
  WNDCLASSEXW wc;
  std::u16string name;
};

struct Process {
  std::mutex m;
  std::unordered_map<uint32_t, std::shared_ptr<WindowObj>> windows;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
  std::map<std::string, ClassInfo> classes;
  UINT_PTR nextTimerId = 0x7FF0;
};

Process& P() {
  static Process* p = new Process;  // outlives thread-local and static destructors
  return *p;
}

std::shared_ptr<WindowObj> FindLocal(HWND hwnd) {
  auto& p = P();
  std::lock_guard<std::mutex> lock(p.m);
  auto it = p.windows.find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)));
  return it == p.windows.end() ? nullptr : it->second;
}

HWND ToHwnd(uint32_t h) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(h)); }
uint32_t FromHwnd(HWND h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  return v > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(v);
}

// PublishWindow: writes the window's record for the other processes.
void PublishWindow(WindowObj& w) {
  WindowRecord r;
  r.pid = getpid();
  r.startTime = win32::detail::OwnStartTime();
  r.tid = w.queue->tid;
  {
    std::lock_guard<std::mutex> lock(w.m);
    r.messageOnly = w.messageOnly;
    r.child = !w.messageOnly && w.parent;
    r.className = w.className;
    r.title = w.title;
  }
  win32::detail::WriteWindowRecord(w.handle, r);
}

// Polls without sleeping for a short while before a blocking wait: a message
// exchange usually answers within microseconds, and waking a sleeping thread
// costs far more than that. Returns poll's result (0: nothing within the budget).
constexpr int64_t kSpinNs = 50000;
int SpinPoll(pollfd* fds, nfds_t n) {
  const int64_t end = MonotonicNs() + kSpinNs;
  for (;;) {
    int r = poll(fds, n, 0);
    if (r != 0 || MonotonicNs() >= end) return r;
  }
}

// Marks the thread as waiting for input while it blocks.
class WaitingForInput {
 public:
  explicit WaitingForInput(ThreadQueue& q) : q_(q) { ++q_.waiting; }
  ~WaitingForInput() {
    q_.lastLook.store(MonotonicNs());
    --q_.waiting;
  }

 private:
  ThreadQueue& q_;
};

// ---- per-thread state ------------------------------------------------------

struct PendingReply {
  uint32_t flags;
  LRESULT result;
};

struct ThreadState {
  std::shared_ptr<ThreadQueue> queue;
  std::map<int, std::shared_ptr<Connection>> out;  // per peer process
  std::map<uint64_t, PendingReply> replies;        // answers that came while waiting for another
  std::vector<uint64_t> waiting;                   // ids this thread waits for (nested sends)
  uint64_t nextId = 1;
  int inSend = 0;
  DWORD currentSender = 0;
  ~ThreadState();
  // Release: the thread's end for the messaging layer: its windows go, senders waiting on it fail.
  void Release();
};

thread_local ThreadState t_state;

void StartServer();

std::shared_ptr<ThreadQueue> MyQueue() {
  if (!t_state.queue) {
    auto q = std::make_shared<ThreadQueue>();
    q->tid = GetCurrentThreadId();
    {
      auto& p = P();
      std::lock_guard<std::mutex> lock(p.m);
      p.queues[q->tid] = q;
    }
    t_state.queue = q;
    StartServer();
  }
  return t_state.queue;
}

// ReplyTo: answers a send of another process without waiting for it to read.
void ReplyTo(const std::shared_ptr<Connection>& conn, uint64_t id, uint32_t flags, LRESULT result) {
  Frame f{};
  f.type = kReply;
  f.id = id;
  f.flags = flags;
  f.result = result;
  win32::detail::QueueReply(conn, f);
}

// Complete: answers a sent message (reply flags kHandled, kHung, ...).
void Complete(const std::shared_ptr<SentMessage>& sm, uint32_t flags, LRESULT result) {
  if (sm->conn) {
    ReplyTo(sm->conn, sm->id, flags, result);
    sm->charge.Release();
    return;
  }
  sm->replyFlags = flags;
  sm->result = result;
  sm->done.store(true, std::memory_order_release);
  if (sm->senderWakeFd >= 0) {
    uint64_t one = 1;
    ssize_t w = write(sm->senderWakeFd, &one, sizeof one);
    (void)w;
  }
}

ThreadState::~ThreadState() { Release(); }

void ThreadState::Release() {
  if (!queue) return;
  std::deque<std::shared_ptr<SentMessage>> pending;
  std::vector<uint32_t> mine;
  {
    auto& p = P();
    std::lock_guard<std::mutex> lock(p.m);
    p.queues.erase(queue->tid);
    for (auto it = p.windows.begin(); it != p.windows.end();) {
      if (it->second->queue == queue) {
        mine.push_back(it->first);
        it = p.windows.erase(it);
      } else {
        ++it;
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(queue->m);
    queue->alive = false;
    pending.swap(queue->sent);
  }
  // The thread's windows go with it; senders waiting on it are released.
  for (uint32_t h : mine) {
    win32::detail::RemoveWindowRecord(h);
    win32::detail::ForgetMessageFilter(ToHwnd(h));
    win32::detail::BackendDestroyed(ToHwnd(h));
  }
  for (auto& sm : pending) Complete(sm, 0, 0);
  queue.reset();
  out.clear();
}

// ---- dispatch --------------------------------------------------------------

LRESULT CallProc(const std::shared_ptr<WindowObj>& w, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC proc = w->proc;
  if (!proc) return DefWindowProcW(ToHwnd(w->handle), msg, wp, lp);
  return proc(ToHwnd(w->handle), msg, wp, lp);
}

// Handles one sent message on the owning thread and answers it.
void HandleSent(const std::shared_ptr<SentMessage>& sm) {
  auto w = FindLocal(sm->hwnd);
  if (!w || w->queue != t_state.queue) {
    Complete(sm, 0, 0);
    return;
  }
  COPYDATASTRUCT cds{};
  LPARAM lp = sm->lParam;
  if (sm->msg == WM_COPYDATA && sm->copied) {
    if (sm->payload.size() < sizeof(uint64_t)) {
      Complete(sm, 0, 0);
      return;
    }
    uint64_t data = 0;
    std::memcpy(&data, sm->payload.data(), sizeof data);
    cds.dwData = static_cast<ULONG_PTR>(data);
    cds.cbData = static_cast<DWORD>(sm->payload.size() - sizeof data);
    cds.lpData = cds.cbData ? sm->payload.data() + sizeof data : nullptr;
    lp = reinterpret_cast<LPARAM>(&cds);
  }
  DWORD savedSender = t_state.currentSender;
  t_state.currentSender = sm->senderPid;
  ++t_state.inSend;
  LRESULT r = CallProc(w, sm->msg, sm->wParam, lp);
  --t_state.inSend;
  t_state.currentSender = savedSender;
  Complete(sm, kHandled, r);
}

// Handles every sent message waiting in this thread's queue.
void ProcessSent(const std::shared_ptr<ThreadQueue>& q) {
  for (;;) {
    std::shared_ptr<SentMessage> sm;
    {
      std::lock_guard<std::mutex> lock(q->m);
      if (q->sent.empty()) return;
      sm = q->sent.front();
      q->sent.pop_front();
    }
    HandleSent(sm);
  }
}

bool PushPosted(const std::shared_ptr<ThreadQueue>& q, const MSG& m) {
  {
    std::lock_guard<std::mutex> lock(q->m);
    if (!q->alive) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return false;
    }
    if (q->posted.size() >= kQueueLimit) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return false;
    }
    q->posted.push_back(m);
  }
  q->Wake();
  return true;
}

// PushSent: queues a sent message; false with ERROR_INVALID_WINDOW_HANDLE when
// the thread has ended, ERROR_NOT_ENOUGH_QUOTA when its queue is full.
bool PushSent(const std::shared_ptr<ThreadQueue>& q, const std::shared_ptr<SentMessage>& sm) {
  {
    std::lock_guard<std::mutex> lock(q->m);
    if (!q->alive) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    if (q->sent.size() >= kSentQueueLimit) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return false;
    }
    q->sent.push_back(sm);
  }
  q->Wake();
  return true;
}

MSG MakeMsg(HWND h, UINT msg, WPARAM wp, LPARAM lp, DWORD sender) {
  MSG m{};
  m.hwnd = h;
  m.message = msg;
  m.wParam = wp;
  m.lParam = lp;
  m.time = GetTickCount();
  m.pt = win32::detail::BackendCursor();
  m.lPrivate = sender;
  return m;
}

// ---- the server: one socket per process ------------------------------------

struct Server {
  std::once_flag once;
  int listenFd = -1;
  int epollFd = -1;
  std::map<int, std::shared_ptr<Connection>> conns;
};

Server& S() {
  static Server* s = new Server;
  return *s;
}

std::shared_ptr<ThreadQueue> WindowQueue(uint32_t hwnd) {
  auto& p = P();
  std::lock_guard<std::mutex> lock(p.m);
  auto it = p.windows.find(hwnd);
  return it == p.windows.end() ? nullptr : it->second->queue;
}

std::shared_ptr<ThreadQueue> ThreadQueueOf(DWORD tid) {
  auto& p = P();
  std::lock_guard<std::mutex> lock(p.m);
  auto it = p.queues.find(tid);
  return it == p.queues.end() ? nullptr : it->second;
}

// A frame read by the server thread. What comes from another process is
// queued only when the filter lets it through; a posted WM_COPYDATA carries
// nothing but an address of its sender and is never queued.
void OnFrame(const std::shared_ptr<Connection>& c, InFrame& in) {
  const Frame& f = in.frame;
  const bool foreign = c->peerPid != getpid();
  const HWND h = f.type == kPostThread ? nullptr : ToHwnd(f.hwnd);
  const bool allowed = (!foreign || win32::detail::ForeignMessageAllowed(h, f.msg)) &&
                       (f.type == kSend || f.msg != WM_COPYDATA);
  switch (f.type) {
    case kPost:
      if (!allowed) return;
      if (auto q = WindowQueue(f.hwnd))
        PushPosted(q, MakeMsg(h, f.msg, f.wParam, f.lParam, c->peerPid));
      return;
    case kPostThread:
      if (!allowed) return;
      if (auto q = ThreadQueueOf(f.tid))
        PushPosted(q, MakeMsg(nullptr, f.msg, f.wParam, f.lParam, c->peerPid));
      return;
    case kSend: {
      auto q = WindowQueue(f.hwnd);
      if (in.overQuota) return ReplyTo(c, f.id, kOverQuota, 0);
      if (!q) return ReplyTo(c, f.id, 0, 0);
      if (!allowed) return ReplyTo(c, f.id, kRefused, 0);
      if ((f.flags & kAbortIfHung) && q->Hung()) return ReplyTo(c, f.id, kHung, 0);
      auto sm = std::make_shared<SentMessage>();
      sm->conn = c;
      sm->id = f.id;
      sm->charge = std::move(in.charge);
      if (!sm->charge.TakeSend(*c)) return Complete(sm, kOverQuota, 0);
      sm->hwnd = h;
      sm->msg = f.msg;
      sm->wParam = f.wParam;
      sm->lParam = f.lParam;
      sm->payload.swap(in.payload);
      sm->copied = f.msg == WM_COPYDATA;
      sm->senderPid = c->peerPid;
      if (!PushSent(q, sm))
        Complete(sm, GetLastError() == ERROR_NOT_ENOUGH_QUOTA ? kOverQuota : 0, 0);
      return;
    }
    default:
      return;
  }
}

// Accepting is paused this long after the process ran out of descriptors
// (the listening socket stays readable and would wake the loop at once),
// doubling up to a second while no connection at all could be taken.
constexpr int64_t kAcceptBackoffNs = 50000000;
constexpr int64_t kAcceptBackoffMaxNs = 1000000000;

// Accepts what waits and counts it in `accepted`; false when out of descriptors or memory.
bool AcceptAll(Server& s, int& accepted) {
  accepted = 0;
  for (;;) {
    int cfd = accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (cfd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return !(errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM);
    }
    ++accepted;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(cfd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
      close(cfd);  // only processes of this user take part
      continue;
    }
    auto c = std::make_shared<Connection>();
    c->fd = cfd;
    c->peerPid = cred.pid;
    c->serving = true;
    c->epollFd = s.epollFd;
    s.conns[cfd] = c;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = cfd;
    epoll_ctl(s.epollFd, EPOLL_CTL_ADD, cfd, &ev);
  }
}

void WatchListener(Server& s, bool on) {
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = s.listenFd;
  epoll_ctl(s.epollFd, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, s.listenFd, &ev);
}

void DropConnection(Server& s, std::map<int, std::shared_ptr<Connection>>::iterator it) {
  auto c = it->second;
  epoll_ctl(s.epollFd, EPOLL_CTL_DEL, c->fd, nullptr);
  s.conns.erase(it);
  // Replies still owed hold the connection; the fd closes with the last one.
  win32::detail::CloseForWriting(*c);
  c->current = InFrame{};
}

void ServerLoop() {
  auto& s = S();
  epoll_event events[64];
  int64_t busyUntil = 0;
  int64_t acceptResume = -1, backoff = 0;
  const auto onFrame = [](const std::shared_ptr<Connection>& c) {
    return [c](InFrame& in) { OnFrame(c, in); };
  };
  for (;;) {
    int timeout = -1;
    if (acceptResume >= 0) {
      const int64_t left = acceptResume - MonotonicNs();
      timeout = left <= 0 ? 0 : static_cast<int>((left + 999999) / 1000000);
    }
    // Right after traffic, look again without sleeping for a short while.
    int n = epoll_wait(s.epollFd, events, 64, 0);
    while (n == 0 && MonotonicNs() < busyUntil) n = epoll_wait(s.epollFd, events, 64, 0);
    if (n == 0) n = epoll_wait(s.epollFd, events, 64, timeout);
    busyUntil = MonotonicNs() + kSpinNs;
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (acceptResume >= 0 && MonotonicNs() >= acceptResume) {
      acceptResume = -1;
      WatchListener(s, true);
    }
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == s.listenFd) {
        int accepted = 0;
        if (AcceptAll(s, accepted)) {
          backoff = 0;
        } else if (acceptResume < 0) {
          // Keep serving the open connections; try again later.
          WatchListener(s, false);
          backoff =
              backoff && !accepted ? std::min(backoff * 2, kAcceptBackoffMaxNs) : kAcceptBackoffNs;
          acceptResume = MonotonicNs() + backoff;
        }
        continue;
      }
      auto it = s.conns.find(fd);
      if (it == s.conns.end()) continue;
      auto c = it->second;
      bool ok = true;
      if (events[i].events & EPOLLOUT) ok = win32::detail::FlushOutbox(*c);
      if (ok && (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
        ok = win32::detail::ReadFrames(*c, onFrame(c)) == win32::detail::ReadStatus::kOpen;
      if (!ok) DropConnection(s, it);
    }
  }
}

void StartServer() {
  auto& s = S();
  std::call_once(s.once, [&] {
    const int fd = win32::detail::ListenSocket();
    if (fd < 0) return;
    std::atexit(win32::detail::RemoveProcessSocket);
    s.listenFd = fd;
    s.epollFd = epoll_create1(EPOLL_CLOEXEC);
    WatchListener(s, true);
    std::thread(ServerLoop).detach();
  });
}

std::shared_ptr<Connection> OutConnection(int pid) {
  auto it = t_state.out.find(pid);
  if (it != t_state.out.end()) return it->second;
  auto c = win32::detail::Connect(pid);
  if (c) t_state.out[pid] = c;
  return c;
}

void DropOutConnection(int pid) { t_state.out.erase(pid); }

// ---- waiting for an answer -------------------------------------------------

// Waits until done() or the deadline, handling messages sent to this thread
// unless `block`; also reads answers from `conn` when given. Returns false on
// time-out or when the connection broke (`broken` set).
bool WaitForAnswer(const std::shared_ptr<ThreadQueue>& q, const std::function<bool()>& done,
                   int64_t deadline, bool block, Connection* conn, uint64_t waitId, bool& broken) {
  broken = false;
  for (;;) {
    q->Drain();
    if (!block) ProcessSent(q);
    if (done()) return true;
    if (conn) {
      auto it = t_state.replies.find(waitId);
      if (it != t_state.replies.end()) return true;
    }
    int timeout = -1;
    if (deadline >= 0) {
      int64_t left = deadline - MonotonicNs();
      if (left <= 0) return false;
      timeout = static_cast<int>((left + 999999) / 1000000);
    }
    pollfd fds[2] = {{q->wakeFd, POLLIN, 0}, {conn ? conn->fd : -1, POLLIN, 0}};
    int r = SpinPoll(fds, conn ? 2 : 1);
    if (r == 0) {
      WaitingForInput w(*q);
      r = poll(fds, conn ? 2 : 1, timeout);
    }
    if (r < 0 && errno != EINTR) return false;
    if (conn && fds[1].revents) {
      const auto status = win32::detail::ReadFrames(*conn, [](InFrame& in) {
        // Answers to sends that timed out are dropped.
        const Frame& f = in.frame;
        if (f.type == kReply && std::find(t_state.waiting.begin(), t_state.waiting.end(), f.id) !=
                                    t_state.waiting.end()) {
          t_state.replies[f.id] = PendingReply{f.flags, static_cast<LRESULT>(f.result)};
        }
      });
      if (t_state.replies.count(waitId)) return true;
      if (status != win32::detail::ReadStatus::kOpen) {
        broken = true;
        return false;
      }
    }
  }
}

// PackCopyData: WM_COPYDATA's record as bytes (dwData, then the data); false
// when malformed, or above `limit` bytes of data (ERROR_NOT_ENOUGH_QUOTA).
bool PackCopyData(LPARAM lp, std::vector<char>& payload, size_t limit) {
  auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
  if (!cds || (cds->cbData && !cds->lpData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (cds->cbData > limit) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  uint64_t data = cds->dwData;
  payload.resize(sizeof data + cds->cbData);
  std::memcpy(payload.data(), &data, sizeof data);
  if (cds->cbData) std::memcpy(payload.data() + sizeof data, cds->lpData, cds->cbData);
  return true;
}

bool SendCore(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT flags, DWORD timeoutMs,
              LRESULT& result) {
  result = 0;
  const int64_t deadline =
      timeoutMs == INFINITE ? -1 : MonotonicNs() + static_cast<int64_t>(timeoutMs) * 1000000;
  const uint32_t h = FromHwnd(hwnd);
  auto q = MyQueue();
  if (auto w = FindLocal(hwnd)) {
    if (w->queue == q) {
      DWORD saved = t_state.currentSender;
      t_state.currentSender = GetCurrentProcessId();
      result = CallProc(w, msg, wp, lp);
      t_state.currentSender = saved;
      return true;
    }
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = hwnd;
    sm->msg = msg;
    sm->wParam = wp;
    sm->lParam = lp;
    sm->senderPid = GetCurrentProcessId();
    sm->senderWakeFd = q->wakeFd;
    sm->senderKeepAlive = q;
    // The receiver gets its own copy: a timed-out sender may free the original.
    if (msg == WM_COPYDATA) {
      if (!PackCopyData(lp, sm->payload, SIZE_MAX)) return false;
      sm->copied = true;
    }
    if ((flags & SMTO_ABORTIFHUNG) && w->queue->Hung()) {
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    if (!PushSent(w->queue, sm)) return false;
    bool broken = false;
    bool ok = WaitForAnswer(
        q, [&] { return sm->done.load(std::memory_order_acquire); }, deadline,
        (flags & SMTO_BLOCK) != 0, nullptr, 0, broken);
    if (!ok) {
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    if (!(sm->replyFlags & kHandled)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    result = sm->result;
    return true;
  }
  WindowRecord rw;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!win32::detail::ResolveRemoteWindow(h, rw, attempt > 0)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    std::vector<char> payload;
    if (msg == WM_COPYDATA && !PackCopyData(lp, payload, win32::detail::kMaxCopyData)) return false;
    auto conn = OutConnection(rw.pid);
    if (!conn) {
      // The process is gone or not serving: its records are stale.
      win32::detail::ForgetRemoteWindow(h);
      if (!win32::detail::ProcessAlive(rw.pid, rw.startTime)) win32::detail::RemoveWindowRecord(h);
      continue;
    }
    Frame f{};
    f.type = kSend;
    f.id = t_state.nextId++;
    f.hwnd = h;
    f.msg = msg;
    f.wParam = wp;
    f.lParam = lp;
    f.payloadLen = static_cast<uint32_t>(payload.size());
    f.flags = (flags & SMTO_ABORTIFHUNG) ? kAbortIfHung : 0;
    if (!win32::detail::SendFrame(*conn, f, payload.data(), deadline)) {
      DropOutConnection(rw.pid);
      win32::detail::ForgetRemoteWindow(h);
      if (deadline >= 0 && MonotonicNs() >= deadline) {
        SetLastError(ERROR_TIMEOUT);
        return false;
      }
      continue;
    }
    bool broken = false;
    const uint64_t id = f.id;
    t_state.waiting.push_back(id);
    bool ok = WaitForAnswer(
        q, [] { return false; }, deadline, (flags & SMTO_BLOCK) != 0, conn.get(), id, broken);
    t_state.waiting.erase(std::find(t_state.waiting.begin(), t_state.waiting.end(), id));
    if (!ok) {
      if (broken) {
        // The peer died while handling it: the sender is released with a failure.
        DropOutConnection(rw.pid);
        win32::detail::ForgetRemoteWindow(h);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      } else {
        SetLastError(ERROR_TIMEOUT);
      }
      return false;
    }
    PendingReply reply = t_state.replies[id];
    t_state.replies.erase(id);
    if (reply.flags & (kHung | kRefused | kOverQuota)) {
      SetLastError((reply.flags & kHung)      ? ERROR_TIMEOUT
                   : (reply.flags & kRefused) ? ERROR_ACCESS_DENIED
                                              : ERROR_NOT_ENOUGH_QUOTA);
      return false;
    }
    if (!(reply.flags & kHandled)) {
      win32::detail::ForgetRemoteWindow(h);
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    result = reply.result;
    return true;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

// ---- message retrieval -----------------------------------------------------

bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
  if (hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
    if (m.hwnd) return false;
  } else if (hwnd && m.hwnd != hwnd) {
    return false;
  }
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

// One attempt: sent messages are handled; a posted message, the quit message
// or a due timer is returned. `nextDue` gets the next timer deadline (-1: none).
bool TryGet(const std::shared_ptr<ThreadQueue>& q, MSG* out, HWND hwnd, UINT lo, UINT hi,
            bool remove, int64_t& nextDue) {
  q->lastLook.store(MonotonicNs());
  ProcessSent(q);
  nextDue = -1;
  std::lock_guard<std::mutex> lock(q->m);
  for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
    if (Matches(*it, hwnd, lo, hi)) {
      *out = *it;
      if (remove) q->posted.erase(it);
      return true;
    }
  }
  if (q->quit && (lo == 0 && hi == 0 ? true : (WM_QUIT >= lo && WM_QUIT <= hi))) {
    *out = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0, 0);
    if (remove) q->quit = false;
    return true;
  }
  const int64_t now = MonotonicNs();
  for (auto& t : q->timers) {
    MSG m = MakeMsg(t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), 0);
    if (!Matches(m, hwnd, lo, hi)) continue;
    if (t.dueNs <= now) {
      *out = m;
      if (remove) t.dueNs = now + t.periodNs;
      return true;
    }
    if (nextDue < 0 || t.dueNs < nextDue) nextDue = t.dueNs;
  }
  return false;
}

bool QueueHasInput(const std::shared_ptr<ThreadQueue>& q, DWORD mask, int64_t& nextDue) {
  std::lock_guard<std::mutex> lock(q->m);
  nextDue = -1;
  if ((mask & QS_SENDMESSAGE) && !q->sent.empty()) return true;
  if ((mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && (!q->posted.empty() || q->quit)) return true;
  if (mask & QS_TIMER) {
    const int64_t now = MonotonicNs();
    for (auto& t : q->timers) {
      if (t.dueNs <= now) return true;
      if (nextDue < 0 || t.dueNs < nextDue) nextDue = t.dueNs;
    }
  }
  return false;
}

// OwnTimerProc: the callback of the calling thread's timer (hwnd, id), or null.
TIMERPROC OwnTimerProc(HWND hwnd, UINT_PTR id) {
  if (!t_state.queue) return nullptr;
  auto& q = *t_state.queue;
  std::lock_guard<std::mutex> lock(q.m);
  for (const auto& t : q.timers) {
    if (t.hwnd == hwnd && t.id == id) return t.proc;
  }
  return nullptr;
}

void RemoveWindowTraffic(const std::shared_ptr<ThreadQueue>& q, HWND h) {
  std::lock_guard<std::mutex> lock(q->m);
  q->posted.erase(
      std::remove_if(q->posted.begin(), q->posted.end(), [&](const MSG& m) { return m.hwnd == h; }),
      q->posted.end());
  q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(),
                                 [&](const Timer& t) { return t.hwnd == h; }),
                  q->timers.end());
}

}  // namespace

// ---- classes ---------------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& p = P();
  std::lock_guard<std::mutex> lock(p.m);
  std::string key = LowerKey(wc->lpszClassName);
  if (p.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  ClassInfo ci{*wc, wc->lpszClassName};
  ci.wc.lpszClassName = nullptr;
  p.classes[key] = ci;
  return static_cast<ATOM>(0xC000 + (p.classes.size() & 0x3FFF));
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.hInstance = wc->hInstance;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  if (!className) return FALSE;
  auto& p = P();
  std::lock_guard<std::mutex> lock(p.m);
  std::string key = LowerKey(className);
  for (auto& w : p.windows) {
    if (LowerKey(w.second->className) == key) {
      SetLastError(1412);  // ERROR_CLASS_HAS_WINDOWS
      return FALSE;
    }
  }
  if (!p.classes.erase(key)) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* wc) {
  if (!className || !wc) return FALSE;
  auto& p = P();
  std::lock_guard<std::mutex> lock(p.m);
  auto it = p.classes.find(LowerKey(className));
  if (it == p.classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *wc = it->second.wc;
  wc->lpszClassName = className;
  return TRUE;
}

// ---- windows ---------------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  if (!className) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto q = MyQueue();
  auto w = std::make_shared<WindowObj>();
  win32::detail::BackendWindow visible;
  {
    auto& p = P();
    std::lock_guard<std::mutex> lock(p.m);
    auto it = p.classes.find(LowerKey(className));
    if (it == p.classes.end()) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return nullptr;
    }
    w->className = it->second.name;
    w->proc = it->second.wc.lpfnWndProc;
    w->handle = win32::detail::AllocateWindowHandle();
    w->instance = instance;
    w->style = style;
    w->exStyle = exStyle;
    w->messageOnly = parent == HWND_MESSAGE;
    w->parent = parent == HWND_MESSAGE ? nullptr : parent;
    if (x == CW_USEDEFAULT) x = 0, y = 0;
    if (width == CW_USEDEFAULT) width = 0, height = 0;
    w->rect = RECT{x, y, x + width, y + height};
    w->title = windowName ? windowName : u"";
    w->id = reinterpret_cast<LONG_PTR>(menu);
    w->queue = q;
    p.windows[w->handle] = w;
    visible.classStyle = it->second.wc.style;
    visible.cursor = it->second.wc.hCursor;
    visible.background = it->second.wc.hbrBackground;
  }
  PublishWindow(*w);
  HWND h = ToHwnd(w->handle);
  visible.hwnd = h;
  visible.parent = w->parent;
  visible.messageOnly = w->messageOnly;
  visible.style = style;
  visible.exStyle = exStyle;
  visible.rect = w->rect;
  visible.title = w->title;
  visible.className = w->className;
  win32::detail::BackendCreated(visible);
  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  if (!CallProc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      CallProc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    SetLastError(1400);
    return nullptr;
  }
  return h;
}

BOOL DestroyWindow(HWND hwnd) {
  auto w = FindLocal(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->queue != t_state.queue) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (w->destroying) return TRUE;
  w->destroying = true;
  w->style &= ~WS_VISIBLE;
  CallProc(w, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    auto& p = P();
    std::lock_guard<std::mutex> lock(p.m);
    for (auto& c : p.windows) {
      std::lock_guard<std::mutex> wl(c.second->m);
      if (c.second->parent == hwnd && c.second->queue == w->queue)
        children.push_back(ToHwnd(c.first));
    }
  }
  for (HWND c : children) DestroyWindow(c);
  CallProc(w, WM_NCDESTROY, 0, 0);
  {
    auto& p = P();
    std::lock_guard<std::mutex> lock(p.m);
    p.windows.erase(w->handle);
  }
  win32::detail::RemoveWindowRecord(w->handle);
  win32::detail::ForgetMessageFilter(hwnd);
  win32::detail::BackendDestroyed(hwnd);
  RemoveWindowTraffic(w->queue, hwnd);
  return TRUE;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETTEXT:
      return SetWindowTextW(hwnd, reinterpret_cast<LPCWSTR>(lParam));
    case WM_GETTEXT:
      return GetWindowTextW(hwnd, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return GetWindowTextLengthW(hwnd);
    default:
      return win32::detail::BackendDefWindowProc(hwnd, msg, wParam, lParam);
  }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

BOOL IsWindow(HWND hwnd) {
  if (FindLocal(hwnd)) return TRUE;
  WindowRecord rw;
  return win32::detail::LookupRemoteWindow(FromHwnd(hwnd), rw) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  if (auto w = FindLocal(hwnd)) {
    if (processId) *processId = GetCurrentProcessId();
    return w->queue->tid;
  }
  WindowRecord rw;
  if (!win32::detail::LookupRemoteWindow(FromHwnd(hwnd), rw)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId) *processId = static_cast<DWORD>(rw.pid);
  return rw.tid;
}

HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
  const bool messageOnly = parent == HWND_MESSAGE;
  if (parent && !messageOnly) {
    // Children of a window of this process.
    auto& p = P();
    std::lock_guard<std::mutex> lock(p.m);
    std::vector<uint32_t> ids;
    for (auto& w : p.windows) {
      std::lock_guard<std::mutex> wl(w.second->m);
      if (w.second->parent == parent) ids.push_back(w.first);
    }
    std::sort(ids.begin(), ids.end());
    for (uint32_t id : ids) {
      if (childAfter && id <= FromHwnd(childAfter)) continue;
      auto& w = p.windows[id];
      std::lock_guard<std::mutex> wl(w->m);
      if (className && LowerKey(w->className) != LowerKey(className)) continue;
      if (windowName && w->title != windowName) continue;
      return ToHwnd(id);
    }
    return nullptr;
  }
  for (uint32_t id : win32::detail::RecordedWindows()) {
    if (childAfter && id <= FromHwnd(childAfter)) continue;
    WindowRecord rw;
    if (auto w = FindLocal(ToHwnd(id))) {
      std::lock_guard<std::mutex> lock(w->m);
      rw.messageOnly = w->messageOnly;
      rw.className = w->className;
      rw.title = w->title;
      if (w->parent && !w->messageOnly) continue;  // children are not top-level
    } else if (!win32::detail::LookupRemoteWindow(id, rw) || rw.child) {
      continue;
    }
    if (rw.messageOnly != messageOnly) continue;
    if (className && LowerKey(rw.className) != LowerKey(className)) continue;
    if (windowName && rw.title != windowName) continue;
    return ToHwnd(id);
  }
  return nullptr;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  return FindWindowExW(nullptr, nullptr, className, windowName);
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  auto w = FindLocal(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  SetLastError(0);
  switch (index) {
    case GWLP_USERDATA:
      old = w->userData.exchange(value);
      break;
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc.exchange(reinterpret_cast<WNDPROC>(value)));
      break;
    case GWL_STYLE:
      old = w->style.exchange(static_cast<DWORD>(value));
      win32::detail::BackendStyled(hwnd);
      break;
    case GWL_EXSTYLE:
      old = w->exStyle.exchange(static_cast<DWORD>(value));
      win32::detail::BackendStyled(hwnd);
      break;
    case GWLP_ID:
      old = w->id.exchange(value);
      break;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance.exchange(reinterpret_cast<HINSTANCE>(value)));
      break;
    default:
      SetLastError(1413);
      return 0;  // ERROR_INVALID_INDEX
  }
  return old;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  auto w = FindLocal(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_USERDATA:
      return w->userData;
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc.load());
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style.load());
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->exStyle.load());
    case GWLP_ID:
      return w->id;
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance.load());
    case GWLP_HWNDPARENT: {
      std::lock_guard<std::mutex> lock(w->m);
      return reinterpret_cast<LONG_PTR>(w->parent);
    }
    default:
      SetLastError(1413);
      return 0;
  }
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}
LONG GetWindowLongW(HWND hwnd, int index) {
  return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}

BOOL IsWindowVisible(HWND hwnd) {
  auto w = FindLocal(hwnd);
  return w && (w->style & WS_VISIBLE) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto w = FindLocal(hwnd);
  if (!w) return FALSE;
  bool wasDisabled = !w->enabled;
  w->enabled = enable != FALSE;
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  auto w = FindLocal(hwnd);
  return w && w->enabled ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  auto w = FindLocal(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT r;
  bool moved = false, sized = false;
  {
    std::lock_guard<std::mutex> lock(w->m);
    r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
      r.right += x - r.left;
      r.bottom += y - r.top;
      r.left = x;
      r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
      r.right = r.left + cx;
      r.bottom = r.top + cy;
    }
    moved = r.left != w->rect.left || r.top != w->rect.top;
    sized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
            (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
    w->rect = r;
  }
  win32::detail::BackendPlaced(hwnd, after, r, flags);
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  if (moved) CallProc(w, WM_MOVE, 0, MAKELONG(r.left, r.top));
  // A maximised window tells so with each size (SIZE_MAXIMIZED).
  if (sized)
    CallProc(w, WM_SIZE, (w->style & 0x01000000u) ? 2 : 0,
             MAKELONG(r.right - r.left, r.bottom - r.top));
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  auto w = FindLocal(hwnd);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool child = false;
  {
    std::lock_guard<std::mutex> lock(w->m);
    *rect = w->rect;
    child = w->parent && (w->style & WS_CHILD);
  }
  // A child's place is its parent's on screen plus its own (the lock is not held).
  if (child) win32::detail::BackendToScreen(hwnd, rect);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  auto w = FindLocal(hwnd);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(w->m);
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

HWND SetParent(HWND child, HWND parent) {
  auto w = FindLocal(child);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (parent && parent != HWND_MESSAGE && !IsWindow(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND old = nullptr;
  {
    std::lock_guard<std::mutex> lock(w->m);
    old = w->messageOnly ? HWND_MESSAGE : w->parent;
    w->messageOnly = parent == HWND_MESSAGE;
    w->parent = parent == HWND_MESSAGE ? nullptr : parent;
  }
  PublishWindow(*w);
  win32::detail::BackendReparented(child, parent);
  return old ? old : GetDesktopWindow();
}

HWND GetParent(HWND hwnd) {
  auto w = FindLocal(hwnd);
  if (!w) return nullptr;
  std::lock_guard<std::mutex> lock(w->m);
  return w->parent;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  auto w = FindLocal(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(w->m);
    w->title = text ? text : u"";
  }
  PublishWindow(*w);
  win32::detail::BackendTitled(hwnd, text ? text : u"");
  return TRUE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int cch) {
  if (!buffer || cch <= 0) return 0;
  std::u16string title;
  if (auto w = FindLocal(hwnd)) {
    std::lock_guard<std::mutex> lock(w->m);
    title = w->title;
  } else {
    WindowRecord rw;
    if (!win32::detail::LookupRemoteWindow(FromHwnd(hwnd), rw)) {
      buffer[0] = 0;
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    title = rw.title;
  }
  size_t n = std::min(title.size(), static_cast<size_t>(cch - 1));
  std::memcpy(buffer, title.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return static_cast<int>(n);
}

int GetWindowTextLengthW(HWND hwnd) {
  if (auto w = FindLocal(hwnd)) {
    std::lock_guard<std::mutex> lock(w->m);
    return static_cast<int>(w->title.size());
  }
  WindowRecord rw;
  return win32::detail::LookupRemoteWindow(FromHwnd(hwnd), rw) ? static_cast<int>(rw.title.size())
                                                               : 0;
}

HWND GetDesktopWindow() { return ToHwnd(0x10010 - 0x10); }

// ---- queues ----------------------------------------------------------------

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !FindLocal(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  auto q = MyQueue();
  for (;;) {
    q->Drain();
    int64_t nextDue = -1;
    if (TryGet(q, msg, hwnd, filterMin, filterMax, true, nextDue))
      return msg->message == WM_QUIT ? 0 : 1;
    int timeout = -1;
    if (nextDue >= 0) {
      int64_t left = nextDue - MonotonicNs();
      timeout = left <= 0 ? 0 : static_cast<int>((left + 999999) / 1000000);
    }
    pollfd pfd{q->wakeFd, POLLIN, 0};
    if (timeout != 0 && SpinPoll(&pfd, 1) == 0) {
      WaitingForInput w(*q);
      poll(&pfd, 1, timeout);
    }
  }
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  auto q = MyQueue();
  q->Drain();
  int64_t nextDue = -1;
  bool got = TryGet(q, msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, nextDue);
  // Leave the queue signalled if something else is still waiting.
  std::lock_guard<std::mutex> lock(q->m);
  if (!q->posted.empty() || !q->sent.empty() || q->quit) q->Wake();
  return got ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
  return msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) ? TRUE : FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // The callback is the thread's own; lParam may have come from anywhere.
    if (TIMERPROC proc = OwnTimerProc(msg->hwnd, msg->wParam))
      proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  LRESULT own = 0;
  if (win32::detail::BackendDispatch(msg, &own)) return own;
  auto w = FindLocal(msg->hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  DWORD saved = t_state.currentSender;
  t_state.currentSender = msg->lPrivate ? msg->lPrivate : GetCurrentProcessId();
  LRESULT r = CallProc(w, msg->message, msg->wParam, msg->lParam);
  t_state.currentSender = saved;
  return r;
}

BOOL WaitMessage() {
  return MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0
             ? TRUE
             : FALSE;
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  if (!hwnd) return PostThreadMessageW(GetCurrentThreadId(), msg, wParam, lParam);
  if (auto w = FindLocal(hwnd)) {
    return PushPosted(w->queue, MakeMsg(hwnd, msg, wParam, lParam, 0)) ? TRUE : FALSE;
  }
  const uint32_t h = FromHwnd(hwnd);
  WindowRecord rw;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The record must still exist: a post to a destroyed window fails.
    if (!win32::detail::WindowRecordExists(h) ||
        !win32::detail::ResolveRemoteWindow(h, rw, attempt > 0)) {
      win32::detail::ForgetRemoteWindow(h);
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    auto conn = OutConnection(rw.pid);
    if (!conn) {
      win32::detail::ForgetRemoteWindow(h);
      continue;
    }
    Frame f{};
    f.type = kPost;
    f.hwnd = h;
    f.msg = msg;
    f.wParam = wParam;
    f.lParam = lParam;
    if (win32::detail::SendFrame(*conn, f, nullptr, MonotonicNs() + 5000000000LL)) return TRUE;
    DropOutConnection(rw.pid);
    win32::detail::ForgetRemoteWindow(h);
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> q;
  {
    auto& p = P();
    std::lock_guard<std::mutex> lock(p.m);
    auto it = p.queues.find(threadId);
    if (it != p.queues.end()) q = it->second;
  }
  if (q) return PushPosted(q, MakeMsg(nullptr, msg, wParam, lParam, 0)) ? TRUE : FALSE;
  // A thread of another process: its process id is the thread group id.
  int pid = 0;
  std::ifstream status("/proc/" + std::to_string(threadId) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, 5, "Tgid:") == 0) pid = std::atoi(line.c_str() + 5);
  }
  if (pid <= 0 || pid == getpid()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  auto conn = OutConnection(pid);
  Frame f{};
  f.type = kPostThread;
  f.tid = threadId;
  f.msg = msg;
  f.wParam = wParam;
  f.lParam = lParam;
  if (!conn || !win32::detail::SendFrame(*conn, f, nullptr, MonotonicNs() + 5000000000LL)) {
    DropOutConnection(pid);
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  SendCore(hwnd, msg, wParam, lParam, SMTO_NORMAL, INFINITE, r);
  return r;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeout, DWORD_PTR* result) {
  LRESULT r = 0;
  bool ok = SendCore(hwnd, msg, wParam, lParam, flags, timeout, r);
  if (result) *result = static_cast<DWORD_PTR>(r);
  return ok ? 1 : 0;
}

void PostQuitMessage(int exitCode) {
  auto q = MyQueue();
  {
    std::lock_guard<std::mutex> lock(q->m);
    q->quit = true;
    q->quitCode = exitCode;
  }
  q->Wake();
}

BOOL InSendMessage() { return t_state.inSend > 0 ? TRUE : FALSE; }

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds,
                                  DWORD wakeMask, DWORD flags) {
  if (count > MAXIMUM_WAIT_OBJECTS - 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  auto q = MyQueue();
  int64_t nextDue = -1;
  const int64_t start = MonotonicNs();
  for (;;) {
    // Bound each wait by the next timer so that a due timer wakes us.
    DWORD slice = milliseconds;
    {
      q->Drain();
      if (QueueHasInput(q, wakeMask, nextDue)) return WAIT_OBJECT_0 + count;
      if (nextDue >= 0) {
        int64_t toTimer = (nextDue - MonotonicNs() + 999999) / 1000000;
        if (toTimer < 0) toTimer = 0;
        if (slice == INFINITE || static_cast<int64_t>(slice) > toTimer)
          slice = static_cast<DWORD>(toTimer);
      }
    }
    WaitingForInput waiting(*q);
    DWORD r = win32::detail::WaitCore(count, handles, false, slice, q->wakeFd, [&] {
      q->Drain();
      int64_t nd;
      return QueueHasInput(q, wakeMask, nd);
    });
    if (r != WAIT_TIMEOUT) return r;
    if (milliseconds != INFINITE &&
        MonotonicNs() - start >= static_cast<int64_t>(milliseconds) * 1000000) {
      return WAIT_TIMEOUT;
    }
    if (slice == milliseconds) return WAIT_TIMEOUT;
  }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask) {
  if (waitAll) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return WAIT_FAILED;
  }
  return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, 0);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (hwnd) {
    auto w = FindLocal(hwnd);
    if (!w || w->queue != MyQueue()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
  }
  auto q = MyQueue();
  if (elapse < 10) elapse = 10;
  if (!hwnd) {
    auto& p = P();
    std::lock_guard<std::mutex> lock(p.m);
    id = ++p.nextTimerId;
  }
  const int64_t period = static_cast<int64_t>(elapse) * 1000000;
  std::lock_guard<std::mutex> lock(q->m);
  for (auto& t : q->timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.periodNs = period;
      t.dueNs = MonotonicNs() + period;
      t.proc = proc;
      return hwnd ? (id ? id : 1) : id;
    }
  }
  q->timers.push_back(Timer{hwnd, id, period, MonotonicNs() + period, proc});
  q->Wake();
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto q = MyQueue();
  std::lock_guard<std::mutex> lock(q->m);
  auto it = std::find_if(q->timers.begin(), q->timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == q->timers.end()) {
    SetLastError(1402);  // ERROR_INVALID_TIMER_HANDLE
    return FALSE;
  }
  q->timers.erase(it);
  // A WM_TIMER already taken from the queue is not recalled, as on Windows.
  return TRUE;
}

namespace win32 {
DWORD MessageSenderProcessId() {
  return t_state.currentSender ? t_state.currentSender : GetCurrentProcessId();
}
}  // namespace win32

namespace win32 {
namespace detail {
void EndThreadMessaging() { t_state.Release(); }
}  // namespace detail
}  // namespace win32

void win32::detail::RemoveProcessSocket() {
  if (S().listenFd >= 0) unlink(win32::detail::SocketPath(getpid()).c_str());
}
