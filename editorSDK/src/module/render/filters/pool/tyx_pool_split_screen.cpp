// Pool members that repeat, mirror or tile the picture by remapping the
// texture coordinate.
#include "module/render/filters/pool/tyx_pool_members.h"

namespace EffectPoolStream {

namespace {

// A member with period 1 and neither keys nor uniforms.
PoolSpec still(const char* name, const char* snippet) {
  return PoolSpec{name, 1, {}, {}, false, snippet};
}

}  // namespace

const std::vector<PoolSpec>& splitScreenMembers() {
  static const std::vector<PoolSpec> rows = {
      // SplitHor_1x2_Effect: Two copies of the middle half of the width side by side.
      still("splitscreenhor1x2", R"(
vec4 FUNCNAME(vec2 uv) {
  vec2 p = uv.x < 0.5 ? vec2(uv.x + 0.25, uv.y) : vec2(uv.x - 0.25, uv.y);
  return vec4(INPUT(p).rgb, 1.0);
}
)"),
      // SplitVer_2x1_Effect: Two copies of the middle half of the height.
      still("splitscreenver2x1", R"(
vec4 FUNCNAME(vec2 uv) {
  vec2 p = uv.y < 0.5 ? vec2(uv.x, uv.y + 0.25) : vec2(uv.x, uv.y - 0.25);
  return vec4(INPUT(p).rgb, 1.0);
}
)"),
      // SplitScreen2x2_Effect: The whole picture in each cell of a 2x2 grid.
      still("splitscreen2x2", R"(
vec4 FUNCNAME(vec2 uv) {
  return INPUT(fract(uv * 2.0));
}
)"),
      // SplitScreen2x3_Effect: Two rows of three half-size cells of the middle two thirds.
      still("splitscreen2x3", R"(
vec4 FUNCNAME(vec2 uv) {
  vec2 p = vec2(fract(uv.x * 2.0 - 0.5), fract(uv.y * 2.0));
  if (uv.x < 0.33333) {
    p.x = fract(uv.x * 2.0 + 0.17);
  } else if (uv.x > 0.6667) {
    p.x = fract(uv.x * 2.0 - 0.17);
  }
  return vec4(INPUT(p).rgb, 1.0);
}
)"),
      // SplitScreen3x3_Effect: The whole picture in each cell of a 3x3 grid.
      still("splitscreen3x3", R"(
vec4 FUNCNAME(vec2 uv) {
  return INPUT(fract(uv * 3.0));
}
)"),
      // SplitScreen4x4_Effect: The whole picture in each cell of a 4x4 grid.
      still("splitscreen4x4", R"(
vec4 FUNCNAME(vec2 uv) {
  return INPUT(fract(uv * 4.0));
}
)"),
      // SplitScreenHor1x3_Effect: Three copies of the middle third of the width.
      still("splitscreenhor1x3", R"(
vec4 FUNCNAME(vec2 uv) {
  vec2 p = uv;
  if (uv.x < 0.33333) {
    p.x = uv.x + 0.3333;
  } else if (uv.x > 0.6667) {
    p.x = uv.x - 0.3333;
  }
  return vec4(INPUT(p).rgb, 1.0);
}
)"),
      // SplitScreenVer3x1_Effect: Three copies of the middle third of the height.
      still("splitscreenver3x1", R"(
vec4 FUNCNAME(vec2 uv) {
  vec2 p = uv;
  if (uv.y < 0.33333) {
    p.y = uv.y + 0.3333;
  } else if (uv.y > 0.6667) {
    p.y = uv.y - 0.3333;
  }
  return vec4(INPUT(p).rgb, 1.0);
}
)"),
      // SplitScreenHorGray1x3_Effect: The picture in the middle column, its enlarged middle in grey
      // beside it.
      still("splitscreenhorgray1x3", R"(
vec4 FUNCNAME(vec2 uv) {
  if (uv.x > 0.33333 && uv.x < 0.6667) return vec4(INPUT(uv).rgb, 1.0);
  vec3 c = INPUT(fract(uv * 0.5 + 0.25)).rgb;
  return vec4(vec3(dot(c, vec3(0.2125, 0.7154, 0.0721))), 1.0);
}
)"),
      // SplitScreenVerGray3x1_Effect: The picture in the middle row, its enlarged middle in grey
      // above and below.
      still("splitscreenvergray3x1", R"(
vec4 FUNCNAME(vec2 uv) {
  if (uv.y > 0.33333 && uv.y < 0.6667) return vec4(INPUT(uv).rgb, 1.0);
  vec3 c = INPUT(fract(uv * 0.5 + 0.25)).rgb;
  return vec4(vec3(dot(c, vec3(0.2125, 0.7154, 0.0721))), 1.0);
}
)"),
      // Virtual_mirror_Effect: The left half mirrors the right half.
      still("virtualmirror", R"(
vec4 FUNCNAME(vec2 uv) {
  return INPUT(vec2(uv.x < 0.5 ? 1.0 - uv.x : uv.x, uv.y));
}
)"),
      // Multi_screen_Effect: The picture, then a 2x2 grid, then a 3x3 grid.
      {"multiscreen", 2000, {}, {fromProgress("global_time")}, false, R"(
vec4 FUNCNAME(vec2 uv) {
  float c = ceil(mod(PREFIX_global_time * 3.0, 3.0));
  return INPUT(fract(uv * c));
}
)"},
      // Cool_rotation_Effect: A 2x2 grid whose halves slide in opposite directions.
      {"coolrotation", 2000, {}, {fromProgress("global_time")}, false, R"(
vec4 FUNCNAME(vec2 uv) {
  float st = 1.5 * PREFIX_global_time;
  float s = mod(ceil(st), 2.0);
  float f = fract(st);
  float mx = uv.x + s * (step(uv.y, 0.5) * 2.0 - 1.0) * f * 0.5 + 1.0;
  float my = uv.y - (1.0 - s) * (step(uv.x, 0.5) * 2.0 - 1.0) * f * 0.5 + 1.0;
  return INPUT(fract(vec2(mx, my) * 2.0));
}
)"},
  };
  return rows;
}

}  // namespace EffectPoolStream
