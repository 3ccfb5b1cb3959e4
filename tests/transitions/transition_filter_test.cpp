// The transition filter's protocol: types outside the table, the pooled
// target, the orientation of published shaders and the soft edge of type 54.
#include <gtest/gtest.h>

#include <cmath>

#include "module/render/filters/transition/tyx_transition_filter.h"
#include "module/render/filters/transition/tyx_transition_shader.h"
#include "module/render/filters/transition/tyx_transition_table.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/tyx_render_shortcuts.h"
#include "transition_test_util.h"

namespace {

using namespace transition_test;

constexpr int kWidth = 16;
constexpr int kHeight = 12;

class TransitionFilterTest : public TwoPictureTest<::testing::Test> {
 protected:
  TransitionFilterTest() : TwoPictureTest(kWidth, kHeight) {}
  void TearDown() override {
    TwoPictureTest::TearDown();
    TYXFilterUtils::freeFboRecords();
  }

  std::vector<uint8_t> drawType(int type, float progress) {
    TYXTransitionFilter filter;
    filter.initShader(kWidth, kHeight, type);
    const GLuint out = filter.processFrame(beforeTexture_, afterTexture_, progress);
    std::vector<uint8_t> pixels = readBack(out, kWidth, kHeight);
    TYXFilterUtils::freeFboRecords();
    return pixels;
  }

  // True when the pixel is nearer the after picture than the before one.
  bool showsAfter(const std::vector<uint8_t>& got, int x, int y) const {
    double toBefore = 0.0, toAfter = 0.0;
    for (int i = 0; i < 3; ++i) {
      const size_t at = (static_cast<size_t>(y) * kWidth + x) * 4 + i;
      toBefore += std::abs(double(got[at]) - before_.rgba[at]);
      toAfter += std::abs(double(got[at]) - after_.rgba[at]);
    }
    return toAfter < toBefore;
  }
};

TEST_F(TransitionFilterTest, StartsWithNoType) {
  TYXTransitionFilter filter;
  EXPECT_EQ(filter.getTransitionType(), 70);
  EXPECT_EQ(filter.getProgram(), 0u);
  EXPECT_FALSE(filter.isBuiltFor(0));
}

TEST_F(TransitionFilterTest, WithoutProgramKeepsTheAfterPicture) {
  TYXTransitionFilter filter;
  EXPECT_EQ(filter.processFrame(beforeTexture_, afterTexture_, 0.5f), afterTexture_);
}

TEST_F(TransitionFilterTest, TypeOutsideTheTableDrawsTypeZeroAndIsKeptForItsType) {
  const std::vector<uint8_t> typeZero = drawType(0, 0.4f);
  for (const int type : {75, 70, -1}) {
    SCOPED_TRACE(type);
    LogCapture log;
    TYXTransitionFilter filter;
    filter.initShader(kWidth, kHeight, type);
    ASSERT_NE(filter.getProgram(), 0u);
    EXPECT_EQ(filter.getTransitionType(), 0);
    // The caller compares the type it asked for, so the filter is built once.
    EXPECT_TRUE(filter.isBuiltFor(type));
    EXPECT_FALSE(filter.isBuiltFor(0));
    EXPECT_EQ(log.count("mTransitionType:0 mTransitionType_:" + std::to_string(type)), 1);
    const GLuint out = filter.processFrame(beforeTexture_, afterTexture_, 0.4f);
    const std::vector<uint8_t> got = readBack(out, kWidth, kHeight);
    const Diff d = compare(got, typeZero, kWidth);
    EXPECT_EQ(d.worst, 0.0) << describe(d, got, typeZero, kWidth);
    TYXFilterUtils::freeFboRecords();
  }
}

TEST_F(TransitionFilterTest, DrawsIntoAPooledTargetAndFreesItsInputs) {
  GLuint beforeInPool = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, kWidth, kHeight);
  GLuint afterInPool = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, kWidth, kHeight);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  TYXTransitionFilter filter;
  filter.initShader(kWidth, kHeight, 12);
  const GLuint out = filter.processFrame(beforeInPool, afterInPool, 0.5f);
  ASSERT_NE(out, 0u);
  EXPECT_NE(out, beforeInPool);
  EXPECT_NE(out, afterInPool);
  int found = 0;
  for (const FboRecord* record : TYXFilterUtils::fboUintList) {
    if (record->texture == out) {
      ++found;
      EXPECT_EQ(record->state, FboRecord::kTarget);
      EXPECT_EQ(record->width, kWidth);
      EXPECT_EQ(record->height, kHeight);
    }
    // Read as inputs, then freed by the end of the draw.
    if (record->texture == beforeInPool || record->texture == afterInPool) {
      EXPECT_EQ(record->state, FboRecord::kFree);
    }
  }
  EXPECT_EQ(found, 1);
}

