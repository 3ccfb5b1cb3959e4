#include <gtest/gtest.h>

#include <GL/glew.h>

#include <vector>

#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_render_output.h"
#include "module/render/tyx_render_shortcuts.h"

namespace {

struct Received {
  int calls = 0;
  std::vector<uint8_t> pixels;
};

void keep(uint8_t* pixels, int32_t width, int32_t height, int32_t length, int32_t,
          int32_t, void* user) {
  auto* r = static_cast<Received*>(user);
  ++r->calls;
  r->pixels.assign(pixels, pixels + length);
  (void)width, (void)height;
}

// An output read straight from a pooled picture of its size makes no
// framebuffer of its own; the first picture that needs the output pass
// makes it, and both hand on the same pixels.
TEST(OutputTargets, MadeOnlyWhenTheOutputPassDraws) {
  ASSERT_TRUE(TYXRenderShortcuts::enabled());
  TYXFilterUtils::recycleFboUintList();
  constexpr int kW = 8, kH = 4;
  std::vector<uint8_t> rgba(kW * kH * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7 + 3);
  const GLuint picture = TYXFilterUtils::loadImageTextureFromRgba(rgba.data(), kW, kH);
  // The same picture drawn into a pooled framebuffer of the output size.
  TYXFilterUtils::freeFboRecords();
  const GLuint pooled = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, kW, kH);
  glBindTexture(GL_TEXTURE_2D, pooled);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  Received direct;
  TYXRenderOutput output(keep, &direct);
  output.setOutputSize(kW, kH);
  output.draw(pooled, 0);
  ASSERT_EQ(direct.calls, 1);
  EXPECT_EQ(output.texture(), 0u) << "no second full-size picture";

  Received drawn;
  TYXRenderOutput second(keep, &drawn);
  second.setOutputSize(kW, kH);
  second.draw(picture, 0);
  ASSERT_EQ(drawn.calls, 1);
  EXPECT_NE(second.texture(), 0u);
  EXPECT_EQ(direct.pixels, drawn.pixels);
  glDeleteTextures(1, &picture);
  TYXFilterUtils::recycleFboUintList();
}

}  // namespace
