// Pool members that bend, blur, sharpen or rescale the picture.
#pragma once

#include "module/render/filters/pool/tyx_effect_pool.h"

namespace EffectPoolStream {

// A zoom with a diagonal blur that settles: the first 51 draws animate,
// every later draw is sharp.
class Become_clear_Effect : public PoolEffect {
 public:
  explicit Become_clear_Effect(const PoolSpec& row) : PoolEffect(row) {}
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

}  // namespace EffectPoolStream
