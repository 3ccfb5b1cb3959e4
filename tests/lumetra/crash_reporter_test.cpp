#include <gtest/gtest.h>

#include <string>

#include "test_folder.h"

namespace {

// A crash after "Initialize" leaves a minidump in the cache folder; one after
// "OnExiting" does not.
TEST(CrashReporter, DumpsUntilTheProcessSaysItIsExiting) {
  const std::string dir = lumtest::Isolate("lumcrash");
  for (const char* mode : {"crash", "exiting"}) {
    lumtest::Child child;
    ASSERT_TRUE(lumtest::Start(child, {std::string(TYX_BIN_DIR) + "/lumetra_crash_probe", mode}));
    const std::string pid = child.ReadLine();
    ASSERT_FALSE(pid.empty());
    EXPECT_EQ(child.Wait(), -1) << mode;  // ended by the signal
    const std::string dump =
        lumtest::ReadFile(dir + "/cache/Ruvex64/lumetra_crash_probe-" + pid + ".dmp");
    if (std::string(mode) == "crash")
      EXPECT_EQ(dump.substr(0, 4), "MDMP");
    else
      EXPECT_TRUE(dump.empty());
  }
  lumtest::RemoveTree(dir);
}

}  // namespace
