#include "module/render/filters/tyx_cpu_conversion.h"

#include <GL/glew.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "module/render/filters/effects/tyx_colour_table.h"
#include "module/render/filters/tyx_cpu_blend.h"
#include "module/render/filters/tyx_cpu_sampling.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "utils/band_workers.h"

namespace TYXCpuConversion {

namespace {

using TYXCpuSampling::lerp8;
using TYXCpuSampling::Tap;
using TYXCpuSampling::toUnorm8;

// A row into the picture past the caches: a picture is larger than they
// are, and stores that go around them need not first read the lines they
// fill. The caller fences before the picture is read.
void streamRow(uint8_t* to, const void* from, size_t bytes) {
#if defined(__SSE2__)
  const auto* in = static_cast<const uint8_t*>(from);
  size_t head = (16 - reinterpret_cast<uintptr_t>(to) % 16) % 16;
  head = std::min(head, bytes);
  std::memcpy(to, in, head);
  size_t at = head;
  for (; at + 16 <= bytes; at += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + at),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)));
  }
  std::memcpy(to + at, in + at, bytes - at);
#else
  std::memcpy(to, from, bytes);
#endif
}

// Makes the streamed stores seen by the thread that reads the picture next.
void fenceStreamed() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

struct Rgb {
  uint32_t red;
  uint32_t green;
  uint32_t blue;
};

// The placement's colour of the sampled luma and the chroma between the
// rows above and below, as 8-bit values.
TYX_IN_PIXEL_LOOPS Rgb pixelColour(int luma, int uTop, int uBottom, int vTop, int vBottom,
                                   int weight) {
  const TYXCpuSampling::Rgb c =
      TYXCpuSampling::colour(luma, lerp8(uTop, uBottom, weight), lerp8(vTop, vBottom, weight));
  return {static_cast<uint32_t>(toUnorm8(c.red)), static_cast<uint32_t>(toUnorm8(c.green)),
          static_cast<uint32_t>(toUnorm8(c.blue))};
}

// One output row's colours from the luma row and the chroma rows above and
// below it, into `row` (bytes R, G, B, A in memory order), through the
// colour table `colours` when given.
TYX_IN_PIXEL_LOOPS void convertRow(const uint8_t* __restrict luma, const uint8_t* __restrict uTop,
                                   const uint8_t* __restrict uBottom,
                                   const uint8_t* __restrict vTop,
                                   const uint8_t* __restrict vBottom, int weight, int w,
                                   const uint8_t* __restrict colours, uint32_t* __restrict row) {
  if (colours == nullptr) {
    for (int x = 0; x < w; ++x) {
      const Rgb c = pixelColour(luma[x], uTop[x], uBottom[x], vTop[x], vBottom[x], weight);
      row[x] = c.red | c.green << 8 | c.blue << 16 | 0xFF000000u;
    }
    return;
  }
  // First where each sampled colour's entry lies, then the entries in
  // their place.
  for (int x = 0; x < w; ++x) {
    row[x] = TYXColourTable::entry(static_cast<uint32_t>(luma[x]),
                                   static_cast<uint32_t>(lerp8(uTop[x], uBottom[x], weight)),
                                   static_cast<uint32_t>(lerp8(vTop[x], vBottom[x], weight)));
  }
  for (int x = 0; x < w; ++x) {
    uint32_t pixel;
    std::memcpy(&pixel, colours + 4 * static_cast<size_t>(row[x]), 4);
    row[x] = (pixel & 0x00FFFFFFu) | 0xFF000000u;
  }
}

// Plane 1 (U) or 2 (V) of a picture of three planes in one buffer.
const uint8_t* chromaPlane(const uint8_t* picture, int w, int h, int plane) {
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  TYXFilterUtils::yuvPlanes(picture, w, h, &u, &v);
  return plane == 1 ? u : v;
}

// A picture's planes, and its chroma rows filtered along x two at a time
// as output rows walk down the planes.
class Source {
 public:
  Source(const uint8_t* picture, int w, int h, const TYXCpuSampling::Columns& columns)
      : m_w(w),
        m_y(picture),
        m_u(chromaPlane(picture, w, h, 1), TYXFilterUtils::chromaSize(w), columns),
        m_v(chromaPlane(picture, w, h, 2), TYXFilterUtils::chromaSize(w), columns) {}

