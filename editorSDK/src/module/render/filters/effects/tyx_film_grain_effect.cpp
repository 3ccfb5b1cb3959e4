/*
 * Adds one noise value to all three channels of a pixel, with a strength that depends on the
 * pixel's own colour. The constructor ties six uniform names to member floats, processParams
 * overwrites those whose keys are present, and setAttributesValue refreshes the size before the
 * base class uploads them. The shader turns the coordinate about the centre, takes gradient noise
 * there, weakens it by luma and blends the result by intensity.
 */
#include "module/render/filters/effects/tyx_film_grain_effect.h"

namespace ZrImageQualityStream {

film_grain::film_grain() {
  // Each name must match a PREFIX_ uniform in the shader text; a name the program lacks gets
  // location -1 and its value has no effect.
  m_uniforms.add("width", &m_width);
  m_uniforms.add("height", &m_height);
  m_uniforms.add("timer", &m_timer);
  m_uniforms.add("grain_size", &m_grainSize);
  m_uniforms.add("grain_amount", &m_grainAmount);
  m_uniforms.add("intensity", &m_intensity);
}

void film_grain::processParams(TYXEffectParams* current, TYXEffectParams* next, float, int) {
  const TYXEffectParams* set = TYXEffectUniforms::chosenSet(current, next);
  // An absent key leaves its member at the last value, so settings carry over from one call to the
  // next.
  TYXEffectUniforms::readFloat(set, "timer", &m_timer);
  TYXEffectUniforms::readFloat(set, "grain_size", &m_grainSize);
  TYXEffectUniforms::readFloat(set, "grain_amount", &m_grainAmount);
  TYXEffectUniforms::readFloat(set, "intensity", &m_intensity);
}

void film_grain::reSetParameter() {
  // The size set here lasts only until setAttributesValue replaces it with the output size.
  m_width = 1280.0f;
  m_height = 720.0f;
  m_timer = 0.5f;
  m_grainSize = 2.5f;
  m_grainAmount = 1.0f;
  m_intensity = 1.0f;
}

void film_grain::setAttributesValue() {
  // The size goes in before the base call, because the upload reads these members through the
  // table's pointers; afterwards would be one draw too late.
  m_width = static_cast<float>(_outputWidth);
  m_height = static_cast<float>(_outputHeight);
  TYXTableEffect::setAttributesValue();
}

// A noise cell is grain_size pixels wide: 1280 / 2.5 gives 512 cells across. The noise is read at
// z = 0, where the fade weight is 0, so the corners at z = 1 add nothing. At black, l = 0 gives u
// = 1 and m = 1, which mixes the noise fully to 0; at white, l = 0.5 gives m^4 = 0.0625, so about
// 94 percent stays. With the clamp to 0.5, the factor 0.05 and a strength of at most 1, amount 1
// moves a channel by at most 0.025.
std::string film_grain::getEffectShader() {
  // A grain size of 0 (the key never given) would divide by zero: no grain.
  return R"(//
uniform float PREFIX_width;
uniform float PREFIX_height;
uniform float PREFIX_timer;
uniform float PREFIX_grain_size;
uniform float PREFIX_grain_amount;
uniform float PREFIX_intensity;
vec4 PREFIX_random(vec2 p) {
  float h = sin(dot(p + vec2(PREFIX_timer, PREFIX_timer), vec2(12.9898, 78.233))) * 43758.5453;
  return vec4(fract(h), fract(h * 1.2154), fract(h * 1.3453), fract(h * 1.3647)) * 2.0 - 1.0;
}
float PREFIX_fade(float t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }
float PREFIX_corner(vec3 i, vec3 f, vec2 corner, float z) {
  float perm = PREFIX_random(i.xy + corner * 0.00390625).a;
  vec3 gradient = PREFIX_random(vec2(perm, i.z + z * 0.00390625)).rgb * 4.0 - 1.0;
  return dot(gradient, f - vec3(corner, z));
}
float PREFIX_noise(vec3 p) {
  vec3 i = 0.00390625 * floor(p) + 0.001953125;
  vec3 f = fract(p);
  float n000 = PREFIX_corner(i, f, vec2(0.0, 0.0), 0.0);
  float n001 = PREFIX_corner(i, f, vec2(0.0, 0.0), 1.0);
  float n010 = PREFIX_corner(i, f, vec2(0.0, 1.0), 0.0);
  float n011 = PREFIX_corner(i, f, vec2(0.0, 1.0), 1.0);
  float n100 = PREFIX_corner(i, f, vec2(1.0, 0.0), 0.0);
  float n101 = PREFIX_corner(i, f, vec2(1.0, 0.0), 1.0);
  float n110 = PREFIX_corner(i, f, vec2(1.0, 1.0), 0.0);
  float n111 = PREFIX_corner(i, f, vec2(1.0, 1.0), 1.0);
  vec3 s = vec3(PREFIX_fade(f.x), PREFIX_fade(f.y), PREFIX_fade(f.z));
  vec4 alongX = mix(vec4(n000, n001, n010, n011), vec4(n100, n101, n110, n111), s.x);
  vec2 alongY = mix(alongX.xy, alongX.zw, s.y);
  return mix(alongY.x, alongY.y, s.z);
}
vec2 PREFIX_turn(vec2 tc, float angle) {
  float aspect = PREFIX_width / PREFIX_height;
  float x = (2.0 * tc.x - 1.0) * aspect * cos(angle) - (2.0 * tc.y - 1.0) * sin(angle);
  float y = (2.0 * tc.y - 1.0) * cos(angle) + (2.0 * tc.x - 1.0) * aspect * sin(angle);
  return vec2(x / aspect * 0.5 + 0.5, y * 0.5 + 0.5);
}
vec3 PREFIX_strength(vec3 v) {
  vec3 k = 1.8133 * v * v * v * v - 5.8133 * v * v * v + 1.8867 * v * v + 2.2633 * v;
  return clamp(k, 0.5, 1.0);
}
vec4 FUNCNAME(vec2 tc) {
  vec2 q = PREFIX_turn(tc, PREFIX_timer + 1.425);
  float n = 0.0;
  if (PREFIX_grain_size > 0.0) {
    n = PREFIX_noise(vec3(q.x * PREFIX_width / PREFIX_grain_size,
                          q.y * PREFIX_height / PREFIX_grain_size, 0.0));
  }
  vec3 col = INPUT(tc).rgb;
  float l = 0.5 * dot(col, vec3(0.299, 0.587, 0.114));
  float u = clamp((l - 0.2) / (0.0 - 0.2), 0.0, 1.0);
  float m = 3.0 * u * u - 2.0 * u * u * u + l;
  n = mix(n, 0.0, m * m * m * m);
  vec3 grained = col + clamp(n, -0.5, 0.5) * PREFIX_grain_amount * PREFIX_strength(col) * 0.05;
  return vec4(PREFIX_intensity * grained + (1.0 - PREFIX_intensity) * col, 1.0);
}
)";
}

}  // namespace ZrImageQualityStream
