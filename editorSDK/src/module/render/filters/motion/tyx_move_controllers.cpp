/*
 * Works out the translation, rotation, scale or alpha of a quad for one frame of an entrance or
 * exit. prepareSteps turns the step count n into step sizes and speeds held in members, and
 * writeFrame reads them, so prepareSteps has to run first. writeFrame keeps no running state: it
 * works the motion out from its start for the frame index f.k, so frames may be drawn in any
 * order. Summed floats need not land exactly on a target, which is why the loops here end in a
 * snap or a clamp.
 */
#include "module/render/filters/motion/tyx_move_controllers.h"

#include <algorithm>
#include <cmath>

#include "helper/tyx_logger.h"

namespace ZrMotionFiliter {

namespace {

// inpar holds the x scale, the y scale and a y shift. outUV, inColor and outColor are used but not
// declared in this text, so the shader it is joined to has to declare them.
const char kZoominLightVertex[] =
    "// zoom in light: the quad scaled here, its top edge kept in place\n"
    "uniform vec3 inpar;\n"
    "uniform mat4 mp_Matrix;\n"
    "void FUNCNAME(vec3 v3Position, vec2 inUV) {\n"
    "  vec3 p = vec3(inpar.x * v3Position.x, inpar.y * v3Position.y + inpar.z, v3Position.z);\n"
    "  gl_Position = mp_Matrix * vec4(p, 1.0);\n"
    "  outUV = inUV;\n"
    "  outColor = inColor;\n"
    "}\n";

// The creation line of the flips and tilting slides, under the header
// that declares them.
void logCreation(const char* className, int32_t motionType) {
  if (logLevel() > 2) return;
  google::LogMessage("tyx_motion_control.h", __LINE__, google::GLOG_INFO).stream()
      << formatModuleLog("Render", className, "=========%s m_motionType=%d============", className,
                         motionType);
}

// Output height over width; an output of no height keeps 1 so that nothing
// divides by zero.
float safeRatio(int32_t width, int32_t height) {
  // Height is tested as well because the horizontal slide divides by this ratio. An output of 1920
  // by 1080 gives 0.5625.
  if (width == 0 || height == 0) return 1.0f;
  return static_cast<float>(height) / static_cast<float>(width);
}

}  // namespace

// Slow -----------------------------------------------------------------

Slow_Controller::Slow_Controller(int32_t motionType, bool isIn, bool vertical, float sign)
    : Shaded_Controller(motionType, isIn, baseFragmentShader(), nullptr),
      m_vertical(vertical),
      m_sign(sign) {}

// Plans a motion that stops after n steps: the distance is D = a*n*n/2, so a = 2D/(n*n) and the
// first speed is n*a. With D = 1 and n = 4, a is 0.125 and the speed 0.5. n is a divisor and must
// be 1 or more.
void Slow_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) {
  (void)speedLevel, (void)colors, (void)scale;
  m_distance = m_vertical ? (m_positions[4] - m_positions[1]) * m_scale[1]
                          : (m_positions[6] - m_positions[0]) * m_scale[0];
  m_ratio = safeRatio(m_outputWidth, m_outputHeight);
  m_radians = radians();
  // The square is taken in double because n * n in int32_t would overflow above 46340.
  m_deceleration = static_cast<float>(2.0 * m_distance / (static_cast<double>(n) * n));
  m_startSpeed = static_cast<float>(n) * m_deceleration;
  m_alphaStep = static_cast<float>(1.0 / n);
}

