// Premultiplied "over" of 8-bit pictures on the CPU, as a software
// rasterizer's blend state (ONE, ONE_MINUS_SRC_ALPHA) gives it on an 8-bit
// framebuffer: the lower byte scaled by 255 minus the upper alpha in 255ths
// (with the rasterizer's rounding), then added to the upper byte with
// saturation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TYXCpuBlend {

// Lays w x h pixels of `above` (rows `aboveStride` bytes apart) over the
// same number of `below` (rows `belowStride` apart, negative for rows
// stored upwards), in place.
void over(const uint8_t* above, ptrdiff_t aboveStride, uint8_t* below, ptrdiff_t belowStride, int w,
          int h);

// The blend state (CONSTANT_ALPHA, ONE_MINUS_CONSTANT_ALPHA) with the
// constant alpha `weight` (0..1): each byte of `below` becomes `above`'s
// weighted by it plus its own by the rest, over `bytes` bytes in place.
void weighted(const uint8_t* above, uint8_t* below, size_t bytes, float weight);

}  // namespace TYXCpuBlend
