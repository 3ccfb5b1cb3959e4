// The CPU conversion of an opaque YUV picture gives the bytes of the
// one-to-one pass it stands in for, rows bottom first as the read-back
// hands them over; only a colour exactly halfway between two bytes may
// round the other way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "api/tyx_clip.h"
#include "module/render/filters/effects/tyx_colour_table.h"
#include "module/render/filters/tyx_cpu_blend.h"
#include "module/render/filters/tyx_cpu_conversion.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_matrix_filter.h"
#include "module/render/tyx_render_shortcuts.h"
#include "render_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Three planes in one buffer, as the library hands a picture over: noise
// over all 256 values, or ramps across the limited range's edges.
Bytes picture(int w, int h, bool noise) {
  const int cw = TYXFilterUtils::chromaSize(w);
  const int ch = TYXFilterUtils::chromaSize(h);
  Bytes out(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch);
  std::mt19937 random(7);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<uint8_t>(noise ? random() % 256 : (i * 37 + i / 7) % 256);
  }
  return out;
}

// The one-to-one pass of the picture, read back row 0 (the top) first;
// with `inMemory` the filter is given the planes as well.
Bytes drawnByThePass(const Bytes& yuv, int w, int h, bool inMemory = false) {
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  TYXFilterUtils::yuvPlanes(yuv.data(), w, h, &u, &v);
  const auto planes = TYXFilterUtils::loadYuvTexture(yuv.data(), u, v, w, h);
  TYXTextureHolder holder;
  holder.format = 0;
  std::copy(planes.get(), planes.get() + 3, holder.textures);
  holder.width = w;
  holder.height = h;
  TYXMatrixFilter filter;
  filter.setOutputSize(w, h, 1.0f, 1.0f);
  filter.setInputTexture(&holder);
  filter.setTranslation(0.5f, 0.5f);
  filter.setScale(1.0f, 1.0f);
  filter.setRotation(0.0f, 0.0f);
  filter.setCrop(0.0f, 0.0f, 0.0f, 0.0f);
  filter.setMirror(0, 0);
  filter.setBgType(TYXMatrixFilter::kBgColor);
  filter.setBgColor(0.1f, 0.2f, 0.3f, 1.0f);
  filter.setAlpha(1.0f);
  if (inMemory) filter.setInputPixels(yuv.data());
  EXPECT_TRUE(filter.placesMainClipOnly());
  const GLuint texture = filter.drawClip(false, nullptr, nullptr);
  EXPECT_TRUE(filter.drewMainClipPass());
  Bytes out = render_test::readTextureThroughFramebuffer(texture, w, h);
  glDeleteTextures(3, holder.textures);
  TYXFilterUtils::freeFboRecords();
  return out;
}

// The number of bytes that differ and the largest difference.
std::pair<size_t, int> compare(const Bytes& a, const Bytes& b) {
  size_t differing = 0;
  int worst = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    differing += a[i] != b[i] ? 1 : 0;
    worst = std::max(worst, std::abs(a[i] - b[i]));
  }
  return {differing, worst};
}

TEST(CpuConversion, GivesTheOneToOnePassBytesAtEvenAndOddSizes) {
  TYXRenderShortcuts::setEnabled(true);
  ASSERT_TRUE(TYXCpuConversion::softwareRenderer());
  const struct {
    int w, h;
    bool noise;
  } cases[] = {{64, 32, true}, {13, 7, true},    {31, 17, false},  {1, 1, true},
               {2, 3, false},  {640, 360, true}, {1280, 720, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.noise ? " noise" : " ramps"));
    const Bytes yuv = picture(c.w, c.h, c.noise);
    const Bytes pass = drawnByThePass(yuv, c.w, c.h);
    Bytes converted(pass.size(), 0);
    TYXCpuConversion::convert(yuv.data(), c.w, c.h, converted.data());
    const size_t row = static_cast<size_t>(c.w) * 4;
    size_t differing = 0;
    int worst = 0;
    for (int r = 0; r < c.h; ++r) {
      for (size_t i = 0; i < row; ++i) {
        const int a = pass[static_cast<size_t>(r) * row + i];
        const int b = converted[static_cast<size_t>(c.h - 1 - r) * row + i];
        differing += a != b ? 1 : 0;
        worst = std::max(worst, std::abs(a - b));
      }
    }
    EXPECT_LE(worst, 1);
    // Halfway colours: a handful in a million bytes.
    EXPECT_LE(differing, pass.size() / 100000);
    for (size_t i = 3; i < converted.size(); i += 4) ASSERT_EQ(converted[i], 255);
    // The placement given the planes uploads the conversion in place of the
    // pass: the same picture.
    const auto [uploadedDiffering, uploadedWorst] =
        compare(drawnByThePass(yuv, c.w, c.h, true), pass);
    EXPECT_LE(uploadedWorst, 1);
    EXPECT_LE(uploadedDiffering, pass.size() / 100000);
  }
}

