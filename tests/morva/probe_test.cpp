// Probing media files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "morva_media.h"

using namespace mvtest;

namespace {

TEST(Probe, VideoAudioAndStillImage) {
  const std::string video = numberedClip("num2a.mp4", 2);
  // AAC holds whole frames of 1024 samples, about 23 ms each at 44.1 kHz, so the length of a 1500
  // ms tone need not come out exact. The 50 ms tolerance leaves room for that.
  const std::string audio =
      media("tone.m4a", {"-f", "lavfi", "-i", "sine=f=440:d=1.5", "-c:a", "aac"});
  const std::string image = media(
      "half.png", {"-f", "lavfi", "-i", "color=c=red@0.5:s=32x18,format=rgba", "-frames:v", "1"});
  mv_media_info v, a, i;
  ASSERT_EQ(mv_get_file_info(video.c_str(), &v), 0);
  EXPECT_EQ(v.kind, 0);
  EXPECT_EQ(v.has_video, 1);
  EXPECT_EQ(v.has_audio, 1);
  EXPECT_EQ(v.width, 64);
  EXPECT_EQ(v.height, 36);
  EXPECT_EQ(v.frame_rate, 25);
  EXPECT_NEAR(v.duration, 2000, 50);
  EXPECT_GT(v.bit_rate, 0);

  ASSERT_EQ(mv_get_file_info(audio.c_str(), &a), 0);
  EXPECT_EQ(a.kind, 1);
  EXPECT_EQ(a.has_video, 0);
  EXPECT_NEAR(a.duration, 1500, 50);
  EXPECT_GT(a.audio_bit_rate, 0);

  ASSERT_EQ(mv_get_file_info(image.c_str(), &i), 0);
  // A still picture has its own kind but also sets has_video, so has_video alone does not tell a
  // clip from an image.
  EXPECT_EQ(i.kind, 2);
  EXPECT_EQ(i.has_video, 1);
  EXPECT_EQ(i.width, 32);
  EXPECT_EQ(i.height, 18);
  EXPECT_EQ(v.rotation, 0);
}

TEST(Probe, MissingOrUndecodableFileFails) {
  mv_media_info m;
  EXPECT_LT(mv_get_file_info((workDir() + "/nothing-here.mp4").c_str(), &m), 0);
  const std::string junk = workDir() + "/junk.bin";
  FILE* f = std::fopen(junk.c_str(), "wb");
  // The product is taken before the mask, so the bytes run 0, 7, 14 and so on; k = 37 gives 259,
  // written as 3. The pattern repeats every 256 bytes.
  for (int k = 0; k < 4096; ++k) std::fputc(k * 7 & 0xFF, f);
  std::fclose(f);
  EXPECT_LT(mv_get_file_info(junk.c_str(), &m), 0);
  EXPECT_LT(mv_get_file_info(nullptr, &m), 0);
  EXPECT_LT(mv_get_file_info(junk.c_str(), nullptr), 0);
}

}  // namespace

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace {

// Copies `src` into `dst` with a display matrix made for `degrees`.
bool remuxRotated(const std::string& src, const std::string& dst, double degrees) {
  // Packets are copied without decoding, so the pictures and their stored size stay as they were.
  // Once ok turns false the later stages are skipped, but the clean-up at the end still runs.
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, src.c_str(), nullptr, nullptr) < 0) return false;
  avformat_find_stream_info(in, nullptr);
  AVFormatContext* out = nullptr;
  avformat_alloc_output_context2(&out, nullptr, "mp4", dst.c_str());
  bool ok = out != nullptr;
  for (unsigned i = 0; ok && i < in->nb_streams; ++i) {
    AVStream* s = avformat_new_stream(out, nullptr);
    avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar);
    // The source's tag belongs to its own container; zero lets the mp4 muxer choose a fitting one.
    s->codecpar->codec_tag = 0;
    s->time_base = in->streams[i]->time_base;
    if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      // The matrix is nine 32-bit integers held by the stream. It has to be in place before the
      // header is written for the muxer to take it into account.
      auto* m = reinterpret_cast<int32_t*>(
          av_stream_new_side_data(s, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
      av_display_rotation_set(m, degrees);
    }
  }
  ok = ok && avio_open(&out->pb, dst.c_str(), AVIO_FLAG_WRITE) >= 0 &&
       avformat_write_header(out, nullptr) >= 0;
  AVPacket* pkt = av_packet_alloc();
  while (ok && av_read_frame(in, pkt) >= 0) {
    // Writing the header may change the output stream's time base, so timestamps are converted to
    // the one it has now. The same index serves both files because output streams were made one
    // for each input stream, in order.
    av_packet_rescale_ts(pkt, in->streams[pkt->stream_index]->time_base,
                         out->streams[pkt->stream_index]->time_base);
    // This call takes over the packet's data and leaves the packet blank, so the same packet can
    // be read into again.
    ok = av_interleaved_write_frame(out, pkt) >= 0;
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  // The trailer completes the mp4 with its index of samples, and it may follow only a header that
  // was written.
  if (ok) ok = av_write_trailer(out) >= 0;
  if (out) {
    // The I/O handle is a field of the context, so it is closed before the context is freed. A
    // handle that was never opened is null, which avio_closep accepts.
    avio_closep(&out->pb);
    avformat_free_context(out);
  }
  avformat_close_input(&in);
  return ok;
}

