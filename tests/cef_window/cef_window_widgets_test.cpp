// What a page shows beyond its own pixels, in a browser window on a real
// display: a <select>'s list opens and picks, the text caret blinks where the
// page has it, and the pointer takes the page's cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cef_env.h"
#include "cef_window_page.h"
#include "x11_session.h"

namespace {

const char kPage[] = R"(<!doctype html><html><head><title>start</title><style>
html,body{margin:0;padding:0;background:#ffffff;overflow:hidden}
select,input,a,div{position:absolute;box-sizing:border-box}
#s{left:20px;top:20px;width:150px;height:28px;font:13px sans-serif}
#in{left:20px;top:200px;width:200px;height:34px;font:20px monospace;border:1px solid #888;outline:none}
#ln{left:260px;top:200px;font:20px sans-serif;color:#00f}
#plain{left:260px;top:250px;width:120px;height:50px;background:#eeeeee}
</style></head><body>
<select id=s onchange="document.title='picked:'+this.value">
<option value=a>Alpha</option><option value=b>Bravo</option><option value=c>Charlie</option></select>
<input id=in onfocus="document.title='focused'">
<a id=ln href="#there">a link</a>
<div id=plain></div>
</body></html>)";

struct Box {
  int x0, y0, x1, y1;
};

// Pixels of the box (window coordinates) that differ between the shots.
std::vector<POINT> Differences(const x11test::Shot& a, const x11test::Shot& b, POINT origin, Box box) {
  std::vector<POINT> out;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x)
      if (a.At(origin.x + x, origin.y + y) != b.At(origin.x + x, origin.y + y)) out.push_back(POINT{x, y});
  return out;
}

class CefWidgetsTest : public ceftest::WindowedPageTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Open(u"CefWidgetsTestTop", u"widgets", "/widgets", kPage, CefRect(20, 10, 480, 340)));
    ceftest::PumpFor(500);
  }
};

TEST_F(CefWidgetsTest, ASelectOpensItsListInThePageAndAPickChangesThePage) {
  x11test::Shot closed, opened;
  const Box below{20, 52, 170, 110};
  ASSERT_TRUE(x11test::Screenshot(&closed));
  ASSERT_TRUE(Click(95, 34));
  // The options show below the select.
  bool shown = false;
  for (int i = 0; i < 20 && !shown; ++i) {
    ceftest::PumpFor(150);
    ASSERT_TRUE(x11test::Screenshot(&opened, getenv("CEFW_SHOT") ? getenv("CEFW_SHOT") : ""));
    shown = Differences(closed, opened, origin_, below).size() > 200;
  }
  ASSERT_TRUE(shown) << "no list drawn below the select";
  EXPECT_FALSE(client_->HasTitle("picked:a"));
  // The third row is Charlie.
  ASSERT_TRUE(Click(60, 97));
  EXPECT_TRUE(ceftest::PumpUntil([&] { return client_->HasTitle("picked:c"); }));
  // The list is gone once picked.
  x11test::Shot after;
  bool gone = false;
  for (int i = 0; i < 20 && !gone; ++i) {
    ceftest::PumpFor(150);
    ASSERT_TRUE(x11test::Screenshot(&after));
    gone = Differences(closed, after, origin_, below).empty();
  }
  EXPECT_TRUE(gone);
}

TEST_F(CefWidgetsTest, TheCaretBlinksInTheInputAfterAClick) {
  ASSERT_TRUE(Click(120, 217));
  ASSERT_TRUE(ceftest::PumpUntil([&] { return client_->HasTitle("focused"); }));
  ASSERT_TRUE(x11test::Xdotool({"type", "--delay", "30", "abc"}));
  ceftest::PumpFor(400);
  // Shots over more than one blink period: two of them differ, at the caret only.
  x11test::Shot first, later;
  ASSERT_TRUE(x11test::Screenshot(&first));
  std::vector<POINT> caret;
  for (int i = 0; i < 12 && caret.empty(); ++i) {
    ceftest::PumpFor(130);
    ASSERT_TRUE(x11test::Screenshot(&later));
    caret = Differences(first, later, origin_, Box{0, 0, 480, 340});
  }
  ASSERT_FALSE(caret.empty()) << "nothing blinked";
  int minX = 480, maxX = 0, minY = 340, maxY = 0;
  for (const POINT& p : caret) {
    minX = std::min<int>(minX, p.x);
    maxX = std::max<int>(maxX, p.x);
    minY = std::min<int>(minY, p.y);
    maxY = std::max<int>(maxY, p.y);
  }
  // A thin upright mark inside the input, after the three letters typed.
  EXPECT_GE(minX, 22);
  EXPECT_LE(maxX, 218);
  EXPECT_GE(minY, 200);
  EXPECT_LE(maxY, 234);
  EXPECT_LE(maxX - minX, 3);
  EXPECT_GE(maxY - minY, 10);
  EXPECT_GT(minX, 40) << "the caret follows the text";
}

TEST_F(CefWidgetsTest, ThePointerTakesThePagesCursor) {
  const struct {
    const char* where;
    int x, y;
    LPCWSTR cursor;
  } cases[] = {
      {"a link", 290, 212, IDC_HAND},
      {"plain box", 320, 275, IDC_ARROW},
      {"text input", 120, 217, IDC_IBEAM},
      {"plain box again", 300, 290, IDC_ARROW},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    ASSERT_TRUE(MoveTo(c.x, c.y));
    HCURSOR wanted = LoadCursorW(nullptr, c.cursor);
    EXPECT_TRUE(ceftest::PumpUntil([&] { return GetCursor() == wanted; }));
  }
}

}  // namespace
