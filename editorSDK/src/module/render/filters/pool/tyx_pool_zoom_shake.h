// Pool members that move, scale, flash or tint the whole picture over their
// loop period.
#pragma once

#include "module/render/filters/pool/tyx_effect_pool.h"

namespace EffectPoolStream {

// A zoomed ghost that fades into the picture.
class Soul_Effect : public PoolEffect {
 public:
  Soul_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// Eight straight moves a period between pseudo-random points, mirrored at
// the edges.
class Shake_Effect : public PoolEffect {
 public:
  Shake_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// The picture offset along one of five directions, mirrored at the edges.
class Spurt_Effect : public PoolEffect {
 public:
  Spurt_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
  static constexpr float kX[5] = {-1.0f, -1.0f, 1.0f, 1.0f, 0.0f};
  static constexpr float kY[5] = {-1.0f, 1.0f, 1.0f, -1.0f, 0.0f};

 protected:
  // The direction of this frame, the vertical one scaled by width div height.
  void deriveValues() override;
};

// Columns right of a sweeping edge repeat the edge column.
class Scanv_Effect : public PoolEffect {
 public:
  Scanv_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// A shrinking ghost blended over the picture.
class Soul_swing_Effect : public PoolEffect {
 public:
  Soul_swing_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// A white flash stepping through six levels of 40 ms each.
class Flash_white_Effect : public PoolEffect {
 public:
  Flash_white_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
  static constexpr float kLevels[6] = {0.33f, 0.66f, 1.0f, 0.66f, 0.33f, 0.0f};

 protected:
  // The level of the 40 ms step the frame falls in.
  void deriveValues() override;
};

// The negative of the picture.
class Film_magic_Effect : public PoolEffect {
 public:
  Film_magic_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// A pulsing colour tint in seven hues, screened over the picture.
class Dry_up_Effect : public PoolEffect {
 public:
  Dry_up_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
  static constexpr float kBeats[10] = {1.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f};
  static constexpr float kBeatCount = 10.0f;

 protected:
  // The beat of this frame.
  void deriveValues() override;
};

// Travelling colour waves added to the picture, faster with "intensity".
class Neon_Effect : public PoolEffect {
 public:
  Neon_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

}  // namespace EffectPoolStream
