// Without a display windows keep their state and geometry: show states,
// placement, monitors, painting into nothing, the process's own clipboard.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>

#include "x11_session.h"
#include "x11_test_window.h"

namespace x11test {
namespace {

// The test session (x11_session.cpp) starts without DISPLAY.
TEST(X11Headless, ShowStatesAndGeometryAreKept) {
  Look look;
  HWND hwnd = MakeWindow(&look, WS_POPUP, 100, 80, 200, 150);
  ASSERT_TRUE(hwnd);
  Clear();
  // ShowWindow returns whether the window was visible before, so the first show gives FALSE.
  EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(GetActiveWindow(), hwnd);
  EXPECT_EQ(GetFocus(), hwnd);
  ShowWindow(hwnd, SW_MAXIMIZE);
  RECT r;
  GetWindowRect(hwnd, &r);
  // A RECT holds edges, not sizes: 100 + 200 = 300 and 80 + 150 = 230.
  const RECT full{0, 0, 1920, 1080}, normal{100, 80, 300, 230};
  EXPECT_TRUE(EqualRect(&r, &full));
  Rec size;
  ASSERT_TRUE(Last(WM_SIZE, &size, hwnd));
  EXPECT_EQ(size.wp, static_cast<WPARAM>(SIZE_MAXIMIZED));
  ShowWindow(hwnd, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(hwnd));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  // The window was maximized before it was minimized, so the first restore leads back to maximized
  // and only the second to the normal rectangle.
  ShowWindow(hwnd, SW_RESTORE);
  EXPECT_TRUE(IsZoomed(hwnd));
  ShowWindow(hwnd, SW_RESTORE);
  GetWindowRect(hwnd, &r);
  EXPECT_TRUE(EqualRect(&r, &normal));
  ShowWindow(hwnd, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(hwnd));

  // Painting works and shows nothing; no WM_PAINT is made up.
  InvalidateRect(hwnd, nullptr, TRUE);
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, hwnd, WM_PAINT, WM_PAINT, PM_REMOVE));
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  ASSERT_TRUE(hdc);
  // rcPaint is in client coordinates: the whole 200 wide client area was invalidated, so its right
  // edge is 200, not 300.
  EXPECT_EQ(ps.rcPaint.right, 200);
  EXPECT_NE(win32::DcCairo(hdc), nullptr);
  EXPECT_TRUE(EndPaint(hwnd, &ps));

  // A child's rectangle is in screen coordinates.
  HWND child = MakeWindow(&look, WS_CHILD, 10, 20, 50, 40, hwnd);
  GetWindowRect(child, &r);
  // The child's 10, 20 counts from the parent's corner at 100, 80, which gives 110, 100; its size
  // of 50 x 40 then gives 160, 140.
  const RECT inScreen{110, 100, 160, 140};
  EXPECT_TRUE(EqualRect(&r, &inScreen));
  POINT p{0, 0};
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, 110);
  DestroyWindow(hwnd);
  EXPECT_FALSE(IsWindow(child));
}

TEST(X11Headless, MonitorsMetricsAndClipboard) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  // The point lies outside the 1920 x 1080 screen, so the flag decides: the nearest monitor here,
  // none with MONITOR_DEFAULTTONULL below.
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{5000, 5000}, MONITOR_DEFAULTTONEAREST), &mi));
  EXPECT_EQ(mi.rcWork.right, 1920);
  EXPECT_EQ(mi.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_EQ(MonitorFromPoint(POINT{5000, 5000}, MONITOR_DEFAULTTONULL), nullptr);
  RECT work;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.bottom, 1080);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
  EXPECT_EQ(GetDpiForSystem(), 96u);

  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  const char text[] = "caf\xC3\xA9";
  // sizeof counts the closing NUL, which CF_TEXT needs to mark the end of the text.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
  std::memcpy(GlobalLock(h), text, sizeof text);
  GlobalUnlock(h);
  // On success the clipboard owns h, so the test must not free it.
  ASSERT_TRUE(SetClipboardData(CF_TEXT, h));
  EXPECT_EQ(GetClipboardData(CF_TEXT), h);
  // Only CF_TEXT was set; the wide text is converted from it, and the bytes C3 A9 are expected to
  // become one character.
  HANDLE wide = GetClipboardData(CF_UNICODETEXT);
  ASSERT_TRUE(wide);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(wide))), u"caf\u00e9");
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr) << "closed";

  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = MakeWindow(nullptr, WS_POPUP, 0, 0, 10, 10);
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &nid)) << "no tray without a display";
  DestroyWindow(nid.hWnd);
}

}  // namespace
}  // namespace x11test
