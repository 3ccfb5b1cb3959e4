// Windows on the display: position, size and picture on screen, moves and
// show states by calls and by the user, with the messages each one sends.
#include <gtest/gtest.h>

#include "x11_session.h"
#include "x11_test_window.h"

namespace x11test {
namespace {

// COLORREF keeps red in its lowest byte, while screenshot pixels have it highest: RGB(255, 0, 0)
// is 0x0000ff and becomes 0xff0000.
uint32_t Rgb(COLORREF c) {
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

class X11Window : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartDisplay());
    Clear();
  }
  void TearDown() override {
    // The check skips windows that are already gone, and also a null handle from a creation that
    // failed.
    for (HWND h : made_)
      if (IsWindow(h)) DestroyWindow(h);
    Pump(50);
  }
  HWND Make(const Look* look, int x, int y, int w, int h, DWORD style = WS_POPUP | WS_VISIBLE) {
    HWND hwnd = MakeWindow(look, style, x, y, w, h);
    made_.push_back(hwnd);
    return hwnd;
  }
  // Shows the window and waits until it painted.
  void ShowPainted(HWND hwnd) {
    // Counted before the window is shown, because the paint can already happen inside the two
    // calls that follow.
    const int before = Count(WM_PAINT, hwnd);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    EXPECT_TRUE(PumpUntil([&] { return Count(WM_PAINT, hwnd) > before; }));
    Pump(80);
  }
  // Every pixel of the rectangle shows the picture, and the ring of 3 pixels
  // around it shows the background.
  void ExpectPictureAt(const Look& look, const RECT& r, const char* what) {
    Shot shot;
    ASSERT_TRUE(Screenshot(&shot, TempDir() + "/" + what + ".png"));
    // The bottom right pixel of the 1280 x 800 screen serves as the background colour, so a window
    // under test must not cover it unless it fills the screen and leaves no ring to compare.
    const uint32_t background = shot.At(1279, 799);
    const int w = r.right - r.left, h = r.bottom - r.top;
    int wrong = 0;
    for (int y = r.top - 3; y < r.bottom + 3; ++y) {
      for (int x = r.left - 3; x < r.right + 3; ++x) {
        // For a window at the screen edge part of the ring is outside the picture. A maximized
        // window has no ring left at all.
        if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
        const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        const uint32_t want =
            inside ? Rgb(PictureAt(look, x - r.left, y - r.top, w, h)) : background;
        // Every wrong pixel is counted, but only the first five are reported one by one.
        if (shot.At(x, y) != want && wrong++ < 5)
          ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex
                        << shot.At(x, y) << ", want " << want;
      }
    }
    EXPECT_EQ(wrong, 0) << what;
  }
  std::vector<HWND> made_;
};

TEST_F(X11Window, AppearsAtItsPlaceWithItsPicture) {
  Look look;
  // Created without WS_VISIBLE, so that the later ShowWindow is a real change and sends
  // WM_SHOWWINDOW.
  HWND hwnd = Make(&look, 100, 80, 200, 150, WS_POPUP);
  ShowPainted(hwnd);
  ExpectPictureAt(look, RECT{100, 80, 300, 230}, "appears");
  Rec r;
  ASSERT_TRUE(Last(WM_SHOWWINDOW, &r, hwnd));
  EXPECT_EQ(r.wp, static_cast<WPARAM>(TRUE));
  EXPECT_GE(Count(WM_ACTIVATE, hwnd), 1);
  EXPECT_EQ(GetActiveWindow(), hwnd);
  EXPECT_EQ(GetFocus(), hwnd);
  EXPECT_EQ(GetForegroundWindow(), hwnd);
  POINT p{0, 0};
  ClientToScreen(hwnd, &p);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 80);
}

