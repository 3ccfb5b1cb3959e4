// Each thread's queue: its messaging state, sent messages handled on the
// owning thread, message retrieval and the waits on a queue.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "backend.h"
#include "message_filter.h"
#include "messaging.h"
#include "win32/kernel.h"
#include "win32/window.h"
#include "window_directory.h"

using win32::detail::kHandled;
using win32::detail::MonotonicNs;

namespace win32 {
namespace messaging {
namespace {

// Handles one sent message on the owning thread and answers it.
void HandleSent(const std::shared_ptr<SentMessage>& sm) {
  auto w = FindLocal(sm->hwnd);
  // The window may have gone since the message was queued. The sender is still answered, with no
  // kHandled flag, because it may be waiting.
  if (!w || w->queue != t_state.queue) {
    Complete(sm, 0, 0);
    return;
  }
  COPYDATASTRUCT cds{};
  LPARAM lp = sm->lParam;
  // The payload is the 8-byte dwData followed by the data itself, so 13 bytes give a cbData of 5
  // and an lpData at offset 8. The structure lives on this stack and the data in sm, so both are
  // valid only while the procedure runs.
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
  // The procedure may retrieve messages itself and so come back here. Saving the sender and
  // counting the depth gives the outer message its own state back when the inner one ends.
  DWORD savedSender = t_state.currentSender;
  t_state.currentSender = sm->senderPid;
  ++t_state.inSend;
  LRESULT r = CallProc(w, sm->msg, sm->wParam, lp);
  --t_state.inSend;
  t_state.currentSender = savedSender;
  Complete(sm, kHandled, r);
}

// ---- message retrieval -----------------------------------------------------

bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
  // A handle of -1 selects messages without a window, and null selects those of any window as well
  // as those without one.
  if (hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
    if (m.hwnd) return false;
  } else if (hwnd && m.hwnd != hwnd) {
    return false;
  }
  // Only two zeros mean no range. A range of 5 to 0 matches nothing.
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

// One attempt: sent messages are handled; a posted message, the quit message
// or a due timer is returned. `nextDue` gets the next timer deadline (-1: none).
bool TryGet(const std::shared_ptr<ThreadQueue>& q, MSG* out, HWND hwnd, UINT lo, UINT hi,
            bool remove, int64_t& nextDue) {
  q->lastLook.store(MonotonicNs());
  // This must come before the lock: ProcessSent takes q->m itself and runs window procedures,
  // which may post to this same queue.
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
  // The quit flag is looked at only after the posted messages, so matching ones that are still
  // queued are delivered before WM_QUIT. A filter that leaves out WM_QUIT leaves the flag set.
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
      // The next period counts from now and not from the missed deadline, so late ticks merge into
      // one. With a 10 ms period due at 100 ms and fetched at 135 ms, one message is returned and
      // the next is due at 145 ms.
      if (remove) t.dueNs = now + t.periodNs;
      return true;
    }
    if (nextDue < 0 || t.dueNs < nextDue) nextDue = t.dueNs;
  }
  return false;
}

// Only looks and removes nothing. nextDue means something only when the result is false, and it
// stays -1 unless the mask has QS_TIMER.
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

}  // namespace

// Polls without sleeping until a descriptor is ready, poll fails or kSpinNs has passed. A result
// of 0 therefore tells the caller that nothing came and it may now block.
int SpinPoll(pollfd* fds, nfds_t n) {
  const int64_t end = MonotonicNs() + kSpinNs;
  for (;;) {
    int r = poll(fds, n, 0);
    if (r != 0 || MonotonicNs() >= end) return r;
  }
}

thread_local ThreadState t_state;

// Creates the calling thread's queue on first use and enters it in the process's table under p.m.
// The lock is dropped before StartServer is called.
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

// Complete: answers a sent message (reply flags kHandled, kHung, ...).
void Complete(const std::shared_ptr<SentMessage>& sm, uint32_t flags, LRESULT result) {
  // A message with a connection is answered over it. Otherwise the sender shares this object and
  // reads the result from it.
  if (sm->conn) {
    ReplyTo(sm->conn, sm->id, flags, result);
    sm->charge.Release();
    return;
  }
  sm->replyFlags = flags;
  sm->result = result;
  // Stored last, with release order, so that a sender that sees done with an acquire load also
  // sees the flags and the result.
  sm->done.store(true, std::memory_order_release);
  if (sm->senderWakeFd >= 0) {
    uint64_t one = 1;
    ssize_t w = write(sm->senderWakeFd, &one, sizeof one);
    (void)w;
  }
}

ThreadState::~ThreadState() { Release(); }

// Takes the thread out of messaging. It can run more than once, from EndThreadMessaging and again
// from the destructor, since a reset queue makes the later call return at once.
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
    // Clearing alive and taking the waiting messages happen under one lock. A sender has either
    // queued its message already and is answered below, or finds alive false in PushSent and is
    // refused, so none is left behind.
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

