// Host library stand-in for the launcher tests: RunProcess records what it got.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "win32.h"

// Appends one line so that the order against the reporter's lines can be checked. The returned
// 4097 would appear as exit status 1, its low eight bits, if the launcher passed it on; the tests
// expect 0.
extern "C" __attribute__((visibility("default"))) int RunProcess(HINSTANCE, LPCWSTR commandLine,
                                                                   int show) {
  const char* out = std::getenv("TESSARA_TEST_OUT");
  if (!out) return 4097;
  char cwd[4096] = {};
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  if (FILE* f = std::fopen(out, "a")) {
    std::fprintf(f, "run|%s|%d|%s\n", win32::Utf16ToUtf8(commandLine ? commandLine : u"").c_str(),
                 show, cwd);
    std::fclose(f);
  }
  return 4097;
}
