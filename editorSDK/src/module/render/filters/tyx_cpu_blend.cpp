#include "module/render/filters/tyx_cpu_blend.h"

#include <algorithm>

namespace TYXCpuBlend {

namespace {

// a x b / 255 as the rasterizer's 8-bit multiply works it out: the
// product plus its 256th and a half, over 256 (off by one from the nearest
// for a few products).
inline int scale255(int a, int b) {
  const int ab = a * b;
  return (ab + (ab >> 8) + 128) >> 8;
}

__attribute__((target_clones("avx2", "default"))) void overRow(const uint8_t* above, uint8_t* below,
                                                               int w) {
  for (int x = 0; x < w; ++x) {
    const uint8_t* s = above + 4 * x;
    uint8_t* d = below + 4 * x;
    const int keep = 255 - s[3];
    for (int c = 0; c < 4; ++c)
      d[c] = static_cast<uint8_t>(std::min(255, s[c] + scale255(d[c], keep)));
  }
}

}  // namespace

void over(const uint8_t* above, ptrdiff_t aboveStride, uint8_t* below, ptrdiff_t belowStride, int w,
          int h) {
  if (above == nullptr || below == nullptr || w <= 0 || h <= 0) return;
  for (int y = 0; y < h; ++y) overRow(above + y * aboveStride, below + y * belowStride, w);
}

}  // namespace TYXCpuBlend
