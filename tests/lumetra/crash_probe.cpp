// Loads the crash reporter beside it, calls "Initialize" and then crashes;
// with "exiting" it calls "OnExiting" first. Prints its pid before the crash.
#include <cstdio>
#include <cstring>
#include <csignal>

#include "win32.h"

int main(int argc, char** argv) {
  HMODULE reporter = LoadLibraryW(u"Ruvex64.dll");
  if (!reporter) return 2;
  auto call = [reporter](const char* name) {
    FARPROC f = GetProcAddress(reporter, name);
    if (f) reinterpret_cast<void (*)()>(reinterpret_cast<void (*)()>(f))();
    return f != nullptr;
  };
  if (!call("Initialize")) return 3;
  if (argc > 1 && std::strcmp(argv[1], "exiting") == 0 && !call("OnExiting")) return 4;
  std::printf("%lu\n", static_cast<unsigned long>(GetCurrentProcessId()));
  std::fflush(stdout);
  std::raise(SIGSEGV);
  return 0;
}
