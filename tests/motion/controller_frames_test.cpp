// Each controller's transform, vertex alpha and uniforms at several frames
// through the clip host, against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <utility>
#include <vector>

#include "motion_test_util.h"

namespace {

using motion_test::ClipProbe;
using motion_test::Span;

// Compared with an exact != later on. That works because the value is only copied, never computed,
// and it lies far outside the angles in the table, so a real expectation of 0 is still checked.
constexpr float kNone = -1000.0f;  // a value the frame does not check

// One row of hand-worked results, filled by position. A row may stop after alpha, in which case
// inangle keeps kNone and that uniform is not looked at; the two rows of Turn are the ones that
// give it.
struct Expect {
  // Rows need not be consecutive. The gaps often skip to a frame well past the end, such as frame
  // 9 of a 4-step slide, to show that the end state is held and not overshot.
  int32_t k;
  // rz is in degrees, while inangle below is in radians. sx and sy are the motion's own factors,
  // not the layer's size: LeftEntrance has a layer 0.5 wide and still expects sx 1. alpha is the
  // value after limiting to 0..1: Zoom2Exit starts at 4 and loses 0.5 a step, so frame 3, two
  // steps in, stands at 3 and is expected as 1.
  float tx, ty, rz, sx, sy, alpha;
  float inangle = kNone;
};

// The inputs of one controller run with the rows it must produce. All members are set by position
// in kCases, so a new member belongs at the end or each case has to be edited.
struct Case {
  const char* name;
  // Selects both the controller and its direction, since the probe is built from this number
  // alone: 10017 slides in and 10018 slides out.
  int32_t code;
  // Step count n, delay d and speed S. The slide and fade exits take their first step at frame d +
  // 2: with {4, 5, 0} frame 6 is still at rest, frame 7 is at -2 / 4 = -0.5 with alpha 0.75, and
  // frame 10 has arrived. The flips and the left and right rotations start one frame sooner, so
  // {4, 2, 0} moves at frame 3.
  Span span;
  int w, h;
  // The centre is a fraction of the output and becomes 2c - 1 inside the motion, so 0.25 turns
  // into -0.5. The rolls start at 1 - (2c - 1) plus the layer's scale: 1 + 0.5 + 1 = 2.5 for
  // RollAlongY, 1 - 0 + 0.5 = 1.5 for RollAlongX.
  float cx, cy, scaleX, scaleY;
  std::vector<Expect> frames;
};

// Output 100 x 100 and a whole layer unless a case says otherwise.
const Case kCases[] = {
    // D = 2 (h / w) sy = 2, four steps of 0.5 and 0.25 alpha.
    {"UpEntrance",
     10017,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, 2.0f, 0, 1, 1, 0},
      {1, 0, 1.5f, 0, 1, 1, 0.25f},
      {4, 0, 0, 0, 1, 1, 1},
      {9, 0, 0, 0, 1, 1, 1}}},
    // The single entrance code is the same entrance.
    {"UpSingleEntrance",
     10008,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{2, 0, 1.0f, 0, 1, 1, 0.5f}}},
    // Still for d + 1 frames, then down to -D.
    {"UpExitWaitsForTheDelay",
     10018,
     {4, 5, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, 0, 0, 1, 1, 1},
      {6, 0, 0, 0, 1, 1, 1},
      {7, 0, -0.5f, 0, 1, 1, 0.75f},
      {10, 0, -2.0f, 0, 1, 1, 0},
      {14, 0, -2.0f, 0, 1, 1, 0}}},
    // A wide output: D = 2 x 0.5 x 1 = 1.
    {"UpEntranceOnWideOutput",
     10017,
     {4, 0, 0},
     200,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{1, 0, 0.75f, 0, 1, 1, 0.25f}}},
    {"DownEntrance",
     10019,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, -2.0f, 0, 1, 1, 0}, {1, 0, -1.5f, 0, 1, 1, 0.25f}, {5, 0, 0, 0, 1, 1, 1}}},
    {"DownExit",
     10020,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{1, 0, 0, 0, 1, 1, 1}, {2, 0, 0.5f, 0, 1, 1, 0.75f}, {9, 0, 2.0f, 0, 1, 1, 0}}},
    // D = 2 sx = 1 along x.
    {"LeftEntrance",
     10013,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     0.5f,
     1,
     {{0, 1.0f, 0, 0, 1, 1, 0}, {1, 0.75f, 0, 0, 1, 1, 0.25f}, {4, 0, 0, 0, 1, 1, 1}}},
    {"LeftExit",
     10014,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     0.5f,
     1,
     {{3, -0.5f, 0, 0, 1, 1, 0.5f}, {8, -1.0f, 0, 0, 1, 1, 0}}},
    {"RightEntrance",
     10015,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     0.5f,
     1,
     {{1, -0.75f, 0, 0, 1, 1, 0.25f}, {6, 0, 0, 0, 1, 1, 1}}},
    {"RightExit",
     10016,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     0.5f,
     1,
     {{3, 0.5f, 0, 0, 1, 1, 0.5f}, {7, 1.0f, 0, 0, 1, 1, 0}}},
    {"PrintEntrance",
     10011,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, 0, 0, 1, 1, 0}, {2, 0, 0, 0, 1, 1, 0.5f}, {4, 0, 0, 0, 1, 1, 1}}},
    {"PrintExit",
     10012,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, 0, 0, 1, 1, 1},
      {1, 0, 0, 0, 1, 1, 1},
      {2, 0, 0, 0, 1, 1, 0.75f},
      {3, 0, 0, 0, 1, 1, 0.5f},
      {4, 0, 0, 0, 1, 1, 0.25f},
      {5, 0, 0, 0, 1, 1, 0}}},
    // Alpha step 0.5, scale step 1.125 from 10.
    {"Zoom2Entrance",
     10085,
     {8, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, 0, 0, 10, 10, 0},
      {1, 0, 0, 0, 8.875f, 8.875f, 0.5f},
      {2, 0, 0, 0, 7.75f, 7.75f, 1},
      {8, 0, 0, 0, 1, 1, 1},
      {12, 0, 0, 0, 1, 1, 1}}},
    // Alpha from 4 (opaque for three quarters), scale up to 10.
    {"Zoom2Exit",
     10086,
     {8, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, 0, 0, 1, 1, 1},
      {3, 0, 0, 0, 3.25f, 3.25f, 1},
      {8, 0, 0, 0, 8.875f, 8.875f, 0.5f},
      {9, 0, 0, 0, 10, 10, 0},
      {11, 0, 0, 0, 10, 10, 0}}},
    {"StopKeepsTheLayerStill",
     10000,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, 0, 0, 1, 1, 1}, {7, 0, 0, 0, 1, 1, 1}}},
    // N = 7: T = 1, a1 = 1.5, r1 = 0.9, t1 = 1.68, shrink 0.1 / 1.68.
    {"JellyEntrance",
     10125,
     {7, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, -0.75f, 0, 1.1f, 0.9f, 0},
      {1, 0, 0, 0, 1.0404762f, 0.9595238f, 0.5952381f},
      {2, 0, 0, 0, 0.9809524f, 1.0190476f, 1},
      {3, 0, 0, 0, 1, 1, 1},
      {4, 0, 0, 0, 1.1f, 0.9f, 1}}},
    // At rest until d, then the entrance backwards: n = F - (k - d), F = 9.
    {"JellyExitPlaysTheEntranceBackwards",
     10126,
     {7, 10, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{9, 0, 0, 0, 1, 1, 1},
      {17, 0, 0, 0, 0.9809524f, 1.0190476f, 1},
      {18, 0, 0, 0, 1.0404762f, 0.9595238f, 0.5952381f},
      {19, 0, -0.75f, 0, 1.1f, 0.9f, 0}}},
    // Centre x 0.5 (cx 0) and sx 0.5: from 1.5 by 0.05 S.
    {"RollAlongX",
     10507,
     {4, 0, 2},
     100,
     100,
     0.5f,
     0.5f,
     0.5f,
     1,
     {{0, 1.5f, 0, 0, 1, 1, 1}, {3, 1.2f, 0, 0, 1, 1, 1}, {20, -0.5f, 0, 0, 1, 1, 1}}},
    // Centre y 0.25 (cy -0.5): from 1 + 1.5 along y.
    {"RollAlongY",
     10508,
     {4, 0, 1},
     100,
     100,
     0.5f,
     0.25f,
     1,
     1,
     {{0, 0, 2.5f, 0, 1, 1, 1}, {10, 0, 2.0f, 0, 1, 1, 1}}},
    // S = 1: two substeps of g = 1 / 2500 a frame from -1.
    {"Jump",
     10510,
     {4, 0, 1},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, -1.0f, 0, 1, 1, 1}, {1, 0, -0.9992f, 0, 1, 1, 1}}},
    // S = 1: V = 0.005, g = 6.25e-6, u0 = 0.0025.
    {"RockSlowly",
     10519,
     {4, 0, 1},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, -0.5f, 0, 1, 1, 1},
      {1, 0.002f, -0.497496875f, 1, 1, 1, 1},
      {2, 0.004f, -0.4949875f, 2, 1, 1, 1}}},
    // S = 10: the angle turns at 15 degrees.
    {"RockTurnsAtFifteenDegrees",
     10519,
     {4, 0, 10},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{2, 0.04f, -0.44875f, 15, 1, 1, 1}, {3, 0.06f, -0.4221875f, 5, 1, 1, 1}}},
    // S = 1: one spring step a frame, tilt from 3 degrees by 0.1.
    {"Float",
     10524,
     {4, 0, 1},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0.02f, 0.005f, 3, 1, 1, 1},
      {1, 0.01999f, 0.00499f, 2.9f, 1, 1, 1},
      {2, 0.019960005f, 0.0049600f, 2.8f, 1, 1, 1}}},
    {"Flash",
     10511,
     {4, 0, 4},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, 0, 0, 1, 1, 0},
      {1, 0, 0, 0, 1, 1, 0.2f},
      {2, 0, 0, 0, 1, 1, 0.4f},
      {3, 0, 0, 0, 1, 1, 0.6f},
      {4, 0, 0, 0, 1, 1, 0.8f},
      {5, 0, 0, 0, 1, 1, 1},
      {6, 0, 0, 0, 1, 1, 0.8f}}},
    // S = 6: pi / 10 a frame.
    {"Turn",
     10504,
     {4, 0, 6},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, 0, 0, 1, 1, 1, 0.0f}, {5, 0, 0, 0, 1, 1, 1, 1.5707963f}}},
    // Slow slides: D = 2, a = 2 D / N^2 = 0.25, vs = 1, alpha steps 0.25.
    {"SlowUpEntranceDecelerates",
     10117,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, 2, 0, 1, 1, 0},
      {1, 0, 1.125f, 0, 1, 1, 0.25f},
      {2, 0, 0.5f, 0, 1, 1, 0.5f},
      {3, 0, 0.125f, 0, 1, 1, 0.75f},
      {4, 0, 0, 0, 1, 1, 1},
      {7, 0, 0, 0, 1, 1, 1}}},
    {"SlowUpExitAcceleratesAfterItsDelay",
     10118,
     {4, 1, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, 0, 0, 1, 1, 1},
      {2, 0, 0, 0, 1, 1, 1},
      {3, 0, -0.125f, 0, 1, 1, 0.75f},
      {4, 0, -0.5f, 0, 1, 1, 0.5f},
      {6, 0, -2, 0, 1, 1, 0}}},
    {"SlowDownEntrance",
     10115,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, -2, 0, 1, 1, 0}, {1, 0, -1.125f, 0, 1, 1, 0.25f}, {4, 0, 0, 0, 1, 1, 1}}},
    {"SlowDownExit",
     10116,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{3, 0, 0.5f, 0, 1, 1, 0.5f}, {5, 0, 2, 0, 1, 1, 0}}},
    // Along x with sx = 0.5: D = 1, a = 0.125, vs = 0.5.
    {"SlowLeftEntrance",
     10113,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     0.5f,
     1,
     {{0, 1, 0, 0, 1, 1, 0}, {1, 0.5625f, 0, 0, 1, 1, 0.25f}, {4, 0, 0, 0, 1, 1, 1}}},
    {"SlowRightExit",
     10112,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     0.5f,
     1,
     {{2, 0.0625f, 0, 0, 1, 1, 0.75f}, {5, 1, 0, 0, 1, 1, 0}}},
    // Zoomin: a = 0.125, vs = 0.5; Zoomout: a = 0.0625, vs = 0.25.
    {"ZoominEntranceGrowsFromNothing",
     10025,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, 0, 0, 0, 0, 0},
      {1, 0, 0, 0, 0.4375f, 0.4375f, 0.25f},
      {2, 0, 0, 0, 0.75f, 0.75f, 0.5f},
      {3, 0, 0, 0, 0.9375f, 0.9375f, 0.75f},
      {4, 0, 0, 0, 1, 1, 1},
      {8, 0, 0, 0, 1, 1, 1}}},
    {"ZoominSingleEntrance",
     10010,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{2, 0, 0, 0, 0.75f, 0.75f, 0.5f}}},
    {"ZoominExitGrowsToTwice",
     10026,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{1, 0, 0, 0, 1, 1, 1},
      {2, 0, 0, 0, 1.0625f, 1.0625f, 0.75f},
      {3, 0, 0, 0, 1.25f, 1.25f, 0.5f},
      {9, 0, 0, 0, 2, 2, 0}}},
    {"ZoomoutEntranceShrinksFromOneAndAHalf",
     10027,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, 0, 0, 1.5f, 1.5f, 0}, {1, 0, 0, 0, 1.28125f, 1.28125f, 0.25f}, {4, 0, 0, 0, 1, 1, 1}}},
    {"ZoomoutExitShrinksToHalf",
     10028,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{3, 0, 0, 0, 0.875f, 0.875f, 0.5f}, {9, 0, 0, 0, 0.5f, 0.5f, 0}}},
    // Quarter turn: 22.5 degrees and 0.25 alpha per step.
    {"Rotate90Entrance",
     10021,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, 0, 90, 1, 1, 0},
      {1, 0, 0, 67.5f, 1, 1, 0.25f},
      {4, 0, 0, 0, 1, 1, 1},
      {6, 0, 0, 0, 1, 1, 1}}},
    {"Rotate90SingleEntrance",
     10009,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{1, 0, 0, 67.5f, 1, 1, 0.25f}}},
    {"Rotate90Exit",
     10022,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{1, 0, 0, 0, 1, 1, 1}, {2, 0, 0, -22.5f, 1, 1, 0.75f}, {9, 0, 0, -90, 1, 1, 0}}},
    // Two turns in: angle deceleration 90 from 360, scale 0.125 from 0.5; one turn out.
    {"Rotate720Entrance",
     10023,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 315, 0.4375f, 0.4375f, 1}, {4, 0, 0, 720, 1, 1, 1}}},
    {"Rotate720Exit",
     10024,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{1, 0, 0, 360, 1, 1, 1}, {2, 0, 0, 337.5f, 0.9375f, 0.9375f, 1}, {5, 0, 0, 0, 0, 0, 1}}},
    // Flips move from the delay itself.
    {"HorRotateEntrance",
     10135,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0, 0, 0, 0, 1, 1},
      {1, 0, 0, 0, 0.25f, 1, 1},
      {4, 0, 0, 0, 1, 1, 1},
      {6, 0, 0, 0, 1, 1, 1}}},
    {"HorRotateExit",
     10136,
     {4, 2, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{2, 0, 0, 0, 1, 1, 1}, {3, 0, 0, 0, 0.75f, 1, 1}, {9, 0, 0, 0, 0, 1, 1}}},
    {"VerRotateEntrance", 10137, {4, 0, 0}, 100, 100, 0.5f, 0.5f, 1, 1, {{2, 0, 0, 0, 1, 0.5f, 1}}},
    // 11.25 degrees and 0.03125 per step.
    {"LeftRotateEntrance",
     10131,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{0, 0.125f, 0, 45, 1, 1, 1}, {1, 0.09375f, 0, 33.75f, 1, 1, 1}, {4, 0, 0, 0, 1, 1, 1}}},
    {"LeftRotateExitVanishesAtItsLimits",
     10132,
     {4, 1, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{1, 0, 0, 0, 1, 1, 1},
      {2, -0.03125f, 0, -11.25f, 1, 1, 1},
      {5, -0.125f, 0, -45, 1, 1, 0},
      {8, -0.125f, 0, -45, 1, 1, 0}}},
    {"RightRotateEntrance",
     10129,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{1, -0.09375f, 0, -33.75f, 1, 1, 1}}},
    {"RightRotateExit",
     10130,
     {4, 0, 0},
     100,
     100,
     0.5f,
     0.5f,
     1,
     1,
     {{3, 0.09375f, 0, 33.75f, 1, 1, 1}, {4, 0.125f, 0, 45, 1, 1, 0}}},
};

