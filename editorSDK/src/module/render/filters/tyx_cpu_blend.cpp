#include "module/render/filters/tyx_cpu_blend.h"

#include <algorithm>
#include <cmath>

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
    for (int c = 0; c < 4; ++c) {
      d[c] = static_cast<uint8_t>(std::min(255, s[c] + scale255(d[c], keep)));
    }
  }
}

__attribute__((target_clones("avx2", "default"))) void weightedBytes(const uint8_t* above,
                                                                     uint8_t* below, size_t n,
                                                                     int weight) {
  const int rest = 255 - weight;
  for (size_t i = 0; i < n; ++i) {
    below[i] =
        static_cast<uint8_t>(std::min(255, scale255(above[i], weight) + scale255(below[i], rest)));
  }
}

}  // namespace

void weighted(const uint8_t* above, uint8_t* below, size_t bytes, float weight) {
  if (above == nullptr || below == nullptr) return;
  // The constant as an 8-bit framebuffer holds a colour.
  const float clamped = std::min(std::max(weight, 0.0f), 1.0f);
  const int weight8 = static_cast<int>(std::lrint(clamped * 255.0f));
  weightedBytes(above, below, bytes, weight8);
}

void over(const uint8_t* above, ptrdiff_t aboveStride, uint8_t* below, ptrdiff_t belowStride, int w,
          int h) {
  if (above == nullptr || below == nullptr || w <= 0 || h <= 0) return;
  for (int y = 0; y < h; ++y) overRow(above + y * aboveStride, below + y * belowStride, w);
}

}  // namespace TYXCpuBlend
