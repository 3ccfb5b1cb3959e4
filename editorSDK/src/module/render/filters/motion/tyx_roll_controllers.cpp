/*
 * Builds the shader text and the per-frame uniforms for motions that sample the picture in several
 * places: scrolling strips, sliding ghost copies and two blurs. The constructors hand the text and
 * its uniform's name to Stepped_Controller. prepare turns the step count into step sizes that
 * update reads, so it has to run first. The strips and the blurs run a Ramp through runRamp, which
 * yields a value for the uniform and an alpha for the vertices, while the ghost copies take their
 * offsets from glideCopies and fade inside the shader.
 */
#include "module/render/filters/motion/tyx_roll_controllers.h"

#include <algorithm>
#include <cmath>

namespace ZrMotionFiliter {

namespace {

// "$A" is the rolling coordinate; "$ROLLING" the test of a strip still on
// its way.
const char kRollFragment[] = R"(// roll: copies 1.2 apart scrolling through the picture
uniform vec2 par;
vec4 texColor = vec4(0.0);
vec4 FUNCNAME(vec2 tc, vec4 outColor) {
  tc = calCamber(tc);
  if ($ROLLING) {
    float along = tc.$A;
    vec2 at = tc;
    float y = along + par.x * 8.4;
    if (y > 7.2) y -= 7.2;
    float i = floor(y);
    float curplus = 1.2 * i;
    if (y > curplus && y <= 1.0 + curplus) {
      y -= curplus;
      at.$A = y;
      texColor = getBaseCol(at);
    } else if ((y >= i + 0.2 * (i - 1.0) && y <= curplus) || y > 1.0 + curplus) {
      y = 0.0;
    } else {
      y -= 1.2 * (i - 1.0);
      at.$A = y;
      texColor = getBaseCol(at);
      if (y < 0.0) {
        y = 0.0;
        texColor.a = 0.0;
      }
    }
    float softness = 1.0;
    if (y < 0.1) softness = smoothstep(0.0, 0.1 * par.y, y);
    else if (y > 0.9) softness = smoothstep(0.0, 0.1 * par.y, 1.0 - y);
    float edge = 1.0;
    if (along > 0.8) edge = smoothstep(0.0, 0.4 * par.y, 1.2 - along);
    else if (along < 0.2) edge = smoothstep(0.0, 0.4 * par.y, 0.2 + along);
    texColor.a *= softness * edge;
    tc.$A = y;
  } else {
    texColor = getBaseCol(tc);
  }
  resultColor = texColor;
  calEdges(tc, texColor, camber.x != 0.0);
  return calResCol(resultColor, outColor);
}
)";

// "$SHIFT" moves a copy by its offset; "$SIDES" treats the two edges the
// copies do not cross.
const char kOverlapFragment[] = R"(// overlap: three ghost copies sliding together
uniform vec3 uvpar;
vec4 overlapCopy(vec2 tc, float offset, bool always) {
  if (!always && abs(offset) >= 2.0) return vec4(0.0);
  vec4 c = getBaseCol($SHIFT);
  c.a *= 0.3333;
  if (abs(offset) > 1.0) c.a *= 2.0 - abs(offset);
  return c;
}
vec4 FUNCNAME(vec2 tc, vec4 outColor) {
  tc = calCamber(tc);
  vec4 c1 = overlapCopy(tc, uvpar.x, true);
  vec4 c2 = overlapCopy(tc, uvpar.y, false);
  vec4 c3 = overlapCopy(tc, uvpar.z, false);
  float alpha = c1.a + c2.a + c3.a;
  vec3 rgb = vec3(0.0);
  if (alpha != 0.0) rgb = (c1.rgb * c1.a + c2.rgb * c2.a + c3.rgb * c3.a) / alpha;
  vec4 texColor = vec4(rgb, alpha);
  resultColor = texColor;
  if (uvpar.z == 0.0) {
    calEdges(tc, texColor, camber.x != 0.0);
  } else if (onepixel.z == 1.0 || camber.x != 0.0) {
    $SIDES
  }
  return calResCol(resultColor, outColor);
}
)";

