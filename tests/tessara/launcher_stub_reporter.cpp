// Crash reporter stand-in for the launcher tests: records its two calls.
#include <cstdio>
#include <cstdlib>

namespace {
void Note(const char* what) {
  const char* out = std::getenv("TESSARA_TEST_OUT");
  if (!out) return;
  if (FILE* f = std::fopen(out, "a")) {
    std::fprintf(f, "%s\n", what);
    std::fclose(f);
  }
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int Initialize() {
  Note("reporter|Initialize");
  return 0;
}
extern "C" __attribute__((visibility("default"))) int OnExiting() {
  Note("reporter|OnExiting");
  return 0;
}
