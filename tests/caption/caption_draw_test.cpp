// Captions drawn through the host and read back: three glyphs of a 30 x 10
// caption picture, each a block of its own colour.
#include <gtest/gtest.h>

#include <vector>

#include "caption_test_util.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "render_test_util.h"

namespace {

using caption_test::giveCaption;
using caption_test::makeHost;

const int kWidth = 30, kHeight = 10;
// Glyph i covers columns 10 i + 2 .. 10 i + 7 and rows 2 .. 7.
const std::vector<float> kGlyphs = {2 / 30.f,  0.2f, 8 / 30.f,  0.8f, 12 / 30.f, 0.2f,
                                    18 / 30.f, 0.8f, 22 / 30.f, 0.2f, 28 / 30.f, 0.8f};
const uint8_t kColours[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};

// The glyph whose columns hold x, or -1.
int glyphColumn(int x) { return x % 10 >= 2 && x % 10 < 8 ? x / 10 : -1; }

int glyphAt(int x, int y) { return y >= 2 && y < 8 ? glyphColumn(x) : -1; }

std::vector<uint8_t> captionPicture() {
  std::vector<uint8_t> picture(kWidth * kHeight * 4, 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int g = glyphAt(x, y);
      if (g >= 0) std::copy(kColours[g], kColours[g] + 4, picture.begin() + (y * kWidth + x) * 4);
    }
  }
  return picture;
}

// Rows first..last - 1 of a glyph; {0, 0} hides it.
struct Rows {
  int first, last;
};
const Rows kLaidOut = {2, 8};
const Rows kHidden = {0, 0};

// The expected picture: each glyph's colour in its columns and `rows`.
std::vector<uint8_t> expected(const std::vector<Rows>& rows) {
  std::vector<uint8_t> want(kWidth * kHeight * 4, 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int g = glyphColumn(x);
      if (g >= 0 && y >= rows[g].first && y < rows[g].last) {
        std::copy(kColours[g], kColours[g] + 4, want.begin() + (y * kWidth + x) * 4);
      }
    }
  }
  return want;
}

struct DrawCase {
  const char* name;
  int code;
  int frame;
  std::vector<Rows> rows;
};

// Stop: as laid out. Print in (interval 3): glyphs 0 and 1 at frame 4.
// Up in (step 0.24 a frame): glyph 0 risen to y0 = 0.12 at frame 3, its
// word area (-0.6, 0.6) cutting what is above its box: rows 6 and 7 show.
// Bounce (T = 10 / 4.5) at frame 3: glyph 0 just pressed, its half height
// 0.6 of its own and its centre 0.25 H = 0.1 (H = 1.2 a) toward +y: it
// spans -0.06 .. 0.66 in clip space, rows 5 to 7; the others at rest.
// RotateUp and Bounce at their end: every glyph in place through its own
// transforms. Unlisted codes draw nothing.
const DrawCase kDrawCases[] = {
    {"Stop", 1000, 5, {kLaidOut, kLaidOut, kLaidOut}},
    {"PrintIn", 1001, 4, {kLaidOut, kLaidOut, kHidden}},
    {"UpIn", 1013, 3, {{6, 8}, kHidden, kHidden}},
    {"BouncePress", 1551, 3, {{5, 8}, kLaidOut, kLaidOut}},
    {"BounceAtRest", 1551, 40, {kLaidOut, kLaidOut, kLaidOut}},
    {"RotateUpInAtRest", 1555, 40, {kLaidOut, kLaidOut, kLaidOut}},
    {"Unlisted1015", 1015, 5, {kHidden, kHidden, kHidden}},
    {"Unlisted1557", 1557, 5, {kHidden, kHidden, kHidden}},
};

TEST(CaptionDraw, GlyphQuadsLandWhereTheAnimationPutsThem) {
  const std::vector<uint8_t> picture = captionPicture();
  const GLuint texture = TYXFilterUtils::loadImageTextureFromRgba(picture.data(), kWidth, kHeight);
  for (const DrawCase& c : kDrawCases) {
    SCOPED_TRACE(c.name);
    auto host = makeHost(c.code);
    ASSERT_TRUE(giveCaption(host.get(), kGlyphs, 13, 0, kWidth, kHeight));
    host->setTexture(texture);
    host->CreateProgram();
    ASSERT_NE(host->program(), 0u);
    host->setFrameTime(c.frame);
    const GLuint target = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, kWidth, kHeight);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    host->Draw();
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_PICTURE_NEAR(render_test::readTexture(target, kWidth, kHeight), expected(c.rows));
    TYXFilterUtils::freeFboRecords();
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteTextures(1, &texture);
}

// A caption turned by anything but a right angle softens the outer texel
// of its picture: with a third of a pixel as the step, the border pixels'
// centres fall in the second band (alpha halved). A half turn of a full,
// even picture shows the same picture.
TEST(CaptionDraw, TurnedCaptionSoftensThePictureBorder) {
  std::vector<uint8_t> picture(kWidth * kHeight * 4);
  for (size_t i = 0; i < picture.size(); i += 4) {
    picture[i] = 200, picture[i + 1] = 100, picture[i + 2] = 0, picture[i + 3] = 255;
  }
  const GLuint texture = TYXFilterUtils::loadImageTextureFromRgba(picture.data(), kWidth, kHeight);
  for (float degrees : {0.0f, 180.0f}) {
    SCOPED_TRACE(degrees);
    auto host = makeHost(1000);
    ASSERT_TRUE(giveCaption(host.get(), {0, 0, 1, 1}, 13, 0, kWidth, kHeight));
    host->setRotation(degrees);
    host->setTexture(texture);
    host->CreateProgram();
    const GLuint target = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, kWidth, kHeight);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    host->Draw();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_FLOAT_EQ(host->onePixel()[2], degrees == 0.0f ? 0.0f : 1.0f);
    std::vector<uint8_t> want = picture;
    for (int y = 0; y < kHeight && degrees != 0.0f; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (x > 0 && y > 0 && x < kWidth - 1 && y < kHeight - 1) continue;
        uint8_t* p = &want[(y * kWidth + x) * 4];
        p[0] = 100, p[1] = 50, p[2] = 0, p[3] = 128;
      }
    }
    EXPECT_PICTURE_NEAR(render_test::readTexture(target, kWidth, kHeight), want);
    TYXFilterUtils::freeFboRecords();
  }
  glDeleteTextures(1, &texture);
}

TEST(CaptionDraw, CaptionWithoutGlyphsDrawsNothing) {
  auto host = makeHost(1001);
  ASSERT_TRUE(giveCaption(host.get(), {}, 13, 0, kWidth, kHeight));
  host->CreateProgram();
  EXPECT_TRUE(host->positions().empty());
  const GLuint target = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, kWidth, kHeight);
  glViewport(0, 0, kWidth, kHeight);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  host->Draw();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  EXPECT_PICTURE_NEAR(render_test::readTexture(target, kWidth, kHeight),
                      expected({kHidden, kHidden, kHidden}));
  TYXFilterUtils::freeFboRecords();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
