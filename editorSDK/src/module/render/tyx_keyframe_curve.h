// Easing curves between two keyframes of a clip's placement.
#pragma once

#include <cstdint>

// The value at progress t (0 at the earlier keyframe, 1 at the later one,
// not clamped) from `from` to `to` along curve `curveType` (0 to 31: linear,
// Catmull-Rom, then in/out/in-out of quadratic, cubic, quartic, quintic,
// sine, exponential, circular, elastic, back, bounce). Types above 31
// return `from`.
float interpolateKeyframeValue(uint32_t curveType, float from, float to, float t);
