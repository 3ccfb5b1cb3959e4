// The browser-window tests at the display's own scale.
#include <gtest/gtest.h>

#include "cef_window_run.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  return ceftest::RunOnOwnDisplay();
}