// The weights fall from 20 at the centre to 0 at both ends and add up to 400. shadowPar.x is the
// blur amount and shadowPar.y the width of a pixel; at an amount of 0 the taps coincide. The
// average is divided by its alpha only when that is not 0, which avoids a division by zero.
const char kBlurHorFragment[] = R"(// horizontal blur: 41 taps across
uniform vec2 shadowPar;
vec4 FUNCNAME(vec2 tc, vec4 outColor) {
  tc = calCamber(tc);
  vec4 sum = vec4(0.0);
  float total = 0.0;
  for (int r = -20; r <= 20; ++r) {
    float weight = 20.0 - abs(float(r));
    sum += weight * getBaseCol2(vec2(tc.x + shadowPar.y * shadowPar.x * float(r), tc.y));
    total += weight;
  }
  vec4 texColor = sum / total;
  if (texColor.a != 0.0) texColor.rgb /= texColor.a;
  resultColor = texColor;
  if (shadowPar.x == 0.0) {
    calEdges(tc, texColor, camber.x != 0.0);
  } else if (onepixel.z == 1.0) {
    calEdge(tc.y, onepixel.y, texColor);
    calEdge(1.0 - tc.y, onepixel.y, texColor);
  }
  return calResCol(resultColor, outColor);
}
)";

const char kLightBlurFragment[] = R"(// light blur: 41 x 41 taps while it blurs
uniform vec3 shadowPar;
vec4 FUNCNAME(vec2 tc, vec4 outColor) {
  tc = calCamber(tc);
  vec4 texColor = getBaseCol2(tc);
  if (shadowPar.x > 0.0) {
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int r = -20; r <= 20; ++r) {
      for (int c = -20; c <= 20; ++c) {
        float weight = (20.0 - abs(float(r))) * (20.0 - abs(float(c)));
        sum += weight * getBaseCol2(vec2(tc.x + shadowPar.y * shadowPar.x * float(r),
                                         tc.y + shadowPar.z * shadowPar.x * float(c)));
        total += weight;
      }
    }
    texColor = sum / total;
  }
  if (texColor.a != 0.0) texColor.rgb /= texColor.a;
  resultColor = texColor;
  if (shadowPar.x == 0.0) calEdges(tc, texColor, camber.x != 0.0);
  return calResCol(resultColor, outColor);
}
)";

// Fills a snippet's placeholders.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains the placeholder is
  // not expanded again. from must not be empty, or the loop would never end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A value stepping from `from` towards `to` while the vertex alpha follows:
// the entrance fades in over half of its steps, the exit (after its delay)
// stays opaque for half of them.
struct Ramp {
  // step and alphaStep are sizes without a sign; runRamp takes the direction from comparing from
  // with to.
  float from, to, step, alphaStep;
  // Repeated subtraction can stop a tiny amount above the end, and this margin lets that count as
  // arrived. A rising ramp ignores it.
  double nearEnd;  // how close to a lower end counts as there
  bool endHides;   // an exit that reaches its end is transparent
};

// moves lets a caller drive a further value in step with the ramp, as the light blur does with its
// size.
struct RampState {
  float value;
  float alpha;
  int32_t moves;  // steps that did not reach the end
};

// Replays the ramp from its start up to step k, so the result depends on the arguments alone. With
// alphaStep at 0.2, an entrance is opaque after 5 moves.
RampState runRamp(const Ramp& r, bool entrance, int32_t k, int32_t delay) {
  const bool rising = r.to > r.from;
  const float step = rising ? r.step : -r.step;
  auto reached = [&](float v) { return rising ? v >= r.to : v <= r.to + r.nearEnd; };
  RampState s{r.from, entrance ? 0.0f : 1.0f, 0};
  if (entrance) {
    for (int32_t i = 0; i < k; ++i) {
      s.value += step;
      if (reached(s.value)) {
        s.value = r.to;
        break;
      }
      s.alpha = std::min(1.0f, s.alpha + r.alphaStep);
      ++s.moves;
    }
    return s;
  }
  if (k <= 0) return s;
  // Starting at 2 and capping at 1 on return keeps the exit opaque for its first half. With an
  // alphaStep of 0.2, a2 is 1.0 after 5 moves, and only from the sixth does the picture fade.
  float a2 = 2.0f;
  // A negative delay is treated as none, and a k up to the delay runs no step, leaving the start
  // value and full alpha.
  for (int32_t i = std::max(0, delay); i < k; ++i) {
    s.value += step;
    if (reached(s.value)) {
      s.value = r.to;
      if (r.endHides) a2 = 0.0f;
      break;
    }
    a2 = std::max(0.0f, a2 - r.alphaStep);
    ++s.moves;
  }
  s.alpha = std::min(a2, 1.0f);
  return s;
}

