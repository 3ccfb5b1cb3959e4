// Shared by the zoom, spin and slide transitions with motion blur: the before
// picture until half-way, then the after picture, each at a moved coordinate.
float PREFIX_fold(float x) { return x > 1.0 ? 2.0 - x : x; }
vec2 PREFIX_fold(vec2 x) { return vec2(PREFIX_fold(x.x), PREFIX_fold(x.y)); }
// The phase within each half, 0 at its start.
float PREFIX_phase() { return fract(2.0 * PREFIX_uProgress); }
// Blur strength: 0 at both ends, 1 at the middle.
float PREFIX_blurStrength() { return 1.0 - abs(1.0 - 2.0 * PREFIX_uProgress); }
vec2 PREFIX_beforeAt(vec2 t);
vec2 PREFIX_afterAt(vec2 t);
vec4 PREFIX_readColor(vec2 t) {
  return PREFIX_uProgress < 0.5 ? INPUT1(PREFIX_beforeAt(t)) : INPUT2(PREFIX_afterAt(t));
}
