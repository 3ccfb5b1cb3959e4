// Timers of a thread's queue (WM_TIMER is made when the queue is read).
#include <algorithm>

#include "messaging.h"
#include "win32/window.h"

using win32::detail::MonotonicNs;

namespace win32 {
namespace messaging {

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

}  // namespace messaging
}  // namespace win32

using namespace win32::messaging;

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
