// The editor core and the timeline: registry, id counters and maps, the
// canvas id, every output setting as the library's configuration holds it,
// and the hidden OpenGL context.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstring>
#include <functional>
#include <string>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "api/tyx_clip.h"
#include "api/tyx_effect.h"
#include "api/tyx_timeline.h"
#include "api/tyx_track.h"
#include "libmorva.h"
#include "module/codec/render/tyx_web_text.h"
#include "module/tyx_editor.h"
#include "sdk_test_support.h"

namespace {

// Asks the library through the raw handle instead of the editor's getters, because the two can
// differ after a refusal. The handle is fetched anew for each call, as a reset may replace it. A
// failed read is reported with EXPECT, since ASSERT cannot be used in a function that returns a
// value.
mv_timeline_config readConfig(TYXTimeline& timeline) {
  mv_timeline_config config;
  EXPECT_EQ(mv_timeline_get_config(timeline.editor()->timelineHandle(), &config), 0);
  return config;
}

}  // namespace

// Both timelines are on the heap so that the test decides when each one dies. Deleting the first
// must remove its own registry entry and leave the second one's alone.
TEST(EditorRegistry, TimelinesGetConsecutiveIdsAndOwnEditors) {
  sdktest::ensureLogging();
  auto* first = new TYXTimeline;
  auto* second = new TYXTimeline;
  EXPECT_EQ(second->getId(), first->getId() + 1);
  EXPECT_NE(first->editor(), second->editor());
  EXPECT_EQ(TYXEditorRegistry::findEditor(first->getId()), first->editor());
  // Read before the delete, because the lookup afterwards needs the id of an object that no longer
  // exists.
  const int firstId = first->getId();
  delete first;
  EXPECT_EQ(TYXEditorRegistry::findEditor(firstId), nullptr);
  EXPECT_EQ(TYXEditorRegistry::findEditor(second->getId()), second->editor());
  delete second;
}

// Takes an id from the timeline counter without making a timeline for it, so the entry belongs to
// this test alone and the timeline's own entry stays untouched.
TEST(EditorRegistry, RegisterReplacesAndUnknownIdIsNull) {
  sdktest::ensureLogging();
  TYXTimeline timeline;
  const int spare = TYXEditorRegistry::nextTimelineId();
  EXPECT_EQ(TYXEditorRegistry::findEditor(spare), nullptr);
  TYXEditorRegistry::registerEditor(spare, timeline.editor());
  EXPECT_EQ(TYXEditorRegistry::findEditor(spare), timeline.editor());
  // Registering null overwrites the entry, after which a lookup gives the same answer as for an id
  // that was never registered.
  TYXEditorRegistry::registerEditor(spare, nullptr);
  EXPECT_EQ(TYXEditorRegistry::findEditor(spare), nullptr);
  // The registry outlives the test, so the borrowed id is taken out again.
  TYXEditorRegistry::unregisterEditor(spare);
}

// The second round makes a new editor and must see the same numbers again; a counter shared by the
// process would go on from the first round.
TEST(EditorIds, EachKindCountsFromZeroPerEditor) {
  sdktest::ensureLogging();
  for (int round = 0; round < 2; ++round) {
    TYXTimeline timeline;
    TYXEditor* editor = timeline.editor();
    EXPECT_EQ(editor->nextTrackId(), 0);
    EXPECT_EQ(editor->nextTrackId(), 1);
    EXPECT_EQ(editor->nextTransitionId(), 0);
    TYXClip clipA(&timeline);
    TYXClip clipB(&timeline);
    EXPECT_EQ(clipA.getId(), 0u);
    EXPECT_EQ(clipB.getId(), 1u);
    TYXEffect effect(&timeline, "blur");
    EXPECT_EQ(effect.getId(), 0u);
    // The effect's constructor has already taken 0 from this counter, so the next direct call
    // gives 1.
    EXPECT_EQ(editor->nextEffectId(), 1);
    TYXSequenceTrack track;
    track.setTimeline(&timeline);
    // The two direct calls above used up track ids 0 and 1, which leaves 2 for the first real
    // track.
    EXPECT_EQ(track.getId(), 2);
  }
}

