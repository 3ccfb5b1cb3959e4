// One real export of a two-clip timeline through the producer: the library
// asks for every frame, the render pipeline draws it on the editor's context,
// the encoded file is checked with ffprobe and by decoding frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "api/tyx_clip.h"
#include "api/tyx_effect.h"
#include "api/tyx_producer.h"
#include "api/tyx_timeline.h"
#include "api/tyx_track.h"
#include "module/tyx_editor.h"
#include "sdk_test_support.h"

namespace {

// State shared between the export callbacks and the tests. The callbacks are plain functions with
// no user pointer, so their results have to live at file scope. Callbacks append under g_mutex,
// and the test sleeps on g_done until a status or an error has arrived. The contents outlive a
// test, so code that runs another export must clear them first.
std::mutex g_mutex;
std::condition_variable g_done;
std::vector<int32_t> g_errors;
std::vector<int32_t> g_statuses;
std::vector<float> g_progress;

// An error wakes the waiting test just as a status does, so a failed export ends the wait at once
// instead of using up the whole timeout.
void onError(int32_t code) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_errors.push_back(code);
  g_done.notify_all();
}

void onStatus(int32_t status) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_statuses.push_back(status);
  g_done.notify_all();
}

// Progress does not notify: the wait condition looks at statuses and errors, so a wake-up here
// would achieve nothing.
void onProgress(float value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_progress.push_back(value);
}

// Mean colour of rows [firstRow, lastRow) of an RGB24 picture of that width.
void meanColour(const std::vector<unsigned char>& rgb, int width, int firstRow, int lastRow, double out[3]) {
  out[0] = out[1] = out[2] = 0.0;
  size_t n = 0;
  for (int y = firstRow; y < lastRow; ++y) {
    for (int x = 0; x < width; ++x, ++n) {
      // Rows are packed without padding, three bytes a pixel. At width 160, row 40 starts at byte
      // 40 * 160 * 3 = 19200. The cast makes the product a size_t before it can overflow an int.
      const size_t i = (static_cast<size_t>(y) * width + x) * 3;
      for (int c = 0; c < 3; ++c) out[c] += rgb[i + c];
    }
  }
  // An empty row range leaves n at 0; dividing by 1 then gives black instead of NaN.
  for (int c = 0; c < 3; ++c) out[c] /= static_cast<double>(n ? n : 1);
}

}  // namespace

TEST(ProducerExport, TwoClipTimelineIsDrawnAndEncoded) {
  sdktest::LogCapture log;
  // Red with a green top quarter: the stripe must stay on top in the export.
  const std::string red = sdktest::makeMedia(
      "red_green_top.png", {"-f", "lavfi", "-i", "color=c=red:s=160x120[a];color=c=green:s=160x30[b];[a][b]overlay",
                            "-frames:v", "1"});
  const std::string blue = sdktest::makeMedia(
      "blue.mp4", {"-f", "lavfi", "-i", "color=c=blue:s=160x120:r=25:d=1", "-c:v", "libx264", "-preset",
                   "ultrafast", "-pix_fmt", "yuv420p"});
  ASSERT_FALSE(red.empty());
  ASSERT_FALSE(blue.empty());
  const std::string output = sdktest::mediaDir() + "/export.mp4";

  auto* timeline = new TYXTimeline;
  ASSERT_EQ(timeline->setOutputSize(160, 120), 0);
  ASSERT_EQ(timeline->setOutputFps(25), 0);
  ASSERT_EQ(timeline->setOutputPath(output.c_str()), 0);
  auto* track = new TYXSequenceTrack;
  track->setTimeline(timeline);
  track->setType(0);
  ASSERT_EQ(timeline->addTrack(track), 0);
  auto* first = new TYXClip(timeline);
  // The second argument is the source type: 2 for a still picture, 0 for a video. A still has no
  // length of its own, so setInOut decides that it shows for one second.
  first->setPath(red.c_str(), 2);
  first->setInOut(0, 1000);
  first->setRenderInfo(new TYXRenderInfo);
  ASSERT_EQ(track->appendClip(first), 0);
  auto* second = new TYXClip(timeline);
  second->setPath(blue.c_str(), 0);
  second->setInOut(0, 1000);
  second->setRenderInfo(new TYXRenderInfo);
  ASSERT_EQ(track->appendClip(second), 0);
  ASSERT_EQ(timeline->getDuration(), 2000);

  auto* producer = new TYXProducer(timeline);
  producer->init(onError, onStatus, onProgress);
  ASSERT_TRUE(producer->start());
  {
    std::unique_lock<std::mutex> lock(g_mutex);
    // The condition is checked before sleeping and after each wake-up, so a callback that fired
    // before this lock was taken is not missed and a spurious wake-up does no harm. A timeout
    // returns false and fails the test.
    ASSERT_TRUE(g_done.wait_for(lock, std::chrono::seconds(60), [] { return !g_statuses.empty() || !g_errors.empty(); }));
    EXPECT_TRUE(g_errors.empty());
    // Comparing the whole vector also catches a status reported twice.
    EXPECT_EQ(g_statuses, (std::vector<int32_t>{0}));
    // This must stop the test when it fails, because back() on an empty vector is undefined.
    ASSERT_FALSE(g_progress.empty());
    EXPECT_LE(g_progress.back(), 100.0f);
  }
  EXPECT_TRUE(log.has("producer complete"));
  EXPECT_EQ(log.count("linux EGL create Context failed!"), 0);
  producer->freeExport();
  // Teardown on this thread: the export thread released the context.
  delete producer;
  delete timeline;

  EXPECT_EQ(sdktest::probe(output, "stream", "width"), "160");
  EXPECT_EQ(sdktest::probe(output, "stream", "height"), "120");
  // Two seconds at 25 frames a second make 50 frames; a frame dropped or doubled at the join of
  // the clips would show here.
  EXPECT_EQ(sdktest::probe(output, "stream", "nb_read_frames"), "50");
  // The leading "0" turns an empty probe result into 0, which fails the comparison, where
  // std::stod would throw. A real value such as "2.000" becomes "02.000" and still reads as 2.
  EXPECT_NEAR(std::stod("0" + sdktest::probe(output, "format", "duration")), 2.0, 0.1);

  // 160 * 120 * 4 = 76800, so the frames handed over have four bytes a pixel.
  EXPECT_TRUE(log.has("onProducerFrameRenderedCallback: width[160] height[120] len[76800]"));
  // 0.4 s lies in the first clip and 1.5 s in the second. Rows 24 to 39 are left out because the
  // stripe ends at row 30, where lossy coding blends the two colours. ffmpeg's "green" is (0, 128,
  // 0), not full green.
  const struct {
    double seconds;
    int firstRow, lastRow;
    double r, g, b;
  } samples[] = {{0.4, 40, 120, 255, 0, 0}, {0.4, 0, 24, 0, 128, 0}, {1.5, 0, 120, 0, 0, 255}};
  for (const auto& s : samples) {
    SCOPED_TRACE(testing::Message() << s.seconds << "s rows " << s.firstRow << ".." << s.lastRow);
    const std::vector<unsigned char> pixels = sdktest::decodeFrameRgb(output, s.seconds, 160, 120);
    ASSERT_FALSE(pixels.empty());
    double mean[3];
    meanColour(pixels, 160, s.firstRow, s.lastRow, mean);
    EXPECT_NEAR(mean[0], s.r, 20);
    EXPECT_NEAR(mean[1], s.g, 20);
    EXPECT_NEAR(mean[2], s.b, 20);

  }
}

