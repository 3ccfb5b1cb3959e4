// One chromium for the whole binary: started before the tests, ended after,
// and nothing of it may be left then.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "cef_env.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  ceftest::SetUpSession();
  std::string profile = ceftest::TempDir("cef-test-profile");
  if (!ceftest::Start(profile)) {
    std::fprintf(stderr, "CefInitialize failed\n");
    return 1;
  }
  int rc = RUN_ALL_TESTS();
  ceftest::Stop();
  int left = ceftest::ChromiumProcessesOf(profile);
  std::error_code ec;
  std::filesystem::remove_all(profile, ec);
  ceftest::TearDownSession();
  if (left != 0) {
    std::fprintf(stderr, "%d chromium processes left after CefShutdown\n", left);
    return 1;
  }
  return rc;
}
