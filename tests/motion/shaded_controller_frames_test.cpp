// Controllers drawn through fragment functions of their own: vertex
// alpha, scale and the class's uniform at several frames through the clip
// host, against values worked out by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "module/render/filters/motion/tyx_fragment_controllers.h"
#include "module/render/filters/motion/tyx_motion_controllers.h"
#include "motion_test_util.h"

namespace {

using motion_test::ClipProbe;
using motion_test::Span;

// Steps controllers through chosen frames on a ClipProbe and compares the state they leave, vertex
// alpha, scale and uniforms, with numbers worked out beforehand; no pixels are read back. A Case
// sets up one host and its Expect rows are checked in turn on that host. Separate tests cover
// state that does not fit the table, and the brush erase is also asked for its stroke values
// directly. setUp() has to come before frame() or uniform(), because it builds the program they
// work with.
struct Expect {
  int32_t k;
  // The layer itself has scale 1, so anything else comes from the controller. Where a quad is
  // widened by a flat extension e on both sides, the scale is 1 + 2e: e = 0.4 gives 1.8 and e =
  // 0.1 gives 1.2.
  float alpha, sx, sy;
  // Compared from component 0 up; components left out of the list are not checked. At most four
  // fit, the size of the probe's read buffer.
  std::vector<float> uniform;  // its components
};

// One controller, chosen by its motion code, with the output and span it runs on.
struct Case {
  const char* name;
  int32_t code;
  // Steps, delay and speed level, the first two in frames. {4, 2, 0} becomes a duration of 40 * (4
  // + 2) = 240 ms and an end of 240 + 40 * 2 = 320 ms.
  Span span;
  // The layer fills the output, so these also set its proportions. The wave's amplitude 0.2 sqrt(w
  // / h) is 0.2828 at 200 x 100; at 1000 x 100 it would be 0.632, and the table expects the limit
  // of 0.4.
  int w, h;
  // Has to be an active uniform of the controller's program: for an unknown name the probe returns
  // -1000, which matches no row.
  const char* uniform;
  std::vector<Expect> frames;
};

constexpr float kPi = 3.1415927f;

// A whole, centred layer on the output of each case.
const Case kCases[] = {
    // Flat: e = 0.4, D = 1.4; rate D / |0.0025 x 8 - 0.04| = 70.
    {"SunEntranceDeceleratesIntoPlace",
     10035,
     {4, 0, 0},
     100,
     100,
     "hide",
     {{0, 1, 1, 1.8f, {1.4f}},
      {1, 1, 1, 1.8f, {0.7875f}},
      {2, 1, 1, 1.8f, {0.35f}},
      {3, 1, 1, 1.8f, {0.0875f}},
      {4, 1, 1, 1.8f, {0}},
      {9, 1, 1, 1.8f, {0}}}},
    {"SunExitAcceleratesAwayAfterItsDelay",
     10036,
     {4, 2, 0},
     100,
     100,
     "hide",
     {{0, 1, 1, 1.8f, {0}},
      {2, 1, 1, 1.8f, {0}},
      {3, 1, 1, 1.8f, {0.0875f}},
      {4, 1, 1, 1.8f, {0.35f}},
      {6, 1, 1, 1.8f, {1.4f}},
      {9, 1, 1, 1.8f, {1.4f}}}},
    // Flat e = 0.3: scale (1.6 s, 1.6 s); pixel steps 3 / 100.
    {"BlurEntranceSharpensAndShrinks",
     10119,
     {4, 0, 0},
     100,
     100,
     "shadowPar",
     {{0, 1, 1.92f, 1.92f, {1, 0.03f, 0.03f}},
      {1, 1, 1.84f, 1.84f, {0.75f, 0.03f, 0.03f}},
      {4, 1, 1.6f, 1.6f, {0, 0.03f, 0.03f}},
      {7, 1, 1.6f, 1.6f, {0, 0.03f, 0.03f}}}},
    {"BlurExitBlursAndGrows",
     10120,
     {4, 0, 0},
     100,
     100,
     "shadowPar",
     {{0, 1, 1.6f, 1.6f, {0, 0.03f, 0.03f}},
      {2, 1, 1.76f, 1.76f, {0.5f, 0.03f, 0.03f}},
      {4, 1, 1.92f, 1.92f, {1, 0.03f, 0.03f}}}},
    // S = 10: u0 = 0.02 x 10^1.2 = 0.3169786, g = 0.0502377.
    {"FoldAdvancesItsFold",
     10518,
     {4, 0, 10},
     100,
     100,
     "par",
     {{0, 1, 1, 1, {0}},
      {1, 1, 1, 1, {0.2918598f}},
      {3, 1, 1, 1, {0.7248662f}},
      {10, 1, 1, 1, {0.5215080f}}}},
    {"ScanEntranceSweepsFromPi",
     10047,
     {4, 0, 0},
     100,
     100,
     "radian",
     {{0, 1, 1, 1, {kPi, 1}},
      {1, 1, 1, 1, {kPi / 2, 1}},
      {2, 1, 1, 1, {0, 1}},
      {4, 1, 1, 1, {-kPi, 1}},
      {6, 1, 1, 1, {-kPi, 1}}}},
    {"ScanExitSweepsFromItsDelay",
     10048,
     {4, 1, 0},
     100,
     100,
     "radian",
     {{1, 1, 1, 1, {kPi, 0}}, {2, 1, 1, 1, {kPi / 2, 0}}, {5, 1, 1, 1, {-kPi, 0}}}},
    // Twice as wide as high: A = 0.2 sqrt 2, the flat extension A.
    {"WaveAlongXOnAWideLayer",
     10515,
     {4, 0, 2},
     200,
     100,
     "inpar",
     {{0, 1, 1, 1.5656854f, {0, 0, 0.2828427f}}, {3, 1, 1, 1.5656854f, {0, 0.6f, 0.2828427f}}}},
    {"WaveOnAVeryWideLayerTakesTheLargestAmplitude",
     10515,
     {4, 0, 2},
     1000,
     100,
     "inpar",
     {{1, 1, 1, 1.8f, {0, 0.2f, 0.4f}}}},
    {"WaveAlongY", 10516, {4, 0, 2}, 100, 100, "inpar", {{5, 1, 1, 1.2f, {1, 1.0f, 1}}}},
    // N = 5: angle steps of 30, alpha steps of 0.8; "rgb" = 0.05 cos(angle).
    {"FaultEntranceSwingsToNinety",
     10109,
     {5, 0, 0},
     100,
     100,
     "rgb",
     {{0, 0, 1.2f, 1.2f, {0.05f}},
      {1, 0.8f, 1.2f, 1.2f, {0.0433013f}},
      {4, 1, 1.2f, 1.2f, {-0.025f}},
      {5, 1, 1.2f, 1.2f, {0}},
      {9, 1, 1.2f, 1.2f, {0}}}},
    {"FaultExitSwingsToZeroAndFades",
     10110,
     {5, 0, 0},
     100,
     100,
     "rgb",
     {{0, 1, 1.2f, 1.2f, {0}},
      {1, 1, 1.2f, 1.2f, {-0.025f}},
      {4, 0.8f, 1.2f, 1.2f, {0.0433013f}},
      {5, 0, 1.2f, 1.2f, {0.05f}}}},
    // S = 10: v = 0.05, g = 0.005; flat e = 0.5, so scale (2 t, 2 t).
    {"ShoutPopsRestsAndBursts",
     10522,
     {4, 0, 10},
     100,
     100,
     "par",
     {{0, 1, 0, 0, {0}},
      {1, 1, 0.4f, 0.4f, {0}},
      {3, 1, 1.2f, 1.2f, {0}},
      {8, 1, 2.8950002f, 2.8950002f, {0}},
      {14, 1, 3.0550003f, 3.0550003f, {0}},
      {15, 1, 8.0550003f, 8.0550003f, {0}}}},
    // N = 4: keystone steps 0.25, alpha steps 0.5; flat e = 0.1.
    {"StandEntranceLosesItsKeystone",
     10133,
     {4, 0, 0},
     100,
     100,
     "fspar",
     {{0, 0, 1, 1.2f, {1}},
      {1, 0.5f, 1, 1.2f, {0.75f}},
      {2, 1, 1, 1.2f, {0.5f}},
      {4, 1, 1, 1.2f, {0}}}},
    {"StandExitFallsBackAfterItsDelay",
     10134,
     {4, 1, 0},
     100,
     100,
     "fspar",
     {{0, 1, 1, 1.2f, {0}},
      {2, 1, 1, 1.2f, {0.25f}},
      {4, 0.5f, 1, 1.2f, {0.75f}},
      {5, 0.5f, 1, 1.2f, {1}}}},
    // Wipes: the edge moves by 1 / N (or its range / N) per counted frame.
    {"EraseUpEntranceUncoversFromTheTop",
     10053,
     {4, 0, 0},
     100,
     100,
     "uvx",
     {{0, 1, 1, 1, {1, 1}}, {1, 1, 1, 1, {0.75f, 1}}, {4, 1, 1, 1, {0, 1}}, {6, 1, 1, 1, {0, 1}}}},
    {"EraseUpExitWaitsForItsDelay",
     10054,
     {4, 2, 0},
     100,
     100,
     "uvx",
     {{0, 1, 1, 1, {1, 0}}, {2, 1, 1, 1, {1, 0}}, {3, 1, 1, 1, {0.75f, 0}}, {9, 1, 1, 1, {0, 0}}}},
    {"EraseDownCountsUp",
     10055,
     {4, 0, 0},
     100,
     100,
     "uvx",
     {{0, 1, 1, 1, {0, 1}}, {1, 1, 1, 1, {0.25f, 1}}, {4, 1, 1, 1, {1, 1}}}},
    {"EraseLeftEntrance", 10049, {4, 0, 0}, 100, 100, "uvx", {{2, 1, 1, 1, {0.5f, 1}}}},
    {"EraseRightExit", 10052, {4, 0, 0}, 100, 100, "uvx", {{1, 1, 1, 1, {0.25f, 0}}}},
    {"SoftEraseUpEntranceTakesItsBandOut",
     10081,
     {5, 0, 0},
     100,
     100,
     "uvx",
     {{0, 1, 1, 1, {1, 1}}, {2, 1, 1, 1, {0.5f, 1}}, {5, 1, 1, 1, {-0.25f, 1}}}},
    {"SoftEraseUpExit",
     10082,
     {5, 0, 0},
     100,
     100,
     "uvx",
     {{0, 1, 1, 1, {1.25f, 0}}, {1, 1, 1, 1, {1.0f, 0}}, {5, 1, 1, 1, {0, 0}}}},
    {"CurtainEntranceOpens",
     10037,
     {5, 0, 0},
     100,
     100,
     "uvx",
     {{0, 1, 1, 1, {0}}, {1, 1, 1, 1, {0.125f}}, {5, 1, 1, 1, {0.625f}}, {7, 1, 1, 1, {0.625f}}}},
    {"CurtainExitCloses",
     10038,
     {5, 0, 0},
     100,
     100,
     "uvx",
     {{0, 1, 1, 1, {0.625f}}, {2, 1, 1, 1, {0.375f}}}},
    // Diagonal lines: steps of 2.3333 / 7; the stop stored as float.
    {"LowerLeftEntrance",
     10041,
     {7, 0, 0},
     100,
     100,
     "uvline",
     {{0, 1, 1, 1, {1, -1, 1}}, {8, 1, 1, 1, {1, 1.3333f, 1}}}},
    {"LowerLeftExit",
     10042,
     {7, 0, 0},
     100,
     100,
     "uvline",
     {{0, 1, 1, 1, {1, -1.3333f, 0}}, {9, 1, 1, 1, {1, 1, 0}}}},
    {"LowerRightEntrance",
     10039,
     {7, 0, 0},
     100,
     100,
     "uvline",
     {{0, 1, 1, 1, {-1, 0, 1}}, {8, 1, 1, 1, {-1, 2.3333f, 1}}}},
    {"UpperLeftEntranceRunsDown",
     10045,
     {7, 0, 0},
     100,
     100,
     "uvline",
     {{0, 1, 1, 1, {-1, 2, 1}}, {8, 1, 1, 1, {-1, -0.3333f, 1}}}},
    {"UpperRightExit",
     10044,
     {7, 0, 0},
     100,
     100,
     "uvline",
     {{0, 1, 1, 1, {1, 1.3333f, 0}}, {9, 1, 1, 1, {1, -1, 0}}}},
    // N = 5: band steps 0.098, alpha steps 1.
    {"WrongPrintEntranceWidensItsStrip",
     10107,
     {5, 0, 0},
     100,
     100,
     "uvx",
     {{0, 0, 1, 1, {0.49f}}, {1, 1, 1, 1, {0.392f}}, {5, 1, 1, 1, {0}}}},
    {"WrongPrintExitFadesInItsLastFifth",
     10108,
     {5, 1, 0},
     100,
     100,
     "uvx",
     {{0, 1, 1, 1, {0}}, {1, 1, 1, 1, {0}}, {3, 1, 1, 1, {0.196f}}, {6, 0, 1, 1, {0.49f}}}},
    {"DissolveEntrance",
     10075,
     {4, 0, 0},
     100,
     100,
     "par",
     {{0, 1, 1, 1, {0, 0}}, {1, 1, 1, 1, {0.25f, 0.5f}}, {4, 1, 1, 1, {1, 1}}}},
    {"DissolveExit", 10076, {4, 0, 0}, 100, 100, "par", {{1, 1, 1, 1, {0.75f, 0.8660254f}}}},
    // N = 4: a = 0.15, vs = 0.6, alpha steps 1; 40 bars on 100 pixels;
    // the flat quad three times as tall.
    {"DissolveUpEntranceDecelerates",
     10063,
     {4, 0, 0},
     100,
     100,
     "par",
     {{0, 0, 1, 3, {-0.2f, 40}},
      {1, 1, 1, 3, {0.325f, 40}},
      {2, 1, 1, 3, {0.7f, 40}},
      {3, 1, 1, 3, {0.925f, 40}}}},
    {"DissolveUpExitStaysOpaqueForThreeQuarters",
     10064,
     {4, 0, 0},
     100,
     100,
     "par",
     {{0, 1, 1, 3, {1, 40}},
      {1, 1, 1, 3, {0.925f, 40}},
      {3, 1, 1, 3, {0.325f, 40}},
      {4, 0, 1, 3, {-0.2f, 40}}}},
    // Flat e = 0.1: scale (1.2, 1.2); alpha steps 0.5.
    {"DisperseEntrance",
     10065,
     {4, 0, 0},
     100,
     100,
     "par",
     {{0, 0, 1.2f, 1.2f, {0, 1, 1}},
      {1, 0.5f, 1.2f, 1.2f, {0.25f, 1, 1}},
      {2, 1, 1.2f, 1.2f, {0.5f, 1, 1}},
      {4, 1, 1.2f, 1.2f, {1, 1, 1}}}},
    {"DisperseExit",
     10066,
     {4, 0, 0},
     200,
     100,
     "par",
     {{0, 1, 1.2f, 1.2f, {1, 0.5f, 0}},
      {1, 1, 1.2f, 1.2f, {0.75f, 0.5f, 0}},
      {3, 0.5f, 1.2f, 1.2f, {0.25f, 0.5f, 0}},
      {4, 0, 1.2f, 1.2f, {0, 0.5f, 0}}}},
};

class ShadedFramesTest : public ::testing::TestWithParam<Case> {};

// One host serves all the frames of a case. They ascend but may leave gaps, such as 4 and then 9,
// so a controller must give the right state without having seen the frames between.
TEST_P(ShadedFramesTest, StateAtEachFrame) {
  const Case& c = GetParam();
  ClipProbe host(c.code);
  host.setUp(c.span, c.w, c.h, 0.5f, 0.5f, 1, 1);
  // Stops here if the program was not built, since the uniform reads below would have nothing to
  // read from.
  ASSERT_NE(host.program(), 0u);
  for (const Expect& e : c.frames) {
    host.frame(e.k);
    SCOPED_TRACE(testing::Message() << "frame " << e.k);
    // The probe returns -1 while the colour array holds fewer than 16 values, so a controller that
    // never wrote its alphas fails even where 0 is expected.
    EXPECT_NEAR(host.alpha(), e.alpha, 1e-5);
    EXPECT_NEAR(host.scaleX(), e.sx, 1e-5);
    EXPECT_NEAR(host.scaleY(), e.sy, 1e-5);
    for (size_t i = 0; i < e.uniform.size(); ++i) {
      EXPECT_NEAR(host.uniform(c.uniform, static_cast<int>(i)), e.uniform[i], 1e-5) << i;
    }
    // Besides being zero, "camber" has to exist in the program of each controller in the table,
    // because a missing uniform would read as -1000.
    EXPECT_EQ(host.uniform("camber", 0), 0.0f);
  }
  // OpenGL keeps an error flag until it is read, so this one check covers the set-up and all the
  // frames.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The row's name becomes part of the test's name. GoogleTest accepts only letters, digits and
// underscores there and wants each name once in the table.
INSTANTIATE_TEST_SUITE_P(Controllers, ShadedFramesTest, ::testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

TEST(ShadedFrames, StandTurnsAboutItsTopEdge) {
  // Entrance N = 4: from 3 pi / 2 by pi / 8 per frame, then upright.
  ClipProbe host(10133);
  host.setUp(Span{4, 0, 0}, 100, 100, 0.5f, 0.5f, 1, 1);
  host.frame(1);
  // One step after the start: 4.712389 + 0.392699 = 5.105088.
  EXPECT_NEAR(host.uniform("vspar", 0), 4.712389f + 0.3926991f, 1e-5);
  EXPECT_EQ(host.uniform("vspar", 1), 1.0f);
  host.frame(4);
  // Four steps would add up to 2 pi, but the finished entrance has to report exactly 0, hence the
  // comparison without a tolerance.
  EXPECT_EQ(host.uniform("vspar", 0), 0.0f);
}

// The first component of "rannum" is a number that cannot be predicted, so the test checks its
// range and when it changes; the second follows the angle.
TEST(ShadedFrames, FaultSplitsByTheAngleAndKeepsItsNumberOnOddFrames) {
  ClipProbe host(10109);
  host.setUp(Span{5, 0, 0}, 100, 100, 0.5f, 0.5f, 1, 1);
  // An even frame has to come first, so that the odd frame after it has a number to keep.
  host.frame(4);
  // With N = 5 the angle grows by 30 degrees a frame, so frame 4 stands at 120.
  EXPECT_NEAR(host.uniform("rannum", 1), 0.5f, 1e-5);  // |cos 120|
  const float number = host.uniform("rannum", 0);
  EXPECT_GE(number, 0.0f);
  EXPECT_LT(number, 100.0f);
  host.frame(5);  // odd: the number of the last call
  EXPECT_EQ(host.uniform("rannum", 0), number);
}

// The stroke values of the brush erase, read from the controller.
struct Strokes {
  const char* name;
  int32_t code;
  Span span;
  // Passed both to strokes() and to the host's frame(), counted from the start of the layer with
  // the delay included.
  int32_t k;
  // How far each of the seven strokes is filled, from 0 for not begun to 2 for full. A row must
  // list all seven, as the test reads that many.
  std::vector<float> q;
};

// The N steps are shared by seven strokes: each takes L = N / 7 frames and grows by v = 2 / L a
// frame, so it ends at 2. With N = 14, frame 3 finds stroke 0 full after two frames, stroke 1 at 1
// after one, and the others at 0. An exit counts from its delay, so frame 6 with a delay of 4 has
// filled two strokes.
const Strokes kStrokes[] = {
    // N = 7: L = 1, v = 2, one stroke per frame.
    {"EntranceAtFrameZeroShowsNothing", 10139, {7, 0, 0}, 0, {0, 0, 0, 0, 0, 0, 0}},
    {"EntranceFirstStroke", 10139, {7, 0, 0}, 1, {2, 0, 0, 0, 0, 0, 0}},
    {"EntranceThirdStroke", 10139, {7, 0, 0}, 3, {2, 2, 2, 0, 0, 0, 0}},
    {"EntranceAllStrokes", 10139, {7, 0, 0}, 9, {2, 2, 2, 2, 2, 2, 2}},
    // N = 14: L = 2, v = 1: two frames per stroke.
    {"SlowStrokesFillInTwoFrames", 10139, {14, 0, 0}, 3, {2, 1, 0, 0, 0, 0, 0}},
    {"ExitBeforeItsDelayKeepsThePicture", 10140, {7, 4, 0}, 4, {0, 0, 0, 0, 0, 0, 0}},
    {"ExitCountsFromItsDelay", 10140, {7, 4, 0}, 6, {2, 2, 0, 0, 0, 0, 0}},
};

class EraseStrokesTest : public ::testing::TestWithParam<Strokes> {};

// Checks the stroke values from the controller first, then puts the same frame through the host to
// see that its uniform is set and no OpenGL error is left.
TEST_P(EraseStrokesTest, StrokeValues) {
  const Strokes& c = GetParam();
  ClipProbe host(c.code);
  host.setUp(c.span, 100, 100, 0.5f, 0.5f, 1, 1);
  auto* erase = dynamic_cast<const ZrMotionFiliter::Erase_Controller*>(host.currentController());
  // Also proves that the motion code leads to an Erase_Controller; with any other class the cast
  // gives null and the test ends before using it.
  ASSERT_NE(erase, nullptr);
  // Not initialised, so strokes() has to write all seven values, the zeros included.
  float q[7];
  erase->strokes(c.k, c.span.delay, q);
  for (int j = 0; j < 7; ++j) EXPECT_FLOAT_EQ(q[j], c.q[j]) << j;
  host.frame(c.k);
  // The probe reads through glGetUniformfv, which converts integer values to float, so the
  // comparison holds whichever type the uniform has.
  EXPECT_EQ(host.uniform("subtexture"), 3.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Erase, EraseStrokesTest, ::testing::ValuesIn(kStrokes),
                         [](const testing::TestParamInfo<Strokes>& info) {
                           return std::string(info.param.name);
                         });

TEST(ShadedFrames, EraseStrokesAdvanceByHalfTheStrokeTimeWhenItIsUnderOneFrame) {
  // N = 3: L = 3 / 7, v = 14 / 3, steps of L / 2: one frame fills strokes
  // 0 and 1 and starts no stroke beyond 2.
  ClipProbe host(10139);
  // No frame() call is needed here, because strokes() is given the frame and the delay as
  // arguments.
  host.setUp(Span{3, 0, 0}, 100, 100, 0.5f, 0.5f, 1, 1);
  auto* erase = dynamic_cast<const ZrMotionFiliter::Erase_Controller*>(host.currentController());
  ASSERT_NE(erase, nullptr);
  float q[7];
  erase->strokes(1, 0, q);
  // Each half step adds v * L / 2 = 14 / 3 * 3 / 14 = 1, so two of them fill a stroke. The value
  // has to be exactly 2, with no rounding left over.
  EXPECT_EQ(q[0], 2.0f);
  EXPECT_EQ(q[1], 2.0f);
  // One frame lasts 1 / L = 2.33 strokes, so it ends inside stroke 2. That stroke's value depends
  // on how the half steps are counted and is left unchecked; the loop starts at 3.
  for (int j = 3; j < 7; ++j) EXPECT_EQ(q[j], 0.0f) << j;
}

// The picture is 160 x 64 with one byte a pixel, stored row by row.
TEST(ShadedFrames, StrokePictureIsOneBandWithRaggedEnds) {
  const uint8_t* stroke = ZrMotionFiliter::Erase_Controller::strokePicture();
  int lit = 0;
  // Counts the bytes of 255. A byte that is neither 0 nor 255 adds a million, far above the upper
  // limit of 7680 below, so one grey pixel is enough to fail the test.
  for (int i = 0; i < 160 * 64; ++i) lit += stroke[i] == 255 ? 1 : (stroke[i] == 0 ? 0 : 1000000);
  // Between half and three quarters of the 10240 pixels must be lit, that is more than 5120 and
  // fewer than 7680.
  EXPECT_GT(lit, 160 * 64 / 2);
  EXPECT_LT(lit, 160 * 64 * 3 / 4);
  EXPECT_EQ(stroke[0], 0);
  // Row 32, column 80 is the middle of the picture, inside the band, while the corner checked
  // above lies outside it.
  EXPECT_EQ(stroke[32 * 160 + 80], 255);
}

}  // namespace
