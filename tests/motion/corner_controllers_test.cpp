// Corner springs, soft erases, the vertical blur, the downward dissolve,
// the rightward echo, the pendulum and the colour split: vertex alpha,
// scale, motion offset and uniforms at several frames through the clip
// host, against values worked out by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "module/render/filters/motion/tyx_corner_controllers.h"
#include "module/render/filters/motion/tyx_motion_controllers.h"
#include "motion_test_util.h"

namespace {

using motion_test::ClipProbe;
using motion_test::Span;
using namespace ZrMotionFiliter;

// One uniform and its expected leading components: values[i] is compared with component i. A row
// may list fewer components than the shader declares, and the rest then go unchecked.
struct Uniform {
  const char* name;
  std::vector<float> values;
};

// The state expected after one frame. A uniform is checked only on the frames that list it: the
// pendulum row, for instance, gives inscale on frame 0 and only inangle after that.
struct Expect {
  // Frame numbers rise within a row but may leave gaps, such as 1 to 3 or, in the exit spring, 1
  // to 40, so a controller has to give the right state when frames are jumped.
  int32_t k;
  float alpha, sx, sy;
  std::vector<Uniform> uniforms;
};

// One row of the table, filled by position, so reordering these fields silently changes what the
// rows mean. The name also becomes the suffix of the test name.
struct Case {
  const char* name;
  int32_t code;
  // In the workings beside the rows, the first number is the step count, the second the delay and
  // the third the speed: {8, 2, 0} is 8 steps from a delay of 2, and {4, 0, 4} gives the pendulum
  // its speed of 4.
  Span span;
  std::vector<Expect> frames;
  // The last field, so rows that expect no offset can leave it out. The springs set it to 3 or -3,
  // and where they list tranmatrix its x is the opposite number: the quad moves to the pivot and
  // the matrix takes the move back.
  float tx = 0.0f;  // the motion offset of every frame
};

// 0.4 x 3.1415926, or 72 degrees: the angle at which the springs start. The sign depends on the
// corner: negative for left up and right down, positive for right up and left down.
constexpr float kTheta0 = 1.2566371f;

// A whole, centred layer on a 100 x 100 output.
const Case kCases[] = {
    // Steps of 1.25 / 5 = 0.25.
    {"SoftEraseDownEntranceShowsAllAfterItsSteps",
     10083,
     {5, 0, 0},
     {{0, 1, 1, 1, {{"uvx", {0, 1}}}},
      {1, 1, 1, 1, {{"uvx", {0.25f, 1}}}},
      {3, 1, 1, 1, {{"uvx", {0.75f, 1}}}},
      {5, 1, 1, 1, {{"uvx", {1.25f, 1}}}},
      {8, 1, 1, 1, {{"uvx", {1.25f, 1}}}}}},
    {"SoftEraseDownExitFromMinusAQuarter",
     10084,
     {5, 1, 0},
     {{0, 1, 1, 1, {{"uvx", {-0.25f, 0}}}},
      {1, 1, 1, 1, {{"uvx", {-0.25f, 0}}}},
      {3, 1, 1, 1, {{"uvx", {0.25f, 0}}}},
      {6, 1, 1, 1, {{"uvx", {1.0f, 0}}}},
      {9, 1, 1, 1, {{"uvx", {1.0f, 0}}}}}},
    {"SoftEraseRightEntrance",
     10079,
     {5, 0, 0},
     {{0, 1, 1, 1, {{"uvx", {0, 1}}}}, {2, 1, 1, 1, {{"uvx", {0.5f, 1}}}}}},
    {"SoftEraseRightExit", 10080, {5, 0, 0}, {{4, 1, 1, 1, {{"uvx", {0.75f, 0}}}}}},
    {"SoftEraseLeftEntranceCountsDown",
     10077,
     {5, 0, 0},
     {{0, 1, 1, 1, {{"uvx", {1, 1}}}},
      {1, 1, 1, 1, {{"uvx", {0.75f, 1}}}},
      {5, 1, 1, 1, {{"uvx", {-0.25f, 1}}}},
      {7, 1, 1, 1, {{"uvx", {-0.25f, 1}}}}}},
    {"SoftEraseLeftExit",
     10078,
     {5, 0, 0},
     {{0, 1, 1, 1, {{"uvx", {1.25f, 0}}}},
      {2, 1, 1, 1, {{"uvx", {0.75f, 0}}}},
      {5, 1, 1, 1, {{"uvx", {0, 0}}}}}},
    // Steps of 2 / 8 = 0.25 for blur and alpha; flat e = 0.1: scale.y 1.2;
    // pixel step 1 / 100.
    {"BlurVerticalEntranceOpaqueAtHalfSharpAtTheEnd",
     10057,
     {8, 0, 0},
     {{0, 0, 1, 1.2f, {{"shadowPar", {2, 0.01f}}}},
      {2, 0.5f, 1, 1.2f, {{"shadowPar", {1.5f, 0.01f}}}},
      {4, 1, 1, 1.2f, {{"shadowPar", {1, 0.01f}}}},
      {8, 1, 1, 1.2f, {{"shadowPar", {0, 0.01f}}}},
      {11, 1, 1, 1.2f, {{"shadowPar", {0, 0.01f}}}}}},
    // From the delay of 2; the 8th counted frame reaches the full blur
    // before it fades, so the exit ends at alpha 0.25.
    {"BlurVerticalExitFadesInItsSecondHalf",
     10058,
     {8, 2, 0},
     {{0, 1, 1, 1.2f, {{"shadowPar", {0, 0.01f}}}},
      {2, 1, 1, 1.2f, {{"shadowPar", {0, 0.01f}}}},
      {6, 1, 1, 1.2f, {{"shadowPar", {1, 0.01f}}}},
      {8, 0.5f, 1, 1.2f, {{"shadowPar", {1.5f, 0.01f}}}},
      {10, 0.25f, 1, 1.2f, {{"shadowPar", {2, 0.01f}}}}}},
    // a = 2 x 1.2 / 16 = 0.15, vs = 0.6, fade 1 a step, bars 100 x 0.4;
    // flat e = 1: scale.y 3.
    {"DissolveDownEntranceComesToRest",
     10061,
     {4, 0, 0},
     {{0, 0, 1, 3, {{"par", {1.2f, 40}}}},
      {1, 1, 1, 3, {{"par", {0.675f, 40}}}},
      {2, 1, 1, 3, {{"par", {0.3f, 40}}}},
      {3, 1, 1, 3, {{"par", {0.075f, 40}}}},
      {4, 1, 1, 3, {{"par", {0, 40}}}}}},
    {"DissolveDownExitFadesInItsLastQuarter",
     10062,
     {4, 0, 0},
     {{0, 1, 1, 3, {{"par", {0, 40}}}},
      {1, 1, 1, 3, {{"par", {0.075f, 40}}}},
      {2, 1, 1, 3, {{"par", {0.3f, 40}}}},
      {3, 1, 1, 3, {{"par", {0.675f, 40}}}},
      {4, 0, 1, 3, {{"par", {1.2f, 40}}}}}},
    // h = 2, a = 1, vs = 2, d = 1; the quad is five wide and (flat e = 2)
    // five tall.
    {"RightOverlapEntranceCopiesOneAfterAnother",
     10095,
     {4, 0, 0},
     {{0, 1, 5, 5, {{"uvpar", {2, 2, 2}}}},
      {1, 1, 5, 5, {{"uvpar", {0.5f, 2, 2}}}},
      {2, 1, 5, 5, {{"uvpar", {0, 0.5f, 2}}}},
      {3, 1, 5, 5, {{"uvpar", {0, 0, 0.5f}}}},
      {4, 1, 5, 5, {{"uvpar", {0, 0, 0}}}}}},
    {"RightOverlapExitCopiesLeaveToMinusTwo",
     10096,
     {4, 0, 0},
     {{0, 1, 5, 5, {{"uvpar", {0, 0, 0}}}},
      {1, 1, 5, 5, {{"uvpar", {0, 0, 0}}}},
      {2, 1, 5, 5, {{"uvpar", {-0.5f, -0.5f, 0}}}},
      {3, 1, 5, 5, {{"uvpar", {-2, -2, -0.5f}}}},
      {4, 1, 5, 5, {{"uvpar", {-2, -2, -2}}}}}},
    // S = 6: h = 3, a = 4 / 9, vs = 4 / 3, d = 1.5: copy 2 first moves at
    // j = 2, copy 3 at j = 3; 2 - (vs - a / 2) = 8 / 9, then 2 / 9.
    {"RightOverlapLaterCopiesWaitAQuarterEach",
     10095,
     {6, 0, 0},
     {{2, 1, 5, 5, {{"uvpar", {2.0f / 9, 2, 2}}}},
      {3, 1, 5, 5, {{"uvpar", {0, 8.0f / 9, 2}}}},
      {4, 1, 5, 5, {{"uvpar", {0, 2.0f / 9, 8.0f / 9}}}},
      {6, 1, 5, 5, {{"uvpar", {0, 0, 0}}}}}},
    // Speed 4 x 3.1415926 / 120 = 0.1047198 a frame, turning back at
    // 0.2617994.
    {"PendulumSwingsAndTurnsBackAtFifteenDegrees",
     10505,
     {4, 0, 4},
     {{0, 1, 1, 1, {{"inangle", {0}}, {"inscale", {1, 1, 1}}}},
      {1, 1, 1, 1, {{"inangle", {0.1047198f}}}},
      {2, 1, 1, 1, {{"inangle", {0.2094395f}}}},
      {3, 1, 1, 1, {{"inangle", {0.2617994f}}}},
      {4, 1, 1, 1, {{"inangle", {0.1570796f}}}},
      {6, 1, 1, 1, {{"inangle", {-0.0523599f}}}}}},
    {"WipersStandOnTheTopEdge",
     10506,
     {4, 0, 4},
     {{2, 1, 1, 1, {{"inangle", {0.2094395f}}, {"inscale", {1, 1, -1}}}}}},
    // S = 100: one sub-step a frame; a = 0.003 x 1.2566371, so frame 1 is
    // -1.2566371 + a / 2 and frame 2 adds a' / 2 + a. Blur 0.007 and alpha
    // 0.05 a frame; the pivot 3 to the left.
    {"LeftUpSpringEntranceSwingsFromItsStart",
     10097,
     {100, 0, 0},
     {{0,
       0,
       1,
       1,
       {{"inmatrix", {1, 1, -kTheta0, 0}}, {"shadowPar", {0.7f, 0.01f}}, {"tranmatrix", {3, 0}}}},
      {1, 0.05f, 1, 1, {{"inmatrix", {1, 1, -1.2547522f, 0}}, {"shadowPar", {0.693f, 0.01f}}}},
      {2, 0.1f, 1, 1, {{"inmatrix", {1, 1, -1.2491001f, 0}}, {"shadowPar", {0.686f, 0.01f}}}},
      {100, 1, 1, 1, {{"inmatrix", {1, 1, 0, 0}}, {"shadowPar", {0, 0.01f}}}}},
     -3.0f},
    // S = 4: 25 sub-steps a frame; crosses 0 on frame 3.
    {"LeftUpSpringEntranceInFourSteps",
     10097,
     {4, 0, 0},
     {{1, 1, 1, 1, {{"inmatrix", {1, 1, -0.2396583f, 0}}, {"shadowPar", {0.525f, 0.01f}}}},
      {3, 1, 1, 1, {{"inmatrix", {1, 1, 0.0521076f, 0}}, {"shadowPar", {0.175f, 0.01f}}}},
      {4, 1, 1, 1, {{"inmatrix", {1, 1, 0, 0}}, {"shadowPar", {0, 0.01f}}}}},
     -3.0f},
    {"RightUpSpringMirrorsTheSwing",
     10103,
     {4, 0, 0},
     {{0, 0, 1, 1, {{"inmatrix", {1, 1, kTheta0, 0}}, {"tranmatrix", {-3, 0}}}},
      {2, 1, 1, 1, {{"inmatrix", {1, 1, 0.1264573f, 0}}}}},
     3.0f},
    {"LeftDownSpringStartsAbove",
     10101,
     {4, 0, 0},
     {{0, 0, 1, 1, {{"inmatrix", {1, 1, kTheta0, 0}}, {"tranmatrix", {3, 0}}}}},
     -3.0f},
    {"RightDownSpringStartsBelow",
     10105,
     {4, 0, 0},
     {{0, 0, 1, 1, {{"inmatrix", {1, 1, -kTheta0, 0}}, {"tranmatrix", {-3, 0}}}}},
     3.0f},
    // At rest before its delay, then the entrance backwards.
    {"LeftUpSpringExitIsTheEntranceBackwards",
     10098,
     {4, 2, 0},
     {{0, 1, 1, 1, {{"inmatrix", {1, 1, 0, 0}}, {"shadowPar", {0, 0.01f}}}},
      {1, 1, 1, 1, {{"inmatrix", {1, 1, 0, 0}}}},
      {40, 0, 1, 1, {{"inmatrix", {1, 1, -kTheta0, 0}}, {"shadowPar", {0.7f, 0.01f}}}}},
     -3.0f},
    // Speed level 0 is held at 1 (P = 100); the plan starts quiet.
    {"ColourAberrationStartsQuiet",
     10520,
     {4, 0, 0},
     {{0, 1, 1, 1, {{"par", {0, 0, 0, 0}}, {"ran", {0, 0, 0, 0}}}}}},
};

// Holds no state of its own; every row runs as a separate test with its own host.
class CornerFramesTest : public ::testing::TestWithParam<Case> {};

TEST_P(CornerFramesTest, StateAtEachFrame) {
  const Case& c = GetParam();
  // The same host serves all frames of the row, so anything a frame leaves behind is carried into
  // the next one.
  ClipProbe host(c.code);
  // The 100 x 100 output is what makes the pixel step 0.01 in the blur and spring rows; another
  // size would invalidate those numbers.
  host.setUp(c.span, 100, 100, 0.5f, 0.5f, 1, 1);
  // Program 0 means that the build failed. The test stops here, as uniforms read without a program
  // would only add misleading failures.
  ASSERT_NE(host.program(), 0u);
  for (const Expect& e : c.frames) {
    // Has to come before the reads below, which look at what this frame left in the host.
    host.frame(e.k);
    SCOPED_TRACE(testing::Message() << "frame " << e.k);
    // The tolerance is absolute. It covers the rounding of hand-worked values, which are written
    // to about seven decimals, and of fractions such as 2 / 9.
    EXPECT_NEAR(host.alpha(), e.alpha, 1e-5);
    EXPECT_NEAR(host.scaleX(), e.sx, 1e-5);
    EXPECT_NEAR(host.scaleY(), e.sy, 1e-5);
    // Compared on each frame, so rows without an offset also prove that their controller leaves x
    // alone.
    EXPECT_NEAR(host.translateX(), c.tx, 1e-5);
    for (const Uniform& u : e.uniforms) {
      for (size_t i = 0; i < u.values.size(); ++i) {
        EXPECT_NEAR(host.uniform(u.name, static_cast<int>(i)), u.values[i], 1e-5)
            << u.name << " " << i;
      }
    }
    // No row lists camber, yet it has to read exactly zero in all of them, on every listed frame.
    EXPECT_EQ(host.uniform("camber", 0), 0.0f);
  }
  // GL keeps an error flag until it is read, so one check at the end catches an error raised in
  // the set-up or in any frame, though it can't tell which.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each row becomes a test such as
// Controllers/CornerFramesTest.StateAtEachFrame/SoftEraseRightExit, which can be run alone with a
// filter.
INSTANTIATE_TEST_SUITE_P(Controllers, CornerFramesTest, ::testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           // gtest accepts only letters, digits and underscores here and needs
                           // each name to be unique, so a row's name can't hold spaces or repeat
                           // another's.
                           return std::string(info.param.name);
                         });

// Covers 10102, 10104 and 10106 too, which have no row in the frame table. It asks only that the
// program builds and that a frame raises no GL error.
TEST(CornerControllers, EveryCodeBuildsItsProgram) {
  // Kept by hand and not tied to the table: a new code has to be added here as well.
  const int32_t codes[] = {10057, 10058, 10061, 10062, 10077, 10078, 10079, 10080,
                           10083, 10084, 10095, 10096, 10097, 10098, 10101, 10102,
                           10103, 10104, 10105, 10106, 10505, 10506, 10520};
  for (int32_t code : codes) {
    SCOPED_TRACE(testing::Message() << "code " << code);
    ClipProbe host(code);
    // Unlike the frame table, this uses an output that is not square and a speed above zero for
    // every code.
    host.setUp(Span{4, 0, 2}, 64, 48, 0.5f, 0.5f, 1, 1);
    EXPECT_NE(host.program(), 0u);
    // Drawing a frame brings out GL errors that building alone would not. They are read once after
    // the loop, so such a failure doesn't name its code.
    host.frame(2);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// No frame is drawn: the mode has to be in place as soon as the set-up is done.
TEST(CornerControllers, SpringAndPendulumKeepTheirMatrixModes) {
  ClipProbe spring(10101);
  spring.setUp(Span{}, 100, 100, 0.5f, 0.5f, 1, 1);
  EXPECT_EQ(spring.matrixMode(), 2);
  ClipProbe pendulum(10505);
  pendulum.setUp(Span{}, 100, 100, 0.5f, 0.5f, 1, 1);
  EXPECT_EQ(pendulum.matrixMode(), 1);
}

// The host arrays of a direct PrepareMotion call.
struct Arrays {
  // Four corners as x, y, z, running from -1 to 1. That width and height of 2 enters the
  // pendulum's scale below.
  float positions[12] = {-1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0};
  // Four RGBA colours with alpha 0. Reading colors[3] afterwards shows whether PrepareMotion
  // itself wrote the alpha.
  float colors[16] = {1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0};
  float translate[2] = {0, 0};
  float rotate[3] = {0, 0, 0};
  float scale[2] = {1, 1};
};

// Works on the concrete controller, without a clip host. The output size, rotation and frame span
// are read from the controller's fields, so a test sets them before this call; what the call
// writes stays visible in the caller's arrays.
template <typename Controller>
void prepare(Controller& c, int32_t steps, int32_t speed, Arrays& a) {
  c.PrepareMotion(steps, a.positions, a.colors, a.translate, a.rotate, a.scale, speed);
}

TEST(CornerControllers, OutputOfNoSizeGivesNoPixelStep) {
  Arrays a;
  BlurVertical_Controller blur(10057, true);
  blur.m_outputWidth = 0;
  blur.m_outputHeight = 0;
  prepare(blur, 8, 0, a);
  // The step is otherwise one over the size, 0.01 at 100, so a size of zero needs its own result
  // instead of a division by zero.
  EXPECT_EQ(blur.m_pixelStep, 0.0f);

  LeftUpSpring_Controller spring(10097, true);
  spring.m_outputWidth = 100;
  spring.m_outputHeight = 0;
  // At 90 degrees the pivot lies wholly along y, the component that is divided by the height to
  // width ratio. With a height of 0 that ratio is 0, and the expected y is 0 rather than infinity.
  spring.m_rotation = 90.0f;
  prepare(spring, 0, 0, a);
  EXPECT_EQ(spring.m_pixelStep, 0.0f);
  EXPECT_EQ(spring.m_translate[1], 0.0f);
  // Zero steps count as one: 100 sub-steps a frame.
  EXPECT_FLOAT_EQ(spring.m_subSteps, 100.0f);
}

TEST(CornerControllers, SpringPivotFollowsThePlacementRotation) {
  Arrays a;
  RightUpSpring_Controller spring(10103, true);
  spring.m_outputWidth = 200;
  spring.m_outputHeight = 100;
  spring.m_rotation = 90.0f;
  prepare(spring, 4, 0, a);
  // rad = 90 x 3.1415926 / 180; ratio 0.5: (cos x 3, sin x 3 / 0.5).
  EXPECT_NEAR(spring.m_translate[0], 0.0f, 1e-6);
  // The output is half as high as it is wide, so the pivot distance of 3 doubles to 6 along y.
  EXPECT_NEAR(spring.m_translate[1], 6.0f, 1e-6);
  EXPECT_FLOAT_EQ(spring.m_yScale, 0.5f);
}

// None of these step counts divides 100: 3 steps give 33.33 sub-steps a frame and 7 give 14.29.
// The summed sub-steps can therefore miss 100 by a rounding error, and the end must still count as
// reached.
TEST(CornerControllers, SpringEntranceIsAtRestOnceItsSubStepsReachOneHundred) {
  Arrays a;
  LeftDownSpring_Controller spring(10101, true);
  spring.m_outputWidth = 100;
  spring.m_outputHeight = 100;
  for (int32_t steps : {3, 7, 12, 30}) {
    // The same controller is prepared again for each count, so nothing of the previous one may
    // linger.
    prepare(spring, steps, 0, a);
    const CornerSpring_Controller::Swing s = spring.state(steps, steps + 2, 0);
    // Exact on purpose: at rest the angle is zero itself, not the small remainder of an
    // integration.
    EXPECT_EQ(s.theta, 0.0f) << steps;
    EXPECT_EQ(s.blur, 0.0f) << steps;
    EXPECT_EQ(s.alpha, 1.0f) << steps;
  }
}

TEST(CornerControllers, ColourAberrationPlansQuietAndActiveSegments) {
  Arrays a;
  ColourAberration_Controller c(10520, true);
  c.m_beginFrame = 0;
  c.m_endFrame = 300;
  prepare(c, 4, 1, a);
  EXPECT_EQ(c.period(), 100);
  // Has to refer to the controller's own list, because the segmentAt checks below compare
  // addresses with its elements.
  const auto& plan = c.segments();
  // The checks after the loop use the first and last segments, so an empty plan has to stop the
  // test here.
  ASSERT_FALSE(plan.empty());
  int64_t total = 0;
  for (size_t i = 0; i < plan.size(); ++i) {
    const auto& s = plan[i];
    SCOPED_TRACE(testing::Message() << "segment " << i);
    // With 10 to 19 frames each, covering 300 frames takes between 16 and 30 segments.
    EXPECT_GE(s.frames, 10);
    EXPECT_LE(s.frames, 19);
    // Quiet segments stand at even places and active ones at odd places, so a plan always opens
    // quietly.
    if (i % 2 == 0) {
      EXPECT_EQ(s.kind, 0.0f);
      EXPECT_EQ(s.shift, 0.0f);
    } else {
      EXPECT_GE(s.kind, 1.0f);
      EXPECT_LE(s.kind, 3.0f);
      // The small margins here and below allow for float rounding at the ends of the ranges.
      EXPECT_GE(s.shift, 0.012f - 1e-6f);
      EXPECT_LE(s.shift, 0.02f + 1e-6f);
      EXPECT_GE(s.variant, 1.0f);
      EXPECT_LE(s.variant, 10.0f);
      EXPECT_GE(s.layout, 1.0f);
      EXPECT_LE(s.layout, 3.0f);
      for (float r : s.ran) {
        EXPECT_GE(r, -0.5f - 1e-6f);
        EXPECT_LE(r, 0.4f + 1e-6f);
      }
    }
    total += s.frames;
  }
  EXPECT_GE(total, 300);
  // Without its last segment the plan would fall short, so planning stops at the first segment
  // that reaches the span. The total can be at most 299 + 19 = 318.
  EXPECT_LT(total - plan.back().frames, 300);
  // A frame moves on once the summed frames fall below its previous frame,
  // so the first segment holds frames 0 to its length + 1.
  EXPECT_EQ(c.segmentAt(0), &plan[0]);
  // For a first segment of 12 frames, frame 13 has 12 as its previous frame, and 12 is not below
  // 12, so it stays. Frame 14 has 13 and moves on to the next segment.
  EXPECT_EQ(c.segmentAt(plan[0].frames + 1), &plan[0]);
  if (plan.size() > 1) {
    EXPECT_EQ(c.segmentAt(plan[0].frames + 2), &plan[1]);
  }
  // Past the end of the plan there is no segment, and callers get null.
  EXPECT_EQ(c.segmentAt(static_cast<int32_t>(total) + 5), nullptr);

  // The same span and period keep the plan.
  const std::vector<ColourAberration_Controller::Segment> before = plan;
  prepare(c, 4, 1, a);
  ASSERT_EQ(c.segments().size(), before.size());
  // Segment 1 is compared because it is active; the shift of segment 0 is zero in any plan and
  // would prove nothing.
  EXPECT_EQ(c.segments()[1].shift, before[1].shift);
}

TEST(CornerControllers, ColourAberrationHoldsOddSpeedsAndEmptySpans) {
  Arrays a;
  ColourAberration_Controller c(10520, true);
  c.m_beginFrame = 10;
  // Begin and end are equal, so there are no frames to plan, and a lookup has to give null rather
  // than reach into an empty list. The period is still set.
  c.m_endFrame = 10;
  prepare(c, 4, 0, a);
  EXPECT_TRUE(c.segments().empty());
  EXPECT_EQ(c.segmentAt(3), nullptr);
  EXPECT_EQ(c.period(), 100);

  // A level past 100 is held at 100: P = 1, one-frame segments.
  c.m_endFrame = 20;
  prepare(c, 4, 1000, a);
  EXPECT_EQ(c.period(), 1);
  // The span is now 20 - 10 = 10 frames, which one-frame segments fill exactly. The changed end
  // also has to replace the empty plan from before.
  ASSERT_EQ(c.segments().size(), 10u);
  for (const auto& s : c.segments()) EXPECT_EQ(s.frames, 1);
  // The arrays started with alpha 0, so PrepareMotion made the layer opaque itself.
  EXPECT_EQ(a.colors[3], 1.0f);
}

// Uneven scales and a 200 x 100 output make each factor show: x ignores the output ratio, while y
// takes its 0.5. The third value is y negated for the wipers; the pendulum's row in the table has
// it positive.
TEST(CornerControllers, PendulumScaleComesFromTheCorners) {
  Arrays a;
  Pendulum_Wipers_Controller c(10506, false);
  c.m_outputWidth = 200;
  c.m_outputHeight = 100;
  c.m_scale[0] = 2.0f;
  c.m_scale[1] = 0.5f;
  prepare(c, 4, 0, a);
  // (2 x 2 / 2, 0.5 x 0.5 x 2 / 2, -that); speed 0 keeps it still.
  EXPECT_FLOAT_EQ(c.inscale()[0], 2.0f);
  EXPECT_FLOAT_EQ(c.inscale()[1], 0.25f);
  EXPECT_FLOAT_EQ(c.inscale()[2], -0.25f);
  // Compared exactly, at a frame well past the 4 steps: without speed no angle may build up.
  EXPECT_EQ(c.angle(9), 0.0f);
  // Unlike the colour split, this PrepareMotion leaves the vertex alpha as it found it.
  EXPECT_EQ(a.colors[3], 0.0f);
}

}  // namespace
