// Sound of exports: volumes, envelopes, speed and loops, measured on the
// decoded output.
#include <gtest/gtest.h>

#include <cmath>

#include "morva_media.h"

using namespace mvtest;

namespace {

// Exports timelines that hold one clip of a steady tone and measures the sound decoded from the
// written file. exportSound builds the timeline, inserts the clip with the wanted volume, speed,
// loop and envelope, runs the export and returns mono samples. The tests compare the RMS level or
// the zero crossings of chosen windows with computed values. The picture plays no part, so grey
// hands back a constant one for each frame.
bool grey(void*, mv_frame*, void*, std::vector<uint8_t>* rgba) {
  for (size_t i = 0; i < rgba->size(); ++i) (*rgba)[i] = 128;
  return true;
}

const int kRate = 44100;

std::string tone() {
  return media("tone2.wav", {"-f", "lavfi", "-i", "sine=f=440:r=44100:d=2", "-c:a", "pcm_s16le"});
}

// Exports one audio clip and returns the decoded mono output.
std::vector<float> exportSound(const std::string& name, int clipVolume, float trackVolume,
                               const mv_filter_record* envelope, float speed = 1.f,
                               bool keepTone = false, int64_t out = 1000, int32_t loop = 0,
                               int64_t length = 0, int64_t insertTime = 0) {
  const std::string path = workDir() + "/" + name;
  void* tl = makeTimeline(64, 36, 25, path);
  EXPECT_EQ(addTrack(tl, 0, true, true, trackVolume), 0);
  mv_clip_config c;
  c.track_id = 0;
  c.clip_id = 1;
  c.source_kind = MV_SOURCE_AUDIO;
  c.path = tone();
  c.in = 0;
  c.out = out;
  // The clip starts at source time 0, so without a length of its own it lasts as long as its
  // source range, out. A greater length leaves room for the loop mode to fill.
  c.length = length > 0 ? length : out;
  c.loop_mode = loop;
  c.volume = clipVolume;
  c.speed = speed;
  c.keep_tone = keepTone ? 1 : 0;
  c.insert_time = insertTime;
  EXPECT_EQ(mv_clip_insert(tl, &c, -1), 0);
  if (envelope) {
    // The envelope names its track and clip by id, so it is added once both exist.
    EXPECT_EQ(mv_filter_add(tl, envelope), 0);
  }
  ExportResult r = runExport(tl, grey, nullptr);
  EXPECT_EQ(r.events.back(), MV_EVENT_COMPLETE);
  mv_timeline_free(tl);
  return decodeAudio(path, kRate);
}

// Counts sign changes between neighbouring samples. A sine has two per period, so half the count
// divided by the seconds is its frequency. The range is cut off at the end of the samples.
int zeroCrossings(const std::vector<float>& s, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from + 1; i < to && i < s.size(); ++i) n += (s[i - 1] < 0) != (s[i] < 0);
  return n;
}

TEST(Audio, VolumesScaleTheLevel) {
  // ffmpeg's sine source has an amplitude of 1/8, and the RMS of a sine is its amplitude divided
  // by the square root of 2, about 0.088.
  const double full = 0.125 / std::sqrt(2.0);
  struct Case {
    int clip;
    float track;
    double gain;
  } cases[] = {{100, 1.f, 1.0}, {50, 1.f, 0.5}, {50, 0.5f, 0.25}, {0, 1.f, 0.0}};
  int k = 0;
  for (const Case& c : cases) {
    auto s = exportSound("vol" + std::to_string(k++) + ".mp4", c.clip, c.track, nullptr);
    ASSERT_GT(s.size(), static_cast<size_t>(kRate * 0.9));
    // The window leaves out the first and last tenth, where the codec's edges show. The fixed 0.01
    // keeps a tolerance for the silent case: gain 0.25 expects 0.022 give or take 0.012, gain 0
    // expects 0 give or take 0.01.
    EXPECT_NEAR(rms(s, kRate / 10, kRate * 9 / 10), full * c.gain, 0.01 + full * c.gain * 0.08)
        << "clip " << c.clip << " track " << c.track;
  }
}

