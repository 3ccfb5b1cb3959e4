// The wait loop and the three export callbacks, on a simulated clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include "app/line_protocol.h"

namespace {

void resetProtocolState() {
  exportRunning.store(false);
  exportFailed.store(false);
  lastErrorCode.store(0);
  exportSucceeded.store(false);
  lastProgress.store(0);
  lastProgressTimeUs.store(0);
  timelineDurationMs = 0;
}

// A clock that advances 40 ms per sleep and runs `onSleep` with the number of
// sleeps so far, so a test can fire callbacks at chosen moments.
struct FakeClock {
  int64_t nowUs = 1000000000;
  int sleeps = 0;
  std::function<void(int)> onSleep = [](int) {};
  WaitClock clock() {
    WaitClock c;
    c.nowUs = [this] { return nowUs; };
    c.sleep = [this] {
      nowUs += 40000;
      ++sleeps;
      onSleep(sleeps);
    };
    return c;
  }
};

class WaitForExport : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProtocolState();
    exportRunning.store(true);
  }
  void TearDown() override { resetProtocolState(); }

  // Runs the wait; returns its result and keeps its standard error lines.
  int wait() {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int result = waitForExport(fake.clock());
    err = testing::internal::GetCapturedStderr();
    out = testing::internal::GetCapturedStdout();
    return result;
  }
  // A progress event at the simulated time (the callback stamps real time).
  void progressAt(float progress) {
    onExportProgress(progress);
    lastProgressTimeUs.store(fake.nowUs);
  }
  FakeClock fake;
  std::string err, out;
};

struct EndCase {
  const char* name;
  std::function<void()> events;  // fired after the third sleep
  int result;
  const char* finished;
};

