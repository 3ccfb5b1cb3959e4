/*
 * Runs CxLogger on ini files in a temporary folder and checks which outputs are switched on and
 * what reaches the log. LoggerSetUp redirects the configuration folder and writes the ini, so it
 * has to exist before the logger that is given its ModulePath(). After logging, Text() reads the
 * file back as UTF-16 for the comparisons.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tessara_fixture.h"
#include "xLogger.h"

using namespace tessaratest;

namespace {

// Pairs bytes low byte first, so 2d 4e becomes u4e2d; an odd last byte is dropped. The unsigned
// casts keep bytes from 0x80 up from sign-extending into the other half.
std::u16string Utf16(const std::string& bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  static_cast<unsigned char>(bytes[i + 1]) << 8);
  return text;
}

struct LoggerSetUp {
  TempDir dir;
  explicit LoggerSetUp(const std::string& ini) {
    setenv("XDG_CONFIG_HOME", (dir.path + "/appdata").c_str(), 1);
    // An empty ini string leaves the file out altogether, which is the last row of the
    // LoggerConfig cases.
    if (!ini.empty()) WriteFile(dir.path + "/xLogConfig.ini", ini);
  }
  std::u16string ModulePath() const { return win32::Utf8ToUtf16(dir.path + "/Tessara"); }
  std::string LogFile(const std::string& dirName = "Tessara") const {
    return dir.path + "/appdata/" + dirName + "/Logs/Tessara.log";
  }
  std::u16string Text(const std::string& dirName = "Tessara") const {
    return Utf16(ReadFile(LogFile(dirName)));
  }
};

struct ConfigRow {
  std::string ini;
  bool file;
  bool debugger;
};

class LoggerConfig : public ::testing::TestWithParam<ConfigRow> {};

TEST_P(LoggerConfig, ChoosesTheOutputs) {
  const ConfigRow& row = GetParam();
  LoggerSetUp s(row.ini);
  {
    CxLogger logger(s.ModulePath().c_str());
    EXPECT_EQ(logger.FileOutput(), row.file);
    EXPECT_EQ(logger.DebuggerOutput(), row.debugger);
    logger.Log(TESSARA_LOG_TAG, u"%s:%d", u"line", 1);
  }
  const std::u16string text = s.Text();
  // Checks both directions: the line must be there with file output on and absent with it off.
  EXPECT_EQ(text.find(u" [Tessara_Log] line:1\r\n") != std::u16string::npos, row.file);
}

// As the rows show, 2 turns on the file, 1 the debugger and 3 both. The 3 under [*] holds despite
// the program's own 0.
INSTANTIATE_TEST_SUITE_P(
    Ini, LoggerConfig,
    ::testing::Values(ConfigRow{"[*]\nlog=3\n[Tessara]\nlog=0\n", true, true},
                      ConfigRow{"[Tessara]\nlog=2\n", true, false},
                      ConfigRow{"[Tessara]\nlog=1\n", false, true},
                      ConfigRow{"[Other]\nlog=2\n", false, false},
                      ConfigRow{"", false, false}));

TEST(Logger, LineHasTimeTagAndMessageInUtf16) {
  LoggerSetUp s("[Tessara]\nlog=2\n");
  CxLogger(s.ModulePath().c_str()).Log(u"T", u"m\u4e2d");
  const std::u16string text = s.Text();
  // "YYYY-MM-DD HH:MM:SS [T] m?\r\n"
  ASSERT_EQ(text.size(), 19u + 9u);
  // The nine units after the time are a space, [T], a space, two message characters and the line
  // end.
  EXPECT_EQ(text[4], u'-');
  EXPECT_EQ(text[13], u':');
  EXPECT_EQ(text.substr(19), u" [T] m\u4e2d\r\n");
}

struct FilterRow {
  const char16_t* tag;
  bool written;
};

// The tag is looked up inside the filter, not the reverse: Tessara_Log occurs in Tessara_Log_Only,
// and an empty tag occurs in any text.
TEST(Logger, FilterLetsThroughTagsThatOccurInIt) {
  const FilterRow rows[] = {{u"Tessara_Log", true}, {u"Other", false}, {u"", true},
                            {nullptr, false}};
  LoggerSetUp s("[Tessara]\nlog=2\nfilter=Tessara_Log_Only\n");
  CxLogger logger(s.ModulePath().c_str());
  int n = 0;
  for (const FilterRow& r : rows) logger.Log(r.tag, u"row%d", n++);
  const std::u16string text = s.Text();
  // Counting restarts so that each row looks for the number it logged.
  n = 0;
  for (const FilterRow& r : rows)
    EXPECT_EQ(text.find(win32::FormatWide(u"] row%d\r\n", n++)) != std::u16string::npos,
              r.written)
        << n;
}

TEST(Logger, OtherFilterKeepsTheHostQuiet) {
  LoggerSetUp s("[Tessara]\nlog=2\nfilter=Other\n");
  CxLogger(s.ModulePath().c_str()).Log(TESSARA_LOG_TAG, u"x");
  EXPECT_TRUE(s.Text().empty());
}

TEST(Logger, LongMessageIsCutAndStillEndsTheLine) {
  LoggerSetUp s("[Tessara]\nlog=2\n");
  const std::u16string longText(5000, u'x');
  CxLogger(s.ModulePath().c_str()).Log(u"", u"%s", longText.c_str());
  const std::u16string text = s.Text();
  // The empty tag leaves "[] ", three units, so start is the first x; 4095 of the 5000 remain,
  // plus the line end.
  const size_t start = text.find(u"[] ") + 3;
  EXPECT_EQ(text.size() - start, 4095u + 2u);
  EXPECT_EQ(text.substr(text.size() - 2), u"\r\n");
}

TEST(Logger, SecondStartAppendsAndLogDirNameChoosesTheFolder) {
  LoggerSetUp s("[Tessara]\nlog=2\nLogDirName=Mine\n");
  CxLogger(s.ModulePath().c_str()).Log(u"", u"first");
  CxLogger(s.ModulePath().c_str()).Log(u"", u"second");
  const std::u16string text = s.Text("Mine");
  EXPECT_LT(text.find(u"first"), text.find(u"second"));
  // Needed because a missing "second" yields npos, the largest value, which would satisfy the
  // comparison above.
  EXPECT_NE(text.find(u"second"), std::u16string::npos);
}

TEST(Logger, UnopenableFileSwitchesFileOutputOff) {
  LoggerSetUp s("[Tessara]\nlog=3\n");
  // A file where the log folder would be: the folder cannot be made.
  WriteFile(s.dir.path + "/appdata", "not a folder");
  CxLogger logger(s.ModulePath().c_str());
  EXPECT_FALSE(logger.FileOutput());
  EXPECT_TRUE(logger.DebuggerOutput());
  logger.Log(u"", u"still fine");
}

}  // namespace
