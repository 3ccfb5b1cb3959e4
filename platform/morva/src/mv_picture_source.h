// Decodes the pictures of one clip ahead of the frame thread, on a thread of
// its own, in the order the export asks for them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mv_util.h"

namespace morva {

// One decoded picture: YUV 4:2:0 planes one after the other (kind 0), or
// B, G, R, A bytes (kind 5); rows top first, no padding.
struct Picture {
  PixelBuffer data;
  int32_t width = 0;
  int32_t height = 0;
  int32_t kind = 0;
  int64_t srcTimeMs = 0;
};
using PicturePtr = std::shared_ptr<const Picture>;

class PictureSource {
 public:
  // `timesUs`: source times wanted, one per output frame, in frame order.
  PictureSource(std::string path, bool still, std::vector<int64_t> timesUs);
  ~PictureSource();
  PictureSource(const PictureSource&) = delete;
  PictureSource& operator=(const PictureSource&) = delete;

  // Starts the decoding thread.
  void start();
  // The picture for the next wanted time; waits for the decoder. Null when
  // the source failed (logged) or was stopped.
  PicturePtr next();
  // Stops and joins the decoding thread.
  void stop();

 private:
  void run();
  bool push(PicturePtr p);
  void fail();

  std::string path_;
  bool still_;
  std::vector<int64_t> times_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<PicturePtr> queue_;
  PicturePtr stillPicture_;
  bool done_ = false;
  bool failed_ = false;
  std::atomic<bool> stop_{false};
};

}  // namespace morva
