#include "module/render/filters/tyx_cpu_placement.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "module/render/filters/tyx_cpu_blend.h"
#include "module/render/filters/tyx_cpu_conversion.h"
#include "module/render/filters/tyx_cpu_sampling.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "utils/band_workers.h"

namespace TYXCpuPlacement {

namespace {

using TYXCpuSampling::lerp8;
using TYXCpuSampling::Tap;
using TYXCpuSampling::toUnorm8;

// The bound's pixels along one axis: those whose picture point lies on
// the picture, [begin, end) (the point grows with the pixel, so they are
// one run), and their taps over the luma and the chroma planes.
struct Axis {
  int begin = 0;
  int end = 0;
  std::vector<Tap> luma;
  std::vector<Tap> chroma;
};

Axis axis(int first, int count, int pixels, float translation, float scale, int texels,
          int chromaTexels) {
  Axis out;
  out.begin = count;
  for (int i = 0; i < count; ++i) {
    const float point = TYXCpuSampling::picturePoint(first + i, pixels, translation, scale);
    if (point < 0.0f || point > 1.0f) continue;
    if (out.begin == count) out.begin = i;
    out.end = i + 1;
    out.luma.push_back(TYXCpuSampling::tapAt(point, texels));
    out.chroma.push_back(TYXCpuSampling::tapAt(point, chromaTexels));
  }
  if (out.begin == count) out.begin = 0;
  return out;
}

struct Job {
  const Placement& placement;
  const uint8_t* u;
  const uint8_t* v;
  Axis columns;
  Axis rows;
  // The columns' taps as the row filter reads them.
  TYXCpuSampling::Columns lumaColumns;
  TYXCpuSampling::Columns chromaColumns;
  // The bound's pixels written out, or laid over `below` (its first row,
  // rows `belowStride` bytes apart).
  uint8_t* rgba;
  uint8_t* below;
  ptrdiff_t belowStride;
};

// Bound rows [begin, end).
TYX_PIXEL_LOOPS void placeRows(const Job& job, int begin, int end) {
  const Placement& p = job.placement;
  const int chromaWidth = TYXFilterUtils::chromaSize(p.width);
  const size_t stride = static_cast<size_t>(p.bound[2]) * 4;
  TYXCpuSampling::FilteredRows luma(p.picture, p.width, job.lumaColumns);
  TYXCpuSampling::FilteredRows u(job.u, chromaWidth, job.chromaColumns);
  TYXCpuSampling::FilteredRows v(job.v, chromaWidth, job.chromaColumns);
  const int alphaByte = toUnorm8(p.alpha);
  const int left = job.columns.begin;
  const int n = job.columns.end - left;
  // Laid over a picture, a row is made on its own first; clear pixels
  // leave the picture as it is.
  std::vector<uint32_t> made(static_cast<size_t>(std::max(n, 0)));
  const uint32_t alphaBits = static_cast<uint32_t>(alphaByte) << 24;
  for (int r = begin; r < end; ++r) {
    const bool clear = r < job.rows.begin || r >= job.rows.end || n <= 0;
    uint8_t* out = job.rgba != nullptr ? job.rgba + static_cast<size_t>(r) * stride : nullptr;
    if (clear) {
      if (out != nullptr) std::memset(out, 0, stride);
      continue;
    }
    const size_t at = static_cast<size_t>(r - job.rows.begin);
    const Tap& lumaTap = job.rows.luma[at];
    const Tap& chromaTap = job.rows.chroma[at];
    const uint8_t *yTop, *yBottom, *uTop, *uBottom, *vTop, *vBottom;
    luma.rows(lumaTap, &yTop, &yBottom);
    u.rows(chromaTap, &uTop, &uBottom);
    v.rows(chromaTap, &vTop, &vBottom);
    // Bytes R, G, B, A in memory order, packed so that the loop vectorises.
    uint32_t* row = made.data();
    const float alpha = p.alpha;
    const int lumaWeight = lumaTap.weight;
    const int chromaWeight = chromaTap.weight;
    for (int x = 0; x < n; ++x) {
      const TYXCpuSampling::Rgb c = TYXCpuSampling::colour(
          lerp8(yTop[x], yBottom[x], lumaWeight), lerp8(uTop[x], uBottom[x], chromaWeight),
          lerp8(vTop[x], vBottom[x], chromaWeight));
      row[x] = static_cast<uint32_t>(toUnorm8(c.red * alpha)) |
               static_cast<uint32_t>(toUnorm8(c.green * alpha)) << 8 |
               static_cast<uint32_t>(toUnorm8(c.blue * alpha)) << 16 | alphaBits;
    }
    const auto* made8 = reinterpret_cast<const uint8_t*>(row);
    if (out != nullptr) {
      std::memset(out, 0, static_cast<size_t>(left) * 4);
      std::memcpy(out + static_cast<size_t>(left) * 4, made8, static_cast<size_t>(n) * 4);
      std::memset(out + static_cast<size_t>(left + n) * 4, 0,
                  stride - static_cast<size_t>(left + n) * 4);
    } else {
      TYXCpuBlend::over(made8, 0, job.below + r * job.belowStride + left * 4, 0, n, 1);
    }
  }
}

void run(const Placement& p, uint8_t* rgba, uint8_t* below, ptrdiff_t belowStride) {
  if (p.picture == nullptr || p.width <= 0 || p.height <= 0 || p.outWidth <= 0 ||
      p.outHeight <= 0 || p.bound[2] <= 0 || p.bound[3] <= 0) {
    return;
  }
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  TYXFilterUtils::yuvPlanes(p.picture, p.width, p.height, &u, &v);
  const int chromaWidth = TYXFilterUtils::chromaSize(p.width);
  Axis columns =
      axis(p.bound[0], p.bound[2], p.outWidth, p.translationX, p.scaleX, p.width, chromaWidth);
  // The placement reads the columns' taps through these alone.
  TYXCpuSampling::Columns lumaColumns(std::move(columns.luma), p.width);
  TYXCpuSampling::Columns chromaColumns(std::move(columns.chroma), chromaWidth);
  const Job job{p,
                u,
                v,
                std::move(columns),
                axis(p.bound[1], p.bound[3], p.outHeight, p.translationY, p.scaleY, p.height,
                     TYXFilterUtils::chromaSize(p.height)),
                std::move(lumaColumns),
                std::move(chromaColumns),
                rgba,
                below,
                belowStride};
  // A layer has fewer rows than a frame: bands of 16 rows still pay.
  TYXCpuConversion::bandWorkers().runRows(p.bound[3], 16,
                                          [&](int begin, int end) { placeRows(job, begin, end); });
}

}  // namespace

void place(const Placement& placement, uint8_t* rgba) {
  if (rgba != nullptr) run(placement, rgba, nullptr, 0);
}

void placeOver(const Placement& placement, uint8_t* below, ptrdiff_t belowStride) {
  if (below != nullptr) run(placement, nullptr, below, belowStride);
}

}  // namespace TYXCpuPlacement
