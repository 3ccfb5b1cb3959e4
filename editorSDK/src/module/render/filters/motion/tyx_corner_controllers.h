// Corner springs, soft erases, the vertical blur, the downward bar
// dissolve, the rightward echo, the pendulum and wiper swing and the
// colour-split glitch.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "module/render/filters/motion/tyx_shaded_controller.h"
#include "module/render/filters/motion/tyx_wipe_controllers.h"

namespace ZrMotionFiliter {

// Soft erases along v (Down) and u (Right, Left); "uvx" = (x, isIn).
class SoftEraseDown_Controller : public Wipe_Controller {
 public:
  SoftEraseDown_Controller(int32_t motionType, bool isIn);
};

class SoftEraseRight_Controller : public Wipe_Controller {
 public:
  SoftEraseRight_Controller(int32_t motionType, bool isIn);
};

class SoftEraseLeft_Controller : public Wipe_Controller {
 public:
  SoftEraseLeft_Controller(int32_t motionType, bool isIn);
};

// A blur along v that fades in (or out) over half the steps; "shadowPar" =
// (blur, pixel step).
class BlurVertical_Controller : public Shaded_Controller {
 public:
  BlurVertical_Controller(int32_t motionType, bool isIn);

  // The blur and alpha of frame `k`.
  void state(int32_t k, int32_t delayFrames, float* blur, float* alpha) const;
  float m_blurStep = 0.0f;
  float m_totalBlur = 2.0f;
  float m_fadeStep = 0.0f;
  float m_pixelStep = 0.0f;

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;
};

// Bars that drop in (or out) at staggered speeds; "par" = (p, bar count).
class DissolveDown_Controller : public Shaded_Controller {
 public:
  DissolveDown_Controller(int32_t motionType, bool isIn);

  void state(int32_t k, int32_t delayFrames, float* p, float* alpha) const;
  float m_startVelocity = 0.0f;
  float m_deceleration = 0.0f;
  float m_travel = 1.2f;
  float m_fadeStep = 0.0f;
  float m_barCount = 30.0f;

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;
};

// A layer swung into place about a pivot three layer widths to one side;
// `pivotFactor` is that side (-3 or +3), `theta0` the start angle.
class CornerSpring_Controller : public Shaded_Controller {
 public:
  CornerSpring_Controller(int32_t motionType, bool isIn, float pivotFactor, float theta0);

  struct Swing {
    float theta, blur, alpha;
  };
  Swing state(int32_t k, int32_t durationFrames, int32_t delayFrames) const;
  float m_stiffness = 0.003f;
  float m_subSteps = 0.0f;
  float m_blurStep = 0.0f;
  float m_startBlur = 0.7f;
  float m_fadeStep = 0.0f;
  float m_pixelStep = 0.0f;
  float m_yScale = 1.0f;
  float m_radians = 0.0f;
  float m_ratio = 1.0f;
  float m_translate[2] = {0.0f, 0.0f};

 protected:
  void InitUniforms(GLuint program) override;
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  Swing simulate(int32_t frames) const;
  float m_pivotFactor;
  float m_theta0;
  GLint m_inmatrixLocation = -1;
  GLint m_tranmatrixLocation = -1;
};

class LeftUpSpring_Controller : public CornerSpring_Controller {
 public:
  LeftUpSpring_Controller(int32_t motionType, bool isIn);
};

class RightUpSpring_Controller : public CornerSpring_Controller {
 public:
  RightUpSpring_Controller(int32_t motionType, bool isIn);
};

class LeftDownSpring_Controller : public CornerSpring_Controller {
 public:
  LeftDownSpring_Controller(int32_t motionType, bool isIn);
};

class RightDownSpring_Controller : public CornerSpring_Controller {
 public:
  RightDownSpring_Controller(int32_t motionType, bool isIn);
};

// Three copies that slide in toward +u one after another; "uvpar" = their
// offsets.
class RightOverlap_Controller : public Shaded_Controller {
 public:
  RightOverlap_Controller(int32_t motionType, bool isIn);

  void offsets(int32_t k, int32_t delayFrames, float x[3]) const;
  float m_startVelocity = 0.0f;
  float m_acceleration = 0.0f;
  float m_copyDelay = 0.0f;

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;
};

// A swing of 15 degrees each way about the layer's -y edge (pendulum,
// isIn) or +y edge (wiper); "inangle" = the angle.
class Pendulum_Wipers_Controller : public Shaded_Controller {
 public:
  Pendulum_Wipers_Controller(int32_t motionType, bool isIn);

  float angle(int32_t k) const;
  const float* inscale() const { return m_inscale.get(); }
  float m_speed = 0.0f;
  float m_angle = 0.0f;
  float m_maxAngle = 0.2617994f;

 protected:
  void InitUniforms(GLuint program) override;
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  GLint m_inscaleLocation = -1;
  std::unique_ptr<float[]> m_inscale;
};

// A loop of quiet and colour-split segments of random length; "par" =
// (case, shift, variant, layout), "ran" = the band factors.
class ColourAberration_Controller : public Shaded_Controller {
 public:
  ColourAberration_Controller(int32_t motionType, bool isIn);

  struct Segment {
    int32_t frames;
    float shift, kind, variant, layout;
    float ran[4];
  };
  // The segment of frame `k`, or null past the planned frames.
  const Segment* segmentAt(int32_t k) const;
  const std::vector<Segment>& segments() const { return m_segments; }
  int32_t period() const { return m_period; }

 protected:
  void InitUniforms(GLuint program) override;
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  bool m_active = false;
  int32_t m_period = 1;
  int32_t m_span = 0;
  GLint m_ranLocation = -1;
  std::vector<Segment> m_segments;
};

}  // namespace ZrMotionFiliter