// A colour table and a fading picture at once: each converted colour takes
// the drawn table's bytes for it, looked up by the pixel's sampled colour
// (alpha stays opaque), then the second picture,
// converted without the table, is blended over it, row by row in either
// row order; rows are cut into bands.
TEST(CpuConversion, TableThenFadeGiveEachRowTheirBytes) {
  const int w = 97;
  const int h = 70;
  const Bytes a = picture(w, h, true);
  Bytes b = picture(w, h, false);
  std::mt19937 random(11);
  // A step's bytes for every colour, and the table of them by sampled
  // colour as a step draws it.
  Bytes drawn(size_t{4} << 24);
  for (uint8_t& byte : drawn) byte = static_cast<uint8_t>(random());
  const auto byColour = [](uint32_t rgba) {
    return 4 * size_t{TYXColourTable::entry(rgba & 255, rgba >> 8 & 255, rgba >> 16 & 255)};
  };
  Bytes table(TYXColourTable::kTableBytes);
  for (uint32_t at = 0; at < uint32_t{1} << 24; ++at) {
    const size_t from = byColour(TYXColourTable::sampledColour(at));
    std::copy(drawn.begin() + static_cast<ptrdiff_t>(from),
              drawn.begin() + static_cast<ptrdiff_t>(from) + 4,
              table.begin() + 4 * static_cast<ptrdiff_t>(at));
  }
  const size_t row = static_cast<size_t>(w) * 4;
  Bytes plainA(row * h), plainB(row * h);
  TYXCpuConversion::convert(a.data(), w, h, plainA.data(), nullptr, false);
  TYXCpuConversion::convert(b.data(), w, h, plainB.data(), nullptr, false);
  Bytes want = plainA;
  for (size_t i = 0; i < want.size(); i += 4) {
    const size_t at = byColour(want[i] | want[i + 1] << 8 | want[i + 2] << 16);
    std::copy(drawn.begin() + static_cast<ptrdiff_t>(at),
              drawn.begin() + static_cast<ptrdiff_t>(at) + 3,
              want.begin() + static_cast<ptrdiff_t>(i));
  }
  const float weight = 0.3f;
  TYXCpuBlend::weighted(plainB.data(), want.data(), want.size(), weight);
  const TYXCpuConversion::Fade fade{b.data(), weight};
  for (bool bottomFirst : {false, true}) {
    SCOPED_TRACE(bottomFirst ? "bottom row first" : "top row first");
    Bytes got(want.size(), 0);
    TYXCpuConversion::convert(a.data(), w, h, got.data(), table.data(), bottomFirst, &fade);
    size_t differing = 0;
    for (int r = 0; r < h; ++r) {
      const size_t from = static_cast<size_t>(bottomFirst ? h - 1 - r : r) * row;
      differing += !std::equal(want.begin() + static_cast<ptrdiff_t>(r * row),
                               want.begin() + static_cast<ptrdiff_t>((r + 1) * row),
                               got.begin() + static_cast<ptrdiff_t>(from));
    }
    EXPECT_EQ(differing, 0u);
  }
}

}  // namespace
