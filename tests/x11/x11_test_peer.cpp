// Helper process of the x11 tests: "child <parent hwnd> x y w h rrggbb"
// makes a child window of a window of the test process and paints it in
// one colour; prints "ready <hwnd>", then "destroyed" when the window went.
// "dropchild" with the same arguments also takes dropped files and prints
// "drop <x>,<y> <path>|<path>..." for each drop.
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "win32.h"

namespace {

COLORREF g_color = 0;
bool g_destroyed = false;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (cairo_t* cr = win32::DcCairo(hdc)) {
        cairo_set_source_rgb(cr, GetRValue(g_color) / 255.0, GetGValue(g_color) / 255.0,
                             GetBValue(g_color) / 255.0);
        cairo_paint(cr);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_DESTROY:
      g_destroyed = true;
      return 0;
    case WM_DROPFILES: {
      HDROP drop = reinterpret_cast<HDROP>(wp);
      POINT at{0, 0};
      DragQueryPoint(drop, &at);
      std::string line = "drop " + std::to_string(at.x) + "," + std::to_string(at.y) + " ";
      const UINT n = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
      for (UINT i = 0; i < n; ++i) {
        char16_t path[MAX_PATH];
        DragQueryFileW(drop, i, path, MAX_PATH);
        line += (i ? "|" : "") + win32::Utf16ToUtf8(path);
      }
      DragFinish(drop);
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string role = argc == 8 ? argv[1] : "";
  if (role != "child" && role != "dropchild") return 2;
  HWND parent = reinterpret_cast<HWND>(std::strtoull(argv[2], nullptr, 10));
  const unsigned long rgb = std::strtoul(argv[7], nullptr, 16);
  g_color = RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"X11PeerChild";
  RegisterClassExW(&wc);
  HWND hwnd = CreateWindowExW(0, u"X11PeerChild", u"", WS_CHILD | WS_VISIBLE, std::atoi(argv[3]),
                              std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), parent,
                              nullptr, nullptr, nullptr);
  if (!hwnd) return 3;
  if (role == "dropchild") DragAcceptFiles(hwnd, TRUE);
  std::printf("ready %lu\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(hwnd)));
  std::fflush(stdout);
  MSG m;
  const ULONGLONG end = GetTickCount64() + 30000;
  while (!g_destroyed && GetTickCount64() < end) {
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  std::printf("%s\n", g_destroyed ? "destroyed" : "timeout");
  std::fflush(stdout);
  return g_destroyed ? 0 : 1;
}
