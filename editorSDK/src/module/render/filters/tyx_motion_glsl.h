// GLSL shared by the motion and caption hosts' fragment helpers: the
// colour fetch with and without un-premultiplying, the soft edges of a
// turned layer and the whole-layer alpha. A string literal, so that each
// host's helper text stays one constant.
#pragma once

#define TYX_MOTION_COLOUR_EDGE_GLSL \
  "vec4 getBaseCol(vec2 tc) {\n" \
  "  vec4 c = INPUT(tc);\n" \
  "  if (c.a != 0.0) return vec4(c.rgb / c.a, c.a);\n" \
  "  return vec4(0.0);\n" \
  "}\n" \
  "vec4 getBaseCol2(vec2 tc) {\n" \
  "  vec4 c = INPUT(tc);\n" \
  "  if (c.a != 0.0) return c;\n" \
  "  return vec4(0.0);\n" \
  "}\n" \
  "uniform vec3 onepixel;\n" \
  "vec4 resultColor = vec4(0.0);\n" \
  "void calEdge(float coord, float pix, vec4 texColor) {\n" \
  "  if (coord >= 0.0) {\n" \
  "    if (coord < pix) resultColor.a = min(0.25 * texColor.a, resultColor.a);\n" \
  "    else if (coord < 2.0 * pix) resultColor.a = min(0.5 * texColor.a, resultColor.a);\n" \
  "    else if (coord < 3.0 * pix) resultColor.a = min(0.75 * texColor.a, resultColor.a);\n" \
  "  }\n" \
  "}\n" \
  "void calEdges(vec2 tc, vec4 texColor, bool force) {\n" \
  "  if (onepixel.z == 1.0 || force) {\n" \
  "    calEdge(tc.x, onepixel.x, texColor);\n" \
  "    calEdge(tc.y, onepixel.y, texColor);\n" \
  "    calEdge(1.0 - tc.x, onepixel.x, texColor);\n" \
  "    calEdge(1.0 - tc.y, onepixel.y, texColor);\n" \
  "  }\n" \
  "}\n" \
  "uniform float wholeAlpha;\n"
