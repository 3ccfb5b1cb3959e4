/*
 * Checks the static helpers of TYXFilterUtils directly against a live GL context: pixel uploads,
 * shader building, error logging, the framebuffer pool and shader text edits. Outcomes are read
 * from return values, from GL, from the pool list or from the captured log. The spare uploads and
 * the framebuffer records are shared by the whole process, so tests that count them call
 * recycleFboUintList first. A pool record stays taken until freeFboRecords releases it, and a
 * request reuses or deletes only free ones.
 */
#include <gtest/gtest.h>

#include <set>

#include "module/render/filters/tyx_base_shader.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "render_test_util.h"

namespace {

using render_test::LogCapture;
using render_test::readTexture;

// Bytes that differ from pixel to pixel and channel to channel.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  // The cast wraps modulo 256. With seed 5 the first four bytes are 5, 42, 79 and 127, since i / 3
  // adds 11 at the fourth.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 37 + (i / 3) * 11);
  return v;
}

struct UploadCase {
  const char* name;
  int channels;  // 1 gray, 3 RGB, 4 RGBA
  int width;
  int height;
};

class UploadTest : public ::testing::TestWithParam<UploadCase> {};

// Rows of 1- and 3-byte pixels are not multiples of 4 bytes; they must
// still arrive unchanged.
TEST_P(UploadTest, TightlyPackedPixelsArriveUnchanged) {
  const UploadCase& c = GetParam();
  // The buffer has no row padding: gray 5x3 is 15 bytes. With an unpack alignment of 4 GL would
  // step 8 bytes per row and read the second row from the wrong place.
  const auto src = pattern(static_cast<size_t>(c.width) * c.height * c.channels, 5);
  GLuint tex = 0;
  if (c.channels == 1) tex = TYXFilterUtils::loadGrayTexture(src.data(), c.width, c.height);
  if (c.channels == 3) tex = TYXFilterUtils::loadRgbImageTexture(src.data(), c.width, c.height);
  if (c.channels == 4)
    tex = TYXFilterUtils::loadImageTextureFromRgba(src.data(), c.width, c.height);
  ASSERT_NE(tex, 0u);
  const auto got = readTexture(tex, c.width, c.height);
  for (int i = 0; i < c.width * c.height; ++i) {
    for (int ch = 0; ch < 4; ++ch) {
      uint8_t want = 255;
      // A one-channel texture reads back as (L, 0, 0, 1).
      if (c.channels == 1) want = ch == 0 ? src[i] : (ch == 3 ? 255 : 0);
      if (c.channels == 3 && ch < 3) want = src[i * 3 + ch];
      if (c.channels == 4) want = src[i * 4 + ch];
      ASSERT_EQ(got[i * 4 + ch], want) << "pixel " << i << " channel " << ch;
    }
  }
  glDeleteTextures(1, &tex);
  // The unpack alignment is context state, so a value left at 1 would carry over to later uploads;
  // 4 is GL's initial value.
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 4) << "the upload restores the unpack alignment";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Rows of the gray cases and of rgb3x2 and rgb5x5 (9 and 15 bytes) are not multiples of 4; rgb4x4
// and the RGBA cases are, so both kinds of row are covered.
const UploadCase kUploads[] = {
    {"gray1x1", 1, 1, 1}, {"gray5x3", 1, 5, 3}, {"gray7x2", 1, 7, 2}, {"rgb3x2", 3, 3, 2},
    {"rgb5x5", 3, 5, 5},  {"rgb4x4", 3, 4, 4},  {"rgba3x3", 4, 3, 3}, {"rgba1x7", 4, 1, 7},
};
INSTANTIATE_TEST_SUITE_P(Sizes, UploadTest, ::testing::ValuesIn(kUploads),
                         [](const ::testing::TestParamInfo<UploadCase>& i) {
                           return std::string(i.param.name);
                         });

