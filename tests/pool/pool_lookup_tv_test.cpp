// Colour-lookup and television members against CPU references of their
// snippets, with lookup and noise pictures written at test time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "module/render/filters/pool/tyx_effect_pool.h"
#include "pool_test_util.h"

namespace {

using pool_test::clamp01;
using pool_test::clampf;
using pool_test::fract;
using pool_test::lerp;
using pool_test::MemberRun;
using pool_test::mix;
using pool_test::mod;
using pool_test::Params;
using pool_test::Picture;
using pool_test::progressAt;
using pool_test::Px;
using pool_test::reference;
using pool_test::smoothstep;

// Draws the lookup and television members and compares them, pixel by pixel, with float references
// on the CPU. The colour tables come from cube, are written to disk by grade and identity, and
// reach the member as a path under "lut_map", while lookUp reads the same table from memory. Where
// the last bits of a hash cannot agree between GPU and CPU, as in the static and the tape grain,
// the test bounds the difference instead of expecting one value. Cases use a fresh MemberRun and
// draw it once, so nothing carries over between them.
class PoolLookupTvTest : public pool_test::PoolTest {};

// A 64x64 colour cube: tile k (four a row) holds blue level k, red runs
// along x and green along y inside a tile. `f` maps levels 0..15 to a colour.
template <class F>
Picture cube(F f) {
  Picture p{64, 64, {}};
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      // For example x = 20, y = 35 is red 4 and green 3 in tile 2 * 4 + 1 = 9. f has to stay
      // within 0..1, since the result is cast to a byte without a clamp.
      const Px c = f(x % 16, y % 16, (y / 16) * 4 + x / 16);
      for (float ch : {c.r, c.g, c.b})
        p.rgba.push_back(static_cast<uint8_t>(std::lround(ch * 255)));
      p.rgba.push_back(255);
    }
  }
  return p;
}

// A grade with a different rule on each channel, so that a swapped axis or
// a flipped picture shows.
Picture gradeCube() {
  return cube([](int r, int g, int b) {
    return Px{0.1f + 0.8f * g / 15.0f, 0.9f - 0.7f * r / 15.0f, 0.2f + 0.6f * (15 - b) / 15.0f, 1};
  });
}

// Level k becomes the byte 17 * k, with no rounding, so the table itself adds no error and what
// remains comes from filtering between levels.
Picture identityCube() {
  return cube([](int r, int g, int b) { return Px{r / 15.0f, g / 15.0f, b / 15.0f, 1}; });
}

// The shared lookup L(tc, amount).
Px lookUp(const Picture& in, const Picture& lut, float u, float v, float amount) {
  Px c = in.input(u, v);
  c = {clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a)};
  const float b = c.b * 15;
  // Blue picks two neighbouring tiles and its fraction blends them. A blue of 0.62 gives b = 9.3:
  // floor 9 is column 1 of row 2, ceil 10 is column 2 of row 2, and the blend is 0.3. On a whole
  // level both tiles are the same one.
  const float y1 = std::floor(std::floor(b) * 0.25f), x1 = std::floor(b) - 4 * y1;
  const float y2 = std::floor(std::ceil(b) * 0.25f), x2 = std::ceil(b) - 4 * y2;
  auto at = [&](float tx, float ty) {
    // A tile is 0.25 wide. 0.0078125 is half a texel of 64 and 0.234375 is 15 texels, so red 0..1
    // runs from the centre of a tile's first texel to the centre of its last. Without that inset,
    // linear filtering would mix in the neighbouring tile.
    return lut.sample(clamp01(tx * 0.25f + 0.0078125f + 0.234375f * c.r),
                      clamp01(ty * 0.25f + 0.0078125f + 0.234375f * c.g));
  };
  const Px n = mix(at(x1, y1), at(x2, y2), fract(b));
  return mix(c, Px{n.r, n.g, n.b, c.a}, amount);
}

// The picture the reference reads and the file the member loads. Both must hold the same table, or
// the comparison means nothing.
struct Lut {
  Picture picture;
  std::string path;
};

