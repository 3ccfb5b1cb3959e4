// The one-to-one pass of an opaque YUV picture gives, to the byte, the
// pixels of the placement's plain program it stands in for, and every draw
// it cannot stand in for keeps to the general placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "api/tyx_clip.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_main_clip_pass.h"
#include "module/render/filters/tyx_matrix_filter.h"
#include "module/render/tyx_render_shortcuts.h"
#include "render_test_util.h"
#include "texture_holders.h"
#include "shortcuts_test_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readTexture(GLuint texture, int w, int h) {
  return render_test::readTextureThroughFramebuffer(texture, w, h);
}

// One plane of w x h: a diagonal ramp over the limited range's edges and
// beyond, or noise over all 256 values.
Bytes plane(int w, int h, bool noise, unsigned seed) {
  Bytes out(static_cast<size_t>(w) * h);
  // A fixed seed makes the noise the same on each run, so a failing pixel can be reproduced.
  std::mt19937 random(seed);
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      // The divisors are kept at 1 or more for planes one pixel wide or high. In a 13 x 7 plane
      // the first row climbs from 0 to 255, and the last pixel is (255 + 97) % 256 = 96, so the
      // ramp wraps round.
      const int ramp = (col * 255 / std::max(1, w - 1) + row * 97 / std::max(1, h - 1)) % 256;
      out[static_cast<size_t>(row) * w + col] =
          static_cast<uint8_t>(noise ? random() % 256 : ramp);
    }
  }
  return out;
}

// Three planes uploaded as the decoder's pictures are.
struct YuvPicture {
  // The seeds differ so that noise planes differ from each other. A ramp ignores its seed, which
  // makes the U and V planes of a ramp picture identical.
  YuvPicture(int w, int h, bool noise) {
    const int cw = TYXFilterUtils::chromaSize(w);
    const int ch = TYXFilterUtils::chromaSize(h);
    const Bytes y = plane(w, h, noise, 1);
    const Bytes u = plane(cw, ch, noise, 2);
    const Bytes v = plane(cw, ch, noise, 3);
    auto planes = TYXFilterUtils::loadYuvTexture(y.data(), u.data(), v.data(), w, h);
    holder.format = 0;
    // The holder keeps the three texture names, and the destructor deletes them from there.
    std::copy(planes.get(), planes.get() + 3, holder.textures);
    holder.width = w;
    holder.height = h;
  }
  // One object has to own the names, so the tests hand on the holder by reference or pointer and
  // do not copy the picture. The GL context must still be current here.
  ~YuvPicture() { glDeleteTextures(3, holder.textures); }
  TYXTextureHolder holder;
};

// The placement of a clip of the output's size on the whole frame.
struct Draw {
  // The defaults describe the placement the one-to-one pass accepts: centred, unscaled, unrotated
  // and opaque. A test changes a field to step outside it.
  float x = 0.5f, y = 0.5f, sx = 1.0f, sy = 1.0f;
  float sourceDegrees = 0.0f, renderDegrees = 0.0f;
  float alpha = 1.0f;
  // Does not affect the choice of pass: the opaque picture covers the background, so 1 and 0 are
  // both expected to take it.
  float bgAlpha = 1.0f;
  bool keyframeMotion = false;
  bool deinterlace = false;
  // Only the left edge can be cropped here; draw() passes 0 for the other three.
  float cropLeft = 0.0f;
  float viewScale = 1.0f;
};

class MainClipPassTest : public render_test::ShortcutsOnTest {
 protected:

