// Pool members that pull the colour channels apart, roll or jitter bands of
// the picture, or break it into blocks.
#pragma once

#include "module/render/filters/pool/tyx_effect_pool.h"

namespace EffectPoolStream {

// Blue, or green and blue, read a little to the right; two levels by
// "intensity".
class Rgb_Effect : public PoolEffect {
 public:
  Rgb_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// Red left and green/blue right, opening and closing once a period.
class Rgb2_Effect : public PoolEffect {
 public:
  Rgb2_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// A displaced band sweeping down with a fixed diagonal colour split.
class VHS_Effect : public PoolEffect {
 public:
  VHS_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// The outer strips of the long side rolled round, with colour fringes.
class Film_Effect : public PoolEffect {
 public:
  Film_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// Twin jitter bands, an edge wobble and a split growing to the sides.
class Sechaguzhang_Effect : public PoolEffect {
 public:
  Sechaguzhang_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// A spectrum smear along a pseudo-random horizontal shift.
class Waviness_chromatic_aberration_Effect : public PoolEffect {
 public:
  Waviness_chromatic_aberration_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// Blocks with channel offsets, grey, green and scan-line masks chosen by a
// noise picture ("lut_map").
class Glitch_Effect : public PoolEffect {
 public:
  Glitch_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// A barrel lens with a colour split; "intensity" is quantised to three
// steps, each with its number of taps.
class Convex_Effect : public PoolEffect {
 public:
  Convex_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();

 protected:
  // Replaces the stored intensity by its step and sets the tap count.
  void deriveValues() override;
};

}  // namespace EffectPoolStream