// The static is built on first use, which also writes the file, and then lives until the process
// ends. Case tables can therefore hold references to it, and the address comparison with
// identity() below works.
const Lut& grade() {
  static const Lut lut{gradeCube(), pool_test::writePpm("grade_cube.ppm", gradeCube())};
  return lut;
}

const Lut& identity() {
  static const Lut lut{identityCube(), pool_test::writePpm("identity_cube.ppm", identityCube())};
  return lut;
}

TEST_F(PoolLookupTvTest, LuxiangdaiMixesTheTableColourByIntensity) {
  const Picture in = pool_test::gradient(8, 6, false);
  const struct {
    const Lut& lut;
    const char* key;
    float e;
  } cases[] = {{grade(), nullptr, 1.0f},
               {grade(), "0.6", 0.6f},
               {grade(), "0", 0.0f},
               {identity(), "1", 1.0f}};
  for (const auto& c : cases) {
    MemberRun run("luxiangdai");
    Params params = {{"lut_map", c.lut.path}};
    if (c.key != nullptr) params.push_back({"intensity", c.key});
    const std::vector<uint8_t> got = run.draw(in, 1200, &params);
    const auto want =
        reference(8, 6, [&](float u, float v) { return lookUp(in, c.lut.picture, u, v, c.e); });
    const std::string what = c.lut.path + " " + (c.key ? c.key : "absent");
    pool_test::expectNear(got, want, 1.5, what);
    if (c.e == 0.0f) {
      EXPECT_EQ(got, in.rgba) << "intensity 0 is the clamped input";
    }
    if (&c.lut == &identity()) {
      // 16 levels with linear filtering between them: within half a level.
      pool_test::expectNear(got, in.rgba, 8.5, "identity table");
    }
  }
}

Px s90Edge(const Picture& in, const Picture& lut, float u, float v, float e) {
  float m[3][3];
  Px centre;
  for (int i = -1; i <= 1; ++i) {
    for (int j = -1; j <= 1; ++j) {
      const Px g = lookUp(in, lut, u + i / 512.0f, v + j / 512.0f, e);
      // The edge filter works on the length of the graded colour, not on its luma. The first index
      // of m follows x and the second y.
      m[i + 1][j + 1] = std::sqrt(g.r * g.r + g.g * g.g + g.b * g.b);
      if (i == 0 && j == 0) centre = g;
    }
  }
  const float w[3] = {1, 2, 1};
  float dx = 0, dy = 0;
  for (int k = 0; k < 3; ++k) {
    dx += w[k] * (m[0][k] - m[2][k]);
    dy += w[k] * (m[k][0] - m[k][2]);
  }
  // The gradients enter to the fourth power under the root, so the glow grows with the square of
  // the contrast: doubling dx alone makes it four times as strong.
  const float edge = 0.5f * std::sqrt(dx * dx * dx * dx + dy * dy * dy * dy) * 0.1f;
  return Px{centre.r * 0.9f + edge, centre.g * 0.9f + edge, centre.b * 0.9f + edge, 1};
}

TEST_F(PoolLookupTvTest, S90GradesWithAnEdgeGlowAndAFixedFringe) {
  // Picture steps larger than the edge pass's 1/512 make the edge term show.
  const Picture in = pool_test::gradient(6, 6, false);
  // Intensity 0 switches off the grading but not the 0.9 dimming, the edge glow or the fringe, so
  // that case is still compared with the reference and not with the input.
  const struct {
    const char* key;
    float e;
  } cases[] = {{nullptr, 1.0f}, {"0.4", 0.4f}, {"0", 0.0f}};
  for (const auto& c : cases) {
    MemberRun run("90s");
    Params params = {{"lut_map", grade().path}};
    if (c.key != nullptr) params.push_back({"intensity", c.key});
    const std::vector<uint8_t> got = run.draw(in, 4000, &params);
    const auto want = reference(6, 6, [&](float u, float v) {
      // The whole edge pass is evaluated at three places and one channel kept from each. As u is
      // scaled and not shifted, the fringe grows from nothing at u = 0 to 0.01 at u = 1.
      return Px{s90Edge(in, grade().picture, 0.99f * u, v, c.e).r,
                s90Edge(in, grade().picture, u, v, c.e).g,
                s90Edge(in, grade().picture, 1.01f * u, v, c.e).b, 1};
    });
    pool_test::expectNear(got, want, 1.5, c.key ? c.key : "absent");
  }
}

