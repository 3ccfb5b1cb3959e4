// A cross-fade of two opaque pictures is opaque: the frame driver hands it
// on without a pass that draws the background colour under it. The program
// stands in for glDrawArrays to count the passes over the whole frame.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "module/render/tyx_render.h"
#include "module/render/tyx_render_shortcuts.h"
#include "render_test_util.h"
#include "tracks_fixture.h"

namespace {

int g_wholeFrameDraws = 0;

}  // namespace

extern "C" void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  using DrawFn = void (*)(GLenum, GLint, GLsizei);
  static const auto real = reinterpret_cast<DrawFn>(dlsym(RTLD_NEXT, "glDrawArrays"));
  if (real == nullptr) std::abort();
  if (!glIsEnabled(GL_SCISSOR_TEST)) ++g_wholeFrameDraws;
  real(mode, first, count);
}

namespace tracks_test {
namespace {

constexpr int kW = 32;
constexpr int kH = 16;

using Bytes = std::vector<uint8_t>;

struct Fade {
  const char* name;
  float partnerBgAlpha, partnerAlpha;
  int32_t time;
  // Whole-frame draws with the shortcuts on.
  int draws;
};

class CrossFadePassesTest : public TracksTest {
 protected:
  void SetUp() override {
    TracksTest::SetUp();
    ASSERT_EQ(timeline_->setOutputSize(kW, kH), 0);
    timeline_->setBackgroundColor(0.3f, 0.6f, 0.1f, 1.0f);
    track_ = addTrack();
  }
  void TearDown() override {
    TYXRenderShortcuts::setEnabled(true);
    TracksTest::TearDown();
  }

  // An RGBA picture of the output's size with a different value in most pixels.
  TYXTextureHolder* picture(int seed) {
    Bytes pixels(static_cast<size_t>(kW) * kH * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
      pixels[i] = static_cast<uint8_t>((i * 29 + static_cast<size_t>(seed) * 53 + i / 9) % 256);
      if (i % 4 == 3) pixels[i] = 255;
    }
    auto* holder = new TYXTextureHolder();
    holder->format = 2;
    holder->textures[0] = TYXFilterUtils::loadImageTextureFromRgba(pixels.data(), kW, kH);
    holder->width = kW;
    holder->height = kH;
    holder->editor = editor_;
    return holder;
  }

  // One frame of the track's clip fading into its partner; the picture
  // read back and the whole-frame draws it took.
  Bytes drawFrame(const Fade& f, bool shortcuts, int* draws) {
    TYXRenderShortcuts::setEnabled(shortcuts);
    TYXFilterUtils::recycleFboUintList();
    Bytes pixels;
    TYXRender render(editor_, false);
    render.setFrameCallback(keepFramePixels, &pixels);
    TYXRenderFrame frame;
    frame.time = f.time;
    std::unique_ptr<TYXClipFrame> clip = clipFrame(picture(1));
    clip->bgColor[3] = 1.0f;
    frame.trackFrames.push_back(trackFrame(track_, 100, std::move(clip)));
    std::unique_ptr<TYXClipFrame> partner = clipFrame(picture(2));
    partner->bgColor[3] = f.partnerBgAlpha;
    partner->alpha = f.partnerAlpha;
    partner->transName = 12;
    partner->transStart = 1000;
    partner->transEnd = 2000;
    frame.trackFrames.back()->transClipFrame = std::move(partner);
    g_wholeFrameDraws = 0;
    render.processFrame(&frame, "test");
    *draws = g_wholeFrameDraws;
    TYXRenderShortcuts::setEnabled(true);
    EXPECT_EQ(pixels.size(), static_cast<size_t>(kW) * kH * 4);
    return pixels;
  }

  TYXTrack* track_ = nullptr;
};

TEST_F(CrossFadePassesTest, AnOpaqueFadeIsHandedOnAndOthersGetTheColourUnder) {
  const Fade fades[] = {
      {"opaque into opaque, a third of the way", 1.0f, 1.0f, 1333, 2},
      {"opaque into opaque, near the end", 1.0f, 1.0f, 1990, 2},
      {"into a see-through picture over an opaque colour", 1.0f, 0.4f, 1500, 2},
      {"into a picture over a clear colour", 0.0f, 1.0f, 1500, 3},
      {"into a half-transparent colour", 0.5f, 0.7f, 1500, 3},
  };
  for (const Fade& f : fades) {
    SCOPED_TRACE(f.name);
    int draws = -1;
    const Bytes shortcut = drawFrame(f, true, &draws);
    EXPECT_EQ(draws, f.draws);
    int fullDraws = -1;
    const Bytes full = drawFrame(f, false, &fullDraws);
    EXPECT_GT(fullDraws, draws);
    // The full path samples linearly: within a step of it. Alpha is whole
    // everywhere, so a colour drawn under the picture would change nothing.
    EXPECT_LE(render_test::compareRgba(shortcut, full).worst, 1.0);
    for (size_t i = 3; i < shortcut.size(); i += 4)
      ASSERT_EQ(shortcut[i], 255) << "pixel " << i / 4;
  }
}

}  // namespace
}  // namespace tracks_test