TEST_F(X11Window, MovedAndSizedByCalls) {
  Look look;
  HWND hwnd = Make(&look, 100, 80, 200, 150, WS_POPUP);
  ShowPainted(hwnd);
  Clear();
  MoveWindow(hwnd, 400, 300, 260, 120, TRUE);
  Rec r;
  // Nothing is pumped between the call and these checks, so both messages have to arrive while
  // MoveWindow runs.
  ASSERT_TRUE(Last(WM_MOVE, &r, hwnd));
  EXPECT_EQ(r.lp, MAKELONG(400, 300));
  ASSERT_TRUE(Last(WM_SIZE, &r, hwnd));
  EXPECT_EQ(r.wp, static_cast<WPARAM>(SIZE_RESTORED));
  EXPECT_EQ(r.lp, MAKELONG(260, 120));
  InvalidateRect(hwnd, nullptr, TRUE);
  EXPECT_TRUE(PumpUntil([&] { return Count(WM_PAINT, hwnd) > 0; }));
  Pump(80);
  ExpectPictureAt(look, RECT{400, 300, 660, 420}, "moved");
  Clear();
  // SWP_NOSIZE makes the two zeros count for nothing: the size stays 260 x 120 and only WM_MOVE
  // may come.
  SetWindowPos(hwnd, HWND_TOP, 50, 60, 0, 0, SWP_NOSIZE);
  EXPECT_EQ(Count(WM_MOVE, hwnd), 1);
  EXPECT_EQ(Count(WM_SIZE, hwnd), 0);
  Pump(80);
  ExpectPictureAt(look, RECT{50, 60, 310, 180}, "repositioned");
  RECT wr, cr;
  GetWindowRect(hwnd, &wr);
  GetClientRect(hwnd, &cr);
  const RECT want{50, 60, 310, 180};
  EXPECT_TRUE(EqualRect(&wr, &want));
  // The client area is as large as the window, since this popup has no frame.
  EXPECT_EQ(cr.right, 260);
  EXPECT_EQ(cr.bottom, 120);
}

struct ShowStep {
  int cmd;
  WPARAM sizeKind;  // WM_SIZE's wParam expected, or 99 for none
  RECT rect;        // the window rectangle afterwards
  bool onScreen;
  BOOL iconic, zoomed;
};

TEST_F(X11Window, ShowStatesByCalls) {
  Look look;
  HWND hwnd = Make(&look, 100, 80, 200, 150, WS_POPUP);
  ShowPainted(hwnd);
  const RECT normal{100, 80, 300, 230}, full{0, 0, 1280, 800};
  // The order matters, as each step starts from the state the one before it left. After maximize
  // and minimize, the first restore has to lead back to maximized and only the second to the
  // normal rectangle.
  const ShowStep steps[] = {
      {SW_MINIMIZE, SIZE_MINIMIZED, normal, false, TRUE, FALSE},
      {SW_RESTORE, SIZE_RESTORED, normal, true, FALSE, FALSE},
      {SW_MAXIMIZE, SIZE_MAXIMIZED, full, true, FALSE, TRUE},
      {SW_MINIMIZE, SIZE_MINIMIZED, full, false, TRUE, FALSE},
      {SW_RESTORE, SIZE_MAXIMIZED, full, true, FALSE, TRUE},
      {SW_RESTORE, SIZE_RESTORED, normal, true, FALSE, FALSE},
      {SW_HIDE, 99, normal, false, FALSE, FALSE},
      {SW_SHOWNORMAL, 99, normal, true, FALSE, FALSE},
  };
  for (const ShowStep& s : steps) {
    SCOPED_TRACE(testing::Message() << "command " << s.cmd);
    Clear();
    ShowWindow(hwnd, s.cmd);
    Rec r;
    // Hiding and showing again leave the size alone, so WM_SHOWWINDOW is the message to look for.
    if (s.sizeKind == 99) {
      EXPECT_EQ(Count(WM_SIZE, hwnd), 0);
      EXPECT_TRUE(Last(WM_SHOWWINDOW, &r, hwnd));
    } else {
      ASSERT_TRUE(Last(WM_SIZE, &r, hwnd));
      EXPECT_EQ(r.wp, s.sizeKind);
      if (s.sizeKind != SIZE_MINIMIZED) {
        EXPECT_EQ(r.lp, MAKELONG(s.rect.right - s.rect.left, s.rect.bottom - s.rect.top));
      }
    }
    EXPECT_EQ(IsIconic(hwnd), s.iconic);
    EXPECT_EQ(IsZoomed(hwnd), s.zoomed);
    RECT wr;
    GetWindowRect(hwnd, &wr);
    EXPECT_TRUE(EqualRect(&wr, &s.rect));
    if (s.cmd == SW_MAXIMIZE) {
      WINDOWPLACEMENT wp{};
      wp.length = sizeof wp;
      GetWindowPlacement(hwnd, &wp);
      EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
      // While maximized, the window still has to remember the rectangle that a restore brings
      // back.
      EXPECT_TRUE(EqualRect(&wp.rcNormalPosition, &normal));
    }
    // The condition is never true, so this pumps for the full 120 ms and lets the screen catch up.
    PumpUntil([&] { return false; }, 120);
    if (s.onScreen) {
      ExpectPictureAt(look, s.rect, "state");
    } else {
      Shot shot;
      ASSERT_TRUE(Screenshot(&shot));
      // (150, 150) lies inside both the normal and the full rectangle, so one point serves for
      // either kind of minimized window and for the hidden one.
      EXPECT_EQ(shot.At(150, 150), shot.At(1279, 799)) << "the window is still on screen";
    }
  }
}

