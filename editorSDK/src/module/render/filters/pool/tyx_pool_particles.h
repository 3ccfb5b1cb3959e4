// Pool members that add light to the picture: snow, fireworks, flares,
// glowing edges and a star tunnel.
#pragma once

#include "module/render/filters/pool/tyx_effect_pool.h"

namespace EffectPoolStream {

// Two bursts of twenty particles in a colour drawn from a table on every
// draw.
class FireWork_Effect : public PoolEffect {
 public:
  // Also reseeds the standard library's generator with the time in seconds.
  explicit FireWork_Effect(const PoolSpec& row);
  // The burst colours in 0..255.
  static constexpr float kColours[6][3] = {{49, 1, 189}, {255, 220, 230}, {254, 172, 255},
                                           {255, 4, 11}, {255, 40, 83},   {255, 4, 216}};
  // The colour of the last draw, 0..1 ((1, 1, 1) before the first).
  const float* colour() { return derived(); }

 protected:
  // The next colour from rand().
  void deriveValues() override;
};

}  // namespace EffectPoolStream
