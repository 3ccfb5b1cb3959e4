#include "module/render/filters/motion/tyx_slide_controllers.h"

namespace ZrMotionFiliter {

void Slide_Controller::PrepareMotion(int32_t stepCount, float* positions, float* colors,
                                     float* translate, float* rotate, float* scale,
                                     int32_t speedLevel) {
  Motion_Controller::PrepareMotion(stepCount, positions, colors, translate, rotate, scale,
                                   speedLevel);
  if (m_axis == kAxisY) {
    m_distance = (positions[4] - positions[1]) * outputAspect() * m_scale[1];
  } else {
    m_distance = (positions[6] - positions[0]) * m_scale[0];
  }
  const float n = static_cast<float>(stepCount > 1 ? stepCount : 1);
  if (m_isIn) {
    m_inStep = m_distance / n;
    m_inAlphaStep = stepShare(stepCount);
  } else {
    m_outStep = m_distance / n;
    m_outAlphaStep = stepShare(stepCount);
  }
}

void Slide_Controller::UpdateFrame(int32_t frameIndex, int32_t durationFrames, int32_t delayFrames,
                                   float* positions, float* colors, float* translate, float* rotate,
                                   float* scale, bool* changed) {
  // The way still to go (entrance) or gone (exit), measured from the end.
  float p = 0.0f;
  float a = 1.0f;
  if (m_isIn) {
    p = m_distance;
    for (int32_t i = 0; i < frameIndex && p > 0.0f; ++i) p -= m_inStep;
    if (p < 0.0f) p = 0.0f;
    a = rampUp(frameIndex, m_inAlphaStep);
  } else {
    const int32_t late = lateCount(frameIndex, delayFrames);
    for (int32_t i = 0; i < late && p > -m_distance; ++i) p -= m_outStep;
    if (p < -m_distance) p = -m_distance;
    a = rampDown(late, m_outAlphaStep);
  }
  m_offset = m_sign * p;
  writeValue(&translate[m_axis], m_offset, changed);
  writeAlpha(colors, a < m_alphaTarget ? a : m_alphaTarget);
  Motion_Controller::UpdateFrame(frameIndex, durationFrames, delayFrames, positions, colors,
                                 translate, rotate, scale, changed);
}

void Print_Controller::PrepareMotion(int32_t stepCount, float* positions, float* colors,
                                     float* translate, float* rotate, float* scale,
                                     int32_t speedLevel) {
  Motion_Controller::PrepareMotion(stepCount, positions, colors, translate, rotate, scale,
                                   speedLevel);
  (m_isIn ? m_inStep : m_outStep) = stepShare(stepCount);
}

void Print_Controller::UpdateFrame(int32_t frameIndex, int32_t durationFrames, int32_t delayFrames,
                                   float* positions, float* colors, float* translate, float* rotate,
                                   float* scale, bool* changed) {
  writeAlpha(colors, m_isIn ? rampUp(frameIndex, m_inStep)
                            : rampDown(lateCount(frameIndex, delayFrames), m_outStep));
  Motion_Controller::UpdateFrame(frameIndex, durationFrames, delayFrames, positions, colors,
                                 translate, rotate, scale, changed);
}

void Zoom2_Controller::PrepareMotion(int32_t stepCount, float* positions, float* colors,
                                     float* translate, float* rotate, float* scale,
                                     int32_t speedLevel) {
  Motion_Controller::PrepareMotion(stepCount, positions, colors, translate, rotate, scale,
                                   speedLevel);
  const double n = stepCount > 1 ? stepCount : 1;
  m_largest = 10.0f;
  m_alphaStep = static_cast<float>(4.0 / n);
  m_scaleStep = static_cast<float>(9.0 / n);
}

void Zoom2_Controller::UpdateFrame(int32_t frameIndex, int32_t durationFrames, int32_t delayFrames,
                                   float* positions, float* colors, float* translate, float* rotate,
                                   float* scale, bool* changed) {
  float a = 1.0f;
  float s = 1.0f;
  if (m_isIn) {
    a = 0.0f;
    s = m_largest;
    for (int32_t i = 0; i < frameIndex && (a < 1.0f || s > 1.0f); ++i) {
      a += m_alphaStep;
      s -= m_scaleStep;
    }
    if (a > 1.0f) a = 1.0f;
    if (s < 1.0f) s = 1.0f;
  } else if (frameIndex > 0) {
    a = 4.0f;
    const int32_t late = lateCount(frameIndex, delayFrames);
    for (int32_t i = 0; i < late && (a > 0.0f || s < m_largest); ++i) {
      a -= m_alphaStep;
      s += m_scaleStep;
    }
    a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
    if (s > m_largest) s = m_largest;
  }
  writeValue(&scale[0], s, changed);
  writeValue(&scale[1], (1.0f + 2.0f * m_coordExtend) * s, changed);
  writeAlpha(colors, a);
  Motion_Controller::UpdateFrame(frameIndex, durationFrames, delayFrames, positions, colors,
                                 translate, rotate, scale, changed);
}

}  // namespace ZrMotionFiliter
