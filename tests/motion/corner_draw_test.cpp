// The soft erases drawn through the clip host on a tiny layer against a CPU
// reference, and every new fragment and vertex function built and drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "motion_draw_fixture.h"

namespace {

using motion_test::Rgba;

class CornerDrawTest : public motion_test::MotionDrawTest {
 protected:
  // An 8 x 8 layer of one colour on an 8 x 8 output.
  std::vector<uint8_t> draw(int32_t code, int32_t duration, int32_t k) {
    const GLuint red = texture(picture(2, 2, [](int, int) { return Rgba{255, 0, 0, 255}; }), 2, 2);
    layer(code, red, duration, 4000, 0);
    return drawFrame(group_, k, 8, 8);
  }
  static Rgba red(float alpha) {
    const auto level = static_cast<uint8_t>(std::lround(255.0f * alpha));
    return Rgba{level, 0, 0, level};
  }
  TYXGroupFilter group_;
};

// Kept below the edge, with the band of 0.25 before it.
float keptBelow(float d) { return d > 0 ? 0.0f : (d > -0.25f ? -d * 4 : 1.0f); }
// Kept above the edge.
float keptAbove(float d) { return d < 0 ? 0.0f : (d < 0.25f ? d * 4 : 1.0f); }

struct Erase {
  const char* name;
  int32_t code;
  int32_t k;
  float (*alpha)(float u, float v);
};

// N = 5 (280 ms), so the edge is at 0.25 k for Down and Right, 1 - 0.25 k
// for Left.
const Erase kErases[] = {
    {"SoftEraseDownShowsAboveItsEdge", 10083, 2,
     [](float, float v) { return keptBelow(v - 0.5f); }},
    {"SoftEraseDownEarly", 10083, 1, [](float, float v) { return keptBelow(v - 0.25f); }},
    {"SoftEraseDownWhole", 10083, 5, [](float, float) { return 1.0f; }},
    {"SoftEraseRightShowsLeftOfItsEdge", 10079, 3,
     [](float u, float) { return keptBelow(u - 0.75f); }},
    {"SoftEraseLeftShowsRightOfItsEdge", 10077, 2,
     [](float u, float) { return keptAbove(u - 0.5f); }},
    {"SoftEraseLeftHidesAllAtFirst", 10077, 0, [](float, float) { return 0.0f; }},
};

class CornerEraseTest : public CornerDrawTest, public ::testing::WithParamInterface<Erase> {};

TEST_P(CornerEraseTest, DrawnPixels) {
  const Erase& c = GetParam();
  const std::vector<uint8_t> got = draw(c.code, 280, c.k);
  const std::vector<uint8_t> want =
      picture(8, 8, [&](int x, int y) { return red(c.alpha((x + 0.5f) / 8, (y + 0.5f) / 8)); });
  EXPECT_PICTURE_NEAR(got, want);
}

INSTANTIATE_TEST_SUITE_P(Controllers, CornerEraseTest, ::testing::ValuesIn(kErases),
                         [](const testing::TestParamInfo<Erase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(CornerDrawTest, EveryNewFunctionBuildsAndDraws) {
  const int32_t codes[] = {10057, 10058, 10061, 10062, 10077, 10078, 10079, 10080,
                           10083, 10084, 10095, 10096, 10097, 10098, 10101, 10102,
                           10103, 10104, 10105, 10106, 10505, 10506, 10520};
  for (int32_t code : codes) {
    SCOPED_TRACE(testing::Message() << "code " << code);
    render_test::LogCapture log;
    TYXGroupFilter group;
    const GLuint red = texture(picture(2, 2, [](int, int) { return Rgba{255, 0, 0, 255}; }), 2, 2);
    layer(code, red, 400, 4000, 5);
    drawFrame(group, 3, 4, 4);
    ASSERT_EQ(group.hosts().size(), 1u);
    EXPECT_NE(group.hosts()[0]->program(), 0u);
    // The compiler has nothing to say, not even a warning.
    EXPECT_FALSE(log.contains("Shader compile log"));
    EXPECT_FALSE(log.contains("Failed to compile"));
  }
}

// The forced soft outer pixels: the host's pixel step here is 1 / 16, so
// the outer pixel (at 1 / 16) is in the second band, 0.5; a corner takes
// the lower of its two.
float edge(int i) { return i == 0 || i == 7 ? 0.5f : 1.0f; }

// A still pendulum or wiper (speed 0) draws the picture in place with
// soft outer pixels on all four sides.
TEST_F(CornerDrawTest, StillSwingsDrawThePictureInPlace) {
  for (int32_t code : {10505, 10506}) {
    SCOPED_TRACE(testing::Message() << "code " << code);
    const std::vector<uint8_t> got = draw(code, 280, 3);
    const std::vector<uint8_t> want =
        picture(8, 8, [](int x, int y) { return red(std::min(edge(x), edge(y))); });
    EXPECT_PICTURE_NEAR(got, want);
  }
}

}  // namespace
