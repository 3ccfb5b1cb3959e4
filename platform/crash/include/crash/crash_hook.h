// The process-wide hook for crashes nothing handles: fatal signals (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) on an alternate stack, and a terminate
// handler that ends in SIGABRT. The filter runs on the crashing thread inside
// the signal handler, so it may use async-signal-safe calls only.
#pragma once

#include <sys/types.h>
#include <ucontext.h>

#include <csignal>
#include <cstdint>

namespace tyxcrash {

// What the filter learns about a crash. Valid only during the filter call.
struct CrashContext {
  int signo = 0;
  const siginfo_t* info = nullptr;
  const ucontext_t* context = nullptr;  // registers of the crashing thread
  pid_t threadId = 0;
  uint64_t instructionAddress = 0;  // where the thread was stopped
  uint64_t faultAddress = 0;        // si_addr for SEGV, BUS, FPE, ILL; else the instruction
};

// Returns the filter's verdict; the process ends whatever it returns.
using CrashFilter = int (*)(const CrashContext* crash);

// Installs the signal handlers and the terminate handler once per process and
// gives the calling thread an alternate signal stack. Returns false when a
// handler could not be installed.
bool installCrashHook();

// Gives the calling thread its own alternate signal stack (a stack overflow
// on a thread without one cannot be caught). The stack lives until the thread
// ends. Returns false when it could not be set.
bool installThreadAltStack();

// Makes `filter` the one called on a crash; returns the previous filter.
// Once the filter is locked, returns null and changes nothing.
CrashFilter setUnhandledCrashFilter(CrashFilter filter);

// Locks the current filter in place for the rest of the process.
void lockUnhandledCrashFilter();

// True once lockUnhandledCrashFilter ran.
bool crashFilterLocked();

// The kernel thread id of the calling thread (async-signal-safe).
pid_t currentThreadId();

}  // namespace tyxcrash
