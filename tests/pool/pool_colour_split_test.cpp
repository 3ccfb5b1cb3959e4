// Colour-split and glitch members against CPU references of their snippets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pool_test_util.h"

namespace {

using pool_test::clamp01;
using pool_test::fract;
using pool_test::MemberRun;
using pool_test::mod;
using pool_test::Params;
using pool_test::Picture;
using pool_test::progressAt;
using pool_test::Px;
using pool_test::reference;

const std::string kFixtures = std::string(TYX_FIXTURES_DIR) + "/pool/";

class PoolColourSplitTest : public pool_test::PoolTest {};

// Clamps as an 8-bit target does and sets alpha to 1, whatever alpha the sampled pixels had.
Px opaque(float r, float g, float b) { return {clamp01(r), clamp01(g), clamp01(b), 1.0f}; }

TEST_F(PoolColourSplitTest, RgbShiftsBlueOrGreenAndBlueByLevel) {
  // 16 columns: the last column's shifted sample lies right of the picture.
  const Picture in = pool_test::gradient(16, 2);
  // 0.33 is the highest value of the lower level, as the comparison is strict. 1.5 checks that an
  // intensity above 1 is used as it is.
  const struct {
    const char* intensity;  // null: the key is absent (0.1)
    float e;
  } cases[] = {{nullptr, 0.1f}, {"0.2", 0.2f}, {"0.33", 0.33f}, {"0.9", 0.9f}, {"1.5", 1.5f}};
  for (const auto& c : cases) {
    MemberRun run("effect_rgb");
    Params params;
    if (c.intensity != nullptr) params.push_back({"intensity", c.intensity});
    const std::vector<uint8_t> got = run.draw(in, 100, &params);
    float e = c.e;
    const bool level1 = e > 0.33f;
    // The upper level starts again from a small shift: 0.9 leaves 0.57, an offset of 0.0393 or
    // about 0.63 of a column, while 0.33 itself gives 0.0228.
    if (level1) e -= 0.33f;
    const float xOff = 0.023f * e * 3.0f;
    const auto want = reference(16, 2, [&](float u, float v) {
      const Px left = in.input(u, v);
      const Px right = in.input(u + xOff, v);
      // The lower level moves blue only; the upper level moves green and blue together. Red always
      // stays in place.
      return level1 ? opaque(left.r, right.g, right.b) : opaque(left.r, left.g, right.b);
    });
    pool_test::expectNear(got, want, 1.5, c.intensity ? c.intensity : "absent");
  }
}

TEST_F(PoolColourSplitTest, RgbRightEdgeReadsTransparentBlack) {
  const Picture in = pool_test::gradient(16, 2);
  MemberRun run("effect_rgb");
  const Params params = {{"intensity", "0.9"}};
  const std::vector<uint8_t> got = run.draw(in, 0, &params);
  // The last column's centre is u = 0.96875. Adding the offset of 0.0393 gives 1.008, outside the
  // picture, so green and blue read zero.
  const size_t last = 15 * 4;
  EXPECT_EQ(got[last + 1], 0) << "green of the last column";
  EXPECT_EQ(got[last + 2], 0) << "blue of the last column";
  EXPECT_NE(got[last + 0], 0) << "red is read in place";
}

TEST_F(PoolColourSplitTest, Rgb2OpensAndClosesOncePerPeriod) {
  const Picture in = pool_test::gradient(8, 2, false);
  for (int t : {0, 100, 200, 350, 400}) {
    MemberRun run("effect_rgb2");
    const Params params = {{"intensity", "0.5"}};
    const std::vector<uint8_t> got = run.draw(in, t, &params);
    const float p = progressAt(t, 400);
    // Half a sine over the period: the offset is 0 at progress 0 and 1 and peaks at 0.06, about
    // half of one of the 8 columns. Time 400 therefore gives no visible shift whether it counts as
    // the end of a period or the start of the next.
    const float xOff = 0.12f * 0.5f * std::sin(p * 3.14159265f);
    const auto want = reference(8, 2, [&](float u, float v) {
      return opaque(in.input(u - xOff, v).r, in.input(u + xOff, v).g, in.input(u + xOff, v).b);
    });
    pool_test::expectNear(got, want, 1.5, "t=" + std::to_string(t));
  }
}

// Reads the input, displaced if the point lies in the moving band. The band is tested on the
// flipped y, and both displacements follow sines of time, so the band also sways.
Px vhsBand(const Picture& in, float x, float y, float time) {
  const float amount = std::sin(time) * 0.03f;
  // With time running from 8 down to 0, the split equals the progress. At progress 0.504 the band
  // covers 0.504 to 0.519 of the flipped y, which holds the centre of row 31 of 64 (0.5078). At
  // progress 0 the split is 1 and no row qualifies.
  const float split = 1.0f - fract(time / 8.0f);
  const float yy = 1.0f - y;
  if (yy > split && yy < split + 0.015f) {
    return in.input(x + amount + 0.01f, y + 0.01f * std::sin(time / 2.0f));
  }
  return in.input(x, y);
}

TEST_F(PoolColourSplitTest, VhsSweepsADisplacedBandWithAFixedSplit) {
  // 64 rows, so that the 1.5 % band covers a row at some times.
  const Picture in = pool_test::gradient(4, 64, false);
  for (int t : {0, 1000, 2520, 4000}) {
    MemberRun run("color_diff_vhs");
    const std::vector<uint8_t> got = run.draw(in, t, nullptr);
    const float time = (1.0f - progressAt(t, 5000)) * 8.0f;
    const float ox = 0.005f * std::cos(0.5f);
    const float oy = 0.005f * std::sin(0.5f);
    // Each channel makes its own band test at its own shifted position, so a row at the band's
    // edge can have one channel displaced and the others not. Alpha comes from the unshifted
    // sample.
    const auto want = reference(4, 64, [&](float u, float v) {
      const Px middle = vhsBand(in, u, v, time);
      return Px{vhsBand(in, u + ox, v + oy, time).r, middle.g, vhsBand(in, u - ox, v - oy, time).b,
                middle.a};
    });
    pool_test::expectNear(got, want, 1.5, "t=" + std::to_string(t));
  }
}

TEST_F(PoolColourSplitTest, FilmRollsTheOuterStripsOfTheLongSide) {
  const struct { int width, height; } sizes[] = {{20, 4}, {4, 20}, {10, 10}};
  for (const auto& s : sizes) {
    const Picture in = pool_test::gradient(s.width, s.height);
    MemberRun run("film");
    const std::vector<uint8_t> got = run.draw(in, 777, nullptr);
    // A square picture counts as portrait, which the 10 x 10 case pins.
    const bool portrait = s.height >= s.width;
    const auto want = reference(s.width, s.height, [&](float u, float v) {
      float tx = u;
      float ty = v;
      // A reference, so that the branches below change just the coordinate along the long side. w
      // keeps the original value for the tests.
      float& along = portrait ? ty : tx;
      const float w = portrait ? v : u;
      // The outer strips trade places: 0.9 reads from 0.08 and 0.1 reads from 0.92, while the
      // middle stays where it is.
      if (w > 0.82f) {
        along = w - 0.82f;
      } else if (w < 0.18f) {
        along = w + 0.82f;
      }
      // One percent: red is scaled across the width and blue down the height, both after the
      // strips have been moved.
      const float f = 0.2f * 0.05f;
      return opaque(in.input((1.0f - f) * tx, ty).r, in.input(tx, ty).g,
                    in.input(tx, (1.0f + f) * ty).b);
    });
    pool_test::expectNear(got, want, 1.5, std::to_string(s.width) + "x" + std::to_string(s.height));
  }
}

float hash1(float x) { return fract(std::sin(x) * 43758.5453f); }

// Compares three effects that add up in x: a shift at the two edges of a random band, a ripple in
// the top or bottom fifth, and a colour split that grows towards the sides. The order matters,
// because the split is worked out from the x already moved.
TEST_F(PoolColourSplitTest, SechaguzhangJittersBandsAndSplitsTowardsTheSides) {
  // At progress 0 the hash is exactly 0: on five rows the first row's centre
  // (0.1) lies in the second band and moves right by one pixel. The other
  // times are compared where the GPU's sine and this one agree closely
  // enough; their bands fall between the rows of the 16x16 picture.
  const struct {
    int width, height, t;
  } cases[] = {{8, 5, 0}, {8, 5, 200}, {16, 16, 0}, {16, 16, 30}, {16, 16, 70}};
  for (const auto& c : cases) {
    const Picture in = pool_test::gradient(c.width, c.height);
    MemberRun run("sechaguzhang");
    const std::vector<uint8_t> got = run.draw(in, c.t, nullptr);
    const float tt = progressAt(c.t, 100) * 100.0f;
    const auto want = reference(c.width, c.height, [&](float u, float v) {
      float x = u;
      const float rp = hash1(mod(tt, 100.0f));
      // At tt = 0 the sine is sin(4), about -0.76, so step is 0 and s is one pixel wide. With step
      // 1 it is 5.5 pixels.
      const float step = std::sin(tt + 4.0f * std::cos(4.0f * tt)) < 0.3f ? 0.0f : 1.0f;
      const float s = (1.0f / static_cast<float>(c.width)) * (1.0f + 4.5f * step);
      if (v > rp - 0.005f && v < rp + 0.105f) {
        // Only the two thin edges of the band move. The weight is 1 on the edge line and falls to
        // about a half at a distance of 0.005, so the inside of the band stays put.
        if (v < rp + 0.005f) {
          x += s * (std::cos(std::abs(v - rp) * 314.0f) + 1.0f) * 0.5f;
        } else if (v > rp + 0.095f) {
          x += s * (std::cos(std::abs(v - (rp + 0.1f)) * 314.0f) + 1.0f) * 0.5f;
        }
      }
      const bool zone = hash1(tt) < 0.5f ? (v > 0.0f && v < 0.2f) : (v > 0.8f && v < 1.0f);
      const float tick = mod(tt, 99.99f);
      // The ripple runs only in the last 35 percent of each 0.1 of tick, so it is off at tick 0.
      if (zone && mod(tick, 0.10f) >= 0.065f) {
        x += std::sin(v * 10.0f + tick) * (1.0f + std::cos(tick * 80.0f)) * 0.005f;
      }
      // 0 at the middle column and 1 at either side, so the centre has no split and the sides have
      // the full 0.0236.
      const float k = 2.0f * std::abs(x - 0.5f);
      return opaque(in.input(x + 0.0236111f * k, v).r, in.input(x, v).g,
                    in.input(x - 0.0236111f * k, v).b);
    });
    pool_test::expectNear(got, want, 2.0,
                          std::to_string(c.height) + " rows t=" + std::to_string(c.t));
  }
}

float hash2(float x, float y) { return fract(std::sin(x * 12.9898f + y * 78.233f) * 43758.5453f); }
// Rounds down to steps of 1 / l, so that all positions in one step share a hash: 0.37 with l = 10
// gives 0.3. l must not be 0.
float quant(float x, float l) { return std::floor(x * l) / l; }

TEST_F(PoolColourSplitTest, WavinessSmearsASpectrumAlongTheShift) {
  const Picture in = pool_test::gradient(8, 8);
  // A stated tolerance: the shift comes from sine hashes whose last bits
  // differ between the GPU and here.
  for (int t : {0, 250, 600}) {
    MemberRun run("waviness_chromatic_aberration");
    const std::vector<uint8_t> got = run.draw(in, t, nullptr);
    const float p = progressAt(t, 1000);
    const float glitch = 0.0599f;
    const auto want = reference(8, 8, [&](float u, float v) {
      const float tt = mod(p * 32.0f, 32.0f);
      const float rnd0 = hash2(quant(tt, 5.0f), quant(tt, 5.0f));
      // Lies between about 0.66 and 1, so the step counts built from it below are never zero.
      const float r0 = clamp01((1.0f - glitch) * 0.7f + rnd0);
      const float rnd1 = hash2(quant(u, 10.0f * r0), tt);
      float r1 = 0.5f - 0.5f * glitch + rnd1;
      // The sum before this line lies between about 0.47 and 1.47. From 1 upwards the result is a
      // tiny positive number instead of 0, because r1 scales the divisor in quant on the next
      // line.
      r1 = r1 < 1.0f ? 1.0f - std::max(0.0f, r1) : 1.0f - 0.9999999f;
      const float r2 = clamp01(hash2(quant(v, 40.0f * r1), tt));
      const float rnd3 = hash2(quant(v, 10.0f * r0), tt);
      // Between -0.1 and 0.1, so the vertical shift of y below is at most about 0.0006.
      const float r3 = (1.0f - clamp01(rnd3 + 0.8f)) - 0.1f;
      const float pxrnd = hash2(u + tt, v + tt);
      // Every pixel shifts the same way at a given time, as the sign depends on rnd0 alone. The
      // size varies by row, and the next line lengthens it by up to half for each pixel.
      float ofs = 0.05f * r2 * glitch * (rnd0 > 0.5f ? 1.0f : -1.0f);
      ofs = ofs + 0.5f * pxrnd * ofs;
      float x = u;
      const float y = v + 0.1f * r3 * glitch;
      float sum[3] = {0, 0, 0};
      float wsum[3] = {0, 0, 0};
      for (int i = 0; i < 10; ++i) {
        const float ti = 0.1f * i;
        // The steps add up: the last of the ten samples lies 4.5 times ofs from u. Clamping at
        // each step holds the walk at the picture's edge.
        x = clamp01(x + ofs * ti);
        const Px c = in.input(x, y);
        const float a = 3.0f * ti - 1.5f;
        // Early samples count for red, middle ones for green and late ones for blue. At i = 0, a
        // is -1.5 and only red has weight; at i = 5, a is 0 and only green has.
        const float w[3] = {clamp01(-a), clamp01(1.0f - std::abs(a)), clamp01(a)};
        const float ch[3] = {c.r, c.g, c.b};
        for (int k = 0; k < 3; ++k) {
          sum[k] += ch[k] * w[k];
          wsum[k] += w[k];
        }
      }
      // The weights add up to about 3.8, 3.4 and 2.8, so each channel needs its own divisor to
      // keep its brightness.
      return opaque(sum[0] / wsum[0], sum[1] / wsum[1], sum[2] / wsum[2]);
    });
    pool_test::expectNear(got, want, 3.0, "t=" + std::to_string(t));
  }
}

// A darker gradient, so that the glitch's channel sums stay below 1.
Picture darkGradient(int width, int height) {
  Picture p = pool_test::gradient(width, height);
  for (size_t i = 0; i < p.rgba.size(); ++i) {
    // Leaves alpha alone. A channel is at most 63 afterwards, so the sum of three is at most 189
    // and still fits a byte.
    if (i % 4 != 3) p.rgba[i] = static_cast<uint8_t>(p.rgba[i] / 4);
  }
  return p;
}

// n is one noise colour for the whole picture, so the noise picture under test has to be flat. Its
// channels choose the steps: displacement, grey, green sum and line mask, in that order, each
// working on the result of the one before.
Px glitchReference(const Picture& in, float u, float v, Px n, float e, float p) {
  const float w = static_cast<float>(in.width);
  const float h = static_cast<float>(in.height);
  const float stepTime = 0.1f + e * (0.03f - 0.1f);
  const float part = 5.0f + e * 5.0f;
  const float value2 = 1.0f + e * 9.0f;
  // Time moves in jumps: 0.1 of the period at e = 0 and 0.03 at e = 1, so the displacement holds
  // still between jumps.
  const float tq = std::floor(p / stepTime) * stepTime;
  // The lower limit of 1 prevents a division by zero: a width of 4 with part 10 rounds down to 0.
  // A width of 12 with e = 0.1 gives blocks of 2 pixels.
  const float blockSize = std::max(1.0f, std::floor(w / part));
  const float bx = std::floor(u * w / blockSize);
  const float by = std::floor(v * h / blockSize);
  const float unx = fract(bx / 64.0f + std::floor(tq * 1234.5f) / 64.0f);
  const float uny = fract(by / 64.0f + std::floor(tq * 3543.0f) / 64.0f);
  float rx = u, ry = v, gx = u, gy = v, bxx = u, byy = v;
  if (n.r < 0.3f || n.g < 0.5f) {
    // dx and dy stay within 0.15 either way. The channels take different shares of it, so red
    // moves by at most 0.015 and green by at most 0.03, which splits the colours.
    const float dx = (fract(unx) - 0.5f) * 0.3f;
    const float dy = (fract(uny) - 0.5f) * 0.3f;
    rx = u + 0.1f * dx, ry = v + 0.1f * dy;
    gx = u + 0.2f * dx, gy = v + 0.2f * dy;
    bxx = u + 0.125f * dx, byy = v + 0.125f * dy;
  }
  float c[3] = {in.input(clamp01(rx), clamp01(ry)).r, in.input(clamp01(gx), clamp01(gy)).g,
                in.input(clamp01(bxx), clamp01(byy)).b};
  if (n.g < 0.3f) c[0] = c[2] = c[1];
  // The gain rises with e: noise blue of 20 / 255 gives 0.15 at e = 0.1 and takes this step, but
  // 0.71 at e = 0.9 and skips it.
  if (n.b * value2 < 0.5f) {
    const float sum = c[0] + c[1] + c[2];
    c[0] = 0.0f, c[1] = sum, c[2] = 0.0f;
  }
  // True for noise green below 0.2; the second test adds nothing to that. 60 / 255 is grey but not
  // masked, and 10 / 255 is both.
  if (n.g * 1.5f < 0.3f || n.g * 30.5f < 0.5f) {
    // Each third of a line period keeps one channel at three times its value. With 4 rows every
    // row centre gives 0.5, so green is the one kept.
    const float line = fract((1.0f - v) * 300.0f / 3.0f);
    float mask[3] = {3.0f, 0.0f, 0.0f};
    if (line > 0.333f) mask[0] = 0.0f, mask[1] = 3.0f;
    if (line > 0.666f) mask[1] = 0.0f, mask[2] = 3.0f;
    for (int k = 0; k < 3; ++k) c[k] *= mask[k];
  }
  return opaque(c[0], c[1], c[2]);
}

TEST_F(PoolColourSplitTest, GlitchStepsFollowTheNoisePicture) {
  const Picture in = darkGradient(12, 4);
  const struct {
    const char* file;  // null: "lut_map" never given, the unit samples name 0
    Px noise;
    const char* intensity;
    float e;
    int t;
    double tolerance;  // 1.5/255 times the gain of the green sum and the mask
  } cases[] = {
      {"noise_white.png", {1, 1, 1, 1}, nullptr, 0.1f, 0, 1.5},
      {"noise_offset.png", {51 / 255.f, 102 / 255.f, 1, 1}, nullptr, 0.1f, 0, 1.5},
      {"noise_offset.png", {51 / 255.f, 102 / 255.f, 1, 1}, "0.5", 0.5f, 700, 1.5},
      {"noise_offset.png", {51 / 255.f, 102 / 255.f, 1, 1}, "1.0", 1.0f, 1499, 1.5},
      {"noise_grey.png", {1, 60 / 255.f, 1, 1}, nullptr, 0.1f, 400, 1.5},
      {"noise_green.png", {1, 1, 20 / 255.f, 1}, nullptr, 0.1f, 400, 4.5},
      {"noise_green.png", {1, 1, 20 / 255.f, 1}, "0.9", 0.9f, 400, 1.5},
      {"noise_mask.png", {1, 10 / 255.f, 1, 1}, nullptr, 0.1f, 1000, 4.5},
      {nullptr, {0, 0, 0, 1}, nullptr, 0.1f, 200, 13.5},
  };
  // The case without a picture has noise 0 in all three colours and so takes every step. Its green
  // sum and mask each triple the error, hence 13.5.
  for (const auto& c : cases) {
    const std::string label = std::string(c.file ? c.file : "no picture") +
                              " t=" + std::to_string(c.t) + " e=" + std::to_string(c.e);
    MemberRun run("effect_glitch");
    Params params;
    if (c.file != nullptr) params.push_back({"lut_map", kFixtures + c.file});
    if (c.intensity != nullptr) params.push_back({"intensity", c.intensity});
    const std::vector<uint8_t> got = run.draw(in, c.t, &params);
    const float p = progressAt(c.t, 1500);
    const auto want = reference(
        12, 4, [&](float u, float v) { return glitchReference(in, u, v, c.noise, c.e, p); });
    pool_test::expectNear(got, want, c.tolerance, label);
  }
}

// Width 4 at intensity 1 is the case where the block size would round down to 0 without its lower
// limit.
TEST_F(PoolColourSplitTest, GlitchBlocksStayFiniteOnPicturesNarrowerThanABlockRow) {
  const Picture in = darkGradient(4, 4);
  MemberRun run("effect_glitch");
  const Params params = {{"lut_map", kFixtures + "noise_offset.png"}, {"intensity", "1"}};
  const std::vector<uint8_t> got = run.draw(in, 300, &params);
  const float p = progressAt(300, 1500);
  const auto want = reference(4, 4, [&](float u, float v) {
    return glitchReference(in, u, v, {51 / 255.f, 102 / 255.f, 1, 1}, 1.0f, p);
  });
  pool_test::expectNear(got, want, 1.5, "4x4");
}

// Averages samples along a range of barrel distortions, with red and blue taken at a slightly
// stronger and weaker one than green. e sets the spread, and iterations sets how many samples are
// taken.
Px convexReference(const Picture& in, float u, float v, float e, float iterations) {
  const float cx = u - 0.5f;
  const float cy = v - 0.5f;
  const float separation = 0.02f + e * 0.18f;
  const float strength = e * 0.045f;
  const float distortion = 0.001f + e * 0.499f;
  const float n = iterations == 20.0f ? 20.0f : iterations == 10.5f ? 10.5f : 7.0f;
  auto barrel = [&](float a) {
    // A positive a draws the sample towards the centre and a negative one pushes it out. The
    // lowest a in these cases is -0.6, at e = 1, so the root's argument is at least 0.7 even in a
    // corner.
    const float s = std::sqrt(1.0f + a * (cx * cx + cy * cy));
    return in.input(0.5f + cx / s, 0.5f + cy / s);
  };
  float r = 0, g = 0, b = 0;
  // 20, 10.5 and 7 give 40, 21 and 14 samples, the same numbers as the divisor after the loop.
  for (int i = 0; i < static_cast<int>(2.0f * n); ++i) {
    const float a = (static_cast<float>(i) - n) * strength + distortion;
    r += barrel(a + separation).r;
    g += barrel(a).g;
    b += barrel(a - separation).b;
  }
  const float d = 2.0f * iterations;
  return opaque(r / d, g / d, b / d);
}

TEST_F(PoolColourSplitTest, ConvexQuantisesIntensityAndKeepsTheStep) {
  const Picture in = pool_test::gradient(8, 8);
  // The rounded value is stored and rounded again on the next frame. 0.2 becomes 0.37 first and
  // then 0.5, just as a given 0.37 becomes 0.5 at once, while 0.5 and 1 stay as they are.
  const struct {
    const char* intensity;
    float first, firstIterations;    // drawn on the frame with the key
    float second, secondIterations;  // drawn on the next frame, without it
  } cases[] = {
      {nullptr, 1.0f, 20.0f, 1.0f, 20.0f}, {"0.9", 1.0f, 20.0f, 1.0f, 20.0f},
      {"0.7", 0.5f, 10.5f, 0.5f, 10.5f},   {"0.5", 0.5f, 10.5f, 0.5f, 10.5f},
      {"0.2", 0.37f, 7.0f, 0.5f, 10.5f},   {"0.37", 0.5f, 10.5f, 0.5f, 10.5f},
  };
  for (const auto& c : cases) {
    const std::string label = c.intensity ? c.intensity : "absent";
    MemberRun run("effect_convex");
    Params params;
    if (c.intensity != nullptr) params.push_back({"intensity", c.intensity});
    const std::vector<uint8_t> first = run.draw(in, 0, &params);
    pool_test::expectNear(first,
                          reference(8, 8,
                                    [&](float u, float v) {
                                      return convexReference(in, u, v, c.first, c.firstIterations);
                                    }),
                          1.5, label + " first frame");
    // Read between the two draws, because the second one changes the stored value in the 0.2 case.
    // The cast relies on this member being a PoolEffect.
    auto* member = static_cast<EffectPoolStream::PoolEffect*>(run.effect());
    EXPECT_FLOAT_EQ(member->keyValue("intensity"), c.first) << label;
    const std::vector<uint8_t> second = run.draw(in, 40, nullptr);
    pool_test::expectNear(second,
                          reference(8, 8,
                                    [&](float u, float v) {
                                      return convexReference(in, u, v, c.second,
                                                             c.secondIterations);
                                    }),
                          1.5, label + " second frame");
  }
}

}  // namespace
