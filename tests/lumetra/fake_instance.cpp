// Stands in for a running Lumetra in the single-instance tests.
//   mutex   holds the instance mutex, makes no window
//   window  holds the mutex and a main window that prints each WM_COPYDATA
//           as "copydata <tag> <bytes> <text>"
//   hung    as window, but never looks at its queue
// Each prints "ready" once set up, then runs until killed.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "win32.h"

namespace {

LRESULT Procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    std::u16string text;
    if (data->lpData && data->cbData >= 2)
      text.assign(static_cast<const char16_t*>(data->lpData), data->cbData / 2 - 1);
    std::printf("copydata %lu %u %s\n", static_cast<unsigned long>(data->dwData), data->cbData,
                win32::Utf16ToUtf8(text).c_str());
    std::fflush(stdout);
    return TRUE;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  HANDLE mutex = CreateMutexW(nullptr, TRUE, u"Halvo_SELVANE_MUTEX_");
  if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) return 3;
  if (mode != "mutex") {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Procedure;
    wc.lpszClassName = u"HalvoSelvaneMainWnd";
    RegisterClassExW(&wc);
    if (!CreateWindowExW(0, u"HalvoSelvaneMainWnd", nullptr, WS_POPUP, 0, 0, 10, 10, nullptr,
                         nullptr, nullptr, nullptr))
      return 4;
    if (FARPROC allow = GetProcAddress(LoadLibraryW(u"user32.dll"), "ChangeWindowMessageFilter"))
      reinterpret_cast<BOOL (*)(UINT, DWORD)>(reinterpret_cast<void (*)()>(allow))(WM_COPYDATA, 1);
  }
  std::printf("ready\n");
  std::fflush(stdout);
  if (mode != "window") {
    for (;;) pause();
  }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
