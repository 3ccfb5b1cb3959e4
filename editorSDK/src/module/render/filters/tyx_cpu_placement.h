// A YUV picture moved and scaled over a clear target on the CPU, as the
// placement pass draws it on a software rasterizer, at a fraction of its
// cost: every plane read through the rasterizer's linear filter at the
// point the pass works out for each pixel, the colour in the pass's float
// arithmetic. The rasterizer interpolates a pixel's output point in steps
// of its own, which are not followed to the last bit: now and then (a few
// pixels in a thousand) a point falls on the other side of a filter step,
// and the pixel differs by that step of a plane (at most 4 in a channel).
#pragma once

#include <cstddef>
#include <cstdint>

namespace TYXCpuPlacement {

struct Placement {
  // Three planes in one buffer (TYXFilterUtils::yuvPlanes) of width x height.
  const uint8_t* picture = nullptr;
  int width = 0;
  int height = 0;
  // The target, over which the picture's centre lands at the translation
  // and its size is the scale (fractions of the target; v grows with the
  // row).
  int outWidth = 0;
  int outHeight = 0;
  float translationX = 0.5f;
  float translationY = 0.5f;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  // Opacity multiplying all four channels.
  float alpha = 1.0f;
  // Target pixels {x, y, width, height} outside which the picture is clear.
  int32_t bound[4] = {0, 0, 0, 0};
};

// Writes the placed picture's pixels inside the bound into `rgba`:
// bound width x height x 4 bytes, premultiplied, the bound's first target
// row first; clear where the picture does not reach.
void place(const Placement& placement, uint8_t* rgba);

// Lays the placed picture over `below`, the target's pixel at the bound's
// first pixel, target rows `belowStride` bytes apart (negative for rows
// stored upwards), as the premultiplied "over" of TYXCpuBlend: the same
// pixels as place() then TYXCpuBlend::over, in one pass.
void placeOver(const Placement& placement, uint8_t* below, ptrdiff_t belowStride);

}  // namespace TYXCpuPlacement
