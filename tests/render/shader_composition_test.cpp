/*
 * Checks how shader text is joined from shared parts and snippets, and that the resulting programs
 * draw the right pixels. Some cases look only at the composed strings. The others send a 2x2
 * picture through a filter with drawEffect and compare the texture read back with bytes worked out
 * by hand. The fixture uploads that picture before each test and deletes it afterwards, so a
 * filter has to do its drawing inside the test body.
 */
#include <gtest/gtest.h>

#include "module/render/filters/tyx_base_shader.h"
#include "module/render/filters/tyx_copy_effect.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "render_test_util.h"
#include "test_effects.h"

namespace {

using render_test::LogCapture;
using render_test::readTexture;
using render_test::SnippetEffect;

using Rgba = std::vector<uint8_t>;

// The size comes first, then the program is made current before the values are set, because
// glUniform calls write to the program in use. The draw comes last and gives the texture to read
// back.
GLuint drawEffect(TYXBaseFilter& f, GLuint input, int w, int h, float sx = 1.0f, float sy = 1.0f) {
  f.setOutputSize(w, h, sx, sy);
  f.activeProgram();
  f.setAttributesValue();
  return f.draw(input);
}

// 2x2: memory row 0 red, green; row 1 blue, white.
const Rgba kInput2x2 = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

class ShaderCompositionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input_ = TYXFilterUtils::loadImageTextureFromRgba(kInput2x2.data(), 2, 2);
  }
  void TearDown() override {
    glDeleteTextures(1, &input_);
    TYXFilterUtils::recycleFboUintList();
  }
  GLuint input_ = 0;
};

TEST_F(ShaderCompositionTest, WrappedEffectTextHasNoPlaceholderInput) {
  const std::string text =
      TYXBaseShader::wrapEffect("vec4 FUNCNAME(vec2 uv) { return INPUT(uv); }\n");
  EXPECT_EQ(text.find("INPUT"), std::string::npos);
  EXPECT_NE(text.find("getCommonBgInput(uv)"), std::string::npos);
  EXPECT_NE(text.find("FUNCNAME(nowUV)"), std::string::npos) << "the main keeps its FUNCNAME";
  // Each shared text opens with an empty comment line, so a line joined in front of it without a
  // newline runs into the comment and not into code.
  for (const std::string* t : {&TYXBaseShader::commonHeader(), &TYXBaseShader::effectMain(),
                               &TYXBaseShader::commonVertex()}) {
    EXPECT_EQ(t->compare(0, 3, "//\n"), 0);
  }
}

TEST_F(ShaderCompositionTest, WrappedCopyEffectCompilesAndLinks) {
  LogCapture log;
  TYXCopyEffect copy;
  copy.setOutputSize(2, 2, 1.0f, 1.0f);
  EXPECT_NE(copy.getProgram(), 0u);
  EXPECT_FALSE(log.contains("Failed to compile shader"));
  EXPECT_FALSE(log.contains("log_error"));
  for (const char* u : {"common_bg_texture", "view_scaleX_fs", "view_scaleY_fs",
                        "is_draw_on_fbo_fs", "able_next", "view_scaleX_vs", "view_scaleY_vs"}) {
    // glGetUniformLocation gives -1 for a name that is not an active uniform, so this also fails
    // when the linker drops one as unused. Location 0 is valid.
    EXPECT_GE(glGetUniformLocation(copy.getProgram(), u), 0) << u;
  }
  copy.cleanup();
}

TEST_F(ShaderCompositionTest, InputOutsideThePictureIsTransparent) {
  // One lookup lies just left of the picture and the other just past its far edge in y. Every
  // input pixel has alpha 255, so a lookup clamped to the edge would show up in the sum.
  SnippetEffect outside(
      "vec4 FUNCNAME(vec2 uv) { return INPUT(vec2(-0.01, 0.5)) + INPUT(vec2(0.5, 1.01)); }\n");
  const GLuint out = drawEffect(outside, input_, 2, 2);
  ASSERT_NE(out, 0u);
  EXPECT_PICTURE_NEAR(readTexture(out, 2, 2), Rgba(16, 0));
  outside.cleanup();
}

TEST_F(ShaderCompositionTest, ViewScaleWidensTheLookupAndClampsAtTheEdge) {
  TYXCopyEffect copy;
  // (2, 1): the quad keeps the full width and half the height; columns
  // sample the input at -0.25, 0.25, 0.75, 1.25, clamped to the edges.
  const GLuint out = drawEffect(copy, input_, 4, 4, 2.0f, 1.0f);
  ASSERT_NE(out, 0u);
  const uint8_t R[4] = {255, 0, 0, 255}, G[4] = {0, 255, 0, 255}, B[4] = {0, 0, 255, 255},
                W[4] = {255, 255, 255, 255}, Z[4] = {0, 0, 0, 0};
  // The quad covers the middle two of the four rows, whose lookups land on 0.25 and 0.75, the
  // centres of the input's two rows. The outer rows stay clear.
  const uint8_t* rows[4][4] = {{Z, Z, Z, Z}, {R, R, G, G}, {B, B, W, W}, {Z, Z, Z, Z}};
  Rgba want;
  for (auto& row : rows)
    for (const uint8_t* p : row) want.insert(want.end(), p, p + 4);
  EXPECT_PICTURE_NEAR(readTexture(out, 4, 4), want);
  copy.cleanup();
}

