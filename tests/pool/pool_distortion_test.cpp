// Distortion, blur and fit members against CPU references of their snippets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "module/render/filters/pool/tyx_pool_distortion.h"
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

// Draws a pool member through a MemberRun on a small synthetic picture and holds the returned
// bytes against a float calculation on the CPU. The lambda handed to reference gets the
// coordinates of a pixel and returns the colour expected there, so it has to repeat the member's
// steps in their order. Tolerances count steps of an 8-bit channel. Cases start from a fresh
// MemberRun, except in the become_clear test, whose draws must share one because the member counts
// them.
class PoolDistortionTest : public pool_test::PoolTest {};

std::string label(const char* key, int t) {
  return std::string(key ? key : "absent") + " t=" + std::to_string(t);
}

// A null value gives an empty list, which is how the case tables reach the member's own default:
// they pair nullptr with 0.1, the strength the reference then uses.
Params intensity(const char* value) {
  Params p;
  if (value != nullptr) p.push_back({"intensity", value});
  return p;
}

TEST_F(PoolDistortionTest, WaveRunsRingsOutwardsWithItsEdgeRule) {
  // Even sizes: no pixel centre near the middle, where the ring's direction
  // turns on the rounding of the coordinate.
  const Picture in = pool_test::gradient(10, 8, false);
  const struct {
    const char* key;
    float e;
    int t;
  } cases[] = {{nullptr, 0.1f, 0}, {"0.5", 0.5f, 350}, {"1.0", 1.0f, 700}, {"1.0", 1.0f, 1399}};
  for (const auto& c : cases) {
    MemberRun run("effect_wave");
    const Params params = intensity(c.key);
    const std::vector<uint8_t> got = run.draw(in, c.t, &params);
    const float p = progressAt(c.t, 1400);
    const float w = 10.0f, h = 8.0f;
    const auto want = reference(10, 8, [&](float u, float v) {
      const float amp = lerp(0.01f, 0.06f, c.e);
      const float px = 2 * u - 1, py = 2 * v - 1;
      const float len = std::sqrt(px * px + py * py);
      // Dividing by len makes (px, py) a unit direction, so the shift is at most amp long wherever
      // the pixel lies; the exact centre has no direction and gets no shift. A crest stays where
      // len * 12 - 2 pi p is constant, so it moves outwards as p grows.
      const float k = len > 0 ? std::cos(len * 12 - p * 3.1415926f * 2) * amp / len : 0.0f;
      float qx = u + px * k, qy = v + py * k;
      // The axes do not share their bounds, and the reference must keep that. In x, values below 0
      // land on 1/10 and values from 1 upwards on 9/10. In y the lower bound is 1/8, so a row
      // centred at 0.0625 moves to 0.125 even without a wave.
      if (qx < 0) {
        qx = 1 / w;
      } else if (qx >= 1) {
        qx = (w - 1) / w;
      }
      if (qy < 1 / h) {
        qy = 1 / h;
      } else if (qy > 1) {
        qy = (h - 1) / h;
      }
      return in.input(qx, qy);
    });
    pool_test::expectNear(got, want, 1.5, label(c.key, c.t));
  }
}

TEST_F(PoolDistortionTest, WaterWaveMovesOnlyInsideItsRegion) {
  const Picture in = pool_test::gradient(16, 8, false);
  for (int t : {0, 300, 600, 999}) {
    MemberRun run("effect_waterwave");
    const std::vector<uint8_t> got = run.draw(in, t, nullptr);
    const float p = progressAt(t, 1000);
    const auto want = reference(16, 8, [&](float u, float v) {
      const float aspect = 16.0f / 8.0f;
      float px = (u * 2 - 1) * aspect, py = v * 2 - 1;
      const float dist = std::sqrt(px * px + py * py) * 0.6f;
      const float it = mod(p * 100, 100) * 0.02f;
      const float radius = clampf(it * 0.95f, 0, 2);
      const float x = 3.14159265f * (radius - dist) / 0.2f - 3;
      const float f = x == 0 ? 1.0f : std::sin(x) / x;
      // The last factor is 0 from dist 0.45 on. The first pixel has px = -1.875 and py = -0.875,
      // so dist is about 1.24 and its sample stays put, as the corner check below expects.
      const float k = f * 0.9f * clampf(0.45f - dist, 0, 1.2f);
      px += px * k;
      py += py * k;
      px /= aspect;
      return in.input((px + 1) / 2, (py + 1) / 2);
    });
    pool_test::expectNear(got, want, 1.5, label("", t));
    // The corners lie beyond the region and keep their colour.
    for (size_t i : {size_t{0}, size_t{15}, size_t{7 * 16}, size_t{8 * 16 - 1}}) {
      for (size_t ch = 0; ch < 4; ++ch) {
        EXPECT_NEAR(got[i * 4 + ch], in.rgba[i * 4 + ch], 1) << "corner " << i;
      }
    }
  }
}

