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
  // A texture cleared by the driver and read back.
  GLuint target = 0;
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  const unsigned char green[4] = {0, 255, 0, 255};
  glClearTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
  unsigned char pixels[16] = {};
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pixels[i], green[i % 4]) << i;
  glDeleteTextures(1, &target);
}

// What a project that cannot be read does: the opening starts, nothing is
// drawn, and the process ends (under the sanitizers, its exit handlers run
// after the driver has loaded).
TEST(DisplayAhead, EndingAtOnceWaitsForTheOpening) {
  { const tyxgl::DisplayAhead ahead; }
  EXPECT_NE(tyxgl::openDisplay(), nullptr);
}
