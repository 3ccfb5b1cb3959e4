// Media tasks: how the gathered audio bytes are stored and delivered, how
// thumbnail pictures and statuses are forwarded, and both tasks over the
// real editing library on generated media.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "libmorva.h"
#include "log_capture.h"
#include "media_util.h"
#include "module/ThumbnailWave/audioExtractTask.h"
#include "module/ThumbnailWave/thumbnailTask.h"
#include "testApi/test_routines.h"

namespace {

using namespace std::chrono_literals;

// What the plain-function callbacks received.
struct Received {
  // Guards all the lists below, as the library tasks may call back from another thread while a
  // test waits.
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::vector<uint8_t>> data;
  std::vector<int32_t> statuses;
  std::vector<int32_t> progress;
  std::vector<std::vector<int32_t>> pictures;  // request, index, length, width, height, time
  // Statuses left from an earlier test would make waitStatus return at once, so the lists are
  // emptied before each test that reads them.
  void clear() {
    std::lock_guard<std::mutex> lock(m);
    data.clear();
    statuses.clear();
    progress.clear();
    pictures.clear();
  }
  // The condition is tested before sleeping, so a status that came before this call is not missed.
  // Returns false when the limit passes without one.
  bool waitStatus(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, limit, [this] { return !statuses.empty(); });
  }
};
// The callbacks take no user pointer, so they can reach their results only through a global
// object.
Received got;

void onData(const uint8_t* bytes, int32_t length) {
  std::lock_guard<std::mutex> lock(got.m);
  got.data.emplace_back(bytes, bytes + length);
}
// The lock is released before the notification, so the woken test does not run straight into a
// mutex still held here.
void onStatus(int32_t code) {
  {
    std::lock_guard<std::mutex> lock(got.m);
    got.statuses.push_back(code);
  }
  got.cv.notify_all();
}
void onProgress(int32_t percent) {
  std::lock_guard<std::mutex> lock(got.m);
  got.progress.push_back(percent);
}
void onPicture(int32_t request, int32_t index, const uint8_t*, int32_t length, int32_t width,
               int32_t height, int32_t time) {
  std::lock_guard<std::mutex> lock(got.m);
  got.pictures.push_back({request, index, length, width, height, time});
}
// Packs both numbers into one: request 1 with status 1 is stored as 101, and request 0 with status
// 2 as 2.
void onPictureStatus(int32_t request, int32_t status) {
  {
    std::lock_guard<std::mutex> lock(got.m);
    got.statuses.push_back(request * 100 + status);
  }
  got.cv.notify_all();
}

// Consecutive values make each byte tell its position; bytesFrom(200, 4) is 200, 201, 202, 203.
std::vector<uint8_t> bytesFrom(int first, int count) {
  std::vector<uint8_t> b;
  for (int i = 0; i < count; ++i) b.push_back(static_cast<uint8_t>(first + i));
  return b;
}

class AudioExtractStore : public ::testing::Test {
 protected:
  void SetUp() override { got.clear(); }
};

TEST_F(AudioExtractStore, AppendsThenReplacesInPlace) {
  LogCapture log;
  AudioExtractTask task("in.mp4", "");
  auto ten = bytesFrom(0, 10), four = bytesFrom(10, 4), patch = bytesFrom(200, 4);
  // The third argument is the position. Here -1 appends; the next call gives 10, exactly the
  // current size, which appends too and is not an error.
  task.storeAudioData(ten.data(), 10, -1, -1);
  task.storeAudioData(four.data(), 4, 10, 0);
  EXPECT_EQ(task.data(), bytesFrom(0, 14));
  // Bytes 2 to 5 become 200 to 203, and the length stays 14.
  task.storeAudioData(patch.data(), 4, 2, 0);
  std::vector<uint8_t> expected = bytesFrom(0, 14);
  std::copy(patch.begin(), patch.end(), expected.begin() + 2);
  EXPECT_EQ(task.data(), expected);
  EXPECT_TRUE(log.matching("replace data error").empty());
}

TEST_F(AudioExtractStore, ReplacementsOutsideTheBytesAreReported) {
  LogCapture log;
  AudioExtractTask task("in.mp4", "");
  auto six = bytesFrom(0, 6), four = bytesFrom(50, 4);
  task.storeAudioData(six.data(), 6, -1, -1);
  task.storeAudioData(four.data(), 4, 20, 0);  // would leave a gap: refused
  EXPECT_EQ(task.data(), bytesFrom(0, 6));
  // Positions 4 to 7 receive 50 to 53, so six bytes grow to eight and the last is 53. The bytes
  // are kept, yet this case is logged just like the refused one.
  task.storeAudioData(four.data(), 4, 4, 0);  // runs past the end: extends
  EXPECT_EQ(task.data().size(), 8u);
  EXPECT_EQ(task.data()[7], 53);
  EXPECT_EQ(log.matching("replace data error").size(), 2u);
}

