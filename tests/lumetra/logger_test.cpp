/*
 * Sends entries through CxLogger and reads them back from the log file that KLogger was set up to
 * write, to pin down the line format, the level filter, the character conversion and the length
 * limits. The set-up runs once for the suite, so its tests append to one file, and each finds its
 * own lines by a marker text that must not occur in another test. The formatting helpers are
 * tested directly, without a file.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "CxLogger.h"
#include "KLogger.h"
#include "test_folder.h"

namespace {

// One glog set-up per process: the logger writes into a fresh folder.
class LoggerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = lumtest::MakeTempFolder("lumlog") + "/";
    // Warnings and errors also go to glog's own files; keep them here too.
    FLAGS_log_dir = folder_;
    KLogger* logger = KLogger::GetInstance();
    logger->SetLogFolder(folder_);
    logger->SetBaseName("Lumetra");
    logger->SetFileOutput(true);
    // The folder, base name and file output have to be set before Init: a later change of folder
    // has no effect, even with a second Init, as a test below shows.
    logger->Init();
    logger->SetMinLevel(2);
  }
  static void TearDownTestSuite() { lumtest::RemoveTree(folder_); }
  static std::string LogText() { return lumtest::ReadFile(folder_ + "Lumetra.log"); }
  // Lines that contain the marker.
  static std::vector<std::string> LinesWith(const std::string& marker) {
    std::vector<std::string> out;
    std::istringstream in(LogText());
    for (std::string line; std::getline(in, line);)
      if (line.find(marker) != std::string::npos) out.push_back(line);
    return out;
  }
  static std::string folder_;
};
std::string LoggerTest::folder_;

TEST_F(LoggerTest, EntryCarriesSeverityTimeThreadProductFunctionAndLine) {
  CxLogger::GetInstance()->Log(u"Lumetra", 2, "a.cpp", "CUpdateDlg::ExecuteDownload", 354,
                               u"marker-one %d %s", 7, u"wide");
  auto lines = LinesWith("marker-one");
  ASSERT_EQ(lines.size(), 1u);
  // The thread id is padded with spaces to five places, so 42 appears as three spaces and 42.
  const std::regex shape(
      R"(^I \[\d{8} \d{2}:\d{2}:\d{2}\.\d{6} [ \d]{4}\d\] \[Lumetra\]\[CUpdateDlg::ExecuteDownload:354\] marker-one 7 wide$)");
  EXPECT_TRUE(std::regex_match(lines[0], shape)) << lines[0];
}

TEST_F(LoggerTest, LevelsAndShortForms) {
  // A null function or a line of 0 drops the whole [function:line] part. Level 1 is under the
  // minimum of 2, and both 3 and 7 come out as errors.
  struct Case {
    int level;
    const char* function;
    int line;
    const char16_t* module;
    const char* marker;
    const char* expectedTail;  // null: nothing written
    char severity;
  } cases[] = {
      {1, "F", 1, u"Lumetra", "lvl-trace", nullptr, 0},
      {2, nullptr, 5, u"Lumetra", "lvl-nofunc", "] [Lumetra] lvl-nofunc", 'I'},
      {2, "F", 0, u"Lumetra", "lvl-noline", "] [Lumetra] lvl-noline", 'I'},
      {3, "F", 9, u"web_view_base", "lvl-error", "] [Lumetra][F:9] lvl-error", 'E'},
      {7, "F", 9, u"Lumetra", "lvl-other", "] [Lumetra][F:9] lvl-other", 'E'},
  };
  for (const Case& c : cases) {
    CxLogger::GetInstance()->Log(c.module, c.level, "x.cpp", c.function, c.line,
                                 win32::Utf8ToUtf16(c.marker).c_str());
    auto lines = LinesWith(c.marker);
    if (!c.expectedTail) {
      EXPECT_TRUE(lines.empty()) << c.marker;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.marker;
    EXPECT_EQ(lines[0][0], c.severity) << lines[0];
    const std::string tail(c.expectedTail);
    EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail);
    // The module argument does not reach the line: even the web_view_base entry is labelled
    // Lumetra.
    EXPECT_EQ(lines[0].find("web_view_base"), std::string::npos);
    EXPECT_EQ(lines[0].find("x.cpp"), std::string::npos);
  }
}

TEST_F(LoggerTest, TextOutsideTheCodePageBecomesItsDefaultCharacter) {
  CxLogger::GetInstance()->Log(u"Lumetra", 2, "", "F", 1, u"cp-check \u4e2d \U0001F600 end");
  auto lines = LinesWith("cp-check");
  ASSERT_EQ(lines.size(), 1u);
  // GBK holds the ideograph (two bytes); the emoji is two defaults.
  EXPECT_NE(lines[0].find("cp-check \xd6\xd0 ?? end"), std::string::npos) << lines[0];
}

TEST_F(LoggerTest, LongLinesStayInsideTheLineBuffer) {
  std::u16string text(3000, u'x');
  CxLogger::GetInstance()->Log(u"Lumetra", 2, "", "F", 1, u"long-line %s", text.c_str());
  auto lines = LinesWith("long-line");
  ASSERT_EQ(lines.size(), 1u);
  const size_t bracket = lines[0].find("] [Lumetra]");
  ASSERT_NE(bracket, std::string::npos);
  // Counted from "[Lumetra]", without the time prefix. "[Lumetra][F:1] " takes 15 characters and
  // "long-line " 10, which leaves 534 of the 3000 x's.
  EXPECT_EQ(lines[0].size() - (bracket + 2), 559u);
}

TEST_F(LoggerTest, InitTwiceChangesNothingAndPrintWritesNothing) {
  KLogger::GetInstance()->SetLogFolder("/nonexistent/");
  KLogger::GetInstance()->Init();
  CxLogger::GetInstance()->Print(u"web_view_base", u"print-marker %d", 1);
  CxLogger::GetInstance()->Log(u"Lumetra", 2, "", "F", 1, u"after-second-init");
  EXPECT_TRUE(LinesWith("print-marker").empty());
  // Found in the first folder's file, so neither the new folder nor the second Init took effect.
  EXPECT_EQ(LinesWith("after-second-init").size(), 1u);
}

std::u16string Formatted(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string r = cxlogger::FormatMessage(format, args);
  va_end(args);
  return r;
}

TEST(CxLoggerFormat, MessagesAreCutAt4095Units) {
  // Around the limit: 4094 and 4095 units stay whole, 4096 and 9000 are both cut to 4095.
  for (size_t n : {4094u, 4095u, 4096u, 9000u}) {
    std::u16string text(n, u'a');
    EXPECT_EQ(Formatted(u"%s", text.c_str()).size(), std::min<size_t>(n, 4095)) << n;
  }
}

// The return type, parameters, template bindings and lambda suffix are stripped. The cases include
// a return type with a space inside its angle brackets and an operator whose own parentheses
// belong to the name.
TEST(CxLoggerFormat, QualifiedFunctionFromPrettyNames) {
  const struct {
    const char* pretty;
    const char* name;
  } cases[] = {
      {"void CUpdateDlg::ExecuteDownload(int)", "CUpdateDlg::ExecuteDownload"},
      {"static CxLogger* CxLogger::GetInstance()", "CxLogger::GetInstance"},
      {"int main(int, char**)", "main"},
      {"CMainDlg::CMainDlg()", "CMainDlg::CMainDlg"},
      {"bool {anonymous}::Helper(const std::vector<int>&)", "Helper"},
      {"std::map<int, int> ns::X<T>::f() [with T = int]", "ns::X<T>::f"},
      {"void Foo::operator()(int)", "Foo::operator()"},
      {"CMainDlg::OnCopyData(HWND)::<lambda()>", "CMainDlg::OnCopyData"},
  };
  for (const auto& c : cases) EXPECT_EQ(cxlogger::QualifiedFunction(c.pretty), c.name);
}

}  // namespace