TEST_F(PoolDistortionTest, SwirlTwistsTheDiscAboveTheCentre) {
  const Picture in = pool_test::gradient(12, 12, false);
  const struct {
    const char* key;
    float e;
  } cases[] = {{nullptr, 0.1f}, {"0.5", 0.5f}, {"1", 1.0f}, {"3", 3.0f}};
  for (const auto& c : cases) {
    MemberRun run("effect_swirl");
    const Params params = intensity(c.key);
    const std::vector<uint8_t> got = run.draw(in, 100, &params);
    const auto want = reference(12, 12, [&](float u, float v) {
      const float cx = 0.5f, cy = 1.0f - 0.39f;
      const float angle = c.e * 3.14159f / 2;
      const float d = std::hypot(u - cx, v - cy);
      if (d >= 0.4f) return in.input(u, v);
      const float vx = u - cx, vy = v - cy;
      // k falls from 1 at the middle to 0 at the rim and its square scales the angle, so the twist
      // meets the untouched surroundings without a step. At intensity 1 and d = 0.2, k is 0.5 and
      // the turn is 0.25 * 90 = 22.5 degrees.
      const float k = (0.4f - d) / 0.4f;
      const float th = k * k * angle;
      return in.input(vx * std::cos(th) - vy * std::sin(th) + cx,
                      vx * std::sin(th) + vy * std::cos(th) + cy);
    });
    pool_test::expectNear(got, want, 1.5, label(c.key, 100));
  }
  MemberRun still("effect_swirl");
  const Params zero = intensity("0");
  EXPECT_EQ(still.draw(in, 0, &zero), in.rgba) << "intensity 0 leaves the picture";
}

// The shared cross blur; alpha is the weighted share of dark taps.
Px crossBlur(const Picture& in, float u, float v, float blurSize) {
  const float sx = blurSize / in.width * 1.25f, sy = blurSize / in.height * 1.25f;
  auto tap = [&](float x, float y) {
    Px c = in.input(x, y);
    // The tap's own alpha gives way to a flag: 0 when the luma is above 0.5, else 1. A tap outside
    // the picture reads black and so counts as dark.
    c.a = c.r * 0.299f + c.g * 0.587f + c.b * 0.114f > 0.5f ? 0.0f : 1.0f;
    return c;
  };
  Px sum = tap(u, v) * 0.2f;
  float total = 0.2f;
  // The weights fall from 0.18 to 0.04 along the four arms and total 0.2 + 4 * 0.88 = 3.72, which
  // the final division takes out again.
  for (int i = 1; i <= 8; ++i) {
    const float w = 0.2f - 0.02f * i;
    sum = sum +
          (tap(u + i * sx, v) + tap(u - i * sx, v) + tap(u, v + i * sy) + tap(u, v - i * sy)) * w;
    total += 4 * w;
  }
  return sum * (1.0f / total);
}

TEST_F(PoolDistortionTest, PhotoFrameBlursAndAddsMovingGrain) {
  const Picture in = pool_test::gradient(10, 8, false);
  for (int t : {0, 500, 1234, 1999}) {
    MemberRun run("photo_frame");
    const std::vector<uint8_t> got = run.draw(in, t, nullptr);
    const float p = progressAt(t, 2000);
    std::vector<std::vector<uint8_t>> refs;
    // The grain depends on how mod is computed, so a whole reference is built for each variant and
    // the draw is weighed against the set.
    for (pool_test::ModFunction m : pool_test::modVariants()) {
      refs.push_back(reference(10, 8, [&](float u, float v) {
        const Px b = crossBlur(in, u, v, 1.0f);
        const float g = pool_test::grain(u, v, p, m) * 16.0f;
        return Px{b.r + g, b.g + g, b.b + g, 1.0f};
      }));
    }
    size_t where = 0;
    EXPECT_LE(pool_test::worstOfBest(got, refs, &where), 1.5) << label("", t) << " pixel " << where;
  }
}

