// The export's RGBA to YUV 4:2:0 conversion. The bytes are those swscale
// gives for the context the export used to make (same size, bilinear,
// BT.601 limited range, no accurate rounding): luma of each pixel in its
// fixed point, chroma of each horizontal pair of pixels filtered down the
// rows with the weights 1/8, 3/8, 3/8, 1/8 and the high-half products of
// its vector code (the exact sum for the last row). It costs a fraction of
// the general scaler's time, which made it a large part of an export's CPU.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morva {

// True for the sizes the conversion below takes: even, at least 2 x 8 (on
// fewer rows the scaler filters otherwise). The general scaler is for the
// others.
bool rgbaToYuv420Fits(int width, int height);

// Converts a width x height RGBA picture whose first (top) row is at
// `rgba`, `stride` bytes from one row to the next (negative for pictures
// stored bottom row first), into the three planes (Y, U, V) with their
// line sizes. With `begin` and `end`, only the chroma rows [begin, end)
// (of height / 2) and the luma rows [2 begin, 2 end): bands of one picture
// can be converted side by side.
void rgbaToYuv420(const uint8_t* rgba, ptrdiff_t stride, int width, int height,
                  uint8_t* const planes[3], const int linesizes[3], int begin = 0, int end = -1);

}  // namespace morva
