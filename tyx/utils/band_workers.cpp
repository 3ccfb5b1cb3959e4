#include "utils/band_workers.h"

#include <algorithm>

namespace bands {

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

void BandWorkers::run(const std::function<void(int)>& job) {
  std::unique_lock<std::mutex> lk(mu_);
  job_ = &job;
  next_ = 1;
  left_ = count() - 1;
  ++round_;
  wake_.notify_all();
  lk.unlock();
  job(0);
  lk.lock();
  done_.wait(lk, [this] { return left_ == 0; });
  job_ = nullptr;
}

void BandWorkers::work() {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lk(mu_);
  for (;;) {
    wake_.wait(lk, [&] { return stop_ || (round_ != seen && next_ < count()); });
    if (stop_) return;
    seen = round_;
    const int band = next_++;
    const std::function<void(int)>* job = job_;
    lk.unlock();
    (*job)(band);
    lk.lock();
    if (--left_ == 0) done_.notify_all();
  }
}

}  // namespace bands
