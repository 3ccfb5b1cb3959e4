// Each controller's transform, vertex alpha and own uniform at several
// frames through a clip host, against values worked out by hand.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "module/render/filters/motion/tyx_loop2_controllers.h"
#include "module/render/filters/motion/tyx_roll_controllers.h"
#include "module/render/filters/motion/tyx_spring_controllers.h"
#include "controller_maker_util.h"
#include "render_test_util.h"

namespace {

using controller_maker::ControlledClip;
using motion_test::Span;
using namespace ZrMotionFiliter;

constexpr float kNone = -1000.0f;  // a value the frame does not check

struct Expect {
  int32_t k;
  float tx, ty, rz, sx, sy, alpha;
  std::array<float, 4> uniform = {kNone, kNone, kNone, kNone};
};

struct Case {
  const char* name;
  MotionControllerMaker make;
  int32_t code;
  bool isIn;
  Span span;  // steps n, delay d, speed S
  int w, h;
  float rotation;  // degrees
  const char* uniform;
  std::vector<Expect> frames;
  float tolerance;
};

constexpr float N = kNone;
constexpr double kRad = 3.1415926 / 180.0;

const Case kCases[] = {
    // Breath: S = 0 rests at 1; S = 1 runs 2 sub-steps a frame of e = 0.4 / 2500:
    // 1 + e j^2 / 2 reaches 1.2 at j = 50, brakes to 1.4 at j = 100, back at 200.
    {"BreathStill",
     &makeController<Breath_Controller>,
     10526,
     false,
     {4, 0, 0},
     100,
     100,
     0,
     nullptr,
     {{0, 0, 0, 0, 1, 1, 1}, {30, 0, 0, 0, 1, 1, 1}},
     1e-6f},
    {"BreathSpeedOne",
     &makeController<Breath_Controller>,
     10526,
     false,
     {4, 0, 1},
     100,
     100,
     0,
     nullptr,
     {{0, 0, 0, 0, 1, 1, 1},
      {1, N, N, N, 1.00032f, 1.00032f, 1},
      {25, N, N, N, 1.2f, 1.2f, 1},
      {50, N, N, N, 1.4f, 1.4f, 1},
      {100, N, N, N, 1.0f, 1.0f, 1}},
     2e-3f},
    // Heartbeat: from 2 down by (j + 1/2) e, e = 0.0008: 1.0 after 50 sub-steps.
    {"HeartbeatStill",
     &makeController<Heartbeat_Controller>,
     10512,
     false,
     {4, 0, 0},
     100,
     100,
     0,
     nullptr,
     {{0, N, N, N, 2, 2, 1}, {40, N, N, N, 2, 2, 1}},
     1e-6f},
    {"HeartbeatSpeedOne",
     &makeController<Heartbeat_Controller>,
     10512,
     false,
     {4, 0, 1},
     100,
     100,
     0,
     nullptr,
     {{1, N, N, N, 1.9968f, 1.9968f, 1}, {25, N, N, N, 1.0f, 1.0f, 1}},
     2e-3f},
    // Rotate_Sway: the sway turns at 30 degrees; the spin has no bound.
    {"RotateSwaySways",
     &makeController<Rotate_Sway_Controller>,
     10501,
     false,
     {4, 0, 7},
     100,
     100,
     0,
     nullptr,
     {{0, 0, 0, 0, 1, 1, 1},
      {1, 0, 0, 7, 1, 1, 1},
      {2, 0, 0, 14, 1, 1, 1},
      {3, 0, 0, 21, 1, 1, 1},
      {4, 0, 0, 28, 1, 1, 1},
      {5, 0, 0, 30, 1, 1, 1},
      {6, 0, 0, 23, 1, 1, 1}},
     1e-5f},
    {"RotateSwaySpins",
     &makeController<Rotate_Sway_Controller>,
     10500,
     true,
     {4, 0, 7},
     100,
     100,
     0,
     nullptr,
     {{0, 0, 0, 0, 1, 1, 1}, {6, 0, 0, 42, 1, 1, 1}, {9, 0, 0, 63, 1, 1, 1}},
     1e-5f},
    // LightJump: steps of 0.005 that turn at 0.1 sy.
    {"LightJumpBobs",
     &makeController<LightJump_Controller>,
     10509,
     false,
     {4, 0, 5},
     100,
     100,
     0,
     nullptr,
     {{0, 0, 0, 0, 1, 1, 1},
      {10, 0, 0.05f, 0, 1, 1, 1},
      {20, 0, 0.1f, 0, 1, 1, 1},
      {21, 0, 0.095f, 0, 1, 1, 1},
      {61, 0, -0.095f, 0, 1, 1, 1}},
     1e-5f},
    // StrongWave across: phase k 0.3, frequency sqrt(h / w) 20 held at 10 or more;
    // the quad 1.2 wide and tall.
    {"StrongWaveAcross",
     &makeController<StrongWave_Controller>,
     10513,
     true,
     {4, 0, 3},
     100,
     400,
     0,
     "inpar",
     {{0, 0, 0, 0, 1.2f, 1.2f, 1, {0, 0, 40, N}}, {4, 0, 0, 0, 1.2f, 1.2f, 1, {0, 1.2f, 40, N}}},
     1e-5f},
    {"StrongWaveAcrossLowFrequency",
     &makeController<StrongWave_Controller>,
     10513,
     true,
     {4, 0, 3},
     400,
     100,
     0,
     "inpar",
     {{1, N, N, N, 1.2f, 1.2f, 1, {0, 0.3f, 10, N}}},
     1e-5f},
    // Down: sqrt(w / h) 20 and only taller.
    {"StrongWaveDown",
     &makeController<StrongWave_Controller>,
     10514,
     false,
     {4, 0, 2},
     400,
     100,
     0,
     "inpar",
     {{5, 0, 0, 0, 1, 1.2f, 1, {1, 1.0f, 40, N}}},
     1e-5f},
    // HighLight on a square: start 0.7, step 0.034, back at the start after 75.
    {"HighLightSweeps",
     &makeController<HighLight_Controller>,
     10525,
     true,
     {4, 0, 1},
     100,
     100,
     0,
     "par",
     {{0, 0, 0, 0, 1, 1, 1, {0.7f, 1, N, N}},
      {1, 0, 0, 0, 1, 1, 1, {0.666f, 1, N, N}},
      {10, N, N, N, N, N, N, {0.36f, 1, N, N}},
      {75, N, N, N, N, N, N, {0.7f, 1, N, N}},
      {76, N, N, N, N, N, N, {0.666f, 1, N, N}}},
     1e-4f},
    // A wide output: par.y = 1 / aspect = 2, start 1.4, step 0.048.
    {"HighLightWide",
     &makeController<HighLight_Controller>,
     10525,
     true,
     {4, 0, 1},
     200,
     100,
     0,
     "par",
     {{2, N, N, N, N, N, N, {1.304f, 2, N, N}}},
     1e-4f},
    // Shake3: t = 0.1 + k 0.01; noise scales 50 sx / (h / w) and 50 sy.
    {"Shake3Moves",
     &makeController<Shake3_Controller>,
     10517,
     true,
     {4, 0, 5},
     200,
     100,
     0,
     "par",
     {{0, 0, 0, 0, 1.2f, 1.2f, 1, {0.1f, 100, 50, N}}, {10, N, N, N, N, N, N, {0.2f, 100, 50, N}}},
     1e-5f},
    {"Shake3Disabled",
     &makeController<Shake3_Controller>,
     10517,
     false,
     {4, 0, 5},
     100,
     100,
     0,
     "par",
     {{10, N, N, N, N, N, N, {0.1f, 50, 50, N}}},
     1e-5f},
    // Shout2 at S = 1: grows by 0.1 to 1.5 at frame 15, which also swings
    // from -16 by 5; then shrinks by 0.0035. The quad is 1.2 wide and 2 tall.
    {"Shout2Pops",
     &makeController<Shout2_Controller>,
     10523,
     true,
     {4, 0, 1},
     100,
     100,
     0,
     "par",
     {{0, 0, 0, -16, 0, 0, 1, {static_cast<float>(16 * kRad), 1, N, N}},
      {5, 0, 0, -16, 0.6f, 1.0f, 1},
      {15, 0, 0, -11, 1.8f, 3.0f, 1, {static_cast<float>(11 * kRad), 1, N, N}},
      {16, 0, 0, -6, 1.7958f, 2.993f, 1},
      // Turns at 16 on frame 21, then swings back by 0.8 w0 = 4.
      {21, 0, 0, 16, N, N, 1},
      {22, 0, 0, 12, N, N, 1},
      // The restart frame hides the picture; the next one grows again.
      {210, 0, 0, -16, 0, 0, 1},
      {211, 0, 0, -16, 0.12f, 0.2f, 1}},
     1e-4f},
    {"Shout2Disabled",
     &makeController<Shout2_Controller>,
     10523,
     false,
     {4, 0, 1},
     100,
     100,
     0,
     nullptr,
     {{20, 0, 0, -16, 0, 0, 1}},
     1e-6f},

    // Spring, n = 100: one sub-step a frame; g = 0.04 (1 - c), c += g / 2 + v,
    // v = 0.87 (v + g).
    {"SpringEntrance",
     &makeController<Spring_Controller>,
     10033,
     true,
     {100, 0, 0},
     100,
     100,
     0,
     nullptr,
     {{0, 0, 0, 0, 0, 0, 1},
      {1, 0, 0, 0, 0.02f, 0.02f, 1},
      {2, 0, 0, 0, 0.0744f, 0.0744f, 1},
      {100, 0, 0, 0, 1, 1, 1}},
     1e-5f},
    // n = 30: four sub-steps a frame; at rest from frame 31.
    {"SpringEntranceSubsteps",
     &makeController<Spring_Controller>,
     10033,
     true,
     {30, 0, 0},
     100,
     100,
     0,
     nullptr,
     {{31, 0, 0, 0, 1, 1, 1}},
     1e-6f},
    // The exit rests until its delay, then plays the entrance of F - r frames.
    {"SpringExit",
     &makeController<Spring_Controller>,
     10034,
     false,
     {100, 5, 0},
     100,
     100,
     0,
     nullptr,
     {{3, 0, 0, 0, 1, 1, 1},
      {7, 0, 0, 0, 1, 1, 1},
      {105, 0, 0, 0, 0.0744f, 0.0744f, 1},
      {106, 0, 0, 0, 0.02f, 0.02f, 1},
      {107, 0, 0, 0, 0, 0, 1}},
     1e-5f},
    // SpringInOut, n = 10: t = 6.3397, deceleration 0.01 / t, gain 240 / t;
    // 1.2 exactly on frame 7, then 1.2 - 0.0597 m^2 / 2 down to 1.
    {"SpringInOutEntrance",
     &makeController<SpringInOut_Controller>,
     10031,
     true,
     {10, 0, 0},
     100,
     100,
     0,
     nullptr,
     {{0, 0, 0, 0, 0, 0, 1},
      {1, 0, 0, 0, 0.34871f, 0.34871f, 1},
      {7, 0, 0, 0, 1.2f, 1.2f, 1},
      {9, 0, 0, 0, 1.08057f, 1.08057f, 1},
      {10, 0, 0, 0, 1, 1, 1},
      {20, 0, 0, 0, 1, 1, 1}},
     1e-4f},
    // Exit, d = 3: t' = 3.6603, gain 0.4 / (0.006 t'); moves on index 3.
    {"SpringInOutExit",
     &makeController<SpringInOut_Controller>,
     10032,
     false,
     {10, 3, 0},
     100,
     100,
     0,
     nullptr,
     {{0, 0, 0, 0, 1, 1, 1},
      {3, 0, 0, 0, 1, 1, 1},
      {4, 0, 0, 0, 1.09435f, 1.09435f, 1},
      {15, 0, 0, 0, 0, 0, 1}},
     1e-4f},
    // ElasticBall, n = 6: t = 1; it touches down every frame, turns by 63
    // degrees and slides by 0.25 / 6; at rest after 5 frames.
    {"ElasticBallDrops",
     &makeController<ElasticBall_Controller>,
     10127,
     true,
     {6, 0, 0},
     100,
     100,
     0,
     nullptr,
     {{0, -0.25f, -0.75f, 45, 1, 1, 0},
      {1, -0.208333f, 0, 108, 1, 1, 1},
      {2, -0.166667f, 0, 171, 1, 1, 1},
      {5, -0.041667f, 0, 360, 1, 1, 1},
      {8, 0, 0, 360, 1, 1, 1}},
     1e-4f},
    // Turned by 90 degrees on a wide output (h / w = 0.5).
    {"ElasticBallTurned",
     &makeController<ElasticBall_Controller>,
     10127,
     true,
     {6, 0, 0},
     200,
     100,
     90,
     nullptr,
     {{0, 0.375f, -0.5f, 45, 1, 1, 0}},
     1e-4f},
    {"ElasticBallWithoutEntrance",
     &makeController<ElasticBall_Controller>,
     10127,
     false,
     {6, 0, 0},
     100,
     100,
     0,
     nullptr,
     {{4, -0.25f, -0.75f, 45, 1, 1, 0}},
     1e-6f},
    // JumpOut, n = 50: one sub-step (S = 1) damped by 0.95; swing 0.28 a frame.
    {"JumpOutEntrance",
     &makeController<JumpOut_Controller>,
     10123,
     true,
     {50, 0, 0},
     100,
     100,
     0,
     nullptr,
     {{0, 0, 0.05f, -2, 0, 0, 1},
      {1, 0, 0.04825f, -1.72f, 0.02f, 0.02f, 1},
      {60, 0, 0, 0, 1, 1, 1}},
     1e-5f},
    // The offset follows the layer's rotation: x along its own vertical axis.
    {"JumpOutTurned",
     &makeController<JumpOut_Controller>,
     10123,
     true,
     {50, 0, 0},
     200,
     100,
     90,
     nullptr,
     {{1, -0.024125f, 0, -1.72f, 0.02f, 0.02f, 1}},
     1e-5f},
    {"JumpOutExit",
     &makeController<JumpOut_Controller>,
     10124,
     false,
     {50, 4, 0},
     100,
     100,
     0,
     nullptr,
     {{2, 0, 0, 0, 1, 1, 1},
      {4, 0, 0, 0, 1, 1, 1},
      {55, 0, 0.04825f, -1.72f, 0.02f, 0.02f, 1},
      {56, 0, 0.05f, -2, 0, 0, 1}},
     1e-5f},
    // LittleShake, n = 12: D = 2, eY = 0.7 / 144, eX = 1.95 / 100.
    {"LittleShakeExit",
     &makeController<LittleShake_Controller>,
     10122,
     false,
     {12, 0, 0},
     100,
     100,
     0,
     nullptr,
     {{0, 0, 0, 0, 1, 1, 1},
      {1, 0, -0.00243056f, 0, 1, 1, 1},
      {3, 0.00975f, -0.021875f, 0, 1, 1, 1}},
     1e-6f},
    {"LittleShakeExitDelayed",
     &makeController<LittleShake_Controller>,
     10122,
     false,
     {12, 2, 0},
     100,
     100,
     0,
     nullptr,
     {{2, 0, 0, 0, 1, 1, 1},
      {3, 0, -0.00243056f, 0, 1, 1, 1},
      {5, 0.00975f, -0.021875f, 0, 1, 1, 1}},
     1e-6f},
    // The entrance runs F - k iterations: the end of the shake first.
    {"LittleShakeEntrance",
     &makeController<LittleShake_Controller>,
     10121,
     true,
     {12, 0, 0},
     100,
     100,
     0,
     nullptr,
     {{13, 0, -0.00243056f, 0, 1, 1, 1}, {14, 0, 0, 0, 1, 1, 1}},
     1e-6f},
    // Only frame 0 is hidden: the last iteration ends the horizontal shake.
    {"LittleShakeHiddenAtStart10",
     &makeController<LittleShake_Controller>,
     10121,
     true,
     {8, 0, 0},
     100,
     100,
     0,
     nullptr,
     {{0, N, N, N, N, N, 0}, {1, N, N, N, N, N, 1}},
     1e-6f},
    {"LittleShakeHiddenAtStart25",
     &makeController<LittleShake_Controller>,
     10121,
     true,
     {23, 0, 0},
     100,
     100,
     0,
     nullptr,
     {{0, N, N, N, N, N, 0}, {1, N, N, N, N, N, 1}},
     1e-6f},
    {"LittleShakeHiddenAtStart100",
     &makeController<LittleShake_Controller>,
     10121,
     true,
     {98, 0, 0},
     100,
     100,
     0,
     nullptr,
     {{0, N, N, N, N, N, 0}, {1, N, N, N, N, N, 1}},
     1e-6f},

    // RollUp, n = 4: steps of 0.25, alpha 0.5; par = (cbrt(pos), sqrt(1 - pos));
    // the quad 1.4 tall (v from -0.2 to 1.2).
    {"RollUpEntrance",
     &makeController<RollUp_Controller>,
     10069,
     true,
     {4, 0, 0},
     100,
     100,
     0,
     "par",
     {{0, 0, 0, 0, 1, 1.4f, 0, {0, 1, N, N}},
      {1, 0, 0, 0, 1, 1.4f, 0.5f, {0.629961f, 0.866025f, N, N}},
      {2, 0, 0, 0, 1, 1.4f, 1, {0.793701f, 0.707107f, N, N}},
      {4, 0, 0, 0, 1, 1.4f, 1, {1, 0, N, N}},
      {5, 0, 0, 0, 1, 1.4f, 1, {1, 0, N, N}}},
     1e-5f},
    // The exit waits one frame, stays opaque for half of it, and is hidden
    // when pos reaches 0.
    {"RollUpExit",
     &makeController<RollUp_Controller>,
     10068,
     false,
     {4, 1, 0},
     100,
     100,
     0,
     "par",
     {{0, N, N, N, N, N, 1, {1, 0, N, N}},
      {1, N, N, N, N, N, 1, {1, 0, N, N}},
      {2, N, N, N, N, N, 1, {0.908560f, 0.5f, N, N}},
      {4, N, N, N, N, N, 0.5f, {0.629961f, 0.866025f, N, N}},
      {5, N, N, N, N, N, 0, {0, 1, N, N}}},
     1e-5f},
    // RollDown runs pos from 1 to 0; par = (pos^3, sqrt(pos)).
    {"RollDownEntrance",
     &makeController<RollDown_Controller>,
     10067,
     true,
     {4, 0, 0},
     100,
     100,
     0,
     "par",
     {{0, N, N, N, N, N, 0, {1, 1, N, N}},
      {1, N, N, N, N, N, 0.5f, {0.421875f, 0.866025f, N, N}},
      {4, N, N, N, N, N, 1, {0, 0, N, N}}},
     1e-5f},
    // RollLeft and RollRight: the quad also 1.4 wide.
    {"RollLeftEntrance",
     &makeController<RollLeft_Controller>,
     10071,
     true,
     {4, 0, 0},
     100,
     100,
     0,
     "par",
     {{2, 0, 0, 0, 1.4f, 1.4f, 1, {0.793701f, 0.707107f, N, N}}},
     1e-5f},
    {"RollRightExit",
     &makeController<RollRight_Controller>,
     10072,
     false,
     {4, 0, 0},
     100,
     100,
     0,
     "par",
     {{0, N, N, N, 1.4f, 1.4f, 1, {0, 0, N, N}},
      {1, N, N, N, N, N, 1, {0.015625f, 0.5f, N, N}},
      {4, N, N, N, N, N, 0, {1, 1, N, N}}},
     1e-5f},
    // UpOverlap, n = 10: h = 5, a = 0.16, vs = 0.8, d = 2.5; copies start on
    // indices 0, 3 and 5; the quad 5 tall.
    {"UpOverlapEntrance",
     &makeController<UpOverlap_Controller>,
     10089,
     true,
     {10, 0, 0},
     100,
     100,
     0,
     "uvpar",
     {{0, 0, 0, 0, 1, 5, 1, {-2, -2, -2, N}},
      {1, N, N, N, N, N, 1, {-1.28f, -2, -2, N}},
      {3, N, N, N, N, N, N, {-0.32f, -2, -2, N}},
      {4, N, N, N, N, N, N, {-0.08f, -1.28f, -2, N}},
      {5, N, N, N, N, N, N, {0, -0.72f, -2, N}},
      {6, N, N, N, N, N, N, {0, -0.32f, -1.28f, N}},
      {12, N, N, N, N, N, N, {0, 0, 0, N}}},
     1e-5f},
    {"DownOverlapEntrance",
     &makeController<DownOverlap_Controller>,
     10091,
     true,
     {10, 0, 0},
     100,
     100,
     0,
     "uvpar",
     {{0, N, N, N, N, N, 1, {2, 2, 2, N}}, {1, N, N, N, N, N, 1, {1.28f, 2, 2, N}}},
     1e-5f},
    // The exit's first copy moves after the delay (d = 2), the others from
    // indices 4.5 and 7 on.
    {"UpOverlapExit",
     &makeController<UpOverlap_Controller>,
     10090,
     false,
     {10, 2, 0},
     100,
     100,
     0,
     "uvpar",
     {{0, N, N, N, N, N, 1, {0, 0, 0, N}},
      {3, N, N, N, N, N, 1, {0, 0, 0, N}},
      {4, N, N, N, N, N, 1, {0.08f, 0, 0, N}},
      {6, N, N, N, N, N, 1, {0.72f, 0.08f, 0, N}}},
     1e-5f},
    {"DownOverlapExit",
     &makeController<DownOverlap_Controller>,
     10092,
     false,
     {10, 2, 0},
     100,
     100,
     0,
     "uvpar",
     {{6, N, N, N, N, N, 1, {-0.72f, -0.08f, 0, N}}},
     1e-5f},
    {"LeftOverlapEntrance",
     &makeController<LeftOverlap_Controller>,
     10093,
     true,
     {10, 0, 0},
     100,
     100,
     0,
     "uvpar",
     {{4, 0, 0, 0, 5, 5, 1, {-0.08f, -1.28f, -2, N}}},
     1e-5f},
    // BlurHor, n = 5: blur 5 down by 1, alpha by 0.4; px = 1 / 100.
    {"BlurHorEntrance",
     &makeController<BlurHor_Controller>,
     10059,
     true,
     {5, 0, 0},
     100,
     100,
     0,
     "shadowPar",
     {{0, 0, 0, 0, 1.2f, 1.2f, 0, {5, 0.01f, N, N}},
      {1, N, N, N, N, N, 0.4f, {4, 0.01f, N, N}},
      {3, N, N, N, N, N, 1, {2, 0.01f, N, N}},
      {5, N, N, N, N, N, 1, {0, 0.01f, N, N}}},
     1e-5f},
    // The exit keeps the alpha it had when the blur reached its maximum.
    {"BlurHorExit",
     &makeController<BlurHor_Controller>,
     10060,
     false,
     {5, 1, 0},
     100,
     100,
     0,
     "shadowPar",
     {{1, N, N, N, N, N, 1, {0, 0.01f, N, N}},
      {2, N, N, N, N, N, 1, {1, 0.01f, N, N}},
      {4, N, N, N, N, N, 0.8f, {3, 0.01f, N, N}},
      {6, N, N, N, N, N, 0.4f, {5, 0.01f, N, N}},
      {10, N, N, N, N, N, 0.4f, {5, 0.01f, N, N}}},
     1e-5f},
    // LightBlur, n = 4: blur 1 down by 0.25, size 1.5 down by 0.125 (times
    // 1.1 for the quad), px = py = 1 / 100.
    {"LightBlurEntrance",
     &makeController<LightBlur_Controller>,
     10087,
     true,
     {4, 0, 0},
     100,
     100,
     0,
     "shadowPar",
     {{0, 0, 0, 0, 1.65f, 1.65f, 0, {1, 0.01f, 0.01f, N}},
      {1, N, N, N, 1.5125f, 1.5125f, 0.5f, {0.75f, 0.01f, 0.01f, N}},
      {4, N, N, N, 1.2375f, 1.2375f, 1, {0, 0.01f, 0.01f, N}}},
     1e-5f},
    {"LightBlurExit",
     &makeController<LightBlur_Controller>,
     10088,
     false,
     {4, 0, 0},
     100,
     100,
     0,
     "shadowPar",
     {{0, N, N, N, 1.1f, 1.1f, 1, {0, 0.01f, 0.01f, N}},
      {1, N, N, N, 1.2375f, 1.2375f, 1, {0.25f, N, N, N}},
      {3, N, N, N, 1.5125f, 1.5125f, 0.5f, {0.75f, N, N, N}},
      {4, N, N, N, 1.5125f, 1.5125f, 0.5f, {1, N, N, N}}},
     1e-5f},
    // Faults: an output of unknown size counts as square; speeds whose
    // interval would be 0 or negative; a motion of no steps.
    {"StrongWaveNoOutput",
     &makeController<StrongWave_Controller>,
     10513,
     true,
     {4, 0, 3},
     0,
     0,
     0,
     "inpar",
     {{2, N, N, N, N, N, 1, {0, 0.6f, 20, N}}},
     1e-5f},
    {"Shake3NoOutputHeight",
     &makeController<Shake3_Controller>,
     10517,
     true,
     {4, 0, 5},
     100,
     0,
     0,
     "par",
     {{0, N, N, N, N, N, 1, {0.1f, 50, 50, N}}},
     1e-5f},
    {"BlurHorNoOutputWidth",
     &makeController<BlurHor_Controller>,
     10059,
     true,
     {5, 0, 0},
     0,
     100,
     0,
     "shadowPar",
     {{1, N, N, N, N, N, 0.4f, {4, 0, N, N}}},
     1e-5f},
    {"LightBlurNoOutput",
     &makeController<LightBlur_Controller>,
     10087,
     true,
     {4, 0, 0},
     0,
     0,
     0,
     "shadowPar",
     {{1, N, N, N, N, N, 0.5f, {0.75f, 0, 0, N}}},
     1e-5f},
    {"ElasticBallNoOutputHeight",
     &makeController<ElasticBall_Controller>,
     10127,
     true,
     {6, 0, 0},
     100,
     0,
     90,
     nullptr,
     {{0, 0.75f, -0.25f, 45, N, N, 0}},
     1e-4f},
    {"ShadowShakeSpeedEleven",
     &makeController<ShadowShake_Controller>,
     10521,
     true,
     {4, 0, 11},
     100,
     100,
     0,
     nullptr,
     {{5, 0, 0, 0, 2, 2, 1}},
     1e-6f},
    {"ShadowShakeSpeedBeyond",
     &makeController<ShadowShake_Controller>,
     10521,
     true,
     {4, 0, 40},
     100,
     100,
     0,
     nullptr,
     {{5, 0, 0, 0, 2, 2, 1}},
     1e-6f},
    {"Shout2SpeedZero",
     &makeController<Shout2_Controller>,
     10523,
     true,
     {4, 0, 0},
     100,
     100,
     0,
     "par",
     {{50, 0, 0, -16, 0, 0, 1}},
     1e-6f},
    // A motion of 80 ms has one step (max(2, 3) - 2).
    {"SpringOneStep",
     &makeController<Spring_Controller>,
     10033,
     true,
     {0, 0, 0},
     100,
     100,
     0,
     nullptr,
     {{0, N, N, N, 0, 0, 1}, {1, N, N, N, 1, 1, 1}},
     1e-6f},
    // JumpOut with n = 12 reaches 1 a frame late: 12 sums of 1/12 stay below 1.
    {"JumpOutLateByRounding",
     &makeController<JumpOut_Controller>,
     10123,
     true,
     {12, 0, 0},
     100,
     100,
     0,
     nullptr,
     {{13, 0, 0, 0, 1, 1, 1}},
     1e-6f},
};

void check(const char* what, float got, float want, float tolerance) {
  if (want == kNone) return;
  EXPECT_NEAR(got, want, tolerance) << what;
}

class ControllerValuesTest : public ::testing::TestWithParam<Case> {};

TEST_P(ControllerValuesTest, FramesMatchTheHandValues) {
  const Case& c = GetParam();
  ControlledClip host(c.make, c.code, c.isIn);
  host.setRotation(c.rotation);
  {
    // The shaders build without a single compiler remark.
    render_test::LogCapture log;
    host.setUp(c.span, c.w, c.h, 0.5f, 0.5f, 1.0f, 1.0f);
    EXPECT_FALSE(log.contains("Shader compile log"));
    EXPECT_FALSE(log.contains("InitController"));
  }
  ASSERT_NE(host.program(), 0u);
  for (const Expect& e : c.frames) {
    SCOPED_TRACE(testing::Message() << "frame " << e.k);
    host.frame(e.k);
    check("translate.x", host.translateX(), e.tx, c.tolerance);
    check("translate.y", host.translateY(), e.ty, c.tolerance);
    check("rotate.z", host.rotateZ(), e.rz, c.tolerance);
    check("scale.x", host.scaleX(), e.sx, c.tolerance);
    check("scale.y", host.scaleY(), e.sy, c.tolerance);
    check("alpha", host.alpha(), e.alpha, c.tolerance);
    for (int i = 0; i < 4 && c.uniform != nullptr; ++i) {
      check(c.uniform, host.uniform(c.uniform, i), e.uniform[i], c.tolerance);
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Controllers, ControllerValuesTest, ::testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace

namespace {

struct QuadCase {
  const char* name;
  ZrMotionFiliter::MotionControllerMaker make;
  int32_t code;
  bool isIn;
  std::array<float, 8> coords;  // u, v of the four corners
};

using ZrMotionFiliter::makeController;

// How far each widened quad reaches beyond the picture on a flat layer.
const QuadCase kQuads[] = {
    {"RollUp",
     &makeController<ZrMotionFiliter::RollUp_Controller>,
     10069,
     true,
     {0, 1.2f, 0, -0.2f, 1, -0.2f, 1, 1.2f}},
    {"RollLeft",
     &makeController<ZrMotionFiliter::RollLeft_Controller>,
     10071,
     true,
     {-0.2f, 1.2f, -0.2f, -0.2f, 1.2f, -0.2f, 1.2f, 1.2f}},
    {"UpOverlap",
     &makeController<ZrMotionFiliter::UpOverlap_Controller>,
     10089,
     true,
     {0, 3, 0, -2, 1, -2, 1, 3}},
    {"LeftOverlap",
     &makeController<ZrMotionFiliter::LeftOverlap_Controller>,
     10094,
     false,
     {-2, 3, -2, -2, 3, -2, 3, 3}},
    {"BlurHor",
     &makeController<ZrMotionFiliter::BlurHor_Controller>,
     10059,
     true,
     {-0.1f, 1.1f, -0.1f, -0.1f, 1.1f, -0.1f, 1.1f, 1.1f}},
    {"LightBlur",
     &makeController<ZrMotionFiliter::LightBlur_Controller>,
     10087,
     true,
     {-0.05f, 1.05f, -0.05f, -0.05f, 1.05f, -0.05f, 1.05f, 1.05f}},
    {"Shake3",
     &makeController<ZrMotionFiliter::Shake3_Controller>,
     10517,
     true,
     {-0.1f, 1.1f, -0.1f, -0.1f, 1.1f, -0.1f, 1.1f, 1.1f}},
    {"Shout2",
     &makeController<ZrMotionFiliter::Shout2_Controller>,
     10523,
     true,
     {-0.5f, 1.5f, -0.5f, -0.5f, 1.5f, -0.5f, 1.5f, 1.5f}},
    {"ShadowShake",
     &makeController<ZrMotionFiliter::ShadowShake_Controller>,
     10521,
     true,
     {-0.5f, 1.5f, -0.5f, -0.5f, 1.5f, -0.5f, 1.5f, 1.5f}},
    // The wave down widens only in v.
    {"StrongWaveAcross",
     &makeController<ZrMotionFiliter::StrongWave_Controller>,
     10513,
     true,
     {-0.1f, 1.1f, -0.1f, -0.1f, 1.1f, -0.1f, 1.1f, 1.1f}},
    {"StrongWaveDown",
     &makeController<ZrMotionFiliter::StrongWave_Controller>,
     10514,
     false,
     {0, 1.1f, 0, -0.1f, 1, -0.1f, 1, 1.1f}},
    // The spring keeps the plain quad.
    {"Spring",
     &makeController<ZrMotionFiliter::Spring_Controller>,
     10033,
     true,
     {0, 1, 0, 0, 1, 0, 1, 1}},
};

class QuadCoordsTest : public ::testing::TestWithParam<QuadCase> {};

TEST_P(QuadCoordsTest, FlatLayerQuadReachesItsMargin) {
  const QuadCase& c = GetParam();
  ControlledClip host(c.make, c.code, c.isIn);
  host.setUp(Span{4, 0, 1}, 100, 100, 0.5f, 0.5f, 1.0f, 1.0f);
  ASSERT_EQ(host.coords().size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(host.coords()[i], c.coords[i]) << "coordinate " << i;
}

INSTANTIATE_TEST_SUITE_P(Controllers, QuadCoordsTest, ::testing::ValuesIn(kQuads),
                         [](const testing::TestParamInfo<QuadCase>& info) {
                           return info.param.name;
                         });

}  // namespace

namespace {

// One shadow position as the binding draw order takes it from rand():
// x, y, then the blur spreads x and y; jitters 0.001 and 0.002 for a layer
// twice as wide as tall.
std::array<float, 4> shadowDraw() {
  std::array<float, 4> par;
  par[0] = static_cast<float>(std::rand() % 100 - 50) * 0.001f;
  par[1] = static_cast<float>(std::rand() % 98 - 49) * 0.002f;
  par[2] = static_cast<float>(std::rand() % 100 - 50) * 0.001f * 2.0f;
  par[3] = static_cast<float>(std::rand() % 98 - 49) * 0.002f * 2.0f;
  return par;
}

TEST(ShadowShakeTest, ShadowJumpsEveryIntervalFromTheSecondsSeed) {
  // Speed 5: a new shadow on indices 0, 6 and 12, the generator seeded with
  // the calendar second on every frame.
  ControlledClip host(&ZrMotionFiliter::makeController<ZrMotionFiliter::ShadowShake_Controller>,
                      10521, true);
  host.setUp(Span{4, 0, 5}, 200, 100, 0.5f, 0.5f, 1.0f, 1.0f);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t second = std::time(nullptr);
    host.frame(13);
    std::array<float, 4> got;
    for (int i = 0; i < 4; ++i) got[i] = host.uniform("par", i);
    host.frame(12);
    std::array<float, 4> earlier;
    for (int i = 0; i < 4; ++i) earlier[i] = host.uniform("par", i);
    if (std::time(nullptr) != second) continue;  // the second turned over
    std::srand(static_cast<unsigned>(second));
    std::array<float, 4> want = shadowDraw();
    want = shadowDraw();
    const std::array<float, 4> atTwelve = want;
    want = shadowDraw();
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(got[i], want[i]) << "component " << i;
      EXPECT_FLOAT_EQ(earlier[i], atTwelve[i]) << "component " << i;
    }
    return;
  }
  ADD_FAILURE() << "the clock kept turning over";
}

}  // namespace

namespace {

struct BendCase {
  const char* name;
  ZrMotionFiliter::MotionControllerMaker make;
  int32_t code;
  float extension;  // e = F |c| on a square output, c = 0.5
};

using ZrMotionFiliter::makeController;

// A bent layer reaches by the class's factor F in place of the base's 0.25.
const BendCase kBends[] = {
    {"RollUp", &makeController<ZrMotionFiliter::RollUp_Controller>, 10069, 0.245f},
    {"UpOverlap", &makeController<ZrMotionFiliter::UpOverlap_Controller>, 10089, 3.125f},
    {"BlurHor", &makeController<ZrMotionFiliter::BlurHor_Controller>, 10059, 0.18f},
    {"LightBlur", &makeController<ZrMotionFiliter::LightBlur_Controller>, 10087, 0.15125f},
    {"Shout2", &makeController<ZrMotionFiliter::Shout2_Controller>, 10523, 0.5f},
    {"Spring", &makeController<ZrMotionFiliter::Spring_Controller>, 10033, 0.125f},
};

class BentQuadTest : public ::testing::TestWithParam<BendCase> {};

TEST_P(BentQuadTest, BentLayerStretchesByTheClassFactor) {
  const BendCase& c = GetParam();
  ControlledClip host(c.make, c.code, true);
  host.setBendAmount(0.5f);
  host.setUp(Span{4, 0, 1}, 100, 100, 0.5f, 0.5f, 1.0f, 1.0f);
  EXPECT_NEAR(host.coords()[3], -c.extension, 1e-6f);
  EXPECT_NEAR(host.coords()[1], 1.0f + c.extension, 1e-6f);
  EXPECT_NEAR(host.scaleY(), 1.0f + 2.0f * c.extension, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Controllers, BentQuadTest, ::testing::ValuesIn(kBends),
                         [](const testing::TestParamInfo<BendCase>& info) {
                           return info.param.name;
                         });

}  // namespace
