#include "mv_rgba_yuv.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace morva {

namespace {

// The pixel loops also in an AVX2 build, chosen at load time.
#define MV_PIXEL_LOOPS __attribute__((target_clones("avx2", "default")))

// The scaler's BT.601 coefficients at 15 bits, limited range.
constexpr int coefficient(double c, double range) {
  return static_cast<int>(c * range / 255 * (1 << 15) + 0.5);
}
constexpr int kRY = coefficient(0.299, 219), kGY = coefficient(0.587, 219),
              kBY = coefficient(0.114, 219);
constexpr int kRU = -coefficient(0.169, 224), kGU = -coefficient(0.331, 224),
              kBU = coefficient(0.500, 224);
constexpr int kRV = coefficient(0.500, 224), kGV = -coefficient(0.419, 224),
              kBV = -coefficient(0.081, 224);

inline uint8_t clampByte(int v) { return static_cast<uint8_t>(std::min(std::max(v, 0), 255)); }

// A pixel's channels from its four bytes read as one little-endian word.
inline uint32_t pixelAt(const uint8_t* p) {
  uint32_t word;
  std::memcpy(&word, p, 4);
  return word;
}

// One row of luma: the scaler's 15-bit value (16 and a half rounding step
// added, six bits of fraction, doubled by its unscaled horizontal pass),
// then rounded to 8 bits.
MV_PIXEL_LOOPS void lumaRow(const uint8_t* __restrict src, int width, uint8_t* __restrict dst) {
  for (int x = 0; x < width; ++x) {
    const uint32_t p = pixelAt(src + 4 * x);
    const int r = static_cast<int>(p & 255), g = static_cast<int>((p >> 8) & 255),
              b = static_cast<int>((p >> 16) & 255);
    const int t = (kRY * r + kGY * g + kBY * b + (16 << 15) + (1 << 8)) >> 9;
    dst[x] = clampByte((2 * t + 64) >> 7);
  }
}

// One row of chroma at 15 bits: each pair of pixels summed, then the
// scaler's fixed point (128 and a half step added).
MV_PIXEL_LOOPS void chromaRow(const uint8_t* __restrict src, int pairs, int16_t* __restrict u,
                              int16_t* __restrict v) {
  for (int x = 0; x < pairs; ++x) {
    const uint32_t p0 = pixelAt(src + 8 * x), p1 = pixelAt(src + 8 * x + 4);
    // Red and blue summed side by side in the 16-bit halves, green apart.
    const uint32_t rb = (p0 & 0x00FF00FFu) + (p1 & 0x00FF00FFu);
    const int r = static_cast<int>(rb & 0xFFFF), b = static_cast<int>(rb >> 16);
    const int g = static_cast<int>(((p0 >> 8) & 255) + ((p1 >> 8) & 255));
    u[x] = static_cast<int16_t>(2 * ((kRU * r + kGU * g + kBU * b + (256 << 15) + (1 << 9)) >> 10));
    v[x] = static_cast<int16_t>(2 * ((kRV * r + kGV * g + kBV * b + (256 << 15) + (1 << 9)) >> 10));
  }
}

// The four rows of one output chroma row and their weights.
struct Taps {
  const int16_t* rows[4];
  int weights[4];
};

// The taps weighted as the scaler's vector code weights them: the high half
// of each 16-bit product, summed from a start of 5 (its rounding of half a
// step plus the taps' bias), then three bits dropped.
MV_PIXEL_LOOPS void filterRows(const Taps& taps, int n, uint8_t* __restrict dst) {
  const int16_t* __restrict r0 = taps.rows[0];
  const int16_t* __restrict r1 = taps.rows[1];
  const int16_t* __restrict r2 = taps.rows[2];
  const int16_t* __restrict r3 = taps.rows[3];
  const int w0 = taps.weights[0], w1 = taps.weights[1], w2 = taps.weights[2], w3 = taps.weights[3];
  for (int x = 0; x < n; ++x) {
    const int acc = 5 + ((r0[x] * w0) >> 16) + ((r1[x] * w1) >> 16) + ((r2[x] * w2) >> 16) +
                    ((r3[x] * w3) >> 16);
    dst[x] = clampByte(acc >> 3);
  }
}

// The last output row goes through the scaler's plain C code: the exact sum
// with half a step, 19 bits dropped.
void filterRowsExactly(const Taps& taps, int n, uint8_t* dst) {
  for (int x = 0; x < n; ++x) {
    int acc = 64 << 12;
    for (int k = 0; k < 4; ++k) acc += taps.rows[k][x] * taps.weights[k];
    dst[x] = clampByte(acc >> 19);
  }
}

}  // namespace

