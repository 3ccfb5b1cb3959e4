// Entrances and exits simulated as a small physical motion: a damped
// spring, an overshooting pop, a bouncing ball, a springy jump and a shake
// that dies down.
#pragma once

#include "module/render/filters/motion/tyx_stepped_controller.h"

namespace ZrMotionFiliter {

// The size springs from 0 to 1; the exit plays the entrance backwards.
class Spring_Controller : public Stepped_Controller {
 public:
  using Stepped_Controller::Stepped_Controller;

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  // The size after `frames` frames of the entrance, from 0.
  float integrate(int32_t frames) const;

  const float m_stiffness = 0.04f;  // k
  const float m_damping = 0.87f;
  float m_substeps = 0.0f;  // m
};

// Pops up to 1.2 and settles at 1; the exit swells and collapses.
class SpringInOut_Controller : public Stepped_Controller {
 public:
  using Stepped_Controller::Stepped_Controller;

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  float entrance(int32_t frames) const;
  float exit(const Frame& frame) const;

  float m_inGain = 1.0f;
  const float m_inStartSpeed = 0.01f;
  float m_inDeceleration = 0.0f;
  float m_outGain = 1.0f;
  const float m_outStartSpeed = 0.006f;
  float m_outDeceleration = 0.0f;
};

// Drops in, bounces four times while it turns and slides (entrance only).
class ElasticBall_Controller : public Stepped_Controller {
 public:
  using Stepped_Controller::Stepped_Controller;

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  float m_gravity = 0.0f;  // g0
  float m_bounceAccelerations[5] = {};
  float m_bounceSpeeds[5] = {};
  const float m_dropHeight = 0.75f;  // H
  float m_ratio = 1.0f;
  float m_radians = 0.0f;
  float m_alphaStep = 0.0f;
  const float m_startAngle = 45.0f;
  float m_angleStep = 0.0f;
  const float m_startOffset = -0.25f;  // x0
  float m_offsetStep = 0.0f;
};

// Jumps on a spring along its own vertical axis with a small swing while
// it grows; the exit plays the entrance backwards.
class JumpOut_Controller : public Stepped_Controller {
 public:
  using Stepped_Controller::Stepped_Controller;

 protected:
  bool basePart() const override { return false; }
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  struct State {
    float offset;  // x
    float size;    // s
    float angle;
  };
  State simulate(int32_t frames) const;

  const float m_stiffness = 0.07f;    // k
  const float m_startOffset = 0.05f;  // x0
  float m_substeps = 1.0f;            // S
  float m_damping = 1.0f;             // d
  float m_ratio = 1.0f;
  float m_radians = 0.0f;
  float m_progressStep = 0.0f;
  const float m_swingLimit = -2.0f;
  float m_swingStep = 0.0f;
};

// A shake that dies down; the entrance plays it backwards.
class LittleShake_Controller : public Stepped_Controller {
 public:
  using Stepped_Controller::Stepped_Controller;

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  float m_accelerationX = 0.0f;  // eX
  float m_amplitudeX = 0.0f;     // A
  float m_delayX = 0.0f;         // D
  float m_accelerationY = 0.0f;  // eY
  float m_amplitudeY = 0.0f;     // B
  float m_ratio = 1.0f;
  float m_radians = 0.0f;
};

}  // namespace ZrMotionFiliter
