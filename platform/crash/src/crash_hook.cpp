/*
 * Catches fatal signals, shows the crash to the current filter and then lets the process die of
 * the same signal. Installation runs once; std::terminate is routed through abort, so it reaches
 * the same signal handler. Atomics hold the filter, its lock and the id of the first crashing
 * thread, because other threads keep running and may crash meanwhile. The handler runs on the
 * alternate stack of the thread it interrupts, so each further thread has to set up its own.
 */
#include "crash/crash_hook.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

namespace tyxcrash {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAltStackSize = 256 * 1024;

std::atomic<CrashFilter> gFilter{nullptr};
std::atomic<bool> gLocked{false};
std::atomic<pid_t> gHandlingThread{0};
std::once_flag gInstallOnce;
bool gInstalled = false;

// The main thread's alternate stack; other threads get theirs from the heap.
alignas(16) char gMainAltStack[kAltStackSize];

// Per-thread alternate stack, freed when the thread ends.
struct ThreadAltStack {
  void* memory = nullptr;
  ~ThreadAltStack() {
    if (!memory) return;
    stack_t off{};
    // Disabled before the free, so that no signal is delivered onto released memory.
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    std::free(memory);
  }
};
thread_local ThreadAltStack tAltStack;

bool setAltStack(void* memory, size_t size) {
  stack_t ss{};
  ss.ss_sp = memory;
  ss.ss_size = size;
  ss.ss_flags = 0;
  return sigaltstack(&ss, nullptr) == 0;
}

void restoreDefault(int signo) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(signo, &sa, nullptr);
}

uint64_t instructionOf(const ucontext_t* uc) {
#if defined(__x86_64__)
  return uc ? static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]) : 0;
#else
#error "the crash hook supports x86-64 only"
#endif
}

void onFatalSignal(int signo, siginfo_t* info, void* uctx) {
  const pid_t self = currentThreadId();
  pid_t expected = 0;
  // The first crashing thread swaps its id in for 0 and runs the filter. If the swap fails,
  // expected holds the id already there: a different id means wait, the thread's own id means it
  // crashed again during the filter, which is then skipped.
  if (gHandlingThread.compare_exchange_strong(expected, self)) {
    CrashFilter filter = gFilter.load();
    if (filter) {
      CrashContext crash;
      crash.signo = signo;
      crash.info = info;
      crash.context = static_cast<const ucontext_t*>(uctx);
      crash.threadId = self;
      crash.instructionAddress = instructionOf(crash.context);
      bool hasAddress = signo == SIGSEGV || signo == SIGBUS || signo == SIGFPE || signo == SIGILL;
      crash.faultAddress =
          hasAddress && info ? reinterpret_cast<uint64_t>(info->si_addr) : crash.instructionAddress;
      filter(&crash);
    }
  } else if (expected != self) {
    // Another thread is handling a crash and will end the process: wait for it.
    for (;;) pause();
  }
  // The process ends with the signal's default action: a fault re-runs the
  // faulting instruction, a sent signal is raised again.
  restoreDefault(signo);
  // si_code is 0 or less for signals sent by kill or tgkill, and returning would not repeat those.
  // signo is blocked while the handler runs, so the signal raised here takes effect on return.
  if (!info || info->si_code <= 0 || signo == SIGABRT) syscall(SYS_tgkill, getpid(), self, signo);
}

[[noreturn]] void onTerminate() { std::abort(); }

void installOnce() {
  if (!setAltStack(gMainAltStack, sizeof(gMainAltStack))) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sa_sigaction = onFatalSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  // Holds back the other fatal signals on this thread while the handler runs.
  for (int s : kSignals) sigaddset(&sa.sa_mask, s);
  for (int s : kSignals) {
    if (sigaction(s, &sa, nullptr) != 0) return;
  }
  std::set_terminate(onTerminate);
  gInstalled = true;
}

}  // namespace

pid_t currentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

bool installCrashHook() {
  // A failed installOnce still counts as done, so later calls return false without trying again.
  std::call_once(gInstallOnce, installOnce);
  return gInstalled;
}

bool installThreadAltStack() {
  if (tAltStack.memory) return true;
  void* memory = std::malloc(kAltStackSize);
  if (!memory) return false;
  if (!setAltStack(memory, kAltStackSize)) {
    std::free(memory);
    return false;
  }
  tAltStack.memory = memory;
  return true;
}

CrashFilter setUnhandledCrashFilter(CrashFilter filter) {
  if (gLocked.load()) return nullptr;
  return gFilter.exchange(filter);
}

void lockUnhandledCrashFilter() { gLocked.store(true); }

bool crashFilterLocked() { return gLocked.load(); }

}  // namespace tyxcrash
