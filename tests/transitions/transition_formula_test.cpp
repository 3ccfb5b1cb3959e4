// The full formulas of the system's own transitions and of the published
// wipes and fades, drawn on Mesa and compared with CPU references.
#include <gtest/gtest.h>

#include <string>

#include "module/render/filters/transition/tyx_transition_filter.h"
#include "module/render/filters/transition/tyx_transition_table.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "transition_reference.h"
#include "transition_test_util.h"

namespace {

using namespace transition_test;

// Not square, so that a swapped width and height shows.
constexpr int kWidth = 16;
constexpr int kHeight = 12;
constexpr double kTolerance = 3.0;

// Both ends, both sides of the switch at 0.5, and values just either side of
// the pixel centres u = 17/32 and v = 13/24 that the wipes cross.
const float kProgress[] = {0.0f,   0.2f,   0.37f,   0.4999f, 0.5f,  0.5001f,
                           0.531f, 0.532f, 0.5415f, 0.542f,  0.75f, 1.0f};

class TransitionFormulaTest : public TwoPictureTest<::testing::TestWithParam<ReferenceCase>> {
 protected:
  TransitionFormulaTest() : TwoPictureTest(kWidth, kHeight) {}
};

TEST_P(TransitionFormulaTest, MatchesTheCpuReference) {
  const ReferenceCase& c = GetParam();
  TYXTransitionFilter filter;
  filter.initShader(kWidth, kHeight, c.type);
  ASSERT_NE(filter.getProgram(), 0u);
  for (const float progress : kProgress) {
    SCOPED_TRACE(testing::Message() << kTransitionSnippets[c.type].name << " at " << progress);
    const GLuint out = filter.processFrame(beforeTexture_, afterTexture_, progress);
    const std::vector<uint8_t> got = readBack(out, kWidth, kHeight);
    TYXFilterUtils::freeFboRecords();
    const Scene scene{&before_, &after_, static_cast<double>(progress), kWidth, kHeight};
    const std::vector<uint8_t> want =
        render(kWidth, kHeight, [&](Vec2 uv) { return c.reference(scene, uv); });
    const Diff d = compare(got, want, kWidth);
    EXPECT_LE(d.worst, kTolerance) << describe(d, got, want, kWidth);
  }
}

INSTANTIATE_TEST_SUITE_P(Formulas, TransitionFormulaTest, ::testing::ValuesIn(referenceCases()),
                         [](const testing::TestParamInfo<ReferenceCase>& info) {
                           return "Type" + std::to_string(info.param.type);
                         });

}  // namespace
