// Particle and light members against CPU references of their snippets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>
#include <string>

#include "module/render/filters/pool/tyx_pool_particles.h"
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

// The reference tests recompute a member's snippet in floats on the CPU and compare bytes with the
// drawn result, within a tolerance where rounding differs. Formulas and constants here must change
// together with the snippet they mirror.
class PoolParticlesTest : public pool_test::PoolTest {};

// Null leaves the key out, so the member runs on its default; that is a different case from
// passing "0".
Params intensity(const char* value) {
  Params p;
  if (value != nullptr) p.push_back({"intensity", value});
  return p;
}

std::string label(const char* key, int t) {
  return std::string(key ? key : "absent") + " t=" + std::to_string(t);
}

// The flake value of the nearest layer with a flake at (u, v).
float snowFlake(float e, float time, float w, float h, float uu, float vv) {
  const float depth = 0.3f;
  const float size = lerp(0.001f, 0.05f, e);
  const float wd = lerp(0.001f, 0.99f, e);
  float speed = lerp(0.1f, 1.1f, e);
  // Above 0.6 the speed is multiplied by a factor growing from 1 to 3, so there is no jump at the
  // threshold: intensity 0.7 gives 0.8 * 1.8 = 1.44, and intensity 1 gives 1.1 * 3 = 3.3.
  if (speed > 0.6f) speed = speed * (2 * (speed - 0.6f) / (1.1f - 0.6f) + 1);
  const float M[3][3] = {
      {13.32f, 23.51f, 21.71f}, {21.12f, 28.73f, 11.93f}, {21.81f, 14.72f, 61.39f}};  // columns
  // Flips v and scales it by h/w, so the flake cells are square on pictures of other shapes.
  const float ux = uu, uy = (h / w) * (1 - vv);
  // Moves the sharpest layer. The edge below is narrowest, 0.005, where i equals 5 + dof, and
  // reaches its widest, 0.055, two layers away.
  const float dof = 5 * std::sin(time * 0.1f);
  for (int i = 0; i < 30; ++i) {
    // Later layers are scaled up more, which makes their cells and flakes smaller: the factor is 1
    // at layer 0 and 9.7 at layer 29.
    float qx = ux * (1 + i * depth), qy = uy * (1 + i * depth);
    const float x = speed * time / (1 + i * depth * 0.03f);
    // The sideways slant uses qy before the fall is added to it. In the other order the flakes
    // would also drift sideways as time passes.
    qx += qy * (wd * fract(i * 7.23f) - wd * 0.5f);
    qy += x;
    // The cell's whole coordinates and the layer number seed the hash, so all points of a cell
    // agree on its flake.
    const float n[3] = {std::floor(qx), std::floor(qy), 31.18f + i};
    float m[3], r[3];
    for (int k = 0; k < 3; ++k) m[k] = std::floor(n[k]) * 0.01f + fract(n[k]);
    for (int k = 0; k < 3; ++k) {
      // M is stored by columns, as in GLSL, so this sum is the matrix times the vector.
      const float mm = M[0][k] * m[0] + M[1][k] * m[1] + M[2][k] * m[2];
      // Dividing by a fraction that can be close to zero magnifies tiny rounding differences.
      r[k] = fract((3.14159f + m[k]) / fract(mm));
    }
    // Distance from a flake centre that the hash moves up to 0.45 off the cell's middle. The small
    // second term roughens the outline.
    const float sx =
        std::abs(fract(qx) - 0.5f + 0.9f * r[0] - 0.45f) + 0.01f * std::abs(2 * fract(10 * qy) - 1);
    const float sy = std::abs(fract(qy - std::floor(x)) - 0.5f + 0.9f * r[1] - 0.45f) +
                     0.01f * std::abs(2 * fract(10 * qx) - 1);
    const float d = 0.6f * std::max(sx - sy, sx + sy) + std::max(sx, sy) - size;
    const float edge = 0.005f + 0.05f * std::min(0.5f * std::abs(i - 5 - dof), 1.0f);
    const float f = 1 - smoothstep(-edge, edge, d);
    // Returning at the first hit is what makes the nearest layer win. The flake's brightness is
    // its own hash value, slightly dimmed with depth.
    if (f > 0 && r[0] > 0) return f * (r[0] / (1 + 0.02f * i * depth));
  }
  return 0;
}

