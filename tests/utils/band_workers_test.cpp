// The pool runs every band of a job exactly once, whether the bands are
// fewer or more than its threads, round after round, and cuts rows into
// such bands.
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

// Rows cut into bands cover every row once, in bands of at least the
// least rows where there are that many, four a thread at the most.
TEST(BandWorkers, RowsAreCutIntoBandsThatCoverEachRowOnce) {
  bands::BandWorkers workers(3);
  const struct {
    int rows, least, most;
  } cases[] = {{1080, 32, 12}, {63, 32, 1}, {64, 32, 2}, {256, 1, 12}, {5, 16, 1}, {0, 16, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rows << " rows, at least " << c.least);
    std::vector<std::atomic<int>> seen(static_cast<size_t>(c.rows));
    std::atomic<int> bandCount{0};
    workers.runRows(c.rows, c.least, [&](int begin, int end) {
      bandCount++;
      if (c.rows >= c.least) {
        EXPECT_GE(end - begin, c.least);
      }
      for (int r = begin; r < end; ++r) seen.at(static_cast<size_t>(r))++;
    });
    EXPECT_EQ(bandCount.load(), c.most);
    for (int r = 0; r < c.rows; ++r) ASSERT_EQ(seen[static_cast<size_t>(r)].load(), 1) << r;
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
