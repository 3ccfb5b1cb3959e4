// Every caption animation's glyph placement, alpha and transforms at chosen
// frames, set up through the real host, against values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "caption_test_util.h"
#include "render_test_util.h"

namespace {

using namespace ZrSubtitleEffectStream;
using caption_test::giveCaption;
using caption_test::makeHost;
using caption_test::showFrame;

const float N = NAN;  // not checked

// Three glyphs in a 100 x 100 output; in quad space glyph i spans
// x -0.8 + 0.6 i .. -0.4 + 0.6 i and y -0.2 .. 0.2 (height h = 0.4).
const std::vector<float> kThree = {0.1f, 0.4f, 0.3f, 0.6f, 0.4f, 0.4f,
                                   0.6f, 0.6f, 0.7f, 0.4f, 0.9f, 0.6f};
// One glyph: x and y -0.2 .. 0.2.
const std::vector<float> kOne = {0.4f, 0.4f, 0.6f, 0.6f};

// One row is one glyph at one frame. A row with 13 frames has a stepCount of 10, which is the
// figure the periods are worked out from. Below code 1500 the edges carry the movement; from 1500
// on the quad stays at -1 .. 1 and the scale, rotate and translate pairs place the glyph.
struct GlyphCase {
  const char* name;
  int code;
  const std::vector<float>* layout;
  int durationFrames;  // stepCount = durationFrames - 3
  int delayFrames;
  int frame;
  int glyph;
  float left, right, y0, y1;  // V0.x, V2.x, V0.y, V1.y
  float alpha;
  // A row that writes {N} sets only the first number of the pair; the second becomes 0, not NAN.
  // This does no harm because the test returns before it reads these pairs for codes below 1500. A
  // row from 1500 on has to give both numbers.
  float scale[2], rotate[2], translate[2];  // codes 1500 and above
};

// The test library finds this by the type of its argument and prints it when a row fails, so the
// message names animation, frame and glyph instead of raw bytes. It has to stay in the namespace
// of GlyphCase to be found.
void PrintTo(const GlyphCase& c, std::ostream* os) {
  *os << c.name << " n=" << c.frame << " glyph " << c.glyph;
}

// Print in: interval 10 / 3 = 3. Print2: T = 10 / 1.2, stagger T / 10, rate
// 0.12. Print3: travel 2, T = 10 / 3.6, step 0.72, start 1.3 T i. Bomb:
// stepCount 27, T = 22.5, 2.22 sub-steps (3 run), stagger 2.25; one frame
// of three sub-steps gives s = 0.192140625. Jump: stepCount 90, T = 75; in
// dt = 35/75 (one sub-step), stagger 7.5; out dt = 1/3, fade 1/90. Roll: d =
// 7, in-step 1.2 / 7. Up: d = 5, step 0.08. Bounce: T = 10 / 4.5, press
// 0.045, stretch 0.18. RotateUp (one glyph): T = 10, travel 2, grow 0.1,
// turn 4 pi / 10.
const GlyphCase kCases[] = {
    {"Stop", 1000, &kThree, 13, 0, 5, 1, -0.2f, 0.2f, -0.2f, 0.2f, 1.0f, {N}, {N}, {N}},

    {"PrintIn", 1001, &kThree, 13, 0, 0, 0, -0.8f, -0.4f, -0.2f, 0.2f, 0.0f, {N}, {N}, {N}},
    {"PrintIn", 1001, &kThree, 13, 0, 1, 0, -0.8f, -0.4f, -0.2f, 0.2f, 1.0f, {N}, {N}, {N}},
    {"PrintIn", 1001, &kThree, 13, 0, 1, 1, N, N, N, N, 0.0f, {N}, {N}, {N}},
    {"PrintIn", 1001, &kThree, 13, 0, 4, 1, N, N, N, N, 1.0f, {N}, {N}, {N}},
    {"PrintIn", 1001, &kThree, 13, 0, 4, 2, N, N, N, N, 0.0f, {N}, {N}, {N}},
    {"PrintIn", 1001, &kThree, 13, 0, 7, 2, N, N, N, N, 1.0f, {N}, {N}, {N}},
    {"PrintOut", 1002, &kThree, 13, 5, 5, 0, N, N, N, N, 1.0f, {N}, {N}, {N}},
    {"PrintOut", 1002, &kThree, 13, 5, 6, 0, N, N, N, N, 0.0f, {N}, {N}, {N}},
    {"PrintOut", 1002, &kThree, 13, 5, 8, 1, N, N, N, N, 1.0f, {N}, {N}, {N}},
    {"PrintOut", 1002, &kThree, 13, 5, 9, 1, N, N, N, N, 0.0f, {N}, {N}, {N}},

    {"Print2In", 1003, &kThree, 13, 0, 1, 0, N, N, N, N, 0.0f, {N}, {N}, {N}},
    {"Print2In", 1003, &kThree, 13, 0, 5, 0, N, N, N, N, 0.48f, {N}, {N}, {N}},
    {"Print2In", 1003, &kThree, 13, 0, 5, 2, N, N, N, N, 0.36f, {N}, {N}, {N}},
    {"Print2In", 1003, &kThree, 13, 0, 10, 0, N, N, N, N, 1.0f, {N}, {N}, {N}},
    {"Print2In", 1003, &kThree, 13, 0, 10, 2, N, N, N, N, 0.96f, {N}, {N}, {N}},
    {"Print2Out", 1004, &kThree, 13, 5, 6, 0, N, N, N, N, 1.0f, {N}, {N}, {N}},
    {"Print2Out", 1004, &kThree, 13, 5, 8, 0, N, N, N, N, 0.76f, {N}, {N}, {N}},
    {"Print2Out", 1004, &kThree, 13, 5, 8, 2, N, N, N, N, 0.88f, {N}, {N}, {N}},
    {"Print2Out", 1004, &kThree, 13, 5, 20, 0, N, N, N, N, 0.0f, {N}, {N}, {N}},

    {"Print3In", 1005, &kThree, 13, 0, 1, 0, 1.2f, 1.6f, -0.2f, 0.2f, 0.0f, {N}, {N}, {N}},
    {"Print3In", 1005, &kThree, 13, 0, 2, 0, 0.48f, 0.88f, -0.2f, 0.2f, 1.0f, {N}, {N}, {N}},
    {"Print3In", 1005, &kThree, 13, 0, 3, 0, -0.24f, 0.16f, N, N, 1.0f, {N}, {N}, {N}},
    {"Print3In", 1005, &kThree, 13, 0, 4, 0, -0.8f, -0.4f, -0.2f, 0.2f, 1.0f, {N}, {N}, {N}},
    {"Print3In", 1005, &kThree, 13, 0, 4, 1, 1.8f, 2.2f, N, N, 0.0f, {N}, {N}, {N}},
    {"Print3In", 1005, &kThree, 13, 0, 5, 1, 1.08f, 1.48f, N, N, 1.0f, {N}, {N}, {N}},
    {"Print3Out", 1006, &kThree, 13, 0, 1, 2, 0.4f, 0.8f, N, N, 1.0f, {N}, {N}, {N}},
    {"Print3Out", 1006, &kThree, 13, 0, 3, 2, 1.84f, 2.24f, N, N, 1.0f, {N}, {N}, {N}},
    {"Print3Out", 1006, &kThree, 13, 0, 4, 2, 2.56f, 2.96f, N, N, 0.0f, {N}, {N}, {N}},
    {"Print3Out", 1006, &kThree, 13, 0, 10, 0, 0.64f, 1.04f, N, N, 1.0f, {N}, {N}, {N}},

    {"BombIn", 1007, &kThree, 30, 0, 1, 0, -0.6f, -0.6f, 0.0f, 0.0f, 1.0f, {N}, {N}, {N}},
    {"BombIn",
     1007,
     &kThree,
     30,
     0,
     2,
     0,
     -0.638428f,
     -0.561572f,
     -0.038428f,
     0.038428f,
     1.0f,
     {N},
     {N},
     {N}},
    {"BombIn", 1007, &kThree, 30, 0, 23, 0, -0.8f, -0.4f, -0.2f, 0.2f, 1.0f, {N}, {N}, {N}},
    {"BombIn", 1007, &kThree, 30, 0, 3, 1, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, {N}, {N}, {N}},
    {"BombIn",
     1007,
     &kThree,
     30,
     0,
     4,
     1,
     -0.038428f,
     0.038428f,
     -0.038428f,
     0.038428f,
     1.0f,
     {N},
     {N},
     {N}},
    {"BombOut", 1008, &kThree, 30, 0, 10, 0, -0.72f, -0.48f, -0.12f, 0.12f, 0.6f, {N}, {N}, {N}},
    {"BombOut",
     1008,
     &kThree,
     30,
     0,
     10,
     2,
     0.444444f,
     0.755556f,
     -0.155556f,
     0.155556f,
     0.777778f,
     {N},
     {N},
     {N}},
    {"BombOut", 1008, &kThree, 30, 0, 30, 0, -0.6f, -0.6f, 0.0f, 0.0f, 0.0f, {N}, {N}, {N}},

    {"JumpIn", 1009, &kThree, 93, 0, 1, 0, -0.8f, -0.4f, -0.6f, -0.2f, 0.0f, {N}, {N}, {N}},
    {"JumpIn", 1009, &kThree, 93, 0, 2, 0, N, N, -0.551156f, -0.151156f, 1.0f, {N}, {N}, {N}},
    {"JumpIn", 1009, &kThree, 93, 0, 3, 0, N, N, N, -0.0979556f, 1.0f, {N}, {N}, {N}},
    {"JumpIn", 1009, &kThree, 93, 0, 7, 0, N, N, -0.2416f, 0.1584f, 1.0f, {N}, {N}, {N}},
    {"JumpIn", 1009, &kThree, 93, 0, 8, 0, N, N, -0.2f, 0.2f, 1.0f, {N}, {N}, {N}},
    {"JumpIn", 1009, &kThree, 93, 0, 9, 0, N, N, N, 0.171316f, 1.0f, {N}, {N}, {N}},
    {"JumpIn", 1009, &kThree, 93, 0, 8, 1, -0.2f, 0.2f, -0.6f, -0.2f, 0.0f, {N}, {N}, {N}},
    {"JumpIn", 1009, &kThree, 93, 0, 9, 1, N, N, N, -0.151156f, 1.0f, {N}, {N}, {N}},
    {"JumpIn", 1009, &kThree, 93, 0, 200, 0, -0.8f, -0.4f, -0.2f, 0.2f, 1.0f, {N}, {N}, {N}},
    {"JumpOut", 1010, &kThree, 93, 0, 1, 0, N, N, -0.2f, 0.2f, 1.0f, {N}, {N}, {N}},
    {"JumpOut", 1010, &kThree, 93, 0, 2, 0, N, N, -0.225556f, 0.174444f, 0.988889f, {N}, {N}, {N}},
    {"JumpOut", 1010, &kThree, 93, 0, 3, 0, N, N, N, 0.151111f, 0.977778f, {N}, {N}, {N}},

    {"RollIn", 1011, &kThree, 13, 0, 1, 0, -0.8f, -0.4f, -0.6f, -0.2f, 1.0f, {N}, {N}, {N}},
    {"RollIn", 1011, &kThree, 13, 0, 3, 0, N, N, -0.257143f, 0.142857f, 1.0f, {N}, {N}, {N}},
    {"RollIn", 1011, &kThree, 13, 0, 6, 0, N, N, 0.257143f, 0.657143f, 1.0f, {N}, {N}, {N}},
    {"RollIn", 1011, &kThree, 13, 0, 7, 0, N, N, -0.6f, -0.2f, 1.0f, {N}, {N}, {N}},
    {"RollIn", 1011, &kThree, 13, 0, 9, 0, N, N, -0.257143f, 0.142857f, 1.0f, {N}, {N}, {N}},
    {"RollIn", 1011, &kThree, 13, 0, 10, 0, N, N, -0.2f, 0.2f, 1.0f, {N}, {N}, {N}},
    {"RollIn", 1011, &kThree, 13, 0, 20, 0, N, N, -0.2f, 0.2f, 1.0f, {N}, {N}, {N}},
    {"RollIn", 1011, &kThree, 13, 0, 2, 1, N, N, -0.6f, -0.2f, 1.0f, {N}, {N}, {N}},
    {"RollOut", 1012, &kThree, 13, 2, 3, 0, N, N, -0.2f, 0.2f, 1.0f, {N}, {N}, {N}},
    {"RollOut", 1012, &kThree, 13, 2, 5, 0, N, N, -0.085714f, 0.314286f, 1.0f, {N}, {N}, {N}},

    {"UpIn", 1013, &kThree, 13, 0, 1, 0, -0.8f, -0.4f, 0.2f, 0.6f, 0.0f, {N}, {N}, {N}},
    {"UpIn", 1013, &kThree, 13, 0, 2, 0, N, N, 0.12f, 0.52f, 1.0f, {N}, {N}, {N}},
    {"UpIn", 1013, &kThree, 13, 0, 4, 0, N, N, -0.04f, 0.36f, 1.0f, {N}, {N}, {N}},
    {"UpIn", 1013, &kThree, 13, 0, 10, 0, N, N, -0.2f, 0.2f, 1.0f, {N}, {N}, {N}},
    {"UpIn", 1013, &kThree, 13, 0, 3, 1, N, N, 0.2f, 0.6f, 0.0f, {N}, {N}, {N}},
    {"UpIn", 1013, &kThree, 13, 0, 4, 1, N, N, 0.12f, 0.52f, 1.0f, {N}, {N}, {N}},
    {"UpOut", 1014, &kThree, 13, 5, 6, 0, N, N, -0.2f, 0.2f, 1.0f, {N}, {N}, {N}},
    {"UpOut", 1014, &kThree, 13, 5, 7, 0, -0.8f, -0.4f, -0.28f, 0.12f, 1.0f, {N}, {N}, {N}},
    {"UpOut", 1014, &kThree, 13, 5, 12, 0, N, N, -0.68f, -0.28f, 0.0f, {N}, {N}, {N}},

    {"Bounce", 1551, &kThree, 13, 0, 2, 0, -1, 1, -1, 1, 1.0f, {0.2f, 0.2f}, {3, 0}, {-0.6f, 0}},
    {"Bounce", 1551, &kThree, 13, 0, 3, 0, N, N, N, N, 1.0f, {0.2f, 0.12f}, {3, 0}, {-0.6f, 0.1f}},
    {"Bounce",
     1551,
     &kThree,
     13,
     0,
     4,
     0,
     N,
     N,
     N,
     N,
     1.0f,
     {0.2f, 0.156f},
     {3, 0},
     {-0.6f, 0.055f}},
    {"Bounce",
     1551,
     &kThree,
     13,
     0,
     5,
     0,
     N,
     N,
     N,
     N,
     1.0f,
     {0.2f, 0.192f},
     {3, 0},
     {-0.6f, 0.01f}},
    {"Bounce", 1551, &kThree, 13, 0, 6, 0, N, N, N, N, 1.0f, {0.2f, 0.2f}, {3, 0}, {-0.6f, 0}},
    {"Bounce", 1551, &kThree, 13, 0, 4, 1, N, N, N, N, 1.0f, {0.2f, 0.2f}, {3, 0}, {0, 0}},
    {"Bounce", 1551, &kThree, 13, 0, 5, 1, N, N, N, N, 1.0f, {0.2f, 0.12f}, {3, 0}, {0, 0.1f}},

    {"RotateUpIn", 1555, &kOne, 13, 0, 1, 0, -1, 1, -1, 1, 0.0f, {0, 0}, {3, 12.566371f}, {0, 2}},
    {"RotateUpIn",
     1555,
     &kOne,
     13,
     0,
     5,
     0,
     N,
     N,
     N,
     N,
     1.0f,
     {0.08f, 0.08f},
     {3, 7.539822f},
     {0, 1.2f}},
    {"RotateUpIn", 1555, &kOne, 13, 0, 20, 0, N, N, N, N, 1.0f, {0.2f, 0.2f}, {3, 0}, {0, 0}},
    {"RotateUpOut", 1556, &kOne, 13, 3, 4, 0, N, N, N, N, 1.0f, {0.2f, 0.2f}, {3, 0}, {0, 0}},
    {"RotateUpOut",
     1556,
     &kOne,
     13,
     3,
     6,
     0,
     N,
     N,
     N,
     N,
     1.0f,
     {0.16f, 0.16f},
     {3, 2.513274f},
     {0, 0.4f}},
    {"RotateUpOut", 1556, &kOne, 13, 3, 20, 0, N, N, N, N, 0.0f, {0, 0}, {3, 0}, {0, 2}},
};

class GlyphAnimation : public ::testing::TestWithParam<GlyphCase> {};

// NAN must be caught first, since a comparison with NAN fails whatever was computed. The tolerance
// of 2e-4 covers table values rounded to about six places and the rounding that builds up when a
// frame is reached in many small steps.
void expectNear(float want, float got, const char* what) {
  if (std::isnan(want)) return;
  EXPECT_NEAR(got, want, 2e-4f) << what;
}

// Each row builds its own host, so no row depends on another. An example from the table is RollIn,
// glyph 0: it starts at y -0.6 and climbs 1.2 / 7 = 0.171429 a frame, giving -0.257143 at frame 3
// and 0.257143 at frame 6. At frame 7 it is back at -0.6 for a second pass, and from frame 10 it
// rests at -0.2.
TEST_P(GlyphAnimation, GlyphAtFrameMatchesHandValues) {
  const GlyphCase& c = GetParam();
  auto host = makeHost(c.code);
  ASSERT_TRUE(giveCaption(host.get(), *c.layout, c.durationFrames, c.delayFrames, 100, 100));
  host->CreateProgram();
  // A program of 0 means that it was not built, and the checks that follow would say nothing about
  // the animation.
  ASSERT_NE(host->program(), 0u);
  // An earlier frame first: every frame is worked out from the copies.
  showFrame(host.get(), c.frame + 3);
  showFrame(host.get(), c.frame);
  // A glyph has four vertices of three position values, so 12 floats, and four of four colour
  // values, so 16. For glyph 2 the data begin at 24 and 32.
  const float* v = host->positions().data() + c.glyph * 12;
  const float* colour = host->colors().data() + c.glyph * 16;
  // The vertices run V0 left y0, V1 left y1, V2 right y1, V3 right y0. Checking the left edge and
  // y0 at two vertices each shows that the quad moved as a whole. In Print3In glyph 0 starts 2 to
  // the right, at 1.2, and loses 0.72 a frame: 0.48, -0.24, then its rest at -0.8, since -0.96
  // would be too far.
  expectNear(c.left, v[0], "left");
  expectNear(c.left, v[3], "left (V1)");
  expectNear(c.right, v[6], "right");
  expectNear(c.y0, v[1], "y0");
  expectNear(c.y0, v[10], "y0 (V3)");
  expectNear(c.y1, v[4], "y1");
  // Alpha is the fourth colour value, and all four vertices must agree or the glyph would fade
  // unevenly. In Print2In glyph 0 has gained four steps of 0.12 at frame 5, so 0.48, and glyph 2,
  // which starts later, three, so 0.36. At frame 10 nine steps would give 1.08 and the value is
  // held at 1.
  for (int vertex = 0; vertex < 4; ++vertex) expectNear(c.alpha, colour[vertex * 4 + 3], "alpha");
  if (c.code < 1500) return;
  // Bounce shows how the pairs work together. At frame 3 glyph 0 is pressed to a half height of
  // 0.12 and shifted by 0.1; each further frame gives back 0.036 of height and 0.045 of shift, so
  // 0.156 and 0.055, then 0.192 and 0.01, until frame 6 is at rest with 0.2 and 0.
  for (int vertex = 0; vertex < 4; ++vertex) {
    // Each of these buffers has two floats per vertex, so eight per glyph: glyph 1, vertex 2 is at
    // 8 + 4 = 12. All four vertices must hold the same pair, because together they move one quad.
    const size_t at = static_cast<size_t>(c.glyph) * 8 + vertex * 2;
    expectNear(c.scale[0], host->scaleData()[at], "scale x");
    expectNear(c.scale[1], host->scaleData()[at + 1], "scale y");
    // In RotateUpIn at frame 5 four steps are done: the angle has dropped from 12.566371 by 4
    // times 1.256637 to 7.539822, the half size has grown to 4 times 0.02 = 0.08, and the shift
    // has shrunk from 2 to 1.2.
    expectNear(c.rotate[0], host->rotateData()[at], "rotate axis");
    expectNear(c.rotate[1], host->rotateData()[at + 1], "rotate angle");
    expectNear(c.translate[0], host->translateData()[at], "translate x");
    expectNear(c.translate[1], host->translateData()[at + 1], "translate y");
  }
}

INSTANTIATE_TEST_SUITE_P(Animations, GlyphAnimation, ::testing::ValuesIn(kCases));

// The controller table: class, direction, matrix mode and creation values.
struct ControllerCase {
  int code;
  const char* kind;
  int isIn;
  int matrixMode;
  bool enabled;
};

// From 1001 to 1014 odd codes are entrances and even ones exits. The last five codes have no
// animation of their own: they get a Stop controller with the host disabled and the direction 0,
// while the real Stop, 1000, is enabled with direction 1.
const ControllerCase kControllerCases[] = {
    {1000, "Stop", 1, 0, true},   {1001, "Print", 1, 0, true},    {1002, "Print", 0, 0, true},
    {1003, "Print2", 1, 0, true}, {1004, "Print2", 0, 0, true},   {1005, "Print3", 1, 0, true},
    {1006, "Print3", 0, 0, true}, {1007, "Bomb", 1, 0, true},     {1008, "Bomb", 0, 0, true},
    {1009, "Jump", 1, 0, true},   {1010, "Jump", 0, 0, true},     {1011, "Roll", 1, 0, true},
    {1012, "Roll", 0, 0, true},   {1013, "Up", 1, 0, true},       {1014, "Up", 0, 0, true},
    {1551, "Bounce", 1, 1, true}, {1555, "RotateUp", 1, 1, true}, {1556, "RotateUp", 0, 1, true},
    {1015, "Stop", 0, 0, false},  {1550, "Stop", 0, 0, false},    {1552, "Stop", 0, 0, false},
    {1557, "Stop", 0, 0, false},  {9999, "Stop", 0, 0, false},
};

// Names the class by trying each cast in turn. Where a class has creation values worth checking, a
// wrong one gives "?", which matches no row and so fails the comparison. The floats are compared
// exactly because they are stored constants and not results of arithmetic. A null pointer ends as
// "unknown".
std::string kindOf(Subtitle_Controller* c) {
  if (dynamic_cast<Stop_Controller*>(c) != nullptr) return "Stop";
  if (dynamic_cast<Print_Controller*>(c) != nullptr) return "Print";
  if (dynamic_cast<Print2_Controller*>(c) != nullptr) return "Print2";
  if (auto* p = dynamic_cast<Print3_Controller*>(c)) return p->m_travel == 1.0f ? "Print3" : "?";
  if (auto* b = dynamic_cast<Bomb_Controller*>(c)) return b->m_stiffness == 0.05f ? "Bomb" : "?";
  if (auto* j = dynamic_cast<Jump_Controller*>(c)) return j->m_gravity == 0.02f ? "Jump" : "?";
  if (dynamic_cast<Roll_Controller*>(c) != nullptr) return "Roll";
  if (dynamic_cast<Up_Controller*>(c) != nullptr) return "Up";
  if (dynamic_cast<Bounce_Controller*>(c) != nullptr) return "Bounce";
  if (auto* r = dynamic_cast<RotateUp_Controller*>(c)) {
    // A shuffled count of 0 means that no reveal order has been drawn yet; that waits until a
    // caption is set up.
    return r->m_totalTurn == 12.566371f && r->m_shuffledCount == 0 ? "RotateUp" : "?";
  }
  return "unknown";
}

TEST(CaptionControllers, CodeChoosesControllerDirectionAndMatrixMode) {
  for (const ControllerCase& c : kControllerCases) {
    SCOPED_TRACE(c.code);
    auto host = makeHost(c.code);
    // Making a host does not make its controller; the first InitController does.
    EXPECT_EQ(host->controller(), nullptr);
    host->InitController();
    Subtitle_Controller* controller = host->controller();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(kindOf(controller), c.kind);
    EXPECT_EQ(controller->m_motionType, c.code);
    EXPECT_EQ(controller->m_isIn, c.isIn);
    EXPECT_EQ(controller->m_matrixMode, c.matrixMode);
    EXPECT_EQ(host->isEnabled(), c.enabled);
    // A second call with the same code must keep the object, since callers hold plain pointers to
    // it and its state would be lost.
    host->InitController();
    EXPECT_EQ(host->controller(), controller);
  }
}

TEST(CaptionControllers, ControllerOfAnotherCodeIsLoggedAndKept) {
  render_test::LogCapture log;
  auto host = makeHost(1003);
  host->InitController();
  Subtitle_Controller* controller = host->controller();
  // Changed by hand to bring about a mismatch: the host still has code 1003 while its controller
  // claims 1004.
  controller->m_motionType = 1004;
  host->InitController();
  EXPECT_EQ(host->controller(), controller);
  // The logged number is the host's own code, 1003, not the one found in the controller. The
  // capture is made at the top of the test so that it is listening before the call.
  EXPECT_TRUE(
      log.contains("[Render] InitController: =========InitController m_motionType=1003"
                   "============"));
}

TEST(CaptionControllers, WordAreasClipOnlyTheBoxAnimations) {
  struct AreaCase {
    int code;
    float lower, upper;
  };
  // The two numbers are the lower and upper bound in y. Roll (1011) and Up (1014) are held to the
  // glyph's own box, -0.2 .. 0.2, so a glyph on its way in or out is cut at its line. For Stop,
  // Jump and Bounce the bounds of -2 and 2 lie outside the visible -1 .. 1 and cut nothing.
  const AreaCase cases[] = {{1000, -2, 2},       {1009, -2, 2}, {1011, -0.2f, 0.2f},
                            {1014, -0.2f, 0.2f}, {1551, -2, 2}, {1556, -1, 3}};
  for (const AreaCase& c : cases) {
    SCOPED_TRACE(c.code);
    auto host = makeHost(c.code);
    ASSERT_TRUE(giveCaption(host.get(), kThree, 13, 0, 100, 100));
    host->CreateProgram();
    // Three glyphs of four vertices with two bounds each make 24, and the loop goes through them
    // one vertex at a time.
    ASSERT_EQ(host->areaData().size(), 24u);
    for (size_t i = 0; i < 24; i += 2) {
      EXPECT_FLOAT_EQ(host->areaData()[i], c.lower);
      EXPECT_FLOAT_EQ(host->areaData()[i + 1], c.upper);
    }
  }
}

TEST(CaptionControllers, TransformAnimationsTakeMatrixModeOneAndScaleByTheOutputAspect) {
  auto host = makeHost(1555);
  // The output is twice as wide as it is high, so y is scaled by 100 / 200 = 0.5 while x stays at
  // 1. A square output, as in the other tests, would hide a missing aspect.
  ASSERT_TRUE(giveCaption(host.get(), kOne, 13, 0, 200, 100));
  host->CreateProgram();
  EXPECT_EQ(host->matrixMode(), 1);
  const Subtitle_Controller* c = host->controller();
  EXPECT_FLOAT_EQ(c->m_scale[0], 1.0f);
  EXPECT_FLOAT_EQ(c->m_scale[1], 0.5f);
  EXPECT_FLOAT_EQ(c->m_center[0], 0.0f);
  EXPECT_EQ(c->m_outputWidth, 200);
  // The glyph's half size carries the aspect; its quad is the unit quad.
  showFrame(host.get(), 30);
  EXPECT_NEAR(host->scaleData()[0], 0.2f, 1e-5f);
  EXPECT_NEAR(host->scaleData()[1], 0.1f, 1e-5f);
  EXPECT_FLOAT_EQ(host->positions()[0], -1.0f);
  EXPECT_FLOAT_EQ(host->positions()[4], 1.0f);
}

TEST(CaptionControllers, RotateUpRevealsInAShuffledOrderKeptWhileTheCountStays) {
  auto host = makeHost(1555);
  ASSERT_TRUE(giveCaption(host.get(), kThree, 13, 0, 100, 100));
  host->CreateProgram();
  auto* rotateUp = dynamic_cast<RotateUp_Controller*>(host->controller());
  ASSERT_NE(rotateUp, nullptr);
  std::vector<int> order = rotateUp->m_order;
  // The order is random, so only what holds for every shuffle is checked: a sorted copy must be 0,
  // 1, 2, with no glyph missing and none twice.
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(rotateUp->m_shuffledCount, 3);
  // The longer duration makes this a changed caption, so it is set up again, but the count is
  // still 3. The order must survive, or the glyphs would appear in a new sequence halfway through.
  ASSERT_TRUE(giveCaption(host.get(), kThree, 20, 0, 100, 100));
  host->CreateProgram();
  EXPECT_EQ(rotateUp->m_order, order);
  // T = 10 / 1.4; the glyph revealed first starts at frame 0.
  showFrame(host.get(), 2);
  // order[i] is the turn of glyph i, not the glyph that comes at turn i. At frame 2 only the glyph
  // with turn 0 is visible, whichever glyph that is in this run.
  for (int i = 0; i < 3; ++i) {
    const float alpha = host->colors()[i * 16 + 3];
    EXPECT_FLOAT_EQ(alpha, order[i] == 0 ? 1.0f : 0.0f) << "glyph " << i;
  }
}

TEST(CaptionControllers, SecondSetUpRebuildsTheQuadsWithTheSameController) {
  auto host = makeHost(1013);
  ASSERT_TRUE(giveCaption(host.get(), kThree, 13, 0, 100, 100));
  host->CreateProgram();
  Subtitle_Controller* first = host->controller();
  ASSERT_EQ(host->positions().size(), 36u);
  // Four layout numbers describe one glyph, so the first eight keep glyphs 0 and 1.
  const std::vector<float> two(kThree.begin(), kThree.begin() + 8);
  ASSERT_TRUE(giveCaption(host.get(), two, 13, 0, 100, 100));
  host->CreateProgram();
  EXPECT_EQ(host->controller(), first);
  EXPECT_EQ(first->m_glyphCount, 2);
  // Every buffer has to shrink with the caption: for two glyphs 2 * 12 = 24 positions, 2 * 16 = 32
  // colour values and 2 * 8 = 16 bounds. Sizes left over from three glyphs would keep a stale one
  // on screen.
  EXPECT_EQ(host->positions().size(), 24u);
  EXPECT_EQ(host->colors().size(), 32u);
  EXPECT_EQ(host->areaData().size(), 16u);
  showFrame(host.get(), 10);
  // Index 13 is the y of the first vertex of glyph 1. It is at rest by frame 10, so the kept
  // controller works with the new quads.
  EXPECT_NEAR(host->positions()[12 + 1], -0.2f, 1e-5f);
}

TEST(CaptionControllers, UnchangedCaptionIsNotSetUpAgain) {
  auto host = makeHost(1001);
  ASSERT_TRUE(giveCaption(host.get(), kThree, 13, 0, 100, 100));
  host->CreateProgram();
  showFrame(host.get(), 1);  // glyph 0 shown
  const GLuint program = host->program();
  host->UpdateMatrix();  // as the draw does: the placement is current
  host->CreateProgram();
  EXPECT_EQ(host->program(), program);
  // Frame 1 made glyph 0 visible. That alpha is still there after the second CreateProgram, and
  // the program is the same, so neither the buffers nor the program were made anew.
  EXPECT_FLOAT_EQ(host->colors()[3], 1.0f);
}

// Every animation builds its program, and with an animation of three frames
// or less (stepCount 0) or a caption without glyphs finishes every frame.
TEST(CaptionControllers, ShortAnimationsAndEmptyCaptionsFinishEveryFrame) {
  const int codes[] = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008,
                       1009, 1010, 1011, 1012, 1013, 1014, 1551, 1555, 1556};
  for (int code : codes) {
    SCOPED_TRACE(code);
    // The empty layout stands for a caption without glyphs, where every loop over glyphs and every
    // division by their number meets a zero.
    for (const std::vector<float>& layout : {kThree, std::vector<float>()}) {
      auto host = makeHost(code);
      // Three frames give a stepCount of 3 - 3 = 0, so periods worked out from it are 0 as well.
      // Code that divides by a period or steps through time in fractions of it has to cope with
      // that.
      ASSERT_TRUE(giveCaption(host.get(), layout, 3, 0, 100, 100));
      host->CreateProgram();
      ASSERT_NE(host->program(), 0u);
      // Frames 0 to 5 cover the time before, at and after the end of the three-frame animation.
      // There is nothing to compare: the test holds when every call returns.
      for (int frame = 0; frame < 6; ++frame) showFrame(host.get(), frame);
    }
  }
  // Entrances that would need unbounded sub-steps show the glyphs at rest.
  for (int code : {1007, 1009}) {
    auto host = makeHost(code);
    ASSERT_TRUE(giveCaption(host.get(), kThree, 3, 0, 100, 100));
    host->CreateProgram();
    // Glyph 0 must stand at its resting place, -0.2 .. 0.2, and be opaque, as if its entrance were
    // already over.
    showFrame(host.get(), 2);
    EXPECT_FLOAT_EQ(host->positions()[1], -0.2f) << code;
    EXPECT_FLOAT_EQ(host->positions()[4], 0.2f) << code;
    EXPECT_FLOAT_EQ(host->colors()[3], 1.0f) << code;
  }
  auto exitJump = makeHost(1010);
  ASSERT_TRUE(giveCaption(exitJump.get(), kThree, 3, 0, 100, 100));
  exitJump->CreateProgram();
  showFrame(exitJump.get(), 2);
  // An exit with no time left has to be invisible. The check accepts values below zero too, as it
  // only asks that nothing is shown.
  EXPECT_LE(exitJump->colors()[3], 0.0f);
}