bool rgbaToYuv420Fits(int width, int height) {
  return width >= 2 && height >= 8 && width % 2 == 0 && height % 2 == 0;
}

void rgbaToYuv420(const uint8_t* rgba, ptrdiff_t stride, int width, int height,
                  uint8_t* const planes[3], const int linesizes[3], int begin, int end) {
  if (rgba == nullptr || !rgbaToYuv420Fits(width, height)) return;
  const int chromaRows = height / 2;
  begin = std::max(begin, 0);
  end = std::min(end < 0 ? chromaRows : end, chromaRows);
  if (begin >= end) return;
  const int pairs = width / 2;
  const auto row = [&](int y) { return rgba + static_cast<ptrdiff_t>(y) * stride; };
  // Chroma row j reads the picture's rows 2j-1 .. 2j+2; a ring of four
  // converted rows follows it down the picture (two new ones per row).
  std::vector<int16_t> ring(static_cast<size_t>(pairs) * 8);
  const auto uRow = [&](int y) { return ring.data() + static_cast<size_t>(y % 4) * pairs; };
  const auto vRow = [&](int y) { return ring.data() + static_cast<size_t>(4 + y % 4) * pairs; };
  int converted = -1;  // rows up to here went through the ring
  for (int j = begin; j < end; ++j) {
    // The scaler's taps: the outer ones fold onto the edge rows.
    int first = 2 * j - 1;
    int weights[4] = {512, 1536, 1536, 512};
    if (first < 0) {
      first = 0;
      weights[0] = 2048;
      weights[1] = 1536;
      weights[2] = 512;
      weights[3] = 0;
    } else if (first + 4 > height) {
      first = height - 4;
      weights[0] = 0;
      weights[1] = 512;
      weights[2] = 1536;
      weights[3] = 2048;
    }
    if (converted < 0) converted = first;
    for (; converted < first + 4; ++converted) {
      // The chroma of a row with the row's luma, while it is in the cache;
      // the rows just outside the band only for their chroma (the last
      // chroma row's taps reach past every luma row of the band).
      const uint8_t* in = row(converted);
      if (converted >= 2 * begin && converted < 2 * end) {
        lumaRow(in, width, planes[0] + static_cast<ptrdiff_t>(converted) * linesizes[0]);
      }
      chromaRow(in, pairs, uRow(converted), vRow(converted));
    }
    const Taps u{{uRow(first), uRow(first + 1), uRow(first + 2), uRow(first + 3)},
                 {weights[0], weights[1], weights[2], weights[3]}};
    const Taps v{{vRow(first), vRow(first + 1), vRow(first + 2), vRow(first + 3)},
                 {weights[0], weights[1], weights[2], weights[3]}};
    uint8_t* uOut = planes[1] + static_cast<ptrdiff_t>(j) * linesizes[1];
    uint8_t* vOut = planes[2] + static_cast<ptrdiff_t>(j) * linesizes[2];
    const auto filter = 2 * j >= height - 2 ? filterRowsExactly : filterRows;
    filter(u, pairs, uOut);
    filter(v, pairs, vOut);
  }
}

}  // namespace morva
