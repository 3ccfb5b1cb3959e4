/*
 * Exercises folder creation, file deletion, existence checks and separator conversion on real
 * paths below /tmp. Each fixture test gets its own folder from SetUp, keeps its name in root_, and
 * has it removed with its contents by TearDown. Results on disk are mostly confirmed through the
 * local stat helpers, which do not go through the functions under test.
 */
#include "utils/file_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool isDir(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

class FileUtils : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/tyx_files_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
  }
  void TearDown() override {
    const std::string cmd = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  void touch(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  std::string root_;
};

// Whatever follows the last separator counts as a file name: "/d/e" creates d alone, while "/d/e/"
// creates e as well.
TEST_F(FileUtils, CreatesFoldersUpToTheLastSeparator) {
  EXPECT_EQ(createDirectories((root_ + "/a/b/c.mp4").c_str()), 0);
  EXPECT_TRUE(isDir(root_ + "/a/b"));
  EXPECT_FALSE(exists(root_ + "/a/b/c.mp4"));
  EXPECT_EQ(createDirectories((root_ + "/d/e").c_str()), 0);
  EXPECT_TRUE(isDir(root_ + "/d"));
  EXPECT_FALSE(exists(root_ + "/d/e"));
  EXPECT_EQ(createDirectories((root_ + "/d/e/").c_str()), 0);
  EXPECT_TRUE(isDir(root_ + "/d/e"));
  // Existing folders are fine.
  EXPECT_EQ(createDirectories((root_ + "/a/b/c.mp4").c_str()), 0);
}

TEST_F(FileUtils, BackslashSeparatesFolders) {
  EXPECT_EQ(createDirectories((root_ + "\\w\\x\\clip.mp4").c_str()), 0);
  EXPECT_TRUE(isDir(root_ + "/w/x"));
  // To stat a backslash is an ordinary character, so an unconverted path would show up as a
  // sibling of root_ whose name contains "\w".
  EXPECT_FALSE(exists(root_ + "\\w"));
}

TEST_F(FileUtils, NullEmptyAndLengthLimit) {
  EXPECT_EQ(createDirectories(nullptr), 0);
  EXPECT_EQ(createDirectories(""), 0);
  // 261 bytes: refused before anything is created.
  std::string tooLong = root_ + "/n/";
  // root_ has 21 characters and "/n/" adds 3, so 237 x's reach 261. They sit in the last part,
  // which is not created.
  tooLong += std::string(261 - tooLong.size(), 'x');
  ASSERT_EQ(tooLong.size(), 261u);
  EXPECT_EQ(createDirectories(tooLong.c_str()), -1);
  EXPECT_FALSE(exists(root_ + "/n"));
  // Exactly 260 bytes is processed.
  std::string limit = root_ + "/n/";
  limit += std::string(260 - limit.size(), 'x');
  EXPECT_EQ(createDirectories(limit.c_str()), 0);
  EXPECT_TRUE(isDir(root_ + "/n"));
}

TEST_F(FileUtils, FailuresGiveMinusOne) {
  touch(root_ + "/file");
  EXPECT_EQ(createDirectories((root_ + "/file/sub/x").c_str()), -1);
  // C0 AF is an overlong encoding of '/', which is ill-formed UTF-8.
  EXPECT_EQ(createDirectories((root_ + "/bad\xC0\xAF/x").c_str()), -1);
  EXPECT_FALSE(exists(root_ + "/bad\xC0\xAF"));
}

TEST_F(FileUtils, RemoveOldFile) {
  const std::string file = root_ + "/old.mp4";
  EXPECT_FALSE(removeOldFile(file, true));
  touch(file);
  // With false as second argument the call reports that the file exists and leaves it in place.
  EXPECT_TRUE(removeOldFile(file, false));
  EXPECT_TRUE(exists(file));
  EXPECT_TRUE(removeOldFile(file, true));
  EXPECT_FALSE(exists(file));
  // A folder exists but cannot be deleted as a file: still true.
  EXPECT_TRUE(removeOldFile(root_, true));
  EXPECT_TRUE(isDir(root_));
  EXPECT_FALSE(removeOldFile(root_ + "/\xFF.mp4", true));
}

TEST_F(FileUtils, PathExists) {
  EXPECT_TRUE(pathExists(root_));
  EXPECT_FALSE(pathExists(root_ + "/none.json"));
  touch(root_ + "/p.json");
  EXPECT_TRUE(pathExists(root_ + "\\p.json"));
  EXPECT_EQ(toPosixSeparators("a\\b/c"), "a/b/c");
}

}  // namespace
