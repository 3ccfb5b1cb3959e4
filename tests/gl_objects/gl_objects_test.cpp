#include <gtest/gtest.h>

#include <GL/glew.h>

#include <new>
#include <vector>

#include "api/tyx_clip.h"
#include "module/render/filters/tyx_base_filter.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_gl_objects.h"
#include "module/render/filters/tyx_texel_sampling.h"
#include "tyxgl.h"

namespace {

using TYXGLObjects::Shared;

GLuint newTexture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const uint8_t pixel[4] = {1, 2, 3, 4};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

GLint samplerOnUnit(GLuint unit) {
  glActiveTexture(GL_TEXTURE0 + unit);
  GLint sampler = -1;
  glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
  glActiveTexture(GL_TEXTURE0);
  return sampler;
}

class GLObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override { TYXFilterUtils::recycleFboUintList(); }
  void TearDown() override { TYXFilterUtils::recycleFboUintList(); }
};

// A later context numbers its objects from the start again: the release
// forgot the stroke of the context that went, where glIsTexture would take
// the new context's texture of the same name for it.
TEST_F(GLObjectsTest, ReleasedSharedTextureIsNotFoundUnderItsReusedName) {
  const tyxgl::Context home = tyxgl::currentContext();
  GLuint stroke = 0;
  {
    tyxgl::StandaloneContext first;
    ASSERT_TRUE(first.create());
    stroke = newTexture();
    TYXGLObjects::keepShared(Shared::kStrokeTexture, stroke);
    TYXFilterUtils::recycleFboUintList();
    first.release();
  }
  {
    tyxgl::StandaloneContext second;
    ASSERT_TRUE(second.create());
    const GLuint texture = newTexture();
    ASSERT_EQ(texture, stroke) << "a new context gives the same name out";
    EXPECT_TRUE(glIsTexture(stroke));
    EXPECT_EQ(TYXGLObjects::shared(Shared::kStrokeTexture), 0u);
    glDeleteTextures(1, &texture);
    second.release();
  }
  ASSERT_TRUE(tyxgl::makeCurrent(tyxgl::openDisplay(), home));
}

// A context that could not be made current for the release is forgotten
// without a GL call.
TEST_F(GLObjectsTest, ForgottenContextLeavesNoObjects) {
  const tyxgl::Context home = tyxgl::currentContext();
  {
    tyxgl::StandaloneContext other;
    ASSERT_TRUE(other.create());
    const GLuint stroke = newTexture();
    TYXGLObjects::keepShared(Shared::kStrokeTexture, stroke);
    int layer = 0;
    TYXGLObjects::placeLayerTexture(&layer, newTexture());
    TYXGLObjects::forgetContext(tyxgl::currentContext());
    EXPECT_EQ(TYXGLObjects::shared(Shared::kStrokeTexture), 0u);
    EXPECT_EQ(TYXGLObjects::placedLayerCount(), 0u);
    EXPECT_EQ(TYXGLObjects::orphanedLayerTextureCount(), 0u);
    EXPECT_TRUE(glIsTexture(stroke)) << "nothing deleted";
    other.release();
  }
  ASSERT_TRUE(tyxgl::makeCurrent(tyxgl::openDisplay(), home));
}

// Keeping another object in a slot deletes the earlier one; deleteShared
// deletes and forgets it.
TEST_F(GLObjectsTest, SlotKeepsOneObjectPerContext) {
  const GLuint first = newTexture();
  const GLuint second = newTexture();
  TYXGLObjects::keepShared(Shared::kStrokeTexture, first);
  TYXGLObjects::keepShared(Shared::kStrokeTexture, second);
  EXPECT_FALSE(glIsTexture(first));
  EXPECT_EQ(TYXGLObjects::shared(Shared::kStrokeTexture), second);
  TYXGLObjects::deleteShared(Shared::kStrokeTexture);
  EXPECT_FALSE(glIsTexture(second));
  EXPECT_EQ(TYXGLObjects::shared(Shared::kStrokeTexture), 0u);
}

