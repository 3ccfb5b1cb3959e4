// Thumbnails through the editing library: each picture and each status of
// a request goes to the caller's callbacks, tagged with the request number.
#pragma once

#include <cstdint>
#include <string>

// (request number, index, picture bytes, length, and the picture's width,
// height and time fields as the library gives them). Bytes valid during the call.
using ThumbnailDataFn = void (*)(int32_t request, int32_t index, const uint8_t* bytes,
                                 int32_t length, int32_t width, int32_t height, int32_t time);
// (request number, status: 1 last picture delivered, 2 failure, 3 cancelled).
using ThumbnailStatusFn = void (*)(int32_t request, int32_t status);

class ThumbnailTask {
 public:
  // Stores the path and creates the library's thumbnail maker.
  explicit ThumbnailTask(const std::string& path);
  // release().
  ~ThumbnailTask();
  ThumbnailTask(const ThumbnailTask&) = delete;
  ThumbnailTask& operator=(const ThumbnailTask&) = delete;

  // Creates the maker only; true.
  bool init();
  void setCallbacks(ThumbnailDataFn data, ThumbnailStatusFn status);
  // Asks for pictures: (width, height, start ms, end ms, count, format).
  // Returns the library's result; the request number rises afterwards.
  int32_t request(int32_t width, int32_t height, int32_t start, int32_t end, int32_t count,
                  int32_t format);
  // 1 without a maker; else cancels its requests, 0.
  int32_t stop();
  // 1 without a maker; else empties its picture cache, 0.
  int32_t freeCache();
  // Frees the maker and drops both callbacks (the request number stays).
  void release();

  // What the library's picture call runs (also reachable for tests);
  // `picture` points at the library's picture record.
  void onThumbnailDataCB(const void* picture, int32_t status);
  void onThumbnailStatusCB(int32_t status);
  int32_t requestCount() const { return requestCounter_; }

 private:
  std::string path_;
  void* handle_ = nullptr;
  ThumbnailDataFn dataCallback_ = nullptr;
  ThumbnailStatusFn statusCallback_ = nullptr;
  int32_t requestCounter_ = 0;
};
