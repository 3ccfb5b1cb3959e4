/*
 * Exercises the audio, picture and thumbnail code and prints what comes back. The audio and
 * thumbnail routines clear a process-wide end signal, start their task, then block until a status
 * callback sets the signal or a time limit passes. The picture routine calls the decoder directly,
 * with no signal. The routines return 0 whatever happens, so a failure shows only in the output.
 */
#include "testApi/test_routines.h"

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <mutex>

#include "libmorva.h"
#include "module/ThumbnailWave/audioExtractTask.h"
#include "module/ThumbnailWave/thumbnailTask.h"

namespace {

// Ends a routine's wait when its task reports the end of its work.
class EndSignal {
 public:
  void reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = false;
  }
  void notify() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    // Notifying after the lock is released lets the woken thread take the mutex at once.
    cv_.notify_all();
  }
  // True when the end came within `limit`.
  bool wait(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers spurious wake-ups and an end reported before the wait began.
    return cv_.wait_for(lock, limit, [this] { return ended_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ended_ = false;
};

EndSignal gAudioEnd;
EndSignal gThumbnailEnd;

// Upper bounds, for a library that never reports.
constexpr std::chrono::seconds kAudioLimit{600};
constexpr std::chrono::seconds kThumbnailLimit{10};

}  // namespace

void printToStream(std::FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stream, format, args);
  va_end(args);
  std::fflush(stream);
}

void printAudioSize(const uint8_t*, int32_t length) { printToStream(stderr, "size:%d\n", length); }

void printAudioStatus(int32_t code) {
  printToStream(stderr, "status:%d\n", code);
  gAudioEnd.notify();
}

void printAudioProgress(int32_t percent) { printToStream(stderr, "progress:%d\n", percent); }

void printThumbnailSize(int32_t, int32_t, const uint8_t*, int32_t length, int32_t, int32_t,
                        int32_t) {
  printToStream(stderr, "size:%d\n", length);
}

void printThumbnailStatus(int32_t, int32_t status) {
  printToStream(stderr, "status:%d\n", status);
  // A status of 0 or below is printed but does not end the wait.
  if (status >= 1) gThumbnailEnd.notify();
}

int testAudioExtract() {
  AudioExtractTask task(kTestMediaFile, kTestAudioOutFile);
  task.setCallbacks(printAudioSize, printAudioStatus, printAudioProgress);
  gAudioEnd.reset();
  task.requestAudioExtract(0, 9000);
  if (task.lastStartResult() == 0) gAudioEnd.wait(kAudioLimit);
  return 0;
}

int testThumbnailDecode() {
  mv_decode_result result{};
  mv_thumbnail_decode(kTestPictureFile, &result);
  // The result starts zeroed, so if the decoder sets no pixels, free gets null and does nothing.
  std::free(result.pixels);
  return 0;
}

int testThumbnailTask() {
  ThumbnailTask task(kTestMediaFile);
  task.setCallbacks(printThumbnailSize, printThumbnailStatus);
  for (int round = 0; round < 2; ++round) {
    // Must precede the request: a signal left from the first round would end the wait at once, and
    // a later reset could erase a quick report.
    gThumbnailEnd.reset();
    if (task.request(300, 300, 0, 40000, 40, 0) == 0) gThumbnailEnd.wait(kThumbnailLimit);
    task.freeCache();
  }
  return 0;
}
