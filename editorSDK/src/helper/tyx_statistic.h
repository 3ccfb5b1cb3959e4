// Playback timing figures of one editor: frame rate, render time, audio to
// video distance and per-decoder latency, cost and queue; a summary goes to
// the log about once a second. One thread at a time; no lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

// One decoder's figures; times in milliseconds.
struct DecoderStat {
  int64_t begins = 0;
  int64_t ends = 0;
  int64_t firstBeginMs = 0;
  int32_t firstLatencyMs = 0;
  int64_t lastBeginMs = 0;
  float avgCostMs = 0;
  float totalCostMs = 0;
};

// The figures of the last summary.
struct StatisticSummary {
  int32_t frameTime = 0;
  int32_t audioVideoMs = 0;
  int32_t fps = 0;
  float avgFps = 0;
  int32_t maxFps = 0;
  float renderMs = 0;
  float avgRenderMs = 0;
  float maxRenderMs = 0;
  float first = 0;
  float cost = 0;
  float queue = 0;
  float maxFirst = 0;
  float maxCost = 0;
  float maxQueue = 0;
};

class TYXStatistic {
 public:
  TYXStatistic() = default;
  virtual ~TYXStatistic() = default;

  // Starts a playback: clears the frame and render figures (maxFps and the
  // audio time stay) and takes the start time.
  void playerStart();
  // Wall clock in milliseconds: seconds * 1000 + microseconds / 1000.
  virtual int64_t currentMs() const;
  // A frame begins: counts it and notes its start.
  void playerBeginRenderFrame();
  // A frame ended at `frameTime`; after more than 1000 ms since the last
  // summary, computes and logs one and starts a new window.
  void playerEndRenderFrame(int32_t frameTime);
  void setAudioTime(int32_t ms);
  // A new zeroed record for `key`, replacing one it had.
  void addDecoder(uint64_t key);
  void decoderBeginFrame(uint64_t key);
  // Adds the cost since the latest begin; `counted` also counts the end.
  void decoderEndFrame(uint64_t key, bool counted);
  void removeDecoder(uint64_t key);

  // Read-outs: null for an unknown key; the last summary computed.
  const DecoderStat* decoder(uint64_t key) const;
  const StatisticSummary& lastSummary() const { return summary_; }
  int64_t firstScreenMs() const { return firstScreenMs_; }
  int32_t windowFrames() const { return windowFrames_; }
  int32_t windowRenderMs() const { return windowRenderMs_; }
  float avgFps() const { return avgFps_; }
  int32_t maxFps() const { return maxFps_; }

 private:
  int64_t lastReportMs_ = 0;
  int64_t startMs_ = 0;
  int64_t firstScreenMs_ = 0;
  int64_t frameStartMs_ = 0;
  int64_t totalRenderMs_ = 0;
  int32_t windowRenderMs_ = 0;
  float maxRenderMs_ = 0;
  float audioTimeMs_ = 0;
  int32_t frameCount_ = 0;
  int32_t windowFrames_ = 0;
  int32_t maxFps_ = 0;
  float avgFps_ = 0;
  std::map<uint64_t, std::unique_ptr<DecoderStat>> decoders_;
  StatisticSummary summary_;
};
