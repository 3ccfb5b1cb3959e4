// Pool members that pull the colour channels apart, roll or jitter bands of
// the picture, or break it into blocks.
#pragma once

#include "module/render/filters/pool/tyx_effect_pool.h"

namespace EffectPoolStream {

// A barrel lens with a colour split; "intensity" is quantised to three
// steps, each with its number of taps.
class Convex_Effect : public PoolEffect {
 public:
  explicit Convex_Effect(const PoolSpec& row) : PoolEffect(row) {}

 protected:
  // Replaces the stored intensity by its step and sets the tap count.
  void deriveValues() override;
};

}  // namespace EffectPoolStream
