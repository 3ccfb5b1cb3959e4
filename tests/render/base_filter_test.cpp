/*
 * Exercises the base filter's draw protocol on a live GL context: setOutputSize builds the
 * program, activeProgram takes a framebuffer record as the target, and draw renders into it and
 * returns its texture. The checks go through the pixels, the record states, the program's uniforms
 * and the log. Records and the two quad buffers are state shared between filters, so the fixture
 * empties the record list around each test, while the buffer tests delete the buffers themselves.
 * Filters are cleaned up by hand before they go out of scope.
 */
#include <gtest/gtest.h>

#include "module/render/filters/tyx_copy_effect.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "render_test_util.h"
#include "test_effects.h"

namespace {

using render_test::LogCapture;
using render_test::readTexture;
using render_test::SnippetEffect;

using Rgba = std::vector<uint8_t>;

// A 3x3 picture with odd rows (9 pixels, 36 bytes) and varied alpha.
Rgba knownPicture() {
  // The factors keep the uncapped channels inside a byte for the last pixel, i = 8: red 224, green
  // 95, alpha 175. Only blue needs the remainder.
  Rgba p;
  for (int i = 0; i < 9; ++i) {
    p.insert(p.end(), {static_cast<uint8_t>(i * 28), static_cast<uint8_t>(255 - i * 20),
                       static_cast<uint8_t>((i * 97) % 256), static_cast<uint8_t>(255 - i * 10)});
  }
  return p;
}

class BaseFilterTest : public ::testing::Test {
 protected:
  // The tests index fboUintList from 0 and check its exact size, so a record left by an earlier
  // test would break them.
  void SetUp() override { TYXFilterUtils::recycleFboUintList(); }
  void TearDown() override { TYXFilterUtils::recycleFboUintList(); }
};

TEST_F(BaseFilterTest, CopyEffectReproducesItsInputThroughTheDrawProtocol) {
  const Rgba picture = knownPicture();
  const GLuint input = TYXFilterUtils::loadImageTextureFromRgba(picture.data(), 3, 3);
  TYXCopyEffect copy;
  copy.setOutputSize(3, 3, 1.0f, 1.0f);
  copy.activeProgram();
  // activeProgram alone has made the record and marked it as the target; nothing is drawn yet.
  ASSERT_EQ(TYXFilterUtils::fboUintList.size(), 1u);
  EXPECT_EQ(TYXFilterUtils::fboUintList[0]->state, FboRecord::kTarget);
  copy.setAttributesValue();
  const GLuint out = copy.draw(input);
  ASSERT_NE(out, 0u);
  EXPECT_EQ(out, TYXFilterUtils::fboUintList[0]->texture);
  EXPECT_PICTURE_NEAR(readTexture(out, 3, 3), picture);
  GLint binding = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
  EXPECT_EQ(binding, 0) << "the framebuffer is unbound after the draw";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // A second pass reads the first one's record (state 2 during the draw)
  // and frees it at the end; its own record stays the target.
  TYXCopyEffect second;
  second.setOutputSize(3, 3, 1.0f, 1.0f);
  second.activeProgram();
  second.setAttributesValue();
  const GLuint out2 = second.draw(out);
  // The first record was still the target when the second pass began, so it could not be reused
  // and the list grew to two. Were it reused, the pass would read the texture it draws into.
  ASSERT_EQ(TYXFilterUtils::fboUintList.size(), 2u);
  EXPECT_NE(out2, out);
  EXPECT_EQ(TYXFilterUtils::fboUintList[0]->state, FboRecord::kFree);
  EXPECT_EQ(TYXFilterUtils::fboUintList[1]->state, FboRecord::kTarget);
  EXPECT_PICTURE_NEAR(readTexture(out2, 3, 3), picture);
  copy.cleanup();
  second.cleanup();
  // Only the uploaded input is the test's to delete; both outputs are textures of records in the
  // list.
  glDeleteTextures(1, &input);
}

TEST_F(BaseFilterTest, ProgressFollowsPeriodAndSpan) {
  // With a period the progress is the remainder of play - start over the period: 1000 % 400 = 200,
  // and 200 / 400 = 0.5. C++ keeps the sign of the dividend, so -100 % 400 gives -0.25. With
  // period 0 it is the share of the span: 500 / 2000 = 0.25, and 3000 / 2000 = 1.5 past the end. A
  // span of 0 must give 0 and not divide.
  const struct {
    int period, play, start, end;
    float want;
  } cases[] = {
      {400, 2000, 1000, 5000, 0.5f},   // start + 1000 in a 400 ms loop
      {400, 900, 1000, 5000, -0.25f},  // before the start: negative remainder
      {0, 1500, 1000, 1000, 0.0f},     // no span
      {0, 1500, 1000, 3000, 0.25f},   {0, 4000, 1000, 3000, 1.5f},  // not clamped
  };
  for (const auto& c : cases) {
    SnippetEffect e(render_test::solidSnippet(0, 0, 0, 0));
    e.setPeriod(c.period);
    e.setPlayTimeData(c.play, c.start, c.end);
    EXPECT_FLOAT_EQ(e.getProgress(), c.want) << c.period << " " << c.play;
    EXPECT_EQ(e.getDuration(), c.end - c.start);
    EXPECT_EQ(e.getElapsed(), c.play - c.start);
  }
}

TEST_F(BaseFilterTest, ViewScaleIsNormalisedForTheVertexStageOnly) {
  // The vertex stage gets both scales divided by the larger one once that exceeds 1: (0.5, 3)
  // becomes (1/6, 1). With both at or below 1, as in (0.8, 0.9), they pass unchanged. The fragment
  // stage gets the raw values in each case.
  const struct {
    float sx, sy, vx, vy;
  } cases[] = {
      {1.5f, 1.0f, 1.0f, 2.0f / 3.0f},
      {0.8f, 0.9f, 0.8f, 0.9f},
      {2.0f, 2.0f, 1.0f, 1.0f},
      {0.5f, 3.0f, 1.0f / 6.0f, 1.0f},
  };
  const Rgba picture = knownPicture();
  const GLuint input = TYXFilterUtils::loadImageTextureFromRgba(picture.data(), 3, 3);
  TYXCopyEffect copy;
  for (const auto& c : cases) {
    copy.setOutputSize(3, 3, c.sx, c.sy);
    copy.activeProgram();
    copy.draw(input);
    const GLuint p = copy.getProgram();
    // Uniform values stay in the program after the draw, so they can be read back here. A uniform
    // that is not found leaves its 0 in place, and no case expects 0, so a missing name fails the
    // test.
    float v[4] = {0, 0, 0, 0};
    glGetUniformfv(p, glGetUniformLocation(p, "view_scaleX_vs"), &v[0]);
    glGetUniformfv(p, glGetUniformLocation(p, "view_scaleY_vs"), &v[1]);
    glGetUniformfv(p, glGetUniformLocation(p, "view_scaleX_fs"), &v[2]);
    glGetUniformfv(p, glGetUniformLocation(p, "view_scaleY_fs"), &v[3]);
    EXPECT_FLOAT_EQ(v[0], c.vx) << c.sx << "," << c.sy;
    EXPECT_FLOAT_EQ(v[1], c.vy) << c.sx << "," << c.sy;
    EXPECT_FLOAT_EQ(v[2], c.sx);
    EXPECT_FLOAT_EQ(v[3], c.sy);
  }
  copy.cleanup();
  glDeleteTextures(1, &input);
}

TEST_F(BaseFilterTest, ProgramIsBuiltOnceUntilCleanup) {
  SnippetEffect e(render_test::solidSnippet(1, 1, 1, 1));
  // The constructor builds nothing; the first setOutputSize does, and later ones only change the
  // size.
  EXPECT_EQ(e.getProgram(), 0u);
  e.setOutputSize(2, 2, 1.0f, 1.0f);
  const GLuint first = e.getProgram();
  EXPECT_NE(first, 0u);
  e.setOutputSize(5, 7, 1.0f, 1.0f);
  EXPECT_EQ(e.getProgram(), first);
  EXPECT_EQ(e.getOutputWidth(), 5);
  EXPECT_EQ(e.getOutputHeight(), 7);
  EXPECT_EQ(e.shaderCalls, 1);
  EXPECT_EQ(e.initCalls, 1);
  e.cleanup();
  EXPECT_EQ(e.getProgram(), 0u);
  // GL only marks a program for deletion while it is in use, and glIsProgram would still be true
  // for it.
  glUseProgram(0);
  EXPECT_FALSE(glIsProgram(first));
  e.setOutputSize(2, 2, 1.0f, 1.0f);
  // The new name is not compared with the first, since GL may hand out a freed name again. The
  // call counters prove the rebuild.
  EXPECT_NE(e.getProgram(), 0u);
  EXPECT_EQ(e.shaderCalls, 2);
  EXPECT_EQ(e.initCalls, 2);
  e.cleanup();
}

TEST_F(BaseFilterTest, DrawWithoutInputBindsNoInputUnit) {
  SnippetEffect e(render_test::solidSnippet(0, 0, 1, 1));
  e.setOutputSize(2, 2, 1.0f, 1.0f);
  const GLuint p = e.getProgram();
  const GLint loc = glGetUniformLocation(p, "common_bg_texture");
  glUseProgram(p);
  // Unit 5 is a marker that the filter would not choose itself, so finding it after the draw shows
  // that nothing wrote the sampler. glUniform1i acts on the current program, hence the
  // glUseProgram before it.
  glUniform1i(loc, 5);
  e.activeProgram();
  const GLuint out = e.draw(0);
  GLint unit = -1;
  glGetUniformiv(p, loc, &unit);
  EXPECT_EQ(unit, 5) << "common_bg_texture is left as it was";
  EXPECT_EQ(e.getCurTextureIndexValue(), static_cast<GLenum>(GL_TEXTURE0));
  Rgba blue;
  for (int i = 0; i < 4; ++i) blue.insert(blue.end(), {0, 0, 255, 255});
  EXPECT_PICTURE_NEAR(readTexture(out, 2, 2), blue);
  e.cleanup();
}

TEST_F(BaseFilterTest, TextureUnitsAreHandedOutFromZero) {
  SnippetEffect e(render_test::solidSnippet(0, 0, 0, 1));
  e.setOutputSize(2, 2, 1.0f, 1.0f);
  e.activeProgram();
  EXPECT_EQ(e.getCurTextureIndexValue(), static_cast<GLenum>(GL_TEXTURE0));
  // The call returns the unit as a plain index for a sampler uniform and then advances, whereas
  // getCurTextureIndexValue gives the GL enum. Two calls leave GL_TEXTURE2, and activeProgram
  // starts again from GL_TEXTURE0.
  EXPECT_EQ(e.useCurTextureIndexAndNext(), 0);
  EXPECT_EQ(e.useCurTextureIndexAndNext(), 1);
  EXPECT_EQ(e.getCurTextureIndexValue(), static_cast<GLenum>(GL_TEXTURE2));
  e.activeProgram();
  EXPECT_EQ(e.getCurTextureIndexValue(), static_cast<GLenum>(GL_TEXTURE0));
  e.draw(0);
  e.cleanup();
}

TEST_F(BaseFilterTest, FailedProgramDrawsNothingAndReturnsZero) {
  const Rgba picture = knownPicture();
  const GLuint input = TYXFilterUtils::loadImageTextureFromRgba(picture.data(), 3, 3);
  // A good draw first, so that an earlier framebuffer texture exists.
  SnippetEffect broken("vec4 FUNCNAME(vec2 uv) { return INPUT(uv); }\n");
  // This filter compiles and draws, whatever its variable is called. Its texture is what a failed
  // draw might wrongly return in place of 0.
  broken.setOutputSize(3, 3, 1.0f, 1.0f);
  broken.activeProgram();
  const GLuint earlier = broken.draw(input);
  ASSERT_NE(earlier, 0u);
  broken.cleanup();

  SnippetEffect bad("vec4 FUNCNAME(vec2 uv) { return undefined_call(uv); }\n");
  LogCapture log;
  bad.setOutputSize(3, 3, 1.0f, 1.0f);
  EXPECT_EQ(bad.getProgram(), 0u);
  EXPECT_TRUE(log.contains("error, program <= 0"));
  // With every record free beforehand, a target taken by the failed activeProgram would show up in
  // the loop below.
  TYXFilterUtils::freeFboRecords();
  bad.activeProgram();
  EXPECT_TRUE(log.contains("error, program is not exist"));
  for (auto* r : TYXFilterUtils::fboUintList) EXPECT_EQ(r->state, FboRecord::kFree);
  // The flag is switched off by hand so that the true read after the draw can only come from draw
  // setting it again, even when it returns 0.
  bad.setAble(false);
  EXPECT_EQ(bad.draw(input), 0u);
  EXPECT_TRUE(bad.isAble());
  TYXFilterUtils::check_glError("after failed draw");
  glDeleteTextures(1, &input);
}

TEST_F(BaseFilterTest, NonPositiveOutputSizeIsLogged) {
  SnippetEffect e(render_test::solidSnippet(0, 0, 0, 1));
  LogCapture log;
  // One side of 0 is enough for the message. The draw and cleanup that follow must still run with
  // that size.
  e.setOutputSize(4, 0, 1.0f, 1.0f);
  e.activeProgram();
  EXPECT_TRUE(log.contains("error, output size <= 0"));
  e.draw(0);
  e.cleanup();
  TYXFilterUtils::check_glError("zero size");
}

TEST_F(BaseFilterTest, SharedQuadBuffersOutliveFilters) {
  {
    TYXCopyEffect copy;
    copy.setOutputSize(2, 2, 1.0f, 1.0f);
    copy.cleanup();
  }
  const GLuint position = TYXBaseFilter::sharedPositionBuffer();
  const GLuint texCoord = TYXBaseFilter::sharedTexCoordBuffer();
  ASSERT_NE(position, 0u);
  ASSERT_NE(texCoord, 0u);
  glBindBuffer(GL_ARRAY_BUFFER, position);
  GLint size = 0;
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Four corners of two 4-byte floats make 32 bytes.
  EXPECT_EQ(size, 32);
  TYXBaseFilter::deleteSharedBuffers();
  EXPECT_EQ(TYXBaseFilter::sharedPositionBuffer(), 0u);
  EXPECT_FALSE(glIsBuffer(position));
  // The next program makes them again.
  TYXCopyEffect copy;
  copy.setOutputSize(2, 2, 1.0f, 1.0f);
  EXPECT_NE(TYXBaseFilter::sharedPositionBuffer(), 0u);
  copy.cleanup();
}

TEST_F(BaseFilterTest, CreateSharedBuffersMakesOnlyTheMissingOnes) {
  // The fixture does not touch the shared buffers, so earlier tests may have left some; deleting
  // them makes the next call start from nothing.
  TYXBaseFilter::deleteSharedBuffers();
  ASSERT_TRUE(TYXBaseFilter::createSharedBuffers());
  const GLuint position = TYXBaseFilter::sharedPositionBuffer();
  const GLuint texCoord = TYXBaseFilter::sharedTexCoordBuffer();
  EXPECT_TRUE(glIsBuffer(position));
  EXPECT_TRUE(glIsBuffer(texCoord));
  // A second call and a program built afterwards keep the same buffers.
  EXPECT_TRUE(TYXBaseFilter::createSharedBuffers());
  TYXCopyEffect copy;
  copy.setOutputSize(2, 2, 1.0f, 1.0f);
  EXPECT_EQ(TYXBaseFilter::sharedPositionBuffer(), position);
  EXPECT_EQ(TYXBaseFilter::sharedTexCoordBuffer(), texCoord);
  copy.cleanup();
}

}  // namespace
