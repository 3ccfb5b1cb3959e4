// Programs shared between filters of the same texts: one per texts and
// context, counted users, deleted with the last, locations looked up once.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

#include "module/render/filters/tyx_base_shader.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_gl_objects.h"
#include "tyxgl.h"

namespace {

// A fragment text that outputs a colour from one uniform, `tint` scaled.
std::string tintFragment(const char* scale) {
  return std::string(
             "uniform vec4 tint;\n"
             "void main() { gl_FragColor = tint * ") +
         scale + "; }\n";
}

class SharedProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override { TYXFilterUtils::recycleFboUintList(); }
  void TearDown() override { TYXFilterUtils::recycleFboUintList(); }
  const std::string& vertex() { return TYXBaseShader::quadVertex(); }
};

TEST_F(SharedProgramsTest, SameTextsShareOneProgramUntilTheLastUserEnds) {
  const size_t before = TYXGLObjects::programsBuilt();
  const GLuint a = TYXGLObjects::acquireProgram(vertex(), tintFragment("1.0"), "test");
  ASSERT_NE(a, 0u);
  GLint inUse = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &inUse);
  EXPECT_EQ(static_cast<GLuint>(inUse), a) << "left in use, as a new program is";
  const GLuint b = TYXGLObjects::acquireProgram(vertex(), tintFragment("1.0"), "test");
  glGetIntegerv(GL_CURRENT_PROGRAM, &inUse);
  EXPECT_EQ(b, a);
  EXPECT_EQ(static_cast<GLuint>(inUse), a) << "a shared one is put in use too";
  const GLuint other = TYXGLObjects::acquireProgram(vertex(), tintFragment("0.5"), "test");
  ASSERT_NE(other, 0u);
  EXPECT_NE(other, a) << "another fragment text is another program";
  EXPECT_EQ(TYXGLObjects::programsBuilt() - before, 2u);
  EXPECT_EQ(TYXGLObjects::programCount(), 2u);
  EXPECT_EQ(TYXGLObjects::programUsers(a), 2u);
  EXPECT_EQ(TYXGLObjects::programUsers(other), 1u);

  glUseProgram(0);
  TYXGLObjects::releaseProgram(a);
  EXPECT_TRUE(glIsProgram(a)) << "one user is left";
  EXPECT_EQ(TYXGLObjects::programUsers(a), 1u);
  TYXGLObjects::releaseProgram(b);
  EXPECT_FALSE(glIsProgram(a));
  EXPECT_EQ(TYXGLObjects::programUsers(a), 0u);
  EXPECT_EQ(TYXGLObjects::programCount(), 1u);
  // A name no longer known is left alone: it may already be another's.
  TYXGLObjects::releaseProgram(a);
  TYXGLObjects::releaseProgram(0);
  EXPECT_TRUE(glIsProgram(other));
  TYXGLObjects::releaseProgram(other);
  EXPECT_FALSE(glIsProgram(other));
  EXPECT_EQ(TYXGLObjects::programCount(), 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SharedProgramsTest, FailedBuildIsNotKeptAndCountsNothing) {
  const size_t before = TYXGLObjects::programsBuilt();
  const std::string broken = "void main() { gl_FragColor = undefined_value; }\n";
  EXPECT_EQ(TYXGLObjects::acquireProgram(vertex(), broken, "test"), 0u);
  EXPECT_EQ(TYXGLObjects::acquireProgram(vertex(), broken, "test"), 0u);
  EXPECT_EQ(TYXGLObjects::programCount(), 0u);
  EXPECT_EQ(TYXGLObjects::programsBuilt(), before);
  glGetError();
}

TEST_F(SharedProgramsTest, LocationsAreTheProgramsOwn) {
  const GLuint p = TYXGLObjects::acquireProgram(vertex(), tintFragment("1.0"), "test");
  ASSERT_NE(p, 0u);
  EXPECT_EQ(TYXGLObjects::uniformLocation(p, "tint"), glGetUniformLocation(p, "tint"));
  EXPECT_GE(TYXGLObjects::uniformLocation(p, "tint"), 0);
  EXPECT_EQ(TYXGLObjects::uniformLocation(p, "absent"), -1);
  EXPECT_EQ(TYXGLObjects::uniformLocation(p, "absent"), -1) << "a miss is kept as a miss";
  EXPECT_EQ(TYXGLObjects::attribLocation(p, "v3Position"), glGetAttribLocation(p, "v3Position"));
  // A program not made here is asked of GL each time.
  const GLuint own = TYXFilterUtils::createProgram(vertex(), tintFragment("2.0"), "test");
  ASSERT_NE(own, 0u);
  EXPECT_EQ(TYXGLObjects::uniformLocation(own, "tint"), glGetUniformLocation(own, "tint"));
  EXPECT_EQ(TYXGLObjects::programUsers(own), 0u);
  glUseProgram(0);
  glDeleteProgram(own);
  TYXGLObjects::releaseProgram(p);
}

// The release of the context's objects deletes its programs; a filter that
// ends its use afterwards touches nothing, though GL gives the name out again.
TEST_F(SharedProgramsTest, ReleaseDeletesThemAndLateUsersTouchNothing) {
  const GLuint p = TYXGLObjects::acquireProgram(vertex(), tintFragment("1.0"), "test");
  ASSERT_NE(p, 0u);
  glUseProgram(0);
  TYXFilterUtils::recycleFboUintList();
  EXPECT_FALSE(glIsProgram(p));
  EXPECT_EQ(TYXGLObjects::programCount(), 0u);
  const GLuint again = TYXFilterUtils::createProgram(vertex(), tintFragment("3.0"), "test");
  ASSERT_NE(again, 0u);
  TYXGLObjects::releaseProgram(p);
  EXPECT_TRUE(glIsProgram(again));
  glUseProgram(0);
  glDeleteProgram(again);
}

// Programs belong to the context they were built in: another context builds
// its own, and forgetting that context leaves this one's alone.
TEST_F(SharedProgramsTest, EachContextHasItsOwn) {
  const tyxgl::Context home = tyxgl::currentContext();
  const GLuint mine = TYXGLObjects::acquireProgram(vertex(), tintFragment("1.0"), "test");
  ASSERT_NE(mine, 0u);
  {
    tyxgl::StandaloneContext other;
    ASSERT_TRUE(other.create());
    EXPECT_EQ(TYXGLObjects::programCount(), 0u);
    EXPECT_EQ(TYXGLObjects::programUsers(mine), 0u);
    const GLuint theirs = TYXGLObjects::acquireProgram(vertex(), tintFragment("1.0"), "test");
    ASSERT_NE(theirs, 0u);
    EXPECT_EQ(TYXGLObjects::programCount(), 1u);
    TYXGLObjects::forgetContext(tyxgl::currentContext());
    EXPECT_EQ(TYXGLObjects::programCount(), 0u);
    other.release();
  }
  ASSERT_TRUE(tyxgl::makeCurrent(tyxgl::openDisplay(), home));
  EXPECT_EQ(TYXGLObjects::programCount(), 1u);
  EXPECT_EQ(TYXGLObjects::programUsers(mine), 1u);
  EXPECT_TRUE(glIsProgram(mine));
  TYXGLObjects::releaseProgram(mine);
}

}  // namespace
