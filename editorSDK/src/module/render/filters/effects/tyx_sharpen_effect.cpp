/*
 * Sharpens by raising the centre sample and subtracting four neighbours, with the strength and the
 * sampling distance fed in through the uniform table.
 */
#include "module/render/filters/effects/tyx_sharpen_effect.h"

namespace ZrImageQualityStream {

sharpen::sharpen() {
  m_uniforms.add("ratio", &m_ratio);
  m_uniforms.add("intensity", &m_intensity);
}

void sharpen::processParams(TYXEffectParams* current, TYXEffectParams* next, float, int) {
  TYXEffectUniforms::readFloat(TYXEffectUniforms::chosenSet(current, next), "intensity",
                               &m_intensity);
}

void sharpen::reSetParameter() {
  m_intensity = kDefaultIntensity;
  m_ratio = kDefaultRatio;
}

std::string sharpen::getEffectShader() {
  // The weights add up to 1, so flat areas keep their colour: intensity 0.25 gives 2 for the
  // centre and -0.25 for each neighbour.
  return R"(//
uniform float PREFIX_ratio;
uniform float PREFIX_intensity;
vec4 FUNCNAME(vec2 tc) {
  float s = clamp(PREFIX_intensity, 0.0, 1.0);
  float r = PREFIX_ratio;
  vec4 around = INPUT(tc + vec2(-0.008 * r, 0.0)) + INPUT(tc + vec2(0.008 * r, 0.0)) +
                INPUT(tc + vec2(0.0, 0.006 * r)) + INPUT(tc + vec2(0.0, -0.006 * r));
  return INPUT(tc) * (1.0 + 4.0 * s) - s * around;
}
)";
}

}  // namespace ZrImageQualityStream
