// Shared inner parts of windows, queues and timers: the process's table of
// windows and classes, each thread's queue and messaging state, and the calls
// the window, queue, send, timer and server files make of each other.
#pragma once

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal.h"
#include "win32/window.h"
#include "wire.h"

namespace win32 {
namespace messaging {

constexpr size_t kQueueLimit = 10000;     // posted messages of one thread
constexpr size_t kSentQueueLimit = 1000;  // sent messages waiting for one thread
// Polling without sleep before a blocking wait lasts this long (SpinPoll, the server loop).
constexpr int64_t kSpinNs = 50000;

// LowerKey: a class name as the key of the class table (ASCII case folded).
std::string LowerKey(const std::u16string& s);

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
  std::shared_ptr<detail::Connection> conn;
  detail::InputCharge charge;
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
  std::atomic<int64_t> lastLook{detail::MonotonicNs()};
  std::atomic<int> waiting{0};
  bool Hung() const {
    return waiting.load() == 0 && detail::MonotonicNs() - lastLook.load() > 5000000000LL;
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

// P: the process's windows, classes and queues (never destroyed).
Process& P();
// FindLocal: the window of this process behind the handle, or null.
std::shared_ptr<WindowObj> FindLocal(HWND hwnd);
// WindowQueue / ThreadQueueOf: the queue of a window / thread of this process, or null.
std::shared_ptr<ThreadQueue> WindowQueue(uint32_t hwnd);
std::shared_ptr<ThreadQueue> ThreadQueueOf(DWORD tid);

inline HWND ToHwnd(uint32_t h) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(h)); }
inline uint32_t FromHwnd(HWND h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  return v > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(v);
}

// PublishWindow: writes the window's record for the other processes.
void PublishWindow(WindowObj& w);

// SpinPoll: polls without sleeping for a short while before a blocking wait:
// a message exchange usually answers within microseconds, and waking a
// sleeping thread costs far more than that. Returns poll's result (0: nothing
// within the budget).
int SpinPoll(pollfd* fds, nfds_t n);

// Marks the thread as waiting for input while it blocks.
class WaitingForInput {
 public:
  explicit WaitingForInput(ThreadQueue& q) : q_(q) { ++q_.waiting; }
  ~WaitingForInput() {
    q_.lastLook.store(detail::MonotonicNs());
    --q_.waiting;
  }

 private:
  ThreadQueue& q_;
};

struct PendingReply {
  uint32_t flags;
  LRESULT result;
};

struct ThreadState {
  std::shared_ptr<ThreadQueue> queue;
  std::map<int, std::shared_ptr<detail::Connection>> out;  // per peer process
  std::map<uint64_t, PendingReply> replies;  // answers that came while waiting for another
  std::vector<uint64_t> waiting;             // ids this thread waits for (nested sends)
  uint64_t nextId = 1;
  int inSend = 0;
  DWORD currentSender = 0;
  ~ThreadState();
  // Release: the thread's end for the messaging layer: its windows go, senders waiting on it fail.
  void Release();
};

extern thread_local ThreadState t_state;

// MyQueue: the calling thread's queue, made (and the server started) on first use.
std::shared_ptr<ThreadQueue> MyQueue();
// StartServer: starts the process's server for other processes once.
void StartServer();
// OutConnection: the calling thread's connection to another process (made
// on first use), or null when it does not serve; DropOutConnection forgets it.
std::shared_ptr<detail::Connection> OutConnection(int pid);
void DropOutConnection(int pid);

// ReplyTo: answers a send of another process without waiting for it to read.
void ReplyTo(const std::shared_ptr<detail::Connection>& conn, uint64_t id, uint32_t flags,
             LRESULT result);
// Complete: answers a sent message (reply flags kHandled, kHung, ...).
void Complete(const std::shared_ptr<SentMessage>& sm, uint32_t flags, LRESULT result);

// CallProc: runs the window's procedure (DefWindowProcW when it has none).
LRESULT CallProc(const std::shared_ptr<WindowObj>& w, UINT msg, WPARAM wp, LPARAM lp);
// ProcessSent: handles every sent message waiting in this thread's queue.
void ProcessSent(const std::shared_ptr<ThreadQueue>& q);
// PushPosted: queues a posted message; false with ERROR_INVALID_THREAD_ID
// when the thread has ended, ERROR_NOT_ENOUGH_QUOTA when its queue is full.
bool PushPosted(const std::shared_ptr<ThreadQueue>& q, const MSG& m);
// PushSent: queues a sent message; false with ERROR_INVALID_WINDOW_HANDLE when
// the thread has ended, ERROR_NOT_ENOUGH_QUOTA when its queue is full.
bool PushSent(const std::shared_ptr<ThreadQueue>& q, const std::shared_ptr<SentMessage>& sm);
// MakeMsg: a queued message stamped with the time, the cursor and its sender.
MSG MakeMsg(HWND h, UINT msg, WPARAM wp, LPARAM lp, DWORD sender);
// RemoveWindowTraffic: drops the posted messages and timers of a destroyed window.
void RemoveWindowTraffic(const std::shared_ptr<ThreadQueue>& q, HWND h);

// OwnTimerProc: the callback of the calling thread's timer (hwnd, id), or null.
TIMERPROC OwnTimerProc(HWND hwnd, UINT_PTR id);

}  // namespace messaging
}  // namespace win32
