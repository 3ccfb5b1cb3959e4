#include "module/render/filters/effects/tyx_colour_table.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <new>
#include <utility>

#include "helper/tyx_logger.h"
#include "module/render/filters/tyx_cpu_conversion.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "utils/band_workers.h"

namespace TYXColourTable {

namespace detail {

namespace {
constexpr size_t kLargePage = size_t{2} << 20;
size_t mappedBytes(size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }
}  // namespace

void* allocate(size_t bytes) {
  // Mapped a large page more than needed, then cut to a large page's
  // alignment, so that the system can back it with large pages.
  const size_t size = mappedBytes(bytes);
  void* mapped =
      mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
  if (aligned > start) munmap(mapped, aligned - start);
  const size_t after = start + size + kLargePage - (aligned + size);
  if (after > 0) munmap(reinterpret_cast<void*>(aligned + size), after);
  void* memory = reinterpret_cast<void*>(aligned);
  madvise(memory, size, MADV_HUGEPAGE);
  return memory;
}

void release(void* memory, size_t bytes) {
  if (memory != nullptr) munmap(memory, mappedBytes(bytes));
}

}  // namespace detail

namespace {

constexpr size_t kKept = 2;
static_assert(entry(255, 0, 0) == 0x249249u && entry(0, 255, 0) == 0x492492u &&
                  entry(0, 0, 255) == 0x924924u && entry(5, 3, 1) == 0b001'010'111u,
              "entry interleaves the bits of r, g and b");
// 16 slices of 4096 x 256 colours, each a run of 2^20 entries in the
// table's order: a slice's picture, read back, is that part of the table.
constexpr int kSlices = 16;
constexpr int kSliceWidth = 4096;
constexpr int kSliceHeight = 256;
constexpr size_t kSliceEntries = size_t{kSliceWidth} * kSliceHeight;
static_assert(kSliceEntries * kSlices == kTableBytes / 4, "the slices hold every colour once");

using detail::gather;
static_assert(gather(entry(201, 7, 99)) == 201 && gather(entry(201, 7, 99) >> 1) == 7 &&
                  gather(entry(201, 7, 99) >> 2) == 99,
              "gather undoes entry");

struct Entry {
  std::vector<float> key;
  Table table;
};

// Most recently used first. Only the frame thread draws.
std::list<Entry>& entries() {
  static std::list<Entry> kept;
  return kept;
}

// Rows [begin, end) of slice `slice` of the colours, into `rgba` (the
// slice's picture): its pixel i, as uploaded and as read back, is the
// colour of entry slice x 2^20 + i.
TYX_PIXEL_LOOPS void fillRows(int slice, int begin, int end, uint8_t* rgba) {
  uint8_t* p = rgba + static_cast<size_t>(begin) * kSliceWidth * 4;
  const uint32_t first = static_cast<uint32_t>(slice) * static_cast<uint32_t>(kSliceEntries) +
                         static_cast<uint32_t>(begin) * kSliceWidth;
  const uint32_t count = static_cast<uint32_t>(end - begin) * kSliceWidth;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = first + i;
    const uint32_t colour = sampledColour(at);
    std::memcpy(p + 4 * static_cast<size_t>(i), &colour, 4);
  }
}

// Runs `rows(begin, end)` over a slice's rows in bands side by side.
void inBands(const std::function<void(int, int)>& rows) {
  TYXCpuConversion::bandWorkers().runRows(kSliceHeight, 1, rows);
}

// One slice on its way through the step: its colours, and what was drawn.
struct Slice {
  GLuint input = 0;
  GLuint drawn = 0;
};

void freeSlice(const Slice& s) {
  if (s.input != 0) TYXFilterUtils::setFboStateOfTexture(s.input, FboRecord::kFree);
  if (s.drawn != 0) TYXFilterUtils::setFboStateOfTexture(s.drawn, FboRecord::kFree);
}

// Draws slice `slice` and sends the draw off; false when nothing was drawn.
bool drawSlice(int slice, const std::function<GLuint(GLuint, int, int)>& draw,
               std::vector<uint8_t>* pixels, Slice* out) {
  pixels->resize(static_cast<size_t>(kSliceWidth) * kSliceHeight * 4);
  inBands([&](int begin, int end) { fillRows(slice, begin, end, pixels->data()); });
  out->input = TYXFilterUtils::pooledPicture(pixels->data(), kSliceWidth, kSliceHeight);
  if (out->input == 0) return false;
  out->drawn = draw(out->input, kSliceWidth, kSliceHeight);
  if (out->drawn == 0) return false;
  glFlush();
  return true;
}

// Reads back what was drawn over slice `slice`: its part of the table.
bool storeSlice(int slice, const Slice& s, Table* table) {
  const GLuint framebuffer = TYXFilterUtils::pooledFramebuffer(s.drawn, kSliceWidth, kSliceHeight);
  if (framebuffer == 0) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, kSliceWidth, kSliceHeight, GL_RGBA, GL_UNSIGNED_BYTE,
               table->data() + static_cast<size_t>(slice) * kSliceEntries * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return true;
}

}  // namespace

const Table* find(const std::vector<float>& key) {
  std::list<Entry>& kept = entries();
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->key != key) continue;
    kept.splice(kept.begin(), kept, it);
    return &kept.front().table;
  }
  return nullptr;
}

const Table* make(const std::vector<float>& key,
                  const std::function<GLuint(GLuint, int, int)>& draw) {
  // The table it replaces goes first.
  std::list<Entry>& kept = entries();
  while (kept.size() >= kKept) kept.pop_back();
  // In slices of a million colours: a small picture at a time, each drawn
  // while the one before is read back.
  Table table(kTableBytes);
  std::vector<uint8_t> colours;
  Slice previous;
  bool made = true;
  for (int slice = 0; slice <= kSlices && made; ++slice) {
    Slice current;
    if (slice < kSlices) made = drawSlice(slice, draw, &colours, &current);
    if (made && slice > 0) made = storeSlice(slice - 1, previous, &table);
    freeSlice(previous);
    previous = current;
  }
  freeSlice(previous);
  if (!made) {
    TYX_LOG(3, formatModuleLog("Filter", "colourTable", "no table made: the step drew nothing"));
    return nullptr;
  }
  kept.push_front(Entry{key, std::move(table)});
  return &kept.front().table;
}

}  // namespace TYXColourTable