TEST_F(TransitionFilterTest, FadeAtAQuarterIsThreeQuartersBefore) {
  const std::vector<uint8_t> got = drawType(12, 0.25f);
  const std::vector<uint8_t> want = render(kWidth, kHeight, [&](Vec2 uv) {
    const Color a = before_.input(uv), b = after_.input(uv);
    return Color{0.75 * a[0] + 0.25 * b[0], 0.75 * a[1] + 0.25 * b[1], 0.75 * a[2] + 0.25 * b[2],
                 1.0};
  });
  const Diff d = compare(got, want, kWidth);
  EXPECT_LE(d.worst, 1.0) << describe(d, got, want, kWidth);
}

// Two fades share their program; drawn in turn at other progresses, each
// mixes by its own.
TEST_F(TransitionFilterTest, FadesSharingTheProgramEachMixByTheirOwnProgress) {
  TYXTransitionFilter first;
  TYXTransitionFilter second;
  first.initShader(kWidth, kHeight, 12);
  second.initShader(kWidth, kHeight, 12);
  ASSERT_NE(first.getProgram(), 0u);
  EXPECT_EQ(second.getProgram(), first.getProgram());
  auto fade = [&](double k) {
    return render(kWidth, kHeight, [&](Vec2 uv) {
      const Color a = before_.input(uv), b = after_.input(uv);
      return Color{(1 - k) * a[0] + k * b[0], (1 - k) * a[1] + k * b[1],
                   (1 - k) * a[2] + k * b[2], 1.0};
    });
  };
  for (int round = 0; round < 2; ++round) {
    for (auto* filter : {&first, &second}) {
      const double k = filter == &first ? 0.25 : 0.75;
      SCOPED_TRACE(testing::Message() << "progress " << k << ", round " << round);
      const GLuint out = filter->processFrame(beforeTexture_, afterTexture_, static_cast<float>(k));
      const std::vector<uint8_t> got = readBack(out, kWidth, kHeight);
      const std::vector<uint8_t> want = fade(k);
      const Diff d = compare(got, want, kWidth);
      EXPECT_LE(d.worst, 1.0) << describe(d, got, want, kWidth);
      TYXFilterUtils::freeFboRecords();
    }
  }
}

struct Probe {
  int type;
  float progress;
  int x, y;
  bool after;
};

// Direct snippets run the formula on (u, v), row 0 at v = 0; published ones
// on (u, 1 - v), so that row 0 is the top as the published shader shows it.
TEST_F(TransitionFilterTest, KeepsEachSnippetsOrientation) {
  const Probe probes[] = {
      {5, 0.3f, 0, 0, true},           {5, 0.3f, 0, kHeight - 1, false},
      {6, 0.3f, 0, 0, false},          {6, 0.3f, 0, kHeight - 1, true},
      {3, 0.3f, 0, 5, true},           {3, 0.3f, kWidth - 1, 5, false},
      {9, 0.3f, 0, 0, true},           {9, 0.3f, kWidth - 1, kHeight - 1, false},
      {9, 0.3f, kWidth - 1, 0, false}, {9, 0.3f, 0, kHeight - 1, false},
  };
  for (const Probe& p : probes) {
    const std::vector<uint8_t> got = drawType(p.type, p.progress);
    EXPECT_EQ(showsAfter(got, p.x, p.y), p.after)
        << "type " << p.type << " at " << p.progress << " pixel " << p.x << "," << p.y;
  }
}

// Type 54 at progress 0 shows the before picture with its top and bottom
// rows' alpha limited to a third and the next rows' to two thirds.
TEST_F(TransitionFilterTest, SwapSoftensTheEdgeRows) {
  const std::vector<uint8_t> got = drawType(54, 0.0f);
  std::vector<uint8_t> want = before_.rgba;
  for (int y = 0; y < kHeight; ++y) {
    const int fromEdge = std::min(y, kHeight - 1 - y);
    const uint8_t alpha = fromEdge == 0 ? 85 : fromEdge == 1 ? 170 : 255;
    for (int x = 0; x < kWidth; ++x) want[(static_cast<size_t>(y) * kWidth + x) * 4 + 3] = alpha;
  }
  const Diff d = compare(got, want, kWidth);
  EXPECT_LE(d.worst, 1.0) << describe(d, got, want, kWidth);
}