TEST(EditorIds, FindersAreNullForIdsNeverGiven) {
  sdktest::ensureLogging();
  TYXTimeline timeline;
  TYXEditor* editor = timeline.editor();
  // 0 is the first id a counter would give, yet nothing has been made here, so it has to be as
  // unknown as -1 and 7.
  for (int id : {-1, 0, 7}) {
    EXPECT_EQ(editor->findClip(id), nullptr);
    EXPECT_EQ(editor->findEffect(id), nullptr);
    EXPECT_EQ(editor->findTrack(id), nullptr);
    EXPECT_EQ(editor->findTransition(id), nullptr);
  }
}

// A refused null must leave the earlier id in place: after "abc" the editor holds "#abc", and it
// still does once the second call has returned -1000.
TEST(EditorCanvas, CanvasIdGetsHashPrefixAndNullIsRefused) {
  sdktest::LogCapture log;
  TYXTimeline timeline;
  EXPECT_EQ(timeline.editor()->canvasId(), nullptr);
  EXPECT_EQ(timeline.setCanvas("abc"), 0);
  EXPECT_STREQ(timeline.editor()->canvasId(), "#abc");
  EXPECT_EQ(timeline.setCanvas(nullptr), -1000);
  EXPECT_TRUE(log.has("[Editor] setCanvas: canvasId is null"));
  EXPECT_STREQ(timeline.editor()->canvasId(), "#abc");
}

// A new editor has no size yet, 0 x 0, but already a rate of 25 and an opaque background whose
// first component is 0. The colour is read as floats by index, with alpha at index 3.
TEST(EditorCore, DefaultsAndBackgroundColour) {
  sdktest::ensureLogging();
  TYXTimeline timeline;
  TYXEditor* editor = timeline.editor();
  EXPECT_EQ(editor->outputWidth(), 0);
  EXPECT_EQ(editor->outputHeight(), 0);
  EXPECT_EQ(editor->outputFps(), 25);
  const float* colour = editor->backgroundColor();
  EXPECT_EQ(colour[0], 0.0f);
  EXPECT_EQ(colour[3], 1.0f);
  EXPECT_EQ(timeline.setBackgroundColor(0.1f, 0.2f, 0.3f, 0.4f), 0);
  EXPECT_FLOAT_EQ(editor->backgroundColor()[1], 0.2f);
  EXPECT_FLOAT_EQ(editor->backgroundColor()[3], 0.4f);
  EXPECT_NE(editor->timelineHandle(), nullptr);
  EXPECT_EQ(timeline.getDuration(), 0);
}

// One setter call and what it must leave in the library's configuration.
struct SettingCase {
  const char* name;
  // May make several calls on the timeline; the status compared is that of the last one, which the
  // lambda returns.
  std::function<int32_t(TYXTimeline&)> apply;
  int32_t status;
  // Gets the configuration from both sides of the call, so that a case can also demand that a
  // value did not move. It is null for the refused cases, which the loop compares field by field
  // instead.
  std::function<void(const mv_timeline_config& before, const mv_timeline_config& after)> check;
  const char* message;  // expected log line on refusal
};