TEST_F(AudioExtractStore, ProgressIsAPercentNeverNegative) {
  AudioExtractTask task("in.mp4", "");
  task.setCallbacks(onData, onStatus, onProgress);
  task.onAudioProgressCB(-0.5f);
  // 45.6 is cut to 45, not rounded to 46.
  task.onAudioProgressCB(0.456f);
  task.onAudioProgressCB(1.0f);
  EXPECT_EQ(got.progress, (std::vector<int32_t>{0, 45, 100}));
}

TEST_F(AudioExtractStore, EachStatusDeliversAllBytesToTheCallback) {
  AudioExtractTask task("in.mp4", "");
  task.setCallbacks(onData, onStatus, onProgress);
  auto bytes = bytesFrom(0, 14);
  task.storeAudioData(bytes.data(), 14, -1, -1);
  // Delivery does not use up the stored bytes: the second status hands over all 14 again.
  task.onAudioStatusCB(0);
  task.onAudioStatusCB(0);
  ASSERT_EQ(got.data.size(), 2u);
  EXPECT_EQ(got.data[0], bytes);
  EXPECT_EQ(got.data[1], bytes);
  EXPECT_EQ(got.statuses, (std::vector<int32_t>{0, 0}));
}

// Both tasks are told status 0 but pass on 1: the first has no bytes stored, the second cannot
// create its file because the folder does not exist. Neither hands bytes to the data callback.
TEST_F(AudioExtractStore, NothingToDeliverOrNoFileReportsNotSaved) {
  LogCapture log;
  AudioExtractTask empty("in.mp4", "");
  empty.setCallbacks(onData, onStatus, onProgress);
  empty.onAudioStatusCB(0);
  AudioExtractTask noFolder("in.mp4", "/nonexistent_folder_for_tyx/out.wav");
  noFolder.setCallbacks(onData, onStatus, onProgress);
  auto bytes = bytesFrom(0, 4);
  noFolder.storeAudioData(bytes.data(), 4, -1, -1);
  noFolder.onAudioStatusCB(0);
  EXPECT_EQ(got.statuses, (std::vector<int32_t>{1, 1}));
  EXPECT_TRUE(got.data.empty());
  EXPECT_EQ(log.matching("audio save not Finished.").size(), 2u);
}

TEST_F(AudioExtractStore, WithoutStatusCallbackNothingIsDelivered) {
  const std::string folder = tempFolder("extract");
  AudioExtractTask task("in.mp4", folder + "/out.wav");
  auto bytes = bytesFrom(0, 4);
  task.storeAudioData(bytes.data(), 4, -1, -1);
  task.onAudioStatusCB(0);
  // The stored bytes stay in the task: without callbacks the status writes no file, and the same
  // status after setCallbacks writes them.
  EXPECT_NE(access((folder + "/out.wav").c_str(), F_OK), 0);
  task.setCallbacks(onData, onStatus, onProgress);
  task.onAudioStatusCB(0);
  // The length is given because the first byte is zero, which would end a plain C string at once.
  EXPECT_EQ(readAll(folder + "/out.wav"), std::string("\x00\x01\x02\x03", 4));
  EXPECT_EQ(got.statuses, (std::vector<int32_t>{0}));
  removeFolder(folder);
}

TEST(ThumbnailForward, PicturesAndStatusesReachTheCallbacks) {
  got.clear();
  ThumbnailTask task("in.mp4");
  task.setCallbacks(onPicture, onPictureStatus);
  uint8_t pixels[4] = {1, 2, 3, 4};
  mv_thumbnail_picture picture{};
  picture.width = 64;
  picture.height = 36;
  picture.index = 5;
  picture.data = pixels;
  picture.size = 4;
  picture.time = 1500;
  // Status 0 sends the picture alone, 1 sends the picture and the status, and a null picture sends
  // the status alone. No request was made, so the request number is 0 and the statuses are stored
  // as plain 1 and 2.
  task.onThumbnailDataCB(&picture, 0);
  task.onThumbnailDataCB(&picture, 1);
  task.onThumbnailDataCB(nullptr, 2);
  EXPECT_EQ(got.pictures,
            (std::vector<std::vector<int32_t>>{{0, 5, 4, 64, 36, 1500}, {0, 5, 4, 64, 36, 1500}}));
  EXPECT_EQ(got.statuses, (std::vector<int32_t>{1, 2}));
  task.release();
  EXPECT_EQ(task.stop(), 1);
  EXPECT_EQ(task.freeCache(), 1);
}