// Objects of one context are not handed out in another, and the release in
// one context leaves the other's objects alone.
TEST_F(GLObjectsTest, ObjectsBelongToTheContextTheyWereMadeIn) {
  const tyxgl::Context home = tyxgl::currentContext();
  ASSERT_NE(home, nullptr);
  const GLuint homeStroke = newTexture();
  TYXGLObjects::keepShared(Shared::kStrokeTexture, homeStroke);
  ASSERT_TRUE(TYXBaseFilter::createSharedBuffers());
  const GLuint homeQuad = TYXBaseFilter::sharedPositionBuffer();
  {
    tyxgl::StandaloneContext other;
    ASSERT_TRUE(other.create());
    EXPECT_EQ(TYXGLObjects::shared(Shared::kStrokeTexture), 0u);
    EXPECT_EQ(TYXBaseFilter::sharedPositionBuffer(), 0u);
    ASSERT_TRUE(TYXBaseFilter::createSharedBuffers());
    EXPECT_NE(TYXBaseFilter::sharedPositionBuffer(), 0u);
    TYXBaseFilter::deleteSharedBuffers();
    other.release();
  }
  ASSERT_TRUE(tyxgl::makeCurrent(tyxgl::openDisplay(), home));
  EXPECT_EQ(TYXGLObjects::shared(Shared::kStrokeTexture), homeStroke);
  EXPECT_EQ(TYXBaseFilter::sharedPositionBuffer(), homeQuad);
  EXPECT_TRUE(glIsBuffer(homeQuad));
}

// The nearest sampler is made once, bound per unit, and the release unbinds
// it before deleting it.
TEST_F(GLObjectsTest, ReleaseUnbindsAndDeletesTheSampler) {
  TYXTexelSampling::sampleTexelCentres(2);
  const GLuint sampler = TYXGLObjects::shared(Shared::kNearestSampler);
  ASSERT_NE(sampler, 0u);
  EXPECT_EQ(samplerOnUnit(2), static_cast<GLint>(sampler));
  EXPECT_TRUE(TYXGLObjects::samplerUnit(2));
  TYXTexelSampling::sampleTexelCentres(5);
  EXPECT_EQ(TYXGLObjects::shared(Shared::kNearestSampler), sampler);
  TYXTexelSampling::release(2);
  EXPECT_EQ(samplerOnUnit(2), 0);
  EXPECT_FALSE(TYXGLObjects::samplerUnit(2));
  TYXFilterUtils::recycleFboUintList();
  EXPECT_EQ(samplerOnUnit(5), 0);
  EXPECT_FALSE(TYXGLObjects::samplerUnit(5));
  EXPECT_FALSE(glIsSampler(sampler));
  EXPECT_EQ(TYXGLObjects::shared(Shared::kNearestSampler), 0u);
}

// A layer's new texture replaces and deletes its earlier one.
TEST_F(GLObjectsTest, LayerTextureReplacesTheEarlierOne) {
  int layer = 0;
  const GLuint first = newTexture();
  const GLuint second = newTexture();
  TYXGLObjects::placeLayerTexture(&layer, first);
  TYXGLObjects::placeLayerTexture(&layer, second);
  EXPECT_FALSE(glIsTexture(first));
  EXPECT_TRUE(glIsTexture(second));
  EXPECT_EQ(TYXGLObjects::placedLayerCount(), 1u);
  TYXGLObjects::placeLayerTexture(&layer, 0);
  EXPECT_FALSE(glIsTexture(second));
  EXPECT_EQ(TYXGLObjects::placedLayerCount(), 0u);
}

// A layer left out of a frame gives its texture back at the frame's end;
// one placed again keeps its new one.
TEST_F(GLObjectsTest, LayerLeavingTheFrameGivesItsTextureBack) {
  int shown = 0, leaving = 0;
  TYXGLObjects::endLayerFrame();
  const GLuint a = newTexture();
  const GLuint b = newTexture();
  TYXGLObjects::placeLayerTexture(&shown, a);
  TYXGLObjects::placeLayerTexture(&leaving, b);
  EXPECT_EQ(TYXGLObjects::endLayerFrame(), 0u);
  const GLuint next = newTexture();
  TYXGLObjects::placeLayerTexture(&shown, next);
  EXPECT_EQ(TYXGLObjects::endLayerFrame(), 1u);
  EXPECT_FALSE(glIsTexture(b));
  EXPECT_FALSE(glIsTexture(a));
  EXPECT_TRUE(glIsTexture(next));
  EXPECT_EQ(TYXGLObjects::placedLayerCount(), 1u);
  EXPECT_EQ(TYXGLObjects::endLayerFrame(), 1u);
  EXPECT_FALSE(glIsTexture(next));
  EXPECT_EQ(TYXGLObjects::placedLayerCount(), 0u);
}

