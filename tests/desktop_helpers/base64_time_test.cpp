/*
 * Checks two text parsers against tables of input and expected result. Neither reports errors
 * separately: bad Base64 gives no bytes and bad times give 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base64.h"
#include "TimeText.h"

namespace {

TEST(Base64Test, DecodesOrGivesNothing) {
  struct Case {
    const char* text;
    bool ok;
    std::string bytes;
  };
  // Missing padding and line breaks are accepted, while surplus or misplaced '=' is not.
  const std::vector<Case> cases = {
      {"", false, ""},
      {"TWFu", true, "Man"},
      {"TWE=", true, "Ma"},
      {"TQ==", true, "M"},
      {"TWE", true, "Ma"},
      {"TW\r\nFu", true, "Man"},
      {"AP8A", true, std::string("\x00\xFF\x00", 3)},
      {"+/+/", true, "\xFB\xFF\xBF"},
      {"T", false, ""},
      {"TW=u", false, ""},
      {"TQ===", false, ""},
      {"TWFu!", false, ""},
      {"====", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<unsigned char> out = Base64Decode(c.text);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes);
    // Empty input counts as not ok too, since an empty result is the only sign of failure.
    EXPECT_EQ(!out.empty(), c.ok);
  }
}

TEST(ParseTimeToSecondsTest, ReadsHoursMinutesSeconds) {
  struct Case {
    const char* text;
    int64_t seconds;
  };
  // Fractions are dropped: 01:02:03.45 is 3600 + 120 + 3 = 3723.
  const std::vector<Case> cases = {
      {"01:02:03.45", 3723},
      {"00:01:40.05", 100},
      {"N/A", 0},
      {"0.000000", 0},
      {"", 0},
      {"10-00-00", 36000},
      {"1:2", 0},
      {"  2:00:00 rest", 7200},
      {"100:00:01", 360001},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseTimeToSeconds(c.text), c.seconds) << c.text;
}

}  // namespace
