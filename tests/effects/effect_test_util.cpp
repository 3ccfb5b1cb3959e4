/*
 * Runs an effect on a known picture and reads the result back, and gives tests the CPU arithmetic
 * to work out the pixels they expect. Picture holds channels as floats from 0 to 1; drawEffect()
 * rounds them to bytes, uploads them and returns the drawn bytes, which fromBytes() can turn back
 * into a Picture. Drawing needs a current GL context.
 */
#include "effect_test_util.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "module/render/filters/tyx_base_effect.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "render_test_util.h"

namespace effect_test {

// Bilinear sampling with texel centres at half positions: at width 4, x = 0.5 gives fx = 1.5, an
// even mix of texels 1 and 2. Neighbours past an edge repeat it; positions outside 0 to 1 are
// transparent black.
Colour Picture::input(float x, float y) const {
  if (x < 0.0f || x > 1.0f || y < 0.0f || y > 1.0f) return {0, 0, 0, 0};
  const float fx = x * width - 0.5f;
  const float fy = y * height - 0.5f;
  const int x0 = static_cast<int>(std::floor(fx));
  const int y0 = static_cast<int>(std::floor(fy));
  const float ax = fx - x0;
  const float ay = fy - y0;
  const auto pick = [this](int px, int py) {
    return at(std::clamp(px, 0, width - 1), std::clamp(py, 0, height - 1));
  };
  Colour c{};
  for (int i = 0; i < 4; ++i) {
    const float top = pick(x0, y0)[i] * (1 - ax) + pick(x0 + 1, y0)[i] * ax;
    const float bottom = pick(x0, y0 + 1)[i] * (1 - ax) + pick(x0 + 1, y0 + 1)[i] * ax;
    c[i] = top * (1 - ay) + bottom * ay;
  }
  return c;
}

Rgba Picture::bytes() const {
  Rgba out;
  for (const Colour& c : pixels) {
    for (float v : c) {
      out.push_back(static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)));
    }
  }
  return out;
}

Picture Picture::fromBytes(const Rgba& bytes, int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
    p.pixels.push_back(
        {bytes[i] / 255.0f, bytes[i + 1] / 255.0f, bytes[i + 2] / 255.0f, bytes[i + 3] / 255.0f});
  }
  return p;
}

std::unique_ptr<TYXEffectParams> params(const Keys& keys) {
  auto set = std::make_unique<TYXEffectParams>();
  for (const auto& kv : keys) set->setParam(kv.first.c_str(), kv.second.c_str());
  return set;
}

Rgba drawEffect(TYXBaseEffect& effect, const Picture& input) {
  const Rgba bytes = input.bytes();
  GLuint texture =
      TYXFilterUtils::loadImageTextureFromRgba(bytes.data(), input.width, input.height);
  effect.setOutputSize(input.width, input.height, 1.0f, 1.0f);
  effect.activeProgram();
  effect.setAttributesValue();
  const GLuint out = effect.draw(texture);
  Rgba result;
  // Read back before the records are freed, as the drawn texture may belong to them. A draw that
  // returns 0 gives an empty result.
  if (out != 0) result = render_test::readTexture(out, input.width, input.height);
  TYXFilterUtils::freeFboRecords();
  glDeleteTextures(1, &texture);
  return result;
}

}  // namespace effect_test
