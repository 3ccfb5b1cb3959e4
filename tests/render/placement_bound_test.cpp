// A placed picture that covers part of the output is drawn inside its bound
// alone: the bound holds every pixel the full-frame pass would draw, the
// limited pass gives the full pass's pixels, and a picture with a
// background that shows around it has no bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "api/tyx_clip.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_matrix_filter.h"
#include "module/render/filters/tyx_mix_filter.h"
#include "module/render/filters/tyx_pixel_bound.h"
#include "module/render/tyx_render_shortcuts.h"
#include "render_test_util.h"
#include "texture_holders.h"
#include "shortcuts_test_fixture.h"

namespace {

// Both sides divide by 4, so the quarter-size tiles further down come to whole pixels: 64 / 4 = 16
// and 48 / 4 = 12.
constexpr int kW = 64;
constexpr int kH = 48;

using Bytes = std::vector<uint8_t>;

// Reads the full output whatever the bound is, four bytes to a pixel, so pixel (x, y) starts at
// byte (y * kW + x) * 4.
Bytes readTexture(GLuint texture) {
  return render_test::readTextureThroughFramebuffer(texture, kW, kH);
}

using render_test::pattern;

// One way to place a picture. The position is the picture's centre as a fraction of the output: a
// quarter-wide tile at x = 0.125 starts at pixel 0.
struct Placement {
  const char* name;
  float x, y, sx, sy;
  float sourceDegrees, renderDegrees;
  float crop[4];
  bool mirror, deinterlace;
  float alpha;
  // The picture leaves part of the output clear.
  bool partial;
};

const Placement kPlacements[] = {
    {"corner inset", 0.8f, 0.2f, 0.3f, 0.3f, 0, 0, {0, 0, 0, 0}, false, false, 1.0f, true},
    {"over the left edge", 0.05f, 0.5f, 0.4f, 0.5f, 0, 0, {0, 0, 0, 0}, false, false, 1.0f, true},
    {"over the right edge", 0.97f, 0.4f, 0.4f, 0.5f, 0, 0, {0, 0, 0, 0}, false, false, 0.7f, true},
    {"over the top edge", 0.5f, 0.02f, 0.5f, 0.3f, 0, 0, {0, 0, 0, 0}, false, false, 1.0f, true},
    {"over the bottom edge", 0.3f, 0.99f, 0.5f, 0.3f, 0, 0, {0, 0, 0, 0}, true, false, 1.0f, true},
    {"over a corner", 0.0f, 1.0f, 0.5f, 0.5f, 0, 0, {0, 0, 0, 0}, false, false, 1.0f, true},
    {"turned", 0.5f, 0.5f, 0.35f, 0.25f, 0, 30, {0, 0, 0, 0}, false, false, 1.0f, true},
    {"turned, partly outside", 0.9f, 0.1f, 0.5f, 0.4f, 0, -50, {0, 0, 0, 0}, false, false, 1.0f,
     true},
    {"a quarter turn of the source", 0.3f, 0.6f, 0.3f, 0.4f, 90, 0, {0, 0, 0, 0}, false, false,
     1.0f, true},
    {"three quarters and a turn", 0.6f, 0.3f, 0.3f, 0.2f, 270, 15, {0.1f, 0.0f, 0.2f, 0.0f}, true,
     false, 1.0f, true},
    {"cropped", 0.4f, 0.5f, 0.5f, 0.5f, 0, 0, {0.1f, 0.2f, 0.0f, 0.25f}, false, false, 1.0f, true},
    {"deinterlaced", 0.5f, 0.45f, 0.5f, 0.5f, 0, 0, {0, 0, 0, 0}, false, true, 1.0f, true},
    {"tiny", 0.31f, 0.77f, 0.02f, 0.03f, 0, 0, {0, 0, 0, 0}, false, false, 1.0f, true},
    {"wholly outside", 1.6f, 0.5f, 0.3f, 0.3f, 0, 0, {0, 0, 0, 0}, false, false, 1.0f, true},
    {"zoomed past the output", 0.5f, 0.5f, 1.5f, 1.5f, 0, 0, {0, 0, 0, 0}, false, false, 1.0f,
     false},
};

// Sets up the whole placement before a draw. The holder may be null, which the test without input
// relies on. A caller that wants one setting changed must change it after this call, as the view
// scale test does.
void place(TYXMatrixFilter* filter, const Placement& p, const TYXTextureHolder* holder,
           float bgAlpha) {
  filter->setOutputSize(kW, kH, 1.0f, 1.0f);
  filter->setInputTexture(holder);
  filter->setTranslation(p.x, p.y);
  filter->setScale(p.sx, p.sy);
  filter->setRotation(p.sourceDegrees, p.renderDegrees);
  filter->setCrop(p.crop[0], p.crop[1], p.crop[2], p.crop[3]);
  filter->setMirror(p.mirror ? 1 : 0, 0);
  filter->setDeinterlace(p.deinterlace);
  filter->setBgType(TYXMatrixFilter::kBgColor);
  // The colour stays non-zero even when bgAlpha is 0. The tests still expect zero bytes in all
  // four channels there, so a clear background must not leak its colour.
  filter->setBgColor(0.2f, 0.3f, 0.4f, bgAlpha);
  filter->setAlpha(p.alpha);
}

// The rectangle is x, y, width, height and its far sides are outside: {10, 5, 20, 30} holds x 10
// to 29 and y 5 to 34. A width or height of 0 holds no pixel.
bool inside(const int32_t* r, int x, int y) {
  return x >= r[0] && x < r[0] + r[2] && y >= r[1] && y < r[1] + r[3];
}

class PlacementBoundTest : public render_test::ShortcutsOnTest {
 protected:
  // The test's own textures go first, then the base fixture takes down what it set up, in the
  // reverse order of construction.
  void TearDown() override {
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    ShortcutsOnTest::TearDown();
  }

