/*
 * Shares the numbered bands of one job between the calling thread and sleeping workers. run()
 * publishes the job, its counters and a new round number under mu_, wakes the workers and then
 * takes bands itself; take() drops the lock while a band runs.
 */
#include "utils/band_workers.h"

#include <algorithm>

namespace bands {

int machineBands(int most) {
  const int processors = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(1, std::min(processors > 0 ? processors : 1, most));
}

BandWorkers::BandWorkers(int count) {
  for (int i = 1; i < std::max(count, 1); ++i) threads_.emplace_back([this] { work(); });
}

BandWorkers::~BandWorkers() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void BandWorkers::run(const std::function<void(int)>& job, int bands) {
  std::unique_lock<std::mutex> lk(mu_);
  job_ = &job;
  bands_ = bands > 0 ? bands : count();
  next_ = 0;
  left_ = bands_;
  ++round_;
  wake_.notify_all();
  take(lk);
  // The caller may run out of bands while workers are still busy. `job` is held by pointer, so
  // run() must not return before left_ is 0.
  done_.wait(lk, [this] { return left_ == 0; });
  job_ = nullptr;
}

void BandWorkers::runRows(int rows, int leastRows, const std::function<void(int, int)>& job) {
  if (rows <= 0) return;
  // With count() 4, 100 rows and leastRows 10 give min(16, 10) = 10 bands.
  const int count = std::max(1, std::min(4 * this->count(), rows / std::max(leastRows, 1)));
  const auto band = [&](int b) {
    job(static_cast<int>(static_cast<int64_t>(rows) * b / count),
        static_cast<int>(static_cast<int64_t>(rows) * (b + 1) / count));
  };
  if (count == 1) {
    band(0);
  } else {
    run(band, count);
  }
}

void BandWorkers::take(std::unique_lock<std::mutex>& lk) {
  const std::function<void(int)>* job = job_;
  while (next_ < bands_) {
    const int band = next_++;
    lk.unlock();
    (*job)(band);
    lk.lock();
    if (--left_ == 0) done_.notify_all();
  }
}

void BandWorkers::work() {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lk(mu_);
  for (;;) {
    // Comparing rounds and open bands under the lock means a wake-up sent before this wait is not
    // lost.
    wake_.wait(lk, [&] { return stop_ || (round_ != seen && next_ < bands_); });
    if (stop_) return;
    seen = round_;
    take(lk);
  }
}

}  // namespace bands
