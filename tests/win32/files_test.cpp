/*
 * Exercises Win32-style calls for files, folders, searches, the current folder, environment
 * variables, library loading and path joining. Files are made in named folders below the session
 * directory, and paths are accepted with either slash. Many checks read GetLastError straight
 * after the call they concern, so no other call may be put between the two. Tests that alter
 * process-wide state, such as the current folder or the library search folder, put it back before
 * they end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "win32.h"

namespace {

// A fresh folder inside the session, as a wide path with backslashes.
std::u16string TempFolder(const char* name) {
  std::u16string d =
      win32::Utf8ToUtf16(win32::SessionDirectory()) + u"\\files-" + win32::Utf8ToUtf16(name);
  // The result is ignored, so a repeated call with the same name returns the same folder; the
  // later uses of "rw" rely on this.
  CreateDirectoryW(d.c_str(), nullptr);
  return d;
}

TEST(Files, CreateWriteReadSizeAndDispositions) {
  const std::u16string f = TempFolder("rw") + u"\\a.txt";
  HANDLE h =
      CreateFileW(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  CloseHandle(h);
  struct Case {
    DWORD disposition;
    bool opens;
    DWORD error;
  } cases[] = {
      {CREATE_NEW, false, ERROR_FILE_EXISTS},
      {OPEN_EXISTING, true, 0},
      {OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS},
  };
  // The file exists by now, so CREATE_NEW must fail. OPEN_ALWAYS succeeds but still reports
  // ERROR_ALREADY_EXISTS, and a plain successful open must reset the error left by the failure
  // before it.
  for (const auto& c : cases) {
    HANDLE x =
        CreateFileW(f.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, c.disposition, 0, nullptr);
    EXPECT_EQ(x != INVALID_HANDLE_VALUE, c.opens) << c.disposition;
    EXPECT_EQ(GetLastError(), c.error) << c.disposition;
    // Closed after the error check, since closing could change the last error.
    if (x != INVALID_HANDLE_VALUE) CloseHandle(x);
  }
  h = CreateFileW(f.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 11);
  LARGE_INTEGER to;
  // Offset 6 skips "hello ", leaving 11 - 6 = 5 bytes. The read asks for 16 and still succeeds,
  // with n set to 5.
  to.QuadPart = 6;
  EXPECT_TRUE(SetFilePointerEx(h, to, nullptr, FILE_BEGIN));
  char buf[16] = {};
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "world");
  CloseHandle(h);
  const std::u16string missing = TempFolder("rw") + u"\\none\\b.txt";
  EXPECT_EQ(CreateFileW(missing.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  // A folder cannot be opened like a file; the error is access denied, not file not found.
  EXPECT_EQ(
      CreateFileW(TempFolder("rw").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
      INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(Files, AttributesDeleteMoveAndCopy) {
  const std::u16string d = TempFolder("ops");
  const std::u16string a = d + u"\\a.log", b = d + u"/b.log";
  HANDLE h = CreateFileW(a.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  WriteFile(h, "x", 1, nullptr, nullptr);
  CloseHandle(h);
  EXPECT_EQ(GetFileAttributesW(d.c_str()), FILE_ATTRIBUTE_DIRECTORY);
  // A file with no special attribute reports FILE_ATTRIBUTE_NORMAL, not zero.
  EXPECT_EQ(GetFileAttributesW(a.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesW((d + u"\\nope").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(SetFileAttributesW(a.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(a.c_str()), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(DeleteFileW(a.c_str()));  // read-only files resist deletion
  EXPECT_TRUE(SetFileAttributesW(a.c_str(), FILE_ATTRIBUTE_NORMAL));
  // TRUE means fail if the target exists: the first copy creates b, the second is refused.
  EXPECT_TRUE(CopyFileW(a.c_str(), b.c_str(), TRUE));
  EXPECT_FALSE(CopyFileW(a.c_str(), b.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  // Without the replace flag an existing target blocks the move, with a different error code from
  // the one CopyFileW gives.
  EXPECT_FALSE(MoveFileExW(a.c_str(), b.c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The refused delayed move must leave a in place, because the next call moves it.
  EXPECT_FALSE(MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_TRUE(MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(PathFileExistsW(a.c_str()));
  EXPECT_TRUE(PathFileExistsW(b.c_str()));
  EXPECT_FALSE(RemoveDirectoryW(d.c_str()));  // not empty
  EXPECT_TRUE(DeleteFileW(b.c_str()));
  EXPECT_FALSE(DeleteFileW(b.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(CreateDirectoryW(d.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // One level is created per call, so the missing parent x is an error.
  EXPECT_FALSE(CreateDirectoryW((d + u"\\x\\y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // Succeeds now because b, the last file inside, has been deleted.
  EXPECT_TRUE(RemoveDirectoryW(d.c_str()));
  EXPECT_FALSE(DeleteFileW(u""));
}

TEST(Files, FindMatchesWildcardsWithoutCase) {
  const std::u16string d = TempFolder("find");
  for (const char16_t* n : {u"\\one.LOG", u"\\two.log", u"\\three.txt"}) {
    CloseHandle(CreateFileW((d + n).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  }
  struct Case {
    const char16_t* mask;
    std::set<std::u16string> names;
  } cases[] = {
      {u"\\*.log", {u"one.LOG", u"two.log"}},
      {u"\\t*", {u"two.log", u"three.txt"}},
      {u"\\*.*", {u".", u"..", u"one.LOG", u"two.log", u"three.txt"}},
      {u"\\???.log", {u"one.LOG", u"two.log"}},
  };
  for (const auto& c : cases) {
    WIN32_FIND_DATAW fd;
    HANDLE f = FindFirstFileW((d + c.mask).c_str(), &fd);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // A set, because the order in which entries are found is not part of the expectation.
    std::set<std::u16string> got;
    // FindFirstFileW has already filled fd with the first match, so it is recorded before asking
    // for the next.
    do {
      got.insert(fd.cFileName);
    } while (FindNextFileW(f, &fd));
    FindClose(f);
    EXPECT_EQ(got, c.names) << win32::Utf16ToUtf8(c.mask);
  }
  WIN32_FIND_DATAW fd;
  // No match gives an invalid handle, so there is no search to close.
  EXPECT_EQ(FindFirstFileW((d + u"\\*.none").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Files, CurrentFolderAndEnvironment) {
  char16_t before[4096];
  ASSERT_GT(GetCurrentDirectoryW(4096, before), 0u);
  const std::u16string d = TempFolder("cwd");
  EXPECT_TRUE(SetCurrentDirectoryW(d.c_str()));
  char16_t now[4096];
  GetCurrentDirectoryW(4096, now);
  EXPECT_EQ(win32::Utf16ToUtf8(now), win32::PosixPath(d));
  // The current folder is shared by the whole process, so later tests would run inside the "cwd"
  // folder without this.
  EXPECT_TRUE(SetCurrentDirectoryW(before));
  // When the buffer is too small the result is the size needed, terminator included, hence the +
  // 1.
  EXPECT_EQ(GetCurrentDirectoryW(1, now), win32::WideLength(before) + 1);
  EXPECT_TRUE(SetEnvironmentVariableW(u"W32T_VAR", u"值"));
  char16_t v[8];
  // On success the count leaves out the terminator: one UTF-16 unit here.
  EXPECT_EQ(GetEnvironmentVariableW(u"W32T_VAR", v, 8), 1u);
  EXPECT_EQ(std::u16string(v), u"值");
  // A null value deletes the variable. Reading it afterwards returns 0 with error 203,
  // ERROR_ENVVAR_NOT_FOUND in Win32.
  EXPECT_TRUE(SetEnvironmentVariableW(u"W32T_VAR", nullptr));
  EXPECT_EQ(GetEnvironmentVariableW(u"W32T_VAR", v, 8), 0u);
  EXPECT_EQ(GetLastError(), 203u);
}

TEST(Module, DllDirectoryIsSearched) {
  const std::u16string d = TempFolder("dlls");
  const std::u16string lib = win32::Utf8ToUtf16(std::string(TYX_BIN_DIR) + "/libw32testmod.so");
  // The copy gets a name of its own so that it can be found through this folder alone. FALSE lets
  // it overwrite an earlier copy.
  ASSERT_TRUE(CopyFileW(lib.c_str(), (d + u"\\libw32elsewhere.so").c_str(), FALSE));
  // Must fail first, otherwise the later success would not prove that SetDllDirectoryW had an
  // effect. The name "w32elsewhere.dll" is looked up as libw32elsewhere.so.
  EXPECT_EQ(LoadLibraryW(u"w32elsewhere.dll"), nullptr);
  EXPECT_TRUE(SetDllDirectoryW(d.c_str()));
  HMODULE m = LoadLibraryW(u"w32elsewhere.dll");
  EXPECT_NE(m, nullptr);
  if (m) FreeLibrary(m);
  // Null takes the folder out of the search again.
  SetDllDirectoryW(nullptr);
}

}  // namespace

namespace {

// An absolute file replaces the folder. Surplus ".." steps stop at the root of an absolute path
// but stay in a relative one: "rel\dir" cancels two of the three, leaving "..\z". A mixed path
// that starts with '/' comes out with forward slashes throughout.
TEST(Files, PathCombineJoinsAndResolves) {
  struct Case {
    const char16_t* dir;
    const char16_t* file;
    const char16_t* want;  // null: no result
  } cases[] = {
      {u"C:\\app", u"local_deps\\tyx.exe", u"C:\\app\\local_deps\\tyx.exe"},
      {u"\\opt\\app", u"themes\\..\\x.png", u"\\opt\\app\\x.png"},
      {u"/opt/app", u"./a/b", u"/opt/app/a/b"},
      {u"/opt/app", u"../../../x", u"/x"},
      {u"/opt/app", u"/etc/y", u"/etc/y"},
      {u"rel\\dir", u"..\\..\\..\\z", u"..\\z"},
      {u"/opt/app\\sub", u"f", u"/opt/app/sub/f"},
      {u"/opt/app/", u"", u"/opt/app/"},
      {nullptr, u"a\\.\\b", u"a\\b"},
      {u"dir", nullptr, u"dir"},
      {nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    char16_t out[MAX_PATH];
    LPWSTR r = PathCombineW(out, c.dir, c.file);
    if (!c.want) {
      EXPECT_EQ(r, nullptr);
      continue;
    }
    // Success returns the caller's own buffer, not a new string.
    ASSERT_EQ(r, out);
    EXPECT_EQ(std::u16string(out), c.want) << win32::Utf16ToUtf8(c.want);
  }
  char16_t out[MAX_PATH];
  // 300 characters cannot fit a MAX_PATH buffer of 260, so the join gives null.
  std::u16string longName(300, u'a');
  EXPECT_EQ(PathCombineW(out, u"/x", longName.c_str()), nullptr);
}

}  // namespace