// Each row is run by the loop at the end: reset, read the configuration, apply the setter, read
// again, compare. A new setting needs a row, and if it can be refused, also a line among the
// comparisons for refusals.
TEST(EditorOutputSettings, EverySettingReachesTheLibraryConfiguration) {
  const std::vector<SettingCase> cases = {
      {"size", [](TYXTimeline& t) { return t.setOutputSize(640, 360); }, 0,
       [](const mv_timeline_config&, const mv_timeline_config& c) {
         EXPECT_EQ(c.width, 640);
         EXPECT_EQ(c.height, 360);
       },
       nullptr},
      {"size width 0", [](TYXTimeline& t) { return t.setOutputSize(0, 0); }, -1000,
       nullptr, "error, width <= 0"},
      {"size height -2", [](TYXTimeline& t) { return t.setOutputSize(64, -2); }, -1000,
       nullptr, "error, height <= 0"},
      {"fps 60", [](TYXTimeline& t) { return t.setOutputFps(60); }, 0,
       [](const mv_timeline_config&, const mv_timeline_config& c) { EXPECT_EQ(c.frame_rate, 60); }, nullptr},
      {"fps 1", [](TYXTimeline& t) { return t.setOutputFps(1); }, 0,
       [](const mv_timeline_config&, const mv_timeline_config& c) { EXPECT_EQ(c.frame_rate, 1); }, nullptr},
      {"fps 61", [](TYXTimeline& t) { return t.setOutputFps(61); }, -1000,
       nullptr,
       "error, fps need between 1 and 60"},
      {"fps 0", [](TYXTimeline& t) { return t.setOutputFps(0); }, -1000,
       nullptr,
       "error, fps need between 1 and 60"},
      {"fps -5", [](TYXTimeline& t) { return t.setOutputFps(-5); }, -1000, nullptr,
       "error, fps need between 1 and 60"},
      {"bitrate", [](TYXTimeline& t) { return t.setOutputBitrate(2000000); }, 0,
       [](const mv_timeline_config&, const mv_timeline_config& c) { EXPECT_EQ(c.video_bit_rate, 2000000); }, nullptr},
      {"bitrate 0", [](TYXTimeline& t) { return t.setOutputBitrate(0); }, -1000, nullptr,
       "error, bitrate <= 0"},
      {"bps mode 0 0", [](TYXTimeline& t) { return t.setOutBpsMode(0, 0); }, 0,
       [](const mv_timeline_config&, const mv_timeline_config& c) {
         EXPECT_EQ(c.bps_mode, 0);
         EXPECT_EQ(c.bps_mode_value, 0);
       },
       nullptr},
      {"bps mode 1 23", [](TYXTimeline& t) { return t.setOutBpsMode(1, 23); }, 0,
       [](const mv_timeline_config&, const mv_timeline_config& c) {
         EXPECT_EQ(c.bps_mode, 1);
         EXPECT_EQ(c.bps_mode_value, 23);
       },
       nullptr},
      {"bps mode -1", [](TYXTimeline& t) { return t.setOutBpsMode(-1, 0); }, -1000, nullptr, "error, mode < 0"},
      {"bps value -1", [](TYXTimeline& t) { return t.setOutBpsMode(0, -1); }, -1000, nullptr, "error, mode < 0"},
      {"gop", [](TYXTimeline& t) { return t.setOutGopSize(12); }, 0,
       [](const mv_timeline_config&, const mv_timeline_config& c) { EXPECT_EQ(c.gop_size, 12); }, nullptr},
      {"gop 0", [](TYXTimeline& t) { return t.setOutGopSize(0); }, 0,
       [](const mv_timeline_config&, const mv_timeline_config& c) { EXPECT_EQ(c.gop_size, 0); }, nullptr},
      {"gop -1", [](TYXTimeline& t) { return t.setOutGopSize(-1); }, -1000, nullptr, "error, gop < 0"},
      {"gpu", [](TYXTimeline& t) { return t.setGpuDevice(2); }, 0,
       [](const mv_timeline_config&, const mv_timeline_config& c) { EXPECT_EQ(c.gpu_device, 2); }, nullptr},
      {"codec", [](TYXTimeline& t) { return t.setVideoCodec(5); }, 0,
       [](const mv_timeline_config&, const mv_timeline_config& c) { EXPECT_EQ(c.video_codec, 5); }, nullptr},
      {"path", [](TYXTimeline& t) { return t.setOutputPath("/tmp/out.mp4"); }, 0,
       [](const mv_timeline_config&, const mv_timeline_config& c) {
         EXPECT_EQ(c.output_path, "/tmp/out.mp4");
         // This case sets no codec itself, so 1 is expected although the codec case earlier in the
         // table chose 5.
         EXPECT_EQ(c.video_codec, 1);
       },
       nullptr},
      {"webm path after codec",
       [](TYXTimeline& t) {
         // This case and the next make the same two calls in opposite order. Codec 1 is asked for
         // both times, and 3 must come out both times, so the webm path decides whichever call is
         // last.
         t.setVideoCodec(1);
         return t.setOutputPath("/tmp/out.webm");
       },
       0, [](const mv_timeline_config&, const mv_timeline_config& c) { EXPECT_EQ(c.video_codec, 3); }, nullptr},
      {"webm path before codec",
       [](TYXTimeline& t) {
         // The status of the path call is dropped here; the codec check on the result would still
         // show if the path had not been taken.
         t.setOutputPath("/tmp/out.webm");
         return t.setVideoCodec(1);
       },
       0, [](const mv_timeline_config&, const mv_timeline_config& c) { EXPECT_EQ(c.video_codec, 3); }, nullptr},
      {"null path", [](TYXTimeline& t) { return t.setOutputPath(nullptr); }, -1000, nullptr, "error, path is null"},
      {"sample rate", [](TYXTimeline& t) { return t.setAudioSampleRate(48000); }, 0,
       [](const mv_timeline_config&, const mv_timeline_config& c) { EXPECT_EQ(c.audio_sample_rate, 48000); }, nullptr},
      {"sample rate 0", [](TYXTimeline& t) { return t.setAudioSampleRate(0); }, 0,
       [](const mv_timeline_config& b, const mv_timeline_config& c) { EXPECT_EQ(c.audio_sample_rate, b.audio_sample_rate); }, nullptr},
      {"audio bitrate", [](TYXTimeline& t) { return t.setAudioBitrate(96000); }, 0,
       [](const mv_timeline_config&, const mv_timeline_config& c) { EXPECT_EQ(c.audio_bit_rate, 96000); }, nullptr},
      {"audio bitrate -1", [](TYXTimeline& t) { return t.setAudioBitrate(-1); }, 0,
       [](const mv_timeline_config& b, const mv_timeline_config& c) { EXPECT_EQ(c.audio_bit_rate, b.audio_bit_rate); }, nullptr},
      {"speed", [](TYXTimeline& t) { return t.setSpeed(2.0f); }, 0,
       [](const mv_timeline_config&, const mv_timeline_config& c) { EXPECT_FLOAT_EQ(c.speed, 2.0f); }, nullptr},
      {"speed 0", [](TYXTimeline& t) { return t.setSpeed(0.0f); }, -1000, nullptr, "error, speed <= 0"},
      {"volume", [](TYXTimeline& t) { return t.setVolume(40); }, 0,
       [](const mv_timeline_config&, const mv_timeline_config& c) { EXPECT_EQ(c.volume, 40); }, nullptr},
      {"reapply", [](TYXTimeline& t) { return t.reapplyConfig(); }, 0,
       [](const mv_timeline_config& b, const mv_timeline_config& c) { EXPECT_EQ(c.gop_size, b.gop_size); }, nullptr},
  };
  // One timeline for the table (the process may make only 30 contexts); a
  // reset gives each case a fresh library configuration.
  TYXTimeline timeline;
  // The order of the rows matters a little: an accepted size and rate survive the reset, so later
  // cases start from 640 x 360 rather than from the library's defaults.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A capture for each case keeps messages apart. The three refused rates expect the same text,
    // and with one shared capture the line from 61 would also satisfy the cases for 0 and -5.
    sdktest::LogCapture log;
    timeline.clear();
    // Has to be read after the reset and before the setter, or the comparison would include what
    // the reset itself changed.
    const mv_timeline_config before = readConfig(timeline);
    EXPECT_EQ(c.apply(timeline), c.status);
    const mv_timeline_config after = readConfig(timeline);
    // Calling an empty std::function throws, so the refused cases have to be skipped here.
    if (c.check) c.check(before, after);
    if (c.status != 0) {
      // A refusal leaves the library's configuration as it was.
      EXPECT_EQ(after.width, before.width);
      EXPECT_EQ(after.height, before.height);
      EXPECT_EQ(after.frame_rate, before.frame_rate);
      EXPECT_EQ(after.video_bit_rate, before.video_bit_rate);
      EXPECT_EQ(after.bps_mode, before.bps_mode);
      EXPECT_EQ(after.bps_mode_value, before.bps_mode_value);
      EXPECT_EQ(after.gop_size, before.gop_size);
      EXPECT_EQ(after.speed, before.speed);
      EXPECT_EQ(after.output_path, before.output_path);
    }
    // Accepted cases carry a null message and make no demand on the log.
    if (c.message) {
      EXPECT_TRUE(log.has(c.message));
    }
  }
}