TEST_F(PoolLookupTvTest, LookupMembersPassTheInputThroughWithoutTheirPicture) {
  const Picture in = pool_test::gradient(4, 4, false);
  for (const char* name : {"90s", "luxiangdai", "distorted_tv", "effect_noise", "effect_tv"}) {
    MemberRun run(name);
    // Here the key is given but names a file that cannot be loaded, and the input must come back
    // byte for byte. Leaving the key out altogether is a different case, tested below.
    const Params missing = {{"lut_map", std::string(TYX_BIN_DIR) + "/pool_work/none.ppm"}};
    EXPECT_EQ(run.draw(in, 100, &missing), in.rgba) << name;
  }
}

TEST_F(PoolLookupTvTest, LuxiangdaiWithoutAPictureKeySamplesOpaqueBlack) {
  // Never given "lut_map": enabled, sampling texture name 0, which reads as
  // opaque black; the result keeps the input's alpha.
  const Picture in = pool_test::gradient(4, 4, false);
  MemberRun run("luxiangdai");
  const std::vector<uint8_t> got = run.draw(in, 0, nullptr);
  for (size_t i = 0; i < got.size(); i += 4) {
    EXPECT_EQ(got[i] + got[i + 1] + got[i + 2], 0) << "pixel " << i / 4;
    EXPECT_EQ(got[i + 3], in.rgba[i + 3]) << "pixel " << i / 4;
  }
}

// GLSL's simplex noise in the same steps, in float.
float mod289(float x) { return x - std::floor(x * (1.0f / 289.0f)) * 289.0f; }
// The argument can reach about 288 + 288 + 1 = 577, for which the product is some 11.3 million.
// That is below 2^24, so float still holds it exactly; larger arguments would lose the low digits
// the hash depends on.
float permute(float x) { return mod289(((x * 34.0f) + 1.0f) * x); }

float snoise(float vx, float vy) {
  const float C[4] = {0.211324865405187f, 0.366025403784439f, -0.577350269189626f,
                      0.024390243902439f};
  // C[1] skews the plane so that the triangles become halves of unit squares, and C[0] turns the
  // cell corner back. C[2] is 2 * C[0] - 1, the offset to the third corner.
  const float s = (vx + vy) * C[1];
  float ix = std::floor(vx + s), iy = std::floor(vy + s);
  const float t = (ix + iy) * C[0];
  const float x0 = vx - ix + t, y0 = vy - iy + t;
  const float i1x = x0 > y0 ? 1.0f : 0.0f, i1y = x0 > y0 ? 0.0f : 1.0f;
  const float x1 = x0 + C[0] - i1x, y1 = y0 + C[0] - i1y;
  const float x2 = x0 + C[2], y2 = y0 + C[2];
  // The cell indices are reduced before they are hashed, which keeps the products in permute
  // small.
  ix = mod289(ix);
  iy = mod289(iy);
  const float py[3] = {permute(iy + 0), permute(iy + i1y), permute(iy + 1)};
  const float p[3] = {permute(py[0] + ix + 0), permute(py[1] + ix + i1x), permute(py[2] + ix + 1)};
  const float xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
  float sum = 0;
  for (int k = 0; k < 3; ++k) {
    // A corner contributes nothing beyond a squared distance of 0.5, and the fourth power lets it
    // fade out smoothly towards that limit.
    float m = std::max(0.5f - (xs[k] * xs[k] + ys[k] * ys[k]), 0.0f);
    m = m * m;
    m = m * m;
    const float x = 2.0f * fract(p[k] * C[3]) - 1.0f;
    const float h = std::abs(x) - 0.5f;
    const float a0 = x - std::floor(x + 0.5f);
    m *= 1.79284291400159f - 0.85373472095314f * (a0 * a0 + h * h);
    sum += m * (a0 * xs[k] + h * ys[k]);
  }
  return 130.0f * sum;
}

