// Probing media files.
#include <gtest/gtest.h>

#include <cstdio>

#include "morva_media.h"

using namespace mvtest;

namespace {

TEST(Probe, VideoAudioAndStillImage) {
  const std::string video = numberedClip("num2a.mp4", 2);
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
  for (int k = 0; k < 4096; ++k) std::fputc(k * 7 & 0xFF, f);
  std::fclose(f);
  EXPECT_LT(mv_get_file_info(junk.c_str(), &m), 0);
  EXPECT_LT(mv_get_file_info(nullptr, &m), 0);
  EXPECT_LT(mv_get_file_info(junk.c_str(), nullptr), 0);
}

}  // namespace