// A layer that goes takes its texture along (deleted at the next call in
// its context), and a new layer at the same address starts without one.
TEST_F(GLObjectsTest, GoneLayerFreesItsTextureAndItsAddress) {
  // Two layers, one after the other, at the same address.
  alignas(TYXRenderInfo) unsigned char room[sizeof(TYXRenderInfo)];
  auto* layer = new (room) TYXRenderInfo();
  const GLuint texture = newTexture();
  TYXGLObjects::placeLayerTexture(layer, texture);
  layer->~TYXRenderInfo();
  EXPECT_EQ(TYXGLObjects::placedLayerCount(), 0u);
  EXPECT_EQ(TYXGLObjects::orphanedLayerTextureCount(), 1u);
  EXPECT_TRUE(glIsTexture(texture)) << "no GL call while the layer goes";
  auto* next = new (room) TYXRenderInfo();
  const GLuint nextTexture = newTexture();
  TYXGLObjects::placeLayerTexture(next, nextTexture);
  EXPECT_FALSE(glIsTexture(texture));
  EXPECT_TRUE(glIsTexture(nextTexture)) << "the new layer at that address keeps its texture";
  EXPECT_EQ(TYXGLObjects::orphanedLayerTextureCount(), 0u);
  next->~TYXRenderInfo();
  TYXFilterUtils::recycleFboUintList();
  EXPECT_FALSE(glIsTexture(nextTexture));
}

// Spares are kept within a count and a byte budget, oldest deleted first,
// so that large pictures do not park eight planes each.
TEST_F(GLObjectsTest, SpareUploadsStayWithinTheirByteBudget) {
  constexpr int kSmall = 1024;  // 1 MiB of gray
  constexpr int kBig = 4096;    // 64 MiB of RGBA
  const std::vector<uint8_t> gray(static_cast<size_t>(kSmall) * kSmall, 7);
  const std::vector<uint8_t> rgba(static_cast<size_t>(kBig) * kBig * 4, 9);
  std::vector<GLuint> small;
  for (int i = 0; i < 8; ++i) {
    small.push_back(TYXFilterUtils::loadGrayTexture(gray.data(), kSmall, kSmall - i));
  }
  const GLuint big1 = TYXFilterUtils::loadImageTextureFromRgba(rgba.data(), kBig, kBig);
  const GLuint big2 = TYXFilterUtils::loadImageTextureFromRgba(rgba.data(), kBig, kBig);
  for (GLuint t : small) TYXFilterUtils::releaseUpload(t);
  EXPECT_EQ(TYXGLObjects::spareUploadCount(), 8u);
  TYXFilterUtils::releaseUpload(big1);
  EXPECT_EQ(TYXGLObjects::spareUploadCount(), 8u) << "the count drops the oldest";
  EXPECT_FALSE(glIsTexture(small[0]));
  EXPECT_TRUE(glIsTexture(small[1]));
  TYXFilterUtils::releaseUpload(big2);
  EXPECT_EQ(TYXGLObjects::spareUploadCount(), 2u) << "the budget drops every small one";
  EXPECT_EQ(TYXGLObjects::spareUploadBytes(), size_t{128} << 20);
  for (GLuint t : small) EXPECT_FALSE(glIsTexture(t));
  EXPECT_TRUE(glIsTexture(big1));
  EXPECT_TRUE(glIsTexture(big2));
  // A spare of the same kind and size is refilled.
  EXPECT_EQ(TYXFilterUtils::loadImageTextureFromRgba(rgba.data(), kBig, kBig), big1);
  TYXFilterUtils::releaseUpload(big1);
}

}  // namespace
