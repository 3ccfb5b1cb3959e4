// Entrances and exits of the whole layer: slides along an axis, the fade
// and the zoom from far in.
#pragma once

#include "module/render/filters/motion/tyx_stepped_controller.h"

namespace ZrMotionFiliter {

// A slide by the layer's own length along one axis, fading with it: the
// entrance comes from `sign` x D to 0, the exit goes from 0 to -`sign` x D.
class Slide_Controller : public Stepped_Controller {
 public:
  enum Axis { kAxisX = 0, kAxisY = 1 };
  Slide_Controller(int32_t motionType, bool isIn, Axis axis, float sign)
      : Stepped_Controller(motionType, isIn), m_axis(axis), m_sign(sign) {}

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  Axis m_axis;
  float m_sign;
  float m_inStep = 0.0f;
  float m_inAlphaStep = 0.0f;
  float m_outStep = 0.0f;
  float m_outAlphaStep = 0.0f;
  float m_distance = 0.0f;
  float m_offset = 0.0f;
  float m_alphaTarget = 1.0f;
};

class Up_Controller : public Slide_Controller {
 public:
  Up_Controller(int32_t motionType, bool isIn) : Slide_Controller(motionType, isIn, kAxisY, 1.0f) {}
};

class Down_Controller : public Slide_Controller {
 public:
  Down_Controller(int32_t motionType, bool isIn)
      : Slide_Controller(motionType, isIn, kAxisY, -1.0f) {}
};

class Left_Controller : public Slide_Controller {
 public:
  Left_Controller(int32_t motionType, bool isIn)
      : Slide_Controller(motionType, isIn, kAxisX, 1.0f) {}
};

class Right_Controller : public Slide_Controller {
 public:
  Right_Controller(int32_t motionType, bool isIn)
      : Slide_Controller(motionType, isIn, kAxisX, -1.0f) {}
};

// A fade in or out.
class Print_Controller : public Stepped_Controller {
 public:
  using Stepped_Controller::Stepped_Controller;

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  float m_inStep = 0.0f;
  float m_outStep = 0.0f;
};

// A zoom from ten times the size, opaque after a quarter of its steps.
class Zoom2_Controller : public Stepped_Controller {
 public:
  using Stepped_Controller::Stepped_Controller;

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  float m_largest = 1.0f;
  float m_alphaStep = 0.0f;
  float m_scaleStep = 0.0f;
};

}  // namespace ZrMotionFiliter