  // Result of one draw, copied out so that it outlives the filter and its texture. The bound means
  // something only when boundKnown is true; otherwise it stays at zeros, which must not be read as
  // an empty bound.
  struct Drawn {
    Bytes pixels;
    bool boundKnown = false;
    int32_t bound[4] = {0, 0, 0, 0};
  };
  // Draws one placement with a new filter, so no setting or bound carries over from the previous
  // draw. Callers compare two results that differ in the shortcuts switch alone.
  Drawn draw(const Placement& p, const TYXTextureHolder* holder, float bgAlpha, bool shortcuts) {
    // The switch is shared by the whole process, not held by the filter. It is set before the
    // filter is made and put back to true at the end, so a full-pass draw does not change later
    // ones.
    TYXRenderShortcuts::setEnabled(shortcuts);
    TYXMatrixFilter filter;
    place(&filter, p, holder, bgAlpha);
    Drawn d;
    const GLuint texture = filter.drawClip(false, nullptr, nullptr);
    EXPECT_NE(texture, 0u);
    // Pixels and bound are both taken before the framebuffer records are freed, since the texture
    // just drawn may not keep its contents after that.
    d.pixels = readTexture(texture);
    d.boundKnown = filter.drawnBound(d.bound);
    TYXFilterUtils::freeFboRecords();
    TYXRenderShortcuts::setEnabled(true);
    return d;
  }

  // Every placement over a clear background: bound known, the full pass
  // draws nothing outside it, the limited pass the same pixels.
  void checkPlacements(const TYXTextureHolder* holder) {
    for (const Placement& p : kPlacements) {
      SCOPED_TRACE(p.name);
      // A clear background makes the full pass its own reference: a pixel with a non-zero byte was
      // drawn by the picture.
      const Drawn full = draw(p, holder, 0.0f, false);
      EXPECT_FALSE(full.boundKnown) << "no bound without the shortcuts";
      const Drawn limited = draw(p, holder, 0.0f, true);
      ASSERT_TRUE(limited.boundKnown);
      const int32_t* r = limited.bound;
      if (p.partial) {
        // Compared as areas in 64 bits: a partial placement must have a bound of fewer than 64 *
        // 48 = 3072 pixels, or limiting the pass would gain nothing.
        EXPECT_LT(static_cast<int64_t>(r[2]) * r[3], static_cast<int64_t>(kW) * kH);
      }
      int drawnOutside = 0;
      int drawn = 0;
      int worst = 0;
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          const size_t i = (static_cast<size_t>(y) * kW + x) * 4;
          const bool clear = full.pixels[i] == 0 && full.pixels[i + 1] == 0 &&
                             full.pixels[i + 2] == 0 && full.pixels[i + 3] == 0;
          if (!clear) ++drawn;
          if (!clear && !inside(r, x, y)) ++drawnOutside;
          for (size_t c = 0; c < 4; ++c) {
            // Taken over the whole frame, not just the bound, so stale pixels that the limited
            // pass leaves outside its bound fail too. The bytes are widened to int to keep the
            // sign of the difference.
            worst = std::max(worst, std::abs(int(full.pixels[i + c]) - int(limited.pixels[i + c])));
          }
        }
      }
      EXPECT_EQ(drawnOutside, 0);
      // The plain program of an unturned placement may differ by rounding.
      EXPECT_LE(worst, 1);
      // Checks the bound in both directions: an empty one must go with a full pass that drew
      // nothing, as for the picture wholly outside, and a non-empty one with at least one drawn
      // pixel.
      if (TYXPixelBound::empty(r)) {
        EXPECT_EQ(drawn, 0);
      } else {
        EXPECT_GT(drawn, 0);
      }
    }
  }

  std::vector<GLuint> textures_;
};

