// A placement that writes every pixel of its target unblended leaves out
// the clear before it; any other placement still clears. The target is
// filled with a colour of its own before each draw, so that a clear left
// out wrongly shows in the picture.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "api/tyx_clip.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_matrix_filter.h"
#include "module/render/tyx_render_shortcuts.h"
#include "render_test_util.h"
#include "shortcuts_test_fixture.h"

namespace {

int g_wholeClears = 0;

}  // namespace

// Stands in for the library's glClear in this program: counts the clears
// that reach the whole target (no scissor), then clears.
extern "C" void glClear(GLbitfield mask) {
  using ClearFn = void (*)(GLbitfield);
  static const auto real = reinterpret_cast<ClearFn>(dlsym(RTLD_NEXT, "glClear"));
  if (real == nullptr) std::abort();
  if (!glIsEnabled(GL_SCISSOR_TEST)) ++g_wholeClears;
  real(mask);
}

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kW = 21;
constexpr int kH = 11;

Bytes ramp(size_t size, int step) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>((i * step + i / 5) % 256);
  return out;
}

// The decoder's three planes, or an RGBA picture with the given alpha.
struct Picture {
  Picture(bool yuv, uint8_t alpha) {
    holder.width = kW;
    holder.height = kH;
    if (yuv) {
      const int cw = TYXFilterUtils::chromaSize(kW);
      const int ch = TYXFilterUtils::chromaSize(kH);
      const Bytes y = ramp(static_cast<size_t>(kW) * kH, 7);
      const Bytes u = ramp(static_cast<size_t>(cw) * ch, 13);
      const Bytes v = ramp(static_cast<size_t>(cw) * ch, 29);
      auto planes = TYXFilterUtils::loadYuvTexture(y.data(), u.data(), v.data(), kW, kH);
      holder.format = 0;
      std::copy(planes.get(), planes.get() + 3, holder.textures);
      count = 3;
    } else {
      Bytes rgba = ramp(static_cast<size_t>(kW) * kH * 4, 11);
      for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = alpha;
      holder.format = 2;
      holder.textures[0] = TYXFilterUtils::loadImageTextureFromRgba(rgba.data(), kW, kH);
      count = 1;
    }
  }
  ~Picture() { glDeleteTextures(count, holder.textures); }
  TYXTextureHolder holder;
  int count = 0;
};

struct Placement {
  const char* name;
  bool yuv;
  uint8_t pictureAlpha;
  float scale, alpha, bgAlpha;
  bool clearLeftOut;
};

class TargetClearTest : public render_test::ShortcutsOnTest {
 protected:

  // Draws `p` into a pooled target just filled with opaque magenta; the
  // picture read back and the number of whole-target clears the draw made.
  Bytes draw(const Placement& p, const TYXTextureHolder& holder, int* clears) {
    const GLuint stale = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, kW, kH);
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    TYXFilterUtils::freeFboRecords();

    TYXMatrixFilter filter;
    filter.setOutputSize(kW, kH, 1.0f, 1.0f);
    filter.setInputTexture(&holder);
    filter.setTranslation(0.5f, 0.5f);
    filter.setScale(p.scale, p.scale);
    filter.setRotation(0.0f, 0.0f);
    filter.setMirror(0, 0);
    filter.setBgType(TYXMatrixFilter::kBgColor);
    filter.setBgColor(0.1f, 0.2f, 0.3f, p.bgAlpha);
    filter.setAlpha(p.alpha);
    g_wholeClears = 0;
    const GLuint texture = filter.drawClip(false, nullptr, nullptr);
    *clears = g_wholeClears;
    EXPECT_NE(texture, 0u);
    // The stale target must be the one drawn into, or the test shows nothing.
    EXPECT_EQ(texture, stale);
    Bytes out = render_test::readTexture(texture, kW, kH);
    TYXFilterUtils::freeFboRecords();
    return out;
  }
};

TEST_F(TargetClearTest, OnlyAnUnblendedDrawOverTheWholeTargetLeavesTheClearOut) {
  const Placement cases[] = {
      {"opaque YUV one to one", true, 255, 1.0f, 1.0f, 1.0f, true},
      {"YUV one to one over a clear colour", true, 255, 1.0f, 1.0f, 0.0f, true},
      {"opaque RGBA one to one", false, 255, 1.0f, 1.0f, 1.0f, true},
      {"translucent RGBA one to one", false, 90, 1.0f, 1.0f, 0.0f, true},
      {"YUV scaled down", true, 255, 0.6f, 1.0f, 0.0f, false},
      {"YUV scaled down over a colour", true, 255, 0.6f, 1.0f, 1.0f, false},
      {"YUV at half opacity", true, 255, 1.0f, 0.5f, 0.0f, true},
  };
  for (const Placement& p : cases) {
    SCOPED_TRACE(p.name);
    Picture picture(p.yuv, p.pictureAlpha);
    int clears = -1;
    const Bytes shortcut = draw(p, picture.holder, &clears);
    EXPECT_EQ(clears, p.clearLeftOut ? 0 : 1);
    TYXRenderShortcuts::setEnabled(false);
    int fullClears = -1;
    const Bytes full = draw(p, picture.holder, &fullClears);
    TYXRenderShortcuts::setEnabled(true);
    EXPECT_EQ(fullClears, 1);
    // No magenta is left, and the pixels are those of the full path.
    EXPECT_PICTURE_NEAR(shortcut, full);
    if (p.clearLeftOut) {
      EXPECT_EQ(shortcut, full);
    }
  }
}

}  // namespace