// The entrance starts at s*D and brakes towards 0; the exit starts at 0 and speeds up towards
// -s*D. With D = 1, n = 4 and s = 1, the entrance stands at 1, 0.5625, 0.25, 0.0625 and 0 for k =
// 0 to 4.
void Slow_Controller::writeFrame(const MotionFrame& f) {
  const float s = m_sign;
  float d = 0.0f;
  float alpha = 1.0f;
  if (m_isIn) {
    d = s * m_distance, alpha = 0.0f;
    float v = -s * m_startSpeed;
    for (int32_t i = 0; i < f.k; ++i) {
      const float next = v + s * m_deceleration;
      // Multiplying by s lets one test serve both directions. Without the stop, v would change
      // sign and carry the quad away from its rest position again.
      if (s * next >= 0.0f) {
        d = 0.0f, alpha = 1.0f;
        break;
      }
      alpha += m_alphaStep;
      // The mean speed over a step lies midway between v and next, hence the half step of
      // deceleration; with it, n steps add up to exactly D.
      d = static_cast<float>(d + (v + s * 0.5 * m_deceleration));
      v = next;
    }
    // Rounding can leave next a hair short of zero at step n, so one more move is made; the clamp
    // keeps it from passing the rest position.
    d = s > 0.0f ? std::max(0.0f, d) : std::min(0.0f, d);
    alpha = std::min(alpha, 1.0f);
  } else if (f.k > 0) {
    float v = 0.0f;
    const int32_t count = lateCount(f.k, f.delayFrames);
    for (int32_t i = 0; i < count; ++i) {
      const float next = v + m_deceleration;
      // The exit runs through the entrance's speeds in reverse, so getting back to the start speed
      // marks the last step. The snap puts the quad a full D away and hides it.
      if (next >= m_startSpeed) {
        d = -s * m_distance, alpha = 0.0f;
        break;
      }
      d = static_cast<float>(d - s * (v + 0.5 * m_deceleration));
      alpha -= m_alphaStep;
      v = next;
    }
    d = s > 0.0f ? std::max(-m_distance, d) : std::min(m_distance, d);
    alpha = std::max(0.0f, alpha);
  }
  const float sine = std::sin(m_radians);
  const float cosine = std::cos(m_radians);
  if (m_vertical) {
    // The quad's own vertical axis, once turned, points along (-sine, cosine). d is measured
    // against the output's height, so its x part is multiplied by height over width: d = 0.5 at 90
    // degrees on a 1920 by 1080 output gives x = -0.28125.
    writeValue(&f.translate[0], -sine * d * m_ratio, f.changed);
    writeValue(&f.translate[1], cosine * d, f.changed);
  } else {
    writeValue(&f.translate[0], cosine * d, f.changed);
    // Here d is measured against the width, so the y part is divided by the ratio instead.
    // safeRatio never returns 0.
    writeValue(&f.translate[1], sine * d / m_ratio, f.changed);
  }
  writeAlpha(f.colors, alpha);
}

// Zoom -----------------------------------------------------------------

Zoom_Controller::Zoom_Controller(int32_t motionType, bool isIn, float sign)
    : Shaded_Controller(motionType, isIn, baseFragmentShader(), nullptr), m_sign(sign) {}

void Zoom_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) {
  (void)speedLevel, (void)colors, (void)scale;
  // The distance covered is half of reach: 1 for a growing zoom (0 to 1, or 1 to 2) and 0.5 for a
  // shrinking one (1.5 to 1, or 1 to 0.5).
  const double reach = m_sign > 0.0f ? 2.0 : 1.0;
  m_deceleration = static_cast<float>(reach / (static_cast<double>(n) * n));
  m_startSpeed = static_cast<float>(n) * m_deceleration;
  m_alphaStep = static_cast<float>(1.0 / n);
}

