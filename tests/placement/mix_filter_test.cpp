// Blend modes: one table of constant colours and intensities against the
// formulas on the CPU; the upper layer's zoom, move and turn; the mix type
// set that keeps unknown types off the fifteen slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_mix_filter.h"
#include "placement_test_util.h"
#include "render_test_util.h"

namespace placement_test {
namespace {

// Blends constant colours and small grids through TYXMixFilter and compares the pixels with
// formulas computed on the CPU. blendReference holds the formula per mode, built on the small
// helpers above it, and blendOnce does one complete draw: reset, upper layer, lower layer or
// background colour, intensity, draw, read back. The remaining tests check the upper layer's
// placement, the release of layer textures after a draw, the choice of filter by mix type, the
// stored shader texts and the sharing of programs.
double clamp01(double x) { return std::min(1.0, std::max(0.0, x)); }
Rgba clamp01(Rgba c) {
  for (double& x : c) x = clamp01(x);
  return c;
}
// Intensity as a straight line from the lower colour to the blended one: k = 0 gives b and k = 1
// gives r, alpha included.
Rgba mixRgba(const Rgba& b, const Rgba& r, double k) {
  Rgba out{};
  for (int i = 0; i < 4; ++i) out[i] = b[i] * (1 - k) + r[i] * k;
  return out;
}
// Takes colours that are not premultiplied and returns one, hence the division by the joint alpha.
// White at alpha 0.5 over black at 0.5 gives a = 0.75 and a colour of 0.5 / 0.75 = 0.667.
Rgba over(const Rgba& r, const Rgba& b) {
  const double a = r[3] + b[3] * (1 - r[3]);
  // If both layers are transparent the divisor becomes 1 instead of 0, and the colour comes out as
  // 0.
  const double d = a + (a <= 0 ? 1 : 0);
  Rgba out{};
  for (int i = 0; i < 3; ++i) out[i] = (r[i] * r[3] + b[i] * b[3] * (1 - r[3])) / d;
  out[3] = a;
  return out;
}
double overlay(double bx, double ox, double ba, double oa, bool low) {
  // The share of each layer where the other does not cover it; it vanishes when both are opaque.
  // Then 0.25 under 0.5 gives 2 * 0.5 * 0.25 = 0.25, and 0.75 under 0.5 gives 1 - 2 * 0.25 * 0.5 =
  // 0.75.
  const double rest = ox * (1 - ba) + bx * (1 - oa);
  if (low) return 2 * ox * bx + rest;
  return oa * ba - 2 * (ba - bx) * (oa - ox) + rest;
}

// The blend of upper o onto lower b with intensity k, mode by mode.
Rgba blendReference(int mode, Rgba b, const Rgba& o, double k) {
  // The lower colour is passed by value because mode 14 changes it. Results may lie outside 0..1;
  // the callers clamp them.
  Rgba r{};
  switch (mode) {
    case 0:
      for (int i = 0; i < 4; ++i) r[i] = clamp01(o[i] + b[i] * (1 - o[3]));
      return mixRgba(b, r, k);
    case 1:
    case 5:
      for (int i = 0; i < 3; ++i) {
        // The two modes differ in which layer picks the branch: the lower one in mode 1, the upper
        // one in mode 5. The colours are premultiplied, so "below half" is measured against the
        // alpha, not against 1.
        const bool low = mode == 1 ? 2 * b[i] < b[3] : 2 * o[i] < o[3];
        r[i] = overlay(b[i], o[i], b[3], o[3], low);
      }
      r[3] = 1;
      // Mode 1 clamps before the intensity mix and mode 5 does not, which shows at intensities
      // between 0 and 1 when r is out of range.
      return mixRgba(b, mode == 1 ? clamp01(r) : r, k);
    case 2:
      // The product plus the part of each layer that the other leaves uncovered; for opaque layers
      // just the product, such as 0.5 * 0.4 = 0.2.
      for (int i = 0; i < 4; ++i) r[i] = o[i] * b[i] + o[i] * (1 - b[3]) + b[i] * (1 - o[3]);
      return mixRgba(b, r, k);
    case 3:
      for (int i = 0; i < 4; ++i) r[i] = 1 - (1 - o[i]) * (1 - b[i]);
      return mixRgba(b, r, k);
    case 4: {
      // Keeps b / d defined for a transparent lower layer, where the divisor becomes 1.
      const double d = b[3] + (b[3] <= 0 ? 1 : 0);
      for (int i = 0; i < 4; ++i) {
        r[i] = b[i] * (o[3] * (b[i] / d) + 2 * o[i] * (1 - b[i] / d)) + o[i] * (1 - b[3]) +
               b[i] * (1 - o[3]);
      }
      return mixRgba(b, r, k);
    }
    case 6:
      for (int i = 0; i < 3; ++i) {
        // Each colour is weighted by the other layer's alpha before the smaller is taken, so
        // translucent layers are compared at equal coverage.
        r[i] = std::min(o[i] * b[3], b[i] * o[3]) + o[i] * (1 - b[3]) + b[i] * (1 - o[3]);
      }
      r[3] = 1;
      return mixRgba(b, r, k);
    case 7:
      if (b[3] <= 0) {
        r = o;
      } else if (o[3] <= 0) {
        r = b;
      } else {
        for (int i = 0; i < 3; ++i) {
          // The order of the tests matters: a full lower channel stays 1 even where the upper is
          // 0, and the second test keeps the division away from zero. For b = 0.75 and o = 0.5 the
          // result is 1 - 0.25 / 0.5 = 0.5.
          r[i] = b[i] >= 1 ? 1 : o[i] <= 0 ? 0 : 1 - std::min(1.0, (1 - b[i]) / o[i]);
        }
        r[3] = o[3];
      }
      // The mixed colour is laid over the lower layer once more, so a translucent result lets the
      // lower colour through a second time. Mode 10 ends the same way.
      return over(clamp01(mixRgba(b, r, k)), b);
    case 8:
      for (int i = 0; i < 4; ++i) r[i] = std::max(o[i], b[i]);
      return mixRgba(b, r, k);
    case 9:
      for (int i = 0; i < 4; ++i) r[i] = clamp01(o[i] + b[i]);
      return mixRgba(b, r, k);
    case 10:
      for (int i = 0; i < 4; ++i) r[i] = clamp01(o[i] + b[i] - 1);
      return over(clamp01(mixRgba(b, r, k)), b);
    case 11: {
      const double tint[3] = {0.0, 0.365, 0.596};
      for (int i = 0; i < 3; ++i) {
        // The tint can only darken: green 0.8 becomes 0.365 * 0.2 + 0.8 * 0.8 = 0.713.
        const double t = std::min(tint[i], o[i]) * 0.2 + o[i] * 0.8;
        r[i] = b[i] * b[3] + t * (1 - b[3]);
      }
      r[3] = 1;
      // Modes 11 and 12 return without the mix, so intensity has no effect on them. The upper
      // layer shows only where the lower one is not opaque.
      return r;
    }
    case 12:
      for (int i = 0; i < 3; ++i) r[i] = b[i] * b[3] + o[i] * (1 - b[3]);
      r[3] = 1;
      return r;
    case 13: {
      for (int i = 0; i < 3; ++i) r[i] = o[i] + b[i] * b[3] * (1 - o[3]);
      r[3] = o[3] + b[3] * (1 - o[3]);
      return mixRgba(b, r, k);
    }
    case 14:
      // The alpha is changed in b itself, which also feeds the mix, so the result is opaque even
      // at intensity 0.
      if (o[3] >= 0 || b[0] < 0 || b[1] < 0 || b[2] < 0 || b[3] < 0) b[3] = 1;
      // Alpha goes through the same formula as the colours: an upper alpha of 0.5 gives 0.5 * 0.5
      // + 0.5 * 1 = 0.75.
      for (int i = 0; i < 4; ++i) r[i] = o[3] * o[i] + (1 - o[3]) * b[i];
      return mixRgba(b, r, k);
    default:
      // Modes outside the table leave the lower layer as it is.
      return b;
  }
}

const int kSize = 4;

class MixFilterTest : public ::testing::Test {
 protected:
  void SetUp() override { TYXFilterUtils::freeFboRecords(); }
  void TearDown() override { TYXFilterUtils::freeFboRecords(); }