TEST_F(PoolLookupTvTest, DistortedTvRollsGradesAndAddsOneStaticToEveryChannel) {
  // The static samples the noise at coordinates near 10^7, raised there by
  // pow, whose last bits differ between the GPU and here; so the picture is
  // compared without it, and the difference must be one value common to the
  // three channels, within what the static can add.
  const Picture in = pool_test::gradient(8, 8, false);
  for (int t : {0, 700, 1500, 2900}) {
    MemberRun run("distorted_tv");
    const Params params = {{"lut_map", grade().path}};
    const std::vector<uint8_t> got = run.draw(in, t, &params);
    const float p = progressAt(t, 3000);
    const auto want = reference(8, 8, [&](float u, float v) {
      const float fuzz = snoise(p * 15, v * 80) * 0.003f + snoise(p * 1, v * 25) * 0.004f;
      const float x = u + fuzz * 0.2f;
      // These three are switches, 0 or 1 for the whole frame, since their noise depends on p
      // alone. The first lets the picture roll; the jump of 0.3 needs both jerk values at 1. mod
      // then brings the row back into the picture.
      const float on = snoise(p * 0.2f, 8) > 0.4f ? 1.0f : 0.0f;
      const float jerk = snoise(p * 1.5f, 5) > 0.6f ? 1.0f : 0.0f;
      const float jerk2 = snoise(p * 5.5f, 5) > 0.2f ? 1.0f : 0.0f;
      const float y = mod(v + std::abs(std::sin(p) * 4) * on + jerk * jerk2 * 0.3f, 1.0f);
      const float scan = std::sin(v * 800) * 0.04f * 0.3f;
      return Px{lookUp(in, grade().picture, x - 0.003f, y, 0.3f).r - scan,
                lookUp(in, grade().picture, x, y, 0.3f).g - scan,
                lookUp(in, grade().picture, x + 0.003f, y, 0.3f).b - scan, 1};
    });
    // Strength at most 4, weights 0.03 + 0.0375 + 0.03, intensity 0.3.
    const double most = 4 * 0.0975 * 0.3 * 255 + 1.5;
    // The bound comes to 4 * 0.0975 * 0.3 * 255 = 29.8 steps plus 1.5 for rounding. As the static
    // can only brighten, the lower limit is the rounding alone, and the spread between channels
    // shows that all three got the same amount.
    for (size_t px = 0; px < got.size() / 4; ++px) {
      const double r = got[px * 4] - want[px * 4];
      const double g = got[px * 4 + 1] - want[px * 4 + 1];
      const double b = got[px * 4 + 2] - want[px * 4 + 2];
      EXPECT_GE(std::min({r, g, b}), -1.5) << "t=" << t << " pixel " << px;
      EXPECT_LE(std::max({r, g, b}), most) << "t=" << t << " pixel " << px;
      EXPECT_LE(std::max({r, g, b}) - std::min({r, g, b}), 2.5) << "t=" << t << " pixel " << px;
      EXPECT_EQ(got[px * 4 + 3], 255);
    }
  }
}

