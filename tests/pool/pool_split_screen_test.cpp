// Split-screen and mirror members against CPU references of their
// coordinate rules.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "pool_test_util.h"

namespace {

using pool_test::fract;
using pool_test::MemberRun;
using pool_test::mod;
using pool_test::Picture;
using pool_test::progressAt;
using pool_test::Px;
using pool_test::reference;

// Renders split-screen, mirror and grid members on small gradients and compares each frame read
// back with a picture computed on the CPU. The expected picture comes from a rule that maps an
// output coordinate to the input coordinate to sample, which reference() runs at the pixel
// centres. Comparisons through expectNear allow 1.5 of 255 per channel for rounding. Time-driven
// rules take their phase from progressAt(), and a fresh MemberRun keeps one case from affecting
// the next.
class PoolSplitScreenTest : public pool_test::PoolTest {};

Px colourOnly(Px c) { return {c.r, c.g, c.b, 1.0f}; }

Px grey(Px c) {
  const float g = c.r * 0.2125f + c.g * 0.7154f + c.b * 0.0721f;
  return {g, g, g, 1.0f};
}

TEST_F(PoolSplitScreenTest, StillMembersRemapTheCoordinate) {
  // 12x12 with a transparent-ish right side, so that kept alpha shows.
  const Picture in = pool_test::gradient(12, 12, false);
  using Rule = std::function<Px(float, float)>;
  const struct {
    const char* name;
    Rule rule;
  } cases[] = {
      {"splitscreenhor1x2",
       [&](float x, float y) { return colourOnly(in.input(x < 0.5f ? x + 0.25f : x - 0.25f, y)); }},
      {"splitscreenver2x1",
       [&](float x, float y) { return colourOnly(in.input(x, y < 0.5f ? y + 0.25f : y - 0.25f)); }},
      {"splitscreen2x2", [&](float x, float y) { return in.input(fract(x * 2), fract(y * 2)); }},
      {"splitscreen3x3", [&](float x, float y) { return in.input(fract(x * 3), fract(y * 3)); }},
      {"splitscreen4x4", [&](float x, float y) { return in.input(fract(x * 4), fract(y * 4)); }},
      {"splitscreen2x3",
       [&](float x, float y) {
         // Each of the three columns shows about the middle two thirds of the picture: after fract
         // the left one samples 0.17 to 0.84 and the right one 0.16 to 0.83.
         const float xx = x < 0.33333f  ? fract(x * 2 + 0.17f)
                          : x > 0.6667f ? fract(x * 2 - 0.17f)
                                        : fract(x * 2 - 0.5f);
         return colourOnly(in.input(xx, fract(y * 2)));
       }},
      {"splitscreenhor1x3",
       [&](float x, float y) {
         const float xx = x < 0.33333f ? x + 0.3333f : x > 0.6667f ? x - 0.3333f : x;
         return colourOnly(in.input(xx, y));
       }},
      {"splitscreenver3x1",
       [&](float x, float y) {
         const float yy = y < 0.33333f ? y + 0.3333f : y > 0.6667f ? y - 0.3333f : y;
         return colourOnly(in.input(x, yy));
       }},
      {"splitscreenhorgray1x3",
       [&](float x, float y) {
         if (x > 0.33333f && x < 0.6667f) return colourOnly(in.input(x, y));
         // The outer bands show the centre half of the picture at double size: 0 maps to 0.25 and
         // 1 to 0.75.
         return grey(in.input(fract(x * 0.5f + 0.25f), fract(y * 0.5f + 0.25f)));
       }},
      {"splitscreenvergray3x1",
       [&](float x, float y) {
         if (y > 0.33333f && y < 0.6667f) return colourOnly(in.input(x, y));
         return grey(in.input(fract(x * 0.5f + 0.25f), fract(y * 0.5f + 0.25f)));
       }},
      {"virtualmirror", [&](float x, float y) { return in.input(x < 0.5f ? 1.0f - x : x, y); }},
  };
  for (const auto& c : cases) {
    MemberRun run(c.name);
    pool_test::expectNear(run.draw(in, 0, nullptr), reference(12, 12, c.rule), 1.5, c.name);
  }
}

TEST_F(PoolSplitScreenTest, MultiScreenGrowsFromOneToThreeCells) {
  const Picture in = pool_test::gradient(12, 12, false);
  for (int t : {0, 1, 400, 700, 1000, 1500, 1999, 2000}) {
    MemberRun run("multiscreen");
    const float g = progressAt(t, 2000);
    // The cell count steps up in each third of the period: t = 400 gives ceil(0.6) = 1, 700 gives
    // ceil(1.05) = 2 and 1500 gives ceil(2.25) = 3. At 0 and 2000 it is 0.
    const float c = std::ceil(mod(g * 3.0f, 3.0f));
    const auto want =
        reference(12, 12, [&](float x, float y) { return in.input(fract(x * c), fract(y * c)); });
    pool_test::expectNear(run.draw(in, t, nullptr), want, 1.5, "t=" + std::to_string(t));
  }
}

TEST_F(PoolSplitScreenTest, MultiScreenAtTheStartOfAPeriodShowsTheCornerColour) {
  const Picture in = pool_test::gradient(4, 4);
  MemberRun run("multiscreen");
  const std::vector<uint8_t> got = run.draw(in, 4000, nullptr);
  // 4000 is two whole periods, so the cell count is 0 and the coordinate collapses to (0, 0): the
  // first texel, matched exactly.
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], in.rgba[i % 4]) << i;
}

TEST_F(PoolSplitScreenTest, CoolRotationSlidesTheGridHalves) {
  const Picture in = pool_test::gradient(12, 12, false);
  for (int t : {0, 300, 666, 1000, 1400, 1900}) {
    MemberRun run("coolrotation");
    const float g = progressAt(t, 2000);
    const float st = 1.5f * g;
    // s picks the axis that moves: x while st is in (0, 1], y after that. t = 1000 gives st =
    // 0.75, so x; t = 1400 gives 1.05, so y.
    const float s = mod(std::ceil(st), 2.0f);
    const float f = fract(st);
    const auto want = reference(12, 12, [&](float x, float y) {
      const float sy = y <= 0.5f ? 1.0f : -1.0f;
      const float sx = x <= 0.5f ? 1.0f : -1.0f;
      // The doubling below turns f * 0.5 into f of a cell, so a phase ends on a whole-cell shift
      // and the next starts without a jump.
      const float mx = x + s * sy * f * 0.5f + 1.0f;
      const float my = y - (1.0f - s) * sx * f * 0.5f + 1.0f;
      return in.input(fract(mx * 2.0f), fract(my * 2.0f));
    });
    pool_test::expectNear(run.draw(in, t, nullptr), want, 1.5, "t=" + std::to_string(t));
  }
}

}  // namespace