  // One draw of `filter` with constant layers; `below` null means the
  // background colour path.
  static Rgba blendOnce(TYXMixFilter& filter, const Rgba& upper, const Rgba* below,
                        const Rgba& bgColor, float intensity) {
    TYXFilterUtils::freeFboRecords();
    const GLuint above = makeTexture(Image(kSize, kSize, upper));
    const GLuint lower = below != nullptr ? makeTexture(Image(kSize, kSize, *below)) : 0;
    filter.setOutputSize(kSize, kSize);
    // Clears the layers of the previous draw, since tests call this repeatedly on the same filter.
    filter.reset();
    // Centre 0.5, scale 1 and no turn: the layer covers the output exactly.
    filter.setAboveTexture(above, kSize, kSize, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
    if (lower != 0) {
      filter.setBelowTexture(lower, kSize, kSize, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
    } else {
      filter.setBgColor(static_cast<float>(bgColor[0]), static_cast<float>(bgColor[1]),
                        static_cast<float>(bgColor[2]), static_cast<float>(bgColor[3]));
    }
    filter.setIntensity(intensity, 0);
    const Image got = readImage(filter.draw(), kSize, kSize);
    glDeleteTextures(1, &above);
    if (lower != 0) glDeleteTextures(1, &lower);
    // Both layers are uniform, so one pixel stands for the whole picture.
    return got.at(1, 2);
  }
};

TEST_F(MixFilterTest, EveryBlendModeFollowsItsFormula) {
  // Pairs of (lower, upper) colours: opaque, translucent premultiplied,
  // fully transparent upper, bright lower, dark lower.
  const std::pair<Rgba, Rgba> pairs[] = {
      {colour(200, 100, 50), colour(30, 160, 220)},
      {colour(60, 90, 120, 180), colour(100, 50, 25, 128)},
      {colour(120, 200, 40), colour(0, 0, 0, 0)},
      {colour(255, 240, 255), colour(10, 128, 250)},
      {colour(0, 20, 10, 255), colour(128, 64, 200, 200)},
      {colour(40, 60, 80, 0), colour(90, 30, 60, 100)},
  };
  // Intensities as given and as they act.
  const std::pair<float, double> intensities[] = {{0.0f, 0.0},  {0.5f, 0.5}, {1.0f, 1.0},
                                                  {-0.5f, 0.0}, {1.7f, 1.0}, {0.25f, 0.25}};
  // The range runs one step past the table at both ends, so the fallback is drawn and compared
  // like the real modes.
  for (int mode = -1; mode <= TYXMixFilter::kModeCount; ++mode) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    TYXMixFilter filter;
    filter.initShader(kSize, kSize, mode);
    ASSERT_NE(filter.program(), 0u);
    for (const auto& pair : pairs) {
      for (const auto& intensity : intensities) {
        // The background colour equals the lower texture's colour, so both paths must meet the
        // same expected value.
        for (bool withBelow : {true, false}) {
          SCOPED_TRACE(testing::Message()
                       << "lower (" << pair.first[0] << ", " << pair.first[1] << ", "
                       << pair.first[2] << ", " << pair.first[3] << ") upper (" << pair.second[0]
                       << ", " << pair.second[1] << ", " << pair.second[2] << ", " << pair.second[3]
                       << ") intensity " << intensity.first
                       << (withBelow ? " over a texture" : " over the colour"));
          const Rgba got = blendOnce(filter, pair.second, withBelow ? &pair.first : nullptr,
                                     pair.first, intensity.first);
          const Rgba want =
              clamp01(blendReference(mode, pair.first, pair.second, intensity.second));
          for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i] * 255, want[i] * 255, 1.5) << "channel " << i;
        }
      }
    }
  }
}

TEST_F(MixFilterTest, FirstTrackInNormalModeIsThePictureOrItsMixWithTheBackground) {
  TYXMixFilter filter;
  filter.initShader(kSize, kSize, 0);
  const Rgba picture = colour(220, 40, 100);
  const Rgba background = colour(0, 0, 0);
  Rgba got = blendOnce(filter, picture, nullptr, background, 1.0f);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], picture[i], 1.5 / 255);
  got = blendOnce(filter, picture, nullptr, background, 0.5f);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], (picture[i] + background[i]) / 2, 1.5 / 255);
}