// Follows the same braking scheme as the slide, applied to size. A growing entrance with n = 4 has
// the sizes 0, 0.4375, 0.75, 0.9375 and 1 for k = 0 to 4.
void Zoom_Controller::writeFrame(const MotionFrame& f) {
  const bool grows = m_sign > 0.0f;
  float s = 1.0f;
  float alpha = 1.0f;
  if (m_isIn) {
    s = grows ? 0.0f : 1.5f, alpha = 0.0f;
    float v = m_startSpeed;
    for (int32_t i = 0; i < f.k; ++i) {
      const float next = v - m_deceleration;
      if (next <= 0.0f) {
        s = 1.0f, alpha = 1.0f;
        break;
      }
      s = static_cast<float>(s + m_sign * (v - 0.5 * m_deceleration));
      alpha += m_alphaStep;
      v = next;
    }
    alpha = std::min(1.0f, alpha);
    s = grows ? std::min(s, 1.0f) : std::max(1.0f, s);
  } else if (f.k > 0) {
    float v = 0.0f;
    const int32_t count = lateCount(f.k, f.delayFrames);
    for (int32_t i = 0; i < count; ++i) {
      alpha -= m_alphaStep;
      s = static_cast<float>(s + m_sign * (v + 0.5 * m_deceleration));
      v += m_deceleration;
    }
    // The exit loop has no end test, so past step n its sums run on; these clamps are what hold
    // the final size and the zero alpha.
    alpha = std::max(0.0f, alpha);
    s = grows ? std::min(s, 2.0f) : std::max(0.5f, s);
  }
  writeValue(&f.scale[0], s, f.changed);
  // Only y carries the extension factor: with m_coordExtend at 0.1, a size of 1 is written as 1.2.
  writeValue(&f.scale[1], static_cast<float>((1.0 + 2.0 * m_coordExtend) * s), f.changed);
  writeAlpha(f.colors, alpha);
}

// ZoominLight ----------------------------------------------------------

ZoominLight_Controller::ZoominLight_Controller(int32_t motionType, bool isIn)
    : Shaded_Controller(motionType, isIn, baseFragmentShader(), "inpar", 0.0f, 0.0f, false,
                        kZoominLightVertex) {
  m_matrixMode = 1;
}

void ZoominLight_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors,
                                          float* scale) {
  (void)speedLevel, (void)colors, (void)scale;
  // Alpha takes a quarter of the steps and scale takes them all. For n = 20 the rates are 0.2 and
  // 0.01, so an entrance is opaque after 5 steps and at full size after 20.
  const float rate = static_cast<float>(1.0 / (0.25 * n));
  const float scaleRate = static_cast<float>(0.2 / n);
  if (m_isIn) {
    // Only the pair of rates for this direction is set; the other pair stays at zero and
    // writeFrame does not read it.
    m_inAlphaRate = rate, m_inScaleRate = scaleRate, m_startScale = 0.8f;
  } else {
    m_outAlphaRate = rate, m_outScaleRate = scaleRate, m_startScale = 1.0f;
  }
  m_ratio = safeRatio(m_outputWidth, m_outputHeight);
}

void ZoominLight_Controller::writeFrame(const MotionFrame& f) {
  float s = m_startScale;
  float alpha = 1.0f;
  if (m_isIn) {
    alpha = 0.0f;
    for (int32_t i = 0; i < f.k; ++i) alpha += m_inAlphaRate, s += m_inScaleRate;
    alpha = std::min(1.0f, alpha);
    s = std::min(s, 1.0f);
  } else if (f.k > 0) {
    // The exit grows from the start but fades only in its last quarter. With a delay of 10 and
    // both the duration and n at 20, fadeFrom is 25, the first fading step is i = 26, and at k =
    // 31 alpha is 0 and the scale 1.2.
    const double fadeFrom = f.delayFrames + 0.75 * f.durationFrames;
    for (int32_t i = f.delayFrames + 1; i < f.k; ++i) {
      // A negative delay starts i below zero; those steps change neither size nor alpha.
      if (i < 0) continue;
      s += m_outScaleRate;
      if (static_cast<double>(i) > fadeFrom) alpha -= m_outAlphaRate;
    }
    alpha = std::max(0.0f, alpha);
    if (s > 1.2) s = 1.2f;
  }
  writeAlpha(f.colors, alpha);
  // The third value makes up for the shrinking at y = 1. With no extension, R for m_ratio *
  // m_scale[1] and s = 0.8, a vertex at y = 1 lands on 0.8R + 0.2R = R, while y = -1 lands on
  // -0.6R.
  glUniform3f(m_uniformLocation, m_scale[0] * s,
              static_cast<float>((1.0 + 2.0 * m_coordExtend) * (s * m_scale[1] * m_ratio)),
              static_cast<float>(m_ratio * m_scale[1] * (1.0 - s)));
}

// Rotate90 -------------------------------------------------------------

