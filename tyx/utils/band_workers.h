// A job split into bands run side by side: a few threads of the pool's own,
// the caller running the first band itself. The one pool of the tree: the
// engine's picture conversion and the editing library's both split their
// rows through it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace bands {

// The bands a pool runs at once on this machine: its processors, at most
// `most`. Row work is bound by memory as much as by arithmetic: a few more
// threads than its share of the processors still gain.
int machineBands(int most);

class BandWorkers {
 public:
  // `count` bands at once: count - 1 threads.
  explicit BandWorkers(int count);
  ~BandWorkers();
  BandWorkers(const BandWorkers&) = delete;
  BandWorkers& operator=(const BandWorkers&) = delete;

  int count() const { return static_cast<int>(threads_.size()) + 1; }
  // Runs job(band) for every band in [0, bands) (count() when 0 or less)
  // and returns when all are done. The caller and the threads take the
  // next band as each gets free: with more bands than threads, a thread
  // that wakes late or is held up leaves its share to the others. One
  // caller at a time.
  void run(const std::function<void(int)>& job, int bands = 0);
  // Runs job(begin, end) over `rows` rows cut into bands of at least
  // `leastRows` rows, four a thread (so that run can share them out), or in
  // the caller alone when one band holds them all.
  void runRows(int rows, int leastRows, const std::function<void(int, int)>& job);

 private:
  void work();
  // Runs bands of the current job until none is left; `lk` holds mu_.
  void take(std::unique_lock<std::mutex>& lk);

  std::vector<std::thread> threads_;
  std::mutex mu_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  uint64_t round_ = 0;
  int bands_ = 0;
  int next_ = 0;
  int left_ = 0;
  bool stop_ = false;
};

}  // namespace bands
