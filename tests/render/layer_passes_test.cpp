// Whole frames of a main picture under picture-in-picture layers: the
// passes limited to each layer's rectangle, and the layers left out that
// show nothing, give the frame the full passes give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "module/render/tyx_render.h"
#include "module/render/tyx_render_shortcuts.h"
#include "render_test_util.h"
#include "tracks_fixture.h"

namespace tracks_test {
namespace {

constexpr int kW = 96;
constexpr int kH = 64;

using Bytes = std::vector<uint8_t>;


struct Layer {
  const char* name;
  float cx, cy, w, h, degrees, alpha;
  uint8_t pictureAlpha;
};

const Layer kLayers[] = {
    {"corner inset", 0.8f, 0.2f, 0.3f, 0.3f, 0.0f, 1.0f, 255},
    {"over the left edge", 0.02f, 0.6f, 0.3f, 0.4f, 0.0f, 1.0f, 255},
    {"over the bottom right corner", 0.95f, 0.97f, 0.3f, 0.3f, 0.0f, 0.6f, 0},
    {"turned, partly outside", 0.1f, 0.1f, 0.4f, 0.3f, 35.0f, 1.0f, 0},
    {"turned in the middle", 0.5f, 0.5f, 0.3f, 0.2f, -20.0f, 0.8f, 255},
};

class LayerPassesTest : public TracksTest {
 protected:
  void SetUp() override {
    TracksTest::SetUp();
    ASSERT_EQ(timeline_->setOutputSize(kW, kH), 0);
    TYXRenderShortcuts::setEnabled(true);
  }
  void TearDown() override {
    TYXRenderShortcuts::setEnabled(true);
    TracksTest::TearDown();
  }

  TYXTextureHolder* picture(int w, int h, int seed, uint8_t alpha) {
    const Bytes pixels = render_test::pattern(w, h, 4, seed, alpha);
    auto* holder = new TYXTextureHolder();
    holder->format = 2;
    holder->textures[0] = TYXFilterUtils::loadImageTextureFromRgba(pixels.data(), w, h);
    holder->width = w;
    holder->height = h;
    holder->editor = editor_;
    return holder;
  }
  std::unique_ptr<TYXClipFrame> layerFrame(const Layer& l, int seed) {
    std::unique_ptr<TYXClipFrame> frame =
        clipFrame(picture(24, 16, seed, l.pictureAlpha), l.cx, l.cy, l.w, l.h);
    frame->renderRotation = l.degrees;
    frame->alpha = l.alpha;
    std::fill(frame->bgColor, frame->bgColor + 4, 0.0f);
    return frame;
  }
  // One frame: an opaque main picture on track 0, then `layers` on tracks
  // of their own, read back with the shortcuts on or off.
  Bytes drawFrame(const std::vector<Layer>& layers, bool shortcuts) {
    TYXRenderShortcuts::setEnabled(shortcuts);
    while (tracks_.size() < layers.size() + 1) tracks_.push_back(addTrack());
    // An empty pool: the frame's passes make their targets as they go.
    TYXFilterUtils::recycleFboUintList();
    Bytes pixels;
    {
      TYXRender render(editor_, false);
      render.setFrameCallback(keepFramePixels, &pixels);
      TYXRenderFrame frame;
      frame.time = 1000;
      std::unique_ptr<TYXClipFrame> main = clipFrame(picture(kW, kH, 1, 255));
      main->bgColor[3] = 1.0f;
      frame.trackFrames.push_back(trackFrame(tracks_[0], 100, std::move(main)));
      for (size_t i = 0; i < layers.size(); ++i) {
        frame.trackFrames.push_back(trackFrame(tracks_[i + 1], 200 + static_cast<int32_t>(i),
                                               layerFrame(layers[i], 2 + static_cast<int>(i))));
        const auto mix = mixes_.find(i);
        if (mix != mixes_.end()) frame.trackFrames.back()->effectRefs.push_back(ref(mix->second));
      }
      render.processFrame(&frame, "test");
    }
    TYXRenderShortcuts::setEnabled(true);
    EXPECT_EQ(pixels.size(), static_cast<size_t>(kW) * kH * 4);
    return pixels;
  }

