// Both pictures turn about the centre, in pixels so that the turn is round.
vec2 PREFIX_spinAt(vec2 t) {
  float theta = ${THETA};
  vec2 size = vec2(PREFIX_width, PREFIX_height);
  mat2 turn = mat2(cos(theta), -sin(theta), sin(theta), cos(theta));
  return PREFIX_fold(abs(turn * ((t - 0.5) * size) / size + 0.5));
}
vec2 PREFIX_beforeAt(vec2 t) { return PREFIX_spinAt(t); }
vec2 PREFIX_afterAt(vec2 t) { return PREFIX_spinAt(t); }

// Circular blur: 52 equally weighted samples on the circle through the point.
vec4 FUNCNAME(vec2 uv) {
  float prg = PREFIX_blurStrength();
  vec2 size = vec2(PREFIX_width, PREFIX_height);
  vec2 q = (uv - 0.5) * size;
  float radius = length(q);
  float alpha = atan(q.y, q.x);
  vec4 sum = vec4(0.0);
  for (int k = 0; k < 26; k++) {
    float d = float(k) * 0.04 * prg * 0.25;
    sum += PREFIX_readColor(0.5 + radius * vec2(cos(alpha + d), sin(alpha + d)) / size);
    sum += PREFIX_readColor(0.5 + radius * vec2(cos(alpha - d), sin(alpha - d)) / size);
  }
  return sum / 52.0;
}