TEST_F(PoolParticlesTest, SnowAddsTheNearestFlakeToEveryChannel) {
  // The flakes come from hashes of products near 10^3 whose last bits differ
  // between the GPU and here, so a pixel may find its flake in another
  // layer. Every pixel must add one value to its three channels, opaque;
  // and most pixels must match the reference.
  const Picture in = pool_test::gradient(24, 16);
  // The number e must equal what the key parses to; for the absent key it is the member's default,
  // 0.
  const struct {
    const char* key;
    float e;
    int t;
  } cases[] = {{nullptr, 0.0f, 0}, {"0", 0.0f, 700}, {"0.5", 0.5f, 300}, {"1", 1.0f, 1900}};
  for (const auto& c : cases) {
    MemberRun run("effect_particle_snow");
    const Params params = intensity(c.key);
    const std::vector<uint8_t> got = run.draw(in, c.t, &params);
    const float time = static_cast<float>(6.28 * progressAt(c.t, 2000));
    const auto want = reference(24, 16, [&](float u, float v) {
      const Px p = in.input(u, v);
      const float f = snowFlake(c.e, time, 24, 16, u, v);
      return Px{p.r + f, p.g + f, p.b + f, 1};
    });
    int matching = 0, flaked = 0;
    for (size_t px = 0; px < got.size() / 4; ++px) {
      int diff[3];
      bool same = true;
      for (int ch = 0; ch < 3; ++ch) {
        diff[ch] = got[px * 4 + ch] - in.rgba[px * 4 + ch];
        same = same && std::abs(got[px * 4 + ch] - want[px * 4 + ch]) <= 1;
      }
      EXPECT_GE(std::min({diff[0], diff[1], diff[2]}), 0) << label(c.key, c.t) << " pixel " << px;
      // The range ends before alpha, which is 255 and would mark all pixels as saturated. A
      // clipped channel shows less than was added: 250 plus 20 reads as a gain of 5, so the
      // equal-gain check is skipped for such pixels.
      const bool saturated = *std::max_element(&got[px * 4], &got[px * 4 + 3]) == 255;
      if (!saturated) {
        EXPECT_LE(std::max({diff[0], diff[1], diff[2]}) - std::min({diff[0], diff[1], diff[2]}), 1)
            << label(c.key, c.t) << " pixel " << px;
      }
      EXPECT_EQ(got[px * 4 + 3], 255);
      matching += same ? 1 : 0;
      // A gain of one step may be rounding, so a flake counts from two steps up.
      flaked += diff[1] > 1 ? 1 : 0;
    }
    // Nine tenths of 384 pixels, in integer arithmetic: at least 345 must match.
    EXPECT_GE(matching, 24 * 16 * 9 / 10) << label(c.key, c.t);
    EXPECT_GT(flaked, 0) << label(c.key, c.t) << ": flakes even at intensity 0";
  }
}

// 250 and 2250 lie one 2000 period apart and must match exactly. 1250 is half a period away and
// guards against a picture that never moves.
TEST_F(PoolParticlesTest, SnowRestartsItsFallEveryPeriod) {
  const Picture in = pool_test::gradient(16, 16);
  const Params params = intensity("0.7");
  MemberRun run("effect_particle_snow");
  const std::vector<uint8_t> first = run.draw(in, 250, &params);
  EXPECT_EQ(run.draw(in, 2250, &params), first);
  EXPECT_NE(run.draw(in, 1250, &params), first);
}

