// A test page in a browser child window on the display: served by the test's
// own server, shown in a child of a visible top window, loaded; closed after
// each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cef_env.h"

namespace ceftest {

class WindowedPageTest : public ::testing::Test {
 protected:
  // Open: serves `page` at `path` and shows it at `rect` inside the top window
  // of the class (600 x 400 at 40, 30, made once); success once the page has
  // loaded and its window's place on the screen is known.
  ::testing::AssertionResult Open(const char16_t* topClass, const char16_t* topTitle,
                                  const std::string& path, const char* page, const CefRect& rect);
  void TearDown() override;
  // MoveTo, Click: the pointer to the page's point (window coordinates), with a click.
  bool MoveTo(int x, int y);
  bool Click(int x, int y);

  Server server_;
  CefRefPtr<TestClient> client_;
  CefRefPtr<CefBrowser> browser_;
  HWND hwnd_ = nullptr;
  POINT origin_{0, 0};
};

}  // namespace ceftest
