// The pool's framebuffers carry no depth buffer (no pass tests depth), and
// are complete; a pass drawn into one with the usual colour-and-depth clear
// gives the same pixels as into a framebuffer that has a depth buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "module/render/filters/tyx_filter_utils.h"

namespace {

// Small, yet large enough for both scissor rectangles of the pass: they end at x = 8 and y = 5.
constexpr int kW = 9;
constexpr int kH = 5;

using Bytes = std::vector<uint8_t>;

// Reads whichever framebuffer is bound, so the caller must still have its target bound.
Bytes readBound(int w, int h) {
  Bytes out(static_cast<size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

// The passes' pattern: clear colour and depth, then overlapping rectangles
// drawn by clears under scissors.
Bytes drawPass() {
  glViewport(0, 0, kW, kH);
  glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
  // Clearing depth without a depth buffer has no effect and raises no GL error, which lets the
  // same pass run on both kinds of framebuffer.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(1, 1, 5, 3);
  glClearColor(0.9f, 0.1f, 0.3f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Overlaps the first rectangle at x 4 to 5 and y 2 to 3, so the result also depends on the order
  // of the clears.
  glScissor(4, 2, 4, 3);
  glClearColor(0.0f, 0.5f, 0.0f, 0.5f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  return readBound(kW, kH);
}

// Starts at -1, so a failed query cannot pass for GL_NONE, which is 0 and means nothing is
// attached.
GLint depthAttachmentType() {
  GLint type = -1;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  return type;
}

TEST(PooledFramebufferTest, HasNoDepthBufferAndIsComplete) {
  // Empties the pool's list first; the exact count of one record below depends on it.
  TYXFilterUtils::recycleFboUintList();
  const GLuint texture = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, kW, kH);
  EXPECT_NE(texture, 0u);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  EXPECT_EQ(depthAttachmentType(), GL_NONE);
  ASSERT_EQ(TYXFilterUtils::fboUintList.size(), 1u);
  EXPECT_EQ(TYXFilterUtils::fboUintList[0]->renderbuffer, 0u);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  TYXFilterUtils::recycleFboUintList();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(PooledFramebufferTest, OwnFramebufferKeepsItsDepthBuffer) {
  GLuint fbo = 0, texture = 0;
  // Returns the depth renderbuffer and fills in the other two names. The caller deletes all three.
  const GLuint depth = TYXFilterUtils::createFBO(kW, kH, &fbo, &texture);
  EXPECT_NE(depth, 0u);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  EXPECT_EQ(depthAttachmentType(), GL_RENDERBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(1, &depth);
  glDeleteTextures(1, &texture);
}

TEST(PooledFramebufferTest, PassDrawsTheSamePixelsAsWithADepthBuffer) {
  GLuint fbo = 0, texture = 0;
  const GLuint depth = TYXFilterUtils::createFBO(kW, kH, &fbo, &texture);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  const Bytes withDepth = drawPass();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(1, &depth);
  glDeleteTextures(1, &texture);

  // The pool is emptied before and after, so the pass does not draw into a framebuffer left by
  // another test and leaves none behind.
  TYXFilterUtils::recycleFboUintList();
  TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, kW, kH);
  const Bytes pooled = drawPass();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  TYXFilterUtils::recycleFboUintList();

  EXPECT_EQ(pooled, withDepth);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