TEST(Audio, EnvelopesShapeTheLevel) {
  const double full = 0.125 / std::sqrt(2.0);
  mv_filter_record f;
  f.filter_id = 3;
  f.track_id = 0;
  f.clip_id = 1;
  f.level = 2;
  f.audio = 1;
  f.start = 0;
  f.end = 1000;
  f.transfer_type = 1;  // fade in, linear, 0..100
  auto in = exportSound("fadein.mp4", 100, 1.f, &f);
  EXPECT_LT(rms(in, 0, kRate / 10), full * 0.15);
  // A linear fade over 1000 ms stands at one half around 500 ms.
  EXPECT_NEAR(rms(in, kRate * 45 / 100, kRate * 55 / 100), full * 0.5, full * 0.1);
  EXPECT_GT(rms(in, kRate * 9 / 10, kRate * 99 / 100), full * 0.85);

  // The record is reused, so track, clip, level and time range stay as they were for the fade in.
  f.transfer_type = 2;  // fade out to 20 %, quadratic
  f.curve_type = 1;
  f.gain_min = 20;
  auto out = exportSound("fadeout.mp4", 100, 1.f, &f);
  EXPECT_GT(rms(out, 0, kRate / 20), full * 0.9);
  // At the middle the quadratic curve has gone a quarter of the way down.
  EXPECT_NEAR(rms(out, kRate * 48 / 100, kRate * 52 / 100), full * (1.0 - 0.8 * 0.25), full * 0.08);
  // Near 0.97 s the curve gives 1 - 0.8 * 0.94, about 0.25, which lies inside the tolerance around
  // 0.22.
  EXPECT_NEAR(rms(out, kRate * 95 / 100, kRate * 99 / 100), full * 0.22, full * 0.08);
}

TEST(Audio, ClipEnvelopesCountFromTheClipStart) {
  const double full = 0.125 / std::sqrt(2.0);
  mv_filter_record f;
  f.filter_id = 3;
  f.track_id = 0;
  f.clip_id = 1;
  f.level = 2;
  f.audio = 1;
  f.start = 0;
  f.end = 500;
  f.transfer_type = 1;
  // The last argument inserts the clip at 500 ms, so an envelope of 0..500 runs from 500 to 1000
  // ms of the output. Its middle, and with it half the level, falls at 750 ms.
  auto s = exportSound("fadein-late.mp4", 100, 1.f, &f, 1.f, false, 1000, 0, 0, 500);
  // Silence before the clip, the fade over its first half, then full level.
  EXPECT_LT(rms(s, 0, kRate * 45 / 100), 0.005);
  EXPECT_LT(rms(s, kRate * 50 / 100, kRate * 55 / 100), full * 0.3);
  EXPECT_NEAR(rms(s, kRate * 72 / 100, kRate * 78 / 100), full * 0.5, full * 0.1);
  EXPECT_NEAR(rms(s, kRate * 110 / 100, kRate * 140 / 100), full, full * 0.1);
}

TEST(Audio, SpeedWithAndWithoutKeepingTheTone) {
  // 1 s of source at speed 2 lasts 0.5 s.
  auto keep = exportSound("fast-keep.mp4", 100, 1.f, nullptr, 2.f, true);
  auto plain = exportSound("fast-plain.mp4", 100, 1.f, nullptr, 2.f, false);
  // The window ends at 0.4 s, inside the 0.5 s of sound. Over its 0.35 s a 440 Hz tone crosses
  // zero about 308 times.
  const size_t from = kRate / 20, to = kRate * 4 / 10;
  const double seconds = static_cast<double>(to - from) / kRate;
  EXPECT_NEAR(zeroCrossings(keep, from, to) / 2.0 / seconds, 440.0, 25.0);
  // Playing twice as fast without keeping the tone raises it by an octave, from 440 to 880 Hz.
  EXPECT_NEAR(zeroCrossings(plain, from, to) / 2.0 / seconds, 880.0, 40.0);
  EXPECT_NEAR(static_cast<double>(keep.size()) / kRate, 0.5, 0.05);
}

TEST(Audio, RepeatLoopKeepsSounding) {
  const double full = 0.125 / std::sqrt(2.0);
  auto s = exportSound("loop.mp4", 100, 1.f, nullptr, 1.f, false, 400, MV_LOOP_REPEAT, 1600);
  ASSERT_GT(s.size(), static_cast<size_t>(kRate * 1.5));
  // 400 ms of source fill 1600 ms, so the sound wraps at 0.4, 0.8 and 1.2 s. The windows start 50
  // ms after each multiple of 0.2 s, which keeps the joints themselves out of the measurement.
  for (int q = 0; q < 7; ++q) {
    EXPECT_NEAR(rms(s, static_cast<size_t>(kRate * (0.05 + q * 0.2)),
                    static_cast<size_t>(kRate * (0.2 + q * 0.2))),
                full, full * 0.2)
        << "quarter " << q;
  }
}

}  // namespace