// Two bursts of the firework in colour `col`.
Px fireworkReference(const Picture& in, const float* col, float p, float u0, float v0) {
  auto hash = [](float x, float* out) {
    float a[3] = {fract(x * 0.1031f), fract(x * 0.11369f), fract(x * 0.13787f)};
    const float d = a[0] * (a[1] + 12.59f) + a[1] * (a[2] + 12.59f) + a[2] * (a[0] + 12.59f);
    for (float& k : a) k += d;
    out[0] = fract((a[0] + a[1]) * a[2]);
    out[1] = fract((a[0] + a[2]) * a[1]);
    out[2] = fract((a[1] + a[2]) * a[0]);
  };
  auto band = [](float x, float y, float z, float w) {
    // A window over w with soft sides: it rises around x and falls around y, each over a width of
    // 2z. With 0.6, 1 and 0.1 it opens between 0.5 and 0.7 and is half closed again at 1.
    return smoothstep(x - z, x + z, w) * (1 - smoothstep(y - z, y + z, w));
  };
  const float w = static_cast<float>(in.width), h = static_cast<float>(in.height);
  const float ratio = w / h;
  const float ux = (u0 - 0.5f) * ratio, uy = 1 - v0;
  // One period spans two units of t, from 8 to 10, so each of the two bursts starts afresh twice
  // per period.
  const float t = p * 2 + 8;
  float sum = 0;
  for (int i = 0; i < 2; ++i) {
    // The fraction in the offset keeps the bursts out of step. At p = 0 the first has age 0, while
    // the second has id 1242 and age about 0.45.
    float et = t + i * 1234.45235f;
    // The whole part names the burst and seeds its centre and particles; the remainder is its age
    // from 0 to 1.
    const float id = std::floor(et);
    et -= id;
    float c[3];
    hash(id, c);
    c[0] = (c[0] - 0.5f) * ratio * 0.85f;
    c[1] = c[1] / 2;
    float en[3];
    hash(id * 23.45f, en);
    for (int j = 0; j < 20; ++j) {
      float nn[3];
      hash(j + id * 1.23f, nn);
      for (float& k : nn) k -= 0.5f;
      const float sx = c[0], sy = c[1] + et * et * 0.1f;
      // Normalises the random direction; the reach, 0.1 + 0.2 * nn[2], then lies between 0 and
      // 0.2.
      const float len = std::hypot(nn[0], nn[1]);
      const float ex = sx + nn[0] / len * (0.1f + 0.2f * nn[2]);
      const float ey = sy + nn[1] / len * (0.1f + 0.2f * nn[2]);
      // Fast at first, then slowing: age 0.5 already gives 0.75 of the way.
      const float pt = 1 - (et - 1) * (et - 1);
      const float px = c[0] + (ex - c[0]) * pt, py = c[1] + (ey - c[1]) * pt;
      // Shrinks from 0.01 to 0.005 during the first tenth of the way, then fades to nothing at the
      // end.
      float size = lerp(0.01f, 0.005f, smoothstep(0, 0.1f, pt)) * (1 - smoothstep(0.1f, 1, pt));
      const float sparkle = std::pow(std::abs(std::sin((pt + nn[2]) * 100) * 0.5f + 0.5f),
                                     en[0] * en[0] * en[0] * 50) *
                            0.01f;
      size += sparkle * band(0.6f, 1, 0.1f, et);
      const float dx = ux - px, dy = uy - py;
      sum += size * size / (dx * dx + dy * dy);
    }
  }
  const Px base = in.input(u0, v0);
  // The coloured light is clamped before the picture is added, so one very bright particle
  // contributes at most 1 per channel.
  return Px{clamp01(col[0] * sum) + base.r, clamp01(col[1] * sum) + base.g,
            clamp01(col[2] * sum) + base.b, 1};
}

TEST_F(PoolParticlesTest, FireworkBurstsInTheColourDrawnForTheFrame) {
  // Darker, so that the bursts do not saturate the sum.
  Picture in = pool_test::gradient(16, 12);
  for (size_t i = 0; i < in.rgba.size(); ++i) {
    // Every fourth byte is alpha and keeps its value.
    if (i % 4 != 3) in.rgba[i] = static_cast<uint8_t>(in.rgba[i] / 3);
  }
  for (int t : {0, 550, 1100, 2000}) {
    MemberRun run("effect_firework");
    const unsigned seed = 1234u + static_cast<unsigned>(t);
    // Seeded after the member is built, because building one reseeds the generator. The first
    // number is peeked at to learn the colour, then the seed is set again so that the draw
    // receives that same number.
    std::srand(seed);
    const int k = std::rand() % 6;
    std::srand(seed);
    const Params params = intensity("0.9");
    const std::vector<uint8_t> got = run.draw(in, t, &params);
    auto* member = static_cast<EffectPoolStream::FireWork_Effect*>(run.effect());
    float col[3];
    for (int ch = 0; ch < 3; ++ch) {
      col[ch] = EffectPoolStream::FireWork_Effect::kColours[k][ch] / 255.0f;
      // Exposes the drawn colour directly, so a wrong table row is told apart from a wrong burst
      // shape.
      EXPECT_FLOAT_EQ(member->colour()[ch], col[ch]);
    }
    const float p = progressAt(t, 2200);
    const auto want =
        reference(16, 12, [&](float u, float v) { return fireworkReference(in, col, p, u, v); });
    // Near a particle its light grows with the inverse square of the
    // distance, which magnifies the hash's last bits (fractions of products
    // near 10^3): a stated tolerance of 3.5/255.
    pool_test::expectNear(got, want, 3.5, "t=" + std::to_string(t));
  }
}

