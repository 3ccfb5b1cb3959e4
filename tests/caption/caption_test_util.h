// Caption hosts for the tests: made through the factory's maker, given a
// caption's glyph data and placement, set up and moved to a frame.
#pragma once

#include <memory>
#include <vector>

#include "module/render/filters/caption/tyx_subtitle_filter.h"

namespace caption_test {

using ZrSubtitleEffectStream::Subtitle_Effect;

// A host for `code` made by the factory's maker.
inline std::unique_ptr<Subtitle_Effect> makeHost(int32_t code) {
  return std::unique_ptr<Subtitle_Effect>(
      static_cast<Subtitle_Effect*>(ZrSubtitleEffectStream::createSubtitleEffect(code)));
}

// Glyph data of a caption: `rects` (4 floats a glyph), an animation of
// `durationFrames` frames after which an exit waits `delayFrames`, placed
// centred at scale 1 in a width x height output.
inline bool giveCaption(Subtitle_Effect* host, const std::vector<float>& rects, int durationFrames,
                        int delayFrames, int width, int height) {
  const int32_t count[1] = {static_cast<int32_t>(rects.size() / 4)};
  const int32_t times[4] = {durationFrames * 40, 0, (durationFrames + delayFrames) * 40, 0};
  const float* data = rects.empty() ? nullptr : rects.data();
  static const float kNoRect[4] = {0, 0, 0, 0};
  if (!host->SetSubtitleData(true, count, data != nullptr ? data : kNoRect, times, 1, nullptr)) {
    return false;
  }
  host->setOutputSize(width, height, 1.0f, 1.0f);
  host->setCenter(0.5f, 0.5f);
  host->setScale(1.0f, 1.0f);
  return true;
}

// Runs the frame's controller update the way a draw does.
inline void showFrame(Subtitle_Effect* host, int frame) {
  host->setFrameTime(frame);
  host->bindInputTextures();
}

}  // namespace caption_test
