/*
 * Checks the program's helpers for URLs, files, folders, settings and window state in surroundings
 * of their own. Isolate runs while g_dir is initialised, before main, so that lookups of the
 * registry and user folders land in a private folder, which g_removeAtExit deletes at the end. The
 * tests share that folder, the registry values written by SetRootText and the logs folder once it
 * is cached, so a test that expects an empty answer has to come before the value is set.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "Cutils.h"
#include "test_folder.h"

namespace {

// Before anything reads the registry or the folders: ones of this process's own.
const std::string g_dir = lumtest::Isolate("lumcut");

std::string Posix(const CString& path) { return win32::PosixPath(path.Str()); }

void SetRootText(const char16_t* name, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Lumetra", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string w = win32::Utf8ToUtf16(value);
  // The size is in bytes and includes the terminator: "store" has 5 units, so (5 + 1) * 2 = 12
  // bytes are written.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                 static_cast<DWORD>((w.size() + 1) * 2));
  RegCloseKey(key);
}

bool IsFolder(const std::string& p) {
  struct stat st{};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The query goes before the last separator is looked for, or the first case would give z.mov.
// Percent escapes stay as they are, and a backslash separates like a slash.
TEST(Cutils, FileNameFromUrl) {
  const struct {
    const char16_t* url;
    const char16_t* name;
  } cases[] = {
      {u"https://a.test/c/d.mp4?x=/y/z.mov", u"d.mp4"},
      {u"  https://a.test/c/d.mp4  ", u"d.mp4"},
      {u"https://a.test/c/e%20f.mp4", u"e%20f.mp4"},
      {u"https://a.test/c/x\\y\\z.png", u"z.png"},
      {u"https://a.test/dir/", u""},
      {u"no-slash-at-all", u""},
      {u"", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Cutils::GetFileNameFromUrl(CString(c.url)), CString(c.name))
        << win32::Utf16ToUtf8(c.url);
}

// User name, password and port are dropped; text without a scheme gives an empty host.
TEST(Cutils, UrlHost) {
  const struct {
    const char16_t* url;
    const char16_t* host;
  } cases[] = {
      {u"https://www.example.test/a?b", u"www.example.test"},
      {u"http://user:pw@h.test:8080/x", u"h.test"},
      {u"https://h.test", u"h.test"},
      {u"not a url", u""},
      {u"", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetUrlHost(CString(c.url)), CString(c.host)) << win32::Utf16ToUtf8(c.url);
}

TEST(Cutils, FileSizes) {
  const std::string file = g_dir + "/sized.bin";
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite("0123456789", 1, 10, f);
  std::fclose(f);
  EXPECT_EQ(Cutils::GetFileSize(CString(win32::Utf8ToUtf16(file))), 10u);
  // A folder, an empty path and a missing file all give 0, so a caller cannot tell them from an
  // empty file.
  EXPECT_EQ(Cutils::GetFileSize(CString(win32::Utf8ToUtf16(g_dir))), 0u);
  EXPECT_EQ(Cutils::GetFileSize(CString()), 0u);
  EXPECT_EQ(Cutils::GetFileSize(CString(win32::Utf8ToUtf16(g_dir + "/none"))), 0u);
}

TEST(Cutils, FoldersBesideTheProgram) {
  EXPECT_EQ(Posix(Cutils::GetAppPath()), TYX_BIN_DIR);
  EXPECT_EQ(Posix(Cutils::GetAppPath(CString(u"local_deps/tyx.exe"))),
            std::string(TYX_BIN_DIR) + "/local_deps/tyx.exe");
  const CString themes = Cutils::GetThemesPath();
  EXPECT_EQ(themes[themes.GetLength() - 1], u'\\');
  EXPECT_EQ(Posix(themes), std::string(TYX_BIN_DIR) + "/themes/");
  EXPECT_EQ(Posix(Cutils::GetThemesPath(CString(u"main.xml"))),
            std::string(TYX_BIN_DIR) + "/themes/main.xml");
}

TEST(Cutils, UserFolders) {
  EXPECT_EQ(Posix(Cutils::GetDownloadsFolder()), g_dir + "/home/Downloads");
  EXPECT_TRUE(IsFolder(g_dir + "/home/Downloads"));
  EXPECT_EQ(Posix(Cutils::GetUserDataFilePath()), g_dir + "/config/Lumetra/user.dat");
  EXPECT_TRUE(IsFolder(g_dir + "/config/Lumetra"));
}

TEST(Cutils, LogsFolderComesOnceTheInstallFolderExists) {
  EXPECT_TRUE(Cutils::GetLogsFolder().IsEmpty());
  SetRootText(u"InstPath", g_dir + "/inst");
  EXPECT_TRUE(Cutils::GetLogsFolder().IsEmpty());  // named, but no such folder
  mkdir((g_dir + "/inst").c_str(), 0700);
  const CString logs = Cutils::GetLogsFolder();
  // InstPath is taken as written and the rest added with backslashes, hence the mixed separators.
  // The empty answers before were not cached, since this call finds the folder.
  EXPECT_EQ(logs, CString(win32::Utf8ToUtf16(g_dir + "/inst\\User Data\\Logs\\")));
  EXPECT_TRUE(IsFolder(g_dir + "/inst/User Data/Logs"));
  SetRootText(u"InstPath", g_dir + "/elsewhere");
  EXPECT_EQ(Cutils::GetLogsFolder(), logs);  // cached
}

TEST(Cutils, ChannelAndVersion) {
  EXPECT_TRUE(Cutils::GetChannel().IsEmpty());
  SetRootText(u"Channel", "store");
  EXPECT_EQ(Cutils::GetChannel(), CString(u"store"));
  EXPECT_EQ(Cutils::GetAppVersion(), CString(u"2.7.18.28"));
}

TEST(Cutils, MachineIdFromTheBaseLibrary) {
  const CString id = Cutils::GetMachineId();
  EXPECT_EQ(id.GetLength(), 32);
  EXPECT_EQ(Cutils::GetMachineId(), id);
}

TEST(Cutils, OpenFolderOfNothingDoesNothing) {
  // Nothing to compare: the test passes if both calls return.
  Cutils::OpenFolderAndSelectFile(CString());
  Cutils::OpenFolderAndSelectFile(CString(win32::Utf8ToUtf16(g_dir + "/none")));
}

TEST(Cutils, WindowStatus) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &DefWindowProcW;
  wc.lpszClassName = u"CutilsStatusWindow";
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, u"CutilsStatusWindow", nullptr, WS_POPUP, 0, 0, 50, 50, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  // WS_POPUP without WS_VISIBLE makes a hidden window, which is state 3 before any ShowWindow
  // call.
  EXPECT_EQ(GetWndStatus(w), 3);
  ShowWindow(w, SW_SHOWMINIMIZED);
  EXPECT_EQ(GetWndStatus(w), 1);
  ShowWindow(w, SW_SHOWMAXIMIZED);
  EXPECT_EQ(GetWndStatus(w), 2);
  ShowWindow(w, SW_SHOWNORMAL);
  EXPECT_EQ(GetWndStatus(w), 0);
  ShowWindow(w, SW_MINIMIZE);
  ShowWindow(w, SW_HIDE);
  EXPECT_EQ(GetWndStatus(w), 3);  // hidden wins over minimised
  DestroyWindow(w);
}

// Declared after g_dir in the same file, so it is destroyed first and its destructor can still
// read the path.
struct RemoveAtExit {
  ~RemoveAtExit() { lumtest::RemoveTree(g_dir); }
} g_removeAtExit;

}  // namespace
