/*
 * A detached thread takes the termination signals with sigwait, so they are handled in ordinary
 * code that may lock and print. It shares the signal number and the cancel action with main under
 * one mutex, held for a whole step or cancel call. A signal is therefore handled either before a
 * step, which then does not run, or after it.
 */
#include "app/interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

std::mutex g_mutex;
std::function<void()> g_cancel;
std::atomic<int> g_signal{0};

// How long a cancelled export may take to discard its file and let main end.
constexpr auto kCancelGrace = std::chrono::seconds(20);

sigset_t watchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

// _exit skips exit handlers and static destructors, which could otherwise run while other threads
// still use those objects.
[[noreturn]] void endNow(int signal) {
  std::fprintf(stderr, "exit code:%d\n", 128 + signal);
  std::fflush(stderr);
  ::_exit(128 + signal);
}

void watch() {
  const sigset_t set = watchedSignals();
  int signal = 0;
  while (sigwait(&set, &signal) != 0) {
  }
  std::function<void()> cancel;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_signal.store(signal);
    cancel = g_cancel;
    std::fprintf(stderr, "interrupted by signal %d (%s): %s\n", signal, strsignal(signal),
                 cancel ? "the export is cancelled and its file discarded"
                        : "nothing was exported");
    std::fflush(stderr);
    // Ends the process with the mutex still held, so main cannot begin a step meanwhile.
    if (!cancel) endNow(signal);
    cancel();
  }
  // main ends the run once the export reports the cancellation; should it
  // not, the process still ends.
  std::this_thread::sleep_for(kCancelGrace);
  std::lock_guard<std::mutex> lock(g_mutex);
  endNow(signal);
}

}  // namespace

void installInterruptWatch() {
  const sigset_t set = watchedSignals();
  // Must come before the thread is created: it inherits this mask, and sigwait needs the signals
  // blocked.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(watch).detach();
}

bool runUninterrupted(const std::function<void()>& step, std::function<void()> cancel) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_signal.load() != 0) return false;
  // The step must not call runUninterrupted itself, as the mutex is not recursive.
  if (step) step();
  // Set under the same lock as the step, so a signal that arrives during the step finds the new
  // action.
  g_cancel = std::move(cancel);
  return true;
}

int interruptSignal() { return g_signal.load(); }