TEST_F(PoolDistortionTest, PrintingPaperScreensTheBlurOfTheDarkParts) {
  const Picture in = pool_test::gradient(10, 8, false);
  MemberRun run("printing_paper");
  const std::vector<uint8_t> got = run.draw(in, 321, nullptr);
  const auto want = reference(10, 8, [&](float u, float v) {
    const Px b = crossBlur(in, u, v, 3.0f);
    const Px o = in.input(u, v);
    // Where all taps are dark, k is 0.457 and r keeps that share of the original; where none are,
    // k is 0 and r is the plain blur.
    const float k = b.a * 0.457f;
    const Px r = mix(o, Px{b.r, b.g, b.b, 1.0f}, 1 - k);
    const Px screen{1 - (1 - o.r) * (1 - r.r), 1 - (1 - o.g) * (1 - r.g), 1 - (1 - o.b) * (1 - r.b),
                    0};
    Px c = mix(screen, r, 0.25f);
    c = mix(c, o, 0.1f);
    return Px{c.r, c.g, c.b, o.a};
  });
  pool_test::expectNear(got, want, 1.5, "printing paper");
}

TEST_F(PoolDistortionTest, QiangruihuaSharpensAndKeepsAFlatColourInside) {
  const Picture in = pool_test::gradient(6, 5, false);
  MemberRun run("qiangruihua");
  const std::vector<uint8_t> got = run.draw(in, 2500, nullptr);
  const auto want = reference(6, 5, [&](float u, float v) {
    Px sum;
    for (int i = -1; i <= 1; ++i) {
      for (int j = -1; j <= 1; ++j) {
        // The weights, 9 and eight times -1, sum to 1, so a flat area keeps its colour while
        // differences grow. Alpha goes through the same sum.
        sum = sum + in.input(u + i / 6.0f, v + j / 5.0f) * (i == 0 && j == 0 ? 9.0f : -1.0f);
      }
    }
    return sum;
  });
  pool_test::expectNear(got, want, 1.5, "gradient");

  const Picture flat = pool_test::flat(5, 5, 90, 140, 200, 180);
  MemberRun again("qiangruihua");
  const std::vector<uint8_t> out = again.draw(flat, 0, nullptr);
  for (int y = 1; y < 4; ++y) {
    for (int x = 1; x < 4; ++x) {
      for (int ch = 0; ch < 4; ++ch) {
        EXPECT_NEAR(out[(y * 5 + x) * 4 + ch], flat.rgba[(y * 5 + x) * 4 + ch], 1) << x << "," << y;
      }
    }
  }
  // A corner sums five taps outside the picture, which read transparent black.
  EXPECT_EQ(out[0], 255) << "9 - 3 of the colour saturates red";
}

// Zoom over a cycle of 23 steps, in three cosine pieces that meet in value: 1 to 1.1 at step 10,
// on to 1.15 at step 15, back to 1 at step 23. Progress 0.5 is step 11.5 and gives about 1.11.
// Progress 1 wraps to step 0 and so to zoom 1, which the check of the 52nd draw relies on.
float becomeClearZoom(float q) {
  const float d = mod(q * 1.5f, 1.5f);
  const float f = d * 23 / 1.5f;
  if (f <= 10) return 1 + 0.05f * (1 - std::cos(f / 10 * 3.1415926f));
  if (f <= 15) return 1.1f + 0.025f * (1 - std::cos((f - 10) / 5 * 3.1415926f));
  return 1 + 0.075f * (1 + std::cos((f - 15) / 8 * 3.1415926f));
}

std::vector<uint8_t> becomeClearReference(const Picture& in, float progress) {
  return reference(in.width, in.height, [&](float u, float v) {
    const float z = becomeClearZoom(progress);
    const float tx = (u - 0.5f) / z + 0.5f, ty = (v - 0.5f) / z + 0.5f;
    // The blur follows the zoom: no offset at zoom 1, 12 * 0.15 = 1.8 pixels per unit at the peak.
    // Both axes share the tap offset, so the taps lie on a diagonal.
    const float k = 12 * (z - 1);
    const float ox = k / in.width, oy = k / in.height;
    Px sum = in.input(tx, ty) * 0.133571f;
    const float taps[4][2] = {{1.458430f, 0.233308f},
                              {3.403985f, 0.135928f},
                              {5.351806f, 0.051383f},
                              {7.302940f, 0.012595f}};
    for (const auto& tap : taps) {
      sum = sum + (in.input(tx + ox * tap[0], ty + oy * tap[0]) +
                   in.input(tx - ox * tap[0], ty - oy * tap[0])) *
                      tap[1];
    }
    return sum;
  });
}

