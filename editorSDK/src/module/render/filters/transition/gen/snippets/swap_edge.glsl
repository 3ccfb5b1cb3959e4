// Softens the top and bottom rows of a picture sample so that the swapped
// pictures show no hard edge.
uniform float PREFIX_cal_edge;
vec4 softEdge(vec4 color, vec2 at) {
  if (PREFIX_cal_edge > 0.5 && at.x >= 0.0 && at.x <= 1.0 && at.y >= 0.0 && at.y <= 1.0) {
    float row = 1.0 / PREFIX_height;
    float edge = min(at.y, 1.0 - at.y);
    if (edge < row) color.a = min(color.a, 0.3333);
    else if (edge < 2.0 * row) color.a = min(color.a, 0.6666);
  }
  return color;
}
