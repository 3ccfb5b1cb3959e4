/*
 * Drives a fragment snippet that multiplies the input colour by a coverage between 0 and 1. The
 * constructor ties uniform names to members, initAttributes() finds their locations in the built
 * program, processParams() copies the chosen parameter set into the members, and
 * setAttributesValue() uploads them. The shape type is an int, so it travels beside the float
 * table with a location of its own. The angle is reduced to one turn on the way in, because the
 * snippet compares it with 90 and 270 degrees.
 */
#include "module/render/filters/effects/tyx_mask_effect.h"

#include <cmath>

#include "helper/tyx_logger.h"
#include "module/render/filters/tyx_filter_utils.h"

namespace ZrMaskStream {

namespace {

constexpr double kFullTurn = 360.0;

}  // namespace

// Each name must match a PREFIX_ uniform in getEffectShader(). The table is given addresses, so
// the members' values at upload time count, not those at construction.
MaskEffect::MaskEffect() {
  m_uniforms.add("wh_ratio", &m_whRatio);
  m_uniforms.add("anchorx", &m_anchorX);
  m_uniforms.add("anchory", &m_anchorY);
  m_uniforms.add("theta", &m_theta);
  m_uniforms.add("offset", &m_offset);
  m_uniforms.add("radius", &m_radius);
  m_uniforms.add("paralleldis", &m_parallelDis);
  m_uniforms.add("axisx", &m_axisX);
  m_uniforms.add("axisy", &m_axisY);
  m_uniforms.add("exp", &m_exp);
}

void MaskEffect::initAttributes() {
  m_typeLocation = TYXFilterUtils::getUniformLocation(_program, getPrefix(), "type");
  TYXTableEffect::initAttributes();
}

float MaskEffect::wrapTheta(float degrees) {
  const double t = static_cast<double>(degrees);
  // The inner fmod leaves a value between -360 and 360 with the sign of the input, and adding a
  // turn before the outer one makes it non-negative: -30 becomes 330, and 750 becomes 30. An
  // infinite or NaN angle gives NaN here and ends as 0 below.
  const float wrapped =
      static_cast<float>(std::fmod(std::fmod(t, kFullTurn) + kFullTurn, kFullTurn));
  // A tiny negative angle rounds up to a full turn in float.
  return wrapped >= static_cast<float>(kFullTurn) || !std::isfinite(wrapped) ? 0.0f : wrapped;
}

void MaskEffect::processParams(TYXEffectParams* current, TYXEffectParams* next, float, int) {
  const TYXEffectParams* set = TYXEffectUniforms::chosenSet(current, next);
  TYXEffectUniforms::readInt(set, "type", &m_type);
  TYXEffectUniforms::readFloat(set, "wh_ratio", &m_whRatio);
  TYXEffectUniforms::readFloat(set, "anchorx", &m_anchorX);
  TYXEffectUniforms::readFloat(set, "anchory", &m_anchorY);
  TYXEffectUniforms::readFloat(set, "offset", &m_offset);
  TYXEffectUniforms::readFloat(set, "radius", &m_radius);
  TYXEffectUniforms::readFloat(set, "paralleldis", &m_parallelDis);
  TYXEffectUniforms::readFloat(set, "axisx", &m_axisX);
  TYXEffectUniforms::readFloat(set, "axisy", &m_axisY);
  TYXEffectUniforms::readFloat(set, "exp", &m_exp);
  float theta = 0.0f;
  // Read through a local so that an unwrapped angle never reaches m_theta, which stays as it was
  // when the key is missing.
  if (TYXEffectUniforms::readFloat(set, "theta", &theta)) m_theta = wrapTheta(theta);
}

void MaskEffect::reSetParameter() {
  // The type, both axes and the exponent are not touched and keep their last values.
  m_whRatio = m_anchorX = m_anchorY = m_theta = m_offset = m_radius = m_parallelDis = 1.0f;
}

void MaskEffect::setAttributesValue() {
  // glUniform calls act on the program in use, so it must be bound before this runs.
  glUniform1i(m_typeLocation, m_type);
  TYXTableEffect::setAttributesValue();
}

void MaskEffect::testParameter() {
  // Theta and the type keep their present values; an offset of 0 leaves no soft zone.
  m_whRatio = 1.7777778f;
  m_anchorX = 0.5f;
  m_anchorY = 0.5f;
  m_radius = 0.2f;
  m_offset = 0.0f;
  TYX_LOG(1, formatModuleLog("Filter", "testParameter",
                             "wh_ratio[%f] anchor[%f,%f] radius[%f] offset[%f] type[%d]", m_whRatio,
                             m_anchorX, m_anchorY, m_radius, m_offset, m_type));
}

std::string MaskEffect::getEffectShader() {
  // x is multiplied by the width-to-height ratio, so distances count in picture heights. With
  // theta 0, anchor y 0.5 and offset 0.1, the linear mask is 1 from y 0.6 up, 0.5 at 0.5 and 0
  // from 0.4 down. The round shapes fade over radius plus or minus offset: radius 0.2 and offset
  // 0.05 keep all within 0.15 and half at 0.2. In the rectangle, exp 2 gives an ellipse and larger
  // values squarer corners. Types other than 2, 3 and 4 draw the linear mask.
  return R"(//
uniform int PREFIX_type;
uniform float PREFIX_wh_ratio;
uniform float PREFIX_anchorx;
uniform float PREFIX_anchory;
uniform float PREFIX_theta;
uniform float PREFIX_offset;
uniform float PREFIX_radius;
uniform float PREFIX_paralleldis;
uniform float PREFIX_axisx;
uniform float PREFIX_axisy;
uniform float PREFIX_exp;
float PREFIX_get_distance(vec3 line, float x, float y) {
  return abs(line.x * x + line.y * y + line.z) / sqrt(line.x * line.x + line.y * line.y);
}
vec3 PREFIX_parallel_line_offset(vec3 line, float d, float sig) {
  return vec3(line.x, line.y, line.z + sig * d * sqrt(line.x * line.x + line.y * line.y));
}
float PREFIX_get_alpha(float dist, float range) {
  if (range == 0.0) return 0.0;
  return dist / range;
}
// The line through the anchor at the angle, nudged off the vertical by
// `nudge` degrees (its slope would be infinite).
vec3 PREFIX_anchor_line(float nudge) {
  float theta = PREFIX_theta;
  if (abs(theta - 90.0) < 0.01 || abs(theta - 270.0) < 0.01) theta = theta - nudge;
  float k = tan(theta * 0.01745329);
  return vec3(k, -1.0, PREFIX_anchory - k * PREFIX_anchorx * PREFIX_wh_ratio);
}
float PREFIX_side() {
  return (PREFIX_theta > 90.0 && PREFIX_theta <= 270.0) ? 1.0 : -1.0;
}
vec4 PREFIX_linear(vec2 tc) {
  float x = tc.x * PREFIX_wh_ratio;
  float y = tc.y;
  float s = PREFIX_side();
  vec3 u = PREFIX_parallel_line_offset(PREFIX_anchor_line(0.01), -PREFIX_offset, s);
  float alpha = 1.0;
  if ((u.x * x + u.y * y + u.z) * s < 0.0001) {
    float d = PREFIX_get_distance(u, x, y);
    alpha = d < 2.0 * PREFIX_offset ? 1.0 - PREFIX_get_alpha(d, 2.0 * PREFIX_offset) : 0.0;
  }
  return INPUT(tc) * alpha;
}
vec4 PREFIX_mirror(vec2 tc) {
  float x = tc.x * PREFIX_wh_ratio;
  float y = tc.y;
  float s = PREFIX_side();
  vec3 l = PREFIX_anchor_line(0.001);
  float h = PREFIX_paralleldis / 2.0;
  float f = h < PREFIX_offset ? h : PREFIX_offset;
  vec3 up = PREFIX_parallel_line_offset(l, -h, s);
  vec3 down = PREFIX_parallel_line_offset(l, -h, -s);
  float alpha = 0.0;
  float u = (up.x * x + up.y * y + up.z) * s;
  float v = (down.x * x + down.y * y + down.z) * s;
  if (u < 0.0001 && v > 0.00001) {
    float du = PREFIX_get_distance(up, x, y);
    float dd = PREFIX_get_distance(down, x, y);
    alpha = du < f ? PREFIX_get_alpha(du, f) : (dd < f ? PREFIX_get_alpha(dd, f) : 1.0);
  }
  return INPUT(tc) * alpha;
}
// Cleared share of a shape whose edge lies at `radius` from its centre.
float PREFIX_outside(float rho) {
  float r = PREFIX_radius;
  float f = PREFIX_offset;
  float alpha = 1.0;
  if (rho - (r + f) < 0.0) {
    alpha = rho - (r - f) > 0.0 ? 1.0 - PREFIX_get_alpha((r + f) - rho, 2.0 * f) : 0.0;
  }
  return alpha;
}
vec4 PREFIX_radial(vec2 tc) {
  vec2 p = vec2((tc.x - 0.5) * PREFIX_wh_ratio, tc.y - 0.5);
  vec2 c = vec2((PREFIX_anchorx - 0.5) * PREFIX_wh_ratio, PREFIX_anchory - 0.5);
  return INPUT(tc) * (1.0 - PREFIX_outside(distance(p, c)));
}
vec4 PREFIX_rectangle(vec2 tc) {
  float x = tc.x - 0.5;
  float y = tc.y - 0.5;
  float phi = PREFIX_theta * 0.01745329;
  float xt = (x * cos(phi) + y * sin(phi)) * PREFIX_wh_ratio;
  float yt = -x * sin(phi) + y * cos(phi);
  vec2 c = vec2(PREFIX_anchorx - 0.5, PREFIX_anchory - 0.5);
  float n = PREFIX_exp;
  float rho = pow(pow(abs((xt - c.x) / PREFIX_axisx), n) + pow(abs((yt - c.y) / PREFIX_axisy), n),
                  1.0 / n);
  return INPUT(tc) * (1.0 - PREFIX_outside(rho));
}
vec4 FUNCNAME(vec2 textureCoordinate) {
  if (PREFIX_type == 2) return PREFIX_mirror(textureCoordinate);
  if (PREFIX_type == 3) return PREFIX_radial(textureCoordinate);
  if (PREFIX_type == 4) return PREFIX_rectangle(textureCoordinate);
  return PREFIX_linear(textureCoordinate);
}
)";
}

}  // namespace ZrMaskStream