  // Output row r (read at `tap`) into `row`.
  TYX_IN_PIXEL_LOOPS void convert(int r, const Tap& tap, const uint8_t* colours, uint32_t* row) {
    const uint8_t *uTop, *uBottom, *vTop, *vBottom;
    m_u.rows(tap, &uTop, &uBottom);
    m_v.rows(tap, &vTop, &vBottom);
    convertRow(m_y + static_cast<size_t>(r) * m_w, uTop, uBottom, vTop, vBottom, tap.weight, m_w,
               colours, row);
  }

 private:
  int m_w;
  const uint8_t* m_y;
  TYXCpuSampling::FilteredRows m_u;
  TYXCpuSampling::FilteredRows m_v;
};

// What the bands of one conversion share.
struct Job {
  const uint8_t* picture;
  const uint8_t* colours;
  const Fade* fade;
  int w;
  int h;
  bool bottomFirst;
  uint8_t* rgba;
  TYXCpuSampling::Columns columns;
  std::vector<Tap> rows;
};

// Output rows [begin, end) of the picture: each row made in a row buffer,
// the faded picture's row blended over it, then streamed to the picture.
TYX_PIXEL_LOOPS void convertRows(const Job& job, int begin, int end) {
  const int w = job.w;
  const size_t stride = static_cast<size_t>(w) * 4;
  Source source(job.picture, w, job.h, job.columns);
  std::vector<uint32_t> row(static_cast<size_t>(w));
  std::unique_ptr<Source> faded;
  std::vector<uint32_t> fadedRow;
  if (job.fade != nullptr) {
    faded = std::make_unique<Source>(job.fade->picture, w, job.h, job.columns);
    fadedRow.resize(static_cast<size_t>(w));
  }
  const float weight =
      job.fade != nullptr ? std::min(std::max(job.fade->weight, 0.0f), 1.0f) : 0.0f;
  for (int r = begin; r < end; ++r) {
    const Tap& tap = job.rows[static_cast<size_t>(r)];
    source.convert(r, tap, job.colours, row.data());
    auto* made = reinterpret_cast<uint8_t*>(row.data());
    if (faded) {
      faded->convert(r, tap, nullptr, fadedRow.data());
      TYXCpuBlend::weighted(reinterpret_cast<const uint8_t*>(fadedRow.data()), made, stride,
                            weight);
    }
    const int at = job.bottomFirst ? job.h - 1 - r : r;
    streamRow(job.rgba + static_cast<size_t>(at) * stride, made, stride);
  }
  fenceStreamed();
}

}  // namespace

bands::BandWorkers& bandWorkers() {
  static bands::BandWorkers workers(bands::machineBands(8));
  return workers;
}

bool softwareRenderer() {
  static const bool software = [] {
    const GLubyte* name = glGetString(GL_RENDERER);
    if (name == nullptr) return false;
    const char* text = reinterpret_cast<const char*>(name);
    return std::strstr(text, "llvmpipe") != nullptr || std::strstr(text, "softpipe") != nullptr;
  }();
  return software;
}

void convert(const uint8_t* picture, int w, int h, uint8_t* rgba, const uint8_t* colours,
             bool bottomFirst, const Fade* fade) {
  if (picture == nullptr || rgba == nullptr || w <= 0 || h <= 0) return;
  if (fade != nullptr && fade->picture == nullptr) return;
  const int chromaWidth = TYXFilterUtils::chromaSize(w);
  const Job job{picture,
                colours,
                fade,
                w,
                h,
                bottomFirst,
                rgba,
                {TYXCpuSampling::taps(w, chromaWidth), chromaWidth},
                TYXCpuSampling::taps(h, TYXFilterUtils::chromaSize(h))};
  // Bands of at least 32 rows: smaller ones are not worth a hand-over.
  bandWorkers().runRows(h, 32, [&](int begin, int end) { convertRows(job, begin, end); });
}

}  // namespace TYXCpuConversion
