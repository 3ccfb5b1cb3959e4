#include "module/render/filters/tyx_cpu_blend.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TYXCpuBlend {

namespace {

// a x b / 255 as the rasterizer's 8-bit multiply works it out: the
// product plus its 256th and a half, over 256 (off by one from the nearest
// for a few products).
inline int scale255(int a, int b) {
  const int ab = a * b;
  return (ab + (ab >> 8) + 128) >> 8;
}

#if defined(__SSE2__)
// scale255 in eight 16-bit lanes (bytes widened): none of its sums passes
// 16 bits (255 x 255 + 254 + 128).
inline __m128i scale255Lanes(__m128i a16, __m128i b16) {
  const __m128i ab = _mm_mullo_epi16(a16, b16);
  return _mm_srli_epi16(
      _mm_add_epi16(_mm_add_epi16(ab, _mm_srli_epi16(ab, 8)), _mm_set1_epi16(128)), 8);
}
#endif

void overRow(const uint8_t* above, uint8_t* below, int w) {
  int x = 0;
#if defined(__SSE2__)
  // Four pixels at a time in 16-bit lanes: the same sums, the last one
  // held to 255 by the pack.
  const __m128i zero = _mm_setzero_si128();
  for (; x + 4 <= w; x += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + 4 * x));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + 4 * x));
    // 255 - alpha in every byte of its pixel.
    __m128i alpha = _mm_srli_epi32(s, 24);
    alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 8));
    alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
    const __m128i keep = _mm_xor_si128(alpha, _mm_set1_epi8(static_cast<char>(0xFF)));
    const auto blend = [](__m128i s16, __m128i d16, __m128i k16) {
      return _mm_add_epi16(s16, scale255Lanes(d16, k16));
    };
    const __m128i low = blend(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero),
                              _mm_unpacklo_epi8(keep, zero));
    const __m128i high = blend(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero),
                               _mm_unpackhi_epi8(keep, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(below + 4 * x), _mm_packus_epi16(low, high));
  }
#endif
  for (; x < w; ++x) {
    const uint8_t* s = above + 4 * x;
    uint8_t* d = below + 4 * x;
    const int keep = 255 - s[3];
    for (int c = 0; c < 4; ++c) {
      d[c] = static_cast<uint8_t>(std::min(255, s[c] + scale255(d[c], keep)));
    }
  }
}

void weightedBytes(const uint8_t* above, uint8_t* below, size_t n, int weight) {
  const int rest = 255 - weight;
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time in 16-bit lanes, as overRow.
  const __m128i zero = _mm_setzero_si128();
  const __m128i w = _mm_set1_epi16(static_cast<int16_t>(weight));
  const __m128i r = _mm_set1_epi16(static_cast<int16_t>(rest));
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + i));
    const __m128i low = _mm_add_epi16(scale255Lanes(_mm_unpacklo_epi8(a, zero), w),
                                      scale255Lanes(_mm_unpacklo_epi8(b, zero), r));
    const __m128i high = _mm_add_epi16(scale255Lanes(_mm_unpackhi_epi8(a, zero), w),
                                       scale255Lanes(_mm_unpackhi_epi8(b, zero), r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(below + i), _mm_packus_epi16(low, high));
  }
#endif
  for (; i < n; ++i) {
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
