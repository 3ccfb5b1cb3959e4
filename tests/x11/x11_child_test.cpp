// A child window of another process sits inside its parent, is clipped by
// it, moves with it and goes when the parent is destroyed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "x11_session.h"
#include "x11_test_window.h"

namespace x11test {
namespace {

TEST(X11Child, ChildOfAnotherProcessIsInsideAndClipped) {
  ASSERT_TRUE(StartDisplay());
  Look look;
  look.left = look.right = RGB(255, 0, 0);
  HWND parent = MakeWindow(&look, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 80, 200, 150);
  ASSERT_TRUE(parent);
  Pump(100);
  // The child is larger than the parent's client area and stands out of it.
  Peer peer;
  ASSERT_TRUE(StartPeer(&peer, {std::string(TYX_BIN_DIR) + "/x11_test_peer", "child",
                                std::to_string(reinterpret_cast<uintptr_t>(parent)), "50", "40",
                                "300", "300", "00ff00"}));
  const std::string ready = peer.ReadLine();
  ASSERT_EQ(ready.compare(0, 6, "ready "), 0) << ready;
  HWND child = reinterpret_cast<HWND>(std::strtoull(ready.c_str() + 6, nullptr, 10));
  ASSERT_TRUE(IsWindow(child));
  Pump(300);
  struct Probe {
    int x, y;
    uint32_t want;
  };
  const uint32_t red = 0xff0000, green = 0x00ff00;
  auto check = [&](int dx, int dy, const char* what) {
    Shot shot;
    ASSERT_TRUE(Screenshot(&shot, TempDir() + "/" + what + ".png"));
    const uint32_t background = shot.At(1279, 799);
    const Probe probes[] = {
        {dx + 120, dy + 100, red},         // parent outside the child
        {dx + 160, dy + 130, green},       // child inside the parent
        {dx + 150, dy + 120, green},       // the child's corner
        {dx + 149, dy + 120, red},         // just left of it
        {dx + 299, dy + 229, green},       // the parent's last pixel
        {dx + 300, dy + 150, background},  // clipped on the right
        {dx + 200, dy + 230, background},  // clipped below
    };
    for (const Probe& p : probes)
      EXPECT_EQ(shot.At(p.x, p.y), p.want) << what << " at (" << p.x << ", " << p.y << ")";
  };
  check(0, 0, "child");
  MoveWindow(parent, 400, 300, 200, 150, TRUE);
  Pump(300);
  check(300, 220, "child-moved");
  DestroyWindow(parent);
  EXPECT_EQ(peer.ReadLine(), "destroyed");
  EXPECT_EQ(peer.Wait(), 0);
  EXPECT_FALSE(IsWindow(child));
}

}  // namespace
}  // namespace x11test
