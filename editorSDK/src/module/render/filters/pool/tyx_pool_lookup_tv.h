// Pool members that grade the picture through a colour lookup table or
// imitate a worn television or tape picture.
#pragma once

#include "module/render/filters/pool/tyx_effect_pool.h"

namespace EffectPoolStream {

// A lookup grade with an edge glow and a fixed colour fringe.
class S90_Effect : public PoolEffect {
 public:
  S90_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// A lookup grade mixed in by "intensity".
class luxiangdai_Effect : public PoolEffect {
 public:
  luxiangdai_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// A lookup grade on a rolling, jittering picture with static and scan
// lines.
class Distorted_tv_Effect : public PoolEffect {
 public:
  Distorted_tv_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// Tape noise: wobble, creases, switching noise and chroma bleed driven by
// a noise picture.
class Noise_Effect : public PoolEffect {
 public:
  Noise_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// A curved, rolling television picture with scan bands; its picture is
// bound but not read.
class Tv_Effect : public PoolEffect {
 public:
  Tv_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// An old cathode-ray picture: grain, roll, power-line band, tint, scan
// lines and vignette.
class Coldberg_tv_Effect : public PoolEffect {
 public:
  Coldberg_tv_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

}  // namespace EffectPoolStream
