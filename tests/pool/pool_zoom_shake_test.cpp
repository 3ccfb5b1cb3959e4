// Zoom, shake and flash members against CPU references of their snippets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pool_test_util.h"

namespace {

using pool_test::clamp01;
using pool_test::fract;
using pool_test::MemberRun;
using pool_test::mix;
using pool_test::mod;
using pool_test::Params;
using pool_test::Picture;
using pool_test::progressAt;
using pool_test::Px;
using pool_test::reference;

// Draws zoom, shake, sweep and flash members at chosen play times and checks the pixels against
// the same formulas worked out on the CPU. Most tests turn the play time into a progress within
// the member's period, derive a scale, offset, edge or level from it, and build the expected
// picture with reference(). The shake test instead searches for the move that explains the frame,
// through shifted() and bestShift(). Each frame gets a new MemberRun, so no frame depends on an
// earlier draw.
class PoolZoomShakeTest : public pool_test::PoolTest {};

std::string at(int t) { return "t=" + std::to_string(t); }

TEST_F(PoolZoomShakeTest, SoulFadesAZoomedGhostIntoThePicture) {
  const Picture in = pool_test::gradient(8, 8, false);
  const struct {
    const char* intensity;
    float e;
    int t;
  } cases[] = {{"0.5", 0.5f, 0},   {"0.5", 0.5f, 100}, {"0.5", 0.5f, 200},
               {"1.0", 1.0f, 300}, {"1.0", 1.0f, 399}, {nullptr, 0.0f, 200}};
  for (const auto& c : cases) {
    MemberRun run("effect_soul");
    Params params;
    if (c.intensity != nullptr) params.push_back({"intensity", c.intensity});
    const std::vector<uint8_t> got = run.draw(in, c.t, &params);
    const float p = progressAt(c.t, 400);
    // The ghost grows from scale 1 to 1 + e over the period while its weight falls from 1 to 0.
    // For e = 0.5 at t = 200, p is 0.5 and the scale about 1.35. The case without an intensity
    // expects e = 0, so no zoom.
    const float scale = c.e * 1.0f * std::sin(p * 0.5f * 3.14159f) + 1.0f;
    const auto want = reference(8, 8, [&](float u, float v) {
      const Px ghost = in.input((u - 0.5f) / scale + 0.5f, (v - 0.5f) / scale + 0.5f);
      return mix(ghost, in.input(u, v), p);
    });
    pool_test::expectNear(got, want, 1.5, at(c.t));
  }
}

// The input moved by (dx, dy) and repeated mirrored at the edges.
std::vector<uint8_t> shifted(const Picture& in, float dx, float dy) {
  // Folds a coordinate back at each edge: -0.1 becomes 0.1, 1.1 becomes 0.9, and values within
  // 0..1 stay as they are.
  auto mirror = [](float x) { return std::abs((fract((x + 1.0f) * 0.5f) - 0.5f) * 2.0f); };
  return reference(in.width, in.height,
                   [&](float u, float v) { return in.input(mirror(u + dx), mirror(v + dy)); });
}

// The move that explains `got` best: a grid search, then a finer one.
void bestShift(const Picture& in, const std::vector<uint8_t>& got, float range, float* dx,
               float* dy, double* worst) {
  *worst = 1e9;
  float cx = 0.0f, cy = 0.0f;
  for (float stepSize : {range / 50.0f, range / 1000.0f}) {
    // The centre is copied because cx and cy change inside the loops whenever a better move turns
    // up; the bounds of the pass must not follow them.
    const float ox = cx, oy = cy;
    // With range 0.08 the first pass covers the whole box in steps of 0.0016. The second covers
    // 0.0032, two coarse steps, either side of the best point in steps of 0.00008, so it can also
    // find a move slightly outside the box.
    const float span = stepSize == range / 50.0f ? range : range / 25.0f;
    for (float x = ox - span; x <= ox + span; x += stepSize) {
      for (float y = oy - span; y <= oy + span; y += stepSize) {
        const double w = render_test::compareRgba(got, shifted(in, x, y)).worst;
        if (w < *worst) *worst = w, cx = x, cy = y;
      }
    }
  }
  *dx = cx;
  *dy = cy;
}

TEST_F(PoolZoomShakeTest, ShakeMovesThePictureWithinItsIntensityWithMirroredEdges) {
  // The points come from sine hashes of arguments near 500, whose last bits
  // differ between the GPU and here; so each frame is checked to be one
  // mirrored move of the whole picture, inside the box that the intensity
  // allows (0.1 * intensity each way), rather than against the hash here.
  const Picture in = pool_test::gradient(8, 8);
  const Params params = {{"intensity", "0.8"}};
  float lastX = 0.0f, lastY = 0.0f;
  for (int t : {0, 30, 130, 260, 399}) {
    MemberRun run("effect_shake");
    const std::vector<uint8_t> got = run.draw(in, t, &params);
    if (t == 0) {
      EXPECT_EQ(got, in.rgba) << "no move at the start of the period";
      continue;
    }
    float dx = 0.0f, dy = 0.0f;
    double worst = 0.0;
    bestShift(in, got, 0.08f, &dx, &dy, &worst);
    EXPECT_LE(worst, 1.5) << at(t) << " is one move of the picture";
    EXPECT_LE(std::abs(dx), 0.0801f) << at(t);
    EXPECT_LE(std::abs(dy), 0.0801f) << at(t);
    // The last move starts at (0, 0), so the frame at t = 30 must differ from the unmoved picture
    // and each later one from the frame before it.
    EXPECT_TRUE(std::abs(dx - lastX) + std::abs(dy - lastY) > 1e-3f) << at(t) << " moved on";
    lastX = dx;
    lastY = dy;
  }
  MemberRun still("effect_shake");
  const Params none = {{"intensity", "0"}};
  EXPECT_EQ(still.draw(in, 130, &none), in.rgba) << "intensity 0 does not move";
}

TEST_F(PoolZoomShakeTest, SpurtOffsetsByTheFirstDirectionScaledByTheAspect) {
  const struct {
    int width, height;
    // For these sizes q equals width / height in integer division: 16x8 gives 2 and 8x16 gives 0,
    // which leaves the tall picture without a vertical offset. The offset does not depend on t.
    float q;
  } sizes[] = {{16, 8, 2.0f}, {8, 8, 1.0f}, {8, 16, 0.0f}};
  for (const auto& s : sizes) {
    const Picture in = pool_test::gradient(s.width, s.height);
    for (int t : {0, 500, 999}) {
      MemberRun run("effect_spurt");
      const std::vector<uint8_t> got = run.draw(in, t, nullptr);
      const float ox = 0.007f * -1.0f;
      const float oy = 0.007f * -1.0f * s.q;
      auto mirror2 = [](float x) {
        const float m = mod(x, 2.0f);
        return std::min(m, 2.0f - m);
      };
      const auto want = reference(s.width, s.height, [&](float u, float v) {
        return in.input(mirror2(u + ox), mirror2(v + oy));
      });
      pool_test::expectNear(got, want, 1.5,
                            std::to_string(s.width) + "x" + std::to_string(s.height) + " " + at(t));
    }
  }
}

TEST_F(PoolZoomShakeTest, ScanvRepeatsTheColumnAtASweepingEdge) {
  const Picture in = pool_test::gradient(8, 2, false);
  for (int t : {0, 375, 750, 1125, 1499}) {
    MemberRun run("effect_scanv");
    const std::vector<uint8_t> got = run.draw(in, t, nullptr);
    float e = 2.0f * progressAt(t, 1500);
    // The edge sweeps from 1 to 0 in the first half of the period and back in the second: t = 375
    // and t = 1125 both give 0.5, and t = 750 gives 0. Columns beyond it repeat the one at the
    // edge.
    e = e > 1.0f ? e - 1.0f : 1.0f - e;
    const auto want = reference(
        8, 2, [&](float u, float v) { return in.input(std::min(std::max(u, 0.0f), e), v); });
    pool_test::expectNear(got, want, 1.5, at(t));
  }
}

TEST_F(PoolZoomShakeTest, SoulSwingBlendsAShrinkingGhost) {
  const Picture in = pool_test::gradient(8, 8, false);
  for (int t : {0, 300, 720, 721, 900}) {
    MemberRun run("soulswing");
    const std::vector<uint8_t> got = run.draw(in, t, nullptr);
    const float g = progressAt(t, 1000);
    // The scale falls from 0.9 to 0.4 at g = 0.72 and then jumps to 1, which is why both 720 and
    // 721 are drawn. It multiplies the coordinate, so a smaller value samples a smaller centre
    // area and the ghost looks larger.
    const float scale = g > 0.72f ? 1.0f : 0.9f - (0.5f / (0.72f * 0.72f)) * g * g;
    const float a = 0.2f * std::cos(1.0f - g * 0.72f);
    const auto want = reference(8, 8, [&](float u, float v) {
      const Px c2 = in.input((u - 0.5f) * scale + 0.5f, (v - 0.5f) * scale + 0.5f);
      return in.input(u, v) * (1.0f - a) + c2 * a;
    });
    pool_test::expectNear(got, want, 1.5, at(t));
  }
}

TEST_F(PoolZoomShakeTest, FlashWhiteStepsThroughSixLevelsOf40Ms) {
  const Picture in = pool_test::gradient(4, 4, false);
  const struct {
    int t;
    // The six levels take 240 ms, but the sequence also restarts every 1000 ms. So 1080 counts as
    // 80 and gives 1.0, where a plain 240 ms cycle would be at 120 and give 0.66.
    float level;
  } cases[] = {{0, 0.33f},  {39, 0.33f},  {40, 0.66f},  {80, 1.0f},   {120, 0.66f}, {160, 0.33f},
               {200, 0.0f}, {240, 0.33f}, {960, 0.33f}, {999, 0.33f}, {1080, 1.0f}, {2040, 0.66f}};
  for (const auto& c : cases) {
    MemberRun run("falshwhite");
    const std::vector<uint8_t> got = run.draw(in, c.t, nullptr);
    const auto want = reference(4, 4, [&](float u, float v) {
      const Px s = in.input(u, v);
      return Px{s.r + (1.0f - s.r) * c.level, s.g + (1.0f - s.g) * c.level,
                s.b + (1.0f - s.b) * c.level, 1.0f};
    });
    pool_test::expectNear(got, want, 1.5, at(c.t));
  }
}

TEST_F(PoolZoomShakeTest, FilmMagicDrawsTheNegativeWithTheInputAlpha) {
  const Picture in = pool_test::gradient(4, 4, false);
  MemberRun run("filmmagic");
  const std::vector<uint8_t> got = run.draw(in, 555, nullptr);
  std::vector<uint8_t> want = in.rgba;
  for (size_t i = 0; i < want.size(); ++i) {
    // Only the colour bytes are inverted. Whole bytes are compared without tolerance, so the
    // member must reproduce 255 - value exactly.
    if (i % 4 != 3) want[i] = static_cast<uint8_t>(255 - want[i]);
  }
  EXPECT_EQ(got, want);
}

TEST_F(PoolZoomShakeTest, DryUpScreensAPulsingHueFadingDownwards) {
  const Picture in = pool_test::gradient(4, 8, false);
  for (int t : {0, 40, 75, 150, 220, 299}) {
    MemberRun run("dryup");
    const std::vector<uint8_t> got = run.draw(in, t, nullptr);
    const float time = progressAt(t, 300) * 40.0f;
    const float amount = (std::cos(time + 3.14159f) / 2.0f + 0.5f) * 1.0f;
    // Time runs to 40, so the index goes from 0 to 6 without wrapping. At t = 75 time is 10 and
    // the index is floor(2.09) = 2, hue 1/3, which the loop below turns into pure green.
    const float hue = std::floor(mod(time / 2.0f / 3.14159f + 0.5f, 7.0f)) / 6.0f;
    float colour[3];
    const float offsets[3] = {0.0f, 4.0f, 2.0f};
    for (int k = 0; k < 3; ++k) {
      float c = clamp01(std::abs(mod(hue * 6.0f + offsets[k], 6.0f) - 3.0f) - 1.0f);
      colour[k] = c * c * (3.0f - 2.0f * c);
    }
    const auto want = reference(4, 8, [&](float u, float v) {
      const Px c = in.input(u, v);
      // The added colour is strongest at v = 0 and fades to nothing at v = 1. Its alpha of 1 makes
      // the screened alpha 1, so the output alpha also rises with amount.
      const Px add{colour[0] * (1.0f - v), colour[1] * (1.0f - v), colour[2] * (1.0f - v), 1.0f};
      const Px screen{1.0f - (1.0f - c.r) * (1.0f - add.r), 1.0f - (1.0f - c.g) * (1.0f - add.g),
                      1.0f - (1.0f - c.b) * (1.0f - add.b), 1.0f - (1.0f - c.a) * (1.0f - add.a)};
      return mix(c, screen, amount);
    });
    pool_test::expectNear(got, want, 1.5, at(t));
  }
}

TEST_F(PoolZoomShakeTest, NeonAddsTravellingWavesUnclamped) {
  // Dark, so that most sums stay below 1 and the alpha is the input's.
  Picture in = pool_test::gradient(8, 4, false);
  for (size_t i = 0; i < in.rgba.size(); ++i) {
    if (i % 4 != 3) in.rgba[i] = static_cast<uint8_t>(in.rgba[i] / 5);
  }
  const struct {
    const char* intensity;
    float e;
    int t;
  } cases[] = {{nullptr, 0.1f, 0}, {nullptr, 0.1f, 700}, {"0.6", 0.6f, 350}, {"1", 1.0f, 1300}};
  for (const auto& c : cases) {
    MemberRun run("effect_neon");
    Params params;
    if (c.intensity != nullptr) params.push_back({"intensity", c.intensity});
    const std::vector<uint8_t> got = run.draw(in, c.t, &params);
    const float t = progressAt(c.t, 1400) * 3.1415926f;
    // A higher intensity makes the waves both faster and stronger: e = 0.1 gives speed 0.95 and
    // divisor 4.8, e = 1 gives 5 and 3. Without the parameter the expected intensity is 0.1.
    const float speed = 0.5f + c.e * 4.5f;
    const float vv = 5.0f - 2.0f * c.e;
    const auto want = reference(8, 4, [&](float u, float v) {
      const Px s = in.input(u, v);
      return Px{s.r + (std::cos(u + t * speed * 4.0f) + 1.0f) / vv, s.g + (u + v) / vv,
                s.b + (std::sin(v + t * speed) + 1.0f) / vv, s.a};
    });
    pool_test::expectNear(got, want, 1.5, at(c.t));
  }
}

}  // namespace