TEST_F(PoolDistortionTest, BecomeClearAnimatesFiftyOneDrawsAndThenStaysSharp) {
  const Picture in = pool_test::gradient(8, 8, false);
  MemberRun run("become_clear");
  auto* member = static_cast<EffectPoolStream::Become_clear_Effect*>(run.effect());
  // These five draws already count towards the 51, so they have to come first and on this one run.
  for (int t : {0, 300, 700, 1000, 1500}) {
    pool_test::expectNear(run.draw(in, t, nullptr), becomeClearReference(in, progressAt(t, 2000)),
                          1.5, label("", t));
  }
  while (member->drawCount() < 51) run.draw(in, 700, nullptr);
  // The 52nd draw: progress 1, zoom 1, every tap at uv, weights summing to
  // 0.999999.
  const std::vector<uint8_t> sharp = run.draw(in, 700, nullptr);
  EXPECT_EQ(member->drawCount(), 52);
  pool_test::expectNear(sharp, becomeClearReference(in, 1.0f), 1.5, "52nd draw");
  pool_test::expectNear(sharp, in.rgba, 1.0, "52nd draw is the input");
  // The count lives as long as the effect: a rebuilt program stays sharp.
  member->cleanup();
  pool_test::expectNear(run.draw(in, 700, nullptr), in.rgba, 1.0, "after cleanup");
}

TEST_F(PoolDistortionTest, StretchBlursTowardsTheCentreUnderATint) {
  const Picture in = pool_test::gradient(8, 8, false);
  auto overlay = [](float a, float b) { return a <= 0.5f ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b); };
  // The jitter is a sine hash of the time, whose last bits differ between the
  // GPU and here: it moves the taps by less than a hundredth of their step.
  for (int t : {0, 400, 900, 1600}) {
    MemberRun run("stretch");
    const std::vector<uint8_t> got = run.draw(in, t, nullptr);
    const float g = progressAt(t, 2000);
    const auto want = reference(8, 8, [&](float u, float v) {
      const float q = std::sin(g * 2) * 0.5f + 0.5f;
      // q swings between 0 and 1, which keeps the strength between 0 and 0.6. At g = 0, q is 0.5,
      // the cosine is -1 and the strength is at its full 0.6.
      const float strength = -(0.6f / 2) * (std::cos(3.141592653589793f * q / 0.5f) - 1);
      const float jitter = fract(std::sin(g) * 43758.5453f) * 0.5f;
      Px sum;
      float total = 0;
      for (int i = 0; i <= 10; ++i) {
        const float a = (i + jitter) / 10;
        // The weight is 0 at the pixel itself and peaks at 0.25 where a is 0.5. The weights do not
        // sum to 1 and change with the jitter, hence the division by total.
        const float w = a - a * a;
        sum = sum + in.input(u + (0.5f - u) * a * strength, v + (0.5f - v) * a * strength) * w;
        total += w;
      }
      const Px base{sum.r / total, sum.g / total, sum.b / total, 1};
      const Px lo{0.76f, 0.58f, 1, 1}, mid{0.64f, 0.9f, 1, 1}, hi{1, 1, 1, 1};
      const Px m = v < 0.5f ? mix(lo, mid, v * 2) : mix(mid, hi, (v - 0.5f) * 2);
      const Px ret{overlay(base.r, m.r), overlay(base.g, m.g), overlay(base.b, m.b), 1};
      return mix(base, ret, strength * 0.75f);
    });
    pool_test::expectNear(got, want, 2.0, label("", t));
  }
}

TEST_F(PoolDistortionTest, AttachmentAlignFitsTheAttachmentToTheOutput) {
  const Picture in = pool_test::gradient(8, 8, false);
  const struct {
    const char* width;
    const char* height;
    float scale;
  } cases[] = {
      {nullptr, nullptr, 1.0f},  // no size given: nothing to fit
      {"8", "8", 1.0f},          // the output's own size
      {"8", "4", 2.0f},          // wider: height / atta_height
      {"4", "8", 2.0f},          // taller: width / atta_width
      {"16", "32", 0.5f},        // larger than the output
      {"0", "8", 1.0f},
  };
  for (const auto& c : cases) {
    MemberRun run("attachment_align");
    Params params;
    if (c.width != nullptr) params = {{"atta_width", c.width}, {"atta_height", c.height}};
    const std::vector<uint8_t> got = run.draw(in, 0, &params);
    const auto want = reference(8, 8, [&](float u, float v) {
      // Below scale 1 the samples leave the picture: at 0.5, u = 0.0625 maps to -0.375. The clamp
      // then repeats the edge colour instead of reading transparent black.
      return in.input(clamp01((u - 0.5f) / c.scale + 0.5f), clamp01((v - 0.5f) / c.scale + 0.5f));
    });
    const std::string what =
        std::string(c.width ? c.width : "-") + "x" + (c.height ? c.height : "-");
    pool_test::expectNear(got, want, 1.5, what);
    // At scale 1 the samples fall on the pixel centres, so the bytes must match exactly.
    if (c.scale == 1.0f) {
      EXPECT_EQ(got, in.rgba) << what;
    }
  }
}

}  // namespace