// The getters asked here return the editor's own copy. A refused 0 x 0 must not reach it, while
// accepted values must be readable from it without asking the library.
TEST(EditorOutputSettings, RefusedSizeStoresNothingAndTheEditorKeepsAcceptedValues) {
  sdktest::ensureLogging();
  TYXTimeline timeline;
  EXPECT_EQ(timeline.setOutputSize(0, 0), -1000);
  EXPECT_EQ(timeline.outputWidth(), 0);
  EXPECT_EQ(timeline.setOutputSize(320, 240), 0);
  EXPECT_EQ(timeline.setOutputFps(30), 0);
  EXPECT_EQ(timeline.outputWidth(), 320);
  EXPECT_EQ(timeline.outputHeight(), 240);
  EXPECT_EQ(timeline.editor()->outputFps(), 30);
}

// Two checks stand in a row, and the editor stores the size between them. After 321 x 241 the
// editor therefore reports 321 while the library still has its default width, so outputWidth()
// alone does not prove that the library took a size.
TEST(EditorOutputSettings, LibraryRefusalIsReportedAndTheEditorCopyStays) {
  sdktest::LogCapture log;
  TYXTimeline timeline;
  // Odd sizes pass the editor's check but not the library's.
  EXPECT_EQ(timeline.setOutputSize(321, 241), -1000);
  EXPECT_TRUE(log.has("timeline edit param error"));
  EXPECT_EQ(timeline.outputWidth(), 321);
  EXPECT_EQ(readConfig(timeline).width, mv_timeline_config().width);
}

