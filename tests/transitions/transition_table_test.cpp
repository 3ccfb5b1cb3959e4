// Every transition type builds, links and draws on Mesa; where the formula
// allows it, progress 0 shows the before and progress 1 the after picture.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "module/render/filters/transition/tyx_transition_filter.h"
#include "module/render/filters/transition/tyx_transition_table.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "transition_test_util.h"

namespace {

using namespace transition_test;

constexpr int kSize = 16;
// Worst channel error allowed against a picture, in 1/255.
constexpr double kTolerance = 2.0;

struct TypeCase {
  int type;
  bool beforeAtStart;  // progress 0 draws the before picture
  bool afterAtEnd;     // progress 1 draws the after picture
};

// Types 1, 2, 7, 25, 26 and 36 blend or cut at both ends by their formulas;
// 54 softens its edge rows; 58, 59 and 62 to 69 wrap round at progress 1
// (fract(2p) is 0 there) and show the after picture moved.
const TypeCase kTypes[kTransitionTypeCount] = {
    {0, true, true},   {1, true, false},   {2, true, false},  {3, true, true},   {4, true, true},
    {5, true, true},   {6, true, true},    {7, false, false}, {8, true, true},   {9, true, true},
    {10, true, true},  {11, true, true},   {12, true, true},  {13, true, true},  {14, true, true},
    {15, true, true},  {16, true, true},   {17, true, true},  {18, true, true},  {19, true, true},
    {20, true, true},  {21, true, true},   {22, true, true},  {23, true, true},  {24, true, true},
    {25, false, true}, {26, false, false}, {27, true, true},  {28, true, true},  {29, true, true},
    {30, true, true},  {31, true, true},   {32, true, true},  {33, true, true},  {34, true, true},
    {35, true, true},  {36, true, false},  {37, true, true},  {38, true, true},  {39, true, true},
    {40, true, true},  {41, true, true},   {42, true, true},  {43, true, true},  {44, true, true},
    {45, true, true},  {46, true, true},   {47, true, true},  {48, true, true},  {49, true, true},
    {50, true, true},  {51, true, true},   {52, true, true},  {53, true, true},  {54, false, false},
    {55, true, true},  {56, true, true},   {57, true, true},  {58, true, false}, {59, true, false},
    {60, true, true},  {61, true, true},   {62, true, false}, {63, true, false}, {64, true, false},
    {65, true, false}, {66, true, false},  {67, true, false}, {68, true, false}, {69, true, false},
};

// "type N (name), before at 0: yes, after at 1: no" instead of raw bytes.
void PrintTo(const TypeCase& c, std::ostream* os) {
  *os << "type " << c.type << " (" << kTransitionSnippets[c.type].name
      << "), before at 0: " << (c.beforeAtStart ? "yes" : "no")
      << ", after at 1: " << (c.afterAtEnd ? "yes" : "no");
}

class TransitionTypeTest : public TwoPictureTest<::testing::TestWithParam<TypeCase>> {
 protected:
  TransitionTypeTest() : TwoPictureTest(kSize, kSize) {}
};

TEST_P(TransitionTypeTest, BuildsAndDrawsItsEnds) {
  const TypeCase c = GetParam();
  ASSERT_EQ(kTransitionSnippets[c.type].type, c.type);
  LogCapture log;
  TYXTransitionFilter filter;
  filter.initShader(kSize, kSize, c.type);
  ASSERT_NE(filter.getProgram(), 0u) << kTransitionSnippets[c.type].name;
  EXPECT_EQ(filter.getTransitionType(), c.type);
  // A compiler warning is logged as an error; a snippet should have none.
  EXPECT_EQ(log.count("Shader compile log"), 0);

  for (const float progress : {0.0f, 0.37f, 1.0f}) {
    SCOPED_TRACE(testing::Message() << kTransitionSnippets[c.type].name << " at " << progress);
    const GLuint out = filter.processFrame(beforeTexture_, afterTexture_, progress);
    ASSERT_NE(out, 0u);
    ASSERT_NE(out, afterTexture_);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint8_t> got = readBack(out, kSize, kSize);
    TYXFilterUtils::freeFboRecords();
    const Picture* want = nullptr;
    if (progress == 0.0f && c.beforeAtStart) want = &before_;
    if (progress == 1.0f && c.afterAtEnd) want = &after_;
    if (want == nullptr) continue;
    const Diff d = compare(got, want->rgba, kSize);
    EXPECT_LE(d.worst, kTolerance) << describe(d, got, want->rgba, kSize);
  }
}

// The system's own types are 14, 45 and 58 to 69; every other type adapts a
// published shader.
TEST(TransitionTableTest, OwnTypesAreTheSystemsOwn) {
  for (int type = 0; type < kTransitionTypeCount; ++type) {
    const bool own = type == 14 || type == 45 || type >= 58;
    const std::string origin = kTransitionSnippets[type].origin;
    EXPECT_EQ(origin == "own", own) << type << " " << origin;
    if (!own) {
      EXPECT_EQ(origin.rfind("gl-transitions/", 0), 0u) << type;
    }
    EXPECT_GT(std::string(kTransitionSnippets[type].text).size(), 4u) << type;
  }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, TransitionTypeTest, ::testing::ValuesIn(kTypes),
                         [](const testing::TestParamInfo<TypeCase>& info) {
                           return "Type" + std::to_string(info.param.type);
                         });

}  // namespace
