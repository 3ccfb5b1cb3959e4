// The group's drawn bound: still layers draw nothing outside it, the normal
// mix over a lower picture blended inside it alone gives the full blend's
// pixels, and hosts that move their vertices in their shaders give none.
// Still layers drawn straight over a lower picture match the group mixed
// over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <memory>
#include <vector>

#include "api/tyx_clip.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_group_filter.h"
#include "module/render/filters/tyx_mix_filter.h"
#include "module/render/tyx_render_shortcuts.h"
#include "render_test_util.h"

namespace {

constexpr int kW = 64;
constexpr int kH = 48;
// The motion code given to the layers whose hosts the matrix places; the caption below uses 999,
// whose host moves its own vertices.
constexpr int32_t kStillCode = 10000;

using Bytes = std::vector<uint8_t>;

Bytes readTexture(GLuint texture, int w, int h) {
  return render_test::readTextureThroughFramebuffer(texture, w, h);
}

// Premultiplied RGBA with a different value in most pixels; `alpha` 255
// makes it opaque.
Bytes pattern(int w, int h, int seed, uint8_t alpha) {
  Bytes out(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < out.size(); i += 4) {
    // An alpha of 0 asks for a varying one between 40 and 255: 40 for the first pixel, 53 for the
    // second. It never reaches 0, so no picture pixel is mistaken for an empty one.
    const uint8_t a = alpha != 0 ? alpha : static_cast<uint8_t>(40 + (i / 4 * 13) % 216);
    for (size_t c = 0; c < 3; ++c) {
      const uint32_t v = static_cast<uint32_t>((i * 37 + c * 71 + seed * 11) % 256);
      // Scaling by a / 255 keeps each colour at or below its alpha, as premultiplied blending
      // expects.
      out[i + c] = static_cast<uint8_t>(v * a / 255);
    }
    out[i + 3] = a;
  }
  return out;
}

// Centre, size and turn of a layer, with lengths as fractions of the output. The partly outside
// entry, centred at x 0.95 with width 0.6, runs from 0.65 to 1.25 and so past the edge.
struct Place {
  const char* name;
  float x, y, w, h, degrees;
  bool flipX;
};

const Place kPlaces[] = {
    {"caption strip", 0.5f, 0.8f, 0.47f, 0.11f, 0.0f, false},
    {"moved and shrunk", 0.3f, 0.35f, 0.4f, 0.5f, 0.0f, false},
    {"turned", 0.55f, 0.5f, 0.5f, 0.3f, 30.0f, false},
    {"partly outside", 0.95f, 0.1f, 0.6f, 0.5f, 0.0f, false},
    {"mirrored", 0.4f, 0.6f, 0.33f, 0.2f, 0.0f, true},
};

class GroupBoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TYXFilterUtils::freeFboRecords();
    // A process-wide switch, set here so that an earlier test cannot leave it off.
    TYXRenderShortcuts::setEnabled(true);
  }
  void TearDown() override {
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    TYXFilterUtils::freeFboRecords();
  }
  GLuint texture(int w, int h, int seed, uint8_t alpha) {
    const Bytes bytes = pattern(w, h, seed, alpha);
    textures_.push_back(TYXFilterUtils::loadImageTextureFromRgba(bytes.data(), w, h));
    return textures_.back();
  }
  // Returns a pointer into storage the fixture owns. Each info is its own heap object, so the
  // pointer stays good when infos_ grows.
  TYXRenderInfo* layer(int32_t id, int32_t code, GLuint tex, const Place& p) {
    infos_.emplace_back(new TYXRenderInfo);
    TYXRenderInfo* info = infos_.back().get();
    info->m_id = id;
    info->motionType = code;
    info->m_textureId = static_cast<int32_t>(tex);
    info->changed = 1;
    info->renderRect[0] = p.x;
    info->renderRect[1] = p.y;
    info->renderRect[2] = p.w;
    info->renderRect[3] = p.h;
    info->renderRotation = p.degrees;
    info->flipX = p.flipX ? 1 : 0;
    return info;
  }
  // The hosts of `layers` made and timed, ready to draw.
  static void prepare(TYXGroupFilter* group, const std::list<TYXRenderInfo*>& layers) {
    // Size and layers go in before the programs are made, and the time is set last. Drawing is
    // left to the caller, which picks Draw or DrawOnto.
    group->setOutputSize(kW, kH, 1.0f, 1.0f);
    group->SetRenderInfo(layers);
    group->createPrograms();
    group->updateMotionTime(0, 0, 4000);
  }
  // The normal mix of two unmoved pictures of the output size as the blend
  // over the lower one, inside `bound` when given.
  static GLuint overBelow(GLuint above, GLuint below, const int32_t* bound) {
    // Blends into the framebuffer of below and returns that same texture, so the lower picture is
    // changed and has to be drawn again for another comparison.
    TYXMixFilter mix;
    mix.initShader(kW, kH, 0);
    mix.reset();
    mix.setAboveTexture(above, kW, kH, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
    mix.setBelowTexture(below, kW, kH, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
    mix.setIntensity(1.0f, 1);
    if (bound != nullptr) mix.setAboveBound(bound);
    return mix.drawOverBelow();
  }
  static GLuint draw(TYXGroupFilter* group, const std::list<TYXRenderInfo*>& layers) {
    prepare(group, layers);
    return group->Draw();
  }

  std::vector<std::unique_ptr<TYXRenderInfo>> infos_;
  std::vector<GLuint> textures_;
};

TEST_F(GroupBoundTest, StillLayersDrawNothingOutsideTheBound) {
  const GLuint picture = texture(30, 20, 1, 255);
  for (const Place& p : kPlaces) {
    SCOPED_TRACE(p.name);
    TYXGroupFilter group;
    const GLuint out = draw(&group, {layer(1, kStillCode, picture, p)});
    ASSERT_NE(out, kTYXNothingToDraw);
    // Left, first row, width and height in pixels.
    int32_t r[4] = {0, 0, 0, 0};
    ASSERT_TRUE(group.drawnBound(r));
    // A bound of the whole output would pass the pixel loop without proving anything. The caption
    // strip, 0.47 by 0.11 of 64x48, is about 30 by 5 pixels.
    EXPECT_LT(static_cast<int64_t>(r[2]) * r[3], static_cast<int64_t>(kW) * kH);
    const Bytes pixels = readTexture(out, kW, kH);
    int drawn = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const uint8_t* px = &pixels[(static_cast<size_t>(y) * kW + x) * 4];
        if (px[0] == 0 && px[1] == 0 && px[2] == 0 && px[3] == 0) continue;
        ++drawn;
        EXPECT_TRUE(x >= r[0] && x < r[0] + r[2] && y >= r[1] && y < r[1] + r[3])
            << "pixel " << x << "," << y;
      }
    }
    // Guards against an empty picture, for which the loop would find nothing to check.
    EXPECT_GT(drawn, 0);
    TYXFilterUtils::freeFboRecords();
  }
}