// The caller's buffer is overwritten and freed before the path is read back. Had only the pointer
// been kept, the result would be a row of x or freed memory instead of the path.
TEST(EditorOutputSettings, OutputPathIsCopied) {
  sdktest::ensureLogging();
  TYXTimeline timeline;
  char* text = strdup("/tmp/copied.mp4");
  EXPECT_EQ(timeline.setOutputPath(text), 0);
  std::memset(text, 'x', std::strlen(text));
  free(text);
  EXPECT_EQ(readConfig(timeline).output_path, "/tmp/copied.mp4");
}

// The reset replaces the library's timeline, which knows nothing of earlier calls, so size and
// rate have to be handed to it again from what the editor stored.
TEST(EditorOutputSettings, ResetKeepsSizeAndRateOnTheNewTimeline) {
  sdktest::ensureLogging();
  TYXTimeline timeline;
  // ASSERT, because if the values were never accepted, the comparison after the reset would say
  // nothing about keeping them.
  ASSERT_EQ(timeline.setOutputSize(320, 180), 0);
  ASSERT_EQ(timeline.setOutputFps(24), 0);
  timeline.clear();
  EXPECT_NE(timeline.editor()->timelineHandle(), nullptr);
  const mv_timeline_config config = readConfig(timeline);
  EXPECT_EQ(config.width, 320);
  EXPECT_EQ(config.height, 180);
  EXPECT_EQ(config.frame_rate, 24);
}

TEST(EditorContext, MadeOnFirstUseWithVersionsLogged) {
  sdktest::LogCapture log;
  TYXTimeline timeline;
  TYXEditor* editor = timeline.editor();
  // The glGetIntegerv call below needs a current context, so the test stops here if none could be
  // made.
  ASSERT_TRUE(editor->useContext());
  EXPECT_EQ(editor->renderContext(), 1);
  EXPECT_TRUE(log.has("OpenGL version: "));
  EXPECT_TRUE(log.has("OpenGL Language version:"));
  // The version is a number, so GLSL 1.50 reads as 1.5.
  EXPECT_GE(TYXEditor::shadingLanguageVersion(), 1.5);
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  EXPECT_TRUE(mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT);
  // A context stays current on its thread until it is released, so it is let go before the test
  // ends.
  editor->unbindContext();
}

