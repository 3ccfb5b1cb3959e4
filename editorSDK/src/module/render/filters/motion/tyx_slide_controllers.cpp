/*
 * Moves, fades or zooms the whole layer by writing its translation, scale and alpha for a given
 * frame. prepare() must run first, because it turns the step count into the per-step amounts that
 * update() uses. The slide and the zoom replay their steps from the start on every update, so
 * frames may be asked for in any order.
 */
#include "module/render/filters/motion/tyx_slide_controllers.h"

namespace ZrMotionFiliter {

void Slide_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)speedLevel;
  // With three floats per corner, entries 4 and 1 are the y of the second and first corners, and 6
  // and 0 the x of the third and first. An x span of 2 at scale 0.5 gives a distance of 1.
  if (m_axis == kAxisY) {
    m_distance = (layer.positions[4] - layer.positions[1]) * outputAspect() * m_scale[1];
  } else {
    m_distance = (layer.positions[6] - layer.positions[0]) * m_scale[0];
  }
  const float n = static_cast<float>(steps > 1 ? steps : 1);
  if (m_isIn) {
    m_inStep = m_distance / n;
    m_inAlphaStep = stepShare(steps);
  } else {
    m_outStep = m_distance / n;
    m_outAlphaStep = stepShare(steps);
  }
}

void Slide_Controller::update(const Frame& frame, const Layer& layer) {
  // The way still to go (entrance) or gone (exit), measured from the end.
  float p = 0.0f;
  float a = 1.0f;
  if (m_isIn) {
    p = m_distance;
    // The loops count downwards and so rely on a positive distance. With distance 1 and 4 steps,
    // frame 3 leaves 0.25 and frame 4 leaves 0; the clamp removes any overshoot from rounding.
    for (int32_t i = 0; i < frame.index && p > 0.0f; ++i) p -= m_inStep;
    if (p < 0.0f) p = 0.0f;
    a = rampUp(frame.index, m_inAlphaStep);
  } else {
    const int32_t late = lateCount(frame.index, frame.delay);
    for (int32_t i = 0; i < late && p > -m_distance; ++i) p -= m_outStep;
    if (p < -m_distance) p = -m_distance;
    a = rampDown(late, m_outAlphaStep);
  }
  m_offset = m_sign * p;
  writeValue(&layer.translate[m_axis], m_offset, layer.changed);
  writeAlpha(layer.colors, a < m_alphaTarget ? a : m_alphaTarget);
}

void Print_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)speedLevel, (void)layer;
  (m_isIn ? m_inStep : m_outStep) = stepShare(steps);
}

void Print_Controller::update(const Frame& frame, const Layer& layer) {
  writeAlpha(layer.colors, m_isIn ? rampUp(frame.index, m_inStep)
                                  : rampDown(lateCount(frame.index, frame.delay), m_outStep));
}

void Zoom2_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)speedLevel, (void)layer;
  const double n = steps > 1 ? steps : 1;
  m_largest = 10.0f;
  // Alpha covers 4 units while the scale covers 9 in the same n steps. For n = 20 the steps are
  // 0.2 and 0.45, so entrance frame 5 is opaque at scale 7.75.
  m_alphaStep = static_cast<float>(4.0 / n);
  m_scaleStep = static_cast<float>(9.0 / n);
}

void Zoom2_Controller::update(const Frame& frame, const Layer& layer) {
  float a = 1.0f;
  float s = 1.0f;
  if (m_isIn) {
    a = 0.0f;
    s = m_largest;
    for (int32_t i = 0; i < frame.index && (a < 1.0f || s > 1.0f); ++i) {
      a += m_alphaStep;
      s -= m_scaleStep;
    }
    if (a > 1.0f) a = 1.0f;
    if (s < 1.0f) s = 1.0f;
  } else if (frame.index > 0) {
    // Starting at 4 and clamping to 1 keeps the exit opaque for three quarters of its steps. For n
    // = 20, 10 late frames give alpha 1 and scale 5.5, and 18 give 0.4 and 9.1.
    a = 4.0f;
    const int32_t late = lateCount(frame.index, frame.delay);
    for (int32_t i = 0; i < late && (a > 0.0f || s < m_largest); ++i) {
      a -= m_alphaStep;
      s += m_scaleStep;
    }
    a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
    if (s > m_largest) s = m_largest;
  }
  writeValue(&layer.scale[0], s, layer.changed);
  writeValue(&layer.scale[1], (1.0f + 2.0f * m_coordExtend) * s, layer.changed);
  writeAlpha(layer.colors, a);
}

}  // namespace ZrMotionFiliter
