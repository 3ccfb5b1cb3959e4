#include "module/render/filters/effects/tyx_colour_table.h"

#include <list>
#include <utility>

#include "helper/tyx_logger.h"
#include "module/render/filters/tyx_filter_utils.h"

namespace TYXColourTable {

namespace {

constexpr size_t kKept = 2;
constexpr size_t kColours = size_t{1} << 24;
// 16 slices of 4096 x 256: r along x with the low four bits of b, g along y,
// the slice giving b's high four bits.
constexpr int kSlices = 16;
constexpr int kSliceWidth = 4096;
constexpr int kSliceHeight = 256;

struct Entry {
  std::vector<float> key;
  Table table;
};

// Most recently used first. Only the frame thread draws.
std::list<Entry>& entries() {
  static std::list<Entry> kept;
  return kept;
}

// Pixel (x, y) of slice `slice` of the colours: r = x mod 256, g = y,
// b = x / 256 + 16 x slice.
void fillSlice(int slice, std::vector<uint8_t>* rgba) {
  rgba->resize(static_cast<size_t>(kSliceWidth) * kSliceHeight * 4);
  uint8_t* p = rgba->data();
  for (int y = 0; y < kSliceHeight; ++y) {
    for (int x = 0; x < kSliceWidth; ++x) {
      *p++ = static_cast<uint8_t>(x & 255);
      *p++ = static_cast<uint8_t>(y);
      *p++ = static_cast<uint8_t>((x >> 8) | slice << 4);
      *p++ = 255;
    }
  }
}

// Draws one slice and stores what came out; false when nothing was drawn.
bool drawSlice(int slice, const std::function<GLuint(GLuint, int, int)>& draw,
               std::vector<uint8_t>* pixels, Table* table) {
  fillSlice(slice, pixels);
  const GLuint input = TYXFilterUtils::pooledPicture(pixels->data(), kSliceWidth, kSliceHeight);
  if (input == 0) return false;
  const GLuint drawn = draw(input, kSliceWidth, kSliceHeight);
  const GLuint framebuffer =
      drawn != 0 ? TYXFilterUtils::pooledFramebuffer(drawn, kSliceWidth, kSliceHeight) : 0;
  if (framebuffer != 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, kSliceWidth, kSliceHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const uint8_t* p = pixels->data();
    for (int y = 0; y < kSliceHeight; ++y) {
      for (int x = 0; x < kSliceWidth; ++x, p += 4) {
        const size_t at = entry(static_cast<uint8_t>(x & 255), static_cast<uint8_t>(y),
                                static_cast<uint8_t>((x >> 8) | slice << 4));
        uint8_t* out = &(*table)[3 * at];
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
      }
    }
  }
  TYXFilterUtils::setFboStateOfTexture(input, FboRecord::kFree);
  if (drawn != 0) TYXFilterUtils::setFboStateOfTexture(drawn, FboRecord::kFree);
  return framebuffer != 0;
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
  // In slices of a million colours: a small picture at a time.
  Table table(kColours * 3);
  std::vector<uint8_t> pixels;
  for (int slice = 0; slice < kSlices; ++slice) {
    if (!drawSlice(slice, draw, &pixels, &table)) {
      TYX_LOG(3, formatModuleLog("Filter", "colourTable", "no table made: the step drew nothing"));
      return nullptr;
    }
  }
  std::list<Entry>& kept = entries();
  kept.push_front(Entry{key, std::move(table)});
  while (kept.size() > kKept) kept.pop_back();
  return &kept.front().table;
}

}  // namespace TYXColourTable
