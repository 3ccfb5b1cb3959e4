// A program that installs the engine's crash handler and then crashes on
// purpose in the way its first argument names; the second is the dump folder.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "crash/crash_hook.h"
#include "exception/exception_handler.h"

namespace {

int otherFilter(const tyxcrash::CrashContext*) { return 0; }

[[noreturn]] void writeNull() {
  volatile int* p = nullptr;
  *p = 1;
  __builtin_unreachable();
}

// Deep recursion until the stack runs out; the buffer keeps each frame large.
volatile int gDepthLimit = 1 << 30;
int recurse(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth >= gDepthLimit) return frame[0];
  return recurse(depth + 1) + frame[0];
}

void crash(const std::string& mode) {
  if (mode == "overflow") std::printf("%d\n", recurse(0));
  if (mode == "segv") writeNull();
  if (mode == "abort") std::abort();
  if (mode == "terminate") throw std::runtime_error("nobody catches this");
  if (mode == "fpe") {
    volatile int zero = 0;
    volatile int seven = 7;
    volatile int r = seven / zero;
    (void)r;
  }
  if (mode == "ill") __builtin_trap();
  if (mode == "libc") {
    const char* volatile p = nullptr;
    std::printf("%zu\n", std::strlen(p));
  }
  if (mode == "nowhere") {
    void (*volatile fn)() = reinterpret_cast<void (*)()>(0x10);
    fn();
  }
  if (mode == "thread") {
    std::thread t([] {
      tyxcrash::installThreadAltStack();
      writeNull();
    });
    t.join();
  }
  if (mode == "two-threads") {
    std::thread a([] { writeNull(); });
    std::thread b([] { writeNull(); });
    a.join();
    b.join();
  }
  if (mode == "replaced-filter") {
    if (tyxcrash::setUnhandledCrashFilter(otherFilter) != nullptr) return;
    writeNull();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  if (std::string(argv[1]) == "start") {
    // A healthy start: the engine's one call, then time for the background send.
    installCrashHandler(argv[2]);
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (access((std::string(argv[2]) + "/sent").c_str(), F_OK) == 0) break;
    }
    return 0;
  }
  installExceptionHandler();
  ExceptionHandler::instance().setDumpPath(argv[2]);
  crash(argv[1]);
  return 3;  // not crashed
}