// The threads take turns through stage: 1 means the worker has tried to bind, 2 that this thread
// has finished its refused attempt, 3 that the worker has let go. Until the join the checks are
// EXPECT, since an early return would destroy a thread that is still joinable and end the process.
TEST(EditorContext, HandedOverBetweenThreadsOnlyAfterRelease) {
  sdktest::LogCapture log;
  TYXTimeline timeline;
  TYXEditor* editor = timeline.editor();
  std::mutex mutex;
  std::condition_variable changed;
  int stage = 0;
  bool madeOnWorker = false;
  std::thread worker([&] {
    // Written before stage becomes 1 under the mutex, so the main thread can read it once it has
    // seen that stage. A failed bind still moves the stage on, and the test fails instead of
    // hanging.
    madeOnWorker = editor->useContext();
    std::unique_lock<std::mutex> lock(mutex);
    stage = 1;
    changed.notify_all();
    // Waiting gives up the mutex, which lets the main thread take it and set stage to 2.
    changed.wait(lock, [&] { return stage == 2; });
    // Has to run on the worker, because a thread can release only the context that is current on
    // itself.
    editor->unbindContext();
    stage = 3;
    changed.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return stage == 1; });
  }
  EXPECT_TRUE(madeOnWorker);
  // Current on the worker: this thread must not draw with it.
  EXPECT_FALSE(editor->useContext());
  EXPECT_TRUE(log.has("linux EGL create Context failed!"));
  {
    std::unique_lock<std::mutex> lock(mutex);
    stage = 2;
    changed.notify_all();
    // Waits for the release itself; trying again right after setting stage 2 could still find the
    // context on the worker.
    changed.wait(lock, [&] { return stage == 3; });
  }
  worker.join();
  ASSERT_TRUE(editor->useContext());
  GLuint texture = 0;
  glGenTextures(1, &texture);
  // A name other than 0 shows that the context really works on this thread and was not merely
  // reported as bound.
  EXPECT_NE(texture, 0u);
  glDeleteTextures(1, &texture);
  editor->unbindContext();
}

// The version lines serve as the sign that a context was made: they are absent while the timeline
// lives unused and present after the delete, so tearing down an editor also goes through making a
// context.
TEST(EditorContext, TeardownOfAnEditorThatNeverDrewMakesItsContext) {
  sdktest::LogCapture log;
  auto* timeline = new TYXTimeline;
  EXPECT_FALSE(log.has("OpenGL version: "));
  delete timeline;
  EXPECT_TRUE(log.has("OpenGL version: "));
  EXPECT_TRUE(log.has("[Editor] ~TYXEditor: ["));
}

// The editor is counted by its holders. Deleting the timeline gives up one hold and the retained
// one keeps the editor and its library timeline alive; release() then drops the last, and the
// pointer must not be used after it.
TEST(EditorCore, EditorOutlivesTimelineWhileRetained) {
  sdktest::LogCapture log;
  auto* timeline = new TYXTimeline;
  TYXEditor* editor = timeline->editor();
  editor->retain();
  delete timeline;
  EXPECT_FALSE(log.has("~TYXEditor"));
  EXPECT_NE(editor->timelineHandle(), nullptr);
  editor->release();
  EXPECT_TRUE(log.has("~TYXEditor"));
}

namespace {

// These callbacks do nothing, as the test below needs them only as addresses that are not null.
int64_t textOpen() { return 0; }
TYXTextFrame* textRead(const char*, void*, TYXTextRequest*) { return nullptr; }
int64_t textSeek() { return 0; }
void textClose(const char*) {}
void textFree(void*, int32_t) {}

}  // namespace

