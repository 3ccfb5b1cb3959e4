/*
 * Checks layer_adjust against a CPU version of its whole chain of colour steps. User texts pass
 * through shaderValues, which uses the effect's own convertAdjustValue, and then reference works
 * out each pixel; since that conversion is shared, one test holds it to literal numbers. Later
 * tests cover the shortcuts: leaving neutral steps out of the program, and reporting that the
 * input's alpha was kept. Those depend on the global TYXRenderShortcuts switch, which a test that
 * turns it off must turn on again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "effect_test_util.h"
#include "module/render/filters/effects/tyx_imagequality_filter.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_filters.h"
#include "module/render/tyx_effect_factory.h"
#include "module/render/tyx_render_shortcuts.h"
#include "render_test_util.h"

namespace {

using effect_test::Colour;
using effect_test::Keys;
using effect_test::Picture;
using ZrImageQualityStream::layer_adjust;

struct Vec3 {
  float x, y, z;
};

// t is not limited to 0..1, and the steps rely on that: a temperature of -2 gives 3a - 2b, and
// vibrance passes a negative t.
float mixf(float a, float b, float t) { return a * (1 - t) + b * t; }
float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }
// Needs e0 < e1. The result is 0 up to e0, 1 from e1 on, and 0.5 midway.
float smooth(float e0, float e1, float v) {
  const float t = std::clamp((v - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}
// Row-wise products as the effect's formulas give them.
Vec3 apply(const float m[9], Vec3 v) {
  // m is stored row by row, so m[0] to m[2] produce x.
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
          m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

// The shader values under the key names, from the user texts.
std::map<std::string, float> shaderValues(const Keys& keys) {
  std::map<std::string, float> u;
  for (int i = 0; i < layer_adjust::kAdjustCount; ++i) {
    const std::string key = layer_adjust::kKeys[i];
    float x = 0.0f;
    bool found = false;
    // The loop does not stop at a match, so the last of several equal keys wins. A text that is
    // not a number becomes 0, as does a missing key, and 0 is the neutral user value.
    for (const auto& kv : keys) {
      if (kv.first == key) {
        x = static_cast<float>(std::atof(kv.second.c_str()));
        found = true;
      }
    }
    // The project's colour adjustment names prism "dispersion".
    for (const auto& kv : keys) {
      // The other name counts only when prism itself is absent: prism 30 with dispersion 80 yields
      // 30.
      if (!found && key == "prism" && kv.first == "dispersion") {
        x = static_cast<float>(std::atof(kv.second.c_str()));
      }
    }
    u[layer_adjust::kKeys[i]] = layer_adjust::convertAdjustValue(i, x);
  }
  return u;
}

// The fourteen steps on the CPU for the pixel at (tx, ty).
Colour reference(const Picture& in, std::map<std::string, float> u, float tx, float ty) {
  // u is taken by value because operator[] on a map needs a non-const object.
  const Colour src = in.input(tx, ty);
  float c[3] = {src[0], src[1], src[2]};
  // The shifts are 1/640 across and 1/360 down. Red is read on one side and green on the other,
  // while blue stays in place. Clamping keeps the reads at the border from returning transparent
  // black.
  const Colour r =
      in.input(std::clamp(tx + 0.0015625f, 0.0f, 1.0f), std::clamp(ty + 0.002778f, 0.0f, 1.0f));
  const Colour g =
      in.input(std::clamp(tx - 0.0015625f, 0.0f, 1.0f), std::clamp(ty - 0.002778f, 0.0f, 1.0f));
  c[0] = mixf(c[0], r[0], u["prism"]);
  c[1] = mixf(c[1], g[1], u["prism"]);
  for (float& v : c) {
    // Each of these four steps clamps before the next, so their order matters: 0.8 at brightness
    // 1.5 becomes 1, and a later contrast cannot bring the lost part back.
    v = clamp01(v * u["brightness"]);
    // Pivots on 0.5: at contrast 4 a value of 0.6 becomes 0.9.
    v = clamp01((v - 0.5f) * u["contrast"] + 0.5f);
    v = clamp01(v * std::pow(2.0f, u["exposure"]));
    // Raises the distance to white to a power: 0.75 at offset 1.5 gives 1 - 0.25^1.5 = 0.875. The
    // tiny floor keeps the base of the power above zero when v is 1.
    v = clamp01(1 - std::pow(std::max(1 - v, 1e-30f), u["offset"]));
  }
  static const float A[9] = {0.299f,  0.596f, 0.212f,  0.587f, -0.274f,
                             -0.523f, 0.114f, -0.322f, 0.311f};
  static const float B[9] = {1, 1, 1, 0.956f, -0.272f, -1.105f, 0.621f, -0.647f, 1.702f};
  Vec3 w = apply(A, {c[0], c[1], c[2]});
  // B undoes A to within about 0.002, so a tint of 0 leaves the colour as it was. The largest
  // tint, 2, moves z by 0.105. Colours in 0..1 give a z inside the limits, so the clamp takes
  // effect only through the tint.
  w.z = std::clamp(w.z + u["tint"] * 0.05226f, -0.5226f, 0.5226f);
  const Vec3 cc = apply(B, w);
  const float cv[3] = {cc.x, cc.y, cc.z};
  const float lo[3] = {1.86f, 1.08f, 0.0f};
  const float hi[3] = {0.14f, 0.92f, 2.0f};
  for (int i = 0; i < 3; ++i) {
    // The two halves meet at 0.5, so there is no jump: red gives 0.5 * 1.86 = 0.93 and 1 - 0.5 *
    // 0.14 = 0.93, green 0.54 both ways and blue 0.
    const float warm = cv[i] <= 0.5f ? cv[i] * lo[i] : 1 - (1 - cv[i]) * hi[i];
    // Colours are not clamped again until the return, so the steps from here on may pass on values
    // outside 0..1. Adding a clamp in between would change the result.
    c[i] = mixf(cv[i], warm, u["temperature"]);
  }
  float l = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
  // Saturation 0 puts all three channels at l, 1 changes nothing and 2 doubles their distance from
  // it.
  for (float& v : c) v = mixf(l, v, u["saturation"]);
  static const float C[9] = {0.299f,     0.595716f, 0.211456f,  0.587f,  -0.274453f,
                             -0.522591f, 0.114f,    -0.321263f, 0.31135f};
  static const float D[9] = {1, 1, 1, 0.9563f, -0.2721f, -1.107f, 0.621f, -0.6474f, 1.7046f};
  w = apply(C, {c[0], c[1], c[2]});
  const float rho = std::sqrt(w.y * w.y + w.z * w.z);
  // With both parts zero, as for black, there is no angle to turn.
  if (rho > 0) {
    // The hue is an angle in radians; only the direction of (y, z) changes, while its length and
    // w.x stay.
    const float phi = std::atan2(w.z, w.y) - u["hue"];
    w.z = rho * std::sin(phi);
    w.y = rho * std::cos(phi);
  }
  const Vec3 h = apply(D, w);
  c[0] = h.x;
  c[1] = h.y;
  c[2] = h.z;
  const float m = std::max(std::max(c[0], c[1]), c[2]);
  // The more the channels differ, the stronger the step; grey gives 0. For 0.8, 0.6, 0.4 at
  // vibrance 0.5, s is 0.3: the largest channel stays, 0.6 falls to 0.54 and 0.4 to 0.28.
  const float s = (3 * m - (c[0] + c[1] + c[2])) * u["vibrance"];
  for (float& v : c) v = mixf(v, m, -s);
  // Distance is measured in texture coordinates, so on a picture that is not square the vignette
  // is an ellipse.
  const float p = smooth(0.3f, 0.65f, std::hypot(tx - 0.5f, ty - 0.5f));
  for (float& v : c) v = v * (1 - u["vignette"]) + mixf(v, 0, p) * u["vignette"];
  for (float& v : c) v = v * (1 - u["fade"]) + u["fade"];
  l = 0.2125f * c[0] + 0.7154f * c[1] + 0.0721f * c[2];
  float sr[3], hr[3];
  // Lifts towards white, more so where l is small, and max prevents any darkening.
  for (int i = 0; i < 3; ++i) sr[i] = mixf(c[i], std::max(c[i], mixf(1, c[i], l)), u["shadow"]);
  for (int i = 0; i < 3; ++i) {
    // Starts from the lifted colour and scales it by 1 - l, so bright pixels lose most; min
    // prevents brightening.
    hr[i] = mixf(c[i], std::min(sr[i], mixf(sr[i], 0, l)), u["highlight"]);
  }
  // Weighs the two by brightness. Grey 0.4 with shadow 0.5 and highlight 0 gives sr = 0.58 and hr
  // = 0.4, so the result is 0.6 * 0.58 + 0.4 * 0.4 = 0.51. With both at 0 the colour passes
  // through. Alpha comes straight from the input.
  return {clamp01(mixf(sr[0], hr[0], l)), clamp01(mixf(sr[1], hr[1], l)),
          clamp01(mixf(sr[2], hr[2], l)), src[3]};
}

Picture samplePicture() {
  // Alpha takes values from 0.7 to 1, so an effect that overwrites it is noticed.
  return effect_test::makePicture(4, 4, [](int x, int y) {
    return Colour{0.1f + 0.25f * x, 0.9f - 0.2f * y, 0.15f * ((x + 3 * y) % 5) + 0.05f,
                  1.0f - 0.1f * ((x * y) % 4)};
  });
}

effect_test::Rgba referencePicture(const Picture& in, const Keys& keys) {
  const auto u = shaderValues(keys);
  return effect_test::expected(in, [&](int x, int y) {
    return reference(in, u, effect_test::centre(x, in.width), effect_test::centre(y, in.height));
  });
}

TEST(LayerAdjust, UserValuesConvertToShaderValues) {
  // Values past a key's limits expect the limit's result: brightness -150 and -100 both give 0.5.
  // Temperature has a different slope on each side of 0. A negative hue is counted back from a
  // full turn: 6.283 - 1.5708 = 4.712. The last row shows that adjustType does not know
  // "dispersion": 60 converts as it does for brightness.
  const struct {
    const char* key;
    float x, want;
  } cases[] = {
      {"brightness", 0, 1},       {"brightness", -150, 0.5f}, {"brightness", 150, 1.5f},
      {"brightness", -100, 0.5f}, {"brightness", 60, 1.3f},   {"contrast", -100, 0},
      {"contrast", 500, 4},       {"contrast", 0, 1},         {"exposure", 250, 1},
      {"exposure", -30, -0.3f},   {"offset", 50, 1.5f},       {"temperature", 100, 0.3f},
      {"temperature", -100, -2},  {"temperature", 0, 0},      {"temperature", 20, 0.06f},
      {"tint", 150, 2},           {"tint", -25, -0.5f},       {"saturation", -100, 0},
      {"saturation", 300, 2},     {"hue", -90, 4.712385f},    {"hue", 400, 6.283f},
      {"hue", 90, 1.570795f},     {"vibrance", 200, 1.2f},    {"vibrance", -40, -0.5f},
      {"vignette", 100, 1},       {"vignette", -20, 0},       {"prism", 50, 0.5f},
      {"fade", 500, 1},           {"fade", 100, 0.2f},        {"highlight", 30, 0.3f},
      {"shadow", 100, 0.5f},      {"shadow", 300, 1},         {"dispersion", 60, 1.3f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(layer_adjust::convertAdjustValue(layer_adjust::adjustType(c.key), c.x), c.want,
                1e-5f)
        << c.key << " " << c.x;
  }
  // Indices outside 0..13 give 0, and a value that is not a number counts as 0, which is neutral.
  EXPECT_EQ(layer_adjust::convertAdjustValue(14, 50), 0.0f);
  EXPECT_EQ(layer_adjust::convertAdjustValue(-1, 50), 0.0f);
  EXPECT_EQ(layer_adjust::convertAdjustValue(0, std::nanf("")), 1.0f);
  // Every adjustment is neutral at 0.
  const float neutral[] = {1, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < layer_adjust::kAdjustCount; ++i)
    EXPECT_EQ(layer_adjust::convertAdjustValue(i, 0), neutral[i]) << i;
}

TEST(LayerAdjust, EachAdjustmentMatchesTheCpuReference) {
  // The first, empty set must leave the picture neutral. The long set shows that the steps combine
  // in the right order, and the last two cover unreadable texts and the second name of prism.
  const Keys cases[] = {
      {},
      {{"brightness", "-150"}},
      {{"brightness", "150"}},
      {{"brightness", "40"}},
      {{"contrast", "-100"}},
      {{"contrast", "500"}},
      {{"contrast", "60"}},
      {{"exposure", "50"}},
      {{"exposure", "-40"}},
      {{"offset", "60"}},
      {{"offset", "-50"}},
      {{"offset", "-100"}},
      {{"temperature", "100"}},
      {{"temperature", "-100"}},
      {{"temperature", "-30"}},
      {{"tint", "150"}},
      {{"tint", "-60"}},
      {{"saturation", "-100"}},
      {{"saturation", "80"}},
      {{"hue", "-90"}},
      {{"hue", "400"}},
      {{"hue", "45"}},
      {{"vibrance", "60"}},
      {{"vibrance", "-40"}},
      {{"vignette", "100"}},
      {{"vignette", "50"}},
      {{"prism", "100"}},
      {{"fade", "500"}},
      {{"fade", "120"}},
      {{"highlight", "70"}},
      {{"highlight", "100"}},
      {{"shadow", "150"}},
      {{"shadow", "200"}},
      {{"brightness", "20"},
       {"contrast", "30"},
       {"saturation", "-30"},
       {"hue", "20"},
       {"vignette", "40"},
       {"fade", "30"},
       {"shadow", "60"},
       {"highlight", "20"}},
      {{"brightness", "not a number"}, {"dispersion", "80"}},
      {{"prism", "30"}, {"dispersion", "80"}},
  };
  const Picture in = samplePicture();
  for (const Keys& keys : cases) {
    // A new effect for each set, so no value or built program carries over from the case before.
    layer_adjust effect;
    auto set = effect_test::params(keys);
    effect.processParams(set.get(), nullptr, 1.0f, 0);
    const effect_test::Rgba got = effect_test::drawEffect(effect, in);
    std::string name;
    for (const auto& kv : keys) name += kv.first + "=" + kv.second + " ";
    SCOPED_TRACE(name);
    // Prism reads between texels; contrast 4 magnifies the input's rounding.
    EXPECT_FILTERED_NEAR(got, referencePicture(in, keys));
    effect.cleanup();
  }
}

TEST(LayerAdjust, NoKeysAndNoParameterSetLeaveThePictureUnchanged) {
  const Picture in = samplePicture();
  layer_adjust effect;
  auto brighter = effect_test::params({{"brightness", "100"}});
  // With no first set, the values come from the second one.
  effect.processParams(nullptr, brighter.get(), 1.0f, 0);  // the fallback set is read
  EXPECT_PICTURE_NEAR(effect_test::drawEffect(effect, in),
                      referencePicture(in, {{"brightness", "100"}}));
  // The set is forgotten after one draw: the next one is neutral.
  EXPECT_PICTURE_NEAR(effect_test::drawEffect(effect, in), in.bytes());
  auto empty = effect_test::params({});
  // An empty set is still a set: the second one is not consulted, so the brightness of 100 must
  // not show.
  effect.processParams(empty.get(), brighter.get(), 1.0f, 0);
  EXPECT_PICTURE_NEAR(effect_test::drawEffect(effect, in), in.bytes());
  effect.cleanup();
}

TEST(LayerAdjust, FadeMakesWhiteAndVignetteDarkensTheCorners) {
  const Picture in = effect_test::makePicture(16, 16, [](int, int) {
    return Colour{0.4f, 0.5f, 0.6f, 0.8f};
  });
  layer_adjust effect;
  auto fade = effect_test::params({{"fade", "500"}});
  effect.processParams(fade.get(), nullptr, 1.0f, 0);
  const effect_test::Rgba white = effect_test::drawEffect(effect, in);
  // Fade 500 converts to 1, which replaces the colour with white whatever it was.
  for (size_t i = 0; i < white.size(); i += 4) {
    EXPECT_EQ(white[i], 255);
    EXPECT_EQ(white[i + 3], 204);  // the input's alpha
  }
  auto vignette = effect_test::params({{"vignette", "100"}});
  effect.processParams(vignette.get(), nullptr, 1.0f, 0);
  const effect_test::Rgba v = effect_test::drawEffect(effect, in);
  // Index of the first byte of pixel (x, y) in the 16 pixel wide result.
  const auto px = [&](int x, int y) { return static_cast<size_t>(y * 16 + x) * 4; };
  EXPECT_EQ(v[px(0, 0)], 0);  // 0.66 from the centre
  EXPECT_EQ(v[px(0, 0) + 3], 204);
  EXPECT_EQ(v[px(8, 8) + 1], 128);  // within 0.3: unchanged
  effect.cleanup();
}

}  // namespace

namespace {

// Draws `effect` over a pooled picture of the output size holding `input`
// (as the clip's placement hands it over); the effect's alpha-kept answer
// goes to `kept`.
effect_test::Rgba drawOverPooled(layer_adjust& effect, const Picture& input, bool* kept) {
  const effect_test::Rgba bytes = input.bytes();
  // The texture comes from the pool, which the effect requires before it reports that alpha was
  // kept.
  const GLuint texture = TYXFilterUtils::pooledPicture(bytes.data(), input.width, input.height);
  effect.setOutputSize(input.width, input.height, 1.0f, 1.0f);
  effect.activeProgram();
  effect.setAttributesValue();
  const GLuint out = effect.draw(texture);
  *kept = effect.keptInputAlpha();
  effect_test::Rgba result;
  // A failed draw leaves the result empty, which the caller's size check then catches.
  if (out != 0) result = render_test::readTexture(out, input.width, input.height);
  // Comes last: the read above has to happen before the pool is freed.
  TYXFilterUtils::freeFboRecords();
  return result;
}

}  // namespace

TEST(LayerAdjust, APooledPictureOfTheOutputSizeGivesTheFullPathsBytesAndKeepsAlpha) {
  // Wide enough for the prism's shifted reads to fall between texels.
  const Picture in = effect_test::makePicture(64, 36, [](int x, int y) {
    // The channels repeat after 7, 5 and 11 pixels, so neighbours differ sharply and a shifted
    // read shows. Alpha cycles through 1, 0.7 and 0.4.
    return Colour{(x % 7) / 6.0f, (y % 5) / 4.0f, ((x + y) % 11) / 10.0f, 1.0f - (x % 3) * 0.3f};
  });
  const Keys cases[] = {
      {{"contrast", "20"}, {"saturation", "-30"}},
      {{"brightness", "40"}, {"hue", "45"}, {"vignette", "50"}, {"fade", "30"}},
      {{"prism", "100"}},
      {{"temperature", "-30"}, {"vibrance", "60"}, {"offset", "-50"}},
      {{"shadow", "60"}, {"exposure", "50"}},
      {{"highlight", "20"}, {"tint", "-60"}},
  };
  for (const Keys& keys : cases) {
    std::string name;
    for (const auto& kv : keys) name += kv.first + "=" + kv.second + " ";
    SCOPED_TRACE(name);
    effect_test::Rgba pictures[2];
    // Index 0 holds the result of the full path and index 1 that of the shortcuts; each run uses
    // its own effect, so no program is shared.
    for (int shortcuts = 0; shortcuts < 2; ++shortcuts) {
      TYXRenderShortcuts::setEnabled(shortcuts == 1);
      layer_adjust effect;
      auto set = effect_test::params(keys);
      effect.processParams(set.get(), nullptr, 1.0f, 0);
      bool kept = false;
      pictures[shortcuts] = drawOverPooled(effect, in, &kept);
      EXPECT_TRUE(kept);
      effect.cleanup();
    }
    // The switch is global, so it is turned on again before the checks that may end the test.
    TYXRenderShortcuts::setEnabled(true);
    ASSERT_EQ(pictures[1].size(), in.bytes().size());
    // Exact equality: a shortcut may save work but not alter a byte.
    EXPECT_EQ(pictures[1], pictures[0]);
    const effect_test::Rgba inBytes = in.bytes();
    for (size_t i = 3; i < inBytes.size(); i += 4) ASSERT_EQ(pictures[1][i], inBytes[i]) << i;
    EXPECT_FILTERED_NEAR(pictures[1], referencePicture(in, keys));
  }
}

TEST(LayerAdjust, APictureNotOfThePoolOrAScaledViewIsNotTakenToKeepAlpha) {
  const Picture in = samplePicture();
  layer_adjust effect;
  effect_test::drawEffect(effect, in);  // an uploaded texture, not a pooled one
  EXPECT_FALSE(effect.keptInputAlpha());
  bool kept = true;
  // A pooled texture of the output size is used this time, so the half-width view is the only
  // reason left to refuse.
  effect.setOutputSize(in.width, in.height, 0.5f, 1.0f);
  GLuint texture = 0;
  TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, in.width, in.height, &texture);
  // Unbinds the framebuffer the texture is attached to before the effect reads from that texture.
  // Its contents do not matter, as only the alpha answer is checked.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  effect.activeProgram();
  effect.setAttributesValue();
  effect.draw(texture);
  kept = effect.keptInputAlpha();
  TYXFilterUtils::freeFboRecords();
  EXPECT_FALSE(kept);
  effect.cleanup();
}

TEST(LayerAdjust, AStackKeepsAlphaOnlyWhenEveryFilterThatDrewKeptIt) {
  const Picture in = samplePicture();
  const effect_test::Rgba bytes = in.bytes();
  // film_grain writes an opaque result, so one such filter turns the answer of the whole stack to
  // false, even after a colour adjustment that kept alpha.
  const struct {
    const char* second;  // null: the colour adjustment alone
    bool kept;
  } cases[] = {{nullptr, true}, {"layer_adjust", true}, {"film_grain", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second != nullptr ? c.second : "alone");
    TYXFilterStack stack;
    stack.addFilter(new layer_adjust());
    if (c.second != nullptr) {
      TYXBaseFilter* other = createFilterWithName(c.second);
      ASSERT_NE(other, nullptr);
      other->setId(2);
      stack.addFilter(other);
    }
    // A fresh pooled picture for each case, because the pool is freed at the end of the loop.
    const GLuint texture = TYXFilterUtils::pooledPicture(bytes.data(), in.width, in.height);
    stack.setOutputSize(in.width, in.height, 1.0f, 1.0f);
    EXPECT_NE(stack.process(texture, 0, 0), 0u);
    EXPECT_EQ(stack.keptInputAlpha(), c.kept);
    TYXFilterUtils::freeFboRecords();
  }
  TYXFilterStack empty;
  // Nothing draws in an empty stack, so nothing can have changed alpha and the answer is true.
  empty.process(0, 0, 0);
  EXPECT_TRUE(empty.keptInputAlpha());
}

TEST(LayerAdjust, TheProgramIsBuiltOnceWhileTheNeutralStepsStayTheSame) {
  const Picture in = samplePicture();
  layer_adjust effect;
  auto plain = effect_test::params({{"contrast", "20"}, {"saturation", "-30"}});
  effect.processParams(plain.get(), nullptr, 1.0f, 0);
  effect_test::drawEffect(effect, in);
  const GLuint program = effect.getProgram();
  // The set of steps left out of the built program; 0 means that every step is in it.
  const unsigned skips = effect.builtSkips();
  ASSERT_NE(program, 0u);
  EXPECT_NE(skips, 0u);  // prism, vignette and the like are left out
  // The values are forgotten after each draw, so they are supplied again for every frame; the same
  // neutral steps must then reuse the program.
  for (int frame = 0; frame < 3; ++frame) {
    effect.processParams(plain.get(), nullptr, 1.0f, 0);
    effect_test::drawEffect(effect, in);
    EXPECT_EQ(effect.getProgram(), program);
    EXPECT_EQ(effect.builtSkips(), skips);
  }
  // A step that comes into use is built in and drawn.
  auto vignette = effect_test::params({{"contrast", "20"}, {"vignette", "100"}});
  // Saturation becomes neutral and vignette comes into use, so the set of left-out steps has to
  // change; the picture check shows that the new program is the one drawn with.
  effect.processParams(vignette.get(), nullptr, 1.0f, 0);
  EXPECT_PICTURE_NEAR(effect_test::drawEffect(effect, in),
                      referencePicture(in, {{"contrast", "20"}, {"vignette", "100"}}));
  EXPECT_NE(effect.builtSkips(), skips);
  // With the shortcuts off every step is built.
  TYXRenderShortcuts::setEnabled(false);
  // The same keys as at the start, now with nothing left out, must still match the reference.
  effect.processParams(plain.get(), nullptr, 1.0f, 0);
  EXPECT_PICTURE_NEAR(effect_test::drawEffect(effect, in),
                      referencePicture(in, {{"contrast", "20"}, {"saturation", "-30"}}));
  EXPECT_EQ(effect.builtSkips(), 0u);
  // Restores the global switch for the tests that run afterwards.
  TYXRenderShortcuts::setEnabled(true);
  effect.cleanup();
}
