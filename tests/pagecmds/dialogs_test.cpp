// The open-file dialog and the folder picker, answered through the layer's
// scripted answers: what reaches the dialog (its zenity arguments) and what
// comes back to the callers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Cutils.h"
#include "temp_folder.h"

namespace {

std::string Utf8(const CString& s) { return win32::Utf16ToUtf8(s.GetString()); }

// A file that does not exist gives no lines, so the log can be read before a dialog has been
// shown.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each test scripts its answers first and calls the picker afterwards. The layer finds the answers
// through the environment variable and writes the arguments of the dialogs it shows to a log
// beside them, one line for each dialog, with tabs between the arguments.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.MakeFolder("v");
    dir_.Write("v/1.mp4", "a");
    dir_.Write("v/2 b.mp4", "bb");
    dir_.Write("w/3.mov", "c");
    answers_ = dir_.Path() + "/answers.txt";
    setenv("WIN32_DIALOG_ANSWERS", answers_.c_str(), 1);
  }
  // The variable belongs to the whole process; left set, it would point later tests at this test's
  // answers.
  void TearDown() override { unsetenv("WIN32_DIALOG_ANSWERS"); }
  // Opening the stream truncates the file, so answers left from an earlier call are dropped. The
  // temporary stream closes at the end of the statement, which puts the text on disk before a
  // dialog reads it.
  void Answer(const std::string& lines) { std::ofstream(answers_) << lines; }
  // The last line belongs to the latest dialog; without a log the result is empty.
  std::string Log() {
    const auto lines = Lines(answers_ + ".log");
    return lines.empty() ? std::string() : lines.back();
  }
  std::string P(const std::string& relative) { return dir_.Path() + "/" + relative; }

  TempFolder dir_;
  std::string answers_;
};

