// The pool runs every band of a job exactly once, whether the bands are
// fewer or more than its threads, round after round.
#include "utils/band_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(BandWorkers, EveryBandRunsOnceHoweverManyThereAre) {
  for (int threads : {1, 3, 6}) {
    bands::BandWorkers workers(threads);
    EXPECT_EQ(workers.count(), threads);
    for (int bands : {0, 1, 2, threads, 4 * threads + 1, 97}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, " << bands << " bands");
      const int expected = bands > 0 ? bands : threads;
      for (int round = 0; round < 20; ++round) {
        std::vector<std::atomic<int>> runs(static_cast<size_t>(expected) + 1);
        workers.run([&](int band) { runs.at(static_cast<size_t>(band))++; }, bands);
        for (int b = 0; b < expected; ++b) ASSERT_EQ(runs[static_cast<size_t>(b)].load(), 1) << b;
        ASSERT_EQ(runs[static_cast<size_t>(expected)].load(), 0);
      }
    }
  }
}

// A band held up on one thread leaves the rest of the job to the others:
// the first band waits until all the others are done.
TEST(BandWorkers, AHeldUpBandLeavesTheOthersToTheRest) {
  bands::BandWorkers workers(4);
  std::atomic<int> others{0};
  workers.run(
      [&](int band) {
        if (band != 0) {
          others++;
          return;
        }
        while (others.load() < 39) std::this_thread::yield();
      },
      40);
  EXPECT_EQ(others.load(), 39);
}

}  // namespace
