// The CPU eases of the progress against the published easing formulas and
// hand-computed values.
#include <gtest/gtest.h>

#include <cmath>

#include "module/render/filters/transition/tyx_transition_eases.h"

namespace {

// The published exponential in-out ease (begin 0, change 1, duration 1).
double exponentialInOut(double time) {
  if (time == 0.0) return 0.0;
  if (time == 1.0) return 1.0;
  time = time / 0.5;
  if (time < 1.0) return 0.5 * std::pow(2.0, 10.0 * (time - 1.0));
  return 0.5 * (-std::pow(2.0, -10.0 * (time - 1.0)) + 2.0);
}

// The published sinusoidal in-out ease mirrored over the progress (change
// 0.4, duration 0.5), with pi written 3.14.
double sinusoidalLoop(double time) { return -0.4 / 2.0 * (std::cos(3.14 * time / 0.5) - 1.0); }

TEST(TransitionEasesTest, FollowThePublishedEasings) {
  for (int i = 0; i <= 40; ++i) {
    const double p = i / 40.0;
    const TYXTransitionEases e = transitionEases(p);
    EXPECT_NEAR(e.dissolve, exponentialInOut(p), 1e-12) << p;
    EXPECT_NEAR(e.strength, sinusoidalLoop(p), 1e-12) << p;
    EXPECT_NEAR(e.centerx, 0.25 + 0.5 * p, 1e-12) << p;
  }
}

struct EaseCase {
  double progress;
  double dissolve;
  double strength;
  double centerx;
};

TEST(TransitionEasesTest, MatchHandValues) {
  const double top = 0.2 * (1.0 - std::cos(3.14));  // just under 0.4
  const EaseCase cases[] = {
      {0.0, 0.0, 0.0, 0.25},
      {0.25, 1.0 / 64.0, 0.2 * (1.0 - std::cos(1.57)), 0.375},
      {0.5, 0.5, top, 0.5},
      {0.75, 1.0 - 1.0 / 64.0, 0.2 * (1.0 - std::cos(4.71)), 0.625},
      {1.0, 1.0, 0.2 * (1.0 - std::cos(6.28)), 0.75},
  };
  for (const EaseCase& c : cases) {
    const TYXTransitionEases e = transitionEases(c.progress);
    EXPECT_DOUBLE_EQ(e.dissolve, c.dissolve) << c.progress;
    EXPECT_NEAR(e.strength, c.strength, 1e-15) << c.progress;
    EXPECT_DOUBLE_EQ(e.centerx, c.centerx) << c.progress;
  }
  EXPECT_GT(top, 0.39999);
  EXPECT_LT(top, 0.4);
  // 3.14 in place of pi leaves a trace of strength at the end.
  EXPECT_GT(transitionEases(1.0).strength, 0.0);
  EXPECT_LT(transitionEases(1.0).strength, 1e-5);
}

}  // namespace