TEST_F(PoolParticlesTest, FireworkDrawsOnlyTableColoursAndIgnoresItsIntensity) {
  const Picture in = pool_test::gradient(8, 8);
  MemberRun run("effect_firework");
  auto* member = static_cast<EffectPoolStream::FireWork_Effect*>(run.effect());
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(member->colour()[ch], 1.0f) << "before the first draw";
  std::set<int> seen;
  for (int frame = 0; frame < 40; ++frame) {
    // The time stays fixed, so a change of colour can come only from the random draw.
    run.draw(in, 300, nullptr);
    int found = -1;
    for (int k = 0; k < 6; ++k) {
      bool same = true;
      for (int ch = 0; ch < 3; ++ch) {
        // Exact comparison of floats works as long as the member computes the same division by
        // 255.0f.
        same = same &&
               member->colour()[ch] == EffectPoolStream::FireWork_Effect::kColours[k][ch] / 255.0f;
      }
      if (same) found = k;
    }
    ASSERT_GE(found, 0) << "frame " << frame;
    seen.insert(found);
  }
  EXPECT_GT(seen.size(), 1u) << "the colour changes from frame to frame";
  // Both members are built before either seeding, since a constructor running in between would
  // replace the seed. Equal seeds give equal colours and leave intensity as the only difference.
  MemberRun a("effect_firework");
  MemberRun b("effect_firework");
  const Params low = intensity("0"), high = intensity("1");
  std::srand(7);
  const std::vector<uint8_t> first = a.draw(in, 700, &low);
  std::srand(7);
  EXPECT_EQ(b.draw(in, 700, &high), first);
}

// Without reseeding, a and b would be successive numbers of one sequence. Their equality shows
// that construction sets the seed again, to the same value within a second.
TEST_F(PoolParticlesTest, FireworksBuiltInOneSecondReseedTheGeneratorAlike) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t before = std::time(nullptr);
    std::unique_ptr<TYXBaseEffect> first(EffectPoolStream::createPoolEffect("effect_firework"));
    const int a = std::rand();
    std::unique_ptr<TYXBaseEffect> second(EffectPoolStream::createPoolEffect("effect_firework"));
    const int b = std::rand();
    // If the clock ticked, the seeds may differ, so the attempt proves nothing and is repeated, up
    // to three in total.
    if (std::time(nullptr) != before) continue;  // a second boundary in between
    EXPECT_EQ(a, b);
    return;
  }
  ADD_FAILURE() << "no attempt stayed within one second";
}

