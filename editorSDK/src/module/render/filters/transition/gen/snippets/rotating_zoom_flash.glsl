// Turns and zooms the before picture into a white flash at the middle, then
// out of it into the after picture.
const float PREFIX_turnStep = 0.03926990816987241548078304229099;

vec4 FUNCNAME(vec2 uv) {
  float p = PREFIX_uProgress;
  float aspect = PREFIX_width / PREFIX_height;
  bool first = p < 0.5;
  float phase = first ? 2.0 * p : 2.0 * (p - 0.5);
  float offset = first ? mix(0.0, 6.0 * PREFIX_turnStep, phase)
                       : mix(-6.0 * PREFIX_turnStep, 0.0, phase);
  float scale = first ? mix(1.0, 1.2, phase) : mix(1.2, 1.0, phase);
  vec2 q = (uv - 0.5) / scale * vec2(aspect, 1.0);
  float angle = atan(q.y, q.x) + offset;
  float radius = length(q);
  vec2 at = vec2(cos(angle) * radius / aspect + 0.5, sin(angle) * radius + 0.5);
  vec4 color = first ? INPUT1(at) : INPUT2(at);
  return color + vec4(first ? phase : 1.0 - phase);
}
