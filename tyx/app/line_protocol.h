// The engine's line protocol: the three export callbacks, the values they
// share with the main thread, and the wait for the export's end.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// Process-wide values, zero at start; see waitForExport for their use.
extern std::atomic<bool> exportRunning;
extern std::atomic<bool> exportFailed;
extern std::atomic<int32_t> lastErrorCode;
extern std::atomic<bool> exportSucceeded;
extern std::atomic<int32_t> lastProgress;
extern std::atomic<int64_t> lastProgressTimeUs;
// Written and read on the main thread only.
extern int32_t timelineDurationMs;

// Error event (any thread): "error:%d" on stderr, flushes stdout, notes -995,
// sets exportFailed. The result carries no meaning.
int onExportError(int code);

// Completion (0) or cancellation (1): "status:%d" on stdout (not flushed),
// sets exportSucceeded on 0, clears exportRunning.
int onExportStatus(int status);

// Progress event: "progress:%f" on stdout and a flush; notes the truncated
// value and the time of the event.
int onExportProgress(float progress);

// The clock and sleep of the wait; tests replace them.
struct WaitClock {
  std::function<int64_t()> nowUs;  // microseconds, as currentTimeUs(1)
  std::function<void()> sleep;     // one pause of at most 40 ms
};

// The real clock and a 40 ms pause that ends early once the export has
// ended (an error or a status seen).
WaitClock systemWaitClock();

// Waits while exportRunning is set, with the no-progress time-out, and turns
// what the callbacks saw into 0, 2, 3 or 99. Called by main once the export
// is under way.
int waitForExport();
int waitForExport(const WaitClock& clock);
