// A browser child window on a real display: the page's pixels show in it,
// the user's clicks and keys reach the page, and its size is the page's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cef_env.h"
#include "cef_window_page.h"
#include "x11_session.h"

namespace {

const char kPage[] = R"(<!doctype html><html><head><title>start</title><style>
html,body{margin:0;padding:0;background:#ffffff;overflow:hidden}
div,button,input{position:absolute;box-sizing:border-box}
#r{left:0;top:0;width:200px;height:100px;background:#ff0000}
#g{left:200px;top:0;width:200px;height:100px;background:#00ff00}
#b{left:0;top:100px;width:200px;height:100px;background:#0000ff}
#btn{left:220px;top:120px;width:120px;height:40px}
#in{left:220px;top:200px;width:160px;height:30px}
</style></head><body>
<div id=r></div><div id=g></div><div id=b></div>
<button id=btn onclick="document.title='clicked'">Press</button>
<input id=in oninput="document.title='typed:'+this.value">
<div id=sc style="left:0;top:240px;width:200px;height:80px;overflow:auto;background:#ffffff">
<div style="position:static;height:100px;background:#ffff00"></div><div style="position:static;height:3000px"></div></div>
<script>onresize=()=>{document.title='size:'+innerWidth+'x'+innerHeight}
sc.onscroll=()=>{if(sc.scrollTop>0)document.title='scrolled'}
btn.onmouseenter=()=>{document.title='hover'};btn.onmouseleave=()=>{document.title='left'}</script>
</body></html>)";

struct Block {
  int x, y, w, h;
  uint32_t rgb;
};

bool Near(uint32_t a, uint32_t b, int tol) { return x11test::Distance(a, b) <= tol; }

// Share of the block's pixels (inset by 2) on the screen in its colour.
double Matching(const x11test::Shot& shot, POINT origin, const Block& b) {
  int good = 0, all = 0;
  for (int y = b.y + 2; y < b.y + b.h - 2; ++y) {
    for (int x = b.x + 2; x < b.x + b.w - 2; ++x) {
      ++all;
      if (Near(shot.At(origin.x + x, origin.y + y), b.rgb, 8)) ++good;
    }
  }
  return all ? static_cast<double>(good) / all : 0;
}

class CefWindowTest : public ceftest::WindowedPageTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Open(u"CefWindowTestTop", u"views", "/page", kPage, CefRect(20, 10, 480, 320)));
  }

  // Shows: pumps until the screenshot has the blocks in their colours.
  bool Shows(const std::vector<Block>& blocks, x11test::Shot* shot) {
    for (int tries = 0; tries < 20; ++tries) {
      ceftest::PumpFor(250);
      if (!x11test::Screenshot(shot, getenv("CEFW_SHOT") ? getenv("CEFW_SHOT") : "")) return false;
      bool all = true;
      for (const Block& b : blocks) all = all && Matching(*shot, origin_, b) > 0.99;
      if (all) return true;
    }
    return false;
  }

};

TEST_F(CefWindowTest, WindowShowsThePage) {
  x11test::Shot shot;
  const std::vector<Block> blocks = {{0, 0, 200, 100, 0xFF0000},
                                     {200, 0, 200, 100, 0x00FF00},
                                     {0, 100, 200, 100, 0x0000FF},
                                     {400, 0, 80, 100, 0xFFFFFF},
                                     {0, 240, 180, 80, 0xFFFF00},
                                     {200, 240, 280, 80, 0xFFFFFF}};
  ASSERT_TRUE(Shows(blocks, &shot));
  // The page sits in the browser window, inside the top window's background.
  EXPECT_EQ(origin_.x, 60);
  EXPECT_EQ(origin_.y, 40);
  EXPECT_FALSE(Near(shot.At(origin_.x - 5, origin_.y + 50), 0xFF0000, 8));
  EXPECT_FALSE(Near(shot.At(origin_.x + 50, origin_.y - 5), 0xFF0000, 8));
  // The button is drawn: not all of its box is the page's white.
  int dark = 0;
  for (int x = 222; x < 338; ++x) dark += Near(shot.At(origin_.x + x, origin_.y + 140), 0xFFFFFF, 8) ? 0 : 1;
  EXPECT_GT(dark, 0);
}