TEST_F(GroupBoundTest, BoundOfSeveralLayersCoversThemAll) {
  const GLuint picture = texture(30, 20, 2, 0);
  TYXGroupFilter group;
  // Neither layer covers the other, so a bound taken from just one of them would leave drawn
  // pixels outside.
  const GLuint out = draw(&group, {layer(1, kStillCode, picture, kPlaces[1]),
                                   layer(2, kStillCode, picture, kPlaces[2])});
  int32_t r[4] = {0, 0, 0, 0};
  ASSERT_TRUE(group.drawnBound(r));
  const Bytes pixels = readTexture(out, kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const uint8_t* px = &pixels[(static_cast<size_t>(y) * kW + x) * 4];
      if (px[0] == 0 && px[1] == 0 && px[2] == 0 && px[3] == 0) continue;
      EXPECT_TRUE(x >= r[0] && x < r[0] + r[2] && y >= r[1] && y < r[1] + r[3])
          << "pixel " << x << "," << y;
    }
  }
}

TEST_F(GroupBoundTest, HostsThatPlaceTheirOwnVerticesGiveNoBound) {
  const GLuint picture = texture(30, 20, 3, 255);
  // The still code is replaced by one whose host moves vertices in its shader, so its rect says
  // nothing sure about where pixels land.
  TYXRenderInfo* caption = layer(1, 999, picture, kPlaces[0]);
  caption->wordIndices.reset(new int32_t[3]{1, 1, 0});
  caption->wordRects.reset(new float[4]{0, 0, 1, 1});
  caption->m_motionTimes.reset(new int32_t[4]{400, 0, 2000, 0});
  TYXGroupFilter group;
  // Draws first, so the missing bound comes from the kind of host and not from a group that has
  // not drawn.
  ASSERT_NE(draw(&group, {caption}), kTYXNothingToDraw);
  int32_t r[4] = {0, 0, 0, 0};
  EXPECT_FALSE(group.drawnBound(r));
  // A still layer next to it does not make the group's bound known.
  TYXGroupFilter mixed;
  ASSERT_NE(draw(&mixed, {layer(2, kStillCode, picture, kPlaces[1]), caption}), kTYXNothingToDraw);
  EXPECT_FALSE(mixed.drawnBound(r));
  EXPECT_FALSE(group.hostsPlacedByMatrix());
  EXPECT_FALSE(mixed.hostsPlacedByMatrix());
}

