vec2 PREFIX_beforeAt(vec2 t) { float f = PREFIX_phase(); return ${BEFORE}; }
vec2 PREFIX_afterAt(vec2 t) { float f = PREFIX_phase(); return ${AFTER}; }

// Motion blur along the slide: 52 samples, nearer ones weigh more.
vec4 FUNCNAME(vec2 uv) {
  float prg = PREFIX_blurStrength();
  float m = ${STEP};
  vec4 sum = vec4(0.0);
  float total = 0.0;
  for (int k = 0; k < 26; k++) {
    float s = 0.04 * float(k);
    vec2 d = ${AXIS} * (m * s * prg);
    float w = 1.0 - s;
    sum += (PREFIX_readColor(uv - d) + PREFIX_readColor(uv + d)) * w;
    total += 2.0 * w;
  }
  return sum / total;
}