  // Draws `d` of `holder` over an output of w x h; the picture read back,
  // and whether the one-to-one pass drew it.
  Bytes draw(const Draw& d, const TYXTextureHolder& holder, int w, int h, bool* mainClip) {
    // A new filter for each draw, so no setting or program choice carries over from the one
    // before.
    TYXMatrixFilter filter;
    filter.setOutputSize(w, h, d.viewScale, d.viewScale);
    filter.setInputTexture(&holder);
    filter.setJsonAnima(d.keyframeMotion);
    filter.setTranslation(d.x, d.y);
    filter.setScale(d.sx, d.sy);
    filter.setRotation(d.sourceDegrees, d.renderDegrees);
    filter.setCrop(d.cropLeft, 0.0f, 0.0f, 0.0f);
    filter.setMirror(0, 0);
    filter.setDeinterlace(d.deinterlace);
    filter.setBgType(TYXMatrixFilter::kBgColor);
    filter.setBgColor(0.1f, 0.2f, 0.3f, d.bgAlpha);
    filter.setAlpha(d.alpha);
    // What a frame asks before any draw says what the draw does.
    const bool expected = filter.placesMainClipOnly();
    // The motion flag goes in twice, through setJsonAnima above and as an argument here, and the
    // two have to agree.
    const GLuint texture = filter.drawClip(d.keyframeMotion, nullptr, nullptr);
    EXPECT_NE(texture, 0u);
    *mainClip = filter.drewMainClipPass();
    // The forecast must match the draw in both directions, for accepted and refused placements,
    // and each call of this helper checks it.
    EXPECT_EQ(expected, *mainClip);
    // The filter shows its full program again once the draw is done.
    Bytes out = readTexture(texture, w, h);
    // Comes after the read: the pixels are in memory by now and no longer depend on the filter's
    // render target.
    TYXFilterUtils::freeFboRecords();
    return out;
  }
};

TEST_F(MainClipPassTest, GivesThePlainPlacementsBytesForGradientsAndNoiseAtOddSizes) {
  const struct {
    int w, h;
    bool noise;
  } pictures[] = {{16, 8, false}, {13, 7, false}, {13, 7, true}, {31, 17, true}, {1, 1, true}};
  // Each picture is drawn three ways, by the pass, by the plain program and by the full program,
  // and the bytes must be equal without tolerance. The odd sizes test chroma planes that do not
  // divide evenly, and 1 x 1 is the smallest picture possible.
  for (const auto& p : pictures) {
    SCOPED_TRACE(testing::Message() << p.w << "x" << p.h << (p.noise ? " noise" : " ramp"));
    YuvPicture picture(p.w, p.h, p.noise);
    for (const float bgAlpha : {1.0f, 0.0f}) {
      Draw d;
      d.bgAlpha = bgAlpha;
      bool mainClip = false;
      const Bytes pass = draw(d, picture.holder, p.w, p.h, &mainClip);
      EXPECT_TRUE(mainClip);
      // Keyframe motion with an unmoved, unscaled picture is the same
      // placement, drawn by the plain program.
      d.keyframeMotion = true;
      // The same Draw is reused with one flag changed, so a difference in bytes can only come from
      // the program that drew it.
      const Bytes plain = draw(d, picture.holder, p.w, p.h, &mainClip);
      EXPECT_FALSE(mainClip);
      EXPECT_EQ(pass, plain);
      // Without the shortcuts: the full program, sampling linearly.
      d.keyframeMotion = false;
      TYXRenderShortcuts::setEnabled(false);
      const Bytes full = draw(d, picture.holder, p.w, p.h, &mainClip);
      // Switched back on before the checks, because the next round expects the pass to be taken
      // again.
      TYXRenderShortcuts::setEnabled(true);
      EXPECT_FALSE(mainClip);
      EXPECT_EQ(pass, full);
      // Alpha is each fourth byte, from offset 3. It must be 255 even when the background's alpha
      // is 0. The assertion stops at the first bad pixel instead of reporting them all.
      for (size_t i = 3; i < pass.size(); i += 4) ASSERT_EQ(pass[i], 255) << "pixel " << i / 4;
    }
  }
}