Rotate90_Controller::Rotate90_Controller(int32_t motionType, bool isIn)
    : Shaded_Controller(motionType, isIn, baseFragmentShader(), nullptr) {}

void Rotate90_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) {
  (void)speedLevel, (void)colors, (void)scale;
  const float r = static_cast<float>(1.0 / n);
  const float angleStep = 90.0f / static_cast<float>(n);
  if (m_isIn) {
    m_inAlphaStep = r, m_inAngleStep = angleStep, m_startAngle = 90.0f;
  } else {
    m_outAlphaStep = r, m_outAngleStep = angleStep, m_startAngle = 0.0f;
  }
}

// Turns at an even rate and fades along with the turn: halfway through the entrance the angle is
// 45 and alpha 0.5. Both loops may run past step n, so the clamps hold the end values.
void Rotate90_Controller::writeFrame(const MotionFrame& f) {
  float alpha = 1.0f;
  float angle = 0.0f;
  if (m_isIn) {
    alpha = 0.0f, angle = 90.0f;
    for (int32_t i = 0; i < f.k; ++i) alpha += m_inAlphaStep, angle -= m_inAngleStep;
    alpha = std::min(1.0f, alpha);
    angle = std::max(0.0f, angle);
  } else {
    const int32_t count = lateCount(f.k, f.delayFrames);
    for (int32_t i = 0; i < count; ++i) alpha -= m_outAlphaStep, angle -= m_outAngleStep;
    alpha = std::max(0.0f, alpha);
    angle = std::max(-90.0f, angle);
  }
  writeAlpha(f.colors, alpha);
  writeValue(&f.rotate[2], angle, f.changed);
}

// Rotate720 ------------------------------------------------------------

Rotate720_Controller::Rotate720_Controller(int32_t motionType, bool isIn)
    : Shaded_Controller(motionType, isIn, baseFragmentShader(), nullptr) {}

void Rotate720_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors,
                                        float* scale) {
  (void)speedLevel, (void)scale;
  // writeFrame leaves alpha alone for this motion, so the vertices are made opaque once here.
  writeAlpha(colors, 1.0f);
  const double squares = static_cast<double>(n) * n;
  m_totalAngle = m_isIn ? 720.0f : 2.0f * 180.0f;
  // Angle and scale brake by the same rule and so stay in proportion. An entrance with n = 10
  // first turns by 136.8 degrees and grows by 0.19, each 19 percent of its total.
  m_angleDeceleration = static_cast<float>(2.0 * m_totalAngle / squares);
  m_angleSpeed = m_angleDeceleration * static_cast<float>(n);
  m_scaleDeceleration = static_cast<float>(2.0 / squares);
  m_scaleSpeed = static_cast<float>(n) * m_scaleDeceleration;
}

// The resting angles, 720 for the entrance and 360 for the exit, are whole turns, so the quad
// looks unrotated at full size.
void Rotate720_Controller::writeFrame(const MotionFrame& f) {
  float angle = m_totalAngle;
  float s = m_finalScale;
  if (m_isIn) {
    angle = 0.0f, s = 0.0f;
    float va = m_angleSpeed;
    float vs = m_scaleSpeed;
    for (int32_t i = 0; i < f.k; ++i) {
      const float nextA = va - m_angleDeceleration;
      const float nextS = vs - m_scaleDeceleration;
      // Whichever speed runs out first ends both, so rounding cannot finish the turn while the
      // size is still short.
      if (nextA <= 0.0f || nextS <= 0.0f) {
        angle = m_totalAngle, s = m_finalScale;
        break;
      }
      angle = static_cast<float>(angle + (va - 0.5 * m_angleDeceleration));
      s = static_cast<float>(s + (vs - 0.5 * m_scaleDeceleration));
      va = nextA, vs = nextS;
    }
    angle = std::min(m_totalAngle, angle);
    s = std::min(s, m_finalScale);
  } else {
    float va = 0.0f;
    float vs = 0.0f;
    const int32_t count = lateCount(f.k, f.delayFrames);
    for (int32_t i = 0; i < count; ++i) {
      angle = static_cast<float>(angle - (va + 0.5 * m_angleDeceleration));
      s = static_cast<float>(s - (vs + 0.5 * m_scaleDeceleration));
      va += m_angleDeceleration, vs += m_scaleDeceleration;
    }
    // This loop does not stop by itself, and a scale below zero would mirror the quad, so both
    // values are held at 0.
    angle = std::max(0.0f, angle);
    s = std::max(0.0f, s);
  }
  writeValue(&f.rotate[2], angle, f.changed);
  writeValue(&f.scale[0], s, f.changed);
  writeValue(&f.scale[1], static_cast<float>((1.0 + 2.0 * m_coordExtend) * s), f.changed);
}