// The tape noise with a one-colour noise picture `n`.
Px noiseReference(const Picture& in, Px n, float e, float p, float u0, float v0) {
  const float wave = lerp(2, 15, e);
  float speed = lerp(0.1f, 2, e);
  // Above 1 this squares the speed: intensity 0.5 gives 1.05 and then about 1.10, intensity 1
  // gives 2 and then 4.
  if (speed > 1) speed = speed * ((speed - 1) / (2 - 1) + 1);
  const float time = static_cast<float>(6.28 * p) * 100;
  float ux = u0, uy = v0;
  // Noise of 0.5 causes no shift. Black noise at intensity 1 gives -0.5 / 320 * (15 + 2), about
  // -0.027, the shift used in the last part of the noise test.
  ux += (n.r - 0.5f) / 320 * wave;
  ux += (n.r - 0.5f) / 320 * 2;
  const float phase =
      smoothstep(0.9f, 0.96f, std::sin(uy * 8 - (time * speed + 0.14f * n.r) * 3.14159265f * 1.2f));
  const float cnoise = smoothstep(0.3f, 1.0f, n.r);
  ux -= phase * cnoise / 320 * 8;
  const float sw = 1 - smoothstep(0, 6.0f / 240, uy);
  uy += sw * 0.3f;
  ux += sw * ((n.r - 0.5f) / 320 * 24);
  float c[3] = {0.1f, 0.1f, 0.1f};
  if (std::abs(ux - 0.5f) < 0.5f && std::abs(uy - 0.5f) < 0.5f) {
    const Px a = in.input(ux, uy);
    // Luma comes from the pixel's own place but the colour part from 3/320 further left, so
    // colours bleed sideways while outlines stay put.
    const Px s = in.input(ux - 3.0f / 320, uy);
    const float y = a.r * 0.299f + a.g * 0.587f + a.b * 0.114f;
    const float i = s.r * 0.596f - s.g * 0.274f - s.b * 0.322f;
    const float q = s.r * 0.211f - s.g * 0.523f + s.b * 0.312f;
    c[0] = y + 0.956f * i + 0.621f * q;
    c[1] = y - 0.272f * i - 0.647f * q;
    c[2] = y - 1.106f * i + 1.703f * q;
  }
  // A one-colour picture never has nb < na: no crease noise.
  const float g[3] = {c[1], c[2], c[0]};
  for (int k = 0; k < 3; ++k) c[k] = c[k] + (g[k] - c[k]) * sw * 0.4f;
  const float lift = 1 + 0.1f * smoothstep(0.4f, 0.6f, n.r);
  const float ch[3] = {n.r, n.g, n.b};
  // Black noise leaves the factor at 0.9, so the grey of 0.1 becomes 0.09, or 23 as a byte.
  for (int k = 0; k < 3; ++k) c[k] = clamp01(c[k] * lift * (0.9f + 0.1f * ch[k]));
  return Px{c[0], c[1], c[2], 1};
}

TEST_F(PoolLookupTvTest, NoiseWobblesBleedsAndPaintsThePushedOutAreaGrey) {
  const Picture in = pool_test::gradient(16, 12, false);
  const struct {
    uint8_t r, g, b;
    const char* key;
    float e;
    int t;
  } cases[] = {{128, 128, 128, nullptr, 0.1f, 0},
               {255, 60, 200, nullptr, 0.1f, 40},
               {255, 255, 255, "0.8", 0.8f, 90},
               {20, 200, 90, "1", 1.0f, 300},
               {230, 40, 40, "0.5", 0.5f, 1000}};
  for (const auto& c : cases) {
    // With a single texel, lookups return the same colour wherever the member samples, so the
    // reference needs just n. The file name carries red and green only, so cases must differ in
    // one of those.
    const Picture noise = pool_test::flat(1, 1, c.r, c.g, c.b);
    const std::string name = "noise_" + std::to_string(c.r) + "_" + std::to_string(c.g) + ".ppm";
    MemberRun run("effect_noise");
    Params params = {{"lut_map", pool_test::writePpm(name, noise)}};
    if (c.key != nullptr) params.push_back({"intensity", c.key});
    const std::vector<uint8_t> got = run.draw(in, c.t, &params);
    const Px n = noise.texel(0, 0);
    const float p = progressAt(c.t, 9000);
    const auto want =
        reference(16, 12, [&](float u, float v) { return noiseReference(in, n, c.e, p, u, v); });
    pool_test::expectNear(got, want, 1.5, name + " t=" + std::to_string(c.t));
  }
  // A black noise picture at intensity 1 shifts everything 0.027 left: the
  // first column of 40 is pushed out of the frame and painted 0.1 times the
  // noise's 0.9.
  const Picture wide = pool_test::gradient(40, 4, false);
  MemberRun run("effect_noise");
  const Params black = {
      {"lut_map", pool_test::writePpm("noise_black.ppm", pool_test::flat(1, 1, 0, 0, 0))},
      {"intensity", "1"}};
  const std::vector<uint8_t> got = run.draw(wide, 0, &black);
  // Column 0 has its centre at 0.0125 and is shifted to about -0.014, outside the frame. Column 1
  // goes from 0.0375 to about 0.011 and still shows the picture.
  for (int y = 1; y < 4; ++y) {
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[y * 40 * 4 + ch], 23, 1) << "row " << y;
    const uint8_t* second = &got[(y * 40 + 1) * 4];
    EXPECT_GT(
        std::max({std::abs(second[0] - 23), std::abs(second[1] - 23), std::abs(second[2] - 23)}), 5)
        << "the second column shows the picture, row " << y;
  }
}