// total / n in double, n held at 1 or more.
float shareOf(double total, int32_t steps) {
  return static_cast<float>(total / (steps > 1 ? steps : 1));
}

// Rolls along u or v, its progress rising or falling.
std::string rollFragment(bool alongU, bool rising) {
  // Neither placeholder occurs inside the other, so filling one cannot damage the other.
  std::string text = replaceAll(kRollFragment, "$A", alongU ? "x" : "y");
  return replaceAll(text, "$ROLLING", rising ? "par.x < 1.0" : "par.x > 0.0");
}

// Copies shifted along u or v, soft at the two other sides.
std::string overlapFragment(bool alongU) {
  const std::string text =
      replaceAll(kOverlapFragment, "$SHIFT",
                 alongU ? "vec2(tc.x + offset, tc.y)" : "vec2(tc.x, tc.y + offset)");
  return replaceAll(text, "$SIDES",
                    alongU ? "calEdge(tc.y, onepixel.y, texColor);\n"
                             "    calEdge(1.0 - tc.y, onepixel.y, texColor);"
                           : "calEdge(tc.x, onepixel.x, texColor);\n"
                             "    calEdge(1.0 - tc.x, onepixel.x, texColor);");
}

}  // namespace

// The shader text is built from the parameters because m_alongU and m_rising are not yet set while
// the base is being constructed.
Roll_Strip::Roll_Strip(int32_t motionType, bool isIn, bool alongU, bool rising)
    : Stepped_Controller(motionType, isIn, rollFragment(alongU, rising), "par"),
      m_alongU(alongU),
      m_rising(rising) {
  extendQuad(0.2f, alongU);
}

void Roll_Strip::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)speedLevel;
  m_step = m_target / static_cast<float>(steps > 1 ? steps : 1);
  m_alphaStep = shareOf(2.0, steps);
  // 1.4 is 1 + 2 * 0.2, matching the margin the constructor gave to extendQuad; the two have to
  // change together.
  if (m_alongU) layer.scale[0] = 1.4f;
}

void Roll_Strip::update(const Frame& frame, const Layer& layer) {
  // Rising strips enter from 0 to the target, falling ones the other way.
  const bool up = m_rising == m_isIn;
  const Ramp ramp{up ? 0.0f : m_target, up ? m_target : 0.0f, m_step, m_alphaStep, 0.0001, true};
  const RampState s = runRamp(ramp, m_isIn, frame.index, frame.delay);
  writeAlpha(layer.colors, s.alpha);
  const double pos = s.value;
  if (m_rising) {
    // The cube root moves the strip fast near 0 and slowly near 1: a value of 0.125 already gives
    // par.x = 0.5. par.y narrows the soft borders and reaches 0 at a value of 1, where the shader
    // leaves its rolling branch; smoothstep is undefined for two equal edges.
    glUniform2f(m_uniformLocation, static_cast<float>(std::pow(pos, 1.0 / 3.0)),
                static_cast<float>(std::sqrt(std::max(0.0, 1.0 - pos))));
  } else {
    // The falling form ends at 0 instead. A value of 0.5 gives par.x = 0.125 and par.y of about
    // 0.707, so the strip slows down as it nears 0.
    glUniform2f(m_uniformLocation, s.value * s.value * s.value, std::sqrt(s.value));
  }
}

Overlap_Copies::Overlap_Copies(int32_t motionType, bool isIn, bool alongU, bool negative)
    : Stepped_Controller(motionType, isIn, overlapFragment(alongU), "uvpar"),
      m_alongU(alongU),
      m_negative(negative) {
  extendQuad(2.0f, alongU);
}

void Overlap_Copies::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)speedLevel;
  const int32_t n = steps > 1 ? steps : 1;
  const float h = static_cast<float>(0.5 * n);
  // A glide of h steps covers a*h*h/2 = 2, the offset at which the shader has faded a copy to
  // nothing. For n = 20, h is 10, the deceleration 0.04 and the start speed 0.4.
  m_deceleration = 4.0f / (h * h);
  m_startSpeed = m_deceleration * h;
  // Two of these delays and one glide make up n: 5 + 5 + 10 for n = 20.
  m_copyDelay = static_cast<float>(0.25 * n);
  // 5 is 1 + 2 * 2.0, the margin on both sides that the constructor asked for, which gives copies
  // room to slide in by up to 2.
  if (m_alongU) layer.scale[0] = 5.0f;
  writeAlpha(layer.colors, 1.0f);
}