TEST_F(ShaderCompositionTest, DisabledSnippetShowsTheInputForOneDraw) {
  SnippetEffect red(render_test::solidSnippet(1, 0, 0, 1));
  red.setOutputSize(2, 2, 1.0f, 1.0f);
  red.setAble(false);
  GLuint out = drawEffect(red, input_, 2, 2);
  EXPECT_PICTURE_NEAR(readTexture(out, 2, 2), kInput2x2);
  // The draw itself turns the snippet back on, so the next one paints red without another setAble
  // call.
  EXPECT_TRUE(red.isAble());
  out = drawEffect(red, input_, 2, 2);
  Rgba allRed;
  for (int i = 0; i < 4; ++i) allRed.insert(allRed.end(), {255, 0, 0, 255});
  EXPECT_PICTURE_NEAR(readTexture(out, 2, 2), allRed);
  red.cleanup();
}

// Two stage snippets chained by the define blocks into one program, as the
// placement filter composes its stages.
class ChainFilter : public TYXBaseFilter {
 public:
  explicit ChainFilter(const std::vector<std::string>& stages) {
    createProgram(TYXBaseShader::commonVertex(),
                  TYXBaseShader::chainStages(TYXBaseShader::commonHeader(), stages));
  }
  // The hooks are empty because the chain has no values of its own; the test writes the uniforms
  // straight into the program.
  void initAttributes() override {}
  void setAttributesValue() override {}
  void processParams(TYXEffectParams*, TYXEffectParams*, float, int) override {}
};

TEST_F(ShaderCompositionTest, ChainTextEndsWithTheDefineBlockAndMain) {
  const std::string text = TYXBaseShader::chainStages("//\nHEAD\n", {"//\nSTAGE0\n"});
  // One stage gives two define blocks: block 0 stands before the stage and block 1 before the
  // main, so the main's INPUT can reach the last stage.
  EXPECT_EQ(text, "//\nHEAD\n" + TYXFilterUtils::chainDefines(0) + "//\nSTAGE0\n" +
                      TYXFilterUtils::chainDefines(1) + TYXBaseShader::chainMain());
  EXPECT_NE(TYXBaseShader::chainMain().find("FragColor = INPUT(nowUV);"), std::string::npos);
}

TEST_F(ShaderCompositionTest, ChainedStagesCallEachOtherThroughInput) {
  const std::vector<std::string> stages = {
      // Each stage text starts with a comment line: the define line before
      // it has no newline. Stage 0 reads the picture; it has no previous stage.
      "//\nvec4 FUNCNAME(vec2 uv) { return getCommonBgInput(uv); }\n",
      "//\nvec4 FUNCNAME(vec2 uv) { return INPUT(uv) * 0.5; }\n",
      "//\nvec4 FUNCNAME(vec2 uv) { vec4 c = INPUT(uv); return vec4(c.g, c.r, c.b, c.a); }\n",
  };
  ChainFilter chain(stages);
  ASSERT_NE(chain.getProgram(), 0u);
  // The header's view scale uniforms are the fragment ones, set to 1 here.
  glUseProgram(chain.getProgram());
  // Uniforms start at 0 after linking and the chain's hooks set none. The values stay with the
  // program, so they still hold when drawEffect makes it current again.
  glUniform1f(glGetUniformLocation(chain.getProgram(), "view_scaleX_fs"), 1.0f);
  glUniform1f(glGetUniformLocation(chain.getProgram(), "view_scaleY_fs"), 1.0f);
  const GLuint out = drawEffect(chain, input_, 2, 2);
  Rgba want;
  for (size_t i = 0; i < 4; ++i) {
    const uint8_t* p = &kInput2x2[i * 4];
    auto half = [](uint8_t v) { return static_cast<uint8_t>((v * 0.5) + 0.5); };
    // Stage 1 halves all channels and stage 2 swaps red and green. The red pixel 255, 0, 0, 255
    // becomes 128, 0, 0, 128 and then 0, 128, 0, 128.
    want.insert(want.end(), {half(p[1]), half(p[0]), half(p[2]), half(p[3])});
  }
  EXPECT_PICTURE_NEAR(readTexture(out, 2, 2), want);
  chain.cleanup();
}

}  // namespace
