/*
 * Runs the version comparison, path, deletion and file search helpers against literal expectations
 * and real files. Texts go in through Wide and come back through Narrow, so the expectations can
 * be plain UTF-8 literals. A test that touches the disk builds its own TempFolder, hands the
 * helper a wide path inside it, and then looks at the disk again with Exists. The tests share no
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FileHelpers.h"
#include "TextConvert.h"
#include "VersionCompare.h"
#include "temp_folder.h"
#include "win32/files.h"

namespace {

std::string Narrow(const CString& s) { return CStringToUtf8(s).Str(); }
CString Wide(const char* s) { return Utf8ToCString(CStringA(s)); }

// The result is more than a sign: "2" against "10" gives -8, the difference of the first parts
// that differ, so the table pins exact values. A part counts as the digits it starts with, so "1x"
// reads as 1, while "v2" and an empty part read as 0. Missing parts at the end also count as 0,
// which makes "1.2" equal to "1.2.0".
TEST(CompareVersionsTest, ComparesPartByPart) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  };
  const std::vector<Case> cases = {
      {"1.2", "1.2.0", 0},
      {"1.10", "1.9", 1},
      {"2", "10", -8},
      {"", "0", 0},
      {"", "0.0.1", -1},
      {"1..2", "1.0.2", 0},
      {"1.2.3.4", "1.2.3.4", 0},
      {"3.1x.5", "3.1.6", -1},
      {"v2", "0", 0},
      {"1.0.0.1013", "1.0.0.1012", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareVersions(Wide(c.a), Wide(c.b)), c.result) << c.a << " vs " << c.b;
}

TEST(PathHelpersTest, CleanUpAndJoin) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The prefix is dropped only when all four of its characters are there; the three-character text
  // comes back unchanged.
  for (const Case& c : std::vector<Case>{
           {"\\\\?\\C:\\a", "C:\\a"}, {"C:\\a", "C:\\a"}, {"\\\\?", "\\\\?"}, {"", ""}})
    EXPECT_EQ(Narrow(StripLongPathPrefix(Wide(c.in))), c.out) << c.in;

  // Forward slashes come back as backslashes. A parent that is a root keeps its separator, so
  // "C:\x" gives "C:\" and not "C:", and a bare name has an empty parent.
  for (const Case& c : std::vector<Case>{{"C:/app/x.exe", "C:\\app"},
                                         {"/home/u/f.txt", "\\home\\u"},
                                         {"C:\\x", "C:\\"},
                                         {"/x", "\\"},
                                         {"name", ""}})
    EXPECT_EQ(Narrow(GetParentFolder(Wide(c.in))), c.out) << c.in;

  struct Join {
    const char* folder;
    const char* relative;
    const char* out;
  };
  // A separator at the start of the relative part does not restart at the root: "/themes/x.png"
  // still lands below "C:\app". The parts "." and ".." are resolved, so "bin\..\themes" becomes
  // "themes".
  for (const Join& c : std::vector<Join>{
           {"C:/app", "/themes/x.png", "C:\\app\\themes\\x.png"},
           {"C:\\app\\bin", "..\\themes\\.\\x.png", "C:\\app\\themes\\x.png"},
           {"/home/u/.config", "Lumetra", "\\home\\u\\.config\\Lumetra"},
           {"", "a/b", "a\\b"},
       })
    EXPECT_EQ(Narrow(CombinePath(Wide(c.folder), Wide(c.relative))), c.out)
        << c.folder << " + " << c.relative;
  // Too long to join: empty rather than cut.
  EXPECT_TRUE(CombinePath(CString(std::u16string(300, u'a')), Wide("b")).IsEmpty());
}

TEST(DeleteDirectoryTest, DeletesAWholeTree) {
  TempFolder dir;
  dir.Write("tree/a.txt", "a");
  dir.Write("tree/sub/b.txt", "b");
  dir.Write("tree/sub/deeper/c", "c");
  dir.MakeFolder("tree/empty");
  EXPECT_NE(DeleteDirectory(dir.Wide("tree")), 0);
  EXPECT_FALSE(dir.Exists("tree"));
  // A trailing separator names the same folder.
  dir.Write("again/x", "x");
  EXPECT_NE(DeleteDirectory(dir.Wide("again/")), 0);
  EXPECT_FALSE(dir.Exists("again"));
}

TEST(DeleteDirectoryTest, StopsAtWhatItCannotDelete) {
  TempFolder dir;
  // An entry whose name begins with "." is not visited, so its folder stays.
  dir.Write("dotted/.hidden", "h");
  dir.Write("dotted/plain", "p");
  EXPECT_EQ(DeleteDirectory(dir.Wide("dotted")), 0);
  EXPECT_TRUE(dir.Exists("dotted/.hidden"));
  // The visible file is gone although the call returned 0: a deletion that fails part of the way
  // is not undone.
  EXPECT_FALSE(dir.Exists("dotted/plain"));
  // A read-only file cannot be deleted plainly.
  dir.Write("locked/file", "f");
  // POSIX itself would let this file be unlinked, because the mode of the folder decides that. The
  // file stays only because the file layer treats a missing write permission as the Windows
  // read-only attribute.
  chmod((dir.Path() + "/locked/file").c_str(), 0444);
  EXPECT_EQ(DeleteDirectory(dir.Wide("locked")), 0);
  EXPECT_TRUE(dir.Exists("locked/file"));
  // Neither a path that does not exist nor one that names a file counts as a deleted folder.
  EXPECT_EQ(DeleteDirectory(dir.Wide("missing")), 0);
  EXPECT_EQ(DeleteDirectory(dir.Wide("locked/file")), 0);
}

TEST(DeleteDirectoryTest, RefusesRootsAndLeavesLinkTargets) {
  // The check goes by where the path leads and not by its spelling: "/tmp/.." climbs back to the
  // root, and "/.." cannot climb above it. A drive letter without a separator counts as well.
  for (const char* root : {"/", "\\", "C:\\", "C:", "c:/", "//", "/tmp/..", "\\tmp\\..\\.", "/.."})
    EXPECT_TRUE(filehelpers::IsDriveRoot(Wide(root))) << root;
  // An empty path is not a root, and neither is "CC:\", since a drive has one letter.
  for (const char* notRoot : {"C:\\a", "/tmp", "", "CC:\\"})
    EXPECT_FALSE(filehelpers::IsDriveRoot(Wide(notRoot))) << notRoot;
  EXPECT_EQ(DeleteDirectory(Wide("C:\\")), 0);

  TempFolder dir;
  dir.Write("outside/keep.txt", "k");
  dir.MakeFolder("tree");
  // The link sits inside the tree but points to a folder beside it. Following it would delete
  // keep.txt, so the last check of this test shows that only the link itself went.
  ASSERT_EQ(symlink((dir.Path() + "/outside").c_str(), (dir.Path() + "/tree/link").c_str()), 0);
  ASSERT_EQ(symlink("/", (dir.Path() + "/rootlink").c_str()), 0);
  // A link that leads to the root is itself reported as a root, so the check has to resolve links
  // first.
  EXPECT_TRUE(filehelpers::IsDriveRoot(dir.Wide("rootlink")));
  EXPECT_NE(DeleteDirectory(dir.Wide("tree")), 0);
  EXPECT_FALSE(dir.Exists("tree"));
  EXPECT_TRUE(dir.Exists("outside/keep.txt"));
}

TEST(ForceDeleteFileTest, DeletesReadOnlyFiles) {
  TempFolder dir;
  dir.Write("ro.txt", "r");
  chmod((dir.Path() + "/ro.txt").c_str(), 0444);
  dir.Write("rw.txt", "w");
  for (bool rename : {false, true}) {
    // A file that is not there already counts as deleted, with renaming or without.
    EXPECT_EQ(ForceDeleteFile(dir.Wide("missing"), rename), 1);
  }
  // The same mode makes DeleteDirectory give up, whereas here the file goes even without being
  // renamed first.
  EXPECT_EQ(ForceDeleteFile(dir.Wide("ro.txt"), false), 1);
  EXPECT_FALSE(dir.Exists("ro.txt"));
  EXPECT_EQ(ForceDeleteFile(dir.Wide("rw.txt"), true), 1);
  EXPECT_FALSE(dir.Exists("rw.txt"));
}

TEST(ForceDeleteFileTest, WhatCannotBeDeletedIsLeftInPlace) {
  TempFolder dir;
  // A folder is not a file: no plain delete removes it, and deletion at the
  // next restart is not available here.
  dir.Write("folder/inside", "i");
  EXPECT_EQ(ForceDeleteFile(dir.Wide("folder"), false), 0);
  EXPECT_TRUE(dir.Exists("folder/inside"));
  // Renamed first, it is moved aside to "<path>.<tick count>" and counts as done.
  EXPECT_EQ(ForceDeleteFile(dir.Wide("folder"), true), 1);
  EXPECT_FALSE(dir.Exists("folder"));
  int aside = 0;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((dir.Wide() + u"/folder.*").GetString(), &entry);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // FindFirstFileW has already filled entry with the first match, so the body has to run once
  // before FindNextFileW is asked for more.
  do {
    const std::string name = Narrow(CString(entry.cFileName));
    // Index 7 is just past "folder." (six letters and the dot). In a name such as "folder.12345"
    // only digits may follow from there.
    EXPECT_EQ(name.find_first_not_of("0123456789", 7), std::string::npos) << name;
    ++aside;
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  EXPECT_EQ(aside, 1);
}

TEST(FindFilesRecursiveTest, ListsMatchesInEveryFolder) {
  TempFolder dir;
  dir.Write("a.txt", "");
  dir.Write("b.log", "");
  // Names that begin with "." must not be listed, and a folder named that way also hides what lies
  // below it, so f.txt is missing from the expected list too.
  dir.Write(".skip.txt", "");
  // The pattern is matched without regard to case, so "*.txt" has to find this name.
  dir.Write("sub/c.TXT", "");
  dir.Write("sub/deeper/d.txt", "");
  dir.Write("sub/deeper/e.bin", "");
  dir.Write(".hiddenfolder/f.txt", "");
  // Folders are matched like files: this one belongs in the result because of its name.
  dir.MakeFolder("folder.txt");
  std::vector<CString> found;
  const HRESULT hr = FindFilesRecursive(dir.Wide() + u"\\*.txt", found);
  // 0 and 1 are S_OK and S_FALSE, both of them success codes, and the test accepts either.
  EXPECT_TRUE(hr == 0 || hr == 1) << std::hex << hr;
  std::vector<std::string> names;
  for (const CString& f : found) names.push_back(Narrow(f));
  // The order in which a folder lists its entries is not fixed, so the names are sorted before
  // they are compared.
  std::sort(names.begin(), names.end());
  const std::string base = dir.Path();
  const std::vector<std::string> expected = {base + "\\a.txt", base + "\\folder.txt",
                                             base + "\\sub\\c.TXT", base + "\\sub\\deeper\\d.txt"};
  EXPECT_EQ(names, expected);
}

TEST(FindFilesRecursiveTest, EverythingWithStarDotStar) {
  TempFolder dir;
  dir.Write("x", "");
  dir.Write("sub/y", "");
  std::vector<CString> found;
  // As on Windows, "*.*" also matches names without a dot, such as "x" and "sub". Any HRESULT that
  // is not negative is a success.
  EXPECT_GE(FindFilesRecursive(dir.Wide("*.*"), found), 0);
  std::vector<std::string> names;
  for (const CString& f : found) names.push_back(Narrow(f));
  std::sort(names.begin(), names.end());
  const std::string base = dir.Path();
  // '/' before the pattern is kept as the folder part; entries are joined with '\'.
  EXPECT_EQ(names, (std::vector<std::string>{base + "\\sub", base + "\\sub\\y", base + "\\x"}));
}

TEST(FindFilesRecursiveTest, MissingFolderIsAnError) {
  TempFolder dir;
  std::vector<CString> found;
  const HRESULT hr = FindFilesRecursive(dir.Wide("missing") + u"\\*.*", found);
  // 0x80070003 is Win32 error 3, path not found, wrapped as an HRESULT. The cast is needed because
  // a failing HRESULT is a negative number.
  EXPECT_EQ(static_cast<uint32_t>(hr), 0x80070003u);
  EXPECT_TRUE(found.empty());
}

}  // namespace
