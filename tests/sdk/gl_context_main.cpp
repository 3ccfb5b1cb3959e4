// The hidden context of platform/gl: a compatibility-profile context that
// compiles the engine's older shader forms, draws, and moves between threads.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstring>
#include <string>
#include <thread>

#include "tyxgl.h"

namespace {

// Points at the context that lives in main, which outlasts the whole test run. The tests call
// OpenGL on the main thread without binding anything first, so a test that releases the context
// must make it current again before it ends.
tyxgl::StandaloneContext* g_context = nullptr;

// Returns 0 on failure, a name OpenGL does not give to a shader, and fills the log in that case
// alone. On success the caller owns the shader and has to delete it.
GLuint compile(GLenum kind, const char* source, std::string* log) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char text[2048] = {0};
    glGetShaderInfoLog(shader, sizeof(text) - 1, nullptr, text);
    *log = text;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

TEST(GlContext, IsCompatibilityProfileWithGlsl150) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // glGetString returns null when no context is current, so this stops the test before the queries
  // below run without one.
  ASSERT_NE(version, nullptr);
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  EXPECT_TRUE(mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) << version;
  // GLSL 1.50 is the shading language of OpenGL 3.2, so the version check covers the GLSL part of
  // the test's name.
  EXPECT_TRUE(GLEW_VERSION_3_2);
}

TEST(GlContext, OldShaderFormsCompileAndDraw) {
  // attribute, varying and texture2D are older GLSL forms that a core profile may reject under
  // "#version 150"; the compatibility profile has to accept them.
  const char* vs =
      "#version 150\n"
      "attribute vec4 position;\nattribute vec2 inputTextureCoordinate;\n"
      "varying vec2 textureCoordinate;\n"
      "void main(){ gl_Position = position; textureCoordinate = inputTextureCoordinate; }\n";
  // The .bgra swizzle exchanges red and blue: the texel (10, 20, 200, 255) comes out as (200, 20,
  // 10, 255).
  const char* fs =
      "#version 150\n"
      "varying vec2 textureCoordinate;\nuniform sampler2D inputImageTexture;\n"
      "void main(){ gl_FragColor = texture2D(inputImageTexture, textureCoordinate).bgra; }\n";
  std::string log;
  GLuint v = compile(GL_VERTEX_SHADER, vs, &log);
  ASSERT_NE(v, 0u) << log;
  GLuint f = compile(GL_FRAGMENT_SHADER, fs, &log);
  ASSERT_NE(f, 0u) << log;
  GLuint program = glCreateProgram();
  glAttachShader(program, v);
  glAttachShader(program, f);
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  ASSERT_TRUE(linked);

  // A 1x1 source texture in B,G,R,A order, drawn swapped into a 4x4 target.
  const unsigned char texel[4] = {10, 20, 200, 255};
  GLuint source = 0;
  glGenTextures(1, &source);
  glBindTexture(GL_TEXTURE_2D, source);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  GLuint target = 0;
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  // The null pointer allocates storage with undefined contents. No clear is needed, since the quad
  // covers all 16 pixels.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  // Maps clip space -1..1 onto exactly the 4x4 target, whatever size the viewport had before.
  glViewport(0, 0, 4, 4);

  // Corners in strip order: bottom left, bottom right, top left, top right. The two triangles
  // share the diagonal and fill the viewport.
  const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  const float coords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  glUseProgram(program);
  glActiveTexture(GL_TEXTURE0);
  // The target was the last texture bound to this unit. Without binding the source again the
  // shader would sample the texture it is drawing into.
  glBindTexture(GL_TEXTURE_2D, source);
  glUniform1i(glGetUniformLocation(program, "inputImageTexture"), 0);
  // Attributes from client memory without a vertex array object.
  GLint pos = glGetAttribLocation(program, "position");
  GLint tc = glGetAttribLocation(program, "inputTextureCoordinate");
  glEnableVertexAttribArray(pos);
  // With no buffer bound, the last argument is a real pointer into quad, which is read at
  // glDrawArrays, so the array has to live until then. The missing z and w are filled in as 0 and
  // 1.
  glVertexAttribPointer(pos, 2, GL_FLOAT, GL_FALSE, 0, quad);
  glEnableVertexAttribArray(tc);
  glVertexAttribPointer(tc, 2, GL_FLOAT, GL_FALSE, 0, coords);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

  unsigned char pixels[4 * 4 * 4] = {0};
  glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // OpenGL keeps an error flag until it is read, so this one check also covers the calls before
  // it.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Red and blue differ widely in the source, so a lost swizzle would give 10 where 200 is
  // expected. The tolerance of 1 allows for rounding between bytes and floats.
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(pixels[i * 4 + 0], 200, 1) << "pixel " << i;
    EXPECT_NEAR(pixels[i * 4 + 1], 20, 1) << "pixel " << i;
    EXPECT_NEAR(pixels[i * 4 + 2], 10, 1) << "pixel " << i;
    EXPECT_EQ(pixels[i * 4 + 3], 255) << "pixel " << i;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  GLuint textures[2] = {source, target};
  glDeleteTextures(2, textures);
  glDeleteProgram(program);
  glDeleteShader(v);
  glDeleteShader(f);
}

// Follows one context from the main thread to a worker and back. A worker must fail to bind it
// while the main thread holds it, succeed after release(), and give it up again so that the main
// thread can take it back.
TEST(GlContext, HandedOverBetweenThreadsOnlyAfterRelease) {
  bool boundWhileHeld = true;
  // The flag starts as true, so the test passes only if the worker really wrote false. Joining at
  // once makes the result readable without a lock.
  std::thread([&] { boundWhileHeld = g_context->makeCurrent(); }).join();
  EXPECT_FALSE(boundWhileHeld) << "a context current elsewhere must not bind";

  g_context->release();
  // The starting values are failing ones, so a worker that leaves early cannot look like a
  // success.
  GLenum clearError = GL_INVALID_VALUE;
  unsigned char pixel[4] = {0};
  bool bound = false;
  std::thread([&] {
    bound = g_context->makeCurrent();
    if (!bound) return;
    // The worker draws into a 1x1 renderbuffer of its own, which proves that the context works on
    // this thread and was not merely reported as bound.
    GLuint fbo = 0;
    GLuint rb = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    clearError = glGetError();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &rb);
    // Has to happen before the thread ends; otherwise the context would still be held here and the
    // main thread could not bind it below.
    g_context->release();
  }).join();
  ASSERT_TRUE(bound);
  EXPECT_EQ(clearError, static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(pixel[1], 255);
  // Also restores the state that other tests in this program rely on.
  EXPECT_TRUE(g_context->makeCurrent());
}

// The program has its own main because one context must exist around the whole run. With no
// context it exits with 1 before any test starts, since the tests would call OpenGL with nothing
// bound.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  tyxgl::StandaloneContext context;
  std::string error;
  if (!context.create(&error)) {
    fprintf(stderr, "no OpenGL context: %s\n", error.c_str());
    return 1;
  }
  g_context = &context;
  return RUN_ALL_TESTS();
}
