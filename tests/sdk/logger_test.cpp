/*
 * Checks the logging and clock helpers: the level read before initialisation, how messages are
 * formatted and cut, and what the clock kinds return.
 */
#include <gtest/gtest.h>

#include <string>

#include "helper/tyx_logger.h"

// Holds only while nothing earlier in the same process has initialised logging.
TEST(Logger, LogLevelBeforeInitIsGate) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(logLevel(), 1000);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "uninitialized log. return\n");
}

TEST(Logger, FormatModuleLogWithEmptyFormat) {
  EXPECT_EQ(formatModuleLog("Editor", "init", "%s", ""), "[Editor] init: ");
  EXPECT_EQ(formatModuleLog("API", "f", "x=%d", 3), "[API] f: x=3");
}

TEST(Logger, FormatLogCutsAt30719) {
  std::string big(40000, 'a');
  EXPECT_EQ(formatLog("%s", big.c_str()).size(), 30719u);
  // The extra 7 characters are the prefix "[M] f: ", so the cut applies to the message body alone.
  EXPECT_EQ(formatModuleLog("M", "f", "%s", big.c_str()).size(), 30719u + 7u);
}

TEST(Logger, ClockKinds) {
  EXPECT_EQ(currentTimeUs(0), 0);
  EXPECT_EQ(elapsedTimeUs(12345, 0), -1);
  const int64_t t = currentTimeUs(1);
  EXPECT_GT(t, 1600000000LL * 1000000);
  EXPECT_GE(elapsedTimeUs(t, 1), 0);
}
