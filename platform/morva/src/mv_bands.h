// A job split into bands run side by side: a few threads of the caller's
// object, the caller running the first band itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace morva {

class Bands {
 public:
  // `count` bands at once: count - 1 threads.
  explicit Bands(int count);
  ~Bands();
  Bands(const Bands&) = delete;
  Bands& operator=(const Bands&) = delete;

  int count() const { return static_cast<int>(threads_.size()) + 1; }
  // Runs job(band) for every band in [0, count()) and returns when all are
  // done. One caller at a time.
  void run(const std::function<void(int)>& job);

 private:
  void work();

  std::vector<std::thread> threads_;
  std::mutex mu_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  uint64_t round_ = 0;
  int next_ = 0;
  int left_ = 0;
  bool stop_ = false;
};

}  // namespace morva