TEST_F(GroupBoundTest, BlendInsideTheBoundIsTheFullBlendOverTheLowerPicture) {
  const GLuint lowerPicture = texture(kW, kH, 4, 0);
  const GLuint upperPicture = texture(30, 20, 5, 0);
  const Place whole = {"whole", 0.5f, 0.5f, 1.0f, 1.0f, 0.0f, false};
  for (const Place& p : kPlaces) {
    SCOPED_TRACE(p.name);
    TYXRenderInfo* lowerLayer = layer(1, kStillCode, lowerPicture, whole);
    TYXRenderInfo* upperLayer = layer(2, kStillCode, upperPicture, p);
    Bytes result[2];
    for (int clipped = 0; clipped < 2; ++clipped) {
      TYXGroupFilter lowerGroup, upperGroup;
      // Both rounds share these infos but use new groups, so the mark is raised again to start
      // each round alike.
      lowerLayer->changed = 1;
      upperLayer->changed = 1;
      // Drawn anew each round, because the blend writes into it.
      const GLuint below = draw(&lowerGroup, {lowerLayer});
      const GLuint above = draw(&upperGroup, {upperLayer});
      int32_t r[4] = {0, 0, 0, 0};
      ASSERT_TRUE(upperGroup.drawnBound(r));
      const GLuint over = overBelow(above, below, clipped == 1 ? r : nullptr);
      ASSERT_EQ(over, below);
      result[clipped] = readTexture(over, kW, kH);
      // Comes after the readback: a freed record may be handed to the next request and
      // overwritten.
      TYXFilterUtils::freeFboRecords();
    }
    // Must match exactly: outside the bound the upper picture is clear, and a clear premultiplied
    // pixel leaves the lower one as it was.
    EXPECT_EQ(result[0], result[1]);
  }
}

// Layers drawn straight over the lower picture give the pixels of the
// group's own picture mixed over it, within rounding: two see-through
// layers that overlap, at every placement.
TEST_F(GroupBoundTest, LayersDrawnOverTheLowerPictureAreTheGroupMixedOverIt) {
  const GLuint lowerPicture = texture(kW, kH, 6, 255);
  const GLuint firstPicture = texture(30, 20, 7, 0);
  const GLuint secondPicture = texture(24, 18, 8, 0);
  const Place whole = {"whole", 0.5f, 0.5f, 1.0f, 1.0f, 0.0f, false};
  const Place nearby = {"nearby", 0.45f, 0.55f, 0.5f, 0.4f, 10.0f, false};
  for (const Place& p : kPlaces) {
    SCOPED_TRACE(p.name);
    TYXRenderInfo* lowerLayer = layer(1, kStillCode, lowerPicture, whole);
    TYXRenderInfo* first = layer(2, kStillCode, firstPicture, p);
    TYXRenderInfo* second = layer(3, kStillCode, secondPicture, nearby);
    Bytes result[2];
    for (int onto = 0; onto < 2; ++onto) {
      TYXGroupFilter lowerGroup, upperGroup;
      for (TYXRenderInfo* info : {lowerLayer, first, second}) info->changed = 1;
      const GLuint below = draw(&lowerGroup, {lowerLayer});
      prepare(&upperGroup, {first, second});
      ASSERT_TRUE(upperGroup.hostsPlacedByMatrix());
      GLuint over = 0;
      // Round 1 draws the layers straight into the lower framebuffer; round 0 first builds the
      // group's own picture and then mixes it.
      if (onto == 1) {
        over = upperGroup.DrawOnto(below);
      } else {
        over = overBelow(upperGroup.Draw(), below, nullptr);
      }
      ASSERT_EQ(over, below);
      result[onto] = readTexture(over, kW, kH);
      TYXFilterUtils::freeFboRecords();
    }
    int worst = 0;
    for (size_t i = 0; i < result[0].size(); ++i) {
      worst = std::max(worst, std::abs(int(result[0][i]) - int(result[1][i])));
    }
    // One step of 255 is allowed, because the routes round to 8 bits at different points: after
    // each layer over the lower picture, or in the group's picture and again in the mix.
    EXPECT_LE(worst, 1);
  }
}

TEST_F(GroupBoundTest, DrawingOntoNeedsAPooledPictureOfTheOutputSizeAndAHost) {
  const GLuint picture = texture(30, 20, 9, 255);
  TYXGroupFilter group;
  prepare(&group, {layer(1, kStillCode, picture, kPlaces[0])});
  // An upload of its own is not a pooled framebuffer.
  EXPECT_EQ(group.DrawOnto(picture), 0u);
  const GLuint smaller = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, kW / 2, kH / 2);
  // Half the output size: pooled, yet still refused with 0.
  EXPECT_EQ(group.DrawOnto(smaller), 0u);
  const GLuint lower = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, kW, kH);
  EXPECT_EQ(group.DrawOnto(lower), lower);
  TYXGroupFilter empty;
  empty.setOutputSize(kW, kH, 1.0f, 1.0f);
  // The target is usable and only the hosts are missing, which gives the nothing-to-draw value
  // instead of 0.
  EXPECT_EQ(empty.DrawOnto(lower), kTYXNothingToDraw);
}

}  // namespace
