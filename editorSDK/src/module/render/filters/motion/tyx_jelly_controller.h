// A bouncing entrance that squashes while it stretches; the exit plays it
// backwards.
#pragma once

#include "module/render/filters/motion/tyx_stepped_controller.h"

namespace ZrMotionFiliter {

class Jelly_Controller : public Stepped_Controller {
 public:
  using Stepped_Controller::Stepped_Controller;

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  // Height, scale and alpha after `steps` frames of the entrance.
  void simulate(int32_t steps, float* height, float* scale, float* alpha) const;

  float m_height = 0.75f;     // bounce height A
  float m_startScale = 1.1f;  // s0
  float m_upperTargets[5] = {1.1f, 1.08f, 1.06f, 1.02f, 1.005f};
  float m_lowerTargets[4] = {0.9f, 0.93f, 0.96f, 0.99f};
  float m_accelerations[8] = {};
  float m_speeds[8] = {};
  float m_aspect = 1.0f;
  float m_radians = 0.0f;
  float m_shrinkEnd = 0.0f;  // t1
  float m_springEnd = 0.0f;  // t2
  float m_shrinkStep = 0.0f;
  float m_springAcceleration = 0.0f;  // b
  float m_springSpeed = 0.0f;
  float m_alphaStep = 0.0f;
};

}  // namespace ZrMotionFiliter
