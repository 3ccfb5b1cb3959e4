// The pool's rows by topic file; the pool's table is their concatenation, so
// a new member is one row in its topic file.
#pragma once

#include <vector>

#include "module/render/filters/pool/tyx_effect_pool.h"

namespace EffectPoolStream {

// Each returns its file's rows, made on first call and kept for the process.
const std::vector<PoolSpec>& colourSplitMembers();
const std::vector<PoolSpec>& zoomShakeMembers();
const std::vector<PoolSpec>& splitScreenMembers();
const std::vector<PoolSpec>& distortionMembers();
const std::vector<PoolSpec>& lookupTvMembers();
const std::vector<PoolSpec>& particleMembers();

}  // namespace EffectPoolStream