// ---- over the editing library ------------------------------------------------

class MediaTasksLibrary : public ::testing::Test {
 protected:
  // The files carry the names the test routines use, because one test runs those routines with
  // this folder as its working directory.
  static void SetUpTestSuite() {
    folder = tempFolder("mediatasks");
    ASSERT_TRUE(makeMedia("testsrc=size=160x90:rate=25:duration=3",
                          {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3",
                           "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"},
                          folder + "/" + kTestMediaFile));
    ASSERT_TRUE(makeMedia("testsrc=size=32x24:duration=1", {"-frames:v", "1"},
                          folder + "/" + kTestPictureFile));
  }
  static void TearDownTestSuite() { removeFolder(folder); }
  void SetUp() override { got.clear(); }
  static std::string folder;
};
std::string MediaTasksLibrary::folder;

TEST_F(MediaTasksLibrary, ExtractedRangeIsAWaveFileOfThatLength) {
  const std::string out = folder + "/range.wav";
  AudioExtractTask task(folder + "/" + kTestMediaFile, out);
  task.setCallbacks(onData, onStatus, onProgress);
  task.requestAudioExtract(500, 2500);
  ASSERT_EQ(task.lastStartResult(), 0);
  // The extraction ends after the request has returned, so the file is probed only once a status
  // has come.
  ASSERT_TRUE(got.waitStatus(20s));
  EXPECT_EQ(got.statuses.front(), 0);
  EXPECT_EQ(probe(out, "codec_name"), "pcm_s16le");
  EXPECT_NEAR(probeNumber(out, "format=duration"), 2.0, 0.05);
  ASSERT_FALSE(got.progress.empty());
}

TEST_F(MediaTasksLibrary, MissingInputIsRefusedAtStart) {
  LogCapture log;
  AudioExtractTask task(folder + "/missing.mp4", folder + "/never.wav");
  task.setCallbacks(onData, onStatus, onProgress);
  // The return value is 0 even for a refused start; the failure shows only in lastStartResult and
  // in the log.
  EXPECT_EQ(task.requestAudioExtract(0, 1000), 0);
  EXPECT_NE(task.lastStartResult(), 0);
  EXPECT_EQ(log.matching("[AudioExtrac] requestAudioExtract: Status Error").size(), 1u);
}

TEST_F(MediaTasksLibrary, ThumbnailRequestsAreNumbered) {
  ThumbnailTask task(folder + "/" + kTestMediaFile);
  task.setCallbacks(onPicture, onPictureStatus);
  ASSERT_EQ(task.request(80, 80, 0, 2000, 3, 0), 0);
  ASSERT_TRUE(got.waitStatus(20s));
  EXPECT_EQ(task.requestCount(), 1);
  // Declared after the task, so it is released before the task is destroyed, and a late callback
  // is not left waiting on it during the destruction.
  std::lock_guard<std::mutex> lock(got.m);
  ASSERT_EQ(got.pictures.size(), 3u);
  for (const auto& p : got.pictures) {
    EXPECT_EQ(p[0], 1) << "the counter rose before the pictures came";
    EXPECT_GT(p[2], 0);
  }
  // Request 1 × 100 + status 1, and only one status for all three pictures.
  EXPECT_EQ(got.statuses, (std::vector<int32_t>{101}));
}

TEST_F(MediaTasksLibrary, TestRoutinesEndWhenTheirTaskEnds) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  // The working directory belongs to the whole process. It is put back before the checks on the
  // result, so that a failing one does not leave later tests in a folder that is about to be
  // removed.
  ASSERT_EQ(chdir(folder.c_str()), 0);
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(testAudioExtract(), 0);
  EXPECT_EQ(testThumbnailDecode(), 0);
  EXPECT_EQ(testThumbnailTask(), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(chdir(cwd), 0);
  // Bounds all three routines together, so one that sleeps for long after its task has ended fails
  // here.
  EXPECT_LT(took, 15s);
  EXPECT_NE(err.find("status:0\n"), std::string::npos) << err;
  EXPECT_NE(err.find("progress:"), std::string::npos);
  EXPECT_NE(err.find("status:1\n"), std::string::npos) << "last thumbnail";
  EXPECT_NE(err.find("size:"), std::string::npos);
  // The source lasts 3 s; the margin allows for a slightly shorter sound track.
  EXPECT_GT(probeNumber(folder + "/" + kTestAudioOutFile, "format=duration"), 2.5);
}

}  // namespace