TEST(YuvUpload, OddSizeKeepsTheLastChromaColumnAndRow) {
  // Chroma sizes round up: 5 gives 3 and 3 gives 2. Rounding down would give a 2x1 plane and lose
  // the colour of the last column and row.
  const int w = 5, h = 3, cw = 3, ch = 2;
  EXPECT_EQ(TYXFilterUtils::chromaSize(w), cw);
  EXPECT_EQ(TYXFilterUtils::chromaSize(h), ch);
  const auto y = pattern(w * h, 1), u = pattern(cw * ch, 90), v = pattern(cw * ch, 170);
  const auto tex = TYXFilterUtils::loadYuvTexture(y.data(), u.data(), v.data(), w, h);
  ASSERT_NE(tex.get(), nullptr);
  const std::vector<uint8_t>* planes[] = {&y, &u, &v};
  const int widths[] = {w, cw, cw}, heights[] = {h, ch, ch};
  for (int p = 0; p < 3; ++p) {
    int tw = 0, th = 0;
    render_test::textureSize(tex[p], &tw, &th);
    EXPECT_EQ(tw, widths[p]);
    EXPECT_EQ(th, heights[p]);
    const auto got = readTexture(tex[p], widths[p], heights[p]);
    // Each plane has one channel, so its value is the first of the four bytes read back per pixel.
    for (int i = 0; i < widths[p] * heights[p]; ++i) ASSERT_EQ(got[i * 4], (*planes[p])[i]) << p;
  }
  glDeleteTextures(3, tex.get());
}

// Released uploads wait as spares: one of the same kind and size is
// refilled (its parameters the pipeline's again), another kind or size gets
// a texture of its own, the oldest spare beyond eight is deleted, and a
// texture not made by an upload is deleted at once.
TEST(SpareUploads, SameKindAndSizeRefillsAReleasedTexture) {
  TYXFilterUtils::recycleFboUintList();
  const auto first = pattern(4 * 3 * 4, 3), second = pattern(4 * 3 * 4, 77);
  const GLuint used = TYXFilterUtils::loadImageTextureFromRgba(first.data(), 4, 3);
  glBindTexture(GL_TEXTURE_2D, used);
  // Changes a parameter on purpose, so that the later wrap check proves the refill sets it again.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  TYXFilterUtils::releaseUpload(used);
  EXPECT_EQ(TYXFilterUtils::spareUploadCount(), 1u);
  // Same size but another kind, so the waiting RGBA spare must stay untouched.
  const GLuint gray = TYXFilterUtils::loadGrayTexture(first.data(), 4, 3);
  EXPECT_NE(gray, used);
  const GLuint refilled = TYXFilterUtils::loadImageTextureFromRgba(second.data(), 4, 3);
  EXPECT_EQ(refilled, used);
  EXPECT_EQ(TYXFilterUtils::spareUploadCount(), 0u);
  EXPECT_EQ(readTexture(refilled, 4, 3), second);
  GLint wrap = 0;
  glBindTexture(GL_TEXTURE_2D, refilled);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);

  // Ten different widths, 2 to 11, so none can refill another. Releasing them in order against a
  // limit of 8 deletes the first two, and made[2] is then the oldest spare.
  std::vector<GLuint> made;
  for (int i = 0; i < 10; ++i) {
    made.push_back(TYXFilterUtils::loadGrayTexture(first.data(), 2 + i, 2));
  }
  for (GLuint t : made) TYXFilterUtils::releaseUpload(t);
  EXPECT_EQ(TYXFilterUtils::spareUploadCount(), 8u);
  EXPECT_FALSE(glIsTexture(made[0]));
  EXPECT_FALSE(glIsTexture(made[1]));
  EXPECT_TRUE(glIsTexture(made[2]));

  GLuint own = 0;
  glGenTextures(1, &own);
  // A generated name is not a texture until it is first bound; without this the glIsTexture check
  // below would pass even if nothing were deleted.
  glBindTexture(GL_TEXTURE_2D, own);
  TYXFilterUtils::releaseUpload(own);
  EXPECT_FALSE(glIsTexture(own));
  EXPECT_EQ(TYXFilterUtils::spareUploadCount(), 8u);

  TYXFilterUtils::recycleFboUintList();
  EXPECT_EQ(TYXFilterUtils::spareUploadCount(), 0u);
  EXPECT_FALSE(glIsTexture(made[9]));
  // These two are in use, not spares, so the test has to delete them itself.
  glDeleteTextures(1, &gray);
  glDeleteTextures(1, &refilled);
}

