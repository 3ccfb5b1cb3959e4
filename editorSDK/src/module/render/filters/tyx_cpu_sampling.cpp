#include "module/render/filters/tyx_cpu_sampling.h"

namespace TYXCpuSampling {

// A plane of half the width is read at fixed steps (weights 3/4 and 1/4 in
// turn, the first and last texel held at the edges), which the first loop
// does without the taps.
TYX_PIXEL_LOOPS void filterRow(const uint8_t* row, const std::vector<Tap>& columns, bool halfSteps,
                               uint8_t* out) {
  const size_t n = columns.size();
  if (halfSteps && n >= 4) {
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
  for (size_t x = 0; x < n; ++x) {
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