TEST_F(PlacementBoundTest, RgbaPictureIsDrawnInsideItsBoundAlone) {
  const Bytes rgba = pattern(20, 14, 4, 1, 0);
  textures_.push_back(TYXFilterUtils::loadImageTextureFromRgba(rgba.data(), 20, 14));
  TYXTextureHolder holder = render_test::rgbaHolder(textures_.back(), 20, 14);
  checkPlacements(&holder);
}

TEST_F(PlacementBoundTest, YuvPictureIsDrawnInsideItsBoundAlone) {
  const Bytes y = pattern(24, 16, 1, 2, 0);
  // The chroma planes have half the luma's width and height, 12 by 8 for 24 by 16.
  const Bytes u = pattern(12, 8, 1, 3, 0);
  const Bytes v = pattern(12, 8, 1, 4, 0);
  const auto planes = TYXFilterUtils::loadYuvTexture(y.data(), u.data(), v.data(), 24, 16);
  textures_.insert(textures_.end(), planes.get(), planes.get() + 3);
  TYXTextureHolder holder;
  holder.format = 0;
  std::copy(planes.get(), planes.get() + 3, holder.textures);
  holder.width = 24;
  holder.height = 16;
  checkPlacements(&holder);
}

TEST_F(PlacementBoundTest, BackgroundAroundThePictureLeavesNoBound) {
  const Bytes rgba = pattern(20, 14, 4, 5, 255);
  textures_.push_back(TYXFilterUtils::loadImageTextureFromRgba(rgba.data(), 20, 14));
  TYXTextureHolder holder = render_test::rgbaHolder(textures_.back(), 20, 14);
  // Even the faintest background counts: 0.01 * 255 = 2.55 is stored as a non-zero alpha byte, so
  // the pixels around the inset are no longer clear and a bound would lose them.
  for (float bgAlpha : {1.0f, 0.5f, 0.01f}) {
    SCOPED_TRACE(bgAlpha);
    const Drawn d = draw(kPlacements[0], &holder, bgAlpha, true);
    EXPECT_FALSE(d.boundKnown);
    // The background shows in the corner away from the inset.
    EXPECT_NE(d.pixels[3], 0);
  }
  // A picture smaller than the view (a view scale below 1) is not bounded.
  TYXMatrixFilter filter;
  place(&filter, kPlacements[0], &holder, 0.0f);
  // Has to follow place(), which sets the view scale to 1. The background is clear here, so the
  // view scale is the one reason left for having no bound.
  filter.setOutputSize(kW, kH, 0.5f, 0.5f);
  ASSERT_NE(filter.drawClip(false, nullptr, nullptr), 0u);
  int32_t r[4];
  EXPECT_FALSE(filter.drawnBound(r));
}

// A picture that shows nothing has a bound that is known and empty, which differs from having no
// bound: the first says that nothing was drawn, the second that nothing can be said.
TEST_F(PlacementBoundTest, PictureWithoutAlphaOrInputIsClearEverywhere) {
  const Bytes rgba = pattern(20, 14, 4, 6, 255);
  textures_.push_back(TYXFilterUtils::loadImageTextureFromRgba(rgba.data(), 20, 14));
  TYXTextureHolder holder = render_test::rgbaHolder(textures_.back(), 20, 14);
  Placement unscaled = kPlacements[0];
  unscaled.sx = 0.0f;
  Placement transparent = kPlacements[0];
  transparent.alpha = 0.0f;
  for (const Placement& hidden : {unscaled, transparent}) {
    const Drawn none = draw(hidden, &holder, 0.0f, true);
    ASSERT_TRUE(none.boundKnown);
    EXPECT_TRUE(TYXPixelBound::empty(none.bound));
    EXPECT_EQ(none.pixels, Bytes(none.pixels.size(), 0));
  }
  const Drawn noInput = draw(kPlacements[0], nullptr, 0.0f, true);
  ASSERT_TRUE(noInput.boundKnown);
  EXPECT_TRUE(TYXPixelBound::empty(noInput.bound));
  EXPECT_EQ(noInput.pixels, Bytes(noInput.pixels.size(), 0));
}