// The caller must hold its own reference to w, as the procedure may destroy the window while it
// runs.
LRESULT CallProc(const std::shared_ptr<WindowObj>& w, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC proc = w->proc;
  if (!proc) return DefWindowProcW(ToHwnd(w->handle), msg, wp, lp);
  return proc(ToHwnd(w->handle), msg, wp, lp);
}

// Handles every sent message waiting in this thread's queue.
void ProcessSent(const std::shared_ptr<ThreadQueue>& q) {
  for (;;) {
    std::shared_ptr<SentMessage> sm;
    {
      std::lock_guard<std::mutex> lock(q->m);
      if (q->sent.empty()) return;
      // The message is taken off the queue before it is handled, and the lock is dropped. The
      // procedure can then send, post or retrieve messages without a deadlock and without meeting
      // this message a second time.
      sm = q->sent.front();
      q->sent.pop_front();
    }
    HandleSent(sm);
  }
}

// Fails with ERROR_INVALID_THREAD_ID once Release has marked the queue dead, and with
// ERROR_NOT_ENOUGH_QUOTA at kQueueLimit. The wake comes after the lock is dropped, so the woken
// thread does not run straight into it.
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

// The sender's process id travels in lPrivate, where DispatchMessageW picks it up; 0 stands for
// this process.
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

// Sent messages stay queued because their senders need an answer, which HandleSent gives even when
// the window is not found.
void RemoveWindowTraffic(const std::shared_ptr<ThreadQueue>& q, HWND h) {
  std::lock_guard<std::mutex> lock(q->m);
  q->posted.erase(
      std::remove_if(q->posted.begin(), q->posted.end(), [&](const MSG& m) { return m.hwnd == h; }),
      q->posted.end());
  q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(),
                                 [&](const Timer& t) { return t.hwnd == h; }),
                  q->timers.end());
}

}  // namespace messaging
}  // namespace win32

using namespace win32::messaging;

// ---- queues ----------------------------------------------------------------

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // The special handle -1 names no window, so it skips the lookup. Errors return -1, which is not
  // zero, so a loop that only tests for 0 would keep running.
  if (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !FindLocal(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  auto q = MyQueue();
  for (;;) {
    // Draining comes before looking. A message pushed after the look then leaves the descriptor
    // signalled and ends the poll at once, whereas draining afterwards could swallow that wake.
    q->Drain();
    int64_t nextDue = -1;
    if (TryGet(q, msg, hwnd, filterMin, filterMax, true, nextDue))
      return msg->message == WM_QUIT ? 0 : 1;
    int timeout = -1;
    if (nextDue >= 0) {
      int64_t left = nextDue - MonotonicNs();
      // Rounded up to whole milliseconds: 1.2 ms left gives 2. Rounding down would wake the thread
      // before the timer is due and make it loop with a timeout of 0.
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
  // This also clears the signal for messages that the call may leave in the queue, which is why
  // the end of the function wakes the queue again.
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
  // A nonzero lParam only tells that the timer has a callback. The address called comes from
  // OwnTimerProc, and if that yields none, nothing runs.
  if (msg->message == WM_TIMER && msg->lParam) {
    // The callback is the thread's own; lParam may have come from anywhere.
    if (TIMERPROC proc = OwnTimerProc(msg->hwnd, msg->wParam))
      proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  LRESULT own = 0;
  // The backend is asked first. When it takes the message, its result stands and no window
  // procedure is called here.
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
  // With no handles the input result is WAIT_OBJECT_0 + 0, so this comparison means that input
  // arrived.
  return MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0
             ? TRUE
             : FALSE;
}

void PostQuitMessage(int exitCode) {
  auto q = MyQueue();
  {
    std::lock_guard<std::mutex> lock(q->m);
    // Quit is a flag and not a queued message, so a second call before WM_QUIT is fetched only
    // replaces the exit code.
    q->quit = true;
    q->quitCode = exitCode;
  }
  q->Wake();
}

BOOL InSendMessage() { return t_state.inSend > 0 ? TRUE : FALSE; }

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds,
                                  DWORD wakeMask, DWORD flags) {
  // One result slot is kept for input, which is reported as WAIT_OBJECT_0 + count, just after the
  // last handle.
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
        // With a limit of 1000 ms and a timer due in 300.4 ms, the slice is 301 ms. When it runs
        // out, the next round finds the timer due and reports input, not a timeout.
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
  // Waiting for all handles is refused outright, since the wait below ends on any one of them.
  if (waitAll) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return WAIT_FAILED;
  }
  return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, 0);
}

namespace win32 {
DWORD MessageSenderProcessId() {
  // currentSender is 0 when no message is being handled, and the answer is then this process
  // itself.
  return t_state.currentSender ? t_state.currentSender : GetCurrentProcessId();
}
}  // namespace win32

namespace win32 {
namespace detail {
// Lets a thread leave messaging before its thread_local state is destroyed. The destructor then
// finds no queue, unless MyQueue has made a new one since.
void EndThreadMessaging() { t_state.Release(); }
}  // namespace detail
}  // namespace win32
