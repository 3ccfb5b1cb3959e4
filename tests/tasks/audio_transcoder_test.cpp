// The transcoder's output is Opus at 48 kHz stereo with the input's length
// (or the range's), timestamps from zero, whatever ran before it.
#include "audio/audio_transcoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "media_util.h"

namespace {

class AudioTranscoderTest : public ::testing::Test {
 protected:
  // The media is generated once for the suite. The tests share the folder, so each writes its
  // output under a name of its own and leaves these inputs unchanged.
  static void SetUpTestSuite() {
    folder = tempFolder("transcode");
    ASSERT_TRUE(makeMedia("sine=frequency=440:sample_rate=44100:duration=6", {"-ac", "1"},
                          folder + "/mono44.wav"));
    ASSERT_TRUE(makeMedia("sine=frequency=300:sample_rate=48000:duration=3",
                          {"-ac", "2", "-c:a", "pcm_s16le"}, folder + "/stereo48.wav"));
    // testsrc yields pictures only, so this file has no audio stream. The test of inputs that fail
    // to open depends on that.
    ASSERT_TRUE(makeMedia("testsrc=size=64x48:rate=10:duration=2", {}, folder + "/silent.mp4"));
    // The extra arguments bring in a second lavfi input, which gives the movie a sound track
    // beside its pictures.
    ASSERT_TRUE(makeMedia("testsrc=size=64x48:rate=10:duration=4",
                          {"-f", "lavfi", "-i", "sine=frequency=600:sample_rate=44100:duration=4",
                           "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"},
                          folder + "/movie.mp4"));
  }
  static void TearDownTestSuite() { removeFolder(folder); }
  static std::string folder;
};
std::string AudioTranscoderTest::folder;

struct Progress {
  std::vector<float> values;
  // Static, so that it fits a plain function pointer. The object comes back through the user
  // pointer handed over last in setOutputCallbacks.
  static void record(void* user, float p) { static_cast<Progress*>(user)->values.push_back(p); }
};

TEST_F(AudioTranscoderTest, WholeFileBecomesStereoOpusOfTheSameLength) {
  struct Case {
    const char* input;
    double seconds;
  } cases[] = {{"mono44.wav", 6.0}, {"stereo48.wav", 3.0}};
  for (const auto& c : cases) {
    const std::string out = folder + "/" + c.input + ".opus";
    EXPECT_EQ(transcodeAudioFile(folder + "/" + c.input, out), 0);
    EXPECT_EQ(probe(out, "codec_name"), "opus") << c.input;
    EXPECT_EQ(probe(out, "sample_rate"), "48000") << c.input;
    EXPECT_EQ(probe(out, "channels"), "2") << c.input;
    EXPECT_NEAR(probeNumber(out, "format=duration"), c.seconds, 0.05) << c.input;
    EXPECT_NEAR(probeNumber(out, "format=start_time"), 0.0, 0.01) << c.input;
  }
}

TEST_F(AudioTranscoderTest, TailShorterThanAFrameIsKept) {
  // 2.01 s at 48 kHz is 100.5 encoder frames: the half frame must survive.
  const std::string in = folder + "/odd.wav", out = folder + "/odd.opus", pcm = folder + "/odd.pcm";
  ASSERT_TRUE(makeMedia("sine=frequency=300:sample_rate=48000:duration=2.01",
                        {"-ac", "2", "-c:a", "pcm_s16le"}, in));
  transcodeAudioFile(in, out);
  ASSERT_EQ(runProgram({TYX_FFMPEG, "-v", "error", "-y", "-i", out, "-f", "s16le", pcm}).exitCode,
            0);
  // 2.01 s × 48000 is 96480 samples, each of 2 channels × 2 bytes, so 385920 bytes. The exact
  // count also fails if the last frame's padding is left in: 101 full frames of 960 would give
  // 96960 samples.
  EXPECT_EQ(readAll(pcm).size(), 96480u * 4);
}

TEST_F(AudioTranscoderTest, SecondTranscodingStartsItsTimestampsAtZero) {
  const std::string first = folder + "/first.opus", second = folder + "/second.opus";
  transcodeAudioFile(folder + "/stereo48.wav", first);
  // The counter carries on from one transcoding to the next, so only its growth is checked. The
  // second file must still start at zero and last as long as the first.
  const int32_t packetsBefore = transcodedPacketCount();
  transcodeAudioFile(folder + "/stereo48.wav", second);
  EXPECT_GT(transcodedPacketCount(), packetsBefore);
  EXPECT_NEAR(probeNumber(second, "format=start_time"), 0.0, 0.01);
  EXPECT_NEAR(probeNumber(second, "format=duration"), probeNumber(first, "format=duration"), 0.001);
}

TEST_F(AudioTranscoderTest, RangeKeepsItsSpanAndEndsWithFullProgress) {
  const std::string out = folder + "/range.opus";
  Progress progress;
  AudioTranscoder t;
  t.setPaths(folder + "/mono44.wav", out);
  // The range is in milliseconds: 5000 - 2000 leaves 3 s of the 6 s input.
  t.setRange(2000, 5000);
  // With no write or seek callback the output goes to the path given above; only progress is
  // collected here.
  t.setOutputCallbacks(nullptr, nullptr, &Progress::record, nullptr, &progress);
  EXPECT_TRUE(t.run());
  t.close();
  // Packets are dropped whole, so up to one input packet before 2000 ms remains.
  EXPECT_NEAR(probeNumber(out, "format=duration"), 3.0, 0.15);
  ASSERT_FALSE(progress.values.empty());
  EXPECT_FLOAT_EQ(progress.values.back(), 1.0f);
  // Equal neighbours are allowed, but no step back. Together with the checks on the first and last
  // value this keeps all of the values between 0 and 1.
  for (size_t i = 1; i < progress.values.size(); ++i)
    EXPECT_GE(progress.values[i], progress.values[i - 1]);
  EXPECT_GE(progress.values.front(), 0.0f);
}

TEST_F(AudioTranscoderTest, RangeOfAMovieSeeksToItsStart) {
  const std::string out = folder + "/movie.opus";
  AudioTranscoder t;
  t.setPaths(folder + "/movie.mp4", out);
  // 2500 - 1000 ms gives the 1.5 s expected below. The input also holds video, of which the result
  // must show only stereo sound.
  t.setRange(1000, 2500);
  EXPECT_TRUE(t.run());
  t.close();
  EXPECT_EQ(probe(out, "channels"), "2");
  EXPECT_NEAR(probeNumber(out, "format=duration"), 1.5, 0.1);
}

TEST_F(AudioTranscoderTest, EndBeyondTheInputIsCutToItsDuration) {
  const std::string out = folder + "/tail.opus";
  AudioTranscoder t;
  t.setPaths(folder + "/stereo48.wav", out);
  // The input lasts 3 s, so an end at 60 s leaves 3 - 1 = 2 s.
  t.setRange(1000, 60000);
  EXPECT_TRUE(t.run());
  t.close();
  EXPECT_NEAR(probeNumber(out, "format=duration"), 2.0, 0.1);
}

// Acts as a seekable file held in memory: bytes is the content and pos the cursor that write and
// seek share. Writing after a seek back replaces bytes instead of inserting them.
struct MemoryOut {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  static int write(void* user, uint8_t* data, int len) {
    auto* m = static_cast<MemoryOut*>(user);
    // Grows only by what runs past the end: with 10 bytes and the cursor at 8, a write of 4
    // resizes to 12 and replaces the last two.
    if (m->pos + static_cast<size_t>(len) > m->bytes.size()) m->bytes.resize(m->pos + len);
    std::copy(data, data + len, m->bytes.begin() + static_cast<long>(m->pos));
    m->pos += static_cast<size_t>(len);
    return len;
  }
  static int64_t seek(void* user, int64_t offset, int whence) {
    auto* m = static_cast<MemoryOut*>(user);
    // A size query is answered without moving the cursor, so the next write continues where the
    // last one ended.
    if (whence == 0x10000) return static_cast<int64_t>(m->bytes.size());  // AVSEEK_SIZE
    if (whence == SEEK_SET)
      m->pos = static_cast<size_t>(offset);
    else if (whence == SEEK_CUR)
      m->pos += static_cast<size_t>(offset);
    else if (whence == SEEK_END)
      m->pos = m->bytes.size() + static_cast<size_t>(offset);
    else
      return -1;
    return static_cast<int64_t>(m->pos);
  }
};

TEST_F(AudioTranscoderTest, CallbacksReceiveTheWholeContainer) {
  // Declared before the transcoder, so it outlives it: the callbacks hold a pointer to this
  // object.
  MemoryOut memory;
  AudioTranscoder t;
  t.setPaths(folder + "/stereo48.wav", folder + "/unused.opus");
  t.setOutputCallbacks(&MemoryOut::write, &MemoryOut::seek, nullptr, nullptr, &memory);
  EXPECT_TRUE(t.run());
  t.close();
  std::FILE* f = std::fopen((folder + "/unused.opus").c_str(), "rb");
  EXPECT_EQ(f, nullptr) << "the path only names the container";
  if (f) std::fclose(f);
  const std::string copy = folder + "/memory.opus";
  // ffprobe reads from a path, so the bytes are put in a file. The temporary stream is destroyed
  // at the end of this statement, which flushes and closes the file before the probe.
  std::ofstream(copy, std::ios::binary)
      .write(reinterpret_cast<const char*>(memory.bytes.data()),
             static_cast<long>(memory.bytes.size()));
  EXPECT_EQ(probe(copy, "codec_name"), "opus");
  EXPECT_NEAR(probeNumber(copy, "format=duration"), 3.0, 0.05);
}

TEST_F(AudioTranscoderTest, InputsThatCannotBeTranscodedFailToOpen) {
  // The first file is never made; the second exists but has no sound.
  for (const char* input : {"missing.wav", "silent.mp4"}) {
    AudioTranscoder t;
    t.setPaths(folder + "/" + input, folder + "/never.opus");
    EXPECT_FALSE(t.run()) << input;
  }
}

TEST_F(AudioTranscoderTest, RawPcmBecomesOpusOfTheSameLength) {
  const std::string pcm = folder + "/raw.f32";
  // Raw samples carry no header, so the encoder has to take 44100 Hz stereo as given. Read as
  // 48000 Hz, the 88200 samples would last about 1.84 s and miss the tolerance below.
  ASSERT_TRUE(makeMedia("sine=frequency=500:sample_rate=44100:duration=2",
                        {"-ac", "2", "-f", "f32le"}, pcm));
  const std::string out = folder + "/pcm.opus";
  EXPECT_EQ(encodePcmToOpus(pcm, out), 0);
  EXPECT_EQ(probe(out, "sample_rate"), "48000");
  EXPECT_NEAR(probeNumber(out, "format=duration"), 2.0, 0.05);
  EXPECT_EQ(encodePcmToOpus(folder + "/nothing.f32", folder + "/nothing.opus"), -10);
}

}  // namespace
