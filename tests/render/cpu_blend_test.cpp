// The CPU "over" gives the bytes of the blend state's "over" on the
// software rasterizer: every lower byte under every upper alpha, with
// upper bytes from nothing up to the alpha (premultiplied).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "module/render/filters/tyx_cpu_blend.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_mix_filter.h"
#include "render_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(CpuBlend, OverGivesTheBlendStatesBytesForEveryLowerByteAndAlpha) {
  // x: the lower byte, y: the upper alpha; the upper colour bytes at random
  // up to the alpha, the lower alpha the lower byte.
  constexpr int kSize = 256;
  Bytes above(kSize * kSize * 4), below(kSize * kSize * 4);
  std::mt19937 random(3);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      uint8_t* a = &above[(static_cast<size_t>(y) * kSize + x) * 4];
      uint8_t* b = &below[(static_cast<size_t>(y) * kSize + x) * 4];
      for (int c = 0; c < 3; ++c) a[c] = static_cast<uint8_t>(random() % (y + 1));
      a[3] = static_cast<uint8_t>(y);
      b[0] = static_cast<uint8_t>(x);
      b[1] = static_cast<uint8_t>(255 - x);
      b[2] = static_cast<uint8_t>(random());
      b[3] = static_cast<uint8_t>(x);
    }
  }
  const GLuint upper = TYXFilterUtils::pooledPicture(above.data(), kSize, kSize);
  const GLuint lower = TYXFilterUtils::pooledPicture(below.data(), kSize, kSize);
  ASSERT_NE(upper, 0u);
  ASSERT_NE(lower, 0u);
  TYXMixFilter filter;
  filter.initShader(kSize, kSize, 0);
  filter.setAboveTexture(upper, kSize, kSize, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
  filter.setBelowTexture(lower, kSize, kSize, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
  const GLuint blended = filter.drawOverBelow();
  ASSERT_EQ(blended, lower);
  const Bytes want = render_test::readTextureThroughFramebuffer(blended, kSize, kSize);
  Bytes got = below;
  TYXCpuBlend::over(above.data(), kSize * 4, got.data(), kSize * 4, kSize, kSize);
  size_t differing = 0;
  for (size_t i = 0; i < got.size(); ++i) differing += got[i] != want[i];
  EXPECT_EQ(differing, 0u);
  // A width that is not a multiple of the four pixels done at a time.
  Bytes narrow = below;
  TYXCpuBlend::over(above.data(), kSize * 4, narrow.data(), kSize * 4, 7, kSize);
  differing = 0;
  for (int y = 0; y < kSize; ++y) {
    for (size_t i = 0; i < 7 * 4; ++i) {
      const size_t at = static_cast<size_t>(y) * kSize * 4 + i;
      differing += narrow[at] != want[at];
    }
  }
  EXPECT_EQ(differing, 0u);
  TYXFilterUtils::freeFboRecords();
}

// The weighted blend of whole rows (done sixteen bytes at a time) gives
// the bytes of the blend byte by byte, for every pair of bytes at every
// 8-bit weight.
TEST(CpuBlend, WeightedRowsGiveTheBytesOfTheBlendByteByByte) {
  Bytes above(256 * 256), below(256 * 256);
  for (size_t i = 0; i < above.size(); ++i) {
    above[i] = static_cast<uint8_t>(i & 255);
    below[i] = static_cast<uint8_t>(i >> 8);
  }
  size_t differing = 0;
  for (int w = 0; w <= 255; ++w) {
    const float weight = static_cast<float>(w) / 255.0f;
    Bytes rows = below, bytes = below;
    TYXCpuBlend::weighted(above.data(), rows.data(), rows.size(), weight);
    for (size_t i = 0; i < bytes.size(); ++i) {
      TYXCpuBlend::weighted(&above[i], &bytes[i], 1, weight);
    }
    for (size_t i = 0; i < rows.size(); ++i) differing += rows[i] != bytes[i];
  }
  EXPECT_EQ(differing, 0u);
}

}  // namespace
