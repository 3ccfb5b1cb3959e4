vec2 PREFIX_zoomAt(vec2 t, float s) { return PREFIX_fold(abs((t - 0.5) / s + 0.5)); }
vec2 PREFIX_beforeAt(vec2 t) { float f = PREFIX_phase(); return PREFIX_zoomAt(t, ${S1}); }
vec2 PREFIX_afterAt(vec2 t) { float f = PREFIX_phase(); return PREFIX_zoomAt(t, ${S2}); }

// Radial blur: 52 equally weighted samples scaled about the centre.
vec4 FUNCNAME(vec2 uv) {
  float prg = PREFIX_blurStrength();
  vec4 sum = vec4(0.0);
  for (int k = 0; k < 26; k++) {
    float s = 0.01 * float(k) * prg;
    sum += PREFIX_readColor(0.5 + (uv - 0.5) * (1.0 + s));
    sum += PREFIX_readColor(0.5 + (uv - 0.5) * (1.0 - s));
  }
  return sum / 52.0;
}
