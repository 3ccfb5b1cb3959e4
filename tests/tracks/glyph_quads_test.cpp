// Caption glyph data and quads: the arrays on the CPU, the attributes and
// the draw of a two-glyph caption through GL.
#include <gtest/gtest.h>

#include <vector>

#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_still_motion.h"
#include "render_test_util.h"

namespace {

// Shared by the tests below. SubtitleData expects a duration of 10 frames from it, which fits the
// first entry at 40 to a frame: 400 / 40 = 10.
const int32_t kTimes[4] = {400, 0, 2000, 0};

TEST(GlyphQuads, RectangleGivesItsCutOfTheWholeQuad) {
  TYXStillSubtitleEffect host(1200);
  // A rectangle is left, top, right, bottom from 0 to 1, with y running down. Positions run from
  // -1 to 1 with y up: x = 2 * left - 1 and y = 1 - 2 * top. For the second one, 0.25 gives -0.5,
  // top 0.1 gives 0.8, right 0.5 gives 0 and bottom 0.2 gives 0.6. The corners go bottom left, top
  // left, top right, bottom right; the texture coordinates keep the rectangle's own numbers.
  const float rects[8] = {0, 0, 1, 1, 0.25f, 0.1f, 0.5f, 0.2f};
  ASSERT_TRUE(host.setQuadVertices(rects, 2));
  ASSERT_TRUE(host.setQuadTexCoords(rects, 2));
  const std::vector<float> wantPositions = {-0.5f, 0.6f, 0, -0.5f, 0.8f, 0,
                                            0.0f,  0.8f, 0, 0.0f,  0.6f, 0};
  const std::vector<float> wantCoords = {0.25f, 0.2f, 0.25f, 0.1f, 0.5f, 0.1f, 0.5f, 0.2f};
  // Two quads of four corners with three floats each. The second quad therefore starts at 12 among
  // the positions, and at 8 among the coordinates, which have two floats a corner.
  ASSERT_EQ(host.positions().size(), 24u);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(host.positions()[12 + i], wantPositions[i], 1e-6) << i;
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(host.texCoords()[8 + i], wantCoords[i]) << i;
  // The first rectangle is the whole picture: the base quad.
  const std::vector<float> whole = {-1, -1, 0, -1, 1, 0, 1, 1, 0, 1, -1, 0};
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(host.positions()[i], whole[i]) << i;
}

TEST(GlyphQuads, IndicesOfEachQuadAndTheSixteenBitLimit) {
  TYXStillSubtitleEffect host(1200);
  ASSERT_TRUE(host.setQuadIndices(3));
  // Six indices a quad, so 12 skips the first two. Quad q owns the vertices 4q to 4q + 3 and is
  // drawn as 3, 2, 1 and 3, 1, 0 on top of 4q; for q = 2 that adds 8.
  const std::vector<uint16_t> quad2(host.indices().begin() + 12, host.indices().end());
  EXPECT_EQ(quad2, (std::vector<uint16_t>{11, 10, 9, 11, 9, 8}));
  ASSERT_TRUE(host.setQuadIndices(TYXBaseSubtitleEffect::kMaxQuads));
  // The first index of the last quad is the highest one, 4 * kMaxQuads - 1. At 65535 it just fits
  // sixteen bits; one more quad would wrap round to the first vertices.
  EXPECT_EQ(host.indices()[host.indices().size() - 6], 65535);
  for (int32_t n : {-1, TYXBaseSubtitleEffect::kMaxQuads + 1}) {
    EXPECT_FALSE(host.setQuadIndices(n)) << n;
    EXPECT_FALSE(host.setQuadVertices(nullptr, n)) << n;
    EXPECT_EQ(host.indices().size(), 6u * TYXBaseSubtitleEffect::kMaxQuads) << "unchanged";
  }
}

TEST(GlyphQuads, SubtitleDataTakesTheGlyphsByMotionCode) {
  // Only the first rectangle is given; the other eleven are zeros. The array still needs all 48
  // floats, since the code 1200 takes twelve glyphs from it.
  const float rects[12 * 4] = {0.1f, 0.2f, 0.3f, 0.4f};
  const int32_t twelve[3] = {12, 12, 0};
  // At code 500 the caption is one piece: the count of 12 is passed over and the first rectangle
  // alone is used. Null for the bend is accepted.
  TYXStillSubtitleEffect whole(500);
  ASSERT_TRUE(whole.SetSubtitleData(true, twelve, rects, kTimes, 9, nullptr));
  EXPECT_EQ(whole.glyphCount(), 1);
  EXPECT_FLOAT_EQ(whole.getSubtitleAreaData()[2], 0.3f);
  TYXStillSubtitleEffect perGlyph(1200);
  const float bend = 0.4f;
  ASSERT_TRUE(perGlyph.SetSubtitleData(true, twelve, rects, kTimes, 9, &bend));
  EXPECT_EQ(perGlyph.glyphCount(), 12);
  EXPECT_EQ(perGlyph.layerId(), 9);
  EXPECT_EQ(perGlyph.durationFrames(), 10);
  EXPECT_FLOAT_EQ(perGlyph.bendAmount(), 0.4f);
  EXPECT_TRUE(perGlyph.matrixChanged());
}

TEST(GlyphQuads, MissingOrImpossibleGlyphDataIsRefusedAndKeepsThePrevious) {
  const float rects[4] = {0, 0, 1, 1};
  // This array has a single entry, so with the code used here nothing past the first count may be
  // read.
  const int32_t one[1] = {1};
  TYXStillSubtitleEffect host(1200);
  EXPECT_EQ(host.getSubtitleAreaData(), nullptr);
  ASSERT_TRUE(host.SetSubtitleData(true, one, rects, kTimes, 4, nullptr));
  const int32_t negative[1] = {-3};
  const int32_t huge[1] = {TYXBaseSubtitleEffect::kMaxQuads + 1};
  // The refused calls carry layer id 5. That the id is still 4 afterwards shows that the data is
  // checked before anything is stored.
  EXPECT_FALSE(host.SetSubtitleData(true, one, nullptr, kTimes, 5, nullptr));
  EXPECT_FALSE(host.SetSubtitleData(true, nullptr, rects, kTimes, 5, nullptr));
  EXPECT_FALSE(host.SetSubtitleData(true, one, rects, nullptr, 5, nullptr));
  EXPECT_FALSE(host.SetSubtitleData(true, negative, rects, kTimes, 5, nullptr));
  EXPECT_FALSE(host.SetSubtitleData(true, huge, rects, kTimes, 5, nullptr));
  EXPECT_EQ(host.glyphCount(), 1);
  EXPECT_EQ(host.layerId(), 4);
  ASSERT_NE(host.getSubtitleAreaData(), nullptr);
}

TEST(GlyphQuads, AttributesFollowTheMotionCode) {
  struct Case {
    int32_t code;
    bool area, transforms;
  };
  // The attributes build up: 500 needs neither, 1200 adds the glyph area, and 1551 adds the
  // transforms to it.
  const Case cases[] = {{500, false, false}, {1200, true, false}, {1551, true, true}};
  for (const Case& c : cases) {
    TYXStillSubtitleEffect host(c.code);
    EXPECT_EQ(host.usesArea(), c.area) << c.code;
    EXPECT_EQ(host.usesTransforms(), c.transforms) << c.code;
  }
}

// A caption of two glyphs covering the left and the right half of an 8x2
// picture: both halves are drawn; after new glyph data with only the left
// glyph, the right half is left out (the buffers follow the glyphs).
TEST(GlyphQuads, GlyphQuadsDrawTheirPartsOfTheCaption) {
  const int w = 8, h = 2;
  std::vector<uint8_t> picture(w * h * 4);
  for (int i = 0; i < w * h; ++i) {
    const int x = i % w;
    // Red rises and green falls from column to column (0 and 200 at x = 0, 210 and 60 at x = 7),
    // so a glyph that is shifted or mirrored does not match.
    picture[i * 4 + 0] = static_cast<uint8_t>(x * 30);
    picture[i * 4 + 1] = static_cast<uint8_t>(200 - x * 20);
    picture[i * 4 + 2] = 50;
    picture[i * 4 + 3] = 255;
  }
  const GLuint texture = TYXFilterUtils::loadImageTextureFromRgba(picture.data(), w, h);
  const float twoRects[8] = {0, 0, 0.5f, 1, 0.5f, 0, 1, 1};
  const int32_t two[1] = {2};
  const int32_t one[1] = {1};
  TYXStillSubtitleEffect host(1551);
  host.setOutputSize(w, h, 1.0f, 1.0f);
  host.setCenter(0.5f, 0.5f);
  // The same host serves both rounds. A new one would not show whether buffers filled for two
  // glyphs are brought down to one.
  for (int round = 0; round < 2; ++round) {
    // The second round passes both rectangles again; the count of 1 alone leaves the right one
    // out.
    ASSERT_TRUE(host.SetSubtitleData(true, round == 0 ? two : one, twoRects, kTimes, 1, nullptr));
    host.setTexture(texture);
    host.CreateProgram();
    ASSERT_NE(host.program(), 0u);
    const GLuint target = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, w, h);
    glViewport(0, 0, w, h);
    // Cleared to transparent black, so pixels that no glyph covers read back as four zeros, as the
    // second round expects.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    host.Draw();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    std::vector<uint8_t> want = picture;
    if (round == 1) {
      for (int i = 0; i < w * h; ++i) {
        if (i % w >= w / 2) std::fill(want.begin() + i * 4, want.begin() + i * 4 + 4, 0);
      }
    }
    SCOPED_TRACE(round);
    EXPECT_PICTURE_NEAR(render_test::readTexture(target, w, h), want);
    // The target belongs to the pool of framebuffers, so it is given back only after its pixels
    // have been read.
    TYXFilterUtils::freeFboRecords();
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteTextures(1, &texture);
}

}  // namespace