// Keeps nothing between tests: a row of kCases is one test with a probe of its own, so a failing
// case cannot disturb the state of the next one.
class ControllerFramesTest : public ::testing::TestWithParam<Case> {};

// Sets the clip up once and then asks the same probe for the listed frames, reading the transform,
// the alpha and the uniforms back after each. Setup is not repeated between frames, so a value
// left over from an earlier row would show up in a later one.
TEST_P(ControllerFramesTest, StateAtEachFrame) {
  const Case& c = GetParam();
  ClipProbe host(c.code);
  host.setUp(c.span, c.w, c.h, c.cx, c.cy, c.scaleX, c.scaleY);
  // Fatal on purpose: without a program the uniform reads below would mean nothing and would bury
  // the real cause under one failure per row.
  ASSERT_NE(host.program(), 0u);
  // Frames in any order: each is rebuilt from its number alone.
  for (const Expect& e : c.frames) {
    host.frame(e.k);
    SCOPED_TRACE(testing::Message() << "frame " << e.k);
    EXPECT_NEAR(host.translateX(), e.tx, 1e-5);
    EXPECT_NEAR(host.translateY(), e.ty, 1e-5);
    // Ten times looser than the other checks because angles reach 720, where neighbouring floats
    // are about 6e-5 apart; a tolerance of 1e-5 would demand an exact match there.
    EXPECT_NEAR(host.rotateZ(), e.rz, 1e-4);
    EXPECT_NEAR(host.scaleX(), e.sx, 1e-5);
    EXPECT_NEAR(host.scaleY(), e.sy, 1e-5);
    EXPECT_NEAR(host.alpha(), e.alpha, 1e-5);
    // Turn moves by pi / 10 a frame at speed 6, so its frame 5 expects 1.5707963. Its rotateZ
    // stays 0, which makes this uniform the only sign of the turn.
    if (e.inangle != kNone) {
      EXPECT_NEAR(host.uniform("inangle"), e.inangle, 1e-5);
    }
    // A flat layer: camber (0, aspect).
    EXPECT_EQ(host.uniform("camber", 0), 0.0f);
    // The cast comes before the division, as 100 / 200 in integers would be 0. The wide output
    // gives 100 / 200 x 1 / 1 = 0.5, and a half-wide layer on a square output gives 1 x 1 / 0.5 =
    // 2.
    EXPECT_NEAR(host.uniform("camber", 1), static_cast<float>(c.h) / c.w * c.scaleY / c.scaleX,
                1e-6);
  }
  // A Turn frame leaves face culling off until AfterDraw, which this loop does not call. Switching
  // it on here ends the case in the same GL state whichever code ran.
  glEnable(GL_CULL_FACE);
  // GL keeps an error flag until it is read, so one check at the end also covers the setup and the
  // frames before it.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The last argument names each test after its case instead of its index. GoogleTest needs these
// names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Controllers, ControllerFramesTest, ::testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// Plays one clip from frame 0 to 50 and sends its twin straight to 50. Motion that piled up from
// call to call, or state kept from an earlier frame, would make the two differ. This is what
// allows seeking in a clip.
TEST(ControllerFrames, AnyFrameIsDrawnWithoutItsPredecessors) {
  for (int32_t code :
       {10017, 10020, 10085, 10126, 10507, 10510, 10511, 10519, 10524, 10118, 10026, 10028,
        10024, 10132, 10130, 10136, 10030, 10064, 10108, 10066, 10120, 10134, 10522}) {
    SCOPED_TRACE(testing::Message() << "code " << code);
    ClipProbe walked(code), jumped(code);
    // All three numbers are non-zero so that delay and speed both take part. The slides and fades
    // finish by frame 8 + 5 + 1 = 14, so at frame 50 they test the held end state.
    walked.setUp(Span{8, 5, 3}, 100, 100, 0.5f, 0.5f, 0.5f, 0.5f);
    jumped.setUp(Span{8, 5, 3}, 100, 100, 0.5f, 0.5f, 0.5f, 0.5f);
    for (int32_t k = 0; k <= 50; ++k) walked.frame(k);
    jumped.frame(50);
    // Exact equality is right here and in the lines below: both sides must run the same arithmetic
    // from the same frame number, so not even a rounding difference is allowed.
    EXPECT_EQ(walked.translateX(), jumped.translateX());
    EXPECT_EQ(walked.translateY(), jumped.translateY());
    EXPECT_EQ(walked.rotateZ(), jumped.rotateZ());
    EXPECT_EQ(walked.scaleX(), jumped.scaleX());
    EXPECT_EQ(walked.scaleY(), jumped.scaleY());
    EXPECT_EQ(walked.alpha(), jumped.alpha());
  }
}

// Frame 0 of the jelly entrance is 0.75 away along y when unrotated; here that offset has to turn
// with the layer.
TEST(ControllerFrames, JellyBouncesAlongTheLayersRotation) {
  // Rotation 90: translate (-sin r x y x (h / w), cos r x y) with y = -0.75.
  ClipProbe host(10125);
  // Set before setUp, so the angle is already known when the clip is prepared.
  host.setRotation(90.0f);
  host.setUp(Span{7, 0, 0}, 200, 100, 0.5f, 0.5f, 1, 1);
  host.frame(0);
  // With sin 90 = 1 this is -1 x -0.75 x 100 / 200 = 0.375. The factor h / w keeps the distance
  // the same in pixels on an output twice as wide as high.
  EXPECT_NEAR(host.translateX(), 0.375f, 1e-6);
  // Not compared exactly, since the cosine of 90 degrees in floating point is a tiny number rather
  // than 0.
  EXPECT_NEAR(host.translateY(), 0.0f, 1e-6);
}

// Uses a caption instead of a clip. The motion counts as an entrance, yet alpha is 1 at frame 0
// already, where the fading entrances in the table start at 0.
TEST(ControllerFrames, TestControllerIsStillAndOpaque) {
  motion_test::CaptionProbe host(599);
  // The temporary vectors live until the end of this statement, so their pointers hold for this
  // call only. A refusal stops the test before anything is built on the data.
  ASSERT_TRUE(host.SetSubtitleData(true, std::vector<int32_t>{1}.data(),
                                   std::vector<float>{0, 0, 1, 1}.data(),
                                   std::vector<int32_t>{240, 0, 240, 0}.data(), 1, nullptr));
  host.setOutputSize(100, 100, 1, 1);
  host.setCenter(0.5f, 0.5f);
  // Comes after the data, the output size and the centre, and before the first frame, which needs
  // the program.
  host.CreateProgram();
  host.frame(0);
  EXPECT_EQ(host.alpha(), 1.0f);
  EXPECT_EQ(host.translateX(), 0.0f);
  EXPECT_TRUE(host.direction());
  EXPECT_TRUE(host.currentController()->m_isIn);
}

TEST(ControllerFrames, EntranceThatNeverWritesAlphaStaysInvisible) {
  // A stop controller made for an entrance keeps the transparent corners.
  ZrMotionFiliter::Stop_Controller entrance(10000, true);
  // Four corners of RGBA, so the alphas sit at indices 3, 7, 11 and 15.
  float colors[16] = {};
  entrance.InitVertexColors(colors);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(colors[v * 4 + 3], 0.0f);
  ZrMotionFiliter::Stop_Controller still(10000, false);
  // The array is reused with its alphas still at 0, so the ones expected next can only come from
  // this call.
  still.InitVertexColors(colors);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(colors[v * 4 + 3], 1.0f);
}

// Follows a bend through the places it touches: the controller's extension, the coordinates in
// memory, the GL buffer, the scale and the camber uniform. Then it removes the bend and expects
// the stretch to be gone.
TEST(ControllerFrames, BentLayerStretchesItsCoordinatesAndUploadsCamber) {
  // Bend 0.5 on a 200 x 100 output: e = 0.25 x 0.5 x (1 / 1) x 2 = 0.25,
  // aspect (1 / 1) x 100 / 200 = 0.5.
  ClipProbe host(10000);
  host.setBendAmount(0.5f);
  host.setUp(Span{4, 0, 0}, 200, 100, 0.5f, 0.5f, 1, 1);
  // Exact comparison works in this test because the values involved, such as 0.25, 0.5 and 1.5,
  // have exact binary forms.
  EXPECT_EQ(host.currentController()->m_coordExtend, 0.25f);
  // Four (u, v) pairs. u stays within 0..1, while v gains 0.25 at both ends and runs from -0.25 to
  // 1.25, which leaves room for the bent picture.
  const std::vector<float> want = {0, 1.25f, 0, -0.25f, 1, -0.25f, 1, 1.25f};
  EXPECT_EQ(host.coords(), want);
  std::vector<float> uploaded(8, 0.0f);
  glBindBuffer(GL_ARRAY_BUFFER, host.coordBuffer());
  // Reads back 8 floats of 4 bytes, to prove that the stretched coordinates reached the buffer and
  // not just the copy in memory.
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, 32, uploaded.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  EXPECT_EQ(uploaded, want);
  host.frame(3);
  // Equals 1 + 2 x 0.25, the height of the stretched v range. Growing the quad by the same amount
  // as its coordinates keeps the picture at its own size.
  EXPECT_EQ(host.scaleY(), 1.5f);
  // This 0.5 is the bend and the next one is the aspect; they are equal only by the choice of
  // numbers.
  EXPECT_EQ(host.uniform("camber", 0), 0.5f);
  EXPECT_EQ(host.uniform("camber", 1), 0.5f);
  // The bend taken away: flat again on the next CreateProgram.
  host.setBendAmount(0.0f);
  // No frame follows, so the extension of 0 and the scale of 1 must be in place as soon as this
  // call returns.
  host.CreateProgram();
  EXPECT_EQ(host.currentController()->m_coordExtend, 0.0f);
  EXPECT_EQ(host.scaleY(), 1.0f);
}

// Three frames would suggest alpha steps of a third; the expected 1 at frame 1 shows that such a
// short motion is not divided.
TEST(ControllerFrames, ShortMotionGetsOneStep) {
  // 120 ms (3 frames) and less: one step, so a fade is opaque after one frame.
  ClipProbe host(10011);
  // The setters are called one by one instead of through setUp because the length has to be given
  // in milliseconds here.
  host.setOutputSize(100, 100, 1, 1);
  const int32_t times[4] = {120, 0, 120, 0};
  host.setMotionData(true, times, 1, 1.0f, false);
  host.CreateProgram();
  host.frame(1);
  EXPECT_EQ(host.alpha(), 1.0f);
}

// The shake's jumps, from the seconds clock, are the same within a second.
TEST(ControllerFrames, ShakeJumpsEveryElevenMinusSpeedFrames) {
  // Hides the outer Case inside this test.
  struct Case {
    int32_t speed;
    // Frames between jumps, 11 - speed but at least 1: speed 1 gives 10, speed 10 gives 1, and
    // speeds 11 and 40, which would give 0 and -29, are held at 1.
    int32_t interval;
    float limit;  // M / L x amplitude
  };
  // Code 10502 (true): amplitude 0.5; 100 x 100 output, layer 0.5: M 50, L 100.
  const Case cases[] = {{10, 1, 0.25f}, {1, 10, 0.25f}, {11, 1, 0.25f}, {40, 1, 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed);
    // The jumps depend on the current second, so a run that crosses into the next one is thrown
    // away and repeated with a new probe.
    for (int attempt = 0; attempt < 3; ++attempt) {
      ClipProbe host(10502);
      host.setUp(Span{4, 0, c.speed}, 100, 100, 0.5f, 0.5f, 0.5f, 0.5f);
      const std::time_t before = std::time(nullptr);
      std::vector<std::pair<float, float>> offsets;
      for (int32_t k = 0; k <= 21; ++k) {
        host.frame(k);
        offsets.emplace_back(host.translateX(), host.translateY());
      }
      // Checked before any expectation, so offsets drawn from two different seeds are never
      // compared with each other.
      if (std::time(nullptr) != before) continue;  // the seed changed on the way
      EXPECT_EQ(offsets[0], std::make_pair(0.0f, 0.0f));
      EXPECT_EQ(host.alpha(), 1.0f);
      for (int32_t k = 1; k <= 21; ++k) {
        // The largest jump is 50 / 100 x 0.5 = 0.25 in either direction.
        EXPECT_LE(std::fabs(offsets[k].first), c.limit);
        EXPECT_LE(std::fabs(offsets[k].second), c.limit);
        // A frame keeps the jump of the last multiple of the interval below it.
        if ((k - 1) % c.interval != 0) {
          // With interval 10, frames 2 to 10 must repeat frame 1 and frames 12 to 20 must repeat
          // frame 11. With interval 1 the remainder is always 0 and nothing is compared here.
          EXPECT_EQ(offsets[k], offsets[k - 1]) << k;
        }
      }
      if (c.interval == 1) {
        int moves = 0;
        // Compares 20 neighbouring pairs; a change in x or y counts as a move. More than half must
        // differ rather than all of them, as two jumps in a row may happen to match.
        for (int32_t k = 2; k <= 21; ++k) moves += offsets[k] != offsets[k - 1] ? 1 : 0;
        EXPECT_GT(moves, 10);
      }
      break;
    }
  }
}

// At pi / 10 a frame, frame 10 is a half turn, which shows the quad from behind. Culling would
// drop it, so it has to be off while drawing and on again afterwards.
TEST(ControllerFrames, TurnDrawsTheBackOfTheQuad) {
  ClipProbe host(10504);
  host.setUp(Span{4, 0, 6}, 100, 100, 0.5f, 0.5f, 1, 1);
  // Switched on first, so that finding it off after the frame proves the controller did it.
  glEnable(GL_CULL_FACE);
  host.frame(10);
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  host.AfterDraw();
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  // Returns to GL's default, so later tests do not inherit culling from this one.
  glDisable(GL_CULL_FACE);
}

}  // namespace
