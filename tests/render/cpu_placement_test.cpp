// A YUV picture moved and scaled over clear on the CPU gives the placement
// pass's bytes inside the pass's bound, but where a pixel's point falls on
// the other side of a filter step (a few pixels in a thousand, by one
// step of a plane).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "api/tyx_clip.h"
#include "module/render/filters/tyx_cpu_blend.h"
#include "module/render/filters/tyx_cpu_placement.h"
#include "module/render/filters/tyx_cpu_sampling.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_matrix_filter.h"
#include "module/render/tyx_render_shortcuts.h"
#include "render_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes noise(int w, int h) {
  const int cw = TYXFilterUtils::chromaSize(w);
  const int ch = TYXFilterUtils::chromaSize(h);
  Bytes out(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch);
  std::mt19937 random(3);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random() % 256);
  return out;
}

struct Setting {
  float x, y, sx, sy, alpha;
  float bgAlpha = 0.0f;
  float crop = 0.0f;
  float degrees = 0.0f;
  bool inMemory = true;
};

// A filter set up for the picture as a layer over clear is.
class Placed {
 public:
  Placed(const Bytes& yuv, int w, int h, int outW, int outH, const Setting& s) {
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    TYXFilterUtils::yuvPlanes(yuv.data(), w, h, &u, &v);
    const auto planes = TYXFilterUtils::loadYuvTexture(yuv.data(), u, v, w, h);
    holder_.format = 0;
    std::copy(planes.get(), planes.get() + 3, holder_.textures);
    holder_.width = w;
    holder_.height = h;
    filter_.setOutputSize(outW, outH, 1.0f, 1.0f);
    filter_.setInputTexture(&holder_);
    filter_.setInputPixels(s.inMemory ? yuv.data() : nullptr);
    filter_.setTranslation(s.x, s.y);
    filter_.setScale(s.sx, s.sy);
    filter_.setRotation(0.0f, s.degrees);
    filter_.setCrop(s.crop, 0.0f, 0.0f, 0.0f);
    filter_.setMirror(0, 0);
    filter_.setBgType(TYXMatrixFilter::kBgColor);
    filter_.setBgColor(0.2f, 0.3f, 0.4f, s.bgAlpha);
    filter_.setAlpha(s.alpha);
  }
  ~Placed() {
    glDeleteTextures(3, holder_.textures);
    TYXFilterUtils::freeFboRecords();
  }
  TYXMatrixFilter& filter() { return filter_; }

 private:
  TYXTextureHolder holder_;
  TYXMatrixFilter filter_;
};

// The number of bytes inside `bound` that differ and the largest difference.
std::pair<size_t, int> compareInside(const Bytes& pass, int passWidth, const int32_t* bound,
                                     const Bytes& placed) {
  size_t differing = 0;
  int worst = 0;
  const size_t row = static_cast<size_t>(bound[2]) * 4;
  for (int r = 0; r < bound[3]; ++r) {
    const uint8_t* a = &pass[(static_cast<size_t>(bound[1] + r) * passWidth + bound[0]) * 4];
    const uint8_t* b = &placed[static_cast<size_t>(r) * row];
    for (size_t i = 0; i < row; ++i) {
      differing += a[i] != b[i] ? 1 : 0;
      worst = std::max(worst, std::abs(a[i] - b[i]));
    }
  }
  return {differing, worst};
}

