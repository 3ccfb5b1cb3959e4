// Each shortcut of the render passes gives the pixels of the full path
// within 1/255: the placement's plain program, the mix that hands an opaque
// upper picture on, the normal mix as a blend over the lower picture or of
// the background colour under the upper one, and the read-back without the
// output pass, and the cross-fade blended over the lower picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/tyx_clip.h"
#include "module/render/filters/transition/tyx_transition_filter.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_matrix_filter.h"
#include "module/render/filters/tyx_mix_filter.h"
#include "module/render/filters/tyx_render_output.h"
#include "module/render/tyx_render_shortcuts.h"
#include "render_test_util.h"
#include "texture_holders.h"
#include "shortcuts_test_fixture.h"

namespace {

// Width and height differ, so swapping them shows up, and both are even, so the half-size chroma
// planes are a whole 6 by 4.
constexpr int kW = 12;
constexpr int kH = 8;

using Bytes = std::vector<uint8_t>;

// Reads through a framebuffer and not with glGetTexImage, so the texture bound to the active unit
// stays as it was.
Bytes readTexture(GLuint texture, int w, int h) {
  return render_test::readTextureThroughFramebuffer(texture, w, h);
}

// Gives the largest difference of any one byte, alpha included. Buffers of different sizes fail
// the check, and the loop then stops at the shorter one.
int worstDifference(const Bytes& a, const Bytes& b) {
  EXPECT_EQ(a.size(), b.size());
  int worst = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    worst = std::max(worst, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
  }
  return worst;
}

using render_test::pattern;

// One set of values for place(). With x and y at 0.5 and both scales at 1 the picture fills the
// output. bgAlpha belongs to the background colour and alpha to the clip, so the two can be varied
// apart.
struct Placement {
  const char* name;
  float x, y, sx, sy;
  float sourceDegrees, renderDegrees;
  float crop[4];
  bool mirror, deinterlace;
  float bgAlpha;
  float alpha;
};

// Later tests pick rows 0, 1, 3 and 5 by index, so those rows must keep their places and their
// character: 1 is opaque but smaller than the output, 3 has a clear background, 5 is turned. New
// rows belong at the end.
const Placement kPlacements[] = {
    {"whole output", 0.5f, 0.5f, 1.0f, 1.0f, 0, 0, {0, 0, 0, 0}, false, false, 1.0f, 1.0f},
    {"shrunk and moved", 0.4f, 0.6f, 0.5f, 0.75f, 0, 0, {0, 0, 0, 0}, false, false, 1.0f, 1.0f},
    {"zoomed in", 0.5f, 0.5f, 1.6f, 1.6f, 0, 0, {0, 0, 0, 0}, false, false, 1.0f, 0.5f},
    {"clear background", 0.45f, 0.5f, 0.7f, 0.7f, 0, 0, {0, 0, 0, 0}, false, false, 0.0f, 0.8f},
    {"a whole turn", 0.5f, 0.5f, 0.8f, 0.8f, 360, 0, {0, 0, 0, 0}, false, false, 1.0f, 1.0f},
    {"turned", 0.5f, 0.5f, 0.8f, 0.8f, 0, 30, {0, 0, 0, 0}, false, false, 1.0f, 1.0f},
    {"cropped", 0.5f, 0.5f, 1.0f, 1.0f, 0, 0, {0.1f, 0.2f, 0.0f, 0.25f}, false, false, 1.0f, 1.0f},
    {"mirrored", 0.5f, 0.5f, 1.0f, 1.0f, 0, 0, {0, 0, 0, 0}, true, false, 1.0f, 1.0f},
    {"deinterlaced", 0.5f, 0.5f, 1.0f, 1.0f, 0, 0, {0, 0, 0, 0}, false, true, 1.0f, 1.0f},
};

// Writes every value a Placement carries and sets the view scale back to 1, so a filter can be
// placed again without keeping anything from the row before.
void place(TYXMatrixFilter* filter, const Placement& p, const TYXTextureHolder* holder) {
  filter->setOutputSize(kW, kH, 1.0f, 1.0f);
  filter->setInputTexture(holder);
  filter->setTranslation(p.x, p.y);
  filter->setScale(p.sx, p.sy);
  filter->setRotation(p.sourceDegrees, p.renderDegrees);
  filter->setCrop(p.crop[0], p.crop[1], p.crop[2], p.crop[3]);
  filter->setMirror(p.mirror ? 1 : 0, 0);
  filter->setDeinterlace(p.deinterlace);
  filter->setBgType(TYXMatrixFilter::kBgColor);
  filter->setBgColor(0.2f, 0.3f, 0.4f, p.bgAlpha);
  filter->setAlpha(p.alpha);
}

// drawPlaced leaves the shortcut switch at the value it was given. The tests draw the full version
// first and the plain one second, which ends each round with the shortcuts on.
class ShortcutPixelsTest : public render_test::ShortcutsOnTest {
 protected:

