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

// One chroma row filtered along x for every output column. A plane of
// half the width reads its texels at fixed steps (weights 3/4 and 1/4 in
// turn, the first and last texel held at the edges), which the first loop
// does without the table.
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

// True when `columns` are the fixed steps of a plane of half the width.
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
  // First where each colour's entry lies, then the entries in their place.
  for (int x = 0; x < w; ++x) {
    const Rgb c = pixelColour(luma[x], uTop[x], uBottom[x], vTop[x], vBottom[x], weight);
    row[x] = TYXColourTable::entry(c.red, c.green, c.blue);
  }
  for (int x = 0; x < w; ++x) {
    uint32_t pixel;
    std::memcpy(&pixel, colours + 4 * static_cast<size_t>(row[x]), 4);
    row[x] = (pixel & 0x00FFFFFFu) | 0xFF000000u;
  }
}

// A picture's planes, and its chroma rows filtered along x two at a time
// as output rows walk down the planes.
class Source {
 public:
  Source(const uint8_t* picture, int w, int h) : m_w(w), m_filtered(static_cast<size_t>(w) * 4) {
    m_y = picture;
    TYXFilterUtils::yuvPlanes(picture, w, h, &m_u, &m_v);
    m_uTop = m_filtered.data();
    m_uBottom = m_uTop + w;
    m_vTop = m_uBottom + w;
    m_vBottom = m_vTop + w;
  }

  // Output row r (read at `tap`) into `row`.
  TYX_IN_PIXEL_LOOPS void convert(int r, const Tap& tap, const std::vector<Tap>& columns, bool half,
                                  const uint8_t* colours, uint32_t* row) {
    const int cw = TYXFilterUtils::chromaSize(m_w);
    if (tap.first != m_topRow) {
      if (tap.first == m_bottomRow) {
        std::swap(m_uTop, m_uBottom);
        std::swap(m_vTop, m_vBottom);
        m_bottomRow = -1;
      } else {
        filterRow(m_u + static_cast<size_t>(tap.first) * cw, columns, half, m_uTop);
        filterRow(m_v + static_cast<size_t>(tap.first) * cw, columns, half, m_vTop);
      }
      m_topRow = tap.first;
    }
    if (tap.second != m_bottomRow) {
      filterRow(m_u + static_cast<size_t>(tap.second) * cw, columns, half, m_uBottom);
      filterRow(m_v + static_cast<size_t>(tap.second) * cw, columns, half, m_vBottom);
      m_bottomRow = tap.second;
    }
    convertRow(m_y + static_cast<size_t>(r) * m_w, m_uTop, m_uBottom, m_vTop, m_vBottom, tap.weight,
               m_w, colours, row);
  }

 private:
  int m_w;
  const uint8_t* m_y = nullptr;
  const uint8_t* m_u = nullptr;
  const uint8_t* m_v = nullptr;
  std::vector<uint8_t> m_filtered;
  uint8_t* m_uTop = nullptr;
  uint8_t* m_uBottom = nullptr;
  uint8_t* m_vTop = nullptr;
  uint8_t* m_vBottom = nullptr;
  int m_topRow = -1;
  int m_bottomRow = -1;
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
  std::vector<Tap> columns;
  std::vector<Tap> rows;
  bool half;
};

// Output rows [begin, end) of the picture: each row made in a row buffer,
// the faded picture's row blended over it, then streamed to the picture.
TYX_PIXEL_LOOPS void convertRows(const Job& job, int begin, int end) {
  const int w = job.w;
  const size_t stride = static_cast<size_t>(w) * 4;
  Source source(job.picture, w, job.h);
  std::vector<uint32_t> row(static_cast<size_t>(w));
  std::unique_ptr<Source> faded;
  std::vector<uint32_t> fadedRow;
  if (job.fade != nullptr) {
    faded = std::make_unique<Source>(job.fade->picture, w, job.h);
    fadedRow.resize(static_cast<size_t>(w));
  }
  const float weight =
      job.fade != nullptr ? std::min(std::max(job.fade->weight, 0.0f), 1.0f) : 0.0f;
  for (int r = begin; r < end; ++r) {
    const Tap& tap = job.rows[static_cast<size_t>(r)];
    source.convert(r, tap, job.columns, job.half, job.colours, row.data());
    auto* made = reinterpret_cast<uint8_t*>(row.data());
    if (faded) {
      faded->convert(r, tap, job.columns, job.half, nullptr, fadedRow.data());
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
  Job job{picture, colours, fade, w, h, bottomFirst, rgba, {}, {}, false};
  job.columns = TYXCpuSampling::taps(w, TYXFilterUtils::chromaSize(w));
  job.rows = TYXCpuSampling::taps(h, TYXFilterUtils::chromaSize(h));
  job.half = halfSteps(job.columns);
  // Bands of at least 32 rows: smaller ones are not worth a hand-over.
  bandWorkers().runRows(h, 32, [&](int begin, int end) { convertRows(job, begin, end); });
}

}  // namespace TYXCpuConversion