TEST_F(PoolParticlesTest, FlashScreensSixFlaresInEightBitSteps) {
  // Wide, tall and square pictures exercise both sides of the aspect branch; 2399 is the last
  // millisecond of the 2400 period.
  const struct {
    int width, height;
    const char* key;
    float e;
    int t;
  } cases[] = {{12, 8, nullptr, 0.1f, 0},
               {12, 8, "0.5", 0.5f, 900},
               {8, 12, "1", 1.0f, 1800},
               {10, 10, "0.2", 0.2f, 2399}};
  for (const auto& c : cases) {
    const Picture in = pool_test::gradient(c.width, c.height);
    MemberRun run("effect_flash");
    const Params params = intensity(c.key);
    const std::vector<uint8_t> got = run.draw(in, c.t, &params);
    const float p = progressAt(c.t, 2400);
    const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
    const auto want = reference(c.width, c.height, [&](float u, float v) {
      const float during = lerp(1.1f, 2.2f, c.e);
      // Each sweep runs t from 0 to a quarter turn and restarts. At 1800 with intensity 1, p is
      // 0.75 and 0.75 * 2.2 = 1.65, so the second sweep is 0.65 done.
      const float t = fract(p * during) * 3.1415926f / 2;
      const float size = lerp(0.33f, 0.17f, c.e);
      const float px = (u - 0.5f) * 2, py = (v - 0.5f) * 2;
      // A flare starts at (vx, vy) and travels by (xf, yf) as sin(t) goes to 1: the first goes
      // from (3.3, 3.2) to (-1.7, -0.8), where the picture spans -1 to 1.
      auto flare = [&](float vx, float vy, float xf, float yf) {
        float xx = px - (std::sin(t) * xf + vx);
        float yy = py - (std::sin(t) * yf + vy);
        // Shrinks the shorter side's axis so the flares stay round; a square picture takes the
        // else branch with a factor of 1.
        if (w > h) {
          yy *= h / w;
        } else {
          xx *= w / h;
        }
        return size / std::sqrt(xx * xx + yy * yy);
      };
      const float d[3] = {
          clamp01((flare(3.3f, 3.2f, -5.0f, -4.0f) + flare(3.9f, 3.0f, -3.0f, -4.5f)) * 0.9f),
          clamp01((flare(5.2f, 0.1f, -6.3f, -0.5f) + flare(1.7f, -0.3f, -3.0f, 0.5f)) * 0.9f),
          clamp01((flare(2.4f, -3.3f, -4.0f, 4.3f) + flare(1.1f, -2.0f, -1.9f, 4.0f)) * 0.9f)};
      const Px src = in.input(u, v);
      const float s[3] = {src.r, src.g, src.b};
      float out[3];
      for (int k = 0; k < 3; ++k) {
        const int a = static_cast<int>(d[k] * 255), b = static_cast<int>(s[k] * 255);
        // Screen blend in whole numbers: both inputs are truncated and the product is divided by
        // 256, not 255. Two zeros thus give 255 - 254 = 1, while a white source gives exactly 255
        // whatever the light.
        out[k] = (255 - ((255 - a) * (255 - b)) / 256) / 255.0f;
      }
      return Px{out[0], out[1], out[2], 1};
    });
    pool_test::expectNear(got, want, 1.5, label(c.key, c.t));
  }
  const Picture white = pool_test::flat(6, 6, 255, 255, 255);
  MemberRun run("effect_flash");
  EXPECT_EQ(run.draw(white, 1000, nullptr), white.rgba) << "white stays white";
}

// The luma gradients with taps `step` pixels apart, clamped to 0.02..0.98.
void sobel(const Picture& in, float u, float v, float step, float* gx, float* gy) {
  auto lum = [&](float dx, float dy) {
    // step counts pixels, hence the division by the size. Near a border the clamp pulls taps
    // together, which weakens the gradient there.
    const Px c = in.input(clampf(u + dx * step / in.width, 0.02f, 0.98f),
                          clampf(v + dy * step / in.height, 0.02f, 0.98f));
    return c.r * 0.2126f + c.g * 0.7152f + c.b * 0.0722f;
  };
  *gx = -lum(-1, -1) - 2 * lum(-1, 0) - lum(-1, 1) + lum(1, -1) + 2 * lum(1, 0) + lum(1, 1);
  *gy = -lum(-1, -1) - 2 * lum(0, -1) - lum(1, -1) + lum(-1, 1) + 2 * lum(0, 1) + lum(1, 1);
}

TEST_F(PoolParticlesTest, EglowLightsEdgesWithMovingRings) {
  const Picture in = pool_test::gradient(12, 8, false);
  for (int t : {0, 800, 1999}) {
    MemberRun run("eglow");
    const std::vector<uint8_t> got = run.draw(in, t, nullptr);
    // Over a period T grows only from 0 to 0.05, so the rings shift by at most a third of a
    // radian.
    const float T = progressAt(t, 2000) / 20;
    const auto want = reference(12, 8, [&](float u, float v) {
      float gx, gy;
      sobel(in, u, v, 2, &gx, &gy);
      const float g = gx * gx + gy * gy;
      const float x = 0.5f - u, y = (0.5f - v) * 12 / 8;
      const float r = -std::sqrt(x * x + y * y);
      // Swings between 0.2 and 1.8, so the rings dim and brighten the edge light but never remove
      // it.
      const float z = 1 + 0.8f * std::sin((r + T * 0.4f) / 0.06f);
      // The light goes to green and blue, and g is also added to alpha; red stays as it was.
      return in.input(u, v) + Px{0, 0.5f * z, 0.5f * z, 1} * g;
    });
    pool_test::expectNear(got, want, 1.5, "t=" + std::to_string(t));
  }
  // With no gradient the glow is zero, so the colours and the alpha of 150 must come back.
  const Picture flat = pool_test::flat(8, 8, 40, 120, 200, 150);
  MemberRun run("eglow");
  pool_test::expectNear(run.draw(flat, 500, nullptr), flat.rgba, 1.0, "flat picture");
}