TEST_F(CefWindowTest, ClicksAndTypingReachThePage) {
  x11test::Shot shot;
  ASSERT_TRUE(Shows({{0, 0, 200, 100, 0xFF0000}}, &shot));
  ASSERT_TRUE(Click(280, 140));
  EXPECT_TRUE(ceftest::PumpUntil([&] { return client_->HasTitle("clicked"); }));
  ASSERT_TRUE(Click(300, 215));
  ceftest::PumpFor(200);
  ASSERT_TRUE(x11test::Xdotool({"type", "--delay", "30", "hi there"}));
  EXPECT_TRUE(ceftest::PumpUntil([&] { return client_->HasTitle("typed:hi there"); }));
  // A click outside the button leaves the page as it is.
  size_t before = client_->titles.size();
  ASSERT_TRUE(Click(100, 50));
  ceftest::PumpFor(300);
  EXPECT_EQ(client_->titles.size(), before);
}

TEST_F(CefWindowTest, WheelAndHoverReachThePage) {
  x11test::Shot shot;
  ASSERT_TRUE(Shows({{0, 0, 200, 100, 0xFF0000}}, &shot));
  ASSERT_TRUE(x11test::Xdotool({"mousemove", std::to_string(origin_.x + 280), std::to_string(origin_.y + 140)}));
  EXPECT_TRUE(ceftest::PumpUntil([&] { return client_->HasTitle("hover"); }));
  // Out of the browser window, onto the top window's own area.
  ASSERT_TRUE(x11test::Xdotool({"mousemove", std::to_string(origin_.x + 520), std::to_string(origin_.y + 200)}));
  EXPECT_TRUE(ceftest::PumpUntil([&] { return client_->HasTitle("left"); }));
  ASSERT_TRUE(x11test::Xdotool({"mousemove", std::to_string(origin_.x + 100), std::to_string(origin_.y + 280)}));
  ceftest::PumpFor(100);
  ASSERT_TRUE(x11test::Xdotool({"click", "5"}));
  EXPECT_TRUE(ceftest::PumpUntil([&] { return client_->HasTitle("scrolled"); }));
  // Once settled, the window shows the box's yellow top moved up by what it scrolled.
  ceftest::PumpFor(500);
  browser_->GetMainFrame()->ExecuteJavaScript("document.title='top:'+Math.round(sc.scrollTop)", "", 0);
  int top = -1;
  ASSERT_TRUE(ceftest::PumpUntil([&] {
    for (const std::string& t : client_->titles) {
      if (t.compare(0, 4, "top:") == 0) top = std::atoi(t.c_str() + 4);
    }
    return top >= 0;
  }));
  ASSERT_GT(top, 0);
  const int yellow = top < 100 ? 100 - top : 0;
  std::vector<Block> box = {{0, 240 + yellow, 180, 80 - yellow, 0xFFFFFF}};
  if (yellow > 4) box.push_back({0, 240, 180, yellow, 0xFFFF00});
  EXPECT_TRUE(Shows(box, &shot)) << "scrolled by " << top;
}

TEST_F(CefWindowTest, ResizingTheWindowResizesThePage) {
  x11test::Shot shot;
  ASSERT_TRUE(Shows({{0, 0, 200, 100, 0xFF0000}}, &shot));
  ASSERT_TRUE(MoveWindow(hwnd_, 20, 10, 360, 250, TRUE));
  EXPECT_TRUE(ceftest::PumpUntil([&] { return client_->HasTitle("size:360x250"); }));
  // The narrower page still shows its blocks, cut at the window's edge.
  EXPECT_TRUE(Shows({{0, 0, 200, 100, 0xFF0000}, {200, 0, 160, 100, 0x00FF00}, {0, 100, 200, 100, 0x0000FF}}, &shot));
  EXPECT_FALSE(Near(shot.At(origin_.x + 370, origin_.y + 50), 0x00FF00, 8));
}

}  // namespace
