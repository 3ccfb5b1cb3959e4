// Sending and posting to windows and threads of this and other processes.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "messaging.h"
#include "win32/kernel.h"
#include "win32/window.h"
#include "window_directory.h"
#include "wire.h"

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

namespace win32 {
namespace messaging {
namespace {

// ---- waiting for an answer -------------------------------------------------

// Waits until done() or the deadline, handling messages sent to this thread
// unless `block`; also reads answers from `conn` when given. Returns false on
// time-out or when the connection broke (`broken` set).
bool WaitForAnswer(const std::shared_ptr<ThreadQueue>& q, const std::function<bool()>& done,
                   int64_t deadline, bool block, Connection* conn, uint64_t waitId, bool& broken) {
  broken = false;
  for (;;) {
    // The order is drain, handle, test, then sleep. A wake that comes in after the drain still
    // ends the poll below, so a completion between the test and the sleep is not lost.
    q->Drain();
    // Two threads sending to each other would otherwise wait forever, each for a message the other
    // never handles. With `block` the caller accepts that nothing sent to it runs until the wait
    // ends.
    if (!block) ProcessSent(q);
    if (done()) return true;
    if (conn) {
      // The answer may be here before this call reads anything: a procedure run by ProcessSent can
      // send on the same connection, and its inner wait stores the answers of outer sends too.
      auto it = t_state.replies.find(waitId);
      if (it != t_state.replies.end()) return true;
    }
    int timeout = -1;
    if (deadline >= 0) {
      int64_t left = deadline - MonotonicNs();
      if (left <= 0) return false;
      // Rounded up to whole milliseconds, so the last fraction sleeps instead of spinning with a
      // timeout of 0: 1500000 ns left gives 2 ms, and 1 ns gives 1 ms.
      timeout = static_cast<int>((left + 999999) / 1000000);
    }
    pollfd fds[2] = {{q->wakeFd, POLLIN, 0}, {conn ? conn->fd : -1, POLLIN, 0}};
    int r = SpinPoll(fds, conn ? 2 : 1);
    if (r == 0) {
      WaitingForInput w(*q);
      r = poll(fds, conn ? 2 : 1, timeout);
    }
    // An interrupted poll goes round again, and the time left is computed afresh from the fixed
    // deadline.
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
      // Looked at before the status, so a peer that answered and then closed the connection still
      // counts as having answered.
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
  // A null record fails, and so does a size without data. A size of 0 is valid with any pointer
  // and gives a payload of dwData alone.
  if (!cds || (cds->cbData && !cds->lpData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (cds->cbData > limit) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  // dwData is widened to 64 bits, so the data starts at offset 8; 5 bytes of data make a payload
  // of 13.
  uint64_t data = cds->dwData;
  payload.resize(sizeof data + cds->cbData);
  std::memcpy(payload.data(), &data, sizeof data);
  if (cds->cbData) std::memcpy(payload.data() + sizeof data, cds->lpData, cds->cbData);
  return true;
}

// Takes one of three ways: a direct call for a window of this thread, a shared SentMessage for
// another thread of the process, a frame for another process. On false, `result` is 0 and the
// reason is in the last error.
bool SendCore(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT flags, DWORD timeoutMs,
              LRESULT& result) {
  result = 0;
  // -1 stands for no limit. The cast comes before the multiplication because 5000 ms is already
  // 5000000000 ns, too much for 32 bits. A timeout of 0 still gets one pass through the checks in
  // WaitForAnswer.
  const int64_t deadline =
      timeoutMs == INFINITE ? -1 : MonotonicNs() + static_cast<int64_t>(timeoutMs) * 1000000;
  const uint32_t h = FromHwnd(hwnd);
  auto q = MyQueue();
  if (auto w = FindLocal(hwnd)) {
    // Queueing to the own thread would make it wait for itself, so the procedure is called
    // directly; the timeout and the flags have no effect here.
    if (w->queue == q) {
      // Saved and put back because calls nest: this may run inside the handling of a message that
      // came from another process.
      DWORD saved = t_state.currentSender;
      t_state.currentSender = GetCurrentProcessId();
      result = CallProc(w, msg, wp, lp);
      t_state.currentSender = saved;
      return true;
    }
    // Shared by both threads, so a sender that times out can return while the receiver still works
    // on the message. The reference to `q` keeps the queue behind senderWakeFd alive for the same
    // reason.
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
    // Tested before the push, so a message refused for a hung receiver is never queued and cannot
    // run later.
    if ((flags & SMTO_ABORTIFHUNG) && w->queue->Hung()) {
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    if (!PushSent(w->queue, sm)) return false;
    bool broken = false;
    // The acquire load keeps the reads of replyFlags and result below from moving ahead of the
    // test of `done`.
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
  // The second attempt covers a stale record or a connection that broke since its last use.
  // Failures before the whole frame is written lead to it; once a frame is out, the message is not
  // sent again.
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
      // The start time tells the recorded process from a later one with the same pid. The shared
      // record goes only when that process is dead; one that merely does not answer keeps its
      // windows.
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
    // After a failed write the peer may hold part of a frame, so the connection cannot be used
    // again. Resending cannot run the message twice, since the reader delivers complete frames
    // only.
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
    // Must be listed before the wait, which keeps only answers whose id is in `waiting`. Taking
    // the id off afterwards makes a late answer fall away instead of piling up in `replies`.
    t_state.waiting.push_back(id);
    bool ok = WaitForAnswer(
        q, [] { return false; }, deadline, (flags & SMTO_BLOCK) != 0, conn.get(), id, broken);
    t_state.waiting.erase(std::find(t_state.waiting.begin(), t_state.waiting.end(), id));
    if (!ok) {
      // No second attempt here: the peer may already have run the message before the connection
      // broke.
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
    // The peer answers without flags when it has no queue for the window, so the remembered record
    // is dropped and the next send looks the window up again.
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

}  // namespace
}  // namespace messaging
}  // namespace win32

using namespace win32::messaging;

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The lParam points to memory of the sender, which is free to release it as soon as a post
  // returns.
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
    // Waits up to five seconds while the socket is full. TRUE means the frame was written, not
    // that the peer queued it: its filter may still drop the message.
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
    // The copied pointer keeps the queue alive once the lock is released, so the push runs without
    // holding the process-wide mutex.
    if (it != p.queues.end()) q = it->second;
  }
  if (q) return PushPosted(q, MakeMsg(nullptr, msg, wParam, lParam, 0)) ? TRUE : FALSE;
  // A thread of another process: its process id is the thread group id.
  int pid = 0;
  std::ifstream status("/proc/" + std::to_string(threadId) + "/status");
  // A line such as "Tgid: 1234" gives 1234, as atoi skips the white space. For an unknown thread
  // the file does not open, the loop never runs and pid stays 0.
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, 5, "Tgid:") == 0) pid = std::atoi(line.c_str() + 5);
  }
  // A thread of this process that gets here has no queue in the table, so there is nothing to post
  // to.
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
  // The outcome is dropped: a caller sees 0 both for a failure and for a procedure that returned
  // 0, and only the last error can tell them apart.
  SendCore(hwnd, msg, wParam, lParam, SMTO_NORMAL, INFINITE, r);
  return r;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeout, DWORD_PTR* result) {
  LRESULT r = 0;
  bool ok = SendCore(hwnd, msg, wParam, lParam, flags, timeout, r);
  // Written on failure too, and is then 0.
  if (result) *result = static_cast<DWORD_PTR>(r);
  return ok ? 1 : 0;
}
