// The run-time library's start-up of a windowed program: wWinMain gets the
// command line after the program's name, as the system's start-up gives it.
#include "win32.h"

int wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);

namespace {

// The text after the program name: a quoted name ends at its closing quote,
// else at the first blank; the blanks after it are skipped.
LPWSTR AfterProgramName(LPWSTR line) {
  LPWSTR p = line;
  if (*p == u'"') {
    ++p;
    while (*p && *p != u'"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != u' ' && *p != u'\t') ++p;
  }
  while (*p == u' ' || *p == u'\t') ++p;
  return p;
}

}  // namespace

int main() {
  static CString line(GetCommandLineW());
  LPWSTR text = line.GetBuffer();
  return wWinMain(GetModuleHandleW(nullptr), nullptr, AfterProgramName(text), SW_SHOWNORMAL);
}