TEST_F(PoolLookupTvTest, TvRollsACurvedPictureWithScanBands) {
  const Picture in = pool_test::gradient(12, 10, false);
  const struct {
    const char* key;
    float e;
    int t;
  } cases[] = {{nullptr, 0.1f, 0}, {"0.5", 0.5f, 20}, {"1", 1.0f, 45}, {"0.3", 0.3f, 130}};
  for (const auto& c : cases) {
    MemberRun run("effect_tv");
    Params params = {{"lut_map", grade().path}};
    if (c.key != nullptr) params.push_back({"intensity", c.key});
    const std::vector<uint8_t> got = run.draw(in, c.t, &params);
    const float t = static_cast<float>(6.28 * progressAt(c.t, 9000)) * 100;
    auto on = [&](float a, float b, float cc) {
      return std::sin(t + a * std::cos(t * b)) < cc ? 0.0f : 1.0f;
    };
    const auto want = reference(12, 10, [&](float u, float v) {
      const float yStep = lerp(40, 10, c.e), warp = lerp(50, 10, c.e);
      float vx = u - 0.5f, vy = v - 0.5f;
      // This equals 1 + 2.4 * vx * vx * vy * vy: no change on the two centre lines, and 1.15 at a
      // corner, where the samples therefore fall outside the picture.
      const float k = 1.2f * (1 / 1.2f + 2 * vx * vx * vy * vy);
      const float sx = vx * k + 0.5f, sy = vy * k + 0.5f;
      // The sideways warp is strongest where sy meets the rolling line and fades with distance: at
      // roll 0.5 the window is 1/6.
      const float roll = sy - mod(t / 4, 1);
      const float window = 1 / (1 + 20 * roll * roll);
      const float lx =
          sx + std::sin(sy * 10 + t) / warp * on(4, 4, 0.3f) * (1 + std::cos(t * 80)) * window;
      const float shift =
          0.4f * on(2, 3, 0.9f) *
          (std::sin(t) * std::sin(t * 20) + (0.5f + 0.1f * std::sin(t * 200) * std::cos(t)));
      const float ly = mod(sy + shift, 1);
      Px video = in.input(lx, ly);
      const float a = 3 + 0.3f * std::sin(t + 5 * std::cos(t * 5));
      video = video * ((1 - a * (sy - 0.5f) * (sy - 0.5f)) * (1 - a * (sx - 0.5f) * (sx - 0.5f)));
      video = video * ((12 + mod(sy * yStep + t, 1)) / 13);
      return Px{video.r, video.g, video.b, 1};
    });
    pool_test::expectNear(got, want, 1.5, "t=" + std::to_string(c.t));
  }
}

