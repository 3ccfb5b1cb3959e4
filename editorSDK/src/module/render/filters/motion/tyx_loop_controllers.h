// Loop motions of the whole layer: roll, jump, rock, float, shake, flash
// and turn. Each code fixes the direction flag; the class says what it means.
#pragma once

#include "module/render/filters/motion/tyx_stepped_controller.h"

namespace ZrMotionFiliter {

// A loop controller's two operations, which see only the speed level and
// the frame number.
class Loop_Controller : public Stepped_Controller {
 public:
  using Stepped_Controller::Stepped_Controller;

 protected:
  // True when PrepareMotion also makes the layer opaque.
  virtual bool opaque() const { return true; }
  // Fixes the per-frame steps from the speed level.
  virtual void prepareLoop(int32_t speedLevel) = 0;
  // Poses the layer for frame k (k <= 0 included).
  virtual void pose(int32_t k, float* colors, float* translate, float* rotate, bool* changed) = 0;

 private:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) final;
  void update(const Frame& frame, const Layer& layer) final;
};

// Crosses the frame once along x (true) or y (false).
class Roll_Controller : public Loop_Controller {
 public:
  using Loop_Controller::Loop_Controller;

 protected:
  void prepareLoop(int32_t speedLevel) override;
  void pose(int32_t k, float* colors, float* translate, float* rotate, bool* changed) override;

 private:
  float m_step = 0.0f;
  float m_start = 0.0f;
};

// Jumps up and down by a part of its height.
class Jump_Controller : public Loop_Controller {
 public:
  using Loop_Controller::Loop_Controller;

 protected:
  bool opaque() const override { return false; }
  void prepareLoop(int32_t speedLevel) override;
  void pose(int32_t k, float* colors, float* translate, float* rotate, bool* changed) override;

 private:
  int32_t m_substeps = 0;
  const int32_t m_stepsPerHeight = 50;  // M
  float m_top = 0.0f;                   // H
  float m_gravity = 0.0f;
};

// Rocks by up to 15 degrees while it sways and hops.
class Rock_Controller : public Loop_Controller {
 public:
  using Loop_Controller::Loop_Controller;

 protected:
  void prepareLoop(int32_t speedLevel) override;
  void pose(int32_t k, float* colors, float* translate, float* rotate, bool* changed) override;

 private:
  float m_angleStep = 0.0f;
  float m_xStep = 0.0f;
  float m_xLimit = 0.0f;
  float m_topSpeed = 0.0f;  // V
  float m_gravity = 0.0f;
  float m_startSpeed = 0.0f;  // u0
  float m_topHeight = 0.0f;
};

// A slow floating sway with a small tilt.
class Float_Controller : public Loop_Controller {
 public:
  using Loop_Controller::Loop_Controller;

 protected:
  void prepareLoop(int32_t speedLevel) override;
  void pose(int32_t k, float* colors, float* translate, float* rotate, bool* changed) override;

 private:
  const float m_stiffness = 0.1f;  // K
  float m_substeps = 0.0f;
  float m_xTimeStep = 0.0f;
  float m_yTimeStep = 0.0f;
  float m_rotationStep = 0.0f;
  const float m_rotationLimit = 3.0f;  // R
};

// Random jumps every 11 - speed frames; true shakes five times harder.
class Shake_Controller : public Loop_Controller {
 public:
  using Loop_Controller::Loop_Controller;

 protected:
  bool opaque() const override { return m_isIn; }
  void prepareLoop(int32_t speedLevel) override;
  void pose(int32_t k, float* colors, float* translate, float* rotate, bool* changed) override;

 private:
  float m_amplitude = 0.1f;
  int32_t m_interval = 1;
  int32_t m_size = 1;     // M
  float m_length = 1.0f;  // L
};

// Blinks between transparent and opaque.
class Flash_Controller : public Loop_Controller {
 public:
  using Loop_Controller::Loop_Controller;

 protected:
  bool opaque() const override { return false; }
  void prepareLoop(int32_t speedLevel) override;
  void pose(int32_t k, float* colors, float* translate, float* rotate, bool* changed) override;

 private:
  float m_step = 0.0f;
};

// Spins about its vertical axis, its back drawn too.
class Turn_Controller : public Loop_Controller {
 public:
  using Loop_Controller::Loop_Controller;
  std::string GetVertexShader() override;
  void InitUniforms(GLuint program) override;
  // Culling back on, as the group draws.
  void AfterDraw() override;

 protected:
  bool opaque() const override { return false; }
  void prepareLoop(int32_t speedLevel) override;
  void pose(int32_t k, float* colors, float* translate, float* rotate, bool* changed) override;

 private:
  float m_step = 0.0f;
  GLint m_angleLocation = -1;
};

}  // namespace ZrMotionFiliter
