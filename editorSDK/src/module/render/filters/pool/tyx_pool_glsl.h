// GLSL functions that several pool members share, joined in front of their
// own snippet text. Each piece names its functions with the snippet prefix;
// the uniforms it reads are declared by the member's rows.
#pragma once

#include <initializer_list>
#include <string>

namespace EffectPoolStream {

// Builds a member's snippet from shared pieces and its own text.
inline std::string joinSnippet(std::initializer_list<const char*> parts) {
  std::string text;
  for (const char* part : parts) text += part;
  return text;
}

// A weighted cross of 33 taps whose alpha is the share of dark samples
// (luma at most 0.5); reads PREFIX_width and PREFIX_height.
inline constexpr const char kCrossBlurGlsl[] = R"(
vec4 PREFIX_darkTap(vec2 t) {
  vec4 c = INPUT(t);
  c.a = dot(c.rgb, vec3(0.299, 0.587, 0.114)) > 0.5 ? 0.0 : 1.0;
  return c;
}
vec4 PREFIX_crossBlur(vec2 uv, float blurSize) {
  vec2 s = vec2(blurSize / PREFIX_width, blurSize / PREFIX_height) * 1.25;
  vec4 sum = PREFIX_darkTap(uv) * 0.2;
  float total = 0.2;
  for (int i = 1; i <= 8; ++i) {
    float k = float(i);
    float w = 0.2 - 0.02 * k;
    sum += (PREFIX_darkTap(uv + vec2(k * s.x, 0.0)) + PREFIX_darkTap(uv - vec2(k * s.x, 0.0)) +
            PREFIX_darkTap(uv + vec2(0.0, k * s.y)) + PREFIX_darkTap(uv - vec2(0.0, k * s.y))) * w;
    total += 4.0 * w;
  }
  return sum / total;
}
)";

// Film grain in -0.005..0.005 from a position and the progress.
inline constexpr const char kGrainGlsl[] = R"(
float PREFIX_grain(vec2 v, float progress) {
  float x = (v.x + 4.0) * (v.y + 4.0) * ((mod(progress, 100.0) + 3.0) * 10.0);
  return mod((mod(x, 13.0) + 1.0) * (mod(x, 123.0) + 1.0), 0.01) - 0.005;
}
)";

// The 16-level colour cube of PREFIX_color_tex (4x4 tiles by blue), mixed
// into the clamped input colour at tc by `amount`.
inline constexpr const char kColourLookupGlsl[] = R"(
vec4 PREFIX_lookup(vec2 tc, float amount) {
  vec4 c = clamp(INPUT(tc), 0.0, 1.0);
  float b = c.b * 15.0;
  float y1 = floor(floor(b) * 0.25);
  float x1 = floor(b) - 4.0 * y1;
  float y2 = floor(ceil(b) * 0.25);
  float x2 = ceil(b) - 4.0 * y2;
  vec4 t = clamp(vec4(x1, y1, x2, y2) * 0.25 + 0.0078125 + 0.234375 * c.rgrg, 0.0, 1.0);
  vec4 n = mix(texture2D(PREFIX_color_tex, t.xy), texture2D(PREFIX_color_tex, t.zw), fract(b));
  return mix(c, vec4(n.rgb, c.a), amount);
}
)";

// 2-D simplex noise in -1..1, the mod-289 formulation.
inline constexpr const char kSimplexGlsl[] = R"(
vec3 PREFIX_mod289(vec3 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec2 PREFIX_mod289(vec2 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec3 PREFIX_permute(vec3 x) { return PREFIX_mod289(((x * 34.0) + 1.0) * x); }
float PREFIX_snoise(vec2 v) {
  const vec4 C = vec4(0.211324865405187, 0.366025403784439, -0.577350269189626,
                      0.024390243902439);
  vec2 i = floor(v + dot(v, C.yy));
  vec2 x0 = v - i + dot(i, C.xx);
  vec2 i1 = x0.x > x0.y ? vec2(1.0, 0.0) : vec2(0.0, 1.0);
  vec4 x12 = x0.xyxy + C.xxzz;
  x12.xy -= i1;
  i = PREFIX_mod289(i);
  vec3 p = PREFIX_permute(PREFIX_permute(i.y + vec3(0.0, i1.y, 1.0)) + i.x + vec3(0.0, i1.x, 1.0));
  vec3 m = max(0.5 - vec3(dot(x0, x0), dot(x12.xy, x12.xy), dot(x12.zw, x12.zw)), 0.0);
  m = m * m;
  m = m * m;
  vec3 x = 2.0 * fract(p * C.www) - 1.0;
  vec3 h = abs(x) - 0.5;
  vec3 ox = floor(x + 0.5);
  vec3 a0 = x - ox;
  m *= 1.79284291400159 - 0.85373472095314 * (a0 * a0 + h * h);
  vec3 g;
  g.x = a0.x * x0.x + h.x * x0.y;
  g.yz = a0.yz * x12.xz + h.yz * x12.yw;
  return 130.0 * dot(m, g);
}
)";

// The two Sobel gradients of the luma around uv, taps `stepPixels` apart
// and kept inside 0.02..0.98; reads PREFIX_width and PREFIX_height.
inline constexpr const char kSobelGlsl[] = R"(
float PREFIX_lum(vec2 uv, float dx, float dy, float stepPixels) {
  vec2 t = clamp(uv + vec2(dx * stepPixels, dy * stepPixels) / vec2(PREFIX_width, PREFIX_height),
                 0.02, 0.98);
  return dot(INPUT(t).rgb, vec3(0.2126, 0.7152, 0.0722));
}
vec2 PREFIX_sobel(vec2 uv, float s) {
  float gx = -PREFIX_lum(uv, -1.0, -1.0, s) - 2.0 * PREFIX_lum(uv, -1.0, 0.0, s) -
             PREFIX_lum(uv, -1.0, 1.0, s) + PREFIX_lum(uv, 1.0, -1.0, s) +
             2.0 * PREFIX_lum(uv, 1.0, 0.0, s) + PREFIX_lum(uv, 1.0, 1.0, s);
  float gy = -PREFIX_lum(uv, -1.0, -1.0, s) - 2.0 * PREFIX_lum(uv, 0.0, -1.0, s) -
             PREFIX_lum(uv, 1.0, -1.0, s) + PREFIX_lum(uv, -1.0, 1.0, s) +
             2.0 * PREFIX_lum(uv, 0.0, 1.0, s) + PREFIX_lum(uv, 1.0, 1.0, s);
  return vec2(gx, gy);
}
)";

// Branch-free RGB to HSV and back; a saturation above 1 extrapolates.
inline constexpr const char kHsvGlsl[] = R"(
vec3 PREFIX_toHsv(vec3 c) {
  vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
  vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
  vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
  float d = q.x - min(q.w, q.y);
  float e = 1.0e-10;
  return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);
}
vec3 PREFIX_fromHsv(vec3 c) {
  vec3 rgb = clamp(abs(mod(c.x * 6.0 + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
  rgb = rgb * rgb * (3.0 - 2.0 * rgb);
  return c.z * mix(vec3(1.0), rgb, c.y);
}
)";

}  // namespace EffectPoolStream
