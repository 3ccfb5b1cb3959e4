// Pool members that add light to the picture: snow, fireworks, flares,
// glowing edges and a star tunnel.
#pragma once

#include "module/render/filters/pool/tyx_effect_pool.h"

namespace EffectPoolStream {

// Thirty layers of falling flakes; more, larger and faster with
// "intensity".
class SnowEffect : public PoolEffect {
 public:
  SnowEffect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// Two bursts of twenty particles in a colour drawn from a table on every
// draw.
class FireWork_Effect : public PoolEffect {
 public:
  // Also reseeds the standard library's generator with the time in seconds.
  FireWork_Effect();
  static const PoolSpec& spec();
  // The burst colours in 0..255.
  static constexpr float kColours[6][3] = {{49, 1, 189}, {255, 220, 230}, {254, 172, 255},
                                           {255, 4, 11}, {255, 40, 83},   {255, 4, 216}};
  // The colour of the last draw, 0..1 ((1, 1, 1) before the first).
  const float* colour() { return derived(); }

 protected:
  // The next colour from rand().
  void deriveValues() override;
};

// Six moving flares screened over the picture in 8-bit steps.
class Flash_Effect : public PoolEffect {
 public:
  Flash_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// Edges lit by green-blue rings moving outwards.
class Eglow_Effect : public PoolEffect {
 public:
  Eglow_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// Edges hard-lit into a saturated, warm picture.
class Bright_edge_Effect : public PoolEffect {
 public:
  Bright_edge_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// A tunnel of coloured streaks placed by a noise picture ("lut_map").
class Interstellar_Effect : public PoolEffect {
 public:
  Interstellar_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

}  // namespace EffectPoolStream
