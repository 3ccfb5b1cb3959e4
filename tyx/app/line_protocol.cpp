/*
 * Prints export events as protocol lines and lets main wait for the export's end. The callbacks
 * leave what they saw in process-wide atomics, and an error or status also wakes the wait;
 * waitForExport reads them and forms the result. exportRunning must be set before the driver
 * starts, because a status event clears it. The failure and success flags are not reset here, so
 * they describe one export per process.
 */
#include "app/line_protocol.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "helper/tyx_logger.h"

std::atomic<bool> exportRunning{false};
std::atomic<bool> exportFailed{false};
std::atomic<int32_t> lastErrorCode{0};
std::atomic<bool> exportSucceeded{false};
std::atomic<int32_t> lastProgress{0};
std::atomic<int64_t> lastProgressTimeUs{0};
int32_t timelineDurationMs = 0;

namespace {

constexpr int kContextLost = -995;
constexpr int64_t kMinIdleMs = 200000;

// The wait's pause ends early once the export has ended, so that the end is
// seen at once rather than at the next 40 ms step.
std::mutex g_waitMutex;
std::condition_variable g_waitWake;

void wakeWait() {
  // Without the lock the notification could fall between the waiter's check and its sleep, and be
  // lost until the 40 ms have passed.
  std::lock_guard<std::mutex> lk(g_waitMutex);
  g_waitWake.notify_all();
}

}  // namespace

int onExportError(int code) {
  std::fprintf(stderr, "error:%d\n", code);
  std::fflush(stdout);
  // Stored before exportFailed, so a waiter that sees the failure also sees its code.
  if (code == kContextLost) lastErrorCode.exchange(kContextLost);
  exportFailed.exchange(true);
  wakeWait();
  return 0;
}

int onExportStatus(int status) {
  std::fprintf(stdout, "status:%d\n", status);
  // Success is noted before exportRunning is cleared; in the other order the wait could end and
  // still read no success.
  if (status == 0) exportSucceeded.exchange(true);
  exportRunning.exchange(false);
  wakeWait();
  return 0;
}

int onExportProgress(float progress) {
  std::fprintf(stdout, "progress:%f\n", static_cast<double>(progress));
  lastProgress.exchange(static_cast<int32_t>(progress));
  lastProgressTimeUs.exchange(currentTimeUs(1));
  std::fflush(stdout);
  return 0;
}

WaitClock systemWaitClock() {
  WaitClock clock;
  clock.nowUs = [] { return currentTimeUs(1); };
  clock.sleep = [] {
    std::unique_lock<std::mutex> lk(g_waitMutex);
    // The condition is tested before sleeping too, so an export that has already ended causes no
    // pause.
    g_waitWake.wait_for(lk, std::chrono::milliseconds(40),
                        [] { return !exportRunning.load() || exportFailed.load(); });
  };
  return clock;
}

int waitForExport() { return waitForExport(systemWaitClock()); }

int waitForExport(const WaitClock& clock) {
  std::fprintf(stderr, "Running ...\n");
  std::fflush(stderr);
  lastProgressTimeUs.exchange(clock.nowUs());

  // About twice the timeline's length, in whole steps of 100 ms: 250050 ms gives 2500 * 200 =
  // 500000 ms. For timelines up to 100 seconds the fixed 200000 ms is the larger bound and
  // decides.
  const int64_t limitMs =
      static_cast<int64_t>(static_cast<int32_t>(timelineDurationMs / 100.0)) * 200;
  int result = 0;
  while (exportRunning.load()) {
    if (exportFailed.load()) break;
    clock.sleep();
    // The subtraction is done in 64-bit integers and only the small difference becomes a float,
    // which could not hold the full clock values exactly.
    const float idleUs = static_cast<float>(clock.nowUs() - lastProgressTimeUs.load());
    const int64_t idleMs = static_cast<int64_t>(idleUs / 1000.0);
    // Armed from the start of the wait: an export that never reports any
    // progress (a source that blocks) ends too.
    if (idleMs > kMinIdleMs && idleMs > limitMs) {
      exportRunning.exchange(false);
      std::fprintf(stderr, "progress timeOut:%lld ms\n", static_cast<long long>(idleMs));
      result = 3;
    }
  }

  const bool succeeded = exportSucceeded.load();
  std::fprintf(stderr, "finished succeed:%d\n", succeeded ? 1 : 0);
  if (succeeded) return result;
  if (exportFailed.load() && lastErrorCode.load() == kContextLost) return 99;
  return 2;
}
