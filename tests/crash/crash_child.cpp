// A program that installs the engine's crash handler and then crashes on
// purpose in the way its first argument names; the second is the dump folder.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

#include "crash/crash_hook.h"
#include "exception/exception_handler.h"

namespace {

int otherFilter(const tyxcrash::CrashContext*) { return 0; }

[[noreturn]] void writeNull() {
  volatile int* p = nullptr;
  *p = 1;
  __builtin_unreachable();
}

void crash(const std::string& mode) {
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
  installExceptionHandler();
  ExceptionHandler::instance().setDumpPath(argv[2]);
  crash(argv[1]);
  return 3;  // not crashed
}