TEST(ShaderCompile, ValidTextCompilesAndBrokenTextIsLogged) {
  LogCapture log;
  GLuint vs = TYXFilterUtils::compileShader(TYXBaseShader::commonVertex(), GL_VERTEX_SHADER);
  EXPECT_NE(vs, 0u);
  glDeleteShader(vs);
  EXPECT_FALSE(log.contains("Failed to compile shader"));
  EXPECT_TRUE(log.contains("#version 150")) << "the full text is logged before compiling";
  GLuint bad = TYXFilterUtils::compileShader("void main() { not glsl }", GL_FRAGMENT_SHADER);
  EXPECT_EQ(bad, 0u);
  // One failed compile logs this message twice; the valid shader above logged none.
  EXPECT_EQ(log.count("Failed to compile shader: "), 2);
  EXPECT_TRUE(log.contains("shader_src:  void main() { not glsl }"));
}

struct ProgramFailure {
  const char* name;
  std::string vertex;
  std::string fragment;
  const char* stage;
};

TEST(CreateProgram, FailuresReturnZeroAndNameTheStage) {
  const std::string goodFragment =
      "varying vec2 outUV;\nvoid main() { gl_FragColor = vec4(outUV, 0.0, 1.0); }\n";
  // Each case breaks one stage and keeps what comes before it valid, so the build gets as far as
  // that stage.
  const ProgramFailure cases[] = {
      {"vertex", "broken", goodFragment, "log_error-glAttachShader1"},
      {"fragment", TYXBaseShader::commonVertex(), "broken", "log_error-glAttachShader2"},
      // A function declared but defined nowhere fails at link time.
      {"link", TYXBaseShader::commonVertex(),
       "vec4 nowhere(vec2 p);\nvoid main() { gl_FragColor = nowhere(vec2(0.0)); }\n",
       "log_error-linking2"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_EQ(TYXFilterUtils::createProgram(c.vertex, c.fragment, "TestLabel"), 0u) << c.name;
    EXPECT_TRUE(log.contains(c.stage)) << c.name;
    EXPECT_TRUE(log.contains("from_str:TestLabel")) << c.name;
    EXPECT_TRUE(log.contains("log_error-Error fragmentSource: ")) << c.name;
    // Reads the error flag, which GL keeps until someone asks, so one case cannot pass its error
    // on to the next.
    TYXFilterUtils::check_glError("test");
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(CreateProgram, PrefixedUniformIsFound) {
  // The uniform feeds the output colour because a linker may drop an unused one, and its location
  // would then be -1, just like the absent name.
  const std::string fragment =
      "uniform float PREFIX_intensity;\nvoid main() { gl_FragColor = vec4(PREFIX_intensity); }\n";
  GLuint program = TYXFilterUtils::createProgram(TYXBaseShader::commonVertex(), fragment, "t");
  ASSERT_NE(program, 0u);
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(static_cast<GLuint>(current), program) << "a valid program is left in use";
  EXPECT_GE(TYXFilterUtils::getUniformLocation(program, "PREFIX_", "intensity"), 0);
  EXPECT_EQ(TYXFilterUtils::getUniformLocation(program, "PREFIX_", "absent"), -1);
  // GL puts off deleting a program that is still in use, so it is released first.
  glUseProgram(0);
  glDeleteProgram(program);
}

TEST(GlError, NamesAreLoggedWithThePlace) {
  // Raw codes and the names expected in the log; 0x503 is one the helper has no name for.
  const std::pair<GLenum, const char*> names[] = {
      {0, "GL_NO_ERROR"},          {0x500, "GL_INVALID_ENUM"},
      {0x501, "GL_INVALID_VALUE"}, {0x502, "GL_INVALID_OPERATION"},
      {0x505, "GL_OUT_OF_MEMORY"}, {0x506, "GL_INVALID_FRAMEBUFFER_OPERATION"},
      {0x503, "unknown"},
  };
  for (const auto& n : names) {
    LogCapture log;
    TYXFilterUtils::abort_gl_error(n.first, "here.cpp", 12);
    EXPECT_TRUE(log.contains(std::string("(") + n.second + ") at here.cpp:12")) << n.second;
  }
  LogCapture log;
  glBindTexture(0x1234, 0);  // an invalid target: GL_INVALID_ENUM
  TYXFilterUtils::check_glError("mark-x");
  // Error codes are logged in decimal here: 0x500 is 1280.
  EXPECT_TRUE(log.contains("1280 mark_str: mark-x"));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- framebuffer pool ---

class FboPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { TYXFilterUtils::recycleFboUintList(); }
  void TearDown() override { TYXFilterUtils::recycleFboUintList(); }
  static size_t countOfSize(int w, int h) {
    size_t n = 0;
    for (auto* r : TYXFilterUtils::fboUintList) n += (r->width == w && r->height == h) ? 1 : 0;
    return n;
  }
};

TEST_F(FboPoolTest, SameSizeRequestsGetDistinctRecordsUntilFreed) {
  const GLuint a = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, 4, 2);
  // The first record is still a target, so the same size needs a second one.
  const GLuint b = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, 4, 2);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(TYXFilterUtils::fboUintList.size(), 2u);
  for (auto* r : TYXFilterUtils::fboUintList) EXPECT_EQ(r->state, FboRecord::kTarget);
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), TYXFilterUtils::fboUintList[1]->framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  TYXFilterUtils::freeFboRecords();
  GLuint out = 0;
  // Both records are free and fit; the earlier one in the list is taken, and the optional last
  // argument receives the same texture as the return value.
  EXPECT_EQ(TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, 4, 2, &out), a);
  EXPECT_EQ(out, a);
  EXPECT_EQ(TYXFilterUtils::fboUintList.size(), 2u);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(FboPoolTest, OtherSizesArePrunedOnlyBeyondFourAndOnlyWhenFree) {
  // Nothing is freed between the requests, so each makes a new record.
  for (int i = 0; i < 4; ++i) TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, 3, 3);
  TYXFilterUtils::freeFboRecords();
  // Four free 3x3 records asked for 2x5: a fifth record, none deleted.
  const GLuint b = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, 2, 5);
  EXPECT_EQ(TYXFilterUtils::fboUintList.size(), 5u);
  EXPECT_EQ(countOfSize(3, 3), 4u);
  EXPECT_EQ(TYXFilterUtils::fboUintList.back()->texture, b) << "a new record goes last";
  // Next frame, all free: one 3x3 record goes (spare 1) and 2x5 is reused.
  TYXFilterUtils::freeFboRecords();
  EXPECT_EQ(TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, 2, 5), b);
  EXPECT_EQ(TYXFilterUtils::fboUintList.size(), 4u);
  EXPECT_EQ(countOfSize(3, 3), 3u);
  // Records in use are never pruned: with the 3x3 ones bound, the free
  // 2x5 record is the one that goes.
  TYXFilterUtils::freeFboRecords();
  for (int i = 0; i < 3; ++i) TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, 3, 3);
  // Four records exist, which is not beyond four, so this makes a fifth and the free 2x5 stays.
  TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, 6, 1);
  EXPECT_EQ(TYXFilterUtils::fboUintList.size(), 5u);
  // Now five exist, one too many, and 2x5 is the only free one. It is deleted before the new
  // record is added: 3 + 2 = 5.
  TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, 6, 1);
  EXPECT_EQ(countOfSize(3, 3), 3u);
  EXPECT_EQ(countOfSize(2, 5), 0u);
  EXPECT_EQ(countOfSize(6, 1), 2u);
  EXPECT_EQ(TYXFilterUtils::fboUintList.size(), 5u);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(FboPoolTest, CreatedFramebufferIsCompleteWithItsTexture) {
  GLuint fbo = 0, tex = 0;
  // The depth renderbuffer is the return value; the framebuffer and its texture come back through
  // the pointers.
  const GLuint depth = TYXFilterUtils::createFBO(5, 3, &fbo, &tex);
  EXPECT_NE(depth, 0u);
  EXPECT_NE(fbo, 0u);
  int w = 0, h = 0;
  render_test::textureSize(tex, &w, &h);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLint binding = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
  EXPECT_EQ(binding, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(1, &depth);
  glDeleteTextures(1, &tex);
}

TEST_F(FboPoolTest, RecycleDeletesEveryRecord) {
  const GLuint a = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, 2, 2);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  LogCapture log;
  TYXFilterUtils::recycleFboUintList();
  EXPECT_TRUE(TYXFilterUtils::fboUintList.empty());
  EXPECT_FALSE(glIsTexture(a));
  EXPECT_TRUE(log.contains("recycleFboUintList-01 get_id:"));
}

