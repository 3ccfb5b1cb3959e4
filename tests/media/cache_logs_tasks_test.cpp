// The cache clean-up and size count and the log archive, each on its own
// worker, ending with a message to a window on this thread.
#include <gtest/gtest.h>
#include <unzip.h>

#include <ctime>

#include "CleanTask.h"
#include "Cutils.h"
#include "LocalSettingManager.h"
#include "media_test_support.h"
#include "temp_folder.h"

namespace {

// Runs the cache and log workers and waits for the message each sends when it ends. A window
// procedure on this thread copies those messages into this list, which WaitFor searches while
// pumping and each new Owner clears. Every fixture case first points the install folder at its own
// temporary folder and saves known settings, so whatever a worker stores shows up as a change.
// Results are then read from the disk, the settings and the message parameters. The rules for
// names and ages are tested directly, without a worker.
std::vector<MSG> g_seen;

// Runs on the thread that created the window, so the list needs no lock although the messages come
// from workers.
LRESULT CALLBACK Record(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg >= 4082 && msg <= 4084) g_seen.push_back({hwnd, msg, w, l, 0, {0, 0}, 0});
  return DefWindowProcW(hwnd, msg, w, l);
}

class Owner {
 public:
  Owner() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Record;
    wc.lpszClassName = u"MediaTestTaskOwner";
    RegisterClassExW(&wc);
    // A message-only window: it can receive messages but is never displayed.
    hwnd = CreateWindowExW(0, u"MediaTestTaskOwner", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           nullptr, nullptr);
    // Drops what an earlier Owner received, so WaitFor cannot be satisfied by an old message.
    g_seen.clear();
  }
  ~Owner() { DestroyWindow(hwnd); }
  // Searches the whole list, so a message that arrived before this call counts too.
  bool WaitFor(UINT msg) {
    return mediatest::PumpUntil(
        [&] {
          for (const MSG& m : g_seen)
            if (m.message == msg) return true;
          return false;
        },
        10000);
  }
  HWND hwnd;
};

// The flag stays true for an archive that is empty or cannot be opened, so it means something only
// together with the names.
std::vector<std::string> ZipNames(const std::string& path, bool* allStoredWithZeroDates) {
  std::vector<std::string> names;
  *allStoredWithZeroDates = true;
  unzFile z = unzOpen(path.c_str());
  if (!z) return names;
  for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
    unz_file_info info;
    char name[512];
    unzGetCurrentFileInfo(z, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    names.push_back(name);
    if (info.compression_method != 0 || info.dosDate != 0) *allStoredWithZeroDates = false;
  }
  unzClose(z);
  return names;
}

class TasksTest : public ::testing::Test {
 protected:
  // The stored time, size and file count are all nonzero, so a value reset to zero can be told
  // from one left alone.
  void SetUp() override {
    mediatest::UseInstallFolder(dir.Path());
    LocalSettings s = LocalSettingManager::GetInstance()->GetSettings();
    s.CachePath = dir.Wide("cache");
    s.AutoDelCacheTm = 30;
    s.AutoDelCacheLastTm = 5;
    s.CacheSize = 77;
    s.CacheFiles = 7;
    LocalSettingManager::GetInstance()->Save(s);
  }
  void Cache(const std::string& name, size_t bytes) {
    dir.Write("cache/" + name, std::string(bytes, 'c'));
  }
  TempFolder dir;
};

