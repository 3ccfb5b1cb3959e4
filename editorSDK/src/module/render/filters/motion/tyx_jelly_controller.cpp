/*
 * Works out the height, scale and alpha of a layer that springs up from -m_height, bounces around
 * 0 and settles. prepare has to run first, since it turns the step count into the speeds,
 * accelerations and limits that update and simulate only read. update replays simulate from the
 * start on each call, so no pose is carried between frames, and the exit simply asks for fewer and
 * fewer steps of the same movement.
 */
#include "module/render/filters/motion/tyx_jelly_controller.h"

#include <cmath>

namespace ZrMotionFiliter {

namespace {

constexpr int kLastPhase = 7;
constexpr int kRestState = 11;

}  // namespace

void Jelly_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)speedLevel;
  writeAlpha(layer.colors, 1.0f);
  const double n = steps > 1 ? steps : 1;
  const double t = n / 7.0;
  // From rest, a1 covers m_height in t frames. Each later bounce leaves 0 at speed r with
  // acceleration -2r / t, which brings it back to 0 after another t frames. With 70 steps and a
  // height of 0.75, t is 10, a1 0.015, r1 0.09, r2 0.036 and r3 0.0072.
  const double a1 = 2.0 * m_height / (t * t);
  const double r1 = a1 * t * 0.6;
  const double r2 = r1 * 0.4;
  const double r3 = r2 * 0.2;
  const double accelerations[8] = {a1,         -2 * r1 / t, 2 * r1 / t, -2 * r2 / t,
                                   2 * r2 / t, -2 * r3 / t, 2 * r3 / t, 0.0};
  const double speeds[8] = {0.0, r1, -r1, r2, -r2, r3, -r3, 0.0};
  for (int i = 0; i < 8; ++i) {
    m_accelerations[i] = static_cast<float>(accelerations[i]);
    m_speeds[i] = static_cast<float>(speeds[i]);
  }
  m_aspect = outputAspect();
  m_radians = radians();
  m_shrinkEnd = static_cast<float>(n * 0.24);
  m_springEnd = static_cast<float>(n * 0.76);
  m_shrinkStep = static_cast<float>(0.1 / m_shrinkEnd);
  // The spring travels 0.97 in all (0.1 up, 0.2 down, 0.18 up and so on until 1), and 1.94 is
  // twice that, so by b = 2d / t^2 the scale runs out of speed after about m_springEnd frames.
  m_springAcceleration =
      static_cast<float>(1.94 / (static_cast<double>(m_springEnd) * m_springEnd));
  m_springSpeed = m_springEnd * m_springAcceleration;
  m_alphaStep = 1.0f / m_shrinkEnd;
}

void Jelly_Controller::simulate(int32_t steps, float* height, float* scale, float* alpha) const {
  float y = -m_height;
  float acceleration = m_accelerations[0];
  float speed = 0.0f;
  int phase = 0;
  float s = m_startScale;
  float scaleSpeed = -m_shrinkStep;
  float scaleAcceleration = m_springAcceleration;
  int state = 0;
  float a = 0.0f;
  for (int32_t i = 0; i < steps; ++i) {
    if (phase == kLastPhase && state == kRestState && a >= 1.0f) break;
    y = static_cast<float>(static_cast<double>(y) + 0.5 * acceleration + speed);
    // Odd phases run above 0 and even ones below, so the test changes sides with the phase.
    const bool crossed = phase % 2 == 0 ? y > 0.0f : y < 0.0f;
    if (phase < kLastPhase && crossed) {
      ++phase;
      acceleration = m_accelerations[phase];
      speed = m_speeds[phase];
      y = 0.0f;
    }
    if (state == 0) {
      s += scaleSpeed;
      if (static_cast<float>(i) >= m_shrinkEnd) {
        s = 1.0f;
        scaleSpeed = m_springSpeed;
        scaleAcceleration = m_springAcceleration;
        state = 1;
      }
    } else if (state < kRestState) {
      const float next =
          static_cast<float>(static_cast<double>(s) + scaleSpeed - scaleAcceleration / 2.0);
      if (state == 10 && next <= 1.0f) {
        s = 1.0f;
        scaleSpeed = scaleAcceleration = 0.0f;
        state = kRestState;
      } else {
        scaleSpeed -= scaleAcceleration;
        s = next;
        const bool odd = state % 2 == 1;
        // Odd states climb to an upper target and even ones fall to a lower one; turning flips
        // speed and acceleration together, so the scale goes on slowing down.
        const bool turned = state < 10 && (odd ? next >= m_upperTargets[(state - 1) / 2]
                                               : next <= m_lowerTargets[state / 2 - 1]);
        if (turned) {
          s = odd ? m_upperTargets[(state - 1) / 2] : m_lowerTargets[state / 2 - 1];
          scaleSpeed = -scaleSpeed;
          scaleAcceleration = -scaleAcceleration;
          ++state;
        }
      }
    }
    speed += acceleration;
    a += m_alphaStep;
  }
  *height = y;
  *scale = s;
  *alpha = a > 1.0f ? 1.0f : a;
}

void Jelly_Controller::update(const Frame& frame, const Layer& layer) {
  float y = 0.0f, s = 1.0f, a = 1.0f;
  if (m_isIn || frame.index >= frame.delay) {
    // With a duration of 70 and a delay of 10, exit frame 30 shows entrance step 50; before the
    // delay the rest pose stays.
    const int64_t n =
        m_isIn ? frame.index : static_cast<int64_t>(frame.duration) - (frame.index - frame.delay);
    if (n <= 0) {
      y = -m_height, s = m_startScale, a = 0.0f;
    } else {
      simulate(static_cast<int32_t>(n), &y, &s, &a);
    }
  }
  writeValue(&layer.translate[0], -std::sin(m_radians) * y * m_aspect, layer.changed);
  writeValue(&layer.translate[1], std::cos(m_radians) * y, layer.changed);
  writeValue(&layer.scale[0], s, layer.changed);
  writeValue(&layer.scale[1], (1.0f + 2.0f * m_coordExtend) * (2.0f - s), layer.changed);
  writeAlpha(layer.colors, a);
}

}  // namespace ZrMotionFiliter
