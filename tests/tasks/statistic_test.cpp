// Statistics on a controlled clock: first screen, the summary after more
// than 1000 ms, running mean of frames and decoder figures.
#include <gtest/gtest.h>

#include <cmath>

#include "helper/tyx_statistic.h"
#include "log_capture.h"

namespace {

// Time moves only when a test changes now, so every expected duration is exact and no test has to
// sleep.
class ClockedStatistic : public TYXStatistic {
 public:
  int64_t now = 100000;
  int64_t currentMs() const override { return now; }
  // `n` frames of `costMs` each, back to back.
  void frames(int n, int costMs, int32_t frameTime = 0) {
    for (int i = 0; i < n; ++i) {
      playerBeginRenderFrame();
      now += costMs;
      playerEndRenderFrame(frameTime);
    }
  }
};

// The first screen time runs from playerStart to the end of the first frame: 40 ms of waiting plus
// 10 ms of rendering. Later frames neither change the value nor log it again.
TEST(Statistic, FirstFrameEndSetsFirstScreenOnce) {
  LogCapture log;
  ClockedStatistic s;
  s.playerStart();
  s.now += 40;
  s.frames(1, 10);
  EXPECT_EQ(s.firstScreenMs(), 50);
  s.frames(3, 10);
  EXPECT_EQ(s.firstScreenMs(), 50);
  auto lines = log.matching("[Statistic] playerEndRenderFrame: first screen time[50]");
  EXPECT_EQ(lines.size(), 1u);
}

// The limit is exclusive: 10 * 100 = 1000 ms gives no summary yet. One more frame of 1 ms makes
// 1001 ms, which logs the summary of 11 frames and empties the window.
TEST(Statistic, SummaryOnlyAfterMoreThanASecond) {
  LogCapture log;
  ClockedStatistic s;
  s.playerStart();
  s.frames(10, 100);  // the last frame ends exactly 1000 ms after the start
  EXPECT_EQ(s.windowFrames(), 10);
  EXPECT_TRUE(log.matching("------ frameTime[").empty());
  s.playerBeginRenderFrame();
  s.now += 1;
  s.playerEndRenderFrame(1234);
  EXPECT_EQ(s.windowFrames(), 0);
  EXPECT_EQ(s.windowRenderMs(), 0);
  EXPECT_EQ(log.matching("------ frameTime[1234] a-v[-1234] ------").size(), 1u);
  EXPECT_EQ(s.lastSummary().fps, 11);
  EXPECT_FLOAT_EQ(s.lastSummary().avgRenderMs, 1001.0f / 11);
}

// A window's fps is its frame count, not scaled to its length: the first lasts 29 + 1000 + 1 =
// 1030 ms and still counts as 30. The average is taken over windows, (30 + 20) / 2 = 25.
TEST(Statistic, AverageFpsIsARunningMeanOfWindows) {
  ClockedStatistic s;
  s.playerStart();
  s.frames(29, 1);
  s.now += 1000;
  s.frames(1, 1);  // window of 30 frames
  EXPECT_FLOAT_EQ(s.avgFps(), 30.0f);
  s.frames(19, 1);
  s.now += 1000;
  s.frames(1, 1);  // window of 20 frames
  EXPECT_FLOAT_EQ(s.avgFps(), 25.0f);
  EXPECT_EQ(s.maxFps(), 30);
}

// With no decoder registered the means are NaN while the maxima stay 0, so a reader of a summary
// has to test for NaN before using a mean.
TEST(Statistic, WithoutDecodersTheMeansAreNotANumber) {
  ClockedStatistic s;
  s.playerStart();
  s.now += 1001;
  s.frames(1, 0);
  const StatisticSummary& sum = s.lastSummary();
  EXPECT_TRUE(std::isnan(sum.first));
  EXPECT_TRUE(std::isnan(sum.cost));
  EXPECT_TRUE(std::isnan(sum.queue));
  EXPECT_EQ(sum.maxFirst, 0);
  EXPECT_EQ(sum.maxCost, 0);
  EXPECT_EQ(sum.maxQueue, 0);
}

TEST(Statistic, DecoderFiguresCountOnlyCountedEnds) {
  ClockedStatistic s;
  s.addDecoder(7);
  s.decoderBeginFrame(8);  // unknown key: nothing
  EXPECT_EQ(s.decoder(8), nullptr);
  s.decoderBeginFrame(7);
  s.now += 30;
  s.decoderEndFrame(7, false);
  // The pointer shows the live record, so the later checks through it see the second frame as
  // well.
  const DecoderStat* d = s.decoder(7);
  ASSERT_NE(d, nullptr);
  EXPECT_FLOAT_EQ(d->totalCostMs, 30);
  EXPECT_EQ(d->ends, 0);
  EXPECT_FLOAT_EQ(d->avgCostMs, 0);
  s.decoderBeginFrame(7);
  s.now += 10;
  // The uncounted end has already added its 30 ms to the total, so the first counted end gives (30
  // + 10) / 1 = 40, not 10. The first latency is also 40, as it runs from the first begin to the
  // first counted end.
  s.decoderEndFrame(7, true);
  EXPECT_EQ(d->ends, 1);
  EXPECT_EQ(d->begins, 2);
  EXPECT_EQ(d->firstLatencyMs, 40);
  EXPECT_FLOAT_EQ(d->avgCostMs, 40);
  s.addDecoder(7);  // replaced by a zeroed record
  EXPECT_EQ(s.decoder(7)->begins, 0);
  s.removeDecoder(7);
  EXPECT_EQ(s.decoder(7), nullptr);
  // Removing an unknown key has to be harmless.
  s.removeDecoder(99);
}

}  // namespace