// The logs folder is found once per process, so both cases share one folder.
TEST_F(TasksTest, LogArchiveHoldsEveryLogUnderItsBareName) {
  const std::string logs = dir.Path() + "/User Data/Logs";
  ASSERT_EQ(win32::Utf16ToUtf8(Cutils::GetLogsFolder().Str()), dir.Path() + "\\User Data\\Logs\\");
  {
    // Only the old archive: it goes, nothing new is written, the end is still reported.
    dir.Write("User Data/Logs/Selvane.zip", "stale archive");
    // Declared before the task, so the window is destroyed after the worker that reports to it.
    Owner owner;
    CLogsTask task;
    task.notifyWindow = owner.hwnd;
    task.RunNow();
    ASSERT_TRUE(owner.WaitFor(WM_LOGS_ZIPPED));
    EXPECT_FALSE(dir.Exists("User Data/Logs/Selvane.zip"));
  }
  dir.Write("User Data/Logs/Lumetra.log", "one");
  dir.Write("User Data/Logs/tyx.log", "two");
  dir.Write("User Data/Logs/old/Lumetra.log", "three");
  dir.Write("User Data/Logs/Selvane.zip", "stale archive");
  Owner owner;
  CLogsTask task;
  task.notifyWindow = owner.hwnd;
  task.RunNow();
  ASSERT_TRUE(owner.WaitFor(WM_LOGS_ZIPPED));
  // The worker is stopped before its archive is opened for reading.
  task.Stop();
  bool stored = false;
  std::vector<std::string> names = ZipNames(logs + "/Selvane.zip", &stored);
  // Sorted because the order of the entries is not part of what is checked.
  std::sort(names.begin(), names.end());
  // The folder "old" has its own entry and the log inside it loses the folder name, hence
  // Lumetra.log twice. The archive does not contain itself.
  EXPECT_EQ(names, (std::vector<std::string>{"Lumetra.log", "Lumetra.log", "old", "tyx.log"}));
  EXPECT_TRUE(stored);
}

TEST_F(TasksTest, ManualCleanUpDeletesEveryCacheFileAndOnlyThose) {
  Cache("plain", 10);
  Cache("clip_transcode.mp4", 10);
  Cache("keep.mp4", 10);
  Cache("sub/deeper", 10);
  Owner owner;
  // With true the clean-up is manual and ignores age: the files made a moment ago are deleted as
  // well.
  CCleanTask task(true);
  task.notifyWindow = owner.hwnd;
  task.cleanRequest = 1;
  // Taken before the start, so the stored clean-up time can be equal or later but not earlier.
  const int64_t before = static_cast<int64_t>(time(nullptr));
  task.RunNow();
  ASSERT_TRUE(owner.WaitFor(WM_CACHE_CLEAN_DONE));
  EXPECT_EQ(g_seen.back().wParam, 0u);
  EXPECT_FALSE(dir.Exists("cache/plain"));
  EXPECT_FALSE(dir.Exists("cache/clip_transcode.mp4"));
  EXPECT_FALSE(dir.Exists("cache/sub/deeper"));
  // Its name has an extension and no "_transcode" part, so it does not count as a cache file.
  EXPECT_TRUE(dir.Exists("cache/keep.mp4"));
  LocalSettings s = LocalSettingManager::GetInstance()->GetSettings();
  EXPECT_GE(s.AutoDelCacheLastTm, before);
  EXPECT_EQ(s.CacheSize, 0u);
  EXPECT_EQ(s.CacheFiles, 0u);
}

TEST_F(TasksTest, AutomaticCleanUpKeepsFilesYoungerThanItsDays) {
  Cache("fresh", 10);
  Owner owner;
  CCleanTask task(false);
  task.notifyWindow = owner.hwnd;
  task.cleanRequest = 1;
  task.RunNow();
  ASSERT_TRUE(owner.WaitFor(WM_CACHE_CLEAN_DONE));
  // The parameter tells the kinds of clean-up apart: 1 for automatic, 0 for manual.
  EXPECT_EQ(g_seen.back().wParam, 1u);
  EXPECT_TRUE(dir.Exists("cache/fresh"));
}

