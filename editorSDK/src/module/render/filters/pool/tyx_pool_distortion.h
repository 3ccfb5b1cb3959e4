// Pool members that bend, blur, sharpen or rescale the picture.
#pragma once

#include "module/render/filters/pool/tyx_effect_pool.h"

namespace EffectPoolStream {

// Rings running outwards from the centre, deeper with "intensity".
class Wave_Effect : public PoolEffect {
 public:
  Wave_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// One ripple expanding from the centre over the period.
class WaterWave_Effect : public PoolEffect {
 public:
  WaterWave_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// A twist of the disc above the centre, by "intensity".
class Swirl_Effect : public PoolEffect {
 public:
  Swirl_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// A soft cross blur with moving film grain.
class Photo_frame_Effect : public PoolEffect {
 public:
  Photo_frame_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// The picture screened with a blur of its dark parts, like a print.
class Printing_paper_Effect : public PoolEffect {
 public:
  Printing_paper_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// A strong 3x3 sharpen.
class Qiangruihua_Effect : public PoolEffect {
 public:
  Qiangruihua_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// A zoom with a diagonal blur that settles: the first 51 draws animate,
// every later draw is sharp.
class Become_clear_Effect : public PoolEffect {
 public:
  Become_clear_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
  // Draws after which the progress stays at 1.
  static constexpr int32_t kAnimatedDraws = 50;
  int32_t drawCount() const { return _draws; }

 protected:
  // The progress (or 1 once the animation is over), the pixel steps; counts
  // the draw.
  void deriveValues() override;

 private:
  int32_t _draws = 0;
};

// A zoom blur towards the centre under a tinted overlay.
class Stretch_Effect : public PoolEffect {
 public:
  Stretch_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// Fits an attached picture of "atta_width" x "atta_height" to the output.
class attachment_align : public PoolEffect {
 public:
  attachment_align() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

}  // namespace EffectPoolStream
