// The display opened ahead on a thread of its own: a context made meanwhile
// on another thread renders, and a process that ends without drawing ends
// cleanly once the opening is done.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

#include "tyxgl.h"

TEST(DisplayAhead, AContextMadeWhileTheDisplayOpensRenders) {
  const tyxgl::DisplayAhead ahead;
  tyxgl::StandaloneContext context;
  std::string error;
  ASSERT_TRUE(context.create(&error)) << error;
  GLuint target = 0;
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char pixel[4] = {};
  glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[1], 255);
  EXPECT_EQ(pixel[2], 0);
  EXPECT_EQ(pixel[3], 255);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &target);
}

// What a project that cannot be read does: the opening starts, nothing is
// drawn, and the process ends (under the sanitizers, its exit handlers run
// after the driver has loaded).
TEST(DisplayAhead, EndingAtOnceWaitsForTheOpening) {
  { const tyxgl::DisplayAhead ahead; }
  EXPECT_NE(tyxgl::openDisplay(), nullptr);
}