// Pictures that only touch get bounds apart, so that they can be drawn
// together; each bound still holds every pixel its picture draws.
TEST_F(PlacementBoundTest, TouchingPicturesGetBoundsApart) {
  const Bytes rgba = pattern(16, 12, 4, 8, 255);
  textures_.push_back(TYXFilterUtils::loadImageTextureFromRgba(rgba.data(), 16, 12));
  TYXTextureHolder holder = render_test::rgbaHolder(textures_.back(), 16, 12);
  std::vector<std::array<int32_t, 4>> bounds;
  // The row index i / 2 is an integer division, so tiles 0 and 1 share the first row and tiles 2
  // and 3 the second. Tile 1 covers x 16 to 31 and y 0 to 11, tile 2 x 32 to 47 and y 12 to 23:
  // they meet at a corner.
  for (int i = 0; i < 4; ++i) {
    // 0.25 of the width each, side by side; rows of 12 pixels one above another.
    Placement p = {"tile", 0.125f + 0.25f * static_cast<float>(i), 0.125f + 0.25f * (i / 2),
                   0.25f, 0.25f, 0, 0, {0, 0, 0, 0}, false, false, 1.0f, true};
    const Drawn d = draw(p, &holder, 0.0f, true);
    ASSERT_TRUE(d.boundKnown);
    // Tested before the bound joins the list, or the tile would overlap itself.
    EXPECT_FALSE(TYXPixelBound::overlapsAny(d.bound, &bounds)) << "tile " << i;
    bounds.push_back({d.bound[0], d.bound[1], d.bound[2], d.bound[3]});
    // Exact sizes, 16 by 12: one pixel of margin for rounding would already reach into the
    // neighbouring tile.
    EXPECT_EQ(d.bound[2], kW / 4);
    EXPECT_EQ(d.bound[3], kH / 4);
  }
}

// An upper picture defined inside its bound alone, taking another path
// than the blend inside the bound, is cleared around it first.
TEST_F(PlacementBoundTest, UpperPictureIsClearedAroundItsBoundAndKeepsItsInside) {
  const GLuint above = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, kW, kH);
  TYXMixFilter mix;
  mix.initShader(kW, kH, 0);
  // An inner rectangle, one that touches three edges, one that runs past the output (x 50 to 79 is
  // cut at 63, y 40 to 69 at 47), and one without width, for which the whole picture must be
  // cleared.
  const int32_t rects[][4] = {{10, 5, 20, 30}, {0, 0, 7, kH}, {50, 40, 30, 30}, {kW, 0, 0, kH}};
  for (const auto& r : rects) {
    SCOPED_TRACE(testing::Message() << r[0] << "," << r[1] << " " << r[2] << "x" << r[3]);
    // The picture is refilled with an opaque colour for each rectangle, because the previous round
    // cleared part of it. Alpha 255 then marks a pixel that was kept.
    glBindFramebuffer(GL_FRAMEBUFFER, TYXFilterUtils::pooledFramebuffer(above, kW, kH));
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    mix.reset();
    mix.setAboveTexture(above, kW, kH, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
    ASSERT_TRUE(mix.clearAboveOutside(r));
    const Bytes pixels = readTexture(above);
    int wrong = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const uint8_t* px = &pixels[(static_cast<size_t>(y) * kW + x) * 4];
        const bool kept = inside(r, x, y);
        if (kept != (px[3] == 255) || (!kept && (px[0] | px[1] | px[2] | px[3]) != 0)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  // The clear colour is state of the shared context, so it goes back to GL's default for the tests
  // that follow.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // A texture of its own is not a pooled target: nothing to clear.
  const Bytes rgba = pattern(8, 8, 4, 7, 255);
  textures_.push_back(TYXFilterUtils::loadImageTextureFromRgba(rgba.data(), 8, 8));
  mix.reset();
  mix.setAboveTexture(textures_.back(), kW, kH, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
  EXPECT_FALSE(mix.clearAboveOutside(rects[0]));
}

}  // namespace
