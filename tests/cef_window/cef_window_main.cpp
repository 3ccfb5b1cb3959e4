// A display of its own, then one chromium for the binary; nothing of either
// may be left at the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "cef_env.h"
#include "x11_session.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (!x11test::StartDisplay()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  std::string profile = ceftest::TempDir("cef-window-profile");
  if (!ceftest::Start(profile)) {
    std::fprintf(stderr, "CefInitialize failed\n");
    return 1;
  }
  int rc = RUN_ALL_TESTS();
  ceftest::Stop();
  int left = ceftest::ChromiumProcessesOf(profile);
  std::error_code ec;
  std::filesystem::remove_all(profile, ec);
  if (left != 0) {
    std::fprintf(stderr, "%d chromium processes left after CefShutdown\n", left);
    return 1;
  }
  return rc;
}