void toHsv(const float* c, float* out) {
  // Sorts the channels by two selections in place of branches, carrying the hue offset along. Pure
  // green gives p = (1, 0, 0, -1/3), then q = (1, 0, -1/3, 0), hence hue 1/3 and saturation 1.
  const float K[4] = {0, -1 / 3.0f, 2 / 3.0f, -1};
  float p[4], q[4];
  const float s1 = c[1] < c[2] ? 0.0f : 1.0f;  // step(b, g)
  const float pa[4] = {c[2], c[1], K[3], K[2]}, pb[4] = {c[1], c[2], K[0], K[1]};
  for (int k = 0; k < 4; ++k) p[k] = pa[k] + (pb[k] - pa[k]) * s1;
  const float s2 = c[0] < p[0] ? 0.0f : 1.0f;  // step(p.x, r)
  const float qa[4] = {p[0], p[1], p[3], c[0]}, qb[4] = {c[0], p[1], p[2], p[0]};
  for (int k = 0; k < 4; ++k) q[k] = qa[k] + (qb[k] - qa[k]) * s2;
  const float d = q[0] - std::min(q[3], q[1]);
  // Keeps both divisions finite for greys, where d is 0, and for black, where q[0] is 0 too.
  const float e = 1.0e-10f;
  out[0] = std::abs(q[2] + (q[3] - q[1]) / (6 * d + e));
  out[1] = d / (q[0] + e);
  out[2] = q[0];
}

void fromHsv(const float* c, float* out) {
  const float off[3] = {0, 4, 2};
  for (int k = 0; k < 3; ++k) {
    float x = clamp01(std::abs(mod(c[0] * 6 + off[k], 6) - 3) - 1);
    // The cubic bends the ramp, so this is not an exact inverse of toHsv: hue 1/24 gives green
    // about 0.156 where a straight ramp gives 0.25.
    x = x * x * (3 - 2 * x);
    // Saturation above 1 is not clamped and can push a channel below zero, which happens after the
    // 0.5 added in the test below.
    out[k] = c[2] * (1 + (x - 1) * c[1]);
  }
}

TEST_F(PoolParticlesTest, BrightEdgeHardLightsEdgesIntoAWarmSaturatedPicture) {
  const Picture in = pool_test::gradient(12, 8, false);
  MemberRun run("brightedge");
  const std::vector<uint8_t> got = run.draw(in, 900, nullptr);
  const auto want = reference(12, 8, [&](float u, float v) {
    float gx, gy;
    sobel(in, u, v, 4, &gx, &gy);
    const float g = std::sqrt(gx * gx + gy * gy);
    const Px col = in.input(u, v);
    const float c[3] = {col.r, col.g, col.b};
    float c1[3];
    for (int k = 0; k < 3; ++k) {
      const float base = c[k] * g;
      // Hard light of the picture with its own edge-scaled copy; the two formulas meet at base
      // 0.5.
      c1[k] = base < 0.5f ? 2 * base * c[k] : 1 - 2 * (1 - base) * (1 - c[k]);
    }
    float hsv1[3], rgb[3], hsv2[3], out[3];
    toHsv(c1, hsv1);
    hsv1[1] += 0.5f;
    fromHsv(hsv1, rgb);
    rgb[0] += 0.2f, rgb[1] -= 0.05f, rgb[2] -= 0.1f;
    toHsv(rgb, hsv2);
    // Hue and saturation come from the warmed colour but the value from before it, so the warm
    // shift does not change brightness.
    const float last[3] = {hsv2[0], hsv2[1], hsv1[2]};
    fromHsv(last, out);
    return Px{out[0], out[1], out[2], 1};
  });
  pool_test::expectNear(got, want, 1.5, "gradient");
  // Zero gradient makes base 0 and c1 black, so the value is 0 and multiplies everything that
  // follows down to 0.
  const Picture flat = pool_test::flat(8, 8, 200, 120, 40);
  MemberRun again("brightedge");
  EXPECT_EQ(again.draw(flat, 0, nullptr), pool_test::flat(8, 8, 0, 0, 0).rgba)
      << "a flat picture turns opaque black";
}

