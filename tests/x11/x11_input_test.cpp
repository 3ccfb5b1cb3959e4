// Mouse and keyboard input by the user (xdotool) arrives as the messages,
// coordinates and codes of Windows.
#include <gtest/gtest.h>

#include "x11_session.h"
#include "x11_test_window.h"

namespace x11test {
namespace {

// Gives each test a fresh window at 100, 80 of 300 x 200. It is a popup without a border, so
// client coordinates are screen coordinates less 100 and 80.
class X11Input : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartDisplay());
    hwnd_ = MakeWindow(&look_, WS_POPUP | WS_VISIBLE, 100, 80, 300, 200);
    ASSERT_TRUE(hwnd_);
    SetForegroundWindow(hwnd_);
    Pump(100);
    // Drops the messages of creation and activation, so that a test sees just what its own input
    // causes.
    Clear();
  }
  void TearDown() override {
    DestroyWindow(hwnd_);
    Pump(20);
  }
  // Picks this window's messages of the given kinds from the log and keeps their order, so callers
  // can compare sequences by index.
  std::vector<Rec> Only(std::initializer_list<UINT> msgs) {
    std::vector<Rec> out;
    for (const Rec& r : Log())
      for (UINT m : msgs)
        if (r.msg == m && r.hwnd == hwnd_) out.push_back(r);
    return out;
  }
  Look look_;
  HWND hwnd_ = nullptr;
};

// A row of the click table: the xdotool arguments, the messages expected in order, and the wParam
// of the first of them.
struct Click {
  const char* what;
  std::vector<std::string> xdotool;
  std::vector<UINT> messages;
  WPARAM downFlags;
};

TEST_F(X11Input, ClicksArriveWithClientCoordinates) {
  const Click clicks[] = {
      {"left", {"click", "1"}, {WM_LBUTTONDOWN, WM_LBUTTONUP}, MK_LBUTTON},
      {"right", {"click", "3"}, {WM_RBUTTONDOWN, WM_RBUTTONUP}, MK_RBUTTON},
      {"middle", {"click", "2"}, {WM_MBUTTONDOWN, WM_MBUTTONUP}, MK_MBUTTON},
      {"double",
       {"click", "--repeat", "2", "--delay", "80", "1"},
       {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP},
       MK_LBUTTON},
      {"shift left",
       {"keydown", "shift", "click", "1", "keyup", "shift"},
       {WM_LBUTTONDOWN, WM_LBUTTONUP},
       MK_LBUTTON | MK_SHIFT},
  };
  // Screen 150, 130 less the window's 100, 80 is the client point 50, 50 expected in every lParam
  // below.
  ASSERT_TRUE(Xdotool({"mousemove", "150", "130"}));
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.what);
    Pump(600);  // apart from the last click, so that none is a double click
    Clear();
    ASSERT_TRUE(Xdotool(c.xdotool));
    PumpUntil([&] {
      return Only({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP,
                   WM_MBUTTONDOWN, WM_MBUTTONUP})
                 .size() >= c.messages.size();
    });
    // The wait above ends as soon as enough messages are there; this extra time lets surplus ones
    // arrive, so that the size check catches them too.
    Pump(50);
    auto got = Only({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP,
                     WM_MBUTTONDOWN, WM_MBUTTONUP});
    ASSERT_EQ(got.size(), c.messages.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].msg, c.messages[i]) << i;
      EXPECT_EQ(got[i].lp, MAKELPARAM(50, 50)) << i;
    }
    // Only the first press is compared, as a release no longer carries the flag of its own button.
    EXPECT_EQ(got[0].wp, c.downFlags);
  }
}

TEST_F(X11Input, WheelMovesAndMouseLeave) {
  ASSERT_TRUE(Xdotool({"mousemove", "220", "190"}));
  Pump(50);
  Clear();
  // X reports the wheel as buttons: 4 is one notch up, 5 one notch down, hence one positive and
  // two negative deltas.
  ASSERT_TRUE(Xdotool({"click", "4", "click", "5", "click", "5"}));
  PumpUntil([&] { return Only({WM_MOUSEWHEEL}).size() >= 3; });
  auto wheel = Only({WM_MOUSEWHEEL});
  ASSERT_EQ(wheel.size(), 3u);
  const short deltas[] = {WHEEL_DELTA, -WHEEL_DELTA, -WHEEL_DELTA};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[i].wp), deltas[i]);
    EXPECT_EQ(wheel[i].lp, MAKELPARAM(220, 190)) << "screen coordinates";
  }
  Clear();
  ASSERT_TRUE(Xdotool({"mousemove", "230", "200"}));
  PumpUntil([&] { return !Only({WM_MOUSEMOVE}).empty(); });
  Rec move;
  ASSERT_TRUE(Last(WM_MOUSEMOVE, &move, hwnd_));
  // Unlike the wheel, a move carries client coordinates: 230 - 100 = 130 and 200 - 80 = 120.
  EXPECT_EQ(move.lp, MAKELPARAM(130, 120));
  // The pointer is still inside, so the request must stay pending until the move to 700, 600,
  // beyond the window's right edge at 400 and bottom edge at 280.
  TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd_, 0};
  ASSERT_TRUE(TrackMouseEvent(&t));
  Pump(50);
  EXPECT_EQ(Count(WM_MOUSELEAVE, hwnd_), 0);
  ASSERT_TRUE(Xdotool({"mousemove", "700", "600"}));
  EXPECT_TRUE(PumpUntil([&] { return Count(WM_MOUSELEAVE, hwnd_) == 1; }));
  Pump(100);
  EXPECT_EQ(Count(WM_MOUSELEAVE, hwnd_), 1) << "one leave per TrackMouseEvent";
  // Tracking while outside gives the leave at once.
  ASSERT_TRUE(TrackMouseEvent(&t));
  EXPECT_TRUE(PumpUntil([&] { return Count(WM_MOUSELEAVE, hwnd_) == 2; }));
}

