#include "module/render/filters/pool/tyx_pool_zoom_shake.h"

#include <cmath>
#include <string>
#include <vector>

#include "module/render/filters/pool/tyx_pool_glsl.h"
#include "module/render/filters/pool/tyx_pool_members.h"

namespace EffectPoolStream {

namespace {

// An index into a table of `size` entries from a value that may be negative.
int tableIndex(int k, int size) { return ((k % size) + size) % size; }

}  // namespace

void Spurt_Effect::deriveValues() {
  const int k = tableIndex(static_cast<int>(getProgress() * 0.5f), 5);
  // Integer quotient; an output without height has no vertical offset.
  const int q = _outputHeight > 0 ? _outputWidth / _outputHeight : 0;
  derived()[0] = 0.007f * kX[k];
  derived()[1] = 0.007f * kY[k] * static_cast<float>(q);
}

void Flash_white_Effect::deriveValues() {
  // The milliseconds into the period from the integer times, so that a frame
  // on a 40 ms boundary is not pushed back by the float progress.
  const int32_t period = getPeriod() > 0 ? getPeriod() : 1;
  const int ms = tableIndex(getElapsed(), period);
  derived()[0] = kLevels[((ms % 1000) / 40) % 6];
}

void Dry_up_Effect::deriveValues() {
  const double x = static_cast<double>(getProgress()) * 0.5 / 3.14159;
  const double r = x - std::trunc(x / kBeatCount) * kBeatCount;
  derived()[0] = kBeats[tableIndex(static_cast<int>(r), 10)];
}

const std::vector<PoolSpec>& zoomShakeMembers() {
  static const std::vector<PoolSpec> rows = {
      // Soul_Effect: A zoomed ghost that fades into the picture.
      // No start value in the parameter table: 0 (no zoom) until a key arrives.
      {"effect_soul",
       400,
       {{"intensity", 0.0f}},
       {fromKey("intensity"), fromProgress()},
       false,
       R"(
vec4 FUNCNAME(vec2 uv) {
  vec4 c = INPUT(uv);
  float scale = PREFIX_intensity * 1.0 * sin(PREFIX_progress * 0.5 * 3.14159) + 1.0;
  vec4 c2 = INPUT((uv - 0.5) / scale + 0.5);
  return mix(c2, c, PREFIX_progress);
}
)"},
      // Shake_Effect: Eight straight moves a period between pseudo-random points, mirrored at
      // the edges.
      // No start value in the parameter table: 0 (no shake) until a key arrives.
      {"effect_shake",
       400,
       {{"intensity", 0.0f}},
       {fromKey("intensity"), fromProgress()},
       false,
       R"(
float PREFIX_r(vec3 s, float seed) {
  return fract(sin(dot(vec3(2.78, 8.45, 6.98) + seed, s)) * 43758.5453 + seed);
}
vec2 PREFIX_point(float k) {
  return vec2(PREFIX_r(vec3(1.23), k + 123.0) - 0.5, PREFIX_r(vec3(2.34), k + 234.0) - 0.5) *
         0.2 * PREFIX_intensity;
}
vec4 FUNCNAME(vec2 uv) {
  float index = ceil(PREFIX_progress * 8.0);
  vec2 from = index < 0.5 ? vec2(0.0) : PREFIX_point(index + 10.0);
  vec2 to = PREFIX_point(index + 11.0);
  vec2 p = uv + from + (to - from) * mod(PREFIX_progress * 8.0, 1.0);
  return INPUT(abs((fract((p + 1.0) * 0.5) - 0.5) * 2.0));
}
)"},
      // Spurt_Effect: The picture offset along one of five directions, mirrored at the edges.
      {"effect_spurt",
       1000,
       {},
       {fromDerived("offset_x", 0), fromDerived("offset_y", 1)},
       false,
       R"(
vec4 FUNCNAME(vec2 uv) {
  vec2 t = mod(uv + vec2(PREFIX_offset_x, PREFIX_offset_y), 2.0);
  return INPUT(min(t, 2.0 - t));
}
)",
       &makeMember<Spurt_Effect>},
      // Scanv_Effect: Columns right of a sweeping edge repeat the edge column.
      {"effect_scanv", 1500, {}, {fromProgress()}, false, R"(
vec4 FUNCNAME(vec2 uv) {
  float e = 2.0 * PREFIX_progress;
  if (e > 1.0) {
    e = e - 1.0;
  } else {
    e = 1.0 - e;
  }
  return INPUT(vec2(clamp(uv.x, 0.0, e), uv.y));
}
)"},
      // Soul_swing_Effect: A shrinking ghost blended over the picture.
      {"soulswing", 1000, {}, {fromProgress("global_time")}, false, R"(
vec4 FUNCNAME(vec2 uv) {
  float g = PREFIX_global_time;
  float scale = g > 0.72 ? 1.0 : 0.9 - (0.5 / (0.72 * 0.72)) * g * g;
  vec4 c1 = INPUT(uv);
  vec4 c2 = INPUT((uv - 0.5) * scale + 0.5);
  float a = 0.2 * cos(1.0 - g * 0.72);
  return c1 * (1.0 - a) + c2 * a;
}
)"},
      // Flash_white_Effect: A white flash stepping through six levels of 40 ms each.
      {"falshwhite",
       1000,
       {},
       {fromDerived("global_time", 0)},
       false,
       R"(
vec4 FUNCNAME(vec2 uv) {
  vec4 c = INPUT(uv);
  return vec4(mix(c.rgb, vec3(1.0), PREFIX_global_time), 1.0);
}
)",
       &makeMember<Flash_white_Effect>},
      // Film_magic_Effect: The negative of the picture.
      {"filmmagic", 1, {}, {}, false, R"(
vec4 FUNCNAME(vec2 uv) {
  vec4 c = INPUT(uv);
  return vec4(1.0 - c.rgb, c.a);
}
)"},
      // Dry_up_Effect: A pulsing colour tint in seven hues, screened over the picture.
      {"dryup",
       300,
       {},
       {fromProgress("global_time"), fromDerived("beat", 0)},
       false,
       joinSnippet({kHsvGlsl, R"(
vec4 FUNCNAME(vec2 uv) {
  float time = PREFIX_global_time * 40.0;
  float amount = (cos(time + 3.14159) / 2.0 + 0.5) * PREFIX_beat;
  float hue = floor(mod(time / 2.0 / 3.14159 + 0.5, 7.0)) / 6.0;
  vec3 colour = PREFIX_fromHsv(vec3(hue, 1.0, 1.0));
  vec4 add = vec4(mix(colour, vec3(0.0), uv.y), 1.0);
  vec4 c = INPUT(uv);
  vec4 screen = 1.0 - (1.0 - c) * (1.0 - add);
  return mix(c, screen, amount);
}
)"}),
       &makeMember<Dry_up_Effect>},
      // Neon_Effect: Travelling colour waves added to the picture, faster with "intensity".
      {"effect_neon",
       1400,
       {{"intensity", 0.1f}},
       {fromProgress(), fromKey("intensity")},
       false,
       R"(
vec4 FUNCNAME(vec2 uv) {
  float t = PREFIX_progress * 3.1415926;
  float speed = 0.5 + PREFIX_intensity * (5.0 - 0.5);
  float v = 5.0 + PREFIX_intensity * (3.0 - 5.0);
  vec4 wave = vec4((cos(uv.x + t * speed * 4.0) + 1.0) / v, (uv.x + uv.y) / v,
                   (sin(uv.y + t * speed) + 1.0) / v, 0.0);
  return INPUT(uv) + wave;
}
)"},
  };
  return rows;
}

}  // namespace EffectPoolStream
