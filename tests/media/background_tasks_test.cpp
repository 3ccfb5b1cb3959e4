// The worker-thread base and the log archive.
#include <gtest/gtest.h>
#include <unzip.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ZipArchive.h"
#include "temp_folder.h"
#include "thread_base.h"

namespace {

// Checks a worker thread through a task that counts its runs, and a zip writer by reading its
// archives back. The task goes idle after each run and so needs RunNow for the next, until run
// number stopAfter sets the stop state instead. Run counts are polled with short sleeps, as the
// worker moves on at its own pace.
class CountingTask : public thread_base {
 public:
  // Atomic because the worker raises it while the test thread polls it.
  std::atomic<int> runs{0};
  int stopAfter = 1;
  void _thread_run() override {
    if (++runs >= stopAfter)
      SetState(kStop);
    else
      SetState(kIdle);
  }
};

TEST(ThreadBase, RunsOncePerStartAndEndsOnStop) {
  CountingTask t;
  t.stopAfter = 3;
  ASSERT_TRUE(t.Start());
  // Long enough for a worker that wrongly ran on Start to show up in the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(t.runs, 0);  // idle until started
  for (int i = 1; i <= 3; ++i) {
    t.RunNow();
    // Waits for at most 200 sleeps of a millisecond. The loop itself does not fail on a timeout;
    // the comparison after it does.
    for (int w = 0; w < 200 && t.runs < i; ++w)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(t.runs, i);
  }
  auto t0 = std::chrono::steady_clock::now();
  // The third run has already set kStop, so this Stop meets a worker that is ending by itself and
  // must still return promptly.
  t.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
}

TEST(ThreadBase, StopWakesAnIdleWorker) {
  CountingTask t;
  ASSERT_TRUE(t.Start());
  auto t0 = std::chrono::steady_clock::now();
  // RunNow was never called, so Stop has to wake the worker itself, without causing a run.
  t.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
  EXPECT_EQ(t.runs, 0);
}

struct Entry {
  std::string name;
  std::string bytes;
  int method;
  unsigned long dosDate;
};

std::vector<Entry> ReadZip(const std::string& path) {
  std::vector<Entry> out;
  unzFile z = unzOpen(path.c_str());
  // An archive that cannot be opened reads as empty, which the caller's size check then reports.
  if (!z) return out;
  for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
    unz_file_info info;
    char name[512];
    unzGetCurrentFileInfo(z, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    // The buffer gets its full uncompressed size here, so the read below can fill it in one go.
    Entry e{name, std::string(info.uncompressed_size, '\0'),
            static_cast<int>(info.compression_method), info.dosDate};
    unzOpenCurrentFile(z);
    if (!e.bytes.empty()) unzReadCurrentFile(z, &e.bytes[0], static_cast<unsigned>(e.bytes.size()));
    unzCloseCurrentFile(z);
    out.push_back(e);
  }
  unzClose(z);
  return out;
}

TEST(CreateZipArchive, StoresEntriesUnderBareNamesWithZeroDates) {
  TempFolder dir;
  dir.Write("logs/Lumetra.log", "first log line\n");
  dir.Write("logs/sub/Lumetra.log", "same name, other folder\n");
  dir.Write("logs/empty.log", "");
  dir.MakeFolder("logs/folder");
  // The last two are a folder and a file that does not exist; each still gets an entry, with no
  // bytes.
  std::vector<CString> files = {dir.Wide("logs\\Lumetra.log"), dir.Wide("logs\\sub\\Lumetra.log"),
                                dir.Wide("logs\\empty.log"), dir.Wide("logs\\folder"),
                                dir.Wide("logs\\missing.log")};
  // Not a zip at all, so the archive has to replace it rather than append to it.
  dir.Write("logs/Selvane.zip", "old archive");
  ASSERT_TRUE(CreateZipArchive(dir.Wide("logs\\Selvane.zip"), files));

  std::vector<Entry> e = ReadZip(dir.Path() + "/logs/Selvane.zip");
  ASSERT_EQ(e.size(), 5u);
  const char* names[] = {"Lumetra.log", "Lumetra.log", "empty.log", "folder", "missing.log"};
  const char* bytes[] = {"first log line\n", "same name, other folder\n", "", "", ""};
  for (size_t i = 0; i < e.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(e[i].name, names[i]);
    EXPECT_EQ(e[i].bytes, bytes[i]);
    // Method 0 in the zip format means stored, without compression.
    EXPECT_EQ(e[i].method, 0);
    EXPECT_EQ(e[i].dosDate, 0u);
  }
}

TEST(CreateZipArchive, FailsWhenTheArchiveCannotBeCreated) {
  EXPECT_FALSE(CreateZipArchive(u"/nonexistent-folder/Selvane.zip", {u"/etc/hostname"}));
}

}  // namespace