  std::vector<TYXTrack*> tracks_;
  // Mix effects of layer tracks, by layer index.
  std::map<size_t, TYXEffect*> mixes_;
};

int worstDifference(const Bytes& a, const Bytes& b) {
  int worst = a.size() == b.size() ? 0 : 255;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    worst = std::max(worst, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
  }
  return worst;
}

TEST_F(LayerPassesTest, EachLayerLimitedToItsRectangleGivesTheFullPassesFrame) {
  const Bytes under = drawFrame({}, true);
  for (const Layer& l : kLayers) {
    SCOPED_TRACE(l.name);
    const Bytes full = drawFrame({l}, false);
    const Bytes limited = drawFrame({l}, true);
    EXPECT_LE(worstDifference(limited, full), 1);
    EXPECT_GT(worstDifference(full, under), 20) << "the layer shows";
  }
}

TEST_F(LayerPassesTest, OverlappingLayersLimitedToTheirRectanglesGiveTheFullPassesFrame) {
  const std::vector<Layer> all(std::begin(kLayers), std::end(kLayers));
  EXPECT_LE(worstDifference(drawFrame(all, true), drawFrame(all, false)), 1);
}

// Many small layers, drawn together where they keep apart: a grid of
// stickers with see-through pixels and opacities, some overlapping their
// neighbours, one turned, one blended by another mode in the middle.
TEST_F(LayerPassesTest, ManyStickersDrawnTogetherGiveTheFullPassesFrame) {
  std::vector<Layer> stickers;
  for (int i = 0; i < 24; ++i) {
    const float cx = 0.08f + 0.14f * static_cast<float>(i % 7);
    const float cy = 0.12f + 0.25f * static_cast<float>(i / 7);
    // Every fifth sticker is wide enough to overlap its right neighbour.
    const float w = i % 5 == 0 ? 0.25f : 0.1f;
    stickers.push_back({"sticker", cx, cy, w, 0.15f, i == 9 ? 25.0f : 0.0f,
                        i % 3 == 0 ? 0.5f : 1.0f, static_cast<uint8_t>(i % 2 == 0 ? 0 : 255)});
  }
  EXPECT_LE(worstDifference(drawFrame(stickers, true), drawFrame(stickers, false)), 1);
  // A track of another blend mode between them ends one batch and starts another.
  while (tracks_.size() < stickers.size() + 1) tracks_.push_back(addTrack());
  mixes_[11] = addMixEffect(tracks_[12], "2", "1.0");
  EXPECT_LE(worstDifference(drawFrame(stickers, true), drawFrame(stickers, false)), 1);
}

// An opaque picture over the whole frame hides the tracks under it: they are
// not drawn, and the frame is the one drawn with them.
TEST_F(LayerPassesTest, TracksUnderAnOpaqueWholeFramePictureAreLeftOut) {
  while (tracks_.size() < 4) tracks_.push_back(addTrack());
  struct Case {
    const char* name;
    float coverBgAlpha, coverAlpha, coverWidth;
    bool lowerLeftOut;
  } cases[] = {{"opaque cover", 1.0f, 1.0f, 1.0f, true},
               {"see-through picture over an opaque colour", 1.0f, 0.4f, 1.0f, true},
               {"half transparent colour", 0.5f, 1.0f, 1.0f, false},
               {"opaque colour in a smaller view", 1.0f, 1.0f, 0.5f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes frames[2];
    for (int shortcuts = 0; shortcuts < 2; ++shortcuts) {
      TYXRenderShortcuts::setEnabled(shortcuts == 1);
      Bytes pixels;
      TYXRender render(editor_, false);
      render.setFrameCallback(keepFramePixels, &pixels);
      TYXRenderFrame frame;
      frame.time = 1000;
      std::unique_ptr<TYXClipFrame> main = clipFrame(picture(kW, kH, 1, 255));
      main->bgColor[3] = 1.0f;
      frame.trackFrames.push_back(trackFrame(tracks_[0], 100, std::move(main)));
      frame.trackFrames.push_back(trackFrame(tracks_[1], 200, layerFrame(kLayers[0], 2)));
      std::unique_ptr<TYXClipFrame> cover =
          clipFrame(picture(32, 16, 3, 0), 0.5f, 0.5f, 0.7f, 0.6f);
      cover->bgColor[0] = 0.2f;
      cover->bgColor[3] = c.coverBgAlpha;
      cover->alpha = c.coverAlpha;
      cover->viewRect[2] = cover->viewRect[3] = c.coverWidth;
      frame.trackFrames.push_back(trackFrame(tracks_[2], 300, std::move(cover)));
      frame.trackFrames.push_back(trackFrame(tracks_[3], 400, layerFrame(kLayers[3], 4)));
      render.processFrame(&frame, "test");
      TYXRenderShortcuts::setEnabled(true);
      ASSERT_EQ(pixels.size(), static_cast<size_t>(kW) * kH * 4);
      frames[shortcuts] = pixels;
      const bool drawnUnder = render.trackRender(tracks_[0]->getId()) != nullptr &&
                              render.trackRender(tracks_[1]->getId()) != nullptr;
      EXPECT_EQ(drawnUnder, shortcuts == 0 || !c.lowerLeftOut);
      EXPECT_NE(render.trackRender(tracks_[3]->getId()), nullptr);
    }
    EXPECT_LE(worstDifference(frames[1], frames[0]), 1);
  }
}

// A track under the cover with an effect of its own is drawn: a skipped
// frame could change the effect's state.
TEST_F(LayerPassesTest, TrackWithAnEffectUnderACoverIsDrawn) {
  while (tracks_.size() < 2) tracks_.push_back(addTrack());
  TYXRender render(editor_, false);
  Bytes pixels;
  render.setFrameCallback(keepFramePixels, &pixels);
  TYXRenderFrame frame;
  std::unique_ptr<TYXClipFrame> main = clipFrame(picture(kW, kH, 1, 255));
  main->bgColor[3] = 1.0f;
  main->effectRefs.push_back(TYXEffectRef{12345, 0, 4000});
  frame.trackFrames.push_back(trackFrame(tracks_[0], 100, std::move(main)));
  std::unique_ptr<TYXClipFrame> cover = clipFrame(picture(kW, kH, 2, 255));
  cover->bgColor[3] = 1.0f;
  frame.trackFrames.push_back(trackFrame(tracks_[1], 200, std::move(cover)));
  render.processFrame(&frame, "test");
  EXPECT_NE(render.trackRender(tracks_[0]->getId()), nullptr);
  EXPECT_EQ(pixels.size(), static_cast<size_t>(kW) * kH * 4);
}

}  // namespace
}  // namespace tracks_test