TEST_F(PoolParticlesTest, InterstellarAddsStreaksPlacedByTheNoisePicture) {
  const Picture in = pool_test::gradient(12, 8);
  const struct {
    uint8_t noise;
    const char* key;
    float e;
    int t;
  } cases[] = {{128, nullptr, 0.1f, 0},
               {40, "0.6", 0.6f, 3000},
               {230, "1", 1.0f, 8999},
               {0, "0.3", 0.3f, 4500}};
  for (const auto& c : cases) {
    const std::string name = "streak_noise_" + std::to_string(c.noise) + ".ppm";
    // A single pixel gives the same noise wherever it is sampled, so the reference needs no lookup
    // position. The channels differ, and red is the one the reference uses.
    const Picture noise = pool_test::flat(1, 1, c.noise, 255 - c.noise, 90);
    MemberRun run("filter_interstellar");
    Params params = {{"lut_map", pool_test::writePpm(name, noise)}};
    if (c.key != nullptr) params.push_back({"intensity", c.key});
    const std::vector<uint8_t> got = run.draw(in, c.t, &params);
    const float progress = static_cast<float>(6.28 * progressAt(c.t, 9000));
    const float nr = c.noise / 255.0f;
    const auto want = reference(12, 8, [&](float u, float v) {
      const float rx = (u * 12 - 6) / 12, ry = (v * 8 - 4) / 12;
      const float offset = (progress * 0.3f + 0.96f) * 2;
      float sp = lerp(0.01f, 3.0f, c.e);
      // The same kind of boost as for the snow: intensity 0.6 gives 1.804, raised to about 2.54,
      // and intensity 1 gives 9. Here sp sets how far red and blue separate.
      if (sp > 1.5f) sp = sp * (2 * (sp - 1.5f) / (3.0f - 1.5f) + 1);
      const float m = std::max(std::abs(rx), std::abs(ry));
      // Dividing by the larger coordinate makes each step of the loop move one whole unit along
      // the main axis.
      const float st[3] = {rx / m, ry / m, 1 / m};
      float pos[3] = {2 * st[0] + 0.5f, 2 * st[1] + 0.5f, 2 * st[2] + 0.5f};
      float sum[3] = {0, 0, 0};
      for (int i = 0; i < 5; ++i) {
        const float z = fract(nr - offset);
        const float d = 50 * z - pos[2];
        // A soft dot at the middle of the cell, gone beyond a radius of 1/12.
        float w = std::max(0.0f, 1 - 12 * std::hypot(fract(pos[0]) - 0.5f, fract(pos[1]) - 0.5f));
        w = w * w;
        // Three windows along the depth: red peaks at d = -sp/2, green at 0 and blue at +sp/2.
        const float col[3] = {std::max(0.0f, 1 - std::abs(d + sp * 0.5f) / 1.1f),
                              std::max(0.0f, 1 - std::abs(d) / 1.1f),
                              std::max(0.0f, 1 - std::abs(d - sp * 0.5f) / 1.1f)};
        for (int k = 0; k < 3; ++k) {
          sum[k] += 1.5f * (1 - z) * col[k] * w;
          pos[k] += st[k];
        }
      }
      const Px base = in.input(u, v);
      // The gamma curve applies to the streaks alone, before the picture is added; a sum of 0
      // leaves the pixel's colour unchanged.
      return Px{base.r + std::pow(sum[0], 1 / 2.2f), base.g + std::pow(sum[1], 1 / 2.2f),
                base.b + std::pow(sum[2], 1 / 2.2f), 1};
    });
    pool_test::expectNear(got, want, 1.5, name + " t=" + std::to_string(c.t));
  }
}

}  // namespace