// A row of the key table: vk is the code expected for press and release, text the characters
// gathered, empty for keys that give none. With sys set the WM_SYS messages are expected, as for
// keys pressed with Alt.
struct KeyCase {
  std::vector<std::string> keys;
  int vk;
  const char16_t* text;
  bool sys;
};

TEST_F(X11Input, KeysArriveWithVirtualKeyCodesAndText) {
  const KeyCase cases[] = {
      {{"key", "a"}, 'A', u"a", false},
      {{"key", "shift+a"}, 'A', u"A", false},
      {{"key", "Return"}, VK_RETURN, u"\r", false},
      {{"key", "BackSpace"}, VK_BACK, u"\b", false},
      {{"key", "F5"}, VK_F5, u"", false},
      {{"key", "Left"}, VK_LEFT, u"", false},
      {{"key", "Delete"}, VK_DELETE, u"", false},
      {{"key", "shift+1"}, '1', u"!", false},
      {{"key", "ctrl+c"}, 'C', u"\x03", false},
      {{"keydown", "alt", "key", "x", "keyup", "alt"}, 'X', u"x", true},
      {{"key", "space"}, VK_SPACE, u" ", false},
      {{"key", "minus"}, VK_OEM_MINUS, u"-", false},
  };
  for (const KeyCase& k : cases) {
    SCOPED_TRACE(k.keys.back());
    Clear();
    ASSERT_TRUE(Xdotool(k.keys));
    const UINT down = k.sys ? WM_SYSKEYDOWN : WM_KEYDOWN, up = k.sys ? WM_SYSKEYUP : WM_KEYUP;
    // Waits for the release of the key itself: with shift+a the log also holds messages of the
    // Shift key, whose release must not end the wait.
    PumpUntil([&] {
      for (const Rec& r : Only({up}))
        if (static_cast<int>(r.wp) == k.vk) return true;
      return false;
    });
    Pump(30);
    bool sawDown = false, sawUp = false;
    std::u16string text;
    for (const Rec& r : Only({down, up, WM_CHAR, WM_SYSCHAR})) {
      // Comparing the code skips the modifier keys, which send presses and releases of their own.
      if (r.msg == down && static_cast<int>(r.wp) == k.vk) {
        sawDown = true;
        EXPECT_EQ(r.lp & 0xFFFF, 1) << "repeat count";
        EXPECT_EQ((r.lp >> 31) & 1, 0) << "transition state of a press";
      }
      if (r.msg == up && static_cast<int>(r.wp) == k.vk) {
        sawUp = true;
        EXPECT_EQ((r.lp >> 31) & 1, 1) << "transition state of a release";
      }
      if (r.msg == (k.sys ? WM_SYSCHAR : WM_CHAR)) text += static_cast<char16_t>(r.wp);
    }
    EXPECT_TRUE(sawDown);
    EXPECT_TRUE(sawUp);
    EXPECT_EQ(text, std::u16string(k.text));
  }
}

TEST_F(X11Input, TypedTextArrivesAsUtf16Characters) {
  const std::string typed =
      "h\xC3\xA9llo \xE2\x82\xAC \xE4\xB8\x96 \xF0\x9F\x98\x80";  // héllo € 世 😀
  // These are 12 UTF-16 units for 11 characters: the last one lies above U+FFFF and arrives as two
  // WM_CHAR messages, D83D and DE00.
  const std::u16string want = u"h\u00e9llo \u20ac \u4e16 \U0001F600";
  ASSERT_TRUE(Xdotool({"type", "--delay", "40", typed}));
  PumpUntil([&] { return Only({WM_CHAR}).size() >= want.size(); });
  Pump(50);
  std::u16string text;
  for (const Rec& r : Only({WM_CHAR})) text += static_cast<char16_t>(r.wp);
  EXPECT_EQ(text, want);
}

}  // namespace
}  // namespace x11test