TEST_F(MainClipPassTest, EveryOtherPlacementFallsBackToTheGeneralOne) {
  constexpr int kW = 13;
  constexpr int kH = 7;
  YuvPicture picture(kW, kH, true);
  // One column wider than the output, so only the size rules it out.
  YuvPicture larger(kW + 1, kH, true);
  // Each case departs from the defaults in one respect. The offsets are fractions of the frame: 1
  // / 13 of the width is one pixel, the smallest whole shift.
  const struct {
    const char* name;
    Draw d;
    const TYXTextureHolder* holder;
  } cases[] = {
      {"scaled", [] { Draw d; d.sx = d.sy = 1.01f; return d; }(), &picture.holder},
      {"offset by a pixel", [] { Draw d; d.x = 0.5f + 1.0f / kW; return d; }(), &picture.holder},
      {"offset by a row", [] { Draw d; d.y = 0.5f - 1.0f / kH; return d; }(), &picture.holder},
      {"rotated", [] { Draw d; d.renderDegrees = 30.0f; return d; }(), &picture.holder},
      {"turned half", [] { Draw d; d.sourceDegrees = 180.0f; return d; }(), &picture.holder},
      {"translucent", [] { Draw d; d.alpha = 0.99f; return d; }(), &picture.holder},
      {"alpha above 1", [] { Draw d; d.alpha = 1.5f; return d; }(), &picture.holder},
      {"keyframe motion", [] { Draw d; d.keyframeMotion = true; return d; }(), &picture.holder},
      {"deinterlaced", [] { Draw d; d.deinterlace = true; return d; }(), &picture.holder},
      {"cropped", [] { Draw d; d.cropLeft = 0.1f; return d; }(), &picture.holder},
      {"smaller view", [] { Draw d; d.viewScale = 0.5f; return d; }(), &picture.holder},
      {"picture wider than the frame", Draw{}, &larger.holder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the opposite of the expected answer, so a value that is never written fails the
    // check.
    bool mainClip = true;
    draw(c.d, *c.holder, kW, kH, &mainClip);
    EXPECT_FALSE(mainClip);
  }
  bool mainClip = false;
  // The control: the same picture with the default placement does take the pass, so the refusals
  // above come from the changed field and not from the picture.
  draw(Draw{}, picture.holder, kW, kH, &mainClip);
  EXPECT_TRUE(mainClip);
}

TEST_F(MainClipPassTest, RgbPicturesAndShortcutsOffKeepTheGeneralPlacement) {
  constexpr int kW = 9;
  constexpr int kH = 5;
  const Bytes rgba(static_cast<size_t>(kW) * kH * 4, 200);
  const GLuint texture = TYXFilterUtils::loadImageTextureFromRgba(rgba.data(), kW, kH);
  TYXTextureHolder holder = render_test::rgbaHolder(texture, kW, kH);
  bool mainClip = true;
  draw(Draw{}, holder, kW, kH, &mainClip);
  EXPECT_FALSE(mainClip);
  glDeleteTextures(1, &texture);

  YuvPicture picture(kW, kH, false);
  // Size and placement match the output and the picture is YUV, so the switch alone is what
  // refuses the pass.
  TYXRenderShortcuts::setEnabled(false);
  mainClip = true;
  draw(Draw{}, picture.holder, kW, kH, &mainClip);
  EXPECT_FALSE(mainClip);
}

// fits() decides from the values in the Case alone, so this test draws nothing and uses no
// fixture.
TEST(MainClipPassCase, FitsOnlyAnOpaqueOneToOneYuvPictureWithNothingElse) {
  // alphaPicture, background and keyframeMotion are not set here; the check that `fitting` fits
  // relies on them starting out false.
  TYXMainClipPass::Case fitting;
  fitting.yuv = true;
  fitting.hasInput = true;
  fitting.plainPlacement = true;
  fitting.oneToOne = true;
  fitting.alpha = 1.0f;
  EXPECT_TRUE(TYXMainClipPass::fits(fitting));
  const struct {
    const char* name;
    // A plain function pointer is enough, since the lambdas capture nothing.
    void (*change)(TYXMainClipPass::Case*);
  } breaking[] = {
      {"rgb", [](TYXMainClipPass::Case* c) { c->yuv = false; }},
      {"no picture", [](TYXMainClipPass::Case* c) { c->hasInput = false; }},
      {"general placement", [](TYXMainClipPass::Case* c) { c->plainPlacement = false; }},
      {"not one to one", [](TYXMainClipPass::Case* c) { c->oneToOne = false; }},
      {"alpha picture", [](TYXMainClipPass::Case* c) { c->alphaPicture = true; }},
      {"background picture", [](TYXMainClipPass::Case* c) { c->background = true; }},
      {"keyframe motion", [](TYXMainClipPass::Case* c) { c->keyframeMotion = true; }},
      {"clear", [](TYXMainClipPass::Case* c) { c->alpha = 0.0f; }},
  };
  for (const auto& b : breaking) {
    SCOPED_TRACE(b.name);
    // A fresh copy each time, so the changes do not add up and each condition is shown to refuse
    // the pass by itself.
    TYXMainClipPass::Case c = fitting;
    b.change(&c);
    EXPECT_FALSE(TYXMainClipPass::fits(c));
  }
}

}  // namespace
