// At a device scale of 2 the page has half the window's pixels in each
// direction, draws each of its pixels as 2 x 2, and a click lands where the
// user sees the button.
#include <gtest/gtest.h>

#include <string>

#include "cef_env.h"
#include "x11_session.h"

namespace {

const char kPage[] = R"(<!doctype html><html><head><title>start</title><style>
html,body{margin:0;padding:0;background:#ffffff;overflow:hidden}
div,button{position:absolute;box-sizing:border-box}
#r{left:0;top:0;width:100px;height:50px;background:#ff0000}
#g{left:100px;top:0;width:100px;height:50px;background:#00ff00}
#btn{left:120px;top:80px;width:80px;height:40px}
</style></head><body><div id=r></div><div id=g></div>
<button id=btn onclick="document.title='clicked'">Press</button>
<script>onload=()=>{document.title='dpr:'+devicePixelRatio+' size:'+innerWidth+'x'+innerHeight}</script>
</body></html>)";

// Compares the three low bytes one by one and allows each to differ by up to 8; the top byte is
// ignored.
bool Near(uint32_t a, uint32_t b) {
  for (int s = 0; s < 24; s += 8) {
    int d = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
    if (d > 8 || d < -8) return false;
  }
  return true;
}

TEST(CefWindowScaleTest, PageFollowsTheDeviceScale) {
  ceftest::Server server;
  server.Page("/page", kPage);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"CefWindowScaleTop";
  RegisterClassExW(&wc);
  HWND top = CreateWindowExW(0, u"CefWindowScaleTop", u"views", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40, 30, 600,
                             400, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(top);
  CefRefPtr<ceftest::TestClient> client = new ceftest::TestClient;
  CefWindowInfo info;
  info.SetAsChild(top, CefRect(0, 0, 480, 320));
  CefBrowserSettings settings;
  CefRefPtr<CefBrowser> browser =
      CefBrowserHost::CreateBrowserSync(info, client.get(), server.Url("/page"), settings, nullptr, nullptr);
  ASSERT_TRUE(browser);
  // The child window has 480 x 320 pixels, so at scale 2 the page must see 240 x 160.
  EXPECT_TRUE(ceftest::PumpUntil([&] { return client->HasTitle("dpr:2 size:240x160"); }));
  POINT origin{0, 0};
  ClientToScreen(browser->GetHost()->GetWindowHandle(), &origin);
  // The red block of 100 x 50 page pixels covers 200 x 100 of the window.
  bool shown = false;
  x11test::Shot shot;
  // The title can change before the pixels reach the screen, so up to 20 screenshots are taken,
  // 250 ms apart.
  for (int tries = 0; tries < 20 && !shown; ++tries) {
    ceftest::PumpFor(250);
    ASSERT_TRUE(x11test::Screenshot(&shot));
    // The probes sit just inside and just outside the scaled edges: red ends at x 200 and y 100,
    // green at x 400. At scale 1 the red block would end at (100, 50), and the probe at (195, 95)
    // would find white.
    shown = Near(shot.At(origin.x + 4, origin.y + 4), 0xFF0000) && Near(shot.At(origin.x + 195, origin.y + 95), 0xFF0000) &&
            Near(shot.At(origin.x + 205, origin.y + 4), 0x00FF00) && Near(shot.At(origin.x + 395, origin.y + 95), 0x00FF00) &&
            Near(shot.At(origin.x + 405, origin.y + 50), 0xFFFFFF) && Near(shot.At(origin.x + 100, origin.y + 105), 0xFFFFFF);
  }
  EXPECT_TRUE(shown);
  // The button's middle at page (160, 100) is at window (320, 200).
  ASSERT_TRUE(x11test::Xdotool(
      {"mousemove", std::to_string(origin.x + 320), std::to_string(origin.y + 200), "click", "1"}));
  EXPECT_TRUE(ceftest::PumpUntil([&] { return client->HasTitle("clicked"); }));
  // The browser is closed while its parent window still exists; the top window goes last.
  EXPECT_TRUE(ceftest::CloseAndWait(browser, client));
  DestroyWindow(top);
}

}  // namespace
