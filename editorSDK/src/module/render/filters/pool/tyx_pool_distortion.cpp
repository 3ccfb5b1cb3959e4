/*
 * Supplies a table of effects that move, blur, sharpen or rescale what is read from the input,
 * mostly as shader text with a list of value sources. Some snippets are joined from shared blur
 * and grain functions and their own text. become_clear alone needs state between draws: its class
 * counts them in deriveValues() and passes progress and pixel steps through three derived slots.
 * The slot numbers written there and those named in the row have to agree.
 */
#include "module/render/filters/pool/tyx_pool_distortion.h"

#include <string>
#include <vector>

#include "module/render/filters/pool/tyx_pool_glsl.h"
#include "module/render/filters/pool/tyx_pool_members.h"

namespace EffectPoolStream {

// Fills the three slots the become_clear row reads and then counts the draw, so each call has to
// stand for exactly one draw; an extra call shortens the animation. Nothing in the class sets the
// count back, so an object animates once and a replay takes a new object.
void Become_clear_Effect::deriveValues() {
  // The count is tested before it is raised: draws 0 to 50 pass, which makes 51, and the next one
  // sees 51 and gets 1. At 1 the snippet's mod(1.5, 1.5) is 0, so the zoom is 1 and the blur
  // offset 0. All nine taps then hit the same point, and their weights add up to about 1, which
  // leaves the picture sharp.
  derived()[0] = _draws <= kAnimatedDraws ? getProgress() : 1.0f;
  // An output without size has no steps rather than infinite ones.
  derived()[1] = _outputWidth > 0 ? static_cast<float>(1.0 / _outputWidth) : 0.0f;
  // One pixel as a share of the height, so the blur keeps its width in pixels at any output size.
  // The zoom peaks at 1.15, giving k = 12 * 0.15 = 1.8, and the farthest tap lies 7.30294 * 1.8,
  // about 13 pixels, away on each axis. A step of 0 puts the taps on one row.
  derived()[2] = _outputHeight > 0 ? static_cast<float>(1.0 / _outputHeight) : 0.0f;
  // Raised last, so that the first draw is tested as number 0.
  ++_draws;
}

// Rows made with joinSnippet() list the shared pieces first, because GLSL wants a function
// declared before it is called. Those pieces read uniforms too: a row with kCrossBlurGlsl needs
// fromWidth() and fromHeight() even if its own text uses neither. In attachment_align the second
// argument of fromKey() follows the order of the parameter list, 0 for the width and 1 for the
// height.
const std::vector<PoolSpec>& distortionMembers() {
  // Some numbers behind the snippets. The cross blur reaches 8 * 1.25 * blur_size pixels: 10 in
  // photo_frame, 30 in printing_paper. The qiangruihua weights sum to 9 - 8 = 1, so flat areas
  // keep their colour. effect_swirl turns by k * k * angle, which is 0 at the rim and leaves no
  // seam; at intensity 1 and distance 0.2 it is a quarter of 90 degrees. effect_waterwave moves
  // nothing where dist reaches 0.45. attachment_align with a 1080 x 1920 output and a 540 x 480
  // attachment takes the height branch, scale 1920 / 480 = 4.
  static const std::vector<PoolSpec> rows = {
      // Wave_Effect: Rings running outwards from the centre, deeper with "intensity".
      {"effect_wave",
       1400,
       {{"intensity", 0.1f}},
       {fromWidth(), fromHeight(), fromProgress(), fromKey("intensity")},
       false,
       R"(
vec4 FUNCNAME(vec2 uv) {
  float amp = mix(0.01, 0.06, PREFIX_intensity);
  vec2 p = 2.0 * uv - 1.0;
  float len = length(p);
  // The exact centre has no direction and stays in place.
  vec2 dir = len > 0.0 ? p / len : vec2(0.0);
  vec2 q = uv + dir * cos(len * 12.0 - PREFIX_progress * 3.1415926 * 2.0) * amp;
  if (q.x < 0.0) {
    q.x = 1.0 / PREFIX_width;
  } else if (q.x >= 1.0) {
    q.x = (PREFIX_width - 1.0) / PREFIX_width;
  }
  if (q.y < 1.0 / PREFIX_height) {
    q.y = 1.0 / PREFIX_height;
  } else if (q.y > 1.0) {
    q.y = (PREFIX_height - 1.0) / PREFIX_height;
  }
  return INPUT(q);
}
)"},
      // WaterWave_Effect: One ripple expanding from the centre over the period.
      {"effect_waterwave",
       1000,
       {},
       {fromConstant("speed", 0.02f), fromConstant("range", 0.6f), fromConstant("region", 0.45f),
        fromWidth(), fromHeight(), fromProgress()},
       false,
       R"(
vec4 FUNCNAME(vec2 uv) {
  vec2 p = uv * 2.0 - 1.0;
  float aspect = PREFIX_width / PREFIX_height;
  p.x *= aspect;
  float dist = length(p) * PREFIX_range;
  float it = mod(PREFIX_progress * 100.0, 100.0) * PREFIX_speed;
  float radius = clamp(it * 0.95, 0.0, 2.0);
  float x = 3.14159265 * (radius - dist) / 0.2 - 3.0;
  // sinc, with its limit 1 where the argument is 0.
  float f = x == 0.0 ? 1.0 : sin(x) / x;
  p += p * f * 0.9 * clamp(PREFIX_region - dist, 0.0, 1.2);
  p.x /= aspect;
  return INPUT((p + 1.0) / 2.0);
}
)"},
      // Swirl_Effect: A twist of the disc above the centre, by "intensity".
      {"effect_swirl",
       400,
       {{"intensity", 0.1f}},
       {fromKey("intensity")},
       false,
       R"(
vec4 FUNCNAME(vec2 uv) {
  vec2 c = vec2(0.5, 1.0 - 0.39);
  float angle = PREFIX_intensity * 3.14159 / 2.0;
  float d = distance(c, uv);
  vec2 t = uv;
  if (d < 0.4) {
    vec2 v = uv - c;
    float k = (0.4 - d) / 0.4;
    float theta = k * k * angle;
    v = vec2(dot(v, vec2(cos(theta), -sin(theta))), dot(v, vec2(sin(theta), cos(theta))));
    t = v + c;
  }
  return INPUT(t);
}
)"},
      // Photo_frame_Effect: A soft cross blur with moving film grain.
      {"photo_frame",
       2000,
       {},
       {fromConstant("blur_size", 1.0f), fromConstant("intensity", 16.0f), fromProgress(),
        fromWidth(), fromHeight()},
       false,
       joinSnippet({kCrossBlurGlsl, kGrainGlsl, R"(
vec4 FUNCNAME(vec2 uv) {
  vec4 b = PREFIX_crossBlur(uv, PREFIX_blur_size);
  float g = PREFIX_grain(uv, PREFIX_progress);
  return vec4(b.rgb + g * PREFIX_intensity, 1.0);
}
)"})},
      // Printing_paper_Effect: The picture screened with a blur of its dark parts, like a print.
      {"printing_paper",
       1,
       {},
       {fromConstant("blur_size", 3.0f), fromWidth(), fromHeight()},
       false,
       joinSnippet({kCrossBlurGlsl, R"(
vec4 FUNCNAME(vec2 uv) {
  vec4 b = PREFIX_crossBlur(uv, PREFIX_blur_size);
  vec4 o = INPUT(uv);
  float k = b.a * 0.457;
  vec4 r = mix(o, vec4(b.rgb, 1.0), 1.0 - k);
  vec3 screen = 1.0 - (1.0 - o.rgb) * (1.0 - r.rgb);
  vec3 c = mix(screen, r.rgb, 0.25);
  c = mix(c, o.rgb, 0.1);
  return vec4(c, o.a);
}
)"})},
      // Qiangruihua_Effect: A strong 3x3 sharpen.
      {"qiangruihua",
       5000,
       {},
       {fromWidth(), fromHeight(), fromProgress()},
       false,
       R"(
vec4 FUNCNAME(vec2 uv) {
  vec2 size = vec2(PREFIX_width, PREFIX_height);
  vec2 xy = uv * size;
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      float k = (i == 1 && j == 1) ? 9.0 : -1.0;
      sum += INPUT((xy + vec2(float(i - 1), float(j - 1))) / size) * k;
    }
  }
  return sum;
}
)"},
      // Become_clear_Effect: A zoom with a diagonal blur that settles: the first 51 draws animate,
      // every later draw is sharp.
      {"become_clear",
       2000,
       {},
       {fromDerived("progress", 0), fromDerived("width_step", 1), fromDerived("height_step", 2)},
       false,
       R"(
float PREFIX_zoom(float q) {
  float d = mod(q * 1.5, 1.5);
  float f = d * 23.0 / 1.5;
  if (f <= 10.0) return 1.0 + 0.05 * (1.0 - cos(f / 10.0 * 3.1415926));
  if (f <= 15.0) return 1.1 + 0.025 * (1.0 - cos((f - 10.0) / 5.0 * 3.1415926));
  return 1.0 + 0.075 * (1.0 + cos((f - 15.0) / 8.0 * 3.1415926));
}
vec4 FUNCNAME(vec2 uv) {
  float z = PREFIX_zoom(PREFIX_progress);
  vec2 tc = (uv - 0.5) / z + 0.5;
  float k = 12.0 * (z - 1.0);
  vec2 o = vec2(PREFIX_width_step, PREFIX_height_step) * k;
  vec4 sum = INPUT(tc) * 0.133571;
  sum += (INPUT(tc + o * 1.458430) + INPUT(tc - o * 1.458430)) * 0.233308;
  sum += (INPUT(tc + o * 3.403985) + INPUT(tc - o * 3.403985)) * 0.135928;
  sum += (INPUT(tc + o * 5.351806) + INPUT(tc - o * 5.351806)) * 0.051383;
  sum += (INPUT(tc + o * 7.302940) + INPUT(tc - o * 7.302940)) * 0.012595;
  return sum;
}
)",
       &makeMember<Become_clear_Effect>},
      // Stretch_Effect: A zoom blur towards the centre under a tinted overlay.
      {"stretch", 2000, {}, {fromProgress("global_time")}, false, R"(
float PREFIX_overlay(float a, float b) {
  return a <= 0.5 ? 2.0 * a * b : 1.0 - 2.0 * (1.0 - a) * (1.0 - b);
}
vec4 FUNCNAME(vec2 uv) {
  float g = PREFIX_global_time;
  float q = sin(g * 2.0) * 0.5 + 0.5;
  float strength = -(0.6 / 2.0) * (cos(3.141592653589793 * q / 0.5) - 1.0);
  vec2 centre = vec2(0.5, 0.5);
  float jitter = fract(sin(g) * 43758.5453) * 0.5;
  vec3 sum = vec3(0.0);
  float total = 0.0;
  for (int t = 0; t <= 10; ++t) {
    float a = (float(t) + jitter) / 10.0;
    float w = a - a * a;
    sum += INPUT(uv + (centre - uv) * a * strength).rgb * w;
    total += w;
  }
  vec4 base = vec4(sum / total, 1.0);
  vec4 m;
  if (uv.y < 0.5) {
    m = mix(vec4(0.76, 0.58, 1.0, 1.0), vec4(0.64, 0.9, 1.0, 1.0), uv.y * 2.0);
  } else {
    m = mix(vec4(0.64, 0.9, 1.0, 1.0), vec4(1.0), (uv.y - 0.5) * 2.0);
  }
  vec4 ret = vec4(PREFIX_overlay(base.r, m.r), PREFIX_overlay(base.g, m.g),
                  PREFIX_overlay(base.b, m.b), 1.0);
  return mix(base, ret, strength * 0.75);
}
)"},
      // attachment_align: Fits an attached picture of "atta_width" x "atta_height" to the output.
      {"attachment_align",
       1,
       {{"atta_width", 0.0f}, {"atta_height", 0.0f}},
       {fromWidth(), fromHeight(), fromKey("atta_width", 0), fromKey("atta_height", 1)},
       false,
       R"(
vec4 FUNCNAME(vec2 uv) {
  // Without an attachment size there is nothing to fit: scale 1.
  float scale = 1.0;
  if (PREFIX_atta_width > 0.0 && PREFIX_atta_height > 0.0) {
    bool taller = PREFIX_height / PREFIX_width >= PREFIX_atta_height / PREFIX_atta_width;
    scale = taller ? PREFIX_height / PREFIX_atta_height : PREFIX_width / PREFIX_atta_width;
  }
  return INPUT(clamp((uv - 0.5) / scale + 0.5, 0.0, 1.0));
}
)"},
  };
  // Only become_clear names a factory, as it is the only row here with derived slots; a new row
  // that uses fromDerived() needs a class that fills them.
  return rows;
}

}  // namespace EffectPoolStream