TEST(Probe, RotationCodeFromTheDisplayMatrix) {
  const std::string src = numberedClip("num1.mp4", 1);
  // The codes count quarter turns within a full circle: -90 degrees is the same as 270, and 270 /
  // 90 gives 3.
  const struct {
    double degrees;
    int code;
  } cases[] = {{0, 0}, {90, 1}, {-90, 3}, {180, 2}};  // as ffmpeg's own autorotation turns them
  for (const auto& c : cases) {
    const std::string dst = workDir() + "/rot" + std::to_string(c.code) + ".mp4";
    ASSERT_TRUE(remuxRotated(src, dst, c.degrees));
    mv_media_info m;
    ASSERT_EQ(mv_get_file_info(dst.c_str(), &m), 0);
    EXPECT_EQ(m.rotation, c.code) << c.degrees;
    EXPECT_EQ(m.width, 64);  // the stored size stays
  }
}

// Pictures an export hands the frame callback: sizes seen in slot 0.
bool recordWidths(void*, mv_frame* f, void* user, std::vector<uint8_t>*) {
  auto* widths = static_cast<std::vector<int>*>(user);
  // A frame without tracks adds no entry, so the number of widths also tells whether each exported
  // frame carried a track.
  if (f->track_count > 0) widths->push_back(f->tracks[0].slots[0].width);
  return false;
}

// A source rewritten between two loads: the second timeline sees its new
// length and size, and its export decodes the new pictures.
TEST(Probe, AFileChangedBetweenTwoLoadsIsReadAnew) {
  const std::string path = workDir() + "/rewritten.mp4";
  const auto overwrite = std::filesystem::copy_options::overwrite_existing;
  // Both passes use this one path. Information remembered by path alone would give the first
  // file's answers in the second pass. Overwriting also copes with a file left by an earlier run.
  std::filesystem::copy_file(numberedClip("num2a.mp4", 2), path, overwrite);
  const struct {
    int width;
    int64_t ms;
    size_t frames;
  } loads[] = {{64, 2000, 50}, {96, 3000, 75}};
  // The frame counts follow from the output rate: 2000 ms at 25 fps is 50 frames and 3000 ms is
  // 75.
  for (const auto& load : loads) {
    SCOPED_TRACE(load.width);
    if (load.width == 96) {
      std::filesystem::copy_file(numberedClip("num3w.mp4", 3, 96, 54), path, overwrite);
    }
    mv_media_info m;
    ASSERT_EQ(mv_get_file_info(path.c_str(), &m), 0);
    EXPECT_EQ(m.width, load.width);
    EXPECT_NEAR(m.duration, load.ms, 50);
    void* tl = makeTimeline(64, 36, 25, workDir() + "/rewritten-out.mp4");
    ASSERT_EQ(addTrack(tl, 0), 0);
    ASSERT_EQ(addClip(tl, 0, 1, path, 0, load.ms), 0);
    int64_t duration = 0;
    ASSERT_EQ(mv_clip_get_duration(tl, 1, &duration), 0);
    // A clip running past the end of its source is cut there, so a remembered length of 2000 ms
    // would show here as 2000 instead of 3000.
    EXPECT_EQ(duration, load.ms);
    std::vector<int> widths;
    const ExportResult r = runExport(tl, recordWidths, &widths);
    EXPECT_EQ(r.errorCode, 0);
    EXPECT_EQ(widths.size(), load.frames);
    // Each recorded width must match. The output stays 64 wide in both passes, so a width of 96
    // can come only from the new source pictures.
    EXPECT_EQ(std::count(widths.begin(), widths.end(), load.width),
              static_cast<long>(widths.size()));
    mv_timeline_free(tl);
  }
}

}  // namespace
