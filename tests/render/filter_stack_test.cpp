/*
 * Runs TYXFilterStack over a small white texture with effects that log their size, draw and
 * cleanup calls, then checks call order, ownership and pixels. The log and the deletion count are
 * file-level globals, so the fixture resets them before each test and the tests must run one at a
 * time. Tests that draw add filters, set the output size and then call process, whose returned
 * texture is read back and compared with the halvings that should have run.
 */
#include <gtest/gtest.h>

#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_filters.h"
#include "render_test_util.h"
#include "test_effects.h"

namespace {

using render_test::readTexture;
using render_test::SnippetEffect;
using Rgba = std::vector<uint8_t>;

// Records the order of the calls the stack makes.
std::vector<std::string> g_calls;
int g_deleted = 0;

class TracingEffect : public SnippetEffect {
 public:
  TracingEffect(int id, const std::string& snippet) : SnippetEffect(snippet, id) {}
  // Counts test-owned effects on the C++ stack too, once they leave scope, so the count is read
  // while those are still alive.
  ~TracingEffect() override { ++g_deleted; }
  void setOutputSize(int w, int h, float sx, float sy) override {
    g_calls.push_back("size" + std::to_string(getId()));
    SnippetEffect::setOutputSize(w, h, sx, sy);
  }
  GLuint draw(GLuint input) override {
    g_calls.push_back("draw" + std::to_string(getId()));
    return SnippetEffect::draw(input);
  }
  void cleanup() override {
    g_calls.push_back("cleanup" + std::to_string(getId()));
    SnippetEffect::cleanup();
  }
};

// Each pass halves the picture, so the pixel value tells how many effects ran: 255 becomes about
// 128, 64, then 32.
const char* kHalf = "vec4 FUNCNAME(vec2 uv) { return INPUT(uv) * 0.5; }\n";

class FilterStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_deleted = 0;
    const Rgba white(16, 255);
    input_ = TYXFilterUtils::loadImageTextureFromRgba(white.data(), 2, 2);
  }
  void TearDown() override {
    glDeleteTextures(1, &input_);
    // Empties the shared pool, which the empty-stack test expects to find without records.
    TYXFilterUtils::recycleFboUintList();
  }
  GLuint input_ = 0;
};

TEST_F(FilterStackTest, EmptyStackReturnsItsInputWithoutDrawing) {
  TYXFilterStack stack;
  stack.setOutputSize(2, 2, 1.0f, 1.0f);
  EXPECT_EQ(stack.process(input_, 0, 0), input_);
  EXPECT_TRUE(TYXFilterUtils::fboUintList.empty());
}

TEST_F(FilterStackTest, DrawsInIdOrderAndChainsThePictures) {
  TYXFilterStack stack;
  for (int id : {7, 3, 5}) stack.addFilter(new TracingEffect(id, kHalf));
  stack.addFilter(nullptr);
  EXPECT_EQ(stack.getFilters().size(), 3u);
  stack.setOutputSize(2, 2, 1.0f, 1.0f);
  const GLuint out = stack.process(input_, 0, 1234);
  std::vector<std::string> draws;
  // The log also holds size calls, so only the draw entries are compared.
  for (const auto& c : g_calls)
    if (c.rfind("draw", 0) == 0) draws.push_back(c);
  EXPECT_EQ(draws, (std::vector<std::string>{"draw3", "draw5", "draw7"}));
  EXPECT_EQ(stack.getFilters()[0]->getId(), 3) << "sorted in place";
  // 1/2 three times: 255 / 8.
  EXPECT_PICTURE_NEAR(readTexture(out, 2, 2), Rgba(16, 32));
}

TEST_F(FilterStackTest, RemoveByIdDeletesTheFilterInTheList) {
  TYXFilterStack stack;
  for (int id : {1, 2, 3}) stack.addFilter(new TracingEffect(id, kHalf));
  // Shares id 2 with a listed filter but is another object, so the removal has to match by id and
  // delete the stack's own filter.
  TracingEffect stranger(2, kHalf);
  stack.removeFilter(&stranger);
  EXPECT_EQ(g_deleted, 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"cleanup2"}));
  const auto left = stack.getFilters();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0]->getId(), 1);
  EXPECT_EQ(left[1]->getId(), 3);
  TracingEffect absent(9, kHalf);
  stack.removeFilter(&absent);
  EXPECT_EQ(stack.getFilters().size(), 2u);
}

TEST_F(FilterStackTest, DestructorCleansUpEveryFilter) {
  {
    TYXFilterStack stack;
    for (int id : {4, 6}) stack.addFilter(new TracingEffect(id, kHalf));
  }
  EXPECT_EQ(g_deleted, 2);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"cleanup4", "cleanup6"}));
}

TEST_F(FilterStackTest, KeyframeAnimationFilterGetsBackgroundBeforeItsSize) {
  TYXFilterStack stack;
  auto* anima = new TracingEffect(1, kHalf);
  anima->setJsonAnima(true);
  auto* plain = new TracingEffect(2, kHalf);
  stack.addFilter(anima);
  stack.addFilter(plain);
  stack.setOutputSize(2, 2, 1.0f, 1.0f);
  stack.setJsonScale(0.5f, 0.25f);
  stack.process(input_, 77, 0);
  // 77 is only a number to recognise here; the plain filter must keep its zeros.
  EXPECT_EQ(anima->imageBgTex(), 77u);
  EXPECT_FLOAT_EQ(anima->jsonScaleX(), 0.5f);
  EXPECT_FLOAT_EQ(anima->jsonScaleY(), 0.25f);
  EXPECT_EQ(plain->imageBgTex(), 0u);
  EXPECT_FLOAT_EQ(plain->jsonScaleX(), 0.0f);
}

TEST_F(FilterStackTest, FilterWithoutProgramIsSkipped) {
  TYXFilterStack stack;
  stack.addFilter(new TracingEffect(1, kHalf));
  // The undeclared name broken stops this shader from compiling, which leaves the effect without a
  // program.
  stack.addFilter(new TracingEffect(2, "vec4 FUNCNAME(vec2 uv) { return broken; }\n"));
  stack.addFilter(new TracingEffect(3, kHalf));
  stack.setOutputSize(2, 2, 1.0f, 1.0f);
  const GLuint out = stack.process(input_, 0, 0);
  ASSERT_NE(out, 0u);
  // Two halvings; the broken filter neither draws nor breaks the chain.
  EXPECT_PICTURE_NEAR(readTexture(out, 2, 2), Rgba(16, 64));
  TYXFilterUtils::check_glError("skip");
}

}  // namespace