TEST_F(MixFilterTest, UpperLayerIsOnlyEverZoomedUniformly) {
  const int n = 8;
  const Image grid = gridImage(n, n);
  const GLuint above = makeTexture(grid);
  const Rgba bg = colour(10, 20, 30);
  struct Case {
    const char* name;
    float tx, ty, sx, sy, degrees;
    double zoom;
  };
  // The zoom is the largest of sx, sy and 1: (0.8, 0.9) gives 1 and (1.2, 1.5) gives 1.5 on both
  // axes.
  const Case cases[] = {
      {"view scale below 1 keeps the size", 0.5f, 0.5f, 0.8f, 0.9f, 0.0f, 1.0},
      {"larger view scale zooms both ways", 0.5f, 0.5f, 1.2f, 1.5f, 0.0f, 1.5},
      {"moved two pixels right and up", 0.75f, 0.25f, 1.0f, 1.0f, 0.0f, 1.0},
      {"quarter turn clockwise", 0.5f, 0.5f, 1.0f, 1.0f, 90.0f, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TYXFilterUtils::freeFboRecords();
    TYXMixFilter filter;
    filter.initShader(n, n, 0);
    filter.reset();
    filter.setAboveTexture(above, n, n, c.tx, c.ty, c.sx, c.sy, c.degrees);
    filter.setBgColor(static_cast<float>(bg[0]), static_cast<float>(bg[1]),
                      static_cast<float>(bg[2]), 1.0f);
    filter.setIntensity(1.0f, 0);
    const Image got = readImage(filter.draw(), n, n);
    Image want(n, n);
    const double a = c.degrees * 3.14159265358979 / 180.0;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        // Backwards mapping, from output pixel to source. With tx = 0.75, column 2 reads 0.3125 +
        // 0.5 - 0.75 = 0.0625, which is column 0, so the picture moved right by two pixels.
        double px = (x + 0.5) / n + 0.5 - c.tx;
        double py = (y + 0.5) / n + 0.5 - c.ty;
        px = 0.5 + (px - 0.5) / c.zoom;
        py = 0.5 + (py - 0.5) / c.zoom;
        if (c.degrees != 0) {
          // Y is turned to point upwards for the rotation and back afterwards, so positive degrees
          // turn the picture clockwise.
          const double dx = px - 0.5, dy = -py + 0.5;
          const double nx = dx * std::cos(a) - dy * std::sin(a) + 0.5;
          const double ny = dx * std::sin(a) + dy * std::cos(a) - 0.5;
          px = nx;
          py = -ny;
        }
        const bool inside = px >= 0 && px <= 1 && py >= 0 && py <= 1;
        // Outside the layer the upper colour is transparent, and mode 0 then leaves the background
        // colour.
        const Rgba o = inside ? grid.sample(px, py) : Rgba{0, 0, 0, 0};
        want.at(x, y) = blendReference(0, bg, o, 1.0);
      }
    }
    const auto diff = render_test::compareRgba(got.bytes(), want.bytes());
    // Exact where the samples fall on texel centres; the zoom interpolates.
    EXPECT_LE(diff.worst, c.zoom == 1.0 ? 1.5 : 3.0) << "worst pixel " << diff.worstIndex;
  }
  glDeleteTextures(1, &above);
}

