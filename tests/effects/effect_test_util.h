// Helpers of the effect tests: one draw of an effect over a small picture,
// the CPU side of INPUT (bilinear, clamp to edge, transparent outside) and
// parameter sets from key/value lists.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/tyx_effect.h"

class TYXBaseEffect;

namespace effect_test {

using Rgba = std::vector<uint8_t>;
using Colour = std::array<float, 4>;
using Keys = std::vector<std::pair<std::string, std::string>>;

// A float picture, row 0 first (the row read at texture coordinate y near 0).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Colour> pixels;
  Colour at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // What INPUT(p) returns: transparent outside 0..1, else linear filtering
  // with clamp to edge.
  Colour input(float x, float y) const;
  Rgba bytes() const;
  static Picture fromBytes(const Rgba& bytes, int width, int height);
};

// Coordinate of the centre of pixel (x, y) as an effect receives it.
inline float centre(int i, int size) { return (static_cast<float>(i) + 0.5f) / size; }

// A picture whose pixel (x, y) is f(x, y), colours rounded to bytes.
template <class F>
Picture makePicture(int width, int height, F f) {
  Picture p;
  p.width = width;
  p.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.pixels.push_back(f(x, y));
  return Picture::fromBytes(p.bytes(), width, height);
}

// A parameter set holding `keys`.
std::unique_ptr<TYXEffectParams> params(const Keys& keys);

// Uploads `input`, runs setOutputSize, activeProgram, setAttributesValue and
// draw at the picture's size and reads the result back; frees the pool.
Rgba drawEffect(TYXBaseEffect& effect, const Picture& input);

// A picture's bytes from per-pixel colours computed on the CPU.
template <class F>
Rgba expected(const Picture& input, F f) {
  Picture out;
  out.width = input.width;
  out.height = input.height;
  for (int y = 0; y < input.height; ++y)
    for (int x = 0; x < input.width; ++x) out.pixels.push_back(f(x, y));
  return out.bytes();
}

}  // namespace effect_test

// For effects that read between texels: Mesa's linear filtering weighs
// texels in steps of 1/256, so values land a rounding step off more often
// than the movit RMS of 0.2/255 allows; the worst pixel keeps 1.5/255.
#define EXPECT_FILTERED_NEAR(got, want)                                           \
  do {                                                                            \
    const render_test::PixelDiff diff_ = render_test::compareRgba((got), (want)); \
    EXPECT_LE(diff_.worst, 1.5) << "worst pixel " << diff_.worstIndex;            \
    EXPECT_LE(diff_.rms, 0.5) << "rms";                                           \
  } while (0)
