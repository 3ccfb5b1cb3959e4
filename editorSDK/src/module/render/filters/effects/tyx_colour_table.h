// Tables of what a step that works on each pixel's colour alone draws over
// a YUV picture: drawn once by the step's own program over pictures of the
// colours the CPU conversion makes of every luma and chroma it samples (2^24
// of them), read back, and kept for the frames that use the same values. The
// conversion of a frame then takes the step's bytes by one lookup per pixel,
// indexed by the sampled values, without a pass.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "module/render/filters/tyx_cpu_sampling.h"

namespace TYXColourTable {

namespace detail {
// Memory for a table: in large pages where the system gives them, since
// every frame reads a table all over; left as it comes, since a table is
// written whole before it is read.
void* allocate(size_t bytes);
void release(void* memory, size_t bytes);
template <class T>
struct TableAllocator {
  using value_type = T;
  TableAllocator() = default;
  template <class U>
  TableAllocator(const TableAllocator<U>&) {}  // NOLINT: allocators convert implicitly
  T* allocate(size_t n) { return static_cast<T*>(detail::allocate(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { detail::release(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  bool operator==(const TableAllocator&) const { return true; }
  bool operator!=(const TableAllocator&) const { return false; }
};
}  // namespace detail

// A table: four bytes (R, G, B, and the step's alpha over an opaque
// colour) for each sampled colour of a YUV picture, a luma y and chroma u,
// v as the CPU conversion filters them, at 4 * entry(y, u, v): those the
// step draws over the colour the conversion makes of them
// (sampledColour). The step keeps alpha as it is.
using Table = std::vector<uint8_t, detail::TableAllocator<uint8_t>>;
inline constexpr size_t kTableBytes = size_t{4} << 24;

// The bits of the three channels interleaved (Morton order): colours close
// to each other lie close in the table, so that a picture's neighbouring
// pixels mostly read cache lines already read. Shifts and masks rather than a
// lookup, so that loops over pixels compute it in vector lanes.
namespace detail {
constexpr uint32_t spread(uint32_t v) {
  v = (v | v << 8) & 0x0300F00Fu;
  v = (v | v << 4) & 0x030C30C3u;
  return (v | v << 2) & 0x09249249u;
}
}  // namespace detail
constexpr uint32_t entry(uint32_t y, uint32_t u, uint32_t v) {
  return detail::spread(y) | detail::spread(u) << 1 | detail::spread(v) << 2;
}

namespace detail {
// Every third bit of v from bit 0, packed: entry's inverse for one channel.
constexpr uint32_t gather(uint32_t v) {
  v &= 0x09249249u;
  v = (v | v >> 2) & 0x030C30C3u;
  v = (v | v >> 4) & 0x0300F00Fu;
  return (v | v >> 8) & 0xFFu;
}
}  // namespace detail

// The colour the CPU conversion makes of the sampled colour at `at` (an
// entry), opaque: bytes R, G, B, A in memory order, read as one word.
TYX_IN_PIXEL_LOOPS uint32_t sampledColour(uint32_t at) {
  const TYXCpuSampling::Rgb c = TYXCpuSampling::colour(static_cast<int>(detail::gather(at)),
                                                       static_cast<int>(detail::gather(at >> 1)),
                                                       static_cast<int>(detail::gather(at >> 2)));
  return static_cast<uint32_t>(TYXCpuSampling::toUnorm8(c.red)) |
         static_cast<uint32_t>(TYXCpuSampling::toUnorm8(c.green)) << 8 |
         static_cast<uint32_t>(TYXCpuSampling::toUnorm8(c.blue)) << 16 | 0xFF000000u;
}

// The table kept for `key` (the step's kind and values), or null.
const Table* find(const std::vector<float>& key);

// Makes and keeps the table for `key` (context current): `draw(input, w,
// h)` draws the step at w x h over `input`, a pooled framebuffer texture of
// that size holding the colours of part of the sampled colours (opaque),
// and returns the pooled texture drawn; 0 if it drew nothing. Null when no
// table could be made. The two tables used last are kept (64 MiB each).
const Table* make(const std::vector<float>& key,
                  const std::function<GLuint(GLuint, int, int)>& draw);

}  // namespace TYXColourTable