struct Drag {
  const char* what;
  POINT from;  // relative to the window's top left corner (right/bottom: from that edge)
  bool fromRight, fromBottom;
  POINT by;
  RECT expect;  // relative change: left, top, right, bottom
};

TEST_F(X11Window, UserDragsCaptionAndBorders) {
  Look look;
  // With these options the point (60, 20) counts as caption, while points 2 pixels from an edge
  // fall in the 8 pixel rim and are left to the border handling.
  look.captionHeight = 40;
  look.minTrack = POINT{150, 100};
  HWND hwnd = Make(&look, 200, 150, 300, 200, WS_POPUP | WS_THICKFRAME);
  ShowPainted(hwnd);
  // The drags build on each other. From (200, 150, 500, 350) the first three lead to (320, 220,
  // 640, 450), which is 320 wide. The last pulls the left edge by 250, which would leave 70; the
  // minimum of 150 stops it after 320 - 150 = 170.
  const Drag drags[] = {
      {"caption", {60, 20}, false, false, {120, 70}, {120, 70, 120, 70}},
      {"right border", {2, 100}, true, false, {60, 0}, {0, 0, 60, 0}},
      {"bottom right corner", {2, 2}, true, true, {-40, 30}, {0, 0, -40, 30}},
      {"left border below the minimum", {2, 100}, false, false, {250, 0}, {170, 0, 0, 0}},
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE(d.what);
    RECT before;
    GetWindowRect(hwnd, &before);
    // A distance from the right or bottom edge is measured inwards, so 2 is a point just inside
    // the border.
    const int x = d.fromRight ? before.right - d.from.x : before.left + d.from.x;
    const int y = d.fromBottom ? before.bottom - d.from.y : before.top + d.from.y;
    Clear();
    // The pointer goes by a halfway point, so each drag has more than one motion. The caption drag
    // presses at (260, 170), passes (320, 205) and ends at (380, 240).
    ASSERT_TRUE(Xdotool({"mousemove",
                         std::to_string(x),
                         std::to_string(y),
                         "sleep",
                         "0.1",
                         "mousedown",
                         "1",
                         "sleep",
                         "0.2",
                         "mousemove",
                         std::to_string(x + d.by.x / 2),
                         std::to_string(y + d.by.y / 2),
                         "sleep",
                         "0.1",
                         "mousemove",
                         std::to_string(x + d.by.x),
                         std::to_string(y + d.by.y),
                         "sleep",
                         "0.2",
                         "mouseup",
                         "1"}));
    PumpUntil([&] { return Count(WM_EXITSIZEMOVE, hwnd) > 0; });
    RECT after;
    GetWindowRect(hwnd, &after);
    EXPECT_EQ(after.left - before.left, d.expect.left);
    EXPECT_EQ(after.top - before.top, d.expect.top);
    EXPECT_EQ(after.right - before.right, d.expect.right);
    EXPECT_EQ(after.bottom - before.bottom, d.expect.bottom);
    // One pair for the whole drag, however many motions it had.
    EXPECT_EQ(Count(WM_ENTERSIZEMOVE, hwnd), 1);
    EXPECT_EQ(Count(WM_EXITSIZEMOVE, hwnd), 1);
    // Moving the left or top edge changes the window's origin, so WM_MOVE is expected there even
    // if the size changes too; otherwise it is WM_SIZE.
    EXPECT_GE(Count(d.expect.left || d.expect.top ? WM_MOVE : WM_SIZE, hwnd), 1);
    // A capture left behind would keep the mouse input of the next drag on this window.
    EXPECT_EQ(GetCapture(), nullptr);
  }
  RECT now;
  GetWindowRect(hwnd, &now);
  InvalidateRect(hwnd, nullptr, TRUE);
  Pump(150);
  // The picture is compared at the final place, (490, 220, 640, 450), to show that the screen
  // agrees with the rectangle reported.
  ExpectPictureAt(look, now, "dragged");
}

}  // namespace
}  // namespace x11test
