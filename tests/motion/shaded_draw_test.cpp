// Fragment functions of the controllers drawn through the clip host on a
// tiny layer, read back and compared with a CPU reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "motion_draw_fixture.h"

namespace {

using motion_test::Rgba;

class ShadedDrawTest : public motion_test::MotionDrawTest {
 protected:
  // An 8 x 8 layer of one colour on an 8 x 8 output.
  std::vector<uint8_t> draw(int32_t code, int32_t duration, int32_t end, int32_t speed, int32_t k) {
    const GLuint red = texture(picture(2, 2, [](int, int) { return Rgba{255, 0, 0, 255}; }), 2, 2);
    layer(code, red, duration, end, speed);
    return drawFrame(group_, k, 8, 8);
  }
  static Rgba red(float alpha) {
    const auto level = static_cast<uint8_t>(std::lround(255.0f * alpha));
    return Rgba{level, 0, 0, level};
  }
  TYXGroupFilter group_;
};

// The soft outer pixels where a fragment function forces them: the host's
// pixel step on this output is 1 / 16, so the outer pixel (at 1 / 16) is
// in the second band, 0.5.
float edge(int i) {
  const float ramp[8] = {0.5f, 1, 1, 1, 1, 1, 1, 0.5f};
  return ramp[i];
}

struct Columns {
  const char* name;
  int32_t code;
  int32_t duration, end, speed;  // ms; steps = duration / 40 - 2
  int32_t k;
  float alpha[8];  // by column
  int softEdges;   // 0 none, 1 all four, 2 top and bottom only
};

const Columns kColumns[] = {
    // EraseLeft, N = 4: the edge at u = 1 - k / 4; u grows to the right.
    {"EraseLeftEntranceHidesEverythingAtFirst",
     10049,
     240,
     4000,
     0,
     0,
     {0, 0, 0, 0, 0, 0, 0, 0},
     false},
    {"EraseLeftEntranceHalfWay", 10049, 240, 4000, 0, 2, {0, 0, 0, 0, 1, 1, 1, 1}, 0},
    {"EraseLeftEntranceWhole", 10049, 240, 4000, 0, 4, {1, 1, 1, 1, 1, 1, 1, 1}, 0},
    {"EraseLeftExitHalfWay", 10050, 240, 240, 0, 2, {1, 1, 1, 1, 0, 0, 0, 0}, 0},
    {"EraseRightEntranceQuarter", 10051, 240, 4000, 0, 1, {1, 1, 0, 0, 0, 0, 0, 0}, 0},
    // Curtain, N = 5: half width 0.25 at frame 2 with its soft 0.125 band.
    {"CurtainOpensWithASoftEdge", 10037, 280, 4000, 0, 2, {0, 0, 0.5f, 1, 1, 0.5f, 0, 0}, 0},
    // Sun: hidden below its tall quad at first, in place at the end.
    {"SunEntranceStartsOutOfItsQuad", 10035, 240, 4000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
    {"SunEntranceEndsInPlace", 10035, 240, 4000, 0, 4, {1, 1, 1, 1, 1, 1, 1, 1}, 0},
    // Blur exit before its delay: sharp at its size in the widened quad.
    {"BlurExitBeforeItsDelayIsSharp", 10120, 240, 4000, 0, 3, {1, 1, 1, 1, 1, 1, 1, 1}, 0},
    {"FoldAtRestShowsThePicture", 10518, 240, 4000, 0, 3, {1, 1, 1, 1, 1, 1, 1, 1}, 2},
    {"DissolveWholeAtTheEnd", 10075, 240, 4000, 0, 4, {1, 1, 1, 1, 1, 1, 1, 1}, 1},
    // Brush erase: the exit before its delay keeps the picture (soft
    // edges forced); the entrance at frame 0 shows nothing.
    {"EraseExitBeforeItsDelayKeepsThePicture",
     10140,
     360,
     4000,
     0,
     5,
     {1, 1, 1, 1, 1, 1, 1, 1},
     true},
    {"EraseEntranceAtFrameZeroShowsNothing",
     10139,
     360,
     4000,
     0,
     0,
     {0, 0, 0, 0, 0, 0, 0, 0},
     true},
};

class ShadedColumnsTest : public ShadedDrawTest, public ::testing::WithParamInterface<Columns> {};

TEST_P(ShadedColumnsTest, DrawnColumns) {
  const Columns& c = GetParam();
  const std::vector<uint8_t> got = draw(c.code, c.duration, c.end, c.speed, c.k);
  const std::vector<uint8_t> want = picture(8, 8, [&](int x, int y) {
    const float soft =
        c.softEdges == 1 ? std::min(edge(x), edge(y)) : (c.softEdges == 2 ? edge(y) : 1.0f);
    return red(c.alpha[x] * soft);
  });
  EXPECT_PICTURE_NEAR(got, want);
}

INSTANTIATE_TEST_SUITE_P(Controllers, ShadedColumnsTest, ::testing::ValuesIn(kColumns),
                         [](const testing::TestParamInfo<Columns>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ShadedDrawTest, WrongPrintRepeatsTheEdgesOfItsMiddleBand) {
  // N = 5, frame 1: band 0.392..0.608; columns of A A B B C C D D become
  // B B B B C C C C.
  const Rgba colours[4] = {
      {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  const GLuint strip = texture(picture(8, 8, [&](int x, int) { return colours[x / 2]; }), 8, 8);
  layer(10107, strip, 280, 4000, 0);
  const std::vector<uint8_t> want =
      picture(8, 8, [&](int x, int) { return colours[x < 4 ? 1 : 2]; });
  EXPECT_PICTURE_NEAR(drawFrame(group_, 1, 8, 8), want);
}

TEST_F(ShadedDrawTest, ScanRevealsTheSectorsFromPiDown) {
  // N = 4: frame 1 shows the angles from pi down to pi / 2 about the
  // centre (left of it, v below 0.5), frame 2 the half with v below 0.5.
  struct Case {
    int32_t k;
    int lastColumn;
  };
  for (const Case& c : {Case{1, 3}, Case{2, 7}}) {
    SCOPED_TRACE(testing::Message() << "frame " << c.k);
    const std::vector<uint8_t> want =
        picture(8, 8, [&](int x, int y) { return red(x <= c.lastColumn && y < 4 ? 1.0f : 0.0f); });
    EXPECT_PICTURE_NEAR(draw(10047, 240, 4000, 0, c.k), want);
  }
}

// The line offset of the diagonal wipes after `k` steps of 2.3333 / 7.
float cornerOffset(float start, float sign, int k) {
  float c = start;
  for (int i = 0; i < k; ++i) c += sign * static_cast<float>(2.3333 / 7);
  return c;
}

struct Pixels {
  const char* name;
  int32_t code;
  int32_t duration;
  int32_t k;
  float (*alpha)(float u, float v);  // at the pixel's texture coordinate
  int32_t speed;
};

const Pixels kPixels[] = {
    // N = 5, frame 2: edge at v = 0.5, then the 0.25 soft band.
    {"SoftEraseUpUncoversWithASoftBand", 10081, 280, 2,
     [](float, float v) {
       const float d = v - 0.5f;
       return d < 0 ? 0.0f : (d < 0.25f ? d * 4 : 1.0f);
     },
     0},
    // N = 7, frame 4: the line v = u + c, shown below it with a band of a third.
    {"LowerLeftWipesAlongTheDiagonal", 10041, 360, 4,
     [](float u, float v) {
       const float d = u + cornerOffset(-1.0f, 1, 4) - v;
       return d < 0 ? 0.0f : (d < 0.3333f ? d * 3 : 1.0f);
     },
     0},
    // Its entrance in the other mode: shown above the line v = -u + c.
    {"UpperLeftWipesAlongTheOtherDiagonal", 10045, 360, 4,
     [](float u, float v) {
       const float d = -u + cornerOffset(2.0f, -1, 4) - v;
       return d > 0 ? 0.0f : (d > -0.3333f ? -d * 3 : 1.0f);
     },
     0},
    // S = 5, frame 5: t = 0.5, so the picture at half its size in the
    // middle of its doubly wide quad.
    {"ShoutPopsUpInTheMiddle", 10522, 240, 5,
     [](float u, float v) {
       return std::fabs(u - 0.5f) < 0.25f && std::fabs(v - 0.5f) < 0.25f ? 1.0f : 0.0f;
     },
     5},
    {"ShoutIsInvisibleAtFirst", 10522, 240, 0, [](float, float) { return 0.0f; }, 5},
    // Bars: the entrance starts transparent, the exit before its delay
    // shows the picture in place in its thrice tall quad.
    {"DissolveUpEntranceStartsTransparent", 10063, 240, 0, [](float, float) { return 0.0f; }, 0},
    {"DissolveUpExitBeforeItsDelayShowsThePicture", 10064, 240, 3,
     [](float, float) { return 1.0f; }, 0},
};

class ShadedPixelsTest : public ShadedDrawTest, public ::testing::WithParamInterface<Pixels> {};

TEST_P(ShadedPixelsTest, DrawnPixels) {
  const Pixels& c = GetParam();
  const std::vector<uint8_t> got = draw(c.code, c.duration, 4000, c.speed, c.k);
  const std::vector<uint8_t> want =
      picture(8, 8, [&](int x, int y) { return red(c.alpha((x + 0.5f) / 8, (y + 0.5f) / 8)); });
  EXPECT_PICTURE_NEAR(got, want);
}

INSTANTIATE_TEST_SUITE_P(Controllers, ShadedPixelsTest, ::testing::ValuesIn(kPixels),
                         [](const testing::TestParamInfo<Pixels>& info) {
                           return std::string(info.param.name);
                         });

// The dissolve's noise on the CPU.
float hash(float x, float y) {
  const float s = std::sin(x * 12.9898f + y * 78.233f) * 43758.5453123f;
  return s - std::floor(s);
}

float noise(float x, float y) {
  const float ix = std::floor(x), iy = std::floor(y);
  const float fx = x - ix, fy = y - iy;
  const float wx = fx * fx * (3 - 2 * fx), wy = fy * fy * (3 - 2 * fy);
  const float bottom = hash(ix, iy) + (hash(ix + 1, iy) - hash(ix, iy)) * wx;
  const float top = hash(ix, iy + 1) + (hash(ix + 1, iy + 1) - hash(ix, iy + 1)) * wx;
  return bottom + (top - bottom) * wy;
}

float noiseSum(float x, float y) {
  x *= 16, y *= 16;
  float sum = 0, weight = 1;
  for (int octave = 0; octave < 5; ++octave, weight *= 0.5f, x *= 2, y *= 2)
    sum += weight * noise(x, y);
  return sum / 1.9375f;
}

TEST_F(ShadedDrawTest, DissolveHidesThePixelsWhoseNoiseExceedsTheProgress) {
  // N = 4, frame 2: progress 0.5. Pixels within 0.02 of it may go either
  // way with the driver's sine.
  const std::vector<uint8_t> got = draw(10075, 240, 4000, 0, 2);
  int checked = 0, hidden = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const float n = noiseSum((x + 0.5f) / 8, (y + 0.5f) / 8);
      if (std::fabs(n - 0.5f) < 0.02f) continue;
      const float soft = std::min(edge(x), edge(y));
      const int want = n > 0.5f ? 0 : static_cast<int>(std::lround(255 * soft));
      EXPECT_NEAR(got[(y * 8 + x) * 4 + 3], want, 1) << x << ", " << y << " noise " << n;
      ++checked, hidden += n > 0.5f ? 1 : 0;
    }
  }
  EXPECT_GT(checked, 40);
  EXPECT_GT(hidden, 0);
  EXPECT_LT(hidden, checked);
}

// The bars' phase on the CPU: rand, wave and pos with noise 0.3 and
// frequency 0.2 over `bars` bars.
float barPhase(float u, float bars, float progress) {
  const int bar = static_cast<int>(u * bars);
  const float n = static_cast<float>(bar);
  const float m = std::fmod(n * 67123.313f, 12.0f);
  float rand = m * std::sin(n * 10.3f) * std::cos(n);
  rand -= std::floor(rand);
  const float fn = n * 0.2f * 0.1f * bars;
  const float wave =
      std::cos(fn * 0.5f) * std::cos(fn * 0.13f) * std::sin((fn + 10.0f) * 0.3f) / 2 + 0.5f;
  const float r = wave + (rand - wave) * 0.3f;
  return std::min(progress * (21.5f + r) * 0.1f - r * 0.9f * 2.5f, 0.0f);
}

TEST_F(ShadedDrawTest, DissolveUpBarsSlideInWithTheirOwnDelays) {
  // N = 4, frame 1: progress 0.325 over 3.2 bars (0.4 x 8 pixels); a pixel
  // shows the picture where v + its bar's phase is still inside it.
  const std::vector<uint8_t> got = draw(10063, 240, 4000, 0, 1);
  int shown = 0, hidden = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const float v = (y + 0.5f) / 8 + barPhase((x + 0.5f) / 8, 3.2f, 0.325f);
      if (std::fabs(v) < 0.02f) continue;
      const int want = v > 0 ? 255 : 0;
      EXPECT_NEAR(got[(y * 8 + x) * 4 + 3], want, 1) << x << ", " << y;
      (v > 0 ? shown : hidden) += 1;
    }
  }
  EXPECT_GT(shown, 0);
  EXPECT_GT(hidden, 0);
}

TEST_F(ShadedDrawTest, EveryOwnFunctionBuildsAndDraws) {
  const int32_t codes[] = {10035, 10036, 10119, 10120, 10518, 10047, 10048, 10515, 10516,
                           10139, 10140, 10109, 10110, 10522, 10133, 10134, 10053, 10054,
                           10055, 10049, 10051, 10081, 10037, 10041, 10039, 10045, 10043,
                           10107, 10075, 10063, 10064, 10065, 10066, 10029, 10030};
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

}  // namespace
