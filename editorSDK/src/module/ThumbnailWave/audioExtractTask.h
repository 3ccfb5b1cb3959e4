// Audio extraction through the editing library: the library writes the
// output bytes (with offsets), the task gathers them and, at each status,
// delivers them to a file or to the caller's data callback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The caller's callbacks; they run on the library's thread. The data
// callback's bytes are only valid during the call.
using AudioExtractDataFn = void (*)(const uint8_t* bytes, int32_t length);
using AudioExtractStatusFn = void (*)(int32_t code);  // 0 saved, 1 not saved
using AudioExtractProgressFn = void (*)(int32_t percent);

class AudioExtractTask {
 public:
  // Stores both paths (an empty outPath hands the bytes to the data callback)
  // and creates the library task.
  AudioExtractTask(const std::string& inPath, const std::string& outPath);
  // Frees the library task.
  ~AudioExtractTask();
  AudioExtractTask(const AudioExtractTask&) = delete;
  AudioExtractTask& operator=(const AudioExtractTask&) = delete;

  void setCallbacks(AudioExtractDataFn data, AudioExtractStatusFn status,
                    AudioExtractProgressFn progress);
  // Starts the extraction of startTime..endTime ms. Returns 0 in every case;
  // a start the library refuses is logged ("Status Error").
  int32_t requestAudioExtract(int32_t startTime, int32_t endTime);
  // The library's answer to the last start (0: started); -1 before any.
  int32_t lastStartResult() const { return startResult_; }
  // 1 without a library task; otherwise 0 (nothing is stopped).
  int32_t stop();
  // 1 without a library task; otherwise frees it and the gathered bytes, 0.
  int32_t release();
  // The same without a result.
  void releaseTask();

  // What the library's calls run (also reachable for tests).
  void storeAudioData(const uint8_t* bytes, int32_t length, int64_t offset, int32_t whence);
  void onAudioStatusCB(int32_t status);
  void onAudioProgressCB(float progress);
  void onAudioDataCB();

  const std::vector<uint8_t>& data() const { return data_; }
  bool saved() const { return saved_; }

 private:
  std::string inPath_;
  std::string outPath_;
  bool saved_ = false;
  void* task_ = nullptr;
  AudioExtractDataFn dataCallback_ = nullptr;
  AudioExtractStatusFn statusCallback_ = nullptr;
  AudioExtractProgressFn progressCallback_ = nullptr;
  std::vector<uint8_t> data_;
  int32_t startResult_ = -1;
};
