// A timeline with real tracks and effects, and frames of render parameters
// built by hand with solid pictures, for the track and frame tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/tyx_clip.h"
#include "api/tyx_effect.h"
#include "api/tyx_timeline.h"
#include "api/tyx_track.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/tyx_render_frame.h"
#include "editor_test_main.h"
#include "module/tyx_editor.h"

namespace tracks_test {

using tyx_test::sharedTimeline;

// keepFramePixels: a frame callback that copies the frame's bytes into the
// std::vector<uint8_t> handed over as its user data.
inline void keepFramePixels(uint8_t* pixels, int32_t, int32_t, int32_t length, int32_t, int32_t, void* user) {
  static_cast<std::vector<uint8_t>*>(user)->assign(pixels, pixels + length);
}

struct Rgba {
  uint8_t r, g, b, a;
};

class TracksTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 8;
  static constexpr int kHeight = 4;

  void SetUp() override {
    timeline_ = sharedTimeline();
    timeline_->clear();
    editor_ = timeline_->editor();
    ASSERT_TRUE(editor_->useContext());
    ASSERT_EQ(timeline_->setOutputSize(kWidth, kHeight), 0);
    timeline_->setBackgroundColor(0.0f, 0.0f, 0.0f, 1.0f);
  }
  void TearDown() override {
    ASSERT_TRUE(editor_->useContext());
    timeline_->clear();
    TYXFilterUtils::recycleFboUintList();
  }

  // A track of `type` added to the timeline; the editor owns it.
  template <typename Track = TYXSequenceTrack>
  Track* addTrack(int32_t type = 0) {
    auto* track = new Track();
    track->setTimeline(timeline_);
    track->setType(type);
    EXPECT_EQ(timeline_->addTrack(track), 0);
    return track;
  }

  // A "mix" effect on `track` with its first parameter set; editor-owned.
  TYXEffect* addMixEffect(TYXTrack* track, const char* mixType, const char* intensity) {
    auto* effect = new TYXEffect(timeline_, "mix");
    effect->setKind(2);
    effect->setTimeRange(0, 4000);
    auto* params = new TYXEffectParams();
    params->setParam("mixType", mixType);
    params->setParam("intensity", intensity);
    effect->addParams(params);
    EXPECT_EQ(track->addEffect(effect), 0);
    return effect;
  }

  // A solid w x h picture in a holder the clip frame will release: format
  // 2 (RGBA) or 1 (stored as B, G, R, A).
  TYXTextureHolder* solidPicture(Rgba c, int w = 2, int h = 2, int32_t format = 2) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    const bool bgra = format == 1;
    for (size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i] = bgra ? c.b : c.r, pixels[i + 1] = c.g, pixels[i + 2] = bgra ? c.r : c.b;
      pixels[i + 3] = c.a;
    }
    auto* holder = new TYXTextureHolder();
    holder->format = format;
    holder->textures[0] = TYXFilterUtils::loadImageTextureFromRgba(pixels.data(), w, h);
    holder->width = w;
    holder->height = h;
    holder->editor = editor_;
    return holder;
  }

  // A clip frame showing `picture` at the render rectangle (centre, size).
  std::unique_ptr<TYXClipFrame> clipFrame(TYXTextureHolder* picture, float cx = 0.5f,
                                          float cy = 0.5f, float w = 1.0f, float h = 1.0f) {
    std::unique_ptr<TYXClipFrame> frame(new TYXClipFrame());
    frame->textureHolder.reset(picture);
    frame->pictureWidth = picture ? picture->width : 0;
    frame->pictureHeight = picture ? picture->height : 0;
    frame->bgType = 1;
    frame->viewRect[0] = frame->viewRect[1] = 0.5f;
    frame->viewRect[2] = frame->viewRect[3] = 1.0f;
    frame->renderRect[0] = cx, frame->renderRect[1] = cy;
    frame->renderRect[2] = w, frame->renderRect[3] = h;
    frame->alpha = 1.0f;
    return frame;
  }

  // A track frame of `track` at `level` showing `clip`.
  static std::unique_ptr<TYXTrackFrame> trackFrame(const TYXTrack* track, int32_t level,
                                                   std::unique_ptr<TYXClipFrame> clip) {
    std::unique_ptr<TYXTrackFrame> frame(new TYXTrackFrame());
    frame->trackId = track ? track->getId() : 9999;
    frame->level = level;
    frame->clipFrame = std::move(clip);
    return frame;
  }

  static TYXEffectRef ref(const TYXEffect* effect) {
    return TYXEffectRef{static_cast<int32_t>(effect->getId()), 0, 4000};
  }

  // An 8x4 picture whose left and right halves are two colours.
  static std::vector<uint8_t> halves(Rgba left, Rgba right) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const Rgba c = x < kWidth / 2 ? left : right;
        pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
      }
    }
    return pixels;
  }

  TYXTimeline* timeline_ = nullptr;
  TYXEditor* editor_ = nullptr;
};

}  // namespace tracks_test
