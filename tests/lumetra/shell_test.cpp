#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "test_folder.h"
#include "win32.h"

namespace {

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = lumtest::MakeTempFolder("lumshell");
    // A desktop opener and a program that write their arguments, one a line.
    for (const char* name : {"xdg-open", "program"}) {
      const std::string path = dir_ + "/" + name;
      // The script writes to a .tmp name and renames it at the end, so a polling reader finds
      // either no .args file or a complete one.
      std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                                 dir_ + "/" + name + ".tmp && mv " + dir_ + "/" + name + ".tmp " +
                                 dir_ + "/" + name + ".args\n";
      chmod(path.c_str(), 0755);
    }
    std::ofstream(dir_ + "/document.txt") << "text";
    const char* path = getenv("PATH");
    saved_ = path ? path : "";
    // The test folder comes first, so its xdg-open is found before an installed one.
    setenv("PATH", (dir_ + ":" + saved_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_.c_str(), 1);
    lumtest::RemoveTree(dir_);
  }
  std::string ArgsOf(const char* name) {
    std::string text;
    // Waits up to 250 * 20 ms = 5 seconds; if nothing arrives the text stays empty and the
    // caller's comparison fails.
    for (int i = 0; i < 250 && text.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      text = lumtest::ReadFile(dir_ + "/" + name + ".args");
    }
    return text;
  }
  BOOL Execute(const std::string& file, const char16_t* params, const char16_t* verb = u"open") {
    // Must be a named local: info.lpFile points into it until the call returns.
    const std::u16string f = win32::Utf8ToUtf16(file);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = 0x1040;
    info.lpVerb = verb;
    info.lpFile = f.c_str();
    info.lpParameters = params;
    info.nShow = SW_HIDE;
    return ShellExecuteExW(&info);
  }
  std::string dir_, saved_;
};

TEST_F(ShellTest, AProgramGetsItsParametersAsAnArgumentVector) {
  ASSERT_TRUE(Execute(dir_ + "/program", u"/S \"a b\" ;touch${IFS}pwned $(id)"));
  // Quotes group "a b" into one argument, while the semicolon, ${IFS} and $(id) arrive unchanged,
  // which shows that no shell expanded the line.
  EXPECT_EQ(ArgsOf("program"), "/S\na b\n;touch${IFS}pwned\n$(id)\n");
  EXPECT_FALSE(lumtest::ReadFile(dir_ + "/pwned").size());
}

TEST_F(ShellTest, ADocumentGoesToTheDesktopOpener) {
  ASSERT_TRUE(Execute(dir_ + "/document.txt", nullptr));
  EXPECT_EQ(ArgsOf("xdg-open"), dir_ + "/document.txt\n");
}

TEST_F(ShellTest, RefusedStarts) {
  // Clears the error code so that the values compared below come from the refused calls.
  SetLastError(0);
  EXPECT_FALSE(Execute(dir_ + "/missing.exe", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(Execute(dir_ + "/document.txt", nullptr, u"edit"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_ASSOCIATION));
  EXPECT_FALSE(ShellExecuteExW(nullptr));
}

TEST_F(ShellTest, AnOptionLikeTargetStaysAPath) {
  ASSERT_TRUE(win32::OpenWithDesktop(u"--help"));
  // The "./" prefix keeps the opener from reading the name as one of its own options.
  EXPECT_EQ(ArgsOf("xdg-open"), "./--help\n");
}

TEST(ShellFolders, EnvironmentNamesOfTheUsersFolders) {
  char16_t out[MAX_PATH];
  ASSERT_GT(ExpandEnvironmentStringsW(u"%USERPROFILE%\\Downloads", out, MAX_PATH), 0u);
  char16_t profile[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, profile), S_OK);
  EXPECT_EQ(std::u16string(out), std::u16string(profile) + u"\\Downloads");
  // An unknown name and a lone percent sign are both copied as they stand.
  ExpandEnvironmentStringsW(u"%NO_SUCH_VARIABLE_X% 100%", out, MAX_PATH);
  EXPECT_EQ(std::u16string(out), u"%NO_SUCH_VARIABLE_X% 100%");
  // The buffer of 2 is too small, and the result is the size needed: 3 characters plus the NUL.
  EXPECT_EQ(ExpandEnvironmentStringsW(u"abc", out, 2), 4u);
}

}  // namespace