// Flips ----------------------------------------------------------------

Flip_Controller::Flip_Controller(int32_t motionType, bool isIn, const char* className,
                                 bool vertical)
    : Shaded_Controller(motionType, isIn, baseFragmentShader(), nullptr), m_vertical(vertical) {
  // The name is passed in because a base constructor cannot yet see which derived class is being
  // built.
  logCreation(className, motionType);
}

void Flip_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) {
  (void)speedLevel, (void)scale;
  writeAlpha(colors, 1.0f);
  m_step = static_cast<float>(1.0 / n);
}

// An exit is the entrance's ramp run from 1 down to 0. With n = 25 the size changes by 0.04 a
// step, and alpha stays as prepareSteps wrote it.
void Flip_Controller::writeFrame(const MotionFrame& f) {
  const float b =
      m_isIn ? advance(0.0f, m_step, counted(f), 1.0) : advance(1.0f, -m_step, counted(f), 0.0);
  if (m_vertical) {
    writeValue(&f.scale[1], static_cast<float>((1.0 + 2.0 * m_coordExtend) * b), f.changed);
  } else {
    writeValue(&f.scale[0], b, f.changed);
  }
}

// Tilting slides -------------------------------------------------------

TiltSlide_Controller::TiltSlide_Controller(int32_t motionType, bool isIn, const char* className,
                                           float sign)
    : Shaded_Controller(motionType, isIn, baseFragmentShader(), nullptr), m_sign(sign) {
  logCreation(className, motionType);
}

// Angle and shift get the same number of steps so that they arrive together; with n = 9 the quad
// turns 5 degrees a step.
void TiltSlide_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors,
                                        float* scale) {
  (void)speedLevel, (void)colors, (void)scale;
  m_angleStep = m_totalAngle / static_cast<float>(n);
  m_totalShift = 0.125f;
  m_shiftStep = 0.125f / static_cast<float>(n);
}

// The entrance is opaque from its first frame, and the exit stays opaque until it arrives at the
// far side, where it is hidden at once.
void TiltSlide_Controller::writeFrame(const MotionFrame& f) {
  const float s = m_sign;
  float alpha = 1.0f;
  float angle = 0.0f;
  float shift = 0.0f;
  if (m_isIn) {
    angle = s * m_totalAngle, shift = s * m_totalShift;
    for (int32_t i = 0; i < f.k; ++i) {
      angle -= s * m_angleStep;
      shift -= s * m_shiftStep;
      // With s folded in, one test covers both signs. The first of the two values to arrive also
      // settles the other, so no rest of tilt or shift remains.
      if (s * angle <= 0.0f || s * shift <= 0.0f) {
        angle = 0.0f, shift = 0.0f;
        break;
      }
    }
  } else {
    const int32_t count = countFromDelay(f.k, f.delayFrames);
    for (int32_t i = 0; i < count; ++i) {
      angle -= s * m_angleStep;
      shift -= s * m_shiftStep;
      if (s * angle <= -m_totalAngle || s * shift <= -m_totalShift) {
        angle = -s * m_totalAngle, shift = -s * m_totalShift, alpha = 0.0f;
        break;
      }
    }
  }
  writeAlpha(f.colors, alpha);
  writeValue(&f.rotate[2], angle, f.changed);
  writeValue(&f.translate[0], shift, f.changed);
}

}  // namespace ZrMotionFiliter
