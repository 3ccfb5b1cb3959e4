/*
 * Runs display, chromium and tests in order around one profile folder: leftover processes are
 * counted by that folder after Stop and before it is removed, and a leftover makes the result 1
 * even if the tests passed.
 */
#include "cef_window_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "cef_env.h"
#include "x11_session.h"

namespace ceftest {

int RunOnOwnDisplay() {
  if (!x11test::StartDisplay()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  std::string profile = TempDir("cef-window-profile");
  if (!Start(profile)) {
    std::fprintf(stderr, "CefInitialize failed\n");
    return 1;
  }
  int rc = RUN_ALL_TESTS();
  Stop();
  int left = ChromiumProcessesOf(profile);
  std::error_code ec;
  std::filesystem::remove_all(profile, ec);
  if (left != 0) {
    std::fprintf(stderr, "%d chromium processes left after CefShutdown\n", left);
    return 1;
  }
  return rc;
}

}  // namespace ceftest
