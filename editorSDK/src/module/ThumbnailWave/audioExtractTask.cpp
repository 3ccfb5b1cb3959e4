/*
 * Extracts the audio of inPath_ with a library task, collects the bytes in data_ and delivers them
 * to the data callback or to the file outPath_. The library reaches the object through three
 * static functions that receive it as `user`. After requestAudioExtract, storeAudioData fills the
 * buffer, and onAudioStatusCB triggers the delivery and then reports the outcome. The callbacks
 * should be set before the request.
 */
#include "module/ThumbnailWave/audioExtractTask.h"

#include <cstdio>
#include <memory>

#include "helper/tyx_logger.h"
#include "libmorva.h"

namespace {

constexpr const char* kModule = "AudioExtrac";

void onLibraryData(void*, const uint8_t* bytes, int32_t size, int64_t offset, int32_t whence,
                   void* user) {
  if (user) static_cast<AudioExtractTask*>(user)->storeAudioData(bytes, size, offset, whence);
}

void onLibraryStatus(void*, int32_t status, void* user) {
  if (user) static_cast<AudioExtractTask*>(user)->onAudioStatusCB(status);
}

void onLibraryProgress(void*, float progress, void* user) {
  if (user) static_cast<AudioExtractTask*>(user)->onAudioProgressCB(progress);
}

}  // namespace

AudioExtractTask::AudioExtractTask(const std::string& inPath, const std::string& outPath)
    : inPath_(inPath), outPath_(outPath) {
  // The library keeps `this` for its callbacks, so the object must stay at its address while the
  // task exists.
  task_ = mv_audio_extract_create(onLibraryData, onLibraryStatus, onLibraryProgress, this);
}

AudioExtractTask::~AudioExtractTask() {
  // release clears task_, so a task it has freed is not freed again here.
  if (task_) mv_audio_extract_free(task_);
  task_ = nullptr;
}

void AudioExtractTask::setCallbacks(AudioExtractDataFn data, AudioExtractStatusFn status,
                                    AudioExtractProgressFn progress) {
  // The status callback is needed for any delivery: without it onAudioStatusCB returns before
  // handing over the data.
  dataCallback_ = data;
  statusCallback_ = status;
  progressCallback_ = progress;
}

int32_t AudioExtractTask::requestAudioExtract(int32_t startTime, int32_t endTime) {
  TYX_MLOG(2, kModule,
           "create AudioExtractTask for inPath:[%s] outPath:[%s] startTime[%d] endTime[%d]",
           inPath_.c_str(), outPath_.c_str(), startTime, endTime);
  // The outcome stays in startResult_, with -1 for a missing task; the method itself returns 0
  // either way.
  startResult_ = task_ ? mv_audio_extract_start(task_, inPath_.c_str(), startTime, endTime) : -1;
  if (startResult_ != 0) TYX_MLOG(4, kModule, "Status Error");
  return 0;
}

int32_t AudioExtractTask::stop() {
  if (!task_) return 1;
  TYX_MLOG(1, kModule, "not implement");
  return 0;
}

int32_t AudioExtractTask::release() {
  if (!task_) return 1;
  mv_audio_extract_free(task_);
  task_ = nullptr;
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<uint8_t>().swap(data_);
  return 0;
}

void AudioExtractTask::releaseTask() { release(); }

void AudioExtractTask::storeAudioData(const uint8_t* bytes, int32_t length, int64_t offset,
                                      int32_t whence) {
  if (!bytes || length < 0) return;
  const int32_t n = static_cast<int32_t>(data_.size());
  // Two forms mean append: offset and whence both -1, or a positive offset equal to the current
  // size.
  if ((offset == -1 && whence == -1) || (offset > 0 && offset == n)) {
    data_.insert(data_.end(), bytes, bytes + length);
    return;
  }
  // Otherwise the sum is the position to overwrite. With 100 bytes held, offset 4, whence 0 and
  // length 8 replace bytes 4 to 11 and the size stays 100.
  const int64_t p = offset + whence;
  if (p < 0 || p > n) {
    // Nothing to replace there: the bytes would leave a gap.
    TYX_MLOG(4, kModule, "replace data error. new size:%d dataSize:%d offset:%d whence:%d", n, n,
             static_cast<int>(offset), whence);
    return;
  }
  // A range that runs past the end replaces what is there and extends the rest.
  const int64_t removable = std::min<int64_t>(length, n - p);
  // The erased count is capped at the end of the buffer. At position 96 of 100, a block of 8
  // removes 4 bytes, inserts 8 and leaves 104.
  data_.erase(data_.begin() + p, data_.begin() + p + removable);
  data_.insert(data_.begin() + p, bytes, bytes + length);
  if (static_cast<int32_t>(data_.size()) != n) {
    TYX_MLOG(4, kModule, "replace data error. new size:%d dataSize:%d offset:%d whence:%d",
             static_cast<int>(data_.size()), n, static_cast<int>(offset), whence);
  }
}

void AudioExtractTask::onAudioProgressCB(float progress) {
  TYX_MLOG(1, kModule, "audio progress:%f", progress);
  // Turns a fraction into whole percent, cutting decimals: 0.256 gives 25, and a negative value
  // gives 0.
  if (progressCallback_) progressCallback_(progress < 0 ? 0 : static_cast<int32_t>(progress * 100));
}

void AudioExtractTask::onAudioStatusCB(int32_t status) {
  TYX_MLOG(1, kModule, "audio status:%d", status);
  if (!statusCallback_) return;
  // Delivery must come first because it sets saved_, which alone decides between 0 and 1 below;
  // the library's status is only logged.
  if (!data_.empty()) onAudioDataCB();
  if (saved_) {
    statusCallback_(0);
  } else {
    TYX_MLOG(4, kModule, "audio save not Finished.");
    statusCallback_(1);
  }
}

void AudioExtractTask::onAudioDataCB() {
  // A data callback must be set even when the result goes to a file, although it is not called
  // then.
  if (!dataCallback_ || data_.empty()) return;
  const int32_t size = static_cast<int32_t>(data_.size());
  std::unique_ptr<uint8_t[]> block(new uint8_t[static_cast<size_t>(size)]);
  std::copy(data_.begin(), data_.begin() + size, block.get());
  if (outPath_.empty()) {
    // The block is freed when this method returns, so a receiver that needs the bytes later must
    // copy them.
    dataCallback_(block.get(), size);
    saved_ = true;
    return;
  }
  std::FILE* file = std::fopen(outPath_.c_str(), "wb");
  if (!file) {
    TYX_MLOG(2, kModule, "file open fail. %s", outPath_.c_str());
    saved_ = false;
    return;
  }
  const bool written =
      std::fwrite(block.get(), 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
  // fwrite may only fill a buffer, so a full disk can show up first in the flush or the close.
  // Each step runs even if the one before failed, which also releases the file.
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  if (written && flushed && closed) {
    TYX_MLOG(2, kModule, "finish save file:%s", outPath_.c_str());
    saved_ = true;
  } else {
    // A short write is no saved file.
    TYX_MLOG(4, kModule, "file write fail. %s", outPath_.c_str());
    saved_ = false;
  }
}
