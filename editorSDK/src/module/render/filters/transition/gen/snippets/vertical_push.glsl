// The before picture moves towards larger v while the after picture enters
// from v = 0.
vec4 FUNCNAME(vec2 uv) {
  float p = PREFIX_uProgress;
  if (uv.y > p) return INPUT1(vec2(uv.x, uv.y - p));
  return INPUT2(vec2(uv.x, fract(1.0 - p + uv.y)));
}