  // The placed picture read back, with or without the shortcuts.
  Bytes drawPlaced(const Placement& p, const TYXTextureHolder* holder, bool shortcuts) {
    // The switch is set before the filter is built, so its construction and its draw see the same
    // setting.
    TYXRenderShortcuts::setEnabled(shortcuts);
    TYXMatrixFilter filter;
    place(&filter, p, holder);
    const GLuint texture = filter.drawClip(false, nullptr, nullptr);
    EXPECT_NE(texture, 0u);
    // The bytes are copied out before the pool's records are freed; after that the texture must
    // not be read any more.
    const Bytes out = readTexture(texture, kW, kH);
    TYXFilterUtils::freeFboRecords();
    return out;
  }
};

TEST_F(ShortcutPixelsTest, PlainPlacementProgramDrawsTheFullProgramsPixelsForYuv) {
  const Bytes y = pattern(kW, kH, 1, 1);
  // The chroma planes have half the width and height, 24 bytes each against 96 for the luma plane.
  // Each plane has its own seed, so planes bound in the wrong order would change the picture.
  const Bytes u = pattern(kW / 2, kH / 2, 1, 2);
  const Bytes v = pattern(kW / 2, kH / 2, 1, 3);
  const auto planes = TYXFilterUtils::loadYuvTexture(y.data(), u.data(), v.data(), kW, kH);
  TYXTextureHolder holder;
  holder.format = 0;
  std::copy(planes.get(), planes.get() + 3, holder.textures);
  holder.width = kW;
  holder.height = kH;
  for (const Placement& p : kPlacements) {
    SCOPED_TRACE(p.name);
    const Bytes full = drawPlaced(p, &holder, false);
    const Bytes plain = drawPlaced(p, &holder, true);
    // One step of 255 is allowed, because two programs may round the same colour differently.
    EXPECT_LE(worstDifference(plain, full), 1);
  }
  glDeleteTextures(3, planes.get());
}

TEST_F(ShortcutPixelsTest, PlainPlacementProgramDrawsTheFullProgramsPixelsForRgbaAndBgra) {
  const Bytes rgba = pattern(kW, kH, 4, 4);
  const GLuint texture = TYXFilterUtils::loadImageTextureFromRgba(rgba.data(), kW, kH);
  // Both formats read the same uploaded bytes. The two paths are compared only with each other, so
  // the bytes need not really be in the second format's channel order.
  for (int format : {2, 1}) {
    TYXTextureHolder holder;
    holder.format = format;
    holder.textures[0] = texture;
    holder.width = kW;
    holder.height = kH;
    for (const Placement& p : kPlacements) {
      SCOPED_TRACE(testing::Message() << p.name << " format " << format);
      const Bytes full = drawPlaced(p, &holder, false);
      const Bytes plain = drawPlaced(p, &holder, true);
      EXPECT_LE(worstDifference(plain, full), 1);
    }
  }
  glDeleteTextures(1, &texture);
}

TEST_F(ShortcutPixelsTest, PlacementKeepsShowingItsFullProgramOutsideTheDraw) {
  const Bytes rgba = pattern(kW, kH, 4, 5);
  const GLuint texture = TYXFilterUtils::loadImageTextureFromRgba(rgba.data(), kW, kH);
  TYXTextureHolder holder = render_test::rgbaHolder(texture, kW, kH);
  TYXMatrixFilter filter;
  place(&filter, kPlacements[0], &holder);
  // Noted before any draw. Whatever program a draw uses inside, getProgram must give this one
  // again afterwards, both for the whole output and for the turned placement.
  const GLuint program = filter.getProgram();
  ASSERT_NE(program, 0u);
  filter.drawClip(false, nullptr, nullptr);
  EXPECT_EQ(filter.getProgram(), program);
  place(&filter, kPlacements[5], &holder);
  filter.drawClip(false, nullptr, nullptr);
  EXPECT_EQ(filter.getProgram(), program);
  glDeleteTextures(1, &texture);
}

TEST_F(ShortcutPixelsTest, PlacementTellsWhenItsPictureIsOpaque) {
  const Bytes rgba = pattern(kW, kH, 4, 6);
  const GLuint texture = TYXFilterUtils::loadImageTextureFromRgba(rgba.data(), kW, kH);
  TYXTextureHolder holder = render_test::rgbaHolder(texture, kW, kH);
  // The placement is row 1, half as wide as the output, so background shows around the clip. A
  // clip alpha of 0.5 still leaves an opaque picture over a background alpha of 1 or more, while a
  // clip alpha of 1.5 rules it out even over 255.
  const struct {
    const char* name;
    float bgAlpha, alpha;
    bool opaque;
  } cases[] = {{"opaque background", 1.0f, 1.0f, true},
               {"background alpha above 1", 255.0f, 0.5f, true},
               {"clear background", 0.0f, 1.0f, false},
               {"half background", 0.5f, 1.0f, false},
               {"clip alpha above 1", 255.0f, 1.5f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Placement p = kPlacements[1];
    p.bgAlpha = c.bgAlpha;
    p.alpha = c.alpha;
    TYXMatrixFilter filter;
    place(&filter, p, &holder);
    const GLuint placed = filter.drawClip(false, nullptr, nullptr);
    EXPECT_EQ(filter.drewOpaque(), c.opaque);
    // Only a claim of opacity is checked against the pixels, since the mix relies on it to skip
    // the background. Alpha is each fourth byte, so i starts at 3 and i / 4 is the pixel.
    if (filter.drewOpaque()) {
      const Bytes got = readTexture(placed, kW, kH);
      for (size_t i = 3; i < got.size(); i += 4) ASSERT_EQ(got[i], 255) << "pixel " << i / 4;
    }
    TYXFilterUtils::freeFboRecords();
  }
  glDeleteTextures(1, &texture);
}

// A cross-fade drawn as the partner's placement blended over the track's
// picture gives the fade pass's pixels, at every placement of the partner
// and at both ends; a placement whose quad does not cover the target, or a
// lower picture outside the pool, is drawn on its own.
TEST_F(ShortcutPixelsTest, CrossFadeBlendedOverTheLowerPictureIsTheFadePass) {
  const Bytes lowerRgba = pattern(kW, kH, 4, 11);
  const Bytes upperRgba = pattern(kW, kH, 4, 12);
  const GLuint lowerPicture = TYXFilterUtils::loadImageTextureFromRgba(lowerRgba.data(), kW, kH);
  const GLuint upperPicture = TYXFilterUtils::loadImageTextureFromRgba(upperRgba.data(), kW, kH);
  TYXTextureHolder lowerHolder, upperHolder;
  for (auto* h : {&lowerHolder, &upperHolder}) {
    h->format = 2;
    h->width = kW;
    h->height = kH;
  }
  lowerHolder.textures[0] = lowerPicture;
  upperHolder.textures[0] = upperPicture;
  TYXTransitionFilter fade;
  fade.initShader(kW, kH, 12);
  // The comparisons below hold only for a cross-fade, so the test stops here if transition 12 is
  // not one.
  ASSERT_TRUE(fade.isCrossFade());
  for (const Placement& p : kPlacements) {
    for (const float progress : {0.0f, 0.3f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << p.name << " at " << progress);
      TYXMatrixFilter lower, upper;
      place(&lower, kPlacements[1], &lowerHolder);
      place(&upper, p, &upperHolder);
      const GLuint before = lower.drawClip(false, nullptr, nullptr);
      const GLuint after = upper.drawClip(false, nullptr, nullptr);
      // This is the reference: both pictures are drawn on their own and joined by the fade pass.
      // Its bytes are copied before the records are freed and the pool is used again.
      const Bytes passed = readTexture(fade.processFrame(before, after, progress), kW, kH);
      TYXFilterUtils::freeFboRecords();
      place(&lower, kPlacements[1], &lowerHolder);
      place(&upper, p, &upperHolder);
      // The lower picture is drawn afresh, because the blend writes into it. mixWeight turns the
      // progress into the weight that the upper placement is blended with.
      const GLuint again = lower.drawClip(false, nullptr, nullptr);
      upper.setDrawOnto(again, fade.mixWeight(progress));
      // Getting the lower picture's own texture back is the sign that the blend took place. A new
      // texture would mean that the upper picture was drawn alone, and the comparison would say
      // nothing about the blend.
      ASSERT_EQ(upper.drawClip(false, nullptr, nullptr), again);
      EXPECT_LE(worstDifference(readTexture(again, kW, kH), passed), 1);
      TYXFilterUtils::freeFboRecords();
    }
  }
  TYXMatrixFilter upper;
  place(&upper, kPlacements[0], &upperHolder);
  // This has to follow place(), which sets the view scale to 1. At 0.5 the quad does not cover the
  // target, and the blend must be refused.
  upper.setOutputSize(kW, kH, 0.5f, 0.5f);
  const GLuint lowerInPool = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, kW, kH);
  upper.setDrawOnto(lowerInPool, 0.5f);
  EXPECT_NE(upper.drawClip(false, nullptr, nullptr), lowerInPool);
  // Placing again brings the view scale back to 1, so the uploaded lower picture, which is not in
  // the pool, is the only reason left to refuse.
  place(&upper, kPlacements[0], &upperHolder);
  upper.setDrawOnto(lowerPicture, 0.5f);
  EXPECT_NE(upper.drawClip(false, nullptr, nullptr), lowerPicture);
  // The request holds for one draw.
  upper.setDrawOnto(lowerInPool, 0.5f);
  // The pooled target refused earlier is accepted now that the quad covers it.
  EXPECT_EQ(upper.drawClip(false, nullptr, nullptr), lowerInPool);
  EXPECT_NE(upper.drawClip(false, nullptr, nullptr), lowerInPool);
  glDeleteTextures(1, &lowerPicture);
  glDeleteTextures(1, &upperPicture);
}

TEST_F(ShortcutPixelsTest, MixOfAnOpaqueUnmovedPictureOverNothingHandsThePictureOn) {
  const Bytes rgba = pattern(kW, kH, 4, 7);
  const GLuint texture = TYXFilterUtils::loadImageTextureFromRgba(rgba.data(), kW, kH);
  TYXTextureHolder holder = render_test::rgbaHolder(texture, kW, kH);
  // These three rows have a background alpha and a clip alpha of 1, so each gives an opaque
  // picture although only row 0 fills the output.
  for (const Placement& p : {kPlacements[0], kPlacements[1], kPlacements[5]}) {
    SCOPED_TRACE(p.name);
    TYXMatrixFilter filter;
    place(&filter, p, &holder);
    const GLuint placed = filter.drawClip(false, nullptr, nullptr);
    // Handing the picture on is right only when it is opaque; otherwise the full mix would let the
    // background colour through and the two results would differ.
    ASSERT_TRUE(filter.drewOpaque());
    const Bytes above = readTexture(placed, kW, kH);
    TYXMixFilter mix;
    mix.initShader(kW, kH, 0);
    mix.reset();
    mix.setAboveTexture(placed, kW, kH, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
    mix.setBgColor(0.0f, 0.0f, 0.0f, 1.0f);
    mix.setIntensity(1.0f, 0);
    // passAbove gives back the very texture it was handed. The full mix drawn next must show the
    // same pixels as that picture.
    EXPECT_EQ(mix.passAbove(), placed);
    const GLuint mixed = mix.draw();
    EXPECT_LE(worstDifference(above, readTexture(mixed, kW, kH)), 1);
    TYXFilterUtils::freeFboRecords();
  }
  glDeleteTextures(1, &texture);
}

TEST_F(ShortcutPixelsTest, NormalMixOverALowerPictureIsTheBlendOfTheUpperOne) {
  const Bytes lowerBytes = pattern(kW, kH, 4, 10);
  const Bytes upperBytes = pattern(kW, kH, 4, 11);
  const GLuint lowerTexture = TYXFilterUtils::loadImageTextureFromRgba(lowerBytes.data(), kW, kH);
  const GLuint upperTexture = TYXFilterUtils::loadImageTextureFromRgba(upperBytes.data(), kW, kH);
  TYXTextureHolder lowerHolder = render_test::rgbaHolder(lowerTexture, kW, kH);
  TYXTextureHolder upperHolder = lowerHolder;
  // The copied holder keeps the format and size, and only the texture changes, so the two layers
  // differ in nothing but their pixels.
  upperHolder.textures[0] = upperTexture;
  // Upper pictures with clear and half-clear parts, lower ones opaque or not.
  const struct {
    const char* name;
    Placement lower, upper;
  } cases[] = {{"clear upper over opaque lower", kPlacements[0], kPlacements[3]},
               {"clear upper over clear lower", kPlacements[3], kPlacements[3]},
               {"opaque upper over clear lower", kPlacements[3], kPlacements[1]}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TYXMatrixFilter lowerFilter, upperFilter;
    place(&lowerFilter, c.lower, &lowerHolder);
    Placement upper = c.upper;
    // A clip alpha of 0.6 makes the upper picture's share matter: with the clear background of row
    // 3 its alpha varies, while over the opaque background of row 1 it stays full.
    upper.alpha = 0.6f;
    place(&upperFilter, upper, &upperHolder);
    const GLuint below = lowerFilter.drawClip(false, nullptr, nullptr);
    const GLuint above = upperFilter.drawClip(false, nullptr, nullptr);
    TYXMixFilter mix;
    mix.initShader(kW, kH, 0);
    // Sets the mixer up from the start, and is called before each of the two draws so that both
    // work from the same settings.
    auto prepare = [&] {
      mix.reset();
      mix.setAboveTexture(above, kW, kH, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
      mix.setBelowTexture(below, kW, kH, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
      mix.setIntensity(1.0f, 1);
    };
    prepare();
    // The full mix has to come first and be read at once, because drawOverBelow then changes the
    // lower picture that both of them use.
    const Bytes full = readTexture(mix.draw(), kW, kH);
    prepare();
    const GLuint over = mix.drawOverBelow();
    // The result is the lower picture's own texture, so whoever holds that texture sees the mix in
    // it and no longer the lower picture alone.
    EXPECT_EQ(over, below);
    EXPECT_LE(worstDifference(readTexture(over, kW, kH), full), 1);
    TYXFilterUtils::freeFboRecords();
  }
  glDeleteTextures(1, &lowerTexture);
  glDeleteTextures(1, &upperTexture);
}

TEST_F(ShortcutPixelsTest, NormalMixOverNothingIsTheBackgroundColourUnderTheUpperPicture) {
  const Bytes upperBytes = pattern(kW, kH, 4, 13);
  const GLuint upperTexture = TYXFilterUtils::loadImageTextureFromRgba(upperBytes.data(), kW, kH);
  TYXTextureHolder holder = render_test::rgbaHolder(upperTexture, kW, kH);
  // The last colour has alpha 0.5, so the blend must get the resulting alpha right as well as the
  // colour, which the two opaque ones would not show.
  const float colours[][4] = {{0, 0, 0, 1}, {0.2f, 0.4f, 0.6f, 1}, {0.1f, 0.2f, 0.3f, 0.5f}};
  for (const Placement& p : {kPlacements[3], kPlacements[1]}) {
    for (const auto& c : colours) {
      SCOPED_TRACE(testing::Message() << p.name << " colour " << c[0] << " " << c[3]);
      Placement upper = p;
      upper.alpha = 0.7f;
      TYXMatrixFilter filter;
      place(&filter, upper, &holder);
      const GLuint above = filter.drawClip(false, nullptr, nullptr);
      TYXMixFilter mix;
      mix.initShader(kW, kH, 0);
      auto prepare = [&] {
        mix.reset();
        mix.setAboveTexture(above, kW, kH, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
        mix.setBgColor(c[0], c[1], c[2], c[3]);
        mix.setIntensity(1.0f, 0);
      };
      prepare();
      const Bytes full = readTexture(mix.draw(), kW, kH);
      // The next draw paints into the upper picture itself, so its pool record is put in the
      // target state first. The full result was read before this because the upper picture is
      // about to change.
      TYXFilterUtils::setFboStateOfTexture(above, FboRecord::kTarget);
      prepare();
      const GLuint under = mix.drawBgColorUnder();
      EXPECT_EQ(under, above);
      EXPECT_LE(worstDifference(readTexture(under, kW, kH), full), 1);
      TYXFilterUtils::freeFboRecords();
    }
  }
  // An upper picture outside the pool is left alone.
  TYXMixFilter mix;
  mix.initShader(kW, kH, 0);
  mix.reset();
  mix.setAboveTexture(upperTexture, kW, kH, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
  mix.setBgColor(0, 0, 0, 1);
  // A return of 0 means that nothing was drawn. The check after it asks for equal bytes, not bytes
  // within 1, because the picture must not be touched at all.
  EXPECT_EQ(mix.drawBgColorUnder(), 0u);
  EXPECT_EQ(readTexture(upperTexture, kW, kH), upperBytes);
  glDeleteTextures(1, &upperTexture);
}

TEST_F(ShortcutPixelsTest, NormalMixOfUnpooledPicturesDrawsNothingAndReturnsZero) {
  const Bytes bytes = pattern(kW, kH, 4, 12);
  const GLuint texture = TYXFilterUtils::loadImageTextureFromRgba(bytes.data(), kW, kH);
  const Bytes before = readTexture(texture, kW, kH);
  TYXMixFilter mix;
  mix.initShader(kW, kH, 0);
  mix.reset();
  mix.setAboveTexture(texture, kW, kH, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
  // The same uploaded texture serves as both layers, so comparing its bytes before and after
  // covers a stray write to either.
  mix.setBelowTexture(texture, kW, kH, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
  EXPECT_EQ(mix.drawOverBelow(), 0u);
  EXPECT_EQ(readTexture(texture, kW, kH), before);
  // A pooled lower picture under an unpooled upper one: nothing either.
  TYXTextureHolder holder = render_test::rgbaHolder(texture, kW, kH);
  TYXMatrixFilter filter;
  place(&filter, kPlacements[0], &holder);
  const GLuint below = filter.drawClip(false, nullptr, nullptr);
  const Bytes placed = readTexture(below, kW, kH);
  mix.reset();
  mix.setAboveTexture(texture, kW, kH, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
  mix.setBelowTexture(below, kW, kH, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
  // A pooled lower picture is not enough: the upper one must be in the pool too, and when it is
  // not, the lower one keeps its exact bytes.
  EXPECT_EQ(mix.drawOverBelow(), 0u);
  EXPECT_EQ(readTexture(below, kW, kH), placed);
  glDeleteTextures(1, &texture);
}

// Counts the deliveries and holds the bytes of the last one, so a test can tell a missing or
// repeated frame from a wrong one.
struct Received {
  int calls = 0;
  Bytes pixels;
};

// Copies the bytes during the call, so the test does not depend on how long the output keeps its
// buffer. user is the Received given to the output's constructor.
void keep(uint8_t* pixels, int32_t, int32_t, int32_t length, int32_t, int32_t, void* user) {
  auto* r = static_cast<Received*>(user);
  ++r->calls;
  r->pixels.assign(pixels, pixels + length);
}

TEST_F(ShortcutPixelsTest, ReadBackOfAPooledPictureHandsOnTheOutputPassPixels) {
  const Bytes rgba = pattern(kW, kH, 4, 8);
  const GLuint texture = TYXFilterUtils::loadImageTextureFromRgba(rgba.data(), kW, kH);
  TYXTextureHolder holder = render_test::rgbaHolder(texture, kW, kH);
  for (const Placement& p : {kPlacements[0], kPlacements[3]}) {
    SCOPED_TRACE(p.name);
    TYXMatrixFilter filter;
    place(&filter, p, &holder);
    const GLuint placed = filter.drawClip(false, nullptr, nullptr);
    // Declared before the outputs and so destroyed after them, which keeps the pointers given to
    // keep() valid for as long as the outputs exist.
    Received full, direct;
    TYXRenderOutput fullOutput(keep, &full);
    fullOutput.setOutputSize(kW, kH);
    // The switch is changed after the output is built, so the draw itself has to look at it. It is
    // on again before the second draw and stays on for the next round.
    TYXRenderShortcuts::setEnabled(false);
    fullOutput.draw(placed, 0);
    TYXRenderOutput directOutput(keep, &direct);
    directOutput.setOutputSize(kW, kH);
    TYXRenderShortcuts::setEnabled(true);
    directOutput.draw(placed, 0);
    ASSERT_EQ(full.calls, 1);
    ASSERT_EQ(direct.calls, 1);
    EXPECT_LE(worstDifference(direct.pixels, full.pixels), 1);
    TYXFilterUtils::freeFboRecords();
  }
  glDeleteTextures(1, &texture);
}

TEST_F(ShortcutPixelsTest, ReadBackOfAPictureOfAnotherSizeStillDrawsTheOutputPass) {
  // Half the output size each way, so the bytes cannot be handed on as they are and the output
  // pass has to scale them to 12 by 8.
  const int w = 6, h = 4;
  const Bytes rgba = pattern(w, h, 4, 9);
  const GLuint texture = TYXFilterUtils::loadImageTextureFromRgba(rgba.data(), w, h);
  Received r;
  TYXRenderOutput output(keep, &r);
  output.setOutputSize(kW, kH);
  output.draw(texture, 0);
  ASSERT_EQ(r.calls, 1);
  // Exact equality fits here, because the callback's bytes and this read-back come from the same
  // output texture and no second drawing path is involved.
  EXPECT_EQ(r.pixels, readTexture(output.texture(), kW, kH));
  glDeleteTextures(1, &texture);
}

}  // namespace
