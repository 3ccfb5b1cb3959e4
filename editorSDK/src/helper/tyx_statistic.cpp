/*
 * Collects timings from calls placed around each rendered and decoded frame and condenses them
 * into a summary. playerStart opens a playback, then each playerBeginRenderFrame needs its
 * playerEndRenderFrame, which also produces the summary when it is due. Window counters restart
 * after each summary, whereas the totals run on from playerStart. Decoder calls count only for
 * keys registered with addDecoder and are ignored for others.
 */
#include "helper/tyx_statistic.h"

#include <sys/time.h>

#include <algorithm>

#include "helper/tyx_logger.h"

namespace {
constexpr const char* kModule = "Statistic";
}

int64_t TYXStatistic::currentMs() const {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

void TYXStatistic::playerStart() {
  firstScreenMs_ = 0;
  frameCount_ = 0;
  windowFrames_ = 0;
  avgFps_ = 0;
  totalRenderMs_ = 0;
  windowRenderMs_ = 0;
  maxRenderMs_ = 0;
  startMs_ = currentMs();
  // The first window opens with the playback, so the first summary comes more than 1000 ms after
  // the start.
  lastReportMs_ = startMs_;
}

void TYXStatistic::playerBeginRenderFrame() {
  ++frameCount_;
  ++windowFrames_;
  frameStartMs_ = currentMs();
}

void TYXStatistic::playerEndRenderFrame(int32_t frameTime) {
  const int64_t now = currentMs();
  // Zero stands for not measured yet, the state playerStart restores.
  if (firstScreenMs_ == 0) {
    firstScreenMs_ = now - startMs_;
    TYX_MLOG(2, kModule, "first screen time[%d]", static_cast<int>(firstScreenMs_));
  }
  const int32_t d = static_cast<int32_t>(now - frameStartMs_);
  totalRenderMs_ += d;
  windowRenderMs_ += d;
  // Exactly 1000 ms is not enough. The frames of the window are then taken as the frame rate,
  // without dividing by its exact length.
  if (now - lastReportMs_ <= 1000) return;

  StatisticSummary s;
  // Seeding with the first window keeps the average from starting at half its value. Windows of 30
  // and then 20 frames give 30 and then (30 + 20) * 0.5 = 25, so recent windows weigh most.
  if (avgFps_ == 0) avgFps_ = static_cast<float>(windowFrames_);
  avgFps_ = (avgFps_ + static_cast<float>(windowFrames_)) * 0.5f;
  maxFps_ = std::max(maxFps_, windowFrames_);
  // Needs at least one begun frame in this window, as the count is the divisor.
  s.renderMs = static_cast<float>(windowRenderMs_) / static_cast<float>(windowFrames_);
  // The maximum is taken over window averages, so a single slow frame is smoothed by its
  // neighbours.
  maxRenderMs_ = std::max(maxRenderMs_, s.renderMs);
  s.avgRenderMs = static_cast<float>(totalRenderMs_) / static_cast<float>(frameCount_);

  float firstSum = 0, costSum = 0, queueSum = 0;
  for (const auto& entry : decoders_) {
    const DecoderStat& d = *entry.second;
    // Frames begun but not counted as ended: 10 begins and 7 ends give a queue of 3.
    const float queue = static_cast<float>(d.begins - d.ends);
    firstSum += static_cast<float>(d.firstLatencyMs);
    costSum += d.avgCostMs;
    queueSum += queue;
    s.maxFirst = std::max(s.maxFirst, static_cast<float>(d.firstLatencyMs));
    s.maxCost = std::max(s.maxCost, d.avgCostMs);
    s.maxQueue = std::max(s.maxQueue, queue);
  }
  const float n = static_cast<float>(decoders_.size());
  s.first = firstSum / n;  // no decoders: not a number, as a mean of nothing
  s.cost = costSum / n;
  s.queue = queueSum / n;
  s.frameTime = frameTime;
  // Positive when audio is ahead of the picture: audio at 1040 and a frame at 1000 give 40.
  s.audioVideoMs = static_cast<int32_t>(audioTimeMs_ - static_cast<float>(frameTime));
  s.fps = windowFrames_;
  s.avgFps = avgFps_;
  s.maxFps = maxFps_;
  s.maxRenderMs = maxRenderMs_;
  summary_ = s;

  if (logLevel() <= 2) {
    TYX_MLOG(2, kModule,
             "\n        ------ frameTime[%d] a-v[%d] ------\n        fps: cur[%d] avg[%.1f] "
             "max[%d]\n        render: cur[%.1f] avg[%.1f] max[%.1f]\n        decode: "
             "first[%.1f] cost[%.1f] queue[%.1f], maxFirst[%.f], maxCost[%.1f]  maxQueue[%.f]",
             s.frameTime, s.audioVideoMs, s.fps, s.avgFps, s.maxFps, s.renderMs, s.avgRenderMs,
             s.maxRenderMs, s.first, s.cost, s.queue, s.maxFirst, s.maxCost, s.maxQueue);
  }
  windowFrames_ = 0;
  windowRenderMs_ = 0;
  // Uses the time read on entry, so time spent on the summary belongs to the next window.
  lastReportMs_ = now;
}

void TYXStatistic::setAudioTime(int32_t ms) { audioTimeMs_ = static_cast<float>(ms); }

// Replacing a record frees the old one, so a pointer obtained from decoder() for this key must not
// be kept across the call.
void TYXStatistic::addDecoder(uint64_t key) { decoders_[key] = std::make_unique<DecoderStat>(); }

void TYXStatistic::decoderBeginFrame(uint64_t key) {
  auto it = decoders_.find(key);
  if (it == decoders_.end()) return;
  DecoderStat& d = *it->second;
  const int64_t now = currentMs();
  d.lastBeginMs = now;
  if (d.firstBeginMs == 0) d.firstBeginMs = now;
  ++d.begins;
}

void TYXStatistic::decoderEndFrame(uint64_t key, bool counted) {
  auto it = decoders_.find(key);
  if (it == decoders_.end()) return;
  DecoderStat& d = *it->second;
  const int64_t now = currentMs();
  // Cost is added even for an uncounted end, and the next counted one carries it: 4 ms uncounted
  // and then 6 ms counted give an average of 10 over one end.
  d.totalCostMs += static_cast<float>(now - d.lastBeginMs);
  if (!counted) return;
  ++d.ends;
  if (d.firstLatencyMs == 0) d.firstLatencyMs = static_cast<int32_t>(now - d.firstBeginMs);
  d.avgCostMs = d.totalCostMs / static_cast<float>(d.ends);
}

void TYXStatistic::removeDecoder(uint64_t key) { decoders_.erase(key); }

const DecoderStat* TYXStatistic::decoder(uint64_t key) const {
  auto it = decoders_.find(key);
  return it == decoders_.end() ? nullptr : it->second.get();
}
