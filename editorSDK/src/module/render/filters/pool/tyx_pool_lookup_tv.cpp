// Pool members that grade the picture through a colour lookup table or
// imitate a worn television or tape picture.
#include <string>

#include "module/render/filters/pool/tyx_pool_glsl.h"
#include "module/render/filters/pool/tyx_pool_members.h"

namespace EffectPoolStream {

// The bool is true in the rows with a texture source and false in coldberg_tv, which has none.
// Rows with kColourLookupGlsl must name their texture color_tex, since the shared function reads
// PREFIX_color_tex. Its amount mixes the graded colour in: 0 gives the clamped input, 1 the full
// grade. 90s is the costly one: three edge calls with nine lookups each make 27 input reads and 54
// table reads per pixel. effect_noise and effect_tv take fromProgress628() instead of
// fromProgress(), yet their text reads it as PREFIX_progress as well.
const std::vector<PoolSpec>& lookupTvMembers() {
  // The lookup picks two of 16 tiles by blue and blends them. Blue 0.5 gives b = 7.5: tile 7 is
  // column 3, row 1, tile 8 is column 0, row 2, mixed half and half. Red and green span 0.0078125
  // to 0.2421875 inside a tile 0.25 wide, so reads keep off the neighbouring tiles. In
  // distorted_tv one constant, intensity, sets both the grade and the strength of the static.
  // effect_noise takes luma at u but colour 3/320 to the left, which makes the colour bleed; above
  // speed 1 its roll speeds up, from 2 to 4 at intensity 1.
  static const std::vector<PoolSpec> rows = {
      // S90_Effect: A lookup grade with an edge glow and a fixed colour fringe.
      {"90s",
       5000,
       {{"intensity", 1.0f}},
       {fromKey("intensity"), fromTexture("color_tex")},
       true,
       joinSnippet({kColourLookupGlsl, R"(
vec4 PREFIX_edge(vec2 v) {
  vec4 g[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      g[i * 3 + j] = PREFIX_lookup(v + vec2(float(i - 1), float(j - 1)) / 512.0, PREFIX_intensity);
    }
  }
  float m[9];
  for (int k = 0; k < 9; ++k) m[k] = length(g[k].rgb);
  // m[i * 3 + j] is the neighbour (i - 1, j - 1); Sobel weights 1, 2, 1.
  float dx = (m[0] - m[6]) + 2.0 * (m[1] - m[7]) + (m[2] - m[8]);
  float dy = (m[0] - m[2]) + 2.0 * (m[3] - m[5]) + (m[6] - m[8]);
  vec4 e = g[4] * 0.9 + 0.5 * sqrt(dx * dx * dx * dx + dy * dy * dy * dy) * 0.1;
  return vec4(e.rgb, 1.0);
}
vec4 FUNCNAME(vec2 uv) {
  float red = PREFIX_edge(vec2(0.99 * uv.x, uv.y)).r;
  float green = PREFIX_edge(uv).g;
  float blue = PREFIX_edge(vec2(1.01 * uv.x, uv.y)).b;
  return vec4(red, green, blue, 1.0);
}
)"})},
      // luxiangdai_Effect: A lookup grade mixed in by "intensity".
      {"luxiangdai",
       5000,
       {{"intensity", 1.0f}},
       {fromKey("intensity"), fromTexture("color_tex")},
       true,
       joinSnippet({kColourLookupGlsl, R"(
vec4 FUNCNAME(vec2 uv) {
  return PREFIX_lookup(uv, PREFIX_intensity);
}
)"})},
      // Distorted_tv_Effect: A lookup grade on a rolling, jittering picture with static and scan
      // lines.
      {"distorted_tv",
       3000,
       {},
       {fromProgress(), fromConstant("amplitude", 0.2f), fromConstant("intensity", 0.3f),
        fromConstant("r_offset", 0.3f), fromConstant("b_offset", 0.3f),
        fromConstant("density", 0.3f), fromTexture("color_tex")},
       true,
       joinSnippet({kColourLookupGlsl, kSimplexGlsl, R"(
float PREFIX_static(vec2 v) {
  float p = PREFIX_progress;
  float height = PREFIX_snoise(vec2(9.0, p * 1.2 + 3.0)) * 0.3 + 5.0;
  float amount = PREFIX_snoise(vec2(1.0, p * 1.2 - 6.0)) * 0.1 + 0.3;
  float strength = PREFIX_snoise(vec2(-9.75, p * 0.6 - 3.0)) * 2.0 + 2.0;
  vec2 tx = vec2(5.0 * p * p + pow(v.x * 7.0, 1.2),
                 pow((mod(p, 100.0) + 100.0) * v.y * 0.3 + 3.0, height));
  return (PREFIX_snoise(tx) > amount ? 1.0 : 0.0) * strength;
}
vec4 FUNCNAME(vec2 uv) {
  float p = PREFIX_progress;
  float fuzz = PREFIX_snoise(vec2(p * 15.0, uv.y * 80.0)) * 0.003 +
               PREFIX_snoise(vec2(p * 1.0, uv.y * 25.0)) * 0.004;
  float offsetx = fuzz * PREFIX_amplitude;
  float on = PREFIX_snoise(vec2(p * 0.2, 8.0)) > 0.4 ? 1.0 : 0.0;
  float jerk = PREFIX_snoise(vec2(p * 1.5, 5.0)) > 0.6 ? 1.0 : 0.0;
  float jerk2 = PREFIX_snoise(vec2(p * 5.5, 5.0)) > 0.2 ? 1.0 : 0.0;
  float yOffset = abs(sin(p) * 4.0) * on + jerk * jerk2 * 0.3;
  float y = mod(uv.y + yOffset, 1.0);
  float noise = 0.0;
  for (int k = -1; k <= 1; ++k) {
    float d = float(k) / 200.0;
    noise += PREFIX_static(vec2(uv.x, uv.y + d)) * (5.0 / 200.0 - abs(d)) * 1.5;
  }
  noise *= PREFIX_intensity;
  float x = uv.x + offsetx;
  vec3 c = vec3(PREFIX_lookup(vec2(x - 0.01 * PREFIX_r_offset, y), PREFIX_intensity).r,
                PREFIX_lookup(vec2(x, y), PREFIX_intensity).g,
                PREFIX_lookup(vec2(x + 0.01 * PREFIX_b_offset, y), PREFIX_intensity).b);
  c += noise;
  c -= sin(uv.y * 800.0) * 0.04 * PREFIX_density;
  return vec4(c, 1.0);
}
)"})},
      // Noise_Effect: Tape noise: wobble, creases, switching noise and chroma bleed driven by
      // a noise picture.
      {"effect_noise",
       9000,
       {{"intensity", 0.1f}},
       {fromWidth(), fromHeight(), fromProgress628(), fromKey("intensity"),
        fromTexture("noise_tex")},
       true,
       R"(
float PREFIX_r(vec2 v) {
  return texture2D(PREFIX_noise_tex, mod(v, 1.0)).r;
}
vec4 FUNCNAME(vec2 uv) {
  float e = PREFIX_intensity;
  float wave = mix(2.0, 15.0, e);
  float speed = mix(0.1, 2.0, e);
  if (speed > 1.0) speed = speed * ((speed - 1.0) / (2.0 - 1.0) + 1.0);
  float time = PREFIX_progress * 100.0;
  vec2 u = uv;
  u.x += (PREFIX_r(vec2(u.y / 10.0, time / 10.0)) - 0.5) / 320.0 * wave;
  u.x += (PREFIX_r(vec2(u.y, time * 10.0)) - 0.5) / 320.0 * 2.0;
  float phase = smoothstep(0.9, 0.96,
                           sin(u.y * 8.0 - (time * speed + 0.14 * PREFIX_r(time * vec2(0.67, 0.59))) *
                                               3.14159265 * 1.2));
  float cnoise = smoothstep(0.3, 1.0, PREFIX_r(vec2(u.y * 4.77, time)));
  u.x -= phase * cnoise / 320.0 * 8.0;
  // Falling from 1 at the bottom row to 0 six tape lines up.
  float sw = 1.0 - smoothstep(0.0, 6.0 / 240.0, u.y);
  u.y += sw * 0.3;
  u.x += sw * ((PREFIX_r(vec2(uv.y * 100.0, time * 10.0)) - 0.5) / 320.0 * 24.0);
  vec3 colour = vec3(0.1);
  if (abs(u.x - 0.5) < 0.5 && abs(u.y - 0.5) < 0.5) {
    float luma = dot(INPUT(u).rgb, vec3(0.299, 0.587, 0.114));
    vec3 shifted = INPUT(u - vec2(3.0 / 320.0, 0.0)).rgb;
    float i = dot(shifted, vec3(0.596, -0.274, -0.322));
    float q = dot(shifted, vec3(0.211, -0.523, 0.312));
    colour = vec3(luma + 0.956 * i + 0.621 * q, luma - 0.272 * i - 0.647 * q,
                  luma - 1.106 * i + 1.703 * q);
  }
  if (cnoise * (0.3 + 0.7 * phase) > 0.59) {
    vec2 t = (u + vec2(PREFIX_r(vec2(u.y, time)), 0.0)) * vec2(0.1, 1.0);
    float na = PREFIX_r(t);
    float nb = PREFIX_r(t + vec2(1.0 / 320.0, 0.0));
    if (nb < na) colour = mix(colour, vec3(2.0), pow(na, 5.0));
  }
  colour = mix(colour, colour.gbr, sw * 0.4);
  colour *= 1.0 + 0.1 * smoothstep(0.4, 0.6, PREFIX_r(vec2(0.0, 0.1 * (uv.y + time * 0.2)) / 10.0));
  colour *= 0.9 + 0.1 * texture2D(PREFIX_noise_tex, mod(u + time * vec2(5.97, 4.45), 1.0)).rgb;
  return vec4(clamp(colour, 0.0, 1.0), 1.0);
}
)"},
      // Tv_Effect: A curved, rolling television picture with scan bands; its picture is
      // bound but not read.
      {"effect_tv",
       9000,
       {{"intensity", 0.1f}},
       {fromWidth(), fromHeight(), fromProgress628(), fromKey("intensity"),
        fromTexture("noise_tex")},
       true,
       R"(
float PREFIX_on(float t, float a, float b, float c) {
  return step(c, sin(t + a * cos(t * b)));
}
vec4 FUNCNAME(vec2 uv) {
  float t = PREFIX_progress * 100.0;
  float e = PREFIX_intensity;
  float yStep = mix(40.0, 10.0, e);
  float warp = mix(50.0, 10.0, e);
  vec2 v = uv - 0.5;
  v = v * 1.2 * (1.0 / 1.2 + 2.0 * v.x * v.x * v.y * v.y);
  vec2 s = v + 0.5;
  float roll = s.y - mod(t / 4.0, 1.0);
  float window = 1.0 / (1.0 + 20.0 * roll * roll);
  vec2 look = s;
  look.x = s.x + sin(s.y * 10.0 + t) / warp * PREFIX_on(t, 4.0, 4.0, 0.3) *
                     (1.0 + cos(t * 80.0)) * window;
  float vShift = 0.4 * PREFIX_on(t, 2.0, 3.0, 0.9) *
                 (sin(t) * sin(t * 20.0) + (0.5 + 0.1 * sin(t * 200.0) * cos(t)));
  look.y = mod(s.y + vShift, 1.0);
  vec3 video = INPUT(look).rgb;
  float a = 3.0 + 0.3 * sin(t + 5.0 * cos(t * 5.0));
  video *= (1.0 - a * (s.y - 0.5) * (s.y - 0.5)) * (1.0 - a * (s.x - 0.5) * (s.x - 0.5));
  video *= (12.0 + mod(s.y * yStep + t, 1.0)) / 13.0;
  return vec4(video, 1.0);
}
)"},
      // Coldberg_tv_Effect: An old cathode-ray picture: grain, roll, power-line band, tint, scan
      // lines and vignette.
      {"coldberg_tv", 2000, {}, {fromProgress()}, false, joinSnippet({kGrainGlsl, R"(
float PREFIX_n2(vec2 v) {
  float p = PREFIX_progress;
  return PREFIX_grain(vec2(mod(v.x + p * 9.66, 20.0), mod(v.y + p * 7.77, 20.0)), p) * 32.0;
}
float PREFIX_n1(float i, float s) {
  return PREFIX_grain(vec2(mod(i, 1.0), mod(PREFIX_progress * s, 1.0)), PREFIX_progress) * 32.0;
}
vec2 PREFIX_curve(vec2 v, float q) {
  return v + (vec2(0.5, 0.5) - v) * (1.0 - distance(v, vec2(0.5, 0.5))) * q;
}
vec4 FUNCNAME(vec2 uv) {
  float p = PREFIX_progress;
  float q = PREFIX_n1(0.01, 0.01);
  vec2 w = vec2(uv.x + PREFIX_n1(uv.y * 0.1, 0.1) * 0.02, uv.y);
  w = PREFIX_curve(w, 0.3);
  vec2 bar = PREFIX_curve(uv, 0.3);
  float s = (PREFIX_n1(0.5, 0.001) - 0.5) / 500.0;
  w = vec2(w.x, mod(w.y + p * (0.01 + s), 1.0));
  float a = (100.0 / 180.0) * 3.14159;
  vec4 col = vec4(INPUT(w + vec2(sin(a), cos(a)) * 0.01).r, INPUT(w).g,
                  INPUT(w + vec2(sin(-a), cos(-a)) * 0.01).b, 1.0);
  col = col * (1.0 - 0.8 * q) + 0.8 * q * PREFIX_n2(uv);
  float s2 = PREFIX_n1(0.0, 0.001) / 500.0;
  float y = mod(p * (-0.2 + s2), 1.0);
  float d = 1.0 - clamp(abs(bar.y - y), 0.0, 0.1) / 0.1;
  // The grain may push a dark channel below 0, where pow is undefined.
  col = pow(max(col, 0.0), vec4(1.0 / (1.0 + 4.0 * d)));
  col = pow(col, vec4(1.0 / 0.9, 1.0 / 0.7, 1.0 / 1.2, 1.0));
  col *= abs(sin(uv.y * 3.14159 * 120.0));
  float x = clamp(1.0 - distance(uv, vec2(0.5, 0.5)) * 1.5, 0.0, 1.0);
  float e3 = exp(-3.0);
  col *= (log((3.0 - e3) * x + e3) + 3.0) / (log(3.0) + 3.0);
  return col;
}
)"})},
  };
  // In coldberg_tv, the last row, kGrainGlsl comes first because PREFIX_n1 and PREFIX_n2 call
  // PREFIX_grain; times 32, its range becomes -0.16 to 0.16. The vignette is scaled to run from 0
  // to 1: at x = 0 the logarithm is -3 and the sum 0, at x = 1 it equals the divisor log(3) + 3.
  // Adding e3 keeps the logarithm away from 0. The corners lie 0.707 from the centre, times 1.5 is
  // over 1, so they turn black.
  return rows;
}

}  // namespace EffectPoolStream