void Overlap_Copies::update(const Frame& frame, const Layer& layer) {
  (void)layer;
  // Offsets grow towards their end; the sign mirrors them.
  const float sign = m_negative ? -1.0f : 1.0f;
  float offsets[3];
  glideCopies(m_startSpeed, m_deceleration, m_copyDelay, frame.index, frame.delay, offsets);
  // The shader fades by the absolute offset, so the sign changes only the side a copy lies on. A
  // negative zero still passes its test for uvpar.z == 0.0.
  for (float& offset : offsets) offset *= sign;
  glUniform3f(m_uniformLocation, offsets[0], offsets[1], offsets[2]);
}

BlurHor_Controller::BlurHor_Controller(int32_t motionType, bool isIn)
    : Stepped_Controller(motionType, isIn, kBlurHorFragment, "shadowPar") {
  extendQuad(0.1f, true);
}

void BlurHor_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)speedLevel;
  // 1.2 is 1 + 2 * 0.1, matching the constructor's margin, into which the blur can spread
  // sideways.
  layer.scale[0] = 1.2f;
  m_step = m_blurMaximum / static_cast<float>(steps > 1 ? steps : 1);
  m_alphaStep = shareOf(2.0, steps);
  // An output of unknown width has no pixel to blur by.
  m_pixelWidth = m_outputWidth != 0 ? 1.0f / static_cast<float>(m_outputWidth) : 0.0f;
}

void BlurHor_Controller::update(const Frame& frame, const Layer& layer) {
  const float from = m_isIn ? m_blurMaximum : 0.0f;
  // Subtracting from gives the opposite end: the entrance runs from the maximum to 0 and the exit
  // from 0 to the maximum.
  const Ramp ramp{from, m_blurMaximum - from, m_step, m_alphaStep, 0.0, false};
  const RampState s = runRamp(ramp, m_isIn, frame.index, frame.delay);
  writeAlpha(layer.colors, s.alpha);
  glUniform2f(m_uniformLocation, s.value, m_pixelWidth);
}

LightBlur_Controller::LightBlur_Controller(int32_t motionType, bool isIn)
    : Stepped_Controller(motionType, isIn, kLightBlurFragment, "shadowPar") {
  extendQuad(0.05f, true);
}

void LightBlur_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)speedLevel;
  m_step = m_blurMaximum / static_cast<float>(steps > 1 ? steps : 1);
  m_alphaStep = shareOf(2.0, steps);
  m_scaleStep = shareOf(0.5, steps);
  // One clip pixel in texture units; none for a layer or output of no size.
  const float across = m_scale[0] * static_cast<float>(m_outputWidth);
  // The layer's scale counts here as well: a layer scaled by 0.5 on an output 1000 high gives 500,
  // so one pixel is 0.002 of the texture.
  const float down = m_scale[1] * static_cast<float>(m_outputHeight);
  m_pixelWidth = across != 0.0f ? 1.0f / across : 0.0f;
  m_pixelHeight = down != 0.0f ? 1.0f / down : 0.0f;
  layer.scale[0] = 1.05f;
}

void LightBlur_Controller::update(const Frame& frame, const Layer& layer) {
  const float from = m_isIn ? m_blurMaximum : 0.0f;
  const Ramp ramp{from, m_blurMaximum - from, m_step, m_alphaStep, 0.0, false};
  const RampState s = runRamp(ramp, m_isIn, frame.index, frame.delay);
  // The picture shrinks from 1.5 while it clears, and grows back on exit.
  float size = m_isIn ? 1.5f : 1.0f;
  // Counting moves stops the size as soon as the blur has reached its end, however large the frame
  // index grows. With 10 steps, an entrance after 4 moves has a size of 1.3.
  for (int32_t i = 0; i < s.moves; ++i) size += m_isIn ? -m_scaleStep : m_scaleStep;
  size = m_isIn ? std::max(1.0f, size) : std::min(size, 1.5f);
  writeAlpha(layer.colors, s.alpha);
  // The x factor 1.1 is 1 + 2 * 0.05, for the margin that the constructor added along u only.
  writeScale(layer, static_cast<float>(1.1 * size), size);
  glUniform3f(m_uniformLocation, s.value, m_pixelWidth, m_pixelHeight);
}

}  // namespace ZrMotionFiliter
