/*
 * Supplies the pool's rows for effects that put light on the picture, from snow to a star tunnel,
 * and the one member class here that computes values on the CPU. A row joins a name, a period,
 * start values for keys, a list of uniform sources and a GLSL snippet, so most effects here are
 * data alone. The firework also needs code: deriveValues() writes a colour into the derived slots,
 * the row's fromDerivedVec3("color", 0) offers them to the shader, and the snippet reads them as
 * PREFIX_color. The slot numbers in the class and in the row must therefore stay in step.
 */
#include "module/render/filters/pool/tyx_pool_particles.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "module/render/filters/pool/tyx_pool_glsl.h"
#include "module/render/filters/pool/tyx_pool_members.h"

namespace EffectPoolStream {

// Passes the row on to PoolEffect first, because derived() belongs to that base and can be written
// only once it has been constructed.
FireWork_Effect::FireWork_Effect(const PoolSpec& row) : PoolEffect(row) {
  // White is a neutral start: PREFIX_color multiplies the light of every particle, so zeros here
  // would make the bursts invisible until deriveValues() has run.
  derived()[0] = derived()[1] = derived()[2] = 1.0f;
  // The generator behind rand() is shared by the whole process, so constructing a member restarts
  // the sequence for other users of rand() too. Since the seed changes once a second, two members
  // constructed within the same second restart the same sequence.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
}

// Replaces all three slots together from a single table row, so the colour is one of six fixed
// ones and never a mixture. Both bursts read the same uniform and so share the colour of a draw.
// Nothing remembers the previous pick, so the same colour can come up twice running.
void FireWork_Effect::deriveValues() {
  // rand() is never negative, so the remainder is 0 to 5 and needs no wrapping before it is used
  // as an index. The 6 has to match the number of rows in kColours.
  const int k = std::rand() % 6;
  // Scales 0..255 to the 0..1 range of shader colours. With k = 0 the row 49, 1, 189 becomes about
  // 0.192, 0.004, 0.741.
  for (int i = 0; i < 3; ++i) derived()[i] = kColours[k][i] / 255.0f;
}

// Rows with no factory as their last entry need nothing but their uniforms. The firework's row
// names makeMember<FireWork_Effect> because its colour comes from that class's deriveValues(). In
// rows built with joinSnippet the helper text comes first, since GLSL requires a function to be
// declared before it is called.
const std::vector<PoolSpec>& particleMembers() {
  // Built once, on the first call, and C++ makes that initialisation safe when threads race to it.
  // Two snippets bend their speed upwards past a threshold without a jump: snow at intensity 1 has
  // speed 1.1, multiplied by 3 to give 3.3, while at 0.6 the factor is exactly 1. The tunnel does
  // the same above 1.5, so 3.0 becomes 9.0.
  static const std::vector<PoolSpec> rows = {
      // SnowEffect: Thirty layers of falling flakes; more, larger and faster with
      // "intensity".
      // No start value in the parameter table: 0 (the smallest, slowest flakes)
      // until a key arrives.
      {"effect_particle_snow",
       2000,
       {{"intensity", 0.0f}},
       {fromWidth(), fromHeight(), fromKey("intensity"), fromProgress628()},
       false,
       R"(
vec4 FUNCNAME(vec2 uv) {
  float e = PREFIX_intensity;
  float time = PREFIX_progress;
  float depth = 0.3;
  float size = mix(0.001, 0.05, e);
  float wd = mix(0.001, 0.99, e);
  float speed = mix(0.1, 1.1, e);
  if (speed > 0.6) speed = speed * (2.0 * (speed - 0.6) / (1.1 - 0.6) + 1.0);
  mat3 M = mat3(13.32, 23.51, 21.71, 21.12, 28.73, 11.93, 21.81, 14.72, 61.39);
  vec2 u = vec2(1.0, PREFIX_height / PREFIX_width) * vec2(uv.x, 1.0 - uv.y);
  float dof = 5.0 * sin(time * 0.1);
  float flake = 0.0;
  for (int i = 0; i < 30; ++i) {
    float fi = float(i);
    vec2 q = u * (1.0 + fi * depth);
    float x = speed * time / (1.0 + fi * depth * 0.03);
    q += vec2(q.y * (wd * fract(fi * 7.23) - wd * 0.5), x);
    vec3 n = vec3(floor(q), 31.18 + fi);
    vec3 m = floor(n) * 0.01 + fract(n);
    vec3 r = fract((3.14159 + m) / fract(M * m));
    vec2 s = abs(fract(q - vec2(0.0, floor(x))) - 0.5 + 0.9 * r.xy - 0.45) +
             0.01 * abs(2.0 * fract(10.0 * q.yx) - 1.0);
    float d = 0.6 * max(s.x - s.y, s.x + s.y) + max(s.x, s.y) - size;
    float edge = 0.005 + 0.05 * min(0.5 * abs(fi - 5.0 - dof), 1.0);
    // Falling from 1 inside the flake to 0 outside.
    float f = 1.0 - smoothstep(-edge, edge, d);
    if (f > 0.0 && r.x > 0.0) {
      flake = f * (r.x / (1.0 + 0.02 * fi * depth));
      break;
    }
  }
  return vec4(INPUT(uv).rgb + vec3(flake), 1.0);
}
)"},
      // FireWork_Effect: Two bursts of twenty particles in a colour drawn from a table on every
      // draw.
      {"effect_firework",
       2200,
       {{"intensity", 0.1f}},
       {fromWidth(), fromHeight(), fromProgress(), fromKey("intensity"),
        fromDerivedVec3("color", 0)},
       false,
       R"(
vec3 PREFIX_hash(float x) {
  vec3 a = fract(x * vec3(0.1031, 0.11369, 0.13787));
  a += dot(a, a.yzx + 12.59);
  return fract(vec3((a.x + a.y) * a.z, (a.x + a.z) * a.y, (a.y + a.z) * a.x));
}
// Rising around x and falling around y, both over z.
float PREFIX_band(float x, float y, float z, float w) {
  return smoothstep(x - z, x + z, w) * (1.0 - smoothstep(y - z, y + z, w));
}
vec3 PREFIX_burst(vec2 u, vec2 c, float id, float et) {
  vec3 sum = vec3(0.0);
  vec3 en = PREFIX_hash(id * 23.45);
  for (int j = 0; j < 20; ++j) {
    vec3 nn = PREFIX_hash(float(j) + id * 1.23) - 0.5;
    vec2 start = c + vec2(0.0, et * et * 0.1);
    vec2 end = start + normalize(nn.xy) * (0.1 + 0.2 * nn.z);
    float pt = 1.0 - (et - 1.0) * (et - 1.0);
    vec2 pos = mix(c, end, pt);
    float size = mix(0.01, 0.005, smoothstep(0.0, 0.1, pt)) * (1.0 - smoothstep(0.1, 1.0, pt));
    float sparkle = pow(abs(sin((pt + nn.z) * 100.0) * 0.5 + 0.5), en.x * en.x * en.x * 50.0) * 0.01;
    size += sparkle * PREFIX_band(0.6, 1.0, 0.1, et);
    vec2 d = u - pos;
    sum += PREFIX_color * size * size / dot(d, d);
  }
  return sum;
}
vec4 FUNCNAME(vec2 uv) {
  vec2 u = vec2(uv.x, 1.0 - uv.y);
  float ratio = PREFIX_width / PREFIX_height;
  u.x = (u.x - 0.5) * ratio;
  float t = PREFIX_progress * 2.0 + 8.0;
  vec3 sum = vec3(0.0);
  for (int i = 0; i < 2; ++i) {
    float et = t + float(i) * 1234.45235;
    float id = floor(et);
    et = et - id;
    vec2 c = PREFIX_hash(id).xy;
    c.x = (c.x - 0.5) * ratio * 0.85;
    c.y = c.y / 2.0;
    sum += PREFIX_burst(u, c, id, et);
  }
  return vec4(clamp(sum, 0.0, 1.0) + INPUT(uv).rgb, 1.0);
}
)",
       &makeMember<FireWork_Effect>},
      // Flash_Effect: Six moving flares screened over the picture in 8-bit steps.
      {"effect_flash",
       2400,
       {{"intensity", 0.1f}},
       {fromWidth(), fromHeight(), fromProgress(), fromKey("intensity")},
       false,
       R"(
float PREFIX_flare(vec2 p, vec2 v, float xf, float yf, float t, float size) {
  float xx = p.x - (sin(t) * xf + v.x);
  float yy = p.y - (sin(t) * yf + v.y);
  if (PREFIX_width > PREFIX_height) {
    yy *= PREFIX_height / PREFIX_width;
  } else {
    xx *= PREFIX_width / PREFIX_height;
  }
  return size / sqrt(xx * xx + yy * yy);
}
vec4 FUNCNAME(vec2 uv) {
  float e = PREFIX_intensity;
  float during = mix(1.1, 2.2, e);
  float t = fract(PREFIX_progress * during) * 3.1415926 / 2.0;
  float size = mix(0.33, 0.17, e);
  vec2 p = (uv - 0.5) * 2.0;
  float a = PREFIX_flare(p, vec2(3.3, 3.2), -5.0, -4.0, t, size) +
            PREFIX_flare(p, vec2(3.9, 3.0), -3.0, -4.5, t, size);
  float b = PREFIX_flare(p, vec2(5.2, 0.1), -6.3, -0.5, t, size) +
            PREFIX_flare(p, vec2(1.7, -0.3), -3.0, 0.5, t, size);
  float c = PREFIX_flare(p, vec2(2.4, -3.3), -4.0, 4.3, t, size) +
            PREFIX_flare(p, vec2(1.1, -2.0), -1.9, 4.0, t, size);
  vec3 d = clamp(vec3(a, b, c) * 0.9, 0.0, 1.0);
  ivec3 fa = ivec3(d * 255.0);
  ivec3 fb = ivec3(INPUT(uv).rgb * 255.0);
  ivec3 screen = 255 - ((255 - fa) * (255 - fb)) / 256;
  return vec4(vec3(screen) / 255.0, 1.0);
}
)"},
      // Eglow_Effect: Edges lit by green-blue rings moving outwards.
      {"eglow",
       2000,
       {},
       {fromWidth(), fromHeight(), fromProgress("global_time")},
       false,
       joinSnippet({kSobelGlsl, R"(
vec4 FUNCNAME(vec2 uv) {
  float t = PREFIX_global_time / 20.0;
  vec2 grad = PREFIX_sobel(uv, 2.0);
  float g = dot(grad, grad);
  float x = 0.5 - uv.x;
  float y = (0.5 - uv.y) * PREFIX_width / PREFIX_height;
  float r = -sqrt(x * x + y * y);
  float z = 1.0 + 0.8 * sin((r + t * 0.4) / 0.06);
  vec3 ring = vec3(0.0, 0.5, 0.5) * z;
  return INPUT(uv) + vec4(ring, 1.0) * g;
}
)"})},
      // Bright_edge_Effect: Edges hard-lit into a saturated, warm picture.
      {"brightedge",
       2000,
       {},
       {fromWidth(), fromHeight(), fromProgress("global_time")},
       false,
       joinSnippet({kSobelGlsl, kHsvGlsl, R"(
vec4 FUNCNAME(vec2 uv) {
  float g = length(PREFIX_sobel(uv, 4.0));
  vec4 col = INPUT(uv);
  vec3 base = col.rgb * g;
  vec3 hard = mix(2.0 * base * col.rgb, 1.0 - 2.0 * (1.0 - base) * (1.0 - col.rgb),
                  step(0.5, base));
  vec3 hsv1 = PREFIX_toHsv(hard);
  hsv1.y += 0.5;
  vec3 c2 = PREFIX_fromHsv(hsv1) + vec3(0.2, -0.05, -0.1);
  vec3 hsv2 = PREFIX_toHsv(c2);
  return vec4(PREFIX_fromHsv(vec3(hsv2.xy, hsv1.z)), 1.0);
}
)"})},
      // Interstellar_Effect: A tunnel of coloured streaks placed by a noise picture ("lut_map").
      {"filter_interstellar",
       9000,
       {{"intensity", 0.1f}},
       {fromWidth(), fromHeight(), fromProgress628(), fromKey("intensity"),
        fromTexture("noise_tex")},
       true,
       R"(
vec4 PREFIX_n(vec2 v) {
  return texture2D(PREFIX_noise_tex, fract(v / 200.0));
}
vec4 FUNCNAME(vec2 uv) {
  vec2 size = vec2(PREFIX_width, PREFIX_height);
  vec3 ray = vec3((uv * size - size * 0.5) / PREFIX_width, 1.0);
  float offset = (PREFIX_progress * 0.3 + 0.96) * 2.0;
  float sp = mix(0.01, 3.0, PREFIX_intensity);
  if (sp > 1.5) sp = sp * (2.0 * (sp - 1.5) / (3.0 - 1.5) + 1.0);
  // The exact centre has no direction: a tiny one instead of a division by 0.
  vec3 stp = ray / max(max(abs(ray.x), abs(ray.y)), 1.0e-6);
  vec3 pos = 2.0 * stp + 0.5;
  vec3 sum = vec3(0.0);
  for (int i = 0; i < 5; ++i) {
    float z = fract(PREFIX_n(pos.xy).r - offset);
    float d = 50.0 * z - pos.z;
    float w = max(0.0, 1.0 - 12.0 * length(fract(pos.xy) - 0.5));
    w = w * w;
    vec3 c = max(vec3(0.0), vec3(1.0 - abs(d + sp * 0.5) / 1.1, 1.0 - abs(d) / 1.1,
                                 1.0 - abs(d - sp * 0.5) / 1.1));
    sum += 1.5 * (1.0 - z) * c * w;
    pos += stp;
  }
  sum = pow(abs(sum), vec3(1.0 / 2.2));
  return vec4(INPUT(uv).rgb + sum, 1.0);
}
)"},
  };
  // The reference stays valid after the return because the vector is static, and being const it
  // keeps its rows at fixed addresses.
  return rows;
}

}  // namespace EffectPoolStream
