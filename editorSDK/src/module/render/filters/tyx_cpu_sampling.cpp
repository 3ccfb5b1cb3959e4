#include "module/render/filters/tyx_cpu_sampling.h"

#include <cstring>
#include <utility>

namespace TYXCpuSampling {

Columns::Columns(std::vector<Tap> taps_, int texels)
    : taps(std::move(taps_)),
      halfSteps(TYXCpuSampling::halfSteps(taps)),
      first(taps.size()),
      weight(taps.size()) {
  // A tap reads its first texel and the next (the filter's second texel,
  // or its first again at the edges, where the next one weighs nothing).
  bool pairs = true;
  for (size_t x = 0; x < taps.size(); ++x) {
    const Tap& t = taps[x];
    first[x] = t.first;
    weight[x] = t.second == t.first ? 0 : t.weight;
    pairs = pairs && (t.second == t.first || t.second == t.first + 1) && t.first + 4 <= texels;
    if (pairs) wide = x + 1;
  }
}

namespace {

// Taps [0, n) of a row, four bytes loaded from each tap's first texel on:
// loads the compiler makes vector gathers of.
TYX_PIXEL_LOOPS void filterWide(const uint8_t* __restrict row, const int32_t* __restrict first,
                                const int32_t* __restrict weight, size_t n,
                                uint8_t* __restrict out) {
  for (size_t x = 0; x < n; ++x) {
    uint32_t texels;
    std::memcpy(&texels, row + first[x], 4);
    out[x] = static_cast<uint8_t>(
        lerp8(static_cast<int>(texels & 255), static_cast<int>((texels >> 8) & 255), weight[x]));
  }
}

}  // namespace

// A plane of half the width is read at fixed steps (weights 3/4 and 1/4 in
// turn, the first and last texel held at the edges), which the first loop
// does without the taps.
TYX_PIXEL_LOOPS void filterRow(const uint8_t* row, const Columns& c, uint8_t* out) {
  const std::vector<Tap>& columns = c.taps;
  const size_t n = columns.size();
  if (c.halfSteps && n >= 4) {
    const size_t half = n / 2;
    out[0] = static_cast<uint8_t>(lerp8(row[0], row[0], 192));
    out[1] = static_cast<uint8_t>(lerp8(row[0], row[1], 64));
    for (size_t k = 1; k + 1 < half; ++k) {
      out[2 * k] = static_cast<uint8_t>(lerp8(row[k - 1], row[k], 192));
      out[2 * k + 1] = static_cast<uint8_t>(lerp8(row[k], row[k + 1], 64));
    }
    out[n - 2] = static_cast<uint8_t>(lerp8(row[half - 2], row[half - 1], 192));
    out[n - 1] = static_cast<uint8_t>(lerp8(row[half - 1], row[half - 1], 64));
    return;
  }
  filterWide(row, c.first.data(), c.weight.data(), c.wide, out);
  for (size_t x = c.wide; x < n; ++x) {
    const Tap& t = columns[x];
    out[x] = static_cast<uint8_t>(lerp8(row[t.first], row[t.second], t.weight));
  }
}

bool halfSteps(const std::vector<Tap>& columns) {
  const size_t n = columns.size();
  if (n % 2 != 0) return false;
  for (size_t x = 0; x < n; ++x) {
    const int k = static_cast<int>(x / 2);
    const int last = static_cast<int>(n / 2) - 1;
    const Tap want =
        x % 2 == 0 ? Tap{std::max(k - 1, 0), k, 192} : Tap{k, std::min(k + 1, last), 64};
    const Tap& t = columns[x];
    if (t.first != want.first || t.second != want.second || t.weight != want.weight) return false;
  }
  return true;
}

}  // namespace TYXCpuSampling
