// Pool members that repeat, mirror or tile the picture by remapping the
// texture coordinate.
#pragma once

#include "module/render/filters/pool/tyx_effect_pool.h"

namespace EffectPoolStream {

// Two copies of the middle half of the width side by side.
class SplitHor_1x2_Effect : public PoolEffect {
 public:
  SplitHor_1x2_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// Two copies of the middle half of the height.
class SplitVer_2x1_Effect : public PoolEffect {
 public:
  SplitVer_2x1_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// The whole picture in each cell of a 2x2 grid.
class SplitScreen2x2_Effect : public PoolEffect {
 public:
  SplitScreen2x2_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// Two rows of three half-size cells of the middle two thirds.
class SplitScreen2x3_Effect : public PoolEffect {
 public:
  SplitScreen2x3_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// The whole picture in each cell of a 3x3 grid.
class SplitScreen3x3_Effect : public PoolEffect {
 public:
  SplitScreen3x3_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// The whole picture in each cell of a 4x4 grid.
class SplitScreen4x4_Effect : public PoolEffect {
 public:
  SplitScreen4x4_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// Three copies of the middle third of the width.
class SplitScreenHor1x3_Effect : public PoolEffect {
 public:
  SplitScreenHor1x3_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// Three copies of the middle third of the height.
class SplitScreenVer3x1_Effect : public PoolEffect {
 public:
  SplitScreenVer3x1_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// The picture in the middle column, its enlarged middle in grey beside it.
class SplitScreenHorGray1x3_Effect : public PoolEffect {
 public:
  SplitScreenHorGray1x3_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// The picture in the middle row, its enlarged middle in grey above and below.
class SplitScreenVerGray3x1_Effect : public PoolEffect {
 public:
  SplitScreenVerGray3x1_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// The left half mirrors the right half.
class Virtual_mirror_Effect : public PoolEffect {
 public:
  Virtual_mirror_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// The picture, then a 2x2 grid, then a 3x3 grid.
class Multi_screen_Effect : public PoolEffect {
 public:
  Multi_screen_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

// A 2x2 grid whose halves slide in opposite directions.
class Cool_rotation_Effect : public PoolEffect {
 public:
  Cool_rotation_Effect() : PoolEffect(spec()) {}
  static const PoolSpec& spec();
};

}  // namespace EffectPoolStream
