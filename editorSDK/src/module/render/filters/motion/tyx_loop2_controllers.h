// Loop motions that size, wobble, wave, shake a shadow over, sweep a light
// across or sway the layer for as long as its span lasts. Each code fixes
// the direction flag; the class says what it means.
#pragma once

#include "module/render/filters/motion/tyx_stepped_controller.h"

namespace ZrMotionFiliter {

// Breathes smoothly between sizes 1.0 and 1.4.
class Breath_Controller : public Stepped_Controller {
 public:
  using Stepped_Controller::Stepped_Controller;

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  int32_t m_substeps = 0;
  const int32_t m_halfPeriod = 50;  // N
  float m_acceleration = 0.0f;      // e
};

// Beats from size 2.0 down to 1.0, with a small second beat, and back.
class Heartbeat_Controller : public Stepped_Controller {
 public:
  using Stepped_Controller::Stepped_Controller;

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  int32_t m_substeps = 0;
  const int32_t m_halfPeriod = 50;  // N
  float m_startSize = 1.0f;         // c0
  float m_acceleration = 0.0f;      // e
};

// Shakes the picture inside its frame by value noise (true enables it).
class Shake3_Controller : public Stepped_Controller {
 public:
  Shake3_Controller(int32_t motionType, bool isIn);

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  float m_speed = 0.0f;
  float m_noiseScaleX = 1.0f;
  float m_noiseScaleY = 1.0f;
};

// Pops up, wobbles with a shrinking swing, pauses hidden, again (true
// enables it).
class Shout2_Controller : public Stepped_Controller {
 public:
  Shout2_Controller(int32_t motionType, bool isIn);

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  float m_angularSpeed = 0.0f;  // w0
  const float m_amplitudeDecrement = 2.0f;
  float m_growthRate = 0.0f;
  float m_shrinkRate = 0.0f;
  float m_aspect = 1.0f;
};

// A blurred shadow that jumps behind the picture every 11 - speed frames.
class ShadowShake_Controller : public Stepped_Controller {
 public:
  ShadowShake_Controller(int32_t motionType, bool isIn);

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  // One shadow position from the process's pseudo-random generator.
  void draw(float* par) const;

  int32_t m_interval = 1;
  float m_jitterX = 0.01f;
  float m_jitterY = 0.01f;
};

// A sine wave running through the picture: true across, false down.
class StrongWave_Controller : public Stepped_Controller {
 public:
  StrongWave_Controller(int32_t motionType, bool isIn);

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  float m_speed = 0.0f;
  float m_mode = 0.0f;  // 0 across, 1 down
  float m_phase = 0.0f;
  float m_frequency = 1.0f;
};

// A slanted band of light sweeping over the picture (true enables it).
class HighLight_Controller : public Stepped_Controller {
 public:
  HighLight_Controller(int32_t motionType, bool isIn);

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  float m_speed = 0.0f;
  float m_parY = 1.0f;
  float m_start = 0.0f;
  float m_wrapLimit = 0.0f;
};

// Bobs up and down by a tenth of its height.
class LightJump_Controller : public Stepped_Controller {
 public:
  using Stepped_Controller::Stepped_Controller;

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  float m_speed = 0.0f;
  float m_amplitude = 0.0f;
};

// Spins without end (true) or sways by up to 30 degrees (false).
class Rotate_Sway_Controller : public Stepped_Controller {
 public:
  using Stepped_Controller::Stepped_Controller;

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  float m_speed = 0.0f;
};

}  // namespace ZrMotionFiliter