// `signal` in -1..1 places the per-pixel grain N2 within its range -0.16..0.16.
Px coldbergReference(const Picture& in, float p, float u, float v, pool_test::ModFunction m,
                     float signal) {
  auto n1 = [&](float i, float s) { return pool_test::grain(m(i, 1), m(p * s, 1), p, m) * 32; };
  // Pulls a point towards the centre in place. k is worked out before either coordinate changes,
  // as both must use the same distance.
  auto curve = [](float& x, float& y, float q) {
    const float k = (1 - std::hypot(x - 0.5f, y - 0.5f)) * q;
    x += (0.5f - x) * k;
    y += (0.5f - y) * k;
  };
  // The arguments are constants, so q is one value for the frame; the wobble in the next line
  // varies with the row.
  const float q = n1(0.01f, 0.01f);
  float wx = u + n1(v * 0.1f, 0.1f) * 0.02f, wy = v;
  curve(wx, wy, 0.3f);
  float bx = u, by = v;
  curve(bx, by, 0.3f);
  const float s = (n1(0.5f, 0.001f) - 0.5f) / 500;
  wy = m(wy + p * (0.01f + s), 1);
  const float a = (100.0f / 180) * 3.14159f;
  // The sine changes sign with the angle and the cosine does not, so red and blue are read about
  // 0.01 to either side of green, both shifted equally in y.
  float col[4] = {in.input(wx + std::sin(a) * 0.01f, wy + std::cos(a) * 0.01f).r,
                  in.input(wx, wy).g,
                  in.input(wx + std::sin(-a) * 0.01f, wy + std::cos(-a) * 0.01f).b, 1};
  const float noise = 0.16f * signal;
  const float s2 = n1(0, 0.001f) / 500;
  const float y = m(p * (-0.2f + s2), 1);
  // d is 1 on the moving bar and 0 from a distance of 0.1 on. It lowers the exponent below from 1
  // to 1/5, which brightens the bar.
  const float d = 1 - clampf(std::abs(by - y), 0, 0.1f) / 0.1f;
  const float tint[4] = {1 / 0.9f, 1 / 0.7f, 1 / 1.2f, 1};
  const float scan = std::abs(std::sin(v * 3.14159f * 120));
  const float x = clamp01(1 - std::hypot(u - 0.5f, v - 0.5f) * 1.5f);
  const float e3 = std::exp(-3.0f);
  // The logarithmic curve is scaled to its ends: x = 0 gives -3 + 3 = 0 and x = 1 gives 1.
  const float vignette = (std::log((3 - e3) * x + e3) + 3) / (std::log(3.0f) + 3);
  for (float& ch : col) {
    ch = ch * (1 - 0.8f * q) + 0.8f * q * noise;
    // The noise can push a channel below zero, and pow of a negative base with a fractional
    // exponent is NaN, hence the max.
    ch = std::pow(std::max(ch, 0.0f), 1 / (1 + 4 * d));
  }
  for (int k = 0; k < 4; ++k) col[k] = std::pow(col[k], tint[k]) * scan * vignette;
  return Px{col[0], col[1], col[2], col[3]};
}

TEST_F(PoolLookupTvTest, ColdbergTvScansTintsAndDarkensTheCorners) {
  // Seven rows: on ten, every pixel centre would sit on a scan line's zero.
  const Picture in = pool_test::gradient(9, 7, false);
  // The grain's last bits depend on how the shader compiler rounds its
  // products. The frame-wide grain values must match one way of computing
  // them; the per-pixel grain (at most 0.16 of 0.8 q) is only bounded: each
  // channel must lie between the results for its lowest and highest value.
  for (int t : {0, 617, 1313, 1999}) {
    MemberRun run("coldberg_tv");
    const std::vector<uint8_t> got = run.draw(in, t, nullptr);
    const float p = progressAt(t, 2000);
    double worst = 1e9;
    for (pool_test::ModFunction m : pool_test::modVariants()) {
      const auto low = reference(
          9, 7, [&](float u, float v) { return coldbergReference(in, p, u, v, m, -1.0f); });
      const auto high = reference(
          9, 7, [&](float u, float v) { return coldbergReference(in, p, u, v, m, 1.0f); });
      double outside = 0;
      for (size_t i = 0; i < got.size(); ++i) {
        // low and high are results for the two ends of the grain, not a sorted pair: a negative q
        // swaps them, so the order is settled per channel.
        const double lo = std::min(low[i], high[i]), hi = std::max(low[i], high[i]);
        // Both differences are negative while a byte lies inside its range, so outside stays 0.
        // Otherwise it keeps the largest miss of the frame, and worst the smallest such miss over
        // the variants: one variant has to fit the whole picture.
        outside = std::max({outside, lo - got[i], got[i] - hi});
      }
      worst = std::min(worst, outside);
    }
    EXPECT_LE(worst, 1.5) << "t=" << t;
    EXPECT_LT(got[3], 255) << "the corner's alpha is darkened like its colour";
  }
}

}  // namespace