// Type 8 runs on half the progress: every column has fallen away at 1, and
// at 0.5 (its own 0.25) some of the before picture remains.
TEST_F(TransitionFilterTest, DoomRunsOnHalfTheProgress) {
  const std::vector<uint8_t> end = drawType(8, 1.0f);
  const Diff d = compare(end, after_.rgba, kWidth);
  EXPECT_LE(d.worst, 1.0) << describe(d, end, after_.rgba, kWidth);
  const std::vector<uint8_t> middle = drawType(8, 0.5f);
  int beforePixels = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) beforePixels += showsAfter(middle, x, y) ? 0 : 1;
  }
  EXPECT_GT(beforePixels, 0);
}

}  // namespace

// The generated records: only type 8 runs on half the progress, type 12 is
// the one plain cross-fade, and the fallback reads in place.
TEST(TransitionShaderTest, RecordsCarryEachTypesProperties) {
  int halves = 0;
  int fades = 0;
  for (int type = 0; type < kTransitionTypeCount; ++type) {
    const TYXTransitionSnippet* r = TYXTransitionShader::record(type);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, type);
    EXPECT_STREQ(r->text, TYXTransitionShader::snippet(type));
    halves += r->halfProgress ? 1 : 0;
    fades += r->crossFade ? 1 : 0;
    // A cross-fade reads both pictures in place.
    if (r->crossFade) {
      EXPECT_TRUE(r->samplesInPlace) << type;
    }
  }
  EXPECT_EQ(halves, 1);
  EXPECT_EQ(fades, 1);
  EXPECT_TRUE(TYXTransitionShader::record(8)->halfProgress);
  EXPECT_TRUE(TYXTransitionShader::record(12)->crossFade);
  EXPECT_TRUE(TYXTransitionShader::record(12)->samplesInPlace);
  EXPECT_FALSE(TYXTransitionShader::record(13)->crossFade);
  EXPECT_TRUE(TYXTransitionShader::record(13)->samplesInPlace);
  EXPECT_FALSE(TYXTransitionShader::record(1)->samplesInPlace);
  EXPECT_EQ(TYXTransitionShader::record(70), nullptr);
  EXPECT_EQ(TYXTransitionShader::record(-1), nullptr);
  const TYXTransitionSnippet& fallback = TYXTransitionShader::fallbackRecord();
  EXPECT_STREQ(fallback.text, TYXTransitionShader::fallbackSnippet());
  EXPECT_TRUE(fallback.samplesInPlace);
  EXPECT_FALSE(fallback.crossFade);
  EXPECT_FALSE(fallback.halfProgress);
}

// Pictures of the target's size in the pool are read texel by texel when a
// type reads them in place: the same pixels as the full path, on a picture
// whose neighbouring texels differ everywhere.
TEST(TransitionPooledTest, PicturesInThePoolGiveTheFullPathsPixels) {
  const int w = 17, h = 11;
  auto pooled = [&](int seed) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); ++i) {
      rgba[i] =
          (i % 4 == 3) ? 255 : static_cast<uint8_t>((i * 53 + seed * 29 + (i / 68) * 7) % 256);
    }
    const GLuint texture = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, w, h);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return texture;
  };
  TYXFilterUtils::freeFboRecords();
  for (const int type : {12, 13, 0, 1, 40}) {
    SCOPED_TRACE(type);
    std::vector<uint8_t> drawn[2];
    for (const bool shortcuts : {false, true}) {
      TYXRenderShortcuts::setEnabled(shortcuts);
      const GLuint before = pooled(1);
      const GLuint after = pooled(2);
      TYXTransitionFilter filter;
      filter.initShader(w, h, type);
      const GLuint out = filter.processFrame(before, after, 0.35f);
      drawn[shortcuts ? 1 : 0] = readBack(out, w, h);
      TYXFilterUtils::freeFboRecords();
    }
    TYXRenderShortcuts::setEnabled(true);
    const Diff d = compare(drawn[1], drawn[0], w);
    EXPECT_LE(d.worst, 1.0) << describe(d, drawn[1], drawn[0], w);
  }
}
