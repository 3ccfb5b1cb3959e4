// The layer's message box with scripted answers: what each box answers and
// what it records of its texts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "win32.h"

namespace {

// Feeds message boxes their answers from a file named in an environment variable, then checks the
// button each returns and the log kept beside that file. A second case points the program search
// path at a folder that does not exist and expects no button at all.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(MessageBox, ScriptedAnswersAreTakenInOrderAndTheTextsRecorded) {
  char tmpl[] = "/tmp/mainwnd-box-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::string answers = std::string(tmpl) + "/answers";
  std::ofstream(answers) << "OK\nCancel\n\nOK\n";
  setenv("WIN32_MESSAGEBOX_ANSWERS", answers.c_str(), 1);
  EXPECT_EQ(MessageBoxW(nullptr, u"有任务正在处理中，是否退出程序!", u"提示", MB_OKCANCEL), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"two\nlines", u"Lumetra", MB_OKCANCEL), IDCANCEL);
  // The blank third line is used up by this box and counts as Cancel, which leaves the fourth
  // line, OK, to the MB_OK box.
  EXPECT_EQ(MessageBoxW(nullptr, u"empty line", u"c", MB_OKCANCEL), IDCANCEL);
  // An OK box answers OK whatever its line says.
  EXPECT_EQ(MessageBoxW(nullptr, u"notice", u"c", MB_OK), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"nothing left", u"c", MB_OKCANCEL), IDCANCEL);
  // One line per box: caption, tab, text. A newline inside a text is written as backslash and n,
  // so it cannot split the line.
  EXPECT_EQ(ReadFile(answers + ".log"),
            "提示\t有任务正在处理中，是否退出程序!\nLumetra\ttwo\\nlines\nc\tempty line\nc\tnotice\nc\tnothing left\n");
  unsetenv("WIN32_MESSAGEBOX_ANSWERS");
  std::remove(answers.c_str());
  std::remove((answers + ".log").c_str());
  // rmdir removes only an empty folder, so both files go first.
  rmdir(tmpl);
}

TEST(MessageBox, WithoutTheDialogProgramNoBoxIsShown) {
  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", MB_OKCANCEL), 0);
  setenv("PATH", saved.c_str(), 1);
}

}  // namespace
