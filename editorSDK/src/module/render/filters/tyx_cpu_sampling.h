// What the CPU passes share to give a software rasterizer's bytes for a
// YUV picture: where an output pixel reads a plane (its 8-bit filter
// weights), the filter's rounding, the placement's colour expression in
// float and the framebuffer's rounding to 8 bits.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The loops over pixels also in an AVX2 build, chosen at load time where the
// processor has it (no FMA: the float steps round as written).
#define TYX_PIXEL_LOOPS __attribute__((target_clones("avx2", "default")))
// What such a loop calls, inlined so that it is built for the clone's
// processor too.
#define TYX_IN_PIXEL_LOOPS __attribute__((always_inline)) inline

namespace TYXCpuSampling {

// Where an output pixel reads a plane along one axis: the two texels and
// the 8-bit weight of the second.
struct Tap {
  int first;
  int second;
  int weight;
};

// The picture point, along one axis, of output pixel `i` of `pixels` as the
// placement works it out in floats: the pixel centre's output point moved
// so that the picture's centre lands at `translation` and scaled by
// `scale` about it.
inline float picturePoint(int i, int pixels, float translation, float scale) {
  const float uv = (static_cast<float>(i) + 0.5f) / static_cast<float>(pixels);
  const float moved = uv + 0.5f - translation;
  return 0.5f + (moved - 0.5f) / scale;
}

// The rasterizer's linear filter at `point` over a plane of `texels`: the
// point in texels in 8-bit fixed point, half a texel back, the edges held.
inline Tap tapAt(float point, int texels) {
  const long fixed = std::lrint(point * static_cast<float>(texels) * 256.0f) - 128;
  const int at = static_cast<int>(fixed >> 8);
  return {std::clamp(at, 0, texels - 1), std::clamp(at + 1, 0, texels - 1),
          static_cast<int>(fixed & 255)};
}

// The taps of output pixels [first, first + count) of `pixels` over a
// plane of `texels`, for a picture placed at `translation` and `scale`.
inline std::vector<Tap> taps(int pixels, int texels, float translation = 0.5f, float scale = 1.0f,
                             int first = 0, int count = -1) {
  if (count < 0) count = pixels;
  std::vector<Tap> out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    out[static_cast<size_t>(i)] =
        tapAt(picturePoint(first + i, pixels, translation, scale), texels);
  }
  return out;
}

// One step of the filter: 8-bit weights, rounded.
TYX_IN_PIXEL_LOOPS int lerp8(int a, int b, int weight) {
  return (a * (256 - weight) + b * weight + 128) >> 8;
}

// A float colour as an 8-bit framebuffer stores it: c x 255 rounded to the
// nearest, halves to even (adding 1.5 x 2^23 leaves no fraction bits), then
// held to 0..255, which is the same as clamping c to 0..1 first. Integer
// clamps keep the loop free of branches.
TYX_IN_PIXEL_LOOPS int toUnorm8(float c) {
  constexpr float kRound = 12582912.0f;
  const int k = static_cast<int>((c * 255.0f + kRound) - kRound);
  return std::min(std::max(k, 0), 255);
}

// The columns of an output row over a plane row of `texels` bytes: their
// taps, and the same taps as the row filter reads them.
struct Columns {
  Columns(std::vector<Tap> taps, int texels);

  std::vector<Tap> taps;
  // The taps are the fixed steps of a plane of half the width: read
  // without them.
  bool halfSteps;
  // Each tap as its first texel and the weight of the next one (0 where
  // both are the first), and how many leading taps can load four bytes
  // from their first texel on within the row: those are read in vector
  // lanes.
  std::vector<int32_t> first;
  std::vector<int32_t> weight;
  size_t wide = 0;
};

// One plane row filtered along x at the columns' taps into `out`.
void filterRow(const uint8_t* row, const Columns& columns, uint8_t* out);

// True when `columns` are the fixed steps of a plane of half the width.
bool halfSteps(const std::vector<Tap>& columns);

// A plane's two rows of a vertical tap, each filtered along x at the
// columns' taps (filterRow); kept while output rows read the same rows.
class FilteredRows {
 public:
  FilteredRows(const uint8_t* plane, int stride, const Columns& columns)
      : m_plane(plane), m_stride(stride), m_columns(columns), m_buffer(columns.taps.size() * 2) {
    m_top = m_buffer.data();
    m_bottom = m_top + columns.taps.size();
  }

  TYX_IN_PIXEL_LOOPS void rows(const Tap& tap, const uint8_t** top, const uint8_t** bottom) {
    if (tap.first != m_topRow) {
      if (tap.first == m_bottomRow) {
        std::swap(m_top, m_bottom);
        m_bottomRow = -1;
      } else {
        filter(tap.first, m_top);
      }
      m_topRow = tap.first;
    }
    if (tap.second != m_bottomRow) {
      filter(tap.second, m_bottom);
      m_bottomRow = tap.second;
    }
    *top = m_top;
    *bottom = m_bottom;
  }

 private:
  void filter(int row, uint8_t* out) const {
    filterRow(m_plane + static_cast<size_t>(row) * m_stride, m_columns, out);
  }

  const uint8_t* m_plane;
  int m_stride;
  const Columns& m_columns;
  std::vector<uint8_t> m_buffer;
  uint8_t* m_top;
  uint8_t* m_bottom;
  int m_topRow = -1;
  int m_bottomRow = -1;
};

struct Rgb {
  float red;
  float green;
  float blue;
};

// The placement's expressions over the sampled bytes, in its order.
TYX_IN_PIXEL_LOOPS Rgb colour(int luma, int u, int v) {
  const float yf = static_cast<float>(luma) * (1.0f / 255.0f);
  const float uf = static_cast<float>(u) * (1.0f / 255.0f);
  const float vf = static_cast<float>(v) * (1.0f / 255.0f);
  return {1.1643828125f * yf + 1.59602734375f * vf - 0.870787598f,
          1.1643828125f * yf - 0.39176171875f * uf - 0.81296875f * vf + 0.52959375f,
          1.1643828125f * yf + 2.01723046875f * uf - 1.081389160375f};
}

}  // namespace TYXCpuSampling