TEST_F(FboPoolTest, StatesFollowTheTexture) {
  const GLuint a = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, 2, 2);
  const GLuint b = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, 2, 2);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  TYXFilterUtils::setFboStateOfTexture(a, FboRecord::kInput);
  // Frees only records in the given state: a was moved to input, b is still a target and must stay
  // taken.
  TYXFilterUtils::freeFboRecords(FboRecord::kInput);
  EXPECT_EQ(TYXFilterUtils::fboUintList[0]->state, FboRecord::kFree);
  EXPECT_EQ(TYXFilterUtils::fboUintList[1]->state, FboRecord::kTarget);
  EXPECT_EQ(TYXFilterUtils::fboUintList[1]->texture, b);
}

// --- text helpers ---

TEST(ShaderText, ReplaceAllReplacesNestedAndEmbeddedOccurrences) {
  // The aaa case ends only because the search goes on after the inserted text; an empty search
  // text must leave the input as it is.
  const struct {
    std::string text, from, to, want;
  } cases[] = {
      {"INPUT(INPUT(uv))", "INPUT", "getCommonBgInput", "getCommonBgInput(getCommonBgInput(uv))"},
      {"INPUT1 // INPUT", "INPUT", "getCommonBgInput", "getCommonBgInput1 // getCommonBgInput"},
      {"aaa", "a", "aa", "aaaaaa"},
      {"none here", "INPUT", "x", "none here"},
      {"abc", "", "x", "abc"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    TYXFilterUtils::replaceAll(text, c.from, c.to);
    EXPECT_EQ(text, c.want) << c.text;
  }
}

TEST(ShaderText, ChainDefinesTexts) {
  EXPECT_EQ(TYXFilterUtils::chainDefines(0),
            "#undef INPUT \n#undef FUNCNAME \n#define INPUT FUNCNAME \n#define FUNCNAME FUNCNAME1");
  // Each link reads from the function before it: for 1, INPUT is FUNCNAME1 and FUNCNAME becomes
  // FUNCNAME2. The macros are undefined first because GLSL rejects redefining one with different
  // text.
  EXPECT_EQ(TYXFilterUtils::chainDefines(1),
            "#undef INPUT \n#undef FUNCNAME \n#define INPUT FUNCNAME1\n#define FUNCNAME FUNCNAME2");
  EXPECT_EQ(
      TYXFilterUtils::chainDefines(12),
      "#undef INPUT \n#undef FUNCNAME \n#define INPUT FUNCNAME12\n#define FUNCNAME FUNCNAME13");
}

}  // namespace
