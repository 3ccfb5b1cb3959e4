/*
 * Puts a browser into a child of a plain top window and turns page points into pointer moves on
 * the screen. Open runs first: it serves the page, creates the browser, waits for the load and
 * stores in origin_ where the browser window's corner lies. MoveTo and Click add that origin to
 * their point, so it must be taken again if the window moves.
 */
#include "cef_window_page.h"

#include <map>

#include "x11_session.h"

namespace ceftest {
namespace {

HWND TopWindow(const char16_t* className, const char16_t* title) {
  static std::map<std::u16string, HWND> tops;
  // A new class name starts with a null entry and gets its window below. Later calls return that
  // same window and ignore their title.
  HWND& top = tops[className];
  if (!top) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = className;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassExW(&wc);
    top = CreateWindowExW(0, className, title, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40, 30, 600, 400,
                          nullptr, nullptr, nullptr, nullptr);
  }
  return top;
}

}  // namespace

::testing::AssertionResult WindowedPageTest::Open(const char16_t* topClass, const char16_t* topTitle,
                                                  const std::string& path, const char* page,
                                                  const CefRect& rect) {
  server_.Page(path, page);
  HWND top = TopWindow(topClass, topTitle);
  if (!top) return ::testing::AssertionFailure() << "no top window";
  client_ = new TestClient;
  CefWindowInfo info;
  info.SetAsChild(top, rect);
  CefBrowserSettings settings;
  browser_ = CefBrowserHost::CreateBrowserSync(info, client_.get(), server_.Url(path), settings, nullptr, nullptr);
  if (!browser_) return ::testing::AssertionFailure() << "no browser";
  if (!PumpUntil([&] { return client_->Count("end", true) > 0; }))
    return ::testing::AssertionFailure() << "the page did not load";
  hwnd_ = browser_->GetHost()->GetWindowHandle();
  if (!hwnd_) return ::testing::AssertionFailure() << "no browser window";
  origin_ = POINT{0, 0};
  // With the top window at (40, 30) and a rect at (20, 10), the origin becomes (60, 40).
  ClientToScreen(hwnd_, &origin_);
  return ::testing::AssertionSuccess();
}

void WindowedPageTest::TearDown() {
  // Open can fail before there is a browser to close.
  if (browser_) {
    EXPECT_TRUE(CloseAndWait(browser_, client_));
  }
}

bool WindowedPageTest::MoveTo(int x, int y) {
  return x11test::Xdotool({"mousemove", std::to_string(origin_.x + x), std::to_string(origin_.y + y)});
}

bool WindowedPageTest::Click(int x, int y) {
  return x11test::Xdotool(
      {"mousemove", std::to_string(origin_.x + x), std::to_string(origin_.y + y), "click", "1"});
}

}  // namespace ceftest
