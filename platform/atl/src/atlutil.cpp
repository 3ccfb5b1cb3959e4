// Control blocks of pool threads and their termination (POSIX cancellation).
#include "atlutil.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ATL {
namespace detail {

struct PoolThread {
  std::mutex m;
  std::condition_variable cv;
  pthread_t thread{};
  bool started = false;
  bool ended = false;
  std::atomic<int> refs{1};
};

PoolThread* NewPoolThread() { return new PoolThread; }

void AddRefPoolThread(PoolThread* t) { t->refs.fetch_add(1); }

void ReleasePoolThread(PoolThread* t) {
  if (t && t->refs.fetch_sub(1) == 1) delete t;
}

void PoolThreadStarted(PoolThread* t) {
  std::lock_guard<std::mutex> lock(t->m);
  t->thread = pthread_self();
  t->started = true;
  t->cv.notify_all();
}

void PoolThreadEnded(PoolThread* t) {
  std::lock_guard<std::mutex> lock(t->m);
  // A cancel that comes from now on must not act in the layer's thread exit.
  int old = 0;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old);
  t->ended = true;
  t->cv.notify_all();
}

bool TerminatePoolThread(PoolThread* t, DWORD waitMs) {
  std::unique_lock<std::mutex> lock(t->m);
  const auto limit = std::chrono::milliseconds(waitMs);
  if (!t->cv.wait_for(lock, limit, [t] { return t->started || t->ended; })) return false;
  if (t->ended) return true;
  // Still running: the pool never releases the control block of a running
  // thread, and the thread holds its own reference, so `thread` is alive here.
  pthread_cancel(t->thread);
  return t->cv.wait_for(lock, limit, [t] { return t->ended; });
}

}  // namespace detail
}  // namespace ATL
