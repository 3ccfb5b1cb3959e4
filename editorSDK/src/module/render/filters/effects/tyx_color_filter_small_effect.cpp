/*
 * Supplies the shader and uniforms of a colour lookup blended over the picture by an intensity.
 * The uniform names are looked up under the effect's prefix, matching the PREFIX_ names in the
 * shader text, and the values are uploaded only while the effect is able.
 */
#include "module/render/filters/effects/tyx_color_filter_small_effect.h"

#include "module/render/filters/tyx_filter_utils.h"

namespace ZrImageQualityStream {

color_filter_small::color_filter_small() = default;

void color_filter_small::initAttributes() {
  m_intensityLocation = TYXFilterUtils::getUniformLocation(_program, getPrefix(), "intensity");
  m_lutLocation = TYXFilterUtils::getUniformLocation(_program, getPrefix(), "texture_lut");
}

void color_filter_small::processParams(TYXEffectParams* current, TYXEffectParams* next, float,
                                       int) {
  const TYXEffectParams* set = TYXEffectUniforms::chosenSet(current, next);
  TYXEffectUniforms::readFloat(set, "intensity", &m_intensity);
  m_lut.loadOnce(*this, set, "lut_map");
}

void color_filter_small::reSetParameter() { m_intensity = 1.0f; }

void color_filter_small::setAttributesValue() {
  if (!isAble()) return;
  m_lut.bind(*this, m_lutLocation);
  glUniform1f(m_intensityLocation, m_intensity);
}

void color_filter_small::cleanup() {
  TYXBaseEffect::cleanup();
  m_lut.release();
}

// Blue picks two neighbouring tiles and red and green the texel inside each. Blue 0.5 gives b =
// 7.5: level 7 is tile x 3, y 1, level 8 is tile x 0, y 2, mixed half and half. The offset
// 0.0078125 is half a texel of 64 and 0.234375 is 15 texels, so red 0 to 1 runs between the
// centres of a tile's first and last texels and filtering cannot bleed into the next tile.
std::string color_filter_small::getEffectShader() {
  // The picture's own alpha is ignored: a lookup is (rgb, 1).
  return R"(//
uniform float PREFIX_intensity;
uniform sampler2D PREFIX_texture_lut;
vec4 FUNCNAME(vec2 tc_a) {
  vec4 c = clamp(INPUT(tc_a), 0.0, 1.0);
  float b = c.b * 15.0;
  float y1 = floor(floor(b) * 0.25);
  float x1 = floor(b) - 4.0 * y1;
  float y2 = floor(ceil(b) * 0.25);
  float x2 = ceil(b) - 4.0 * y2;
  vec4 t = clamp(vec4(x1, y1, x2, y2) * 0.25 + 0.0078125 + 0.234375 * c.rgrg, 0.0, 1.0);
  vec4 lower = vec4(texture2D(PREFIX_texture_lut, t.xy).rgb, 1.0);
  vec4 upper = vec4(texture2D(PREFIX_texture_lut, t.zw).rgb, 1.0);
  vec4 n = mix(lower, upper, fract(b));
  return mix(c, n, PREFIX_intensity);
}
)";
}

}  // namespace ZrImageQualityStream