TEST_F(WaitForExport, EndsAsTheEventsSay) {
  const EndCase cases[] = {
      {"completed", [] { onExportStatus(0); }, 0, "finished succeed:1"},
      {"cancelled", [] { onExportStatus(1); }, 2, "finished succeed:0"},
      {"library error", [] { onExportError(-996); }, 2, "finished succeed:0"},
      {"lost drawing context", [] { onExportError(-995); }, 99, "finished succeed:0"},
      {"error after completion",
       [] {
         onExportStatus(0);
         onExportError(-996);
       },
       0, "finished succeed:1"},
      {"lost context after completion",
       [] {
         onExportError(-995);
         onExportStatus(0);
       },
       0, "finished succeed:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetProtocolState();
    exportRunning.store(true);
    fake.sleeps = 0;
    fake.onSleep = [&c](int n) {
      if (n == 3) c.events();
    };
    EXPECT_EQ(wait(), c.result);
    EXPECT_EQ(err.rfind("Running ...\n", 0), 0u) << err;
    EXPECT_NE(err.find(std::string(c.finished) + "\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("timeOut"), std::string::npos);
    // The end is noticed at the next check, within one more pause.
    EXPECT_LE(fake.sleeps, 4);
  }
}

TEST_F(WaitForExport, CompletionBeforeTheWaitIsKept) {
  onExportStatus(0);  // arrived while start was still running
  fake.onSleep = [](int) { FAIL() << "no pause expected"; };
  EXPECT_EQ(wait(), 0);
  EXPECT_EQ(fake.sleeps, 0);
  EXPECT_NE(err.find("finished succeed:1"), std::string::npos);
}

TEST_F(WaitForExport, NoProgressTimeOutAfter200Seconds) {
  timelineDurationMs = 10000;  // limit 20,000 ms: the 200 s floor rules
  lastProgress.store(42);
  EXPECT_EQ(wait(), 2);
  EXPECT_NE(err.find("progress timeOut:200040 ms\n"), std::string::npos) << err;
  EXPECT_EQ(fake.sleeps, 5001);
  EXPECT_FALSE(exportRunning.load());
}

TEST_F(WaitForExport, LongTimelineWaitsTwiceItsDuration) {
  timelineDurationMs = 150000;  // limit 300,000 ms
  lastProgress.store(42);
  EXPECT_EQ(wait(), 2);
  EXPECT_NE(err.find("progress timeOut:300040 ms\n"), std::string::npos) << err;
}

TEST_F(WaitForExport, TimeOutWithCompletionGivesThree) {
  timelineDurationMs = 10000;
  lastProgress.store(5);
  exportSucceeded.store(true);  // completion seen, running flag not cleared
  EXPECT_EQ(wait(), 3);
  EXPECT_NE(err.find("finished succeed:1"), std::string::npos);
}

TEST_F(WaitForExport, ProgressEventsPostponeTheTimeOut) {
  timelineDurationMs = 10000;
  // Progress every 100 s for 500 s, then silence.
  fake.onSleep = [this](int n) {
    if (n % 2500 == 0 && n <= 12500) progressAt(static_cast<float>(n / 2500));
  };
  EXPECT_EQ(wait(), 2);
  // Last progress at sleep 12500; the time-out fires 5001 sleeps later.
  EXPECT_EQ(fake.sleeps, 12500 + 5001);
}

TEST_F(WaitForExport, TimeOutAlsoBeforeTheFirstProgress) {
  struct Case {
    const char* name;
    float progress;  // at the first sleep; NAN for none
    int sleeps;
  };
  for (const Case& c : {Case{"no progress at all", NAN, 5001}, Case{"progress 0.7", 0.7f, 5002},
                        Case{"negative progress", -3.5f, 5002}}) {
    SCOPED_TRACE(c.name);
    resetProtocolState();
    exportRunning.store(true);
    timelineDurationMs = 10000;
    fake.sleeps = 0;
    fake.onSleep = [this, c](int n) {
      if (n == 1 && !std::isnan(c.progress)) progressAt(c.progress);
    };
    EXPECT_EQ(wait(), 2);
    EXPECT_NE(err.find("progress timeOut:200040 ms\n"), std::string::npos) << err;
    EXPECT_EQ(fake.sleeps, c.sleeps);
    EXPECT_LE(lastProgress.load(), 0);
  }
}

class ExportCallbacks : public ::testing::Test {
 protected:
  void SetUp() override { resetProtocolState(); }
  void TearDown() override { resetProtocolState(); }
};

TEST_F(ExportCallbacks, ProgressLineAndTruncatedValue) {
  const struct {
    float progress;
    const char* line;
    int32_t kept;
  } cases[] = {{0.7f, "progress:0.700000\n", 0},
               {42.9f, "progress:42.900002\n", 42},
               {100.0f, "progress:100.000000\n", 100}};
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    onExportProgress(c.progress);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    EXPECT_EQ(lastProgress.load(), c.kept);
    EXPECT_GT(lastProgressTimeUs.load(), 0);
  }
}

TEST_F(ExportCallbacks, ErrorLineAndFlags) {
  testing::internal::CaptureStderr();
  onExportError(-996);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error:-996\n");
  EXPECT_TRUE(exportFailed.load());
  EXPECT_EQ(lastErrorCode.load(), 0);
  testing::internal::CaptureStderr();
  onExportError(-995);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error:-995\n");
  EXPECT_EQ(lastErrorCode.load(), -995);
}

TEST_F(ExportCallbacks, StatusLineClearsRunning) {
  for (int status : {1, 0}) {
    exportRunning.store(true);
    testing::internal::CaptureStdout();
    onExportStatus(status);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "status:" + std::to_string(status) + "\n");
    EXPECT_FALSE(exportRunning.load());
    EXPECT_EQ(exportSucceeded.load(), status == 0);
  }
}

// The real pause: 40 ms while the export runs, cut short by its end (a
// status or an error from another thread), and none once it has ended.
TEST_F(ExportCallbacks, RealPauseEndsWithTheExport) {
  using Clock = std::chrono::steady_clock;
  const WaitClock clock = systemWaitClock();
  const auto pauses = [&clock](int n) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < n; ++i) clock.sleep();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  };
  exportRunning.store(true);
  EXPECT_GE(pauses(1), 39);
  const std::function<void()> ends[] = {[] { onExportStatus(0); }, [] { onExportError(-996); }};
  for (const auto& end : ends) {
    resetProtocolState();
    exportRunning.store(true);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::thread ender([&end] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      end();
    });
    // Ten pauses would take 400 ms without the wake.
    EXPECT_LT(pauses(10), 200);
    ender.join();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
  }
}

}  // namespace