TEST(CaptionControllers, BounceLogsItsPeriod) {
  render_test::LogCapture log;
  auto host = makeHost(1551);
  ASSERT_TRUE(giveCaption(host.get(), kThree, 13, 0, 100, 100));
  host->CreateProgram();
  // 13 frames give 10 steps, and for three glyphs the period is 10 / 4.5 = 2.222222, the number
  // printed here. The text is matched exactly, so a change to the log format breaks this test.
  EXPECT_TRUE(log.contains("[Render] CalInfo: =======CalInfo=====2.222222="));
}

// The ball of a Bounce host with extra quads, on the controller alone: a
// half hop from the start point onto glyph 0, then hops of T frames.
TEST(CaptionControllers, BounceBallHopsOntoTheFirstGlyphWithAFadingTrail) {
  Bounce_Controller bounce(1551, true);
  // No host is involved, so the counts it would fill in are set by hand: three caption glyphs,
  // then two extra quads for the ball and its trail. They have to be set before the calls below.
  bounce.m_glyphCount = 3;
  bounce.m_extraCount = 2;
  // The glyphs of kThree, then two ball quads of half size 0.05.
  auto quad = [](float l, float b, float r, float t) {
    // Same vertex order as the host's quads, left y0, left y1, right y1, right y0, each with a z
    // of 0, so 12 floats.
    return std::vector<float>{l, b, 0, l, t, 0, r, t, 0, r, b, 0};
  };
  std::vector<float> all;
  for (int i = 0; i < 3; ++i) {
    const float l = -0.8f + 0.6f * static_cast<float>(i);
    const std::vector<float> q = quad(l, -0.2f, l + 0.4f, 0.2f);
    all.insert(all.end(), q.begin(), q.end());
  }
  for (int m = 0; m < 2; ++m) {
    const std::vector<float> q = quad(-0.05f, -0.05f, 0.05f, 0.05f);
    all.insert(all.end(), q.begin(), q.end());
  }
  // Five quads in all, three glyphs and two for the ball. The buffers are sized for every quad:
  // two floats per vertex make 8 each for areas, scales, rotates and translates, and four make 16
  // for colours.
  const int n = 5;
  std::vector<float> areas(n * 8), scales(n * 8), rotates(n * 8), translates(n * 8),
      colours(n * 16);
  bounce.InitWordAreas(all.data(), areas.data(), n, false);
  bounce.PrepareGlyphs(all.data(), n);
  bounce.UpdateScaleBuffer(scales.data(), n);
  bounce.UpdateRotateBuffer(rotates.data(), n);
  bounce.UpdateTranslateBuffer(translates.data(), n);
  bounce.InitVertexColors(colours.data(), n, 1.0f);
  // Called once the buffers are filled. The 10 is the stepCount of a 13-frame animation, so the
  // period T is 10 / 4.5 = 2.222 for the three glyphs.
  bounce.CalInfo(10, 3, all.data(), colours.data(), true);
  // Start (-0.8, -0.8); hop 0: vx = 2 * 0.2 / T = 0.18, a = 8 * 0.48 / T^2
  // = 0.7776. Frame 0 moves to (-0.62, -0.4112); frame 1 lands on glyph 0
  // at (-0.6, -0.32). The ball's half size is its own quad's.
  bounce.UpdateFrame(3, 1, 13, 0, all.data(), colours.data(), rotates.data(), scales.data(),
                     translates.data());
  // Index 24 is quad 3 times 8, the first ball quad, as quads 0 to 2 are the glyphs. In x one
  // frame adds 0.18 to -0.8; in y it adds half of 0.7776, so -0.8 + 0.3888 = -0.4112.
  EXPECT_NEAR(translates[24], -0.62f, 1e-4f);
  EXPECT_NEAR(translates[25], -0.4112f, 1e-4f);
  EXPECT_NEAR(scales[24], 0.05f, 1e-5f);
  EXPECT_NEAR(rotates[25], 1.884956f, 1e-4f);  // 4 pi / 3 / T
  EXPECT_FLOAT_EQ(colours[3 * 16 + 3], 1.0f);
  // The second ball quad is the trail and is drawn 0.2 fainter than the ball itself.
  EXPECT_FLOAT_EQ(colours[4 * 16 + 3], 0.8f);
  bounce.UpdateFrame(3, 2, 13, 0, all.data(), colours.data(), rotates.data(), scales.data(),
                     translates.data());
  // The half hop lasts T / 2 = 1.111 frames, so it is over by the second step and the ball sits
  // exactly on the landing point.
  EXPECT_NEAR(translates[24], -0.6f, 1e-4f);
  EXPECT_NEAR(translates[25], -0.32f, 1e-4f);
  // The spin carries over from frame to frame: 1 + 2 frames counted so far.
  EXPECT_NEAR(rotates[25], 3.0f * 1.884956f, 1e-3f);
  // After the exit hop (T (3 + 0.5) frames in and beyond) the ball is gone.
  bounce.UpdateFrame(3, 20, 13, 0, all.data(), colours.data(), rotates.data(), scales.data(),
                     translates.data());
  // Three whole hops and the half one take 3.5 * 2.222 = 7.8 frames, so frame 20 is long past the
  // end, and the trail has to vanish together with the ball.
  EXPECT_FLOAT_EQ(colours[3 * 16 + 3], 0.0f);
  EXPECT_FLOAT_EQ(colours[4 * 16 + 3], 0.0f);
  EXPECT_NEAR(translates[24], 1.0f, 1e-4f);  // glyph 2's centre + its width
}

}  // namespace
