/*
 * Compares the sharpen, colour lookup and film grain effects with the same formulas computed on
 * the CPU. Each test turns key/value texts into a parameter set, hands it to processParams, draws
 * over a small picture and compares bytes. processParams has to come before the draw whose values
 * it sets, and cleanup ends the use of an effect. Film grain is checked through properties of its
 * noise, since the noise values themselves cannot be reproduced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "effect_test_util.h"
#include "module/render/filters/effects/tyx_imagequality_filter.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "render_test_util.h"

namespace {

using effect_test::Colour;
using effect_test::Keys;
using effect_test::Picture;
using effect_test::Rgba;

const std::string kFixtures = TYX_EFFECT_FIXTURES;

// Built on floor, so a negative value also lands in 0..1: -0.25 gives 0.75.
float fractf(float v) { return v - std::floor(v); }

// A smooth picture with some detail, so that sub-texel neighbours differ.
Picture detailPicture(int w, int h) {
  // The waves repeat after about 16 pixels across and 13 down, and the channels stay within
  // 0.1..0.9, so the input itself is not clipped.
  return effect_test::makePicture(w, h, [](int x, int y) {
    return Colour{0.5f + 0.4f * std::sin(x * 0.4f), 0.5f + 0.4f * std::cos(y * 0.5f),
                  0.5f + 0.3f * std::sin((x + y) * 0.3f), 1.0f};
  });
}

// ---- sharpen ---------------------------------------------------------------

TEST(Sharpen, FivePointKernelMatchesTheCpuReference) {
  // The texts 3 and -2 expect 1 and 0: the effect is to clamp intensity to 0..1.
  const struct {
    const char* intensity;  // null: the default 0.25
    float s;
  } cases[] = {{"0", 0.0f}, {nullptr, 0.25f}, {"1", 1.0f},
               {"3", 1.0f}, {"-2", 0.0f},     {"0.6", 0.6f}};
  const Picture in = detailPicture(250, 200);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.intensity != nullptr ? c.intensity : "default");
    ZrImageQualityStream::sharpen effect;
    auto set =
        effect_test::params(c.intensity != nullptr ? Keys{{"intensity", c.intensity}} : Keys{});
    effect.processParams(set.get(), nullptr, 1.0f, 0);
    const Rgba got = effect_test::drawEffect(effect, in);
    // With this r the neighbours lie 0.0012 away across and 0.0009 down, which is 0.3 and 0.18 of
    // a texel at 250 x 200. The outermost pixel centres are 0.002 and 0.0025 from the edge, so no
    // neighbour falls outside, where INPUT would be transparent.
    const float r = 0.15f;
    const Rgba want = effect_test::expected(in, [&](int x, int y) {
      const float u = effect_test::centre(x, in.width), v = effect_test::centre(y, in.height);
      const Colour m = in.input(u, v);
      const Colour n[4] = {in.input(u - 0.008f * r, v), in.input(u + 0.008f * r, v),
                           in.input(u, v + 0.006f * r), in.input(u, v - 0.006f * r)};
      Colour out{};
      for (int i = 0; i < 4; ++i) {
        // The weights add up to 1 for any s (1 + 4s - 4s), so flat areas and the constant alpha of
        // 1 keep their value.
        out[i] = m[i] * (1 + 4 * c.s) - c.s * (n[0][i] + n[1][i] + n[2][i] + n[3][i]);
      }
      return out;
    });
    // The neighbours are read between texels, and their weight (up to 4 in
    // all) multiplies the filtering's rounding: worst within 2.5/255.
    const render_test::PixelDiff diff = render_test::compareRgba(got, want);
    EXPECT_LE(diff.worst, 2.5) << "worst pixel " << diff.worstIndex;
    EXPECT_LE(diff.rms, 0.5);
    // At strength 0 the neighbours drop out, so the tighter comparison with the untouched input
    // applies.
    if (c.s == 0.0f) EXPECT_PICTURE_NEAR(got, in.bytes());
    effect.cleanup();
  }
}

// ---- colour lookup ---------------------------------------------------------

// The lookup of the CPU: two tiles, each sampled with linear filtering.
Colour lookUp(const Picture& lut, Colour c, float intensity) {
  for (float& v : c) v = std::clamp(v, 0.0f, 1.0f);
  // Blue picks among 16 tiles laid out 4 by 4. Blue 0.5 gives b = 7.5, so tiles 7 (column 3, row
  // 1) and 8 (column 0, row 2) are read and mixed half and half. A whole b reads the same tile
  // twice.
  const float b = c[2] * 15.0f;
  const float lo = std::floor(b), hi = std::ceil(b);
  const float y1 = std::floor(lo * 0.25f), x1 = lo - 4 * y1;
  const float y2 = std::floor(hi * 0.25f), x2 = hi - 4 * y2;
  const auto at = [&](float tx, float ty) {
    // In a 64 pixel wide table 0.0078125 is half a texel and 0.234375 is 15 texels. Red 0..1
    // therefore runs from the centre of a tile's first texel to the centre of its 16th, and
    // filtering does not bleed into the next tile.
    return lut.input(std::clamp(tx * 0.25f + 0.0078125f + 0.234375f * c[0], 0.0f, 1.0f),
                     std::clamp(ty * 0.25f + 0.0078125f + 0.234375f * c[1], 0.0f, 1.0f));
  };
  const Colour p = at(x1, y1), q = at(x2, y2);
  Colour out{};
  for (int i = 0; i < 4; ++i) {
    // The table's own alpha is ignored and 1 is used instead: at intensity 0.6 an alpha of 0.6
    // becomes 0.6 + 0.4 * 0.6 = 0.84.
    const float n = i == 3 ? 1.0f : p[i] + (q[i] - p[i]) * fractf(b);
    out[i] = c[i] + (n - c[i]) * intensity;
  }
  return out;
}

Picture colourPicture() {
  // Blue rises by 0.06 per pixel, or 0.9 of a tile, so the pixels spread over the tiles and mostly
  // fall between two. The alpha of 0.6 makes the effect's change to alpha visible.
  return effect_test::makePicture(4, 4, [](int x, int y) {
    return Colour{0.07f + 0.29f * x, 0.93f - 0.27f * y, 0.11f + 0.06f * (x * 4 + y), 0.6f};
  });
}

TEST(ColorFilterSmall, LookupPicturesMatchTheCpuReference) {
  const struct {
    const char* file;
    const char* intensity;
  } cases[] = {
      {"identity_lut.png", "1"}, {"inverted_lut.png", "1"},     {"inverted_lut.png", "0.6"},
      {"inverted_lut.png", "0"}, {"identity_lut.png", nullptr},
  };
  const Picture in = colourPicture();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + (c.intensity ? c.intensity : "default"));
    const std::string path = kFixtures + "/" + c.file;
    int w = 0, h = 0;
    // The reference table comes through the project's own loader and is read back from the
    // texture, so decoding and row order cannot differ from what the effect samples. The effect
    // gets only the path and loads its own copy, so this texture can be deleted at once.
    const GLuint lutTexture = TYXFilterUtils::loadImageTexture(path, &w, &h);
    // The texel offsets in lookUp hold for a 64 pixel wide table only.
    ASSERT_EQ(w, 64);
    const Picture lut = Picture::fromBytes(render_test::readTexture(lutTexture, w, h), w, h);
    glDeleteTextures(1, &lutTexture);

    ZrImageQualityStream::color_filter_small effect;
    Keys keys = {{"lut_map", path}};
    if (c.intensity != nullptr) keys.push_back({"intensity", c.intensity});
    auto set = effect_test::params(keys);
    effect.processParams(set.get(), nullptr, 1.0f, 0);
    // Checked before any draw: loading the table is the work of processParams.
    ASSERT_TRUE(effect.lookup().loaded());
    const float intensity = c.intensity != nullptr ? static_cast<float>(std::atof(c.intensity)) : 1;
    const Rgba want = effect_test::expected(
        in, [&](int x, int y) { return lookUp(lut, in.at(x, y), intensity); });
    EXPECT_PICTURE_NEAR(effect_test::drawEffect(effect, in), want);
    // An identity table at full intensity should change nothing but alpha. This second draw
    // follows without another processParams, so it also shows that the table and the intensity
    // outlast a draw.
    if (std::string(c.file) == "identity_lut.png" && intensity == 1.0f) {
      Rgba opaque = in.bytes();
      for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
      EXPECT_PICTURE_NEAR(effect_test::drawEffect(effect, in), opaque);
    }
    effect.cleanup();
    EXPECT_FALSE(effect.lookup().loaded());
  }
}

TEST(ColorFilterSmall, MissingLookupPictureDisablesTheEffectAndIsRetried) {
  const Picture in = colourPicture();
  ZrImageQualityStream::color_filter_small effect;
  auto set = effect_test::params({{"lut_map", kFixtures + "/no_such_lut.png"}});
  // The capture is created anew for each frame, so the second pass needs its own error message;
  // that is what proves the load is tried again. While the flag is off, the draw has to hand back
  // the input picture.
  for (int frame = 0; frame < 2; ++frame) {
    render_test::LogCapture log;
    effect.processParams(set.get(), nullptr, 1.0f, 0);
    EXPECT_TRUE(log.contains("loadImageTexture-error-99 back:")) << frame;
    EXPECT_FALSE(effect.isAble());
    EXPECT_PICTURE_NEAR(effect_test::drawEffect(effect, in), in.bytes());
    EXPECT_TRUE(effect.isAble()) << "every draw re-arms the flag";
  }
  effect.cleanup();
}

TEST(ColorFilterSmall, WithoutLookupPictureTheEmptyTextureReadsAsOpaqueBlack) {
  const Picture in = colourPicture();
  ZrImageQualityStream::color_filter_small effect;
  auto set = effect_test::params({{"intensity", "0.5"}});
  effect.processParams(set.get(), nullptr, 1.0f, 0);
  // Half of black halves the colours, and half of an opaque alpha lifts 0.6 to 0.6 * 0.5 + 0.5 =
  // 0.8.
  const Rgba want = effect_test::expected(in, [&](int x, int y) {
    Colour c = in.at(x, y);
    for (int i = 0; i < 3; ++i) c[i] *= 0.5f;
    c[3] = c[3] * 0.5f + 0.5f;
    return c;
  });
  EXPECT_PICTURE_NEAR(effect_test::drawEffect(effect, in), want);
  effect.cleanup();
}

// ---- film grain ------------------------------------------------------------

struct Grain {
  // Filled by position in the tests: {24, 16, 0.5, 0.7, 8, 1} means timer 0.5, size 0.7, amount 8
  // and intensity 1.
  float width, height, timer, size, amount, intensity;
};

// The grain strength of a channel value.
float strength(float c) {
  // Mid tones take the full grain, dark and bright ones half: 0.6 gives 1.02, clamped to 1, while
  // 0.1 gives 0.24, raised to 0.5. The lower bound also keeps the result usable as a divisor.
  return std::clamp(1.8133f * c * c * c * c - 5.8133f * c * c * c + 1.8867f * c * c + 2.2633f * c,
                    0.5f, 1.0f);
}

// How much of the noise survives the fade towards black.
float kept(const Colour& col) {
  // Black gives l = 0, t = 1, m = 1 and so keeps nothing. Grey 0.6 gives l = 0.3, t = 0, m = 0.3
  // and keeps 1 - 0.0081 = 0.99. The fade sets in below a brightness of 0.4, as l is half the
  // brightness.
  const float l = 0.5f * (0.299f * col[0] + 0.587f * col[1] + 0.114f * col[2]);
  const float t = std::clamp((l - 0.2f) / (0.0f - 0.2f), 0.0f, 1.0f);
  const float m = 3 * t * t - 2 * t * t * t + l;
  return 1 - m * m * m * m;
}

Keys grainKeys(const Grain& g) {
  return {{"timer", std::to_string(g.timer)},
          {"grain_size", std::to_string(g.size)},
          {"grain_amount", std::to_string(g.amount)},
          {"intensity", std::to_string(g.intensity)}};
}

Rgba drawGrain(ZrImageQualityStream::film_grain& effect, const Grain& g, const Picture& in) {
  // The set lives until the draw has finished, and the effect comes from the caller so that
  // several draws can share it.
  auto set = effect_test::params(grainKeys(g));
  effect.processParams(set.get(), nullptr, 1.0f, 0);
  return effect_test::drawEffect(effect, in);
}

TEST(FilmGrain, GrainIsOneBoundedNoiseValueScaledPerChannel) {
  // The hash (sin of a large value times 43758) is not reproducible to the
  // last bit between the GPU and the CPU, so the noise itself is not
  // compared; what the grain does with it is: one value n in -0.5..0.5 per
  // pixel, added to each channel as n * amount * k(channel) * 0.05 after the
  // fade towards black, and an opaque result.
  const Picture in = effect_test::makePicture(24, 16, [](int x, int y) {
    // The ranges leave room for the grain on both sides. The brightest red is 0.875 with a
    // strength of 0.59, so it reaches at most 0.875 + 0.5 * 8 * 0.59 * 0.05 = 0.99; a clipped
    // channel could not be solved for the noise.
    return Colour{0.3f + 0.025f * x, 0.8f - 0.03f * y, 0.6f, 0.5f};
  });
  const Grain g = {24, 16, 0.5f, 0.7f, 8.0f, 1.0f};
  ZrImageQualityStream::film_grain effect;
  const Rgba got = drawGrain(effect, g, in);
  int grained = 0;
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      const size_t i = static_cast<size_t>(y * in.width + x) * 4;
      const Colour col = in.at(x, y);
      float n[3];
      for (int k = 0; k < 3; ++k) {
        // Solves the grain formula for n. All three channels must then give the same number, as a
        // pixel has one noise value.
        n[k] = (got[i + k] / 255.0f - col[k]) / (g.amount * strength(col[k]) * 0.05f * kept(col));
        // Rounding the output to bytes moves n by roughly 0.01 at most here, which the margin of
        // 0.02 covers; two channels can differ by twice that, hence 0.03 below.
        EXPECT_LE(std::abs(n[k]), 0.5f + 0.02f) << x << "," << y;
      }
      EXPECT_NEAR(n[0], n[1], 0.03f) << x << "," << y;
      EXPECT_NEAR(n[0], n[2], 0.03f) << x << "," << y;
      EXPECT_EQ(got[i + 3], 255);
      grained += std::abs(n[0]) > 0.05f ? 1 : 0;
    }
  }
  // Guards against an effect that adds nothing, which would pass the bounds above: at least 192 of
  // the 384 pixels must show noise beyond 0.05.
  EXPECT_GE(grained, in.width * in.height / 2) << "the grain is visible";
  effect.cleanup();
}

TEST(FilmGrain, BlackGetsNoGrainAndIntensityZeroDrawsThePictureOpaque) {
  const Picture black = effect_test::makePicture(8, 8, [](int, int) {
    return Colour{0, 0, 0, 0.5f};
  });
  ZrImageQualityStream::film_grain effect;
  Rgba want = black.bytes();
  for (size_t i = 3; i < want.size(); i += 4) want[i] = 255;
  // Amount and intensity are at full here, so the black pixels stay clean only through the fade,
  // for which kept gives 0.
  EXPECT_PICTURE_NEAR(drawGrain(effect, {8, 8, 0.5f, 0.7f, 8.0f, 1.0f}, black), want);

  const Picture grey = effect_test::makePicture(8, 8, [](int x, int y) {
    return Colour{0.5f, 0.05f * x, 0.1f * y, 0.25f};
  });
  want = grey.bytes();
  for (size_t i = 3; i < want.size(); i += 4) want[i] = 255;
  EXPECT_PICTURE_NEAR(drawGrain(effect, {8, 8, 0.5f, 0.7f, 8.0f, 0.0f}, grey), want);
  effect.cleanup();
}

TEST(FilmGrain, GrainMovesOnlyWithTheTimer) {
  const Picture grey = effect_test::makePicture(16, 16, [](int, int) {
    return Colour{0.6f, 0.6f, 0.6f, 1};
  });
  ZrImageQualityStream::film_grain effect;
  const Grain g = {16, 16, 0.5f, 0.7f, 8.0f, 1.0f};
  const Rgba first = drawGrain(effect, g, grey);
  // Compared byte for byte: the same keys must repeat the same noise, so neither a clock nor a
  // draw counter may feed it.
  EXPECT_EQ(drawGrain(effect, g, grey), first);
  Grain later = g;
  later.timer = 0.9f;
  EXPECT_NE(drawGrain(effect, later, grey), first);
  effect.cleanup();
}

TEST(FilmGrain, MissingGrainSizeDrawsNoGrain) {
  const Picture grey = effect_test::makePicture(8, 8, [](int x, int) {
    return Colour{0.6f, 0.1f * x, 0.4f, 1};
  });
  ZrImageQualityStream::film_grain effect;
  // Intensity and amount are set, so the absent grain_size alone has to suppress the grain. The
  // picture is opaque already, which lets the input serve as the expected result.
  auto set = effect_test::params({{"intensity", "1"}, {"grain_amount", "8"}});
  effect.processParams(set.get(), nullptr, 1.0f, 0);
  EXPECT_PICTURE_NEAR(effect_test::drawEffect(effect, grey), grey.bytes());
  effect.cleanup();
}

}  // namespace