TEST_F(DialogTest, SingleFileComesBackAsOnePath) {
  Answer(P("v/1.mp4") + "\n");
  const auto paths = Cutils::SelectLocalFile({{u"A", u"*.mp4;*.mov", 1}}, nullptr, false);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(Utf8(paths[0]), P("v/1.mp4"));
  // The summary filter first, then the entry; patterns match either case.
  const std::string log = Log();
  // Semicolons between patterns become spaces and each letter becomes a bracket pair, so mp4 turns
  // into [mM][pP]4 while the digit stays as it is.
  EXPECT_NE(log.find("--file-filter=所有支持的文件 | *.[mM][pP]4 *.[mM][oO][vV]\t"
                     "--file-filter=A | *.[mM][pP]4 *.[mM][oO][vV]"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("--multiple"), std::string::npos);
}

TEST_F(DialogTest, MultipleFilesKeepTheDialogsOrder) {
  // One line answers one dialog; a tab separates the files within it. The order here is not
  // alphabetical, so a sorted result would fail.
  Answer(P("v/2 b.mp4") + "\t" + P("v/1.mp4") + "\n");
  const auto paths = Cutils::SelectLocalFile({{u"A", u"*.mp4", 1}}, nullptr, true);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(Utf8(paths[0]), P("v/2 b.mp4"));
  EXPECT_EQ(Utf8(paths[1]), P("v/1.mp4"));
  EXPECT_NE(Log().find("--multiple"), std::string::npos);
}

TEST_F(DialogTest, RefusedAnswersGiveNoPaths) {
  struct Case {
    const char* what;
    std::string answer;
    bool multiple;
  };
  // An empty line is a cancelled dialog, while an empty file holds no answer at all. Two files are
  // refused for a single pick even though both exist, and a multiple pick must stay within one
  // folder.
  const Case cases[] = {
      {"cancelled", "\n", true},
      {"no answer left", "", true},
      {"a missing file", P("v/none.mp4") + "\n", false},
      {"a folder", P("v") + "\n", false},
      {"a relative path", "v/1.mp4\n", false},
      {"two files for a single pick", P("v/1.mp4") + "\t" + P("v/2 b.mp4") + "\n", false},
      {"files of two folders", P("v/1.mp4") + "\t" + P("w/3.mov") + "\n", true},
  };
  for (const Case& c : cases) {
    Answer(c.answer);
    EXPECT_TRUE(Cutils::SelectLocalFile({}, nullptr, c.multiple).empty()) << c.what;
  }
}

TEST_F(DialogTest, DisabledAndUnnamedEntries) {
  Answer("\n");
  // The third field switches an entry on or off. The disabled one must vanish from the summary
  // filter too, while the unnamed one still adds its pattern there.
  Cutils::SelectLocalFile({{u"Off", u"*.txt", 0}, {u"", u"*.png", 1}}, nullptr, false);
  const std::string log = Log();
  EXPECT_NE(log.find("--file-filter=所有支持的文件 | *.[pP][nN][gG]"), std::string::npos) << log;
  EXPECT_EQ(log.find("Off"), std::string::npos) << log;
  EXPECT_EQ(log.find("txt"), std::string::npos) << log;
  // Without entries the summary filter has no pattern and is not offered.
  Answer("\n");
  Cutils::SelectLocalFile({}, nullptr, false);
  EXPECT_EQ(Log().find("--file-filter"), std::string::npos) << Log();
}

TEST_F(DialogTest, AnswersAreTakenInTurn) {
  Answer(P("v/1.mp4") + "\n\n" + P("w/3.mov") + "\n");
  EXPECT_EQ(Cutils::SelectLocalFile({}, nullptr, false).size(), 1u);
  EXPECT_TRUE(Cutils::SelectLocalFile({}, nullptr, false).empty());
  const auto third = Cutils::SelectLocalFile({}, nullptr, false);
  ASSERT_EQ(third.size(), 1u);
  EXPECT_EQ(Utf8(third[0]), P("w/3.mov"));
}

TEST_F(DialogTest, FolderPickerAnswersTheChosenFolder) {
  Answer(P("w") + "\n");
  // The start folder v and the answer w differ, so returning the start folder by mistake would be
  // noticed. The start folder reaches the dialog with a slash at its end.
  EXPECT_EQ(Utf8(Cutils::SelectDirectory(nullptr, dir_.Wide("v"))), P("w"));
  const std::string log = Log();
  EXPECT_NE(log.find("--directory"), std::string::npos) << log;
  EXPECT_NE(log.find("--filename=" + P("v") + "/"), std::string::npos) << log;
}

TEST_F(DialogTest, FolderPickerFailures) {
  // Cancelled, a file instead of a folder, a missing folder.
  Answer("\n" + P("v/1.mp4") + "\n" + P("nowhere") + "\n");
  // Each of the three calls uses up one line of the answers, in the order given above.
  EXPECT_TRUE(Cutils::SelectDirectory(nullptr, CString()).IsEmpty());
  EXPECT_TRUE(Cutils::SelectDirectory(nullptr, CString()).IsEmpty());
  EXPECT_TRUE(Cutils::SelectDirectory(nullptr, CString()).IsEmpty());
  // A start folder that does not exist: no dialog at all.
  const size_t shown = Lines(answers_ + ".log").size();
  EXPECT_TRUE(Cutils::SelectDirectory(nullptr, dir_.Wide("missing")).IsEmpty());
  EXPECT_EQ(Lines(answers_ + ".log").size(), shown);
}

TEST(DialogLayer, BufferTooSmallIsAFailure) {
  TempFolder dir;
  dir.Write("a-long-file-name.mp4", "x");
  const std::string answers = dir.Path() + "/answers.txt";
  std::ofstream(answers) << dir.Path() << "/a-long-file-name.mp4\n";
  setenv("WIN32_DIALOG_ANSWERS", answers.c_str(), 1);
  // The file name alone has 20 characters and the buffer holds 8. The file does exist, so the
  // must-exist flag is satisfied and the buffer size is what makes the call fail.
  char16_t buffer[8] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = 8;
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  unsetenv("WIN32_DIALOG_ANSWERS");
}

}  // namespace