TEST(CpuPlacement, GivesThePlacementPassBytesInsideItsBound) {
  TYXRenderShortcuts::setEnabled(true);
  struct Case {
    std::string name;
    int w, h, outW, outH;
    Setting s;
  };
  std::vector<Case> cases = {
      {"picture-in-picture 720p", 1280, 720, 1280, 720, {0.8f, 0.2f, 0.3f, 0.3f, 1.0f}},
      {"picture-in-picture 1080p", 1920, 1080, 1920, 1080, {0.8f, 0.2f, 0.3f, 0.3f, 1.0f}},
      {"a small picture enlarged", 640, 360, 1280, 720, {0.3f, 0.6f, 0.45f, 0.5f, 1.0f}},
      {"half opaque", 1280, 720, 1280, 720, {0.37f, 0.61f, 0.5f, 0.5f, 0.8f}},
      {"an odd picture", 333, 187, 640, 360, {0.5f, 0.5f, 0.71f, 0.43f, 1.0f}},
      {"over the edges", 320, 180, 640, 360, {0.05f, 0.97f, 0.4f, 0.6f, 1.0f}},
      {"larger than the target", 320, 240, 320, 240, {0.45f, 0.55f, 1.3f, 1.2f, 1.0f}},
      {"odd sizes", 333, 187, 641, 359, {0.5f, 0.5f, 0.71f, 0.43f, 1.0f}},
  };
  // Any size and placement.
  std::mt19937 random(11);
  const auto between = [&](float low, float high) {
    return low + (high - low) * static_cast<float>(random() % 10000) / 10000.0f;
  };
  for (int k = 0; k < 8; ++k) {
    Case c{"random " + std::to_string(k), 0, 0, 0, 0, {}};
    c.outW = 2 * static_cast<int>(60 + random() % 400);
    c.outH = 2 * static_cast<int>(40 + random() % 300);
    c.w = static_cast<int>(17 + random() % 900);
    c.h = static_cast<int>(11 + random() % 500);
    c.s = {between(0.0f, 1.0f), between(0.0f, 1.0f), between(0.1f, 1.5f), between(0.1f, 1.5f),
           between(0.3f, 1.0f)};
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes yuv = noise(c.w, c.h);
    Placed placed(yuv, c.w, c.h, c.outW, c.outH, c.s);
    TYXCpuPlacement::Placement placement;
    ASSERT_TRUE(placed.filter().placesOverClear(&placement));
    placed.filter().setReadInsideBound();
    const GLuint texture = placed.filter().drawClip(false, nullptr, nullptr);
    int32_t bound[4];
    ASSERT_TRUE(placed.filter().drawnBound(bound));
    EXPECT_TRUE(std::equal(bound, bound + 4, placement.bound));
    ASSERT_FALSE(bound[2] <= 0 || bound[3] <= 0);
    const Bytes pass = render_test::readTextureThroughFramebuffer(texture, c.outW, c.outH);
    Bytes mine(static_cast<size_t>(bound[2]) * bound[3] * 4, 7);
    TYXCpuPlacement::place(placement, mine.data());
    const auto [differing, worst] = compareInside(pass, c.outW, bound, mine);
    // At most one filter step in a plane, through the colour's expression.
    EXPECT_LE(worst, 4);
    EXPECT_LE(differing, mine.size() / 100);
    // Laid over a picture in the same pass: the blend of those pixels.
    Bytes below(mine.size());
    for (uint8_t& b : below) b = static_cast<uint8_t>(random() % 256);
    Bytes blended = below;
    const ptrdiff_t stride = static_cast<ptrdiff_t>(bound[2]) * 4;
    TYXCpuBlend::over(mine.data(), stride, blended.data(), stride, bound[2], bound[3]);
    TYXCpuPlacement::placeOver(placement, below.data(), stride);
    EXPECT_EQ(below, blended);
  }
}

// The row filter reads each tap's two texels with its weight, also where
// it loads several texels at once: up to a row's last bytes, over its
// edges (texels held), at the fixed half steps.
TEST(CpuSampling, RowFilterGivesEachTapItsTexels) {
  struct Case {
    int pixels, texels;
    float translation, scale;
  };
  const Case cases[] = {{384, 1280, 0.8f, 0.3f}, {640, 320, 0.5f, 1.0f}, {50, 7, 0.3f, 1.4f},
                        {13, 5, 0.5f, 0.7f},     {97, 400, 0.05f, 0.4f}, {1280, 1280, 0.5f, 1.0f}};
  std::mt19937 random(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pixels) + " from " + std::to_string(c.texels));
    const TYXCpuSampling::Columns columns(
        TYXCpuSampling::taps(c.pixels, c.texels, c.translation, c.scale), c.texels);
    // The row alone in its buffer, so that a read past it is one.
    Bytes row(static_cast<size_t>(c.texels));
    for (uint8_t& b : row) b = static_cast<uint8_t>(random() % 256);
    Bytes got(columns.taps.size());
    TYXCpuSampling::filterRow(row.data(), columns, got.data());
    for (size_t x = 0; x < got.size(); ++x) {
      const TYXCpuSampling::Tap& t = columns.taps[x];
      ASSERT_EQ(got[x], TYXCpuSampling::lerp8(row[t.first], row[t.second], t.weight)) << x;
    }
  }
}

TEST(CpuPlacement, IsNotOfferedForWhatItDoesNotDraw) {
  TYXRenderShortcuts::setEnabled(true);
  const struct {
    const char* name;
    Setting s;
  } cases[] = {
      {"a background colour", {0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f}},
      {"a crop", {0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0.0f, 0.1f}},
      {"a turn", {0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0.0f, 0.0f, 30.0f}},
      {"no picture in memory", {0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f, false}},
  };
  const Bytes yuv = noise(64, 32);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Placed placed(yuv, 64, 32, 64, 32, c.s);
    TYXCpuPlacement::Placement placement;
    EXPECT_FALSE(placed.filter().placesOverClear(&placement));
  }
  TYXRenderShortcuts::setEnabled(false);
  Placed placed(yuv, 64, 32, 64, 32, {0.5f, 0.5f, 0.5f, 0.5f, 1.0f});
  TYXCpuPlacement::Placement placement;
  EXPECT_FALSE(placed.filter().placesOverClear(&placement));
  TYXRenderShortcuts::setEnabled(true);
}

}  // namespace
