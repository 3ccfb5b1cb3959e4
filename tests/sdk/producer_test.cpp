// The producer's events, its export creation failures and its hold on the
// editor.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "api/tyx_producer.h"
#include "api/tyx_clip.h"
#include "api/tyx_timeline.h"
#include "api/tyx_track.h"
#include "libmorva.h"
#include "module/tyx_editor.h"
#include "sdk_test_support.h"

namespace {

// Collects what the producer reports. The callbacks are plain functions without a user argument,
// so the record has to be global, and a test must reset it before relying on its contents.
struct Calls {
  std::vector<int32_t> errors;
  std::vector<int32_t> statuses;
  std::vector<float> progress;
};
Calls g_calls;

void onError(int32_t code) { g_calls.errors.push_back(code); }
void onStatus(int32_t status) { g_calls.statuses.push_back(status); }
void onProgress(float value) { g_calls.progress.push_back(value); }

mv_export_event eventOf(int32_t kind, float progress, void* user) {
  // Value initialisation zeroes the fields that are not set below.
  mv_export_event event{};
  event.kind = kind;
  event.progress = progress;
  event.user = user;
  return event;
}

using sdktest::sharedTimeline;

}  // namespace

// Maps event kinds to callbacks: 0 reports progress, 1 gives status 0, 2 gives status 1, and -100
// gives error -996. The status is thus not the kind itself. An unknown kind such as 5 calls
// nothing and logs nothing.
TEST(ProducerEvents, EachKindReachesItsCallback) {
  struct Case {
    int32_t kind;
    const char* line;
    std::vector<int32_t> errors;
    std::vector<int32_t> statuses;
    size_t progressCalls;
  };
  const Case cases[] = {
      {0, "[Producer] onProducerEventCallback: producer processing, 42.50", {}, {}, 1},
      {1, "[Producer] onProducerEventCallback: producer complete", {}, {0}, 0},
      {2, "[Producer] onProducerEventCallback: producer cancel", {}, {1}, 0},
      {-100, "[Producer] onProducerEventCallback: producer err", {-996}, {}, 0},
      {5, nullptr, {}, {}, 0},
  };
  TYXProducer producer(&sharedTimeline());
  producer.init(onError, onStatus, onProgress);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    g_calls = Calls();
    // A fresh capture for each case keeps lines from earlier kinds out, which the check that kind
    // 5 logs nothing depends on.
    sdktest::LogCapture log;
    const mv_export_event event = eventOf(c.kind, 42.5f, &producer);
    producerEventCallback(&event);
    EXPECT_EQ(g_calls.errors, c.errors);
    EXPECT_EQ(g_calls.statuses, c.statuses);
    ASSERT_EQ(g_calls.progress.size(), c.progressCalls);
    if (c.progressCalls) {
      EXPECT_FLOAT_EQ(g_calls.progress[0], 42.5f);
    }
    if (c.line) {
      EXPECT_TRUE(log.has(c.line));
    } else {
      EXPECT_FALSE(log.has("[Producer] onProducerEventCallback"));
    }
  }
}

// The producer is never given callbacks, so each known kind must cope with unset ones. A null
// event, an event without a user and a frame request without a user must all return quietly too.
TEST(ProducerEvents, WithoutCallbacksOrUserNothingIsCalled) {
  TYXProducer producer(&sharedTimeline());
  g_calls = Calls();
  for (int32_t kind : {0, 1, 2, -100}) {
    const mv_export_event event = eventOf(kind, 1.0f, &producer);
    producerEventCallback(&event);
  }
  producerEventCallback(nullptr);
  const mv_export_event orphan = eventOf(1, 0.0f, nullptr);
  producerEventCallback(&orphan);
  producerVideoFrameCallback(nullptr, nullptr, nullptr);
  EXPECT_TRUE(g_calls.errors.empty());
  EXPECT_TRUE(g_calls.statuses.empty());
}

// A frame is reported only if it has a length and a producer as user. The length 3686400 is 1280 *
// 720 * 4. One capture serves all three calls, so the two rejected ones have to come before the
// accepted one.
TEST(ProducerFrames, OnlyFramesWithPixelsAreHandedBack) {
  sdktest::LogCapture log;
  TYXProducer producer(&sharedTimeline());
  std::vector<uint8_t> pixels(1280 * 720 * 4);
  producerFrameRenderedCallback(pixels.data(), 1280, 720, 0, 0, 40, &producer);
  EXPECT_FALSE(log.has("onProducerFrameRenderedCallback"));
  producerFrameRenderedCallback(pixels.data(), 1280, 720, 3686400, 0, 40, nullptr);
  EXPECT_FALSE(log.has("onProducerFrameRenderedCallback"));
  producerFrameRenderedCallback(pixels.data(), 1280, 720, 3686400, 0, 40, &producer);
  EXPECT_TRUE(log.has("[Producer] onProducerFrameRenderedCallback: width[1280] height[720] len[3686400] time[40]"));
}