TEST_F(MixFilterTest, LayersAreConsumedByTheDraw) {
  TYXMixFilter filter;
  filter.initShader(kSize, kSize, 0);
  GLuint above = 0;
  GLuint below = 0;
  // The layers come from the framebuffer pool and not from makeTexture, because the state checked
  // below is kept in the pool's records.
  TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, kSize, kSize, &above);
  TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, kSize, kSize, &below);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  filter.reset();
  filter.setAboveTexture(above, kSize, kSize, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
  filter.setBelowTexture(below, kSize, kSize, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
  const GLuint out = filter.draw();
  for (const FboRecord* record : TYXFilterUtils::fboUintList) {
    if (record->texture == above || record->texture == below) {
      // After the draw the pool may give the layers' textures to someone else, so a caller must
      // not read them again; the output stays reserved as a target.
      EXPECT_EQ(record->state, FboRecord::kFree);
    }
    if (record->texture == out) {
      EXPECT_EQ(record->state, FboRecord::kTarget);
    }
  }
}

TEST_F(MixFilterTest, MixTypesOutsideTheTableShareOneFilterKeepingTheLowerLayer) {
  TYXMixFilterSet set;
  TYXMixFilter* normal = set.filterFor(0, kSize, kSize);
  EXPECT_EQ(set.filterFor(0, kSize, kSize), normal);
  // find only looks up and returns null for a mode not asked for yet, while filterFor creates the
  // filter on first use.
  EXPECT_EQ(set.find(14), nullptr);
  TYXMixFilter* last = set.filterFor(14, kSize, kSize);
  EXPECT_NE(last, normal);
  EXPECT_EQ(last->mode(), 14);
  TYXMixFilter* odd = set.filterFor(15, kSize, kSize);
  EXPECT_EQ(set.filterFor(-1, kSize, kSize), odd);
  // A huge type must be caught before it is used as an index, just like a negative one.
  EXPECT_EQ(set.filterFor(1 << 30, kSize, kSize), odd);
  EXPECT_EQ(set.find(-7), odd);
  EXPECT_NE(odd, normal);
  EXPECT_NE(odd, last);
  const Rgba lower = colour(90, 140, 190);
  const Rgba got = blendOnce(*odd, colour(250, 10, 10), &lower, lower, 1.0f);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], lower[i], 1.5 / 255);
}

