/*
 * Checks the Ken Burns move and the pixelation rectangle against CPU versions of their sampling.
 * For Ken Burns the preset table is tested on its own first; the picture test then takes scales
 * and offsets from the effect's getters and checks their interpolation over time and the resulting
 * reads. For pixelation the reference mixes samples from the rectangle's four sides, and a further
 * test pins down which pixels may change. Both effects read between texels, so most comparisons
 * use the wider filtering tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "effect_test_util.h"
#include "module/render/filters/effects/tyx_ken_burns_filter.h"
#include "module/render/filters/effects/tyx_pixelation_filter.h"
#include "render_test_util.h"

namespace {

using effect_test::Colour;
using effect_test::Keys;
using effect_test::Picture;
using effect_test::Rgba;

// Smooth, so that filtering between texels stays close to the reference.
Picture gradientPicture(int w, int h) {
  // Divides by w - 1 and h - 1 so that the ramps run from 0 to 1 inclusive; both sizes must be
  // above 1.
  return effect_test::makePicture(w, h, [w, h](int x, int y) {
    return Colour{static_cast<float>(x) / (w - 1), static_cast<float>(y) / (h - 1),
                  0.5f + 0.3f * std::sin(0.3f * (x + y)), 1.0f};
  });
}

// ---- Ken Burns -------------------------------------------------------------

TEST(KenBurns, PresetMovesByType) {
  // At intensity 1 the zoom is 1.05. It shows 1 / 1.05 = 0.952 of the picture and leaves 0.0238 on
  // each side, which is the pan distance q.
  const float h = 1.05f, q = 0.025f / 1.05f;
  const struct {
    // The text is read as a number and cut to a whole one: 3.9 acts as type 3 and a word as type
    // 0. Types outside 0..13 give scale 1 and no offset, so the picture stands still.
    const char* type;
    float s0, s1, x0, y0, x1, y1;
  } cases[] = {
      {"0", 1, h, 0, 0, 0, 0},   {"1", h, 1, 0, 0, 0, 0},    {"2", h, h, -q, 0, q, 0},
      {"3", h, h, q, 0, -q, 0},  {"3.9", h, h, q, 0, -q, 0}, {"4", h, h, 0, -q, 0, q},
      {"5", h, h, 0, q, 0, -q},  {"6", 1, h, 0, 0, q, q},    {"7", 1, h, 0, 0, q, -q},
      {"8", 1, h, 0, 0, -q, -q}, {"9", 1, h, 0, 0, -q, q},   {"10", h, 1, q, q, 0, 0},
      {"11", h, 1, q, -q, 0, 0}, {"12", h, 1, -q, q, 0, 0},  {"13", h, 1, -q, -q, 0, 0},
      {"14", 1, 1, 0, 0, 0, 0},  {"-1", 1, 1, 0, 0, 0, 0},   {"zoom", 1, h, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    ZrKenBurnsStream::KenBurnsEffect effect;
    auto set = effect_test::params({{"type", c.type}, {"intensity", "1"}});
    // The getters are read without a play time or a draw, so processParams alone must fill in both
    // ends of the move.
    effect.processParams(set.get(), nullptr, 1.0f, 0);
    EXPECT_FLOAT_EQ(effect.startScale(), c.s0) << c.type;
    EXPECT_FLOAT_EQ(effect.endScale(), c.s1) << c.type;
    EXPECT_FLOAT_EQ(effect.startOffsetX(), c.x0) << c.type;
    EXPECT_FLOAT_EQ(effect.startOffsetY(), c.y0) << c.type;
    EXPECT_FLOAT_EQ(effect.endOffsetX(), c.x1) << c.type;
    EXPECT_FLOAT_EQ(effect.endOffsetY(), c.y1) << c.type;
  }
  // Type 2 pans exactly across the margin that the zoom leaves.
  EXPECT_NEAR(q, (1 - 1 / h) / 2, 1e-7);
  EXPECT_NEAR(q, 0.0238, 1e-4);
}

TEST(KenBurns, PositionsAtSeveralTimesMatchTheCpuReference) {
  const Picture in = gradientPicture(16, 12);
  const struct {
    int type;
    float intensity;
    // In the order setPlayTimeData takes them. Type 6 at play 700 between 200 and 1200 is halfway
    // through its move.
    int play, start, end;
  } cases[] = {
      {
          0,
          1,
          0,
          0,
          1000,
      },
      {0, 1, 500, 0, 1000},
      {0, 1, 1000, 0, 1000},
      {2, 4, 0, 0, 2000},
      {2, 4, 1500, 0, 2000},
      {6, 4, 700, 200, 1200},
      {13, 6, 900, 0, 1000},
      {5, 4, 300, 300, 300},  // no span: the start of the move
      {14, 6, 500, 0, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " at " + std::to_string(c.play));
    ZrKenBurnsStream::KenBurnsEffect effect;
    // Given before the parameters and the draw, as the position within the move depends on it.
    effect.setPlayTimeData(c.play, c.start, c.end);
    auto set = effect_test::params(
        {{"type", std::to_string(c.type)}, {"intensity", std::to_string(c.intensity)}});
    effect.processParams(set.get(), nullptr, 1.0f, 0);
    // Play 1500 in 0..2000 gives 0.75. Equal start and end would divide by zero, so the move is
    // held at its start.
    const float p =
        c.end == c.start ? 0.0f : static_cast<float>(c.play - c.start) / (c.end - c.start);
    // Scale and offsets come from the effect itself, so a wrong preset would go unnoticed here;
    // PresetMovesByType covers that.
    const float s = effect.startScale() + (effect.endScale() - effect.startScale()) * p;
    const float ox = effect.startOffsetX() + (effect.endOffsetX() - effect.startOffsetX()) * p;
    const float oy = effect.startOffsetY() + (effect.endOffsetY() - effect.startOffsetY()) * p;
    const Rgba want = effect_test::expected(in, [&](int x, int y) {
      // Dividing by s magnifies about the centre: at s = 1.05 the first of 16 columns reads
      // (0.03125 - 0.5) / 1.05 + 0.5 = 0.054 instead of 0.031. The offset is added after the
      // scaling, so it is in units of the whole picture.
      return in.input((effect_test::centre(x, in.width) - 0.5f) / s + 0.5f + ox,
                      (effect_test::centre(y, in.height) - 0.5f) / s + 0.5f + oy);
    });
    EXPECT_FILTERED_NEAR(effect_test::drawEffect(effect, in), want);
    // A move that stands still reads texel centres, so the tighter tolerance holds.
    if (c.type == 14) EXPECT_PICTURE_NEAR(effect_test::drawEffect(effect, in), in.bytes());
    effect.cleanup();
  }
}

TEST(KenBurns, WithoutKeysThePictureStaysUnchanged) {
  const Picture in = gradientPicture(8, 8);
  ZrKenBurnsStream::KenBurnsEffect effect;
  effect.setPlayTimeData(500, 0, 1000);
  // Neither parameter set is given, and the play time lies mid-move, so any default move would
  // show.
  effect.processParams(nullptr, nullptr, 1.0f, 0);
  EXPECT_PICTURE_NEAR(effect_test::drawEffect(effect, in), in.bytes());
  effect.cleanup();
}

// ---- pixelation ------------------------------------------------------------

Colour pixelated(const Picture& in, float l, float t, float r, float b, float x, float y) {
  // Points on a side count as outside. Passing the test implies l < r and t < b, so an empty or
  // reversed rectangle returns here and the divisions below cannot meet zero.
  if (!(x > l && x < r && y > t && y < b)) return in.input(x, y);
  const Colour cl = in.input(l, y), cr = in.input(r, y), ct = in.input(x, t), cb = in.input(x, b);
  const float av = (y - t) / (b - t), ah = (x - l) / (r - l);
  Colour out{};
  // The two pairs of weights each add up to 1 and are then halved, so a flat area stays flat. In
  // the middle of the rectangle all four side samples weigh a quarter.
  for (int i = 0; i < 4; ++i)
    out[i] = ((1 - av) * ct[i] + av * cb[i] + (1 - ah) * cl[i] + ah * cr[i]) * 0.5f;
  return out;
}

TEST(Pixelation, RegionsMatchTheCpuReference) {
  const Picture in = gradientPicture(10, 10);
  const struct {
    float left, top, right, bottom;
  } cases[] = {
      {0.2f, 0.3f, 0.4f, 0.6f},  // pixels 2..3 across, 3..5 down
      {0.25f, 0.32f, 0.68f, 0.58f},
      {0.0f, 0.0f, 1.0f, 1.0f},
      {0.2f, 0.6f, 0.4f, 0.3f},  // top below bottom: empty
      {0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.top) + " " +
                 std::to_string(c.right) + " " + std::to_string(c.bottom));
    ZrPixelationStream::pixelation effect;
    auto set = effect_test::params({{"left", std::to_string(c.left)},
                                    {"top", std::to_string(c.top)},
                                    {"right", std::to_string(c.right)},
                                    {"bottom", std::to_string(c.bottom)}});
    effect.processParams(set.get(), nullptr, 1.0f, 0);
    const Rgba got = effect_test::drawEffect(effect, in);
    const Rgba want = effect_test::expected(in, [&](int x, int y) {
      return pixelated(in, c.left, c.top, c.right, c.bottom, effect_test::centre(x, 10),
                       effect_test::centre(y, 10));
    });
    EXPECT_FILTERED_NEAR(got, want);
    effect.cleanup();
  }
}

TEST(Pixelation, OnlyPixelsStrictlyInsideChange) {
  const Picture in = gradientPicture(10, 10);
  ZrPixelationStream::pixelation effect;
  auto set =
      effect_test::params({{"left", "0.2"}, {"right", "0.4"}, {"top", "0.3"}, {"bottom", "0.6"}});
  effect.processParams(set.get(), nullptr, 1.0f, 0);
  const Rgba got = effect_test::drawEffect(effect, in);
  const Rgba plain = in.bytes();
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      const size_t i = static_cast<size_t>(y * 10 + x) * 4;
      // Pixel centres decide: 0.25 and 0.35 lie between 0.2 and 0.4, and 0.35, 0.45 and 0.55
      // between 0.3 and 0.6.
      const bool inside = x >= 2 && x <= 3 && y >= 3 && y <= 5;
      // The blue channel varies along the diagonal, so inside pixels differ.
      const bool same =
          got[i] == plain[i] && got[i + 1] == plain[i + 1] && got[i + 2] == plain[i + 2];
      // Works in both directions: outside pixels must match to the byte, and each inside pixel
      // must differ in at least one colour.
      EXPECT_EQ(same, !inside) << x << "," << y;
    }
  }
  // Absent keys keep the rectangle; reSetParameter empties it.
  auto none = effect_test::params({});
  effect.processParams(none.get(), nullptr, 1.0f, 0);
  EXPECT_EQ(effect_test::drawEffect(effect, in), got);
  // No processParams follows, so the reset alone has to restore the plain picture.
  effect.reSetParameter();
  EXPECT_PICTURE_NEAR(effect_test::drawEffect(effect, in), plain);
  effect.cleanup();
}

}  // namespace
