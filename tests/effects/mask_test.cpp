/*
 * Draws small pictures through MaskEffect and PicShadowMaskEffect and compares the bytes with a
 * reference worked out on the CPU. For the geometric masks, a factor computed per pixel from the
 * expected parameter values is multiplied into the input; for the picture mask, the placed mask
 * texel scales the alpha of the picture below. Hand-computed probes check the geometric reference
 * itself. Parameters are handed over before each drawing and cleanup comes last. A GL context has
 * to be current, since textures are made and read back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "effect_test_util.h"
#include "module/render/filters/effects/tyx_mask_filter.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "render_test_util.h"

namespace {

using effect_test::Colour;
using effect_test::Keys;
using effect_test::Picture;
using effect_test::Rgba;
using ZrMaskStream::MaskEffect;
using ZrMaskStream::PicShadowMaskEffect;

const std::string kFixtures = TYX_EFFECT_FIXTURES;

// ---- geometric masks -------------------------------------------------------

struct MaskValues {
  // Each field starts at 1, so a case sets only what differs.
  int type = 1;
  double wh = 1, ax = 1, ay = 1, theta = 1, offset = 1, radius = 1, dis = 1, axisx = 1, axisy = 1,
         exp = 1;
};

// The points where a * x + b * y + c = 0, with x already multiplied by wh and y growing downwards.
struct Line {
  double a, b, c;
};

// Unsigned, so callers take the side of the line from the sign of a * x + b * y + c.
double distanceTo(Line l, double x, double y) {
  return std::abs(l.a * x + l.b * y + l.c) / std::sqrt(l.a * l.a + l.b * l.b);
}
Line moved(Line l, double d, double sig) {
  return {l.a, l.b, l.c + sig * d * std::sqrt(l.a * l.a + l.b * l.b)};
}
double share(double dist, double range) { return range == 0 ? 0 : dist / range; }

Line anchorLine(const MaskValues& m, double nudge) {
  double theta = m.theta;
  // The tangent grows without bound near 90 and 270 degrees. A nudge of 0.01 turns 90 into 89.99,
  // a slope of about 5700, still steep enough to pass between two pixel columns.
  if (std::abs(theta - 90) < 0.01 || std::abs(theta - 270) < 0.01) theta -= nudge;
  const double k = std::tan(theta * 0.01745329);
  return {k, -1, m.ay - k * m.ax * m.wh};
}

// 0 up to radius - offset, 1 from radius + offset on, linear between. Radius 0.25, offset 0.05 and
// rho 0.28 give 1 - 0.02 / 0.1 = 0.8.
double outside(const MaskValues& m, double rho) {
  if (rho - (m.radius + m.offset) >= 0) return 1;
  return rho - (m.radius - m.offset) > 0 ? 1 - share(m.radius + m.offset - rho, 2 * m.offset) : 0;
}

// The factor the picture is multiplied by at (u, v).
double maskFactor(const MaskValues& m, double u, double v) {
  // The tangent repeats every 180 degrees, so theta 0 and 180 give the same line; s tells which
  // side is kept.
  const double s = (m.theta > 90 && m.theta <= 270) ? 1 : -1;
  switch (m.type) {
    case 2: {
      const double x = u * m.wh, y = v;
      const Line l = anchorLine(m, 0.001);
      // The fade is capped at half the band, so the fades from the two edges cannot overlap.
      const double h = m.dis / 2, f = h < m.offset ? h : m.offset;
      const Line up = moved(l, -h, s), down = moved(l, -h, -s);
      if ((up.a * x + up.b * y + up.c) * s < 0.0001 &&
          (down.a * x + down.b * y + down.c) * s > 0.00001) {
        // For dis 0.4 and offset 0.1, y = 0.6875 is 0.0125 from the edge at 0.7, which gives
        // 0.0125 / 0.1 = 0.125.
        const double du = distanceTo(up, x, y), dd = distanceTo(down, x, y);
        return du < f ? share(du, f) : (dd < f ? share(dd, f) : 1);
      }
      return 0;
    }
    case 3:
      // Both x terms are scaled by wh, so the distance is in picture heights and the mask stays
      // round on a wide picture.
      return 1 - outside(m, std::hypot((u - 0.5) * m.wh - (m.ax - 0.5) * m.wh, v - m.ay));
    case 4: {
      const double x = u - 0.5, y = v - 0.5, phi = m.theta * 0.01745329;
      // The turn is about the picture centre, before wh stretches x. The anchor's shift comes off
      // afterwards, along the turned axes, and is not scaled by wh as it is for type 3.
      const double xt = (x * std::cos(phi) + y * std::sin(phi)) * m.wh;
      const double yt = -x * std::sin(phi) + y * std::cos(phi);
      // With exp 2 this is an ellipse. An axisx of 0.5 doubles the x distance: (0.1875, 0.0625)
      // from the centre gives about 0.38, beyond a radius of 0.25.
      const double rho = std::pow(std::pow(std::abs((xt - (m.ax - 0.5)) / m.axisx), m.exp) +
                                      std::pow(std::abs((yt - (m.ay - 0.5)) / m.axisy), m.exp),
                                  1 / m.exp);
      return 1 - outside(m, rho);
    }
    default: {
      const double x = u * m.wh, y = v;
      // The edge first moves by offset into the kept side, which centres the fade on the anchor
      // line. For theta 0 and offset 0.1 it lies at 0.6; y = 0.5625 is 0.0375 away, giving 1 -
      // 0.0375 / 0.2 = 0.8125.
      const Line up = moved(anchorLine(m, 0.01), -m.offset, s);
      if ((up.a * x + up.b * y + up.c) * s < 0.0001) {
        const double d = distanceTo(up, x, y);
        // With offset 0 the comparison fails for every distance, which makes the edge hard.
        return d < 2 * m.offset ? 1 - share(d, 2 * m.offset) : 0;
      }
      return 1;
    }
  }
}

// Opaque, so the drawn alpha is the factor times 255. Red changes by column and green by row, so
// swapped or flipped axes show.
Picture maskInput() {
  return effect_test::makePicture(8, 8, [](int x, int y) {
    return Colour{0.2f + 0.1f * x, 0.9f - 0.1f * y, 0.6f, 1.0f};
  });
}

// Checked against both the drawing and maskFactor, so an error shared by the two still shows.
struct Probe {
  int x, y;
  double factor;  // hand-computed
};

struct MaskCase {
  const char* name;
  Keys keys;
  MaskValues values;  // as stored after the keys
  std::vector<Probe> probes;
};

TEST(MaskEffect, ShapesClearOutsideAndKeepInside) {
  // Pixel centres of the 8 x 8 picture lie at 0.0625 + i / 8.
  const Keys centreAnchor = {{"anchorx", "0.5"}, {"anchory", "0.5"}, {"wh_ratio", "1"}};
  const auto with = [&](Keys more) {
    Keys k = centreAnchor;
    k.insert(k.end(), more.begin(), more.end());
    return k;
  };
  MaskValues base;
  base.wh = 1;
  base.ax = base.ay = 0.5;
  const auto values = [&](int type, double theta, double offset) {
    MaskValues m = base;
    m.type = type;
    m.theta = theta;
    m.offset = offset;
    return m;
  };
  MaskValues radial = values(3, 1, 0.05);
  radial.radius = 0.25;
  MaskValues rect = values(4, 0, 0.05);
  rect.radius = 0.25;
  rect.exp = 2;
  MaskValues ellipse = values(4, 0, 0);
  ellipse.radius = 0.25;
  ellipse.exp = 2;
  ellipse.axisx = 0.5;
  MaskValues band = values(2, 0, 0.1);
  band.dis = 0.4;
  const MaskCase cases[] = {
      // A hard edge along y = 0.5: the rows above it are cleared.
      {"linear 0",
       with({{"type", "1"}, {"theta", "0"}, {"offset", "0"}}),
       values(1, 0, 0),
       {{3, 3, 0}, {3, 4, 1}, {0, 0, 0}, {7, 7, 1}}},
      {"linear 180",
       with({{"theta", "180"}, {"offset", "0"}}),
       values(1, 180, 0),
       {{3, 3, 1}, {3, 4, 0}}},
      // Vertical: drawn at 89.99 degrees; the right half is cleared.
      {"linear 90",
       with({{"theta", "90"}, {"offset", "0"}}),
       values(1, 90, 0),
       {{3, 3, 1}, {4, 3, 0}, {3, 7, 1}, {4, 0, 0}}},
      {"linear -270",
       with({{"theta", "-270"}, {"offset", "0"}}),
       values(1, 90, 0),
       {{3, 3, 1}, {4, 3, 0}}},
      {"type 7 is linear",
       with({{"type", "7"}, {"theta", "0"}, {"offset", "0"}}),
       values(7, 0, 0),
       {{3, 3, 0}, {3, 4, 1}}},
      {"type not a number is linear",
       with({{"type", "mirror"}, {"theta", "0"}, {"offset", "0"}}),
       values(0, 0, 0),
       {{3, 3, 0}, {3, 4, 1}}},
      // A fade of width 0.2 centred on y = 0.5.
      {"linear soft",
       with({{"theta", "0"}, {"offset", "0.1"}}),
       values(1, 0, 0.1),
       {{2, 4, 0.8125}, {2, 3, 0.1875}, {2, 1, 0}, {2, 6, 1}}},
      // The band 0.3 .. 0.7 fading over 0.1 at both edges.
      {"mirror",
       with({{"type", "2.9"}, {"theta", "0"}, {"offset", "0.1"}, {"paralleldis", "0.4"}}),
       band,
       {{1, 3, 1}, {1, 5, 0.125}, {1, 2, 0.125}, {1, 1, 0}, {1, 6, 0}}},
      // Circle of radius 0.25 fading from 0.2 to 0.3.
      {"radial",
       with({{"type", "3"}, {"radius", "0.25"}, {"offset", "0.05"}}),
       radial,
       {{4, 4, 1}, {5, 5, 1 - (1 - (0.3 - std::hypot(0.1875, 0.1875)) / 0.1)}, {0, 0, 0}}},
      {"rectangle as circle",
       with({{"type", "4"}, {"theta", "0"}, {"radius", "0.25"}, {"offset", "0.05"}, {"exp", "2"}}),
       rect,
       {{4, 4, 1}, {0, 0, 0}}},
      // Half as wide as high: (0.19, 0.06) from the centre is out, (0.06, 0.19) in.
      {"rectangle as ellipse",
       with({{"type", "4"},
             {"theta", "0"},
             {"radius", "0.25"},
             {"offset", "0"},
             {"exp", "2"},
             {"axisx", "0.5"}}),
       ellipse,
       {{5, 4, 0}, {4, 5, 1}}},
  };
  const Picture in = maskInput();
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    // An absent key keeps the earlier value, so a reused effect would carry one case into the
    // next.
    MaskEffect effect;
    auto set = effect_test::params(c.keys);
    effect.processParams(set.get(), nullptr, 1.0f, 0);
    const Rgba got = effect_test::drawEffect(effect, in);
    const Rgba want = effect_test::expected(in, [&](int x, int y) {
      const double f = maskFactor(c.values, effect_test::centre(x, 8), effect_test::centre(y, 8));
      Colour col = in.at(x, y);
      for (float& v : col) v = static_cast<float>(v * f);
      return col;
    });
    EXPECT_PICTURE_NEAR(got, want);
    for (const Probe& p : c.probes) {
      // Four bytes a pixel, row by row: (2, 4) starts at (4 * 8 + 2) * 4 = 136 and its alpha is
      // byte 139.
      const size_t i = static_cast<size_t>(p.y * 8 + p.x) * 4;
      EXPECT_NEAR(got[i + 3], p.factor * 255, 1.0) << p.x << "," << p.y;
      EXPECT_NEAR(maskFactor(c.values, effect_test::centre(p.x, 8), effect_test::centre(p.y, 8)),
                  p.factor, 1e-6)
          << p.x << "," << p.y;
    }
    effect.cleanup();
  }
}

TEST(MaskEffect, ThetaIsKeptWithinOneTurnAndTypeTruncated) {
  // In float, -1e-10 + 360 rounds to 360, a full turn, which has to read as 0. Text that is no
  // number also gives 0.
  const struct {
    const char* theta;
    float want;
  } cases[] = {{"-90", 270},    {"450", 90},   {"-450", 270}, {"360", 0},
               {"12.5", 12.5f}, {"-1e-10", 0}, {"turn", 0}};
  for (const auto& c : cases) {
    MaskEffect effect;
    auto set = effect_test::params({{"theta", c.theta}, {"type", "2.9"}});
    effect.processParams(set.get(), nullptr, 1.0f, 0);
    EXPECT_FLOAT_EQ(effect.theta(), c.want) << c.theta;
    EXPECT_EQ(effect.type(), 2);
  }
  MaskEffect kept;
  auto set = effect_test::params({{"theta", "30"}});
  kept.processParams(set.get(), nullptr, 1.0f, 0);
  auto none = effect_test::params({});
  kept.processParams(none.get(), nullptr, 1.0f, 0);
  EXPECT_FLOAT_EQ(kept.theta(), 30.0f) << "an absent key keeps the value";
  kept.reSetParameter();
  EXPECT_FLOAT_EQ(kept.theta(), 1.0f);
}

TEST(MaskEffect, TestPresetIsAHardEdgeThroughTheCentre) {
  render_test::LogCapture log;
  MaskEffect effect;
  effect.testParameter();
  EXPECT_TRUE(log.contains("[Filter] testParameter: "));
  // Null parameters have to leave the preset as it is.
  effect.processParams(nullptr, nullptr, 1.0f, 0);
  const Picture in = maskInput();
  const Rgba got = effect_test::drawEffect(effect, in);
  MaskValues m;
  // Theta stays 1. In column 0, x is 0.111 against an anchor at 0.889, so the edge lies at about
  // 0.5 - 0.0175 * 0.778 = 0.486, between the centres of rows 3 and 4.
  m.wh = 1.7777778;
  m.ax = m.ay = 0.5;
  m.radius = 0.2;
  m.offset = 0;
  const Rgba want = effect_test::expected(in, [&](int x, int y) {
    const double f = maskFactor(m, effect_test::centre(x, 8), effect_test::centre(y, 8));
    Colour col = in.at(x, y);
    for (float& v : col) v = static_cast<float>(v * f);
    return col;
  });
  EXPECT_PICTURE_NEAR(got, want);
  // Row 3 lies above the slightly tilted edge, row 4 below it.
  EXPECT_EQ(got[(3 * 8 + 0) * 4 + 3], 0);
  EXPECT_EQ(got[(4 * 8 + 0) * 4 + 3], 255);
  effect.cleanup();
}

// ---- picture mask ----------------------------------------------------------

// Steps of the clip placement without crop or mirror, then the fetch.
Colour placed(const Picture& mask, float u, float v, float tx, float ty, float sx, float sy,
              float degrees, float perWhVideo) {
  // A translation of 0.5 means centred and shifts nothing.
  float px = u + 0.5f - tx, py = v + 0.5f - ty;
  if (sx < 0.00001f || sy < 0.00001f) return {0, 0, 0, 0};
  // Scales about the centre: at scale 0.5, u = 0.1875 maps to -0.125, outside the mask.
  px = 0.5f + (px - 0.5f) / sx;
  py = 0.5f + (py - 0.5f) / sy;
  if (degrees != 0) {
    const float r = static_cast<float>(degrees * 0.017453292519943);
    // The aspect ratio gives both axes the same unit, so the turn does not shear the picture. y is
    // negated for the turn and negated back after it.
    const float k = perWhVideo, cx = 0.5f * k, cy = -0.5f;
    const float dx = px * k - cx, dy = -py - cy;
    const float nx = dx * std::cos(r) - dy * std::sin(r) + cx;
    const float ny = dx * std::sin(r) + dy * std::cos(r) + cy;
    px = nx / k;
    py = -ny;
  }
  const Colour c = mask.input(px, py);
  return c[3] <= 0 ? Colour{0, 0, 0, 0} : c;
}

// An alpha of 0.9 tells multiplying the alpha from overwriting it.
Picture backPicture(int w, int h) {
  return effect_test::makePicture(w, h, [](int x, int y) {
    return Colour{0.1f + 0.2f * x, 0.3f, 0.8f - 0.1f * y, 0.9f};
  });
}

// The mask fixture as the GPU holds it.
Picture maskPicture() {
  // The reference works from the bytes the loader uploaded, so the texture is deleted only after
  // they are read back.
  int w = 0, h = 0;
  const GLuint texture =
      TYXFilterUtils::loadImageTexture(kFixtures + "/mask_alpha_4x4.png", &w, &h);
  const Picture p = Picture::fromBytes(render_test::readTexture(texture, w, h), w, h);
  glDeleteTextures(1, &texture);
  return p;
}

// The placement travels in fields of the set, not in its keys. The caller owns the set.
std::unique_ptr<TYXEffectParams> maskSet(Keys keys, float tx, float ty, float sx, float sy,
                                         float rotation) {
  auto set = effect_test::params(keys);
  set->translationX = tx;
  set->translationY = ty;
  set->scaleX = sx;
  set->scaleY = sy;
  set->rotation = rotation;
  return set;
}

TEST(PicShadowMask, PictureAlphaMasksThePictureBelow) {
  const Picture mask = maskPicture();
  ASSERT_EQ(mask.width, 4);
  const struct {
    const char* intensity;  // null: never given (0)
    // The intensity expected after clamping to 0 .. 1: "3" gives 1 and "-2" gives 0.
    float want, tx, ty, sx, sy, rotation;
    int w, h;
  } cases[] = {
      {"0.5", 0.5f, 0.5f, 0.5f, 1, 1, 0, 4, 4},    // texel for pixel
      {nullptr, 0.0f, 0.5f, 0.5f, 1, 1, 0, 4, 4},  // non-opaque parts vanish
      {"3", 1.0f, 0.5f, 0.5f, 1, 1, 0, 4, 4},           {"-2", 0.0f, 0.5f, 0.5f, 1, 1, 0, 4, 4},
      {"0.8", 0.8f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 8, 8},  // outside the picture: transparent
      {"0.8", 0.8f, 0.6f, 0.4f, 0.7f, 0.9f, 30, 12, 8}, {"1", 1.0f, 0.5f, 0.5f, 1, 1, 90, 8, 8},
      {"1", 1.0f, 0.5f, 0.5f, 0, 1, 0, 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.intensity ? c.intensity : "none") + " rotation " +
                 std::to_string(c.rotation) + " scale " + std::to_string(c.sx));
    PicShadowMaskEffect effect;
    Keys keys = {{"pic_path", kFixtures + "/mask_alpha_4x4.png"}};
    if (c.intensity != nullptr) keys.push_back({"intensity", c.intensity});
    auto set = maskSet(keys, c.tx, c.ty, c.sx, c.sy, c.rotation);
    effect.processParams(set.get(), nullptr, 1.0f, 0);
    ASSERT_TRUE(effect.picture().loaded());
    EXPECT_FLOAT_EQ(effect.intensity(), c.want);
    const Picture in = backPicture(c.w, c.h);
    // The aspect of the scaled clip: 12 x 8 at 0.7 and 0.9 gives 8.4 / 7.2, about 1.17.
    const float perWhVideo = (c.w * c.sx) / (c.h * (c.sy != 0 ? c.sy : 1));
    const Rgba want = effect_test::expected(in, [&](int x, int y) {
      const Colour front = placed(mask, effect_test::centre(x, c.w), effect_test::centre(y, c.h),
                                  c.tx, c.ty, c.sx, c.sy, c.rotation, perWhVideo);
      Colour back = in.at(x, y);
      // Opaque mask texels leave the picture alone whatever the intensity. Elsewhere only alpha
      // changes: 0.9 under a mask alpha of 0.4 at intensity 0.5 becomes 0.18.
      if (front[3] < 1.0f) back[3] *= front[3] * c.want;
      return back;
    });
    EXPECT_FILTERED_NEAR(effect_test::drawEffect(effect, in), want);
    effect.cleanup();
    EXPECT_FALSE(effect.picture().loaded());
  }
}

TEST(PicShadowMask, MissingPictureFileDrawsTheClipUnchangedAndIsRetried) {
  const Picture in = backPicture(4, 4);
  PicShadowMaskEffect effect;
  auto set = maskSet({{"pic_path", kFixtures + "/no_such_mask.png"}, {"intensity", "0.5"}}, 0.5f,
                     0.5f, 0.5f, 0.5f, 0);
  for (int frame = 0; frame < 2; ++frame) {
    // A fresh capture per frame, so the first frame's message cannot stand in for a second
    // attempt.
    render_test::LogCapture log;
    effect.processParams(set.get(), nullptr, 1.0f, 0);
    EXPECT_TRUE(log.contains("loadImageTexture-error-99 back:")) << frame;
    EXPECT_FALSE(effect.picture().loaded());
    EXPECT_PICTURE_NEAR(effect_test::drawEffect(effect, in), in.bytes());
  }
  effect.cleanup();
}

TEST(PicShadowMask, WithoutPicturePathTheClipIsDrawnUnchanged) {
  const Picture in = backPicture(4, 4);
  PicShadowMaskEffect effect;
  EXPECT_TRUE(effect.needRectInfo());
  effect.setRenderRectInfo(0.4f, 0.6f, 2.0f, 1.0f, 30.0f);
  EXPECT_FLOAT_EQ(effect.renderRect()[2], 2.0f);
  // The intensity has no mask to act on here, so it must not dim the clip.
  auto set = maskSet({{"intensity", "0.5"}}, 0.5f, 0.5f, 1, 1, 0);
  effect.processParams(set.get(), nullptr, 1.0f, 0);
  EXPECT_PICTURE_NEAR(effect_test::drawEffect(effect, in), in.bytes());
  effect.cleanup();
}

}  // namespace