TEST_F(MixFilterTest, ModeTextsAreStoredOnceAndUnknownModesGetTheFallback) {
  // Comparing addresses shows that the same stored string is returned and not an equal copy.
  EXPECT_EQ(&TYXMixFilter::getMixShader(3), &TYXMixFilter::getMixShader(3));
  EXPECT_EQ(&TYXMixFilter::getMixShader(15), &TYXMixFilter::getMixShader(-1));
  EXPECT_NE(TYXMixFilter::getMixShader(15).find("return INPUT1;"), std::string::npos);
  // The mode texts must all declare this exact signature, placeholders included; a change to its
  // spacing or parameter names in one mode fails here.
  for (int mode = 0; mode < TYXMixFilter::kModeCount; ++mode) {
    EXPECT_NE(TYXMixFilter::getMixShader(mode).find(
                  "vec4 FUNCNAME(vec2 tc,vec4 INPUT1,vec4 INPUT2,float PREFIX_intensity)"),
              std::string::npos)
        << mode;
  }
}

}  // namespace
}  // namespace placement_test

namespace placement_test {
namespace {

// Two filters of one mode share their program; drawn in turn with other
// layers and intensities, each gives its own formula's colour.
TEST_F(MixFilterTest, FiltersOfOneModeShareTheProgramAndKeepTheirOwnValues) {
  // In the second round the first filter draws after the second has used intensity 1. In mode 9
  // its green must be 100 * 0.75 + 255 * 0.25, about 139; with the other filter's intensity it
  // would be 255.
  for (int mode : {0, 2, 9}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    TYXMixFilter first;
    TYXMixFilter second;
    first.initShader(kSize, kSize, mode);
    second.initShader(kSize, kSize, mode);
    ASSERT_NE(first.program(), 0u);
    EXPECT_EQ(second.program(), first.program());
    const Rgba lowerA = colour(200, 100, 50), upperA = colour(30, 160, 220, 200);
    const Rgba lowerB = colour(20, 40, 250), upperB = colour(250, 200, 10, 90);
    for (int round = 0; round < 2; ++round) {
      const Rgba gotA = blendOnce(first, upperA, &lowerA, lowerA, 0.25f);
      // The second filter takes the background colour path while the first has a lower texture, so
      // that choice must not carry over between them either.
      const Rgba gotB = blendOnce(second, upperB, nullptr, lowerB, 1.0f);
      const Rgba wantA = clamp01(blendReference(mode, lowerA, upperA, 0.25));
      const Rgba wantB = clamp01(blendReference(mode, lowerB, upperB, 1.0));
      for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(gotA[i] * 255, wantA[i] * 255, 1.5) << "first, channel " << i;
        EXPECT_NEAR(gotB[i] * 255, wantB[i] * 255, 1.5) << "second, channel " << i;
      }
    }
  }
}

}  // namespace
}  // namespace placement_test
