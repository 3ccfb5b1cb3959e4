/*
 * Fills a rectangle of the picture with a blend of the colours on its four sides and passes the
 * rest through. processParams() writes the sides given in the set into members whose addresses are
 * in the uniform table, and the base class uploads them before the snippet draws.
 */
#include "module/render/filters/effects/tyx_pixelation_filter.h"

#include "helper/tyx_logger.h"

namespace ZrPixelationStream {

pixelation::pixelation() {
  m_uniforms.add("left", &m_left);
  m_uniforms.add("top", &m_top);
  m_uniforms.add("right", &m_right);
  m_uniforms.add("bottom", &m_bottom);
}

void pixelation::initAttributes() {
  TYXTableEffect::initAttributes();
  TYX_MLOG(1, "Filter", "program[%u] uniforms[%d]", _program, static_cast<int>(m_uniforms.size()));
}

void pixelation::processParams(TYXEffectParams* current, TYXEffectParams* next, float, int) {
  const TYXEffectParams* set = TYXEffectUniforms::chosenSet(current, next);
  TYXEffectUniforms::readFloat(set, "left", &m_left);
  TYXEffectUniforms::readFloat(set, "top", &m_top);
  TYXEffectUniforms::readFloat(set, "right", &m_right);
  TYXEffectUniforms::readFloat(set, "bottom", &m_bottom);
  TYX_MLOG(1, "Filter", "left[%f] top[%f] right[%f] bottom[%f]", m_left, m_top, m_right, m_bottom);
}

void pixelation::reSetParameter() {
  // With all sides at 0 no position passes the strict comparisons, so the picture shows unchanged.
  m_left = m_top = m_right = m_bottom = 0.0f;
  TYX_MLOG(1, "Filter", "rectangle reset");
}

void pixelation::setAttributesValue() {
  TYXTableEffect::setAttributesValue();
  TYX_MLOG(1, "Filter", "left[%f] top[%f] right[%f] bottom[%f]", m_left, m_top, m_right, m_bottom);
}

std::string pixelation::getEffectShader() {
  // The strict comparisons also keep the two divisions from a zero width or height. Two
  // interpolations, top to bottom and left to right, are added and halved; at the centre each side
  // weighs 0.25.
  return R"(//
uniform float PREFIX_left;
uniform float PREFIX_top;
uniform float PREFIX_right;
uniform float PREFIX_bottom;
vec4 FUNCNAME(vec2 uv) {
  if (!(uv.x > PREFIX_left && uv.x < PREFIX_right && uv.y > PREFIX_top && uv.y < PREFIX_bottom)) {
    return INPUT(uv);
  }
  vec4 cl = INPUT(vec2(PREFIX_left, uv.y));
  vec4 cr = INPUT(vec2(PREFIX_right, uv.y));
  vec4 ct = INPUT(vec2(uv.x, PREFIX_top));
  vec4 cb = INPUT(vec2(uv.x, PREFIX_bottom));
  float av = (uv.y - PREFIX_top) / (PREFIX_bottom - PREFIX_top);
  float ah = (uv.x - PREFIX_left) / (PREFIX_right - PREFIX_left);
  return ((1.0 - av) * ct + av * cb + (1.0 - ah) * cl + ah * cr) * 0.5;
}
)";
}

}  // namespace ZrPixelationStream
