// The pages of this binary render at twice the window's scale: the process
// runs again with the switch chromium gets, then runs its tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cef_window_run.h"
#include "x11_session.h"

namespace {
const char kSwitch[] = "--force-device-scale-factor=2";
}

int main(int argc, char** argv) {
  bool scaled = false;
  for (int i = 1; i < argc; ++i) scaled = scaled || std::strcmp(argv[i], kSwitch) == 0;
  testing::InitGoogleTest(&argc, argv);
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (!scaled) {
    std::vector<char*> again(argv, argv + argc);
    again.push_back(const_cast<char*>(kSwitch));
    again.push_back(nullptr);
    // The next run makes a session folder of its own.
    std::error_code ec;
    std::filesystem::remove_all(x11test::TempDir(), ec);
    execv("/proc/self/exe", again.data());
    std::perror("execv");
    return 1;
  }
  return ceftest::RunOnOwnDisplay();
}