TEST(ProducerExport, AudioEnvelopeGainReachesTheLibrary) {
  sdktest::ensureLogging();
  const std::string picture =
      sdktest::makeMedia("red.png", {"-f", "lavfi", "-i", "color=c=red:s=64x48:d=1", "-frames:v", "1"});
  const std::string tone = sdktest::makeMedia(
      "tone1s.m4a", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1:sample_rate=44100", "-c:a", "aac"});
  ASSERT_FALSE(picture.empty());
  ASSERT_FALSE(tone.empty());
  // Two exports that differ in gainMax alone. At 100 the tone must be clearly audible; at 0 it
  // must be almost silent, with up to 30 allowed for coding noise. The lower bound of -0.5 lets an
  // exact 0 pass.
  const struct {
    const char* gainMax;
    double minRms, maxRms;
  } cases[] = {{"100", 1000.0, 40000.0}, {"0", -0.5, 30.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gainMax);
    {
      // Without this the second wait would return at once on the first export's status, and the
      // status list would hold two entries. g_progress can stay, as this test does not read it.
      std::lock_guard<std::mutex> lock(g_mutex);
      g_errors.clear();
      g_statuses.clear();
    }
    // A name per case (gain100.mp4, gain0.mp4) keeps the second measurement from reading the first
    // export's file.
    const std::string output = sdktest::mediaDir() + "/gain" + c.gainMax + ".mp4";
    auto* timeline = new TYXTimeline;
    ASSERT_EQ(timeline->setOutputSize(64, 48), 0);
    ASSERT_EQ(timeline->setOutputPath(output.c_str()), 0);
    auto* main = new TYXSequenceTrack;
    main->setTimeline(timeline);
    ASSERT_EQ(timeline->addTrack(main), 0);
    auto* still = new TYXClip(timeline);
    still->setPath(picture.c_str(), 2);
    still->setInOut(0, 1000);
    still->setRenderInfo(new TYXRenderInfo);
    ASSERT_EQ(main->appendClip(still), 0);
    auto* audio = new TYXOverlayTrack;
    audio->setTimeline(timeline);
    audio->setType(1);
    ASSERT_EQ(timeline->addTrack(audio), 0);
    auto* sound = new TYXClip(timeline);
    sound->setPath(tone.c_str(), 1);
    sound->setInOut(0, 1000);
    ASSERT_EQ(audio->insertClipAtTime(sound, 0), 0);
    // The envelope sits on the audio track, not on the clip, and spans the full second of the
    // tone, so no part of it plays outside the envelope. gainMin is 0 in both cases.
    auto* envelope = new TYXEffect(timeline, "audio_envelope");
    envelope->setKind(1);
    envelope->setTimeRange(0, 1000);
    auto* params = new TYXEffectParams;
    params->setParam("transferType", "2");
    params->setParam("curveType", "0");
    params->setParam("gainMin", "0");
    params->setParam("gainMax", c.gainMax);
    envelope->addParams(params);
    ASSERT_EQ(audio->addEffect(envelope), 0);

    auto* producer = new TYXProducer(timeline);
    producer->init(onError, onStatus, onProgress);
    ASSERT_TRUE(producer->start());
    {
      std::unique_lock<std::mutex> lock(g_mutex);
      ASSERT_TRUE(g_done.wait_for(lock, std::chrono::seconds(60),
                                  [] { return !g_statuses.empty() || !g_errors.empty(); }));
      EXPECT_EQ(g_statuses, (std::vector<int32_t>{0}));
    }
    producer->freeExport();
    delete producer;
    delete timeline;
    const double rms = sdktest::audioRms(output);
    EXPECT_GE(rms, c.minRms);
    EXPECT_LE(rms, c.maxRms);
  }
}