// Installing is all or nothing: with the seek callback missing, no text source is made at all, and
// a later complete call can still succeed.
TEST(EditorWebRenderer, NullCallbackIsRefusedAndASecondSetIsIgnored) {
  sdktest::LogCapture log;
  TYXTimeline timeline;
  TYXEditor* editor = timeline.editor();
  timeline.useWebRenderer(textOpen, textRead, nullptr, textClose, textFree, nullptr);
  EXPECT_TRUE(log.has("[API] useWebRenderer: regist callback is null"));
  EXPECT_EQ(editor->webText(), nullptr);

  // A null context is accepted.
  timeline.useWebRenderer(textOpen, textRead, textSeek, textClose, textFree, nullptr);
  TYXWebText* source = editor->webText();
  // ASSERT, because the later comparisons with source would also hold if it and webText() were
  // both null.
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(editor->webRendererContext(), nullptr);
  int marker = 0;
  // The context differs from the first call's null, so a second set that took effect would show in
  // webRendererContext() even if the source object were the same.
  timeline.useWebRenderer(textOpen, textRead, textSeek, textClose, textFree, &marker);
  EXPECT_EQ(editor->webText(), source);
  EXPECT_EQ(editor->webRendererContext(), nullptr);

  // A new library timeline gets the text source installed again.
  timeline.clear();
  EXPECT_TRUE(log.has("reset webtext"));
  EXPECT_EQ(editor->webText(), source);
}

// The last argument is null in both calls and only the second is accepted, so the context may be
// null while a missing hook, here the third, is refused.
TEST(EditorWebRenderer, HardwareCodecHooksNeedAllFive) {
  sdktest::LogCapture log;
  TYXTimeline timeline;
  // Its address fills each hook's place; the test looks only at whether the pointers are accepted.
  int a = 0;
  timeline.useHardwareCodec(&a, &a, nullptr, &a, &a, nullptr);
  EXPECT_TRUE(log.has("[API] useHardwareCodec: regist callback is null"));
  // The log already holds the message from the refused call, so has() could not tell a second
  // refusal from the first. An unchanged count can.
  const int before = log.count("regist callback is null");
  timeline.useHardwareCodec(&a, &a, &a, &a, &a, nullptr);
  EXPECT_EQ(log.count("regist callback is null"), before);
}

// Shows first that lockRender() holds the mutex that cacheMutex() returns, then that clear() waits
// for a mutex supplied from outside.
TEST(EditorLocks, RenderLockAndTheOutsideMutexOfClear) {
  sdktest::LogCapture log;
  TYXTimeline timeline;
  TYXEditor* editor = timeline.editor();
  EXPECT_EQ(timeline.lockRender(), 0);
  // The attempt comes from the thread that already holds the lock, so it fails only as long as the
  // mutex is not recursive.
  EXPECT_NE(pthread_mutex_trylock(editor->cacheMutex()), 0);
  EXPECT_EQ(timeline.unlockRender(), 0);
  EXPECT_EQ(pthread_mutex_trylock(editor->cacheMutex()), 0);
  // The successful trylock above took the mutex, so it has to be given back before anything else
  // needs it.
  pthread_mutex_unlock(editor->cacheMutex());

  pthread_mutex_t outside = PTHREAD_MUTEX_INITIALIZER;
  set_pthread_mutex_t(editor->outerMutexSlot(), &outside);
  EXPECT_TRUE(log.has("_cacheMutex_:"));
  // Locked before the worker starts, so that its clear() cannot slip through first.
  pthread_mutex_lock(&outside);
  std::atomic<bool> cleared{false};
  std::thread worker([&] {
    editor->clear();
    cleared = true;
  });
  // Gives a clear() that ignored the outside mutex time to finish and set the flag, which the next
  // check would then catch.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(cleared.load());
  pthread_mutex_unlock(&outside);
  worker.join();
  EXPECT_TRUE(cleared.load());
  // The editor's own clear() leaves no library timeline behind; the timeline's clear() further
  // down makes a new one.
  EXPECT_EQ(editor->timelineHandle(), nullptr);
  // The mutex is a local declared after the timeline and is gone before the timeline is destroyed,
  // so the editor must not keep pointing to it.
  set_pthread_mutex_t(editor->outerMutexSlot(), nullptr);
  timeline.clear();
  EXPECT_NE(editor->timelineHandle(), nullptr);
}