// Relies on the shared timeline having nothing to export. Without callbacks the failure shows only
// in the log and the false result; with them, error -997 is reported as well.
TEST(ProducerStart, EmptyTimelineCannotBeExported) {
  sdktest::LogCapture log;
  TYXProducer quiet(&sharedTimeline());
  g_calls = Calls();
  EXPECT_FALSE(quiet.start());
  EXPECT_TRUE(g_calls.errors.empty());
  EXPECT_TRUE(log.has("[Producer] mv_createProducer: create producer error, create handle error"));
  EXPECT_EQ(quiet.exportHandle(), nullptr);

  TYXProducer told(&sharedTimeline());
  told.init(onError, onStatus, onProgress);
  EXPECT_FALSE(told.start());
  EXPECT_EQ(g_calls.errors, (std::vector<int32_t>{-997}));
  // After a failed start there is no export handle, and each of these calls must accept that.
  told.cancel();
  told.pause();
  told.resume();
  told.startExport();
  told.freeExport();
}

TEST(ProducerStart, WithoutAnEditorTheStartReportsNoExport) {
  sdktest::LogCapture log;
  TYXProducer producer(nullptr);
  EXPECT_TRUE(log.has("[API] TYXProducer: timeline not exist"));
  EXPECT_EQ(producer.editor(), nullptr);
  g_calls = Calls();
  producer.init(onError, onStatus, onProgress);
  EXPECT_FALSE(producer.start());
  EXPECT_TRUE(log.has("create producer error, get timeline handle error"));
  EXPECT_EQ(g_calls.errors, (std::vector<int32_t>{-997}));
  // A frame request without an editor reports the missing context.
  producerVideoFrameCallback(nullptr, nullptr, &producer);
  // The record is not reset after the failed start, so -995 is appended behind the earlier -997.
  EXPECT_EQ(g_calls.errors, (std::vector<int32_t>{-997, -995}));
}

TEST(ProducerLifetime, TheEditorLivesUntilTheProducerGoes) {
  sdktest::LogCapture log;
  auto* timeline = new TYXTimeline;
  auto* producer = new TYXProducer(timeline);
  TYXEditor* editor = producer->editor();
  ASSERT_EQ(editor, timeline->editor());
  // The producer shares the editor, so deleting the timeline first must leave it alive with its
  // handle intact. The raw editor pointer is valid only until the producer is deleted.
  delete timeline;
  EXPECT_FALSE(log.has("~TYXEditor"));
  EXPECT_NE(editor->timelineHandle(), nullptr);
  delete producer;
  EXPECT_TRUE(log.has("~TYXEditor"));
}

namespace {

std::mutex g_waitMutex;
std::condition_variable g_waitChanged;

// Used when an export is really running and its status may arrive on another thread. The lock
// guards the shared record against the waiting test, and the notification wakes it.
void onStatusNotify(int32_t status) {
  std::lock_guard<std::mutex> lock(g_waitMutex);
  g_calls.statuses.push_back(status);
  g_waitChanged.notify_all();
}

}  // namespace

TEST(ProducerStart, ASecondStartReplacesTheExportAndCancelIsReported) {
  sdktest::LogCapture log;
  const std::string picture =
      sdktest::makeMedia("grey.png", {"-f", "lavfi", "-i", "color=c=gray:s=64x48:d=1", "-frames:v", "1"});
  ASSERT_FALSE(picture.empty());
  auto* timeline = new TYXTimeline;
  ASSERT_EQ(timeline->setOutputSize(64, 48), 0);
  ASSERT_EQ(timeline->setOutputPath((sdktest::mediaDir() + "/cancelled.mp4").c_str()), 0);
  auto* track = new TYXSequenceTrack;
  track->setTimeline(timeline);
  ASSERT_EQ(timeline->addTrack(track), 0);
  auto* clip = new TYXClip(timeline);
  clip->setPath(picture.c_str(), 2);
  // The clip must be long enough for the export to be still running when it is cancelled; a
  // finished one would report status 0 and fail the final loop.
  clip->setInOut(0, 60000);
  ASSERT_EQ(track->appendClip(clip), 0);

  g_calls = Calls();
  TYXProducer producer(timeline);
  // No progress callback is given, so progress events from the running export must be dropped
  // without a call.
  producer.init(onError, onStatusNotify, nullptr);
  ASSERT_TRUE(producer.start());
  void* first = producer.exportHandle();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(producer.start());
  EXPECT_NE(producer.exportHandle(), nullptr);
  producer.cancel();
  {
    std::unique_lock<std::mutex> lock(g_waitMutex);
    // The predicate also covers a status that arrived before the wait began, so an early
    // notification is not lost. The limit of 30 seconds turns a missing cancellation into a
    // failure instead of a hang.
    EXPECT_TRUE(g_waitChanged.wait_for(lock, std::chrono::seconds(30), [] { return !g_calls.statuses.empty(); }));
  }
  // Frees the export before the record is read below without the lock, and before the timeline is
  // deleted.
  producer.freeExport();
  EXPECT_EQ(producer.exportHandle(), nullptr);
  // Freeing the replaced export may itself report a cancellation.
  ASSERT_FALSE(g_calls.statuses.empty());
  for (int32_t status : g_calls.statuses) EXPECT_EQ(status, 1);
  EXPECT_TRUE(g_calls.errors.empty());
  EXPECT_TRUE(log.has("producer cancel"));
  // The producer is still alive here and goes at the end of the scope; its own hold on the editor
  // makes this order possible.
  delete timeline;
}
