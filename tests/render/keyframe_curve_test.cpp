/*
 * Checks interpolateKeyframeValue(type, from, to, t) for the curve types 0 to 31. The table
 * kCurves feeds the parameterised CurveTest, which compares each curve at two inner points, at
 * both ends and over a rising and a falling range. The plain tests below cover what the table
 * cannot: the table's own order, unknown types, exact end values, t outside 0 to 1, and the joins
 * of piecewise curves. Curve numbers appear there as bare literals, so they have to agree with the
 * type column of the table.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "module/render/tyx_keyframe_curve.h"

namespace {

struct CurveCase {
  // Passed to interpolateKeyframeValue, and equal to the row's index in kCurves.
  uint32_t type;
  const char* name;
  // Both values are for a range of 0 to 1 and may leave it: back_in is about -0.161 at a quarter,
  // back_out about 1.161 at three quarters.
  float atQuarter;       // e(0.25)
  float atThreeQuarter;  // e(0.75)
};

// Reference values computed in double precision from the easing formulas.
const CurveCase kCurves[] = {
    {0, "linear", 0.25f, 0.75f},
    {1, "catmull_rom", 0.21484375f, 0.78515625f},
    {2, "quad_in", 0.0625f, 0.5625f},
    {3, "quad_out", 0.4375f, 0.9375f},
    {4, "quad_inout", 0.125f, 0.875f},
    {5, "cubic_in", 0.015625f, 0.421875f},
    {6, "cubic_out", 0.578125f, 0.984375f},
    {7, "cubic_inout", 0.0625f, 0.9375f},
    {8, "quart_in", 0.00390625f, 0.3164062f},
    {9, "quart_out", 0.6835938f, 0.9960938f},
    {10, "quart_inout", 0.03125f, 0.96875f},
    {11, "quint_in", 0.0009765625f, 0.2373047f},
    {12, "quint_out", 0.7626953f, 0.9990234f},
    {13, "quint_inout", 0.015625f, 0.984375f},
    {14, "sine_in", 0.07612047f, 0.6173166f},
    {15, "sine_out", 0.3826834f, 0.9238795f},
    {16, "sine_inout", 0.1464466f, 0.8535534f},
    {17, "expo_in", 0.005524272f, 0.1767767f},
    {18, "expo_out", 0.8232233f, 0.9944757f},
    {19, "expo_inout", 0.015625f, 0.984375f},
    {20, "circ_in", 0.03175416f, 0.3385622f},
    {21, "circ_out", 0.6614378f, 0.9682458f},
    {22, "circ_inout", 0.0669873f, 0.9330127f},
    {23, "elastic_in", -0.005103762f, 0.06764951f},
    {24, "elastic_out", 0.9323505f, 1.005104f},
    {25, "elastic_inout", -0.01104854f, 1.011049f},
    {26, "back_in", -0.1611517f, -0.1084551f},
    {27, "back_out", 1.108455f, 1.161152f},
    {28, "back_inout", -0.1875f, 1.1875f},
    {29, "bounce_in", 0.04113573f, 0.5273438f},
    {30, "bounce_out", 0.4726562f, 0.9588643f},
    {31, "bounce_inout", 0.140625f, 0.859375f},
};

// Absolute, not relative. Just above 1.0 neighbouring floats are about 1.2e-7 apart, so this
// allows some 16 of them for rounding.
constexpr float kTol = 2e-6f;

class CurveTest : public ::testing::TestWithParam<CurveCase> {};

TEST_P(CurveTest, MatchesReferenceAndEndpoints) {
  const CurveCase& c = GetParam();
  EXPECT_NEAR(interpolateKeyframeValue(c.type, 0.0f, 1.0f, 0.25f), c.atQuarter, kTol);
  EXPECT_NEAR(interpolateKeyframeValue(c.type, 0.0f, 1.0f, 0.75f), c.atThreeQuarter, kTol);
  // Every curve starts at `from` and ends at `to`.
  EXPECT_NEAR(interpolateKeyframeValue(c.type, 3.0f, 7.0f, 0.0f), 3.0f, 1e-5f);
  EXPECT_NEAR(interpolateKeyframeValue(c.type, 3.0f, 7.0f, 1.0f), 7.0f, 1e-5f);
  // The eased fraction scales with the distance (the spline is affine too).
  EXPECT_NEAR(interpolateKeyframeValue(c.type, 10.0f, 30.0f, 0.25f), 10.0f + 20.0f * c.atQuarter,
              5e-5f);
  // A falling range checks the sign of the distance: quad_in at 0.75 gives 30 - 20 * 0.5625 =
  // 18.75.
  EXPECT_NEAR(interpolateKeyframeValue(c.type, 30.0f, 10.0f, 0.75f),
              30.0f - 20.0f * c.atThreeQuarter, 5e-5f);
}

INSTANTIATE_TEST_SUITE_P(AllCurves, CurveTest, ::testing::ValuesIn(kCurves),
                         [](const ::testing::TestParamInfo<CurveCase>& info) {
                           // The name becomes the end of the test's name, so it must be unique and
                           // hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST(KeyframeCurve, TableCoversEveryType) {
  // Has to stop the test on failure: the loop below would read past the end of a shorter table.
  ASSERT_EQ(sizeof(kCurves) / sizeof(kCurves[0]), 32u);
  for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(kCurves[i].type, i);
}

TEST(KeyframeCurve, UnknownTypeReturnsFrom) {
  // 32 is the first number past the table, and 0xFFFFFFFF is what -1 becomes as uint32_t.
  for (uint32_t type : {32u, 33u, 1000u, 0xFFFFFFFFu}) {
    for (float t : {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f}) {
      EXPECT_EQ(interpolateKeyframeValue(type, 4.0f, 9.0f, t), 4.0f) << type << " " << t;
    }
  }
}

// The bare formula 2^(10(t - 1)) gives 2^-10 at t = 0, which would turn the 2 expected here into
// about 2.0029. The ends therefore need exact values, compared without a tolerance.
TEST(KeyframeCurve, ExponentialEndsAreExact) {
  EXPECT_EQ(interpolateKeyframeValue(17, 2.0f, 5.0f, 0.0f), 2.0f);
  EXPECT_EQ(interpolateKeyframeValue(18, 2.0f, 5.0f, 1.0f), 5.0f);
  EXPECT_EQ(interpolateKeyframeValue(19, 2.0f, 5.0f, 0.0f), 2.0f);
  EXPECT_EQ(interpolateKeyframeValue(19, 2.0f, 5.0f, 1.0f), 5.0f);
}

TEST(KeyframeCurve, ProgressOutsideRangeIsNotClamped) {
  EXPECT_FLOAT_EQ(interpolateKeyframeValue(0, 0.0f, 10.0f, 1.5f), 15.0f);
  EXPECT_FLOAT_EQ(interpolateKeyframeValue(0, 0.0f, 10.0f, -0.5f), -5.0f);
  // Quadratic in at t = 2 is 2 * 2 = 4, so curves other than the linear one run on past their end
  // too.
  EXPECT_FLOAT_EQ(interpolateKeyframeValue(2, 0.0f, 1.0f, 2.0f), 4.0f);
}

TEST(KeyframeCurve, InOutCurvesAreContinuousAtHalf) {
  for (uint32_t type : {4u, 7u, 10u, 13u, 16u, 19u, 22u, 25u, 28u, 31u}) {
    // The closest float under 0.5, about 3e-8 away. For circular in-out even that step changes the
    // value by about 1.7e-4.
    const float below = interpolateKeyframeValue(type, 0.0f, 1.0f, std::nextafter(0.5f, 0.0f));
    const float at = interpolateKeyframeValue(type, 0.0f, 1.0f, 0.5f);
    EXPECT_NEAR(at, 0.5f, 1e-5f) << type;
    // Circular in-out is steep at 0.5, hence the wider step tolerance.
    EXPECT_NEAR(below, at, 5e-4f) << type;
  }
}

TEST(KeyframeCurve, BounceIsContinuousAtItsJoins) {
  // B is 1.0 at x = 0.9 from both sides, and joins at 4/11 and 8/11.
  for (float x : {4.0f / 11.0f, 8.0f / 11.0f, 0.9f}) {
    const float below = interpolateKeyframeValue(30, 0.0f, 1.0f, std::nextafter(x, 0.0f));
    const float above = interpolateKeyframeValue(30, 0.0f, 1.0f, x);
    EXPECT_NEAR(below, above, 1e-4f) << x;
  }
  // The loop would also pass if both sides shared one wrong value, so the height at 0.9 is checked
  // by itself.
  EXPECT_NEAR(interpolateKeyframeValue(30, 0.0f, 1.0f, 0.9f), 1.0f, 1e-5f);
}

TEST(KeyframeCurve, CatmullRomWithEqualEndsIsConstant) {
  // Equality is exact: the spline's terms must leave no rounding residue, even at t = 2.
  for (float t : {0.0f, 0.3f, 1.0f, 2.0f})
    EXPECT_EQ(interpolateKeyframeValue(1, 6.5f, 6.5f, t), 6.5f);
}

}  // namespace