TEST_F(TasksTest, SizeCountAddsWholeMegabytesOfCacheFiles) {
  Cache("a", 943718);                 // 0.9 MB
  Cache("b_transcode.mp4", 1572864);  // 1.5 MB
  Cache("sub/c", 2097152);            // 2 MB
  // Five megabytes that would show in the total if files outside the name rule were counted.
  Cache("not-cache.mp4", 5242880);
  Owner owner;
  CCleanTask task(true);
  task.notifyWindow = owner.hwnd;
  task.recalcRequest = 1;
  task.RunNow();
  ASSERT_TRUE(owner.WaitFor(WM_CACHE_SIZE_DONE));
  LocalSettings s = LocalSettingManager::GetInstance()->GetSettings();
  // Each file is cut to whole megabytes before adding: 0 + 1 + 2 = 3. Cutting only the sum of 4.4
  // would give 4.
  EXPECT_EQ(s.CacheSize, 3u);
  EXPECT_EQ(s.CacheFiles, 3u);
  EXPECT_EQ(s.ReCalcCache, 0);
}

TEST_F(TasksTest, MissingCacheFolderEndsBothJobsWithoutStoringAnything) {
  // Pass 0 asks for the size count and pass 1 for the clean-up. No cache file is written in this
  // case, so the folder does not exist.
  for (int clean = 0; clean < 2; ++clean) {
    Owner owner;
    CCleanTask task(true);
    task.notifyWindow = owner.hwnd;
    (clean ? task.cleanRequest : task.recalcRequest) = 1;
    task.RunNow();
    ASSERT_TRUE(owner.WaitFor(clean ? WM_CACHE_CLEAN_DONE : WM_CACHE_SIZE_DONE));
    LocalSettings s = LocalSettingManager::GetInstance()->GetSettings();
    // The values saved in SetUp are still there, although the end was reported.
    EXPECT_EQ(s.AutoDelCacheLastTm, 5);
    EXPECT_EQ(s.CacheSize, 77u);
  }
}

TEST(CacheFileRules, NamesAndAges) {
  EXPECT_TRUE(cleantask::IsCacheFile(u"C:\\cache\\abc"));
  EXPECT_TRUE(cleantask::IsCacheFile(u"/c/x_transcode.mp4"));
  EXPECT_FALSE(cleantask::IsCacheFile(u"/c/x.mp4"));
  EXPECT_FALSE(cleantask::IsCacheFile(u"/c.d/x.png"));
  // Only the part after the last separator is judged, so the dot in the folder name does not
  // matter.
  EXPECT_TRUE(cleantask::IsCacheFile(u"/c.d/x"));
  const int64_t now = 2000000000;
  // Age is counted in whole days and must exceed the limit: 30 days is not above 30, 31 days is,
  // and one second short of 31 still counts as 30.
  EXPECT_FALSE(cleantask::AgeAbove(now - 30 * 86400, now, 30));
  EXPECT_TRUE(cleantask::AgeAbove(now - 31 * 86400, now, 30));
  EXPECT_FALSE(cleantask::AgeAbove(now - 31 * 86400 + 1, now, 30));

  // 100 ns ticks since 1601: 2020-01-01 UTC, a time before 1900, and one in 1950.
  auto ft = [](int64_t unix) {
    // Moves the time from the 1970 epoch to that of 1601, 11644473600 seconds earlier, and turns
    // seconds into 100 ns ticks. The low and high halves then fill the FILETIME.
    uint64_t t = static_cast<uint64_t>(unix + 11644473600LL) * 10000000ULL;
    return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
  };
  int64_t s = -1;
  ASSERT_TRUE(cleantask::CreationSeconds(ft(1577836800), &s));
  EXPECT_NEAR(static_cast<double>(s), 1577836800.0, 3600.0);
  // The earliest tick value succeeds and gives 0, replacing the -1 set above, whereas the 1950
  // time below is refused.
  EXPECT_TRUE(cleantask::CreationSeconds(FILETIME{0, 0}, &s));
  EXPECT_EQ(s, 0);
  EXPECT_FALSE(cleantask::CreationSeconds(ft(-631152000), &s));
}

}  // namespace
