/*
 * Checks how image files become textures and how the texture cache counts users and evicts
 * pictures. A load through loadCachedImageTexture counts as one use, hit or miss, and needs one
 * releaseCachedImageTexture. Pictures without users stay while the cache holds at most four;
 * pictures in use can push it over that. The cache is shared by the whole process, so the fixture
 * empties it with recycleFboUintList before and after each test. glIsTexture shows whether a
 * picture was really deleted.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "libmorva.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "render_test_util.h"
#include "test_effects.h"

namespace {

using render_test::LogCapture;
using render_test::readTexture;
using Rgba = std::vector<uint8_t>;

// The same fixture under distinct path texts: the cache keys on the text.
std::string variant(int n) {
  // variant(2) ends in "/render/././rgba_3x2.png": each "/." stays in the same directory but makes
  // a new key.
  std::string path = std::string(TYX_FIXTURES_DIR) + "/render";
  for (int i = 0; i < n; ++i) path += "/.";
  return path + "/rgba_3x2.png";
}

class PictureCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TYXFilterUtils::recycleFboUintList();
    mv_decode_result probe = {};
    // A trial decode, so that a build without the decoder skips these tests instead of failing
    // them. The pixels are freed before the result is looked at, which covers both outcomes; the
    // zeroed struct makes that harmless if nothing was written.
    const int32_t result = mv_thumbnail_decode(variant(0).c_str(), &probe);
    std::free(probe.pixels);
    if (result != 0)
      GTEST_SKIP() << "the editing library's image decoder is not available (" << result << ")";
  }
  void TearDown() override { TYXFilterUtils::recycleFboUintList(); }
};

TEST_F(PictureCacheTest, ImageFileBecomesATextureOfItsSize) {
  int w = 0, h = 0;
  const GLuint tex = TYXFilterUtils::loadImageTexture(variant(0), &w, &h);
  ASSERT_NE(tex, 0u);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  Rgba want;
  for (int i = 0; i < 6; ++i) want.insert(want.end(), {0x33, 0x66, 0x99, 0x7F});
  EXPECT_PICTURE_NEAR(readTexture(tex, 3, 2), want);
  glDeleteTextures(1, &tex);
  const std::string rgb = std::string(TYX_FIXTURES_DIR) + "/render/rgb_5x3.png";
  const GLuint tex2 = TYXFilterUtils::loadImageTexture(rgb, &w, &h);
  ASSERT_NE(tex2, 0u);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  Rgba want2;
  // The expected alpha is 0xFF throughout, unlike the 0x7F of the first picture.
  for (int i = 0; i < 15; ++i) want2.insert(want2.end(), {0xCC, 0x44, 0x11, 0xFF});
  EXPECT_PICTURE_NEAR(readTexture(tex2, 5, 3), want2);
  glDeleteTextures(1, &tex2);
}

TEST_F(PictureCacheTest, UnreadablePathsGiveNoTextureAndKeepTheSize) {
  LogCapture log;
  // Marker values that neither fixture has, to show that a failed load leaves the caller's size
  // alone.
  int w = 7, h = 9;
  EXPECT_EQ(TYXFilterUtils::loadImageTexture("", &w, &h), 0u);
  EXPECT_TRUE(log.contains("loadImageTexture-error-99 not (!texture_path.empty()"));
  EXPECT_EQ(TYXFilterUtils::loadImageTexture("/nonexistent/picture.png", &w, &h), 0u);
  EXPECT_TRUE(log.contains("back:/nonexistent/picture.png"));
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 9);
  EXPECT_EQ(TYXFilterUtils::loadCachedImageTexture("/nonexistent/picture.png", &w, &h), 0u);
  EXPECT_EQ(TYXFilterUtils::cachedImageCount(), 0u) << "a failure is not cached";
}

TEST_F(PictureCacheTest, KeepsTheFourNewestPicturesNoLongerInUse) {
  std::vector<GLuint> tex;
  for (int i = 0; i < 5; ++i) {
    int w = 0, h = 0;
    tex.push_back(TYXFilterUtils::loadCachedImageTexture(variant(i), &w, &h));
    ASSERT_NE(tex.back(), 0u);
    EXPECT_EQ(w, 3);
    // Let go at once, so each picture is idle when the next arrives. The first four fit, and the
    // fifth pushes out the first.
    TYXFilterUtils::releaseCachedImageTexture(tex.back());
  }
  EXPECT_EQ(TYXFilterUtils::cachedImageCount(), 4u);
  EXPECT_FALSE(glIsTexture(tex[0])) << "the oldest went when the fifth came";
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(glIsTexture(tex[i]));
  // A hit returns the same texture and size without loading.
  int w = 0, h = 0;
  EXPECT_EQ(TYXFilterUtils::loadCachedImageTexture(variant(4), &w, &h), tex[4]);
  EXPECT_EQ(h, 2);
  // The hit counted as a use, so it needs its own release. Picture 4 was already the newest, which
  // leaves picture 1 as the next to go.
  TYXFilterUtils::releaseCachedImageTexture(tex[4]);
  // The first path again: loaded anew, the oldest of the others evicted.
  const GLuint again = TYXFilterUtils::loadCachedImageTexture(variant(0), &w, &h);
  ASSERT_NE(again, 0u);
  EXPECT_EQ(TYXFilterUtils::cachedImageCount(), 4u);
  // tex[0] is not checked again: GL may have given its freed name to a newer texture.
  EXPECT_FALSE(glIsTexture(tex[1]));
  EXPECT_TRUE(glIsTexture(tex[2]));
  TYXFilterUtils::releaseCachedImageTexture(again);
}

TEST_F(PictureCacheTest, PictureStillInUseIsNeverDeleted) {
  std::vector<GLuint> tex;
  for (int i = 0; i < 6; ++i) {
    int w = 0, h = 0;
    tex.push_back(TYXFilterUtils::loadCachedImageTexture(variant(i), &w, &h));
    ASSERT_NE(tex.back(), 0u);
  }
  // Six filters hold six pictures: all stay, over the cache size.
  EXPECT_EQ(TYXFilterUtils::cachedImageCount(), 6u);
  for (GLuint t : tex) EXPECT_TRUE(glIsTexture(t));
  // A picture let go while the cache is over its size goes at once.
  TYXFilterUtils::releaseCachedImageTexture(tex[2]);
  EXPECT_FALSE(glIsTexture(tex[2]));
  EXPECT_EQ(TYXFilterUtils::cachedImageCount(), 5u);
  // Two users of one path: it stays until both let go.
  int w = 0, h = 0;
  // A second use of a picture still held from the loop, so two releases must follow. The second
  // finds five pictures, still over four, and deletes it at once.
  EXPECT_EQ(TYXFilterUtils::loadCachedImageTexture(variant(0), &w, &h), tex[0]);
  TYXFilterUtils::releaseCachedImageTexture(tex[0]);
  EXPECT_TRUE(glIsTexture(tex[0]));
  TYXFilterUtils::releaseCachedImageTexture(tex[0]);
  EXPECT_FALSE(glIsTexture(tex[0]));
  EXPECT_EQ(TYXFilterUtils::cachedImageCount(), 4u);
  // Pictures 1, 3, 4 and 5 still have users here. Emptying the cache deletes them all the same, so
  // names held from before this call are no longer valid.
  TYXFilterUtils::recycleFboUintList();
  EXPECT_EQ(TYXFilterUtils::cachedImageCount(), 0u);
  EXPECT_FALSE(glIsTexture(tex[5]));
}

TEST_F(PictureCacheTest, EffectPictureLoadSwitchesTheEffect) {
  render_test::SnippetEffect effect(render_test::solidSnippet(0, 0, 0, 1));
  int w = 0, h = 0;
  GLuint tex = effect.loadImageTexture(variant(0), &w, &h);
  EXPECT_NE(tex, 0u);
  EXPECT_TRUE(effect.isAble());
  EXPECT_EQ(w, 3);
  // Takes the address so that it can set the caller's name to 0 after deleting.
  TYXBaseEffect::deleteTexture(&tex);
  EXPECT_EQ(tex, 0u);
  LogCapture log;
  EXPECT_EQ(effect.loadImageTexture("/nonexistent.png", nullptr, nullptr), 0u);
  EXPECT_FALSE(effect.isAble());
  EXPECT_TRUE(log.contains("loadImageTexture-error-99 back:"));
  // Switched on again by hand, so the next check shows that the empty path turns the effect off by
  // itself.
  effect.setAble(true);
  EXPECT_EQ(effect.loadImageTexture("", &w, &h), 0u);
  EXPECT_FALSE(effect.isAble());
}

}  // namespace
