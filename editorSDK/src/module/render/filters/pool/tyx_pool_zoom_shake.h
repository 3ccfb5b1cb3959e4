// Pool members that move, scale, flash or tint the whole picture over their
// loop period.
#pragma once

#include "module/render/filters/pool/tyx_effect_pool.h"

namespace EffectPoolStream {

// The picture offset along one of five directions, mirrored at the edges.
class Spurt_Effect : public PoolEffect {
 public:
  explicit Spurt_Effect(const PoolSpec& row) : PoolEffect(row) {}
  static constexpr float kX[5] = {-1.0f, -1.0f, 1.0f, 1.0f, 0.0f};
  static constexpr float kY[5] = {-1.0f, 1.0f, 1.0f, -1.0f, 0.0f};

 protected:
  // The direction of this frame, the vertical one scaled by width div height.
  void deriveValues() override;
};

// A white flash stepping through six levels of 40 ms each.
class Flash_white_Effect : public PoolEffect {
 public:
  explicit Flash_white_Effect(const PoolSpec& row) : PoolEffect(row) {}
  static constexpr float kLevels[6] = {0.33f, 0.66f, 1.0f, 0.66f, 0.33f, 0.0f};

 protected:
  // The level of the 40 ms step the frame falls in.
  void deriveValues() override;
};

// A pulsing colour tint in seven hues, screened over the picture.
class Dry_up_Effect : public PoolEffect {
 public:
  explicit Dry_up_Effect(const PoolSpec& row) : PoolEffect(row) {}
  static constexpr float kBeats[10] = {1.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f};
  static constexpr float kBeatCount = 10.0f;

 protected:
  // The beat of this frame.
  void deriveValues() override;
};

}  // namespace EffectPoolStream
