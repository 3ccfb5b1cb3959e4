// Entrances and exits that move, scale, flip or rotate the whole quad:
// decelerating slides, zooms, the light zoom, the quarter and double turns,
// the flips and the tilting slides.
#pragma once

#include "module/render/filters/motion/tyx_shaded_controller.h"

namespace ZrMotionFiliter {

// A slide by the quad's length along its own vertical (or horizontal) axis
// that covers the distance in exactly n frames at a constant deceleration.
// `sign` +1 comes from +D and leaves toward -D; -1 the reverse.
class Slow_Controller : public Shaded_Controller {
 public:
  Slow_Controller(int32_t motionType, bool isIn, bool vertical, float sign);

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  bool m_vertical;
  float m_sign;
  float m_deceleration = 0.0f;  // a
  float m_startSpeed = 0.0f;    // vs
  float m_alphaStep = 0.0f;
  float m_distance = 0.0f;  // D
  float m_ratio = 1.0f;
  float m_radians = 0.0f;
};

class SlowUp_Controller : public Slow_Controller {
 public:
  SlowUp_Controller(int32_t motionType, bool isIn)
      : Slow_Controller(motionType, isIn, true, 1.0f) {}
};

class SlowDown_Controller : public Slow_Controller {
 public:
  SlowDown_Controller(int32_t motionType, bool isIn)
      : Slow_Controller(motionType, isIn, true, -1.0f) {}
};

class SlowLeft_Controller : public Slow_Controller {
 public:
  SlowLeft_Controller(int32_t motionType, bool isIn)
      : Slow_Controller(motionType, isIn, false, 1.0f) {}
};

class SlowRight_Controller : public Slow_Controller {
 public:
  SlowRight_Controller(int32_t motionType, bool isIn)
      : Slow_Controller(motionType, isIn, false, -1.0f) {}
};

// A decelerating zoom: `sign` +1 grows (from 0 in, to 2 out), -1 shrinks
// (from 1.5 in, to 0.5 out).
class Zoom_Controller : public Shaded_Controller {
 public:
  Zoom_Controller(int32_t motionType, bool isIn, float sign);

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  float m_sign;
  float m_deceleration = 0.0f;
  float m_startSpeed = 0.0f;
  float m_alphaStep = 0.0f;
};

class Zoomin_Controller : public Zoom_Controller {
 public:
  Zoomin_Controller(int32_t motionType, bool isIn) : Zoom_Controller(motionType, isIn, 1.0f) {}
};

class Zoomout_Controller : public Zoom_Controller {
 public:
  Zoomout_Controller(int32_t motionType, bool isIn) : Zoom_Controller(motionType, isIn, -1.0f) {}
};

// Fades in over a quarter of its steps while growing from 0.8, scaled by
// its own vertex function about the top edge.
class ZoominLight_Controller : public Shaded_Controller {
 public:
  ZoominLight_Controller(int32_t motionType, bool isIn);

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  float m_inAlphaRate = 0.0f;
  float m_inScaleRate = 0.0f;
  float m_outAlphaRate = 0.0f;
  float m_outScaleRate = 0.0f;
  float m_startScale = 1.0f;
  float m_ratio = 1.0f;
};

// A quarter turn into place (from 90 degrees) or out (to -90).
class Rotate90_Controller : public Shaded_Controller {
 public:
  Rotate90_Controller(int32_t motionType, bool isIn);

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  float m_inAlphaStep = 0.0f;
  float m_inAngleStep = 0.0f;
  float m_outAlphaStep = 0.0f;
  float m_outAngleStep = 0.0f;
  float m_startAngle = 0.0f;
};

// Two turns while growing from nothing, or one turn while shrinking away.
class Rotate720_Controller : public Shaded_Controller {
 public:
  Rotate720_Controller(int32_t motionType, bool isIn);

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  float m_angleSpeed = 0.0f;
  float m_angleDeceleration = 0.0f;
  float m_scaleSpeed = 0.0f;
  float m_scaleDeceleration = 0.0f;
  float m_totalAngle = 0.0f;
  const float m_finalScale = 1.0f;
};

// A flip without perspective: the quad's width (or height) runs 0 to 1.
class Flip_Controller : public Shaded_Controller {
 public:
  Flip_Controller(int32_t motionType, bool isIn, const char* className, bool vertical);

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;
  bool basePart() const override { return !m_vertical; }

 private:
  bool m_vertical;
  float m_step = 0.0f;
};

class HorRotate_Controller : public Flip_Controller {
 public:
  HorRotate_Controller(int32_t motionType, bool isIn)
      : Flip_Controller(motionType, isIn, "HorRotate_Controller", false) {}
};

class VerRotate_Controller : public Flip_Controller {
 public:
  VerRotate_Controller(int32_t motionType, bool isIn)
      : Flip_Controller(motionType, isIn, "VerRotate_Controller", true) {}
};

// Turns by 45 degrees while sliding by 0.125; `sign` +1 comes from the
// positive side (LeftRotate), -1 from the negative one (RightRotate).
class TiltSlide_Controller : public Shaded_Controller {
 public:
  TiltSlide_Controller(int32_t motionType, bool isIn, const char* className, float sign);

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  float m_sign;
  float m_angleStep = 0.0f;
  const float m_totalAngle = 45.0f;
  float m_totalShift = 0.0f;
  float m_shiftStep = 0.0f;
};

class LeftRotate_Controller : public TiltSlide_Controller {
 public:
  LeftRotate_Controller(int32_t motionType, bool isIn)
      : TiltSlide_Controller(motionType, isIn, "LeftRotate_Controller", 1.0f) {}
};

class RightRotate_Controller : public TiltSlide_Controller {
 public:
  RightRotate_Controller(int32_t motionType, bool isIn)
      : TiltSlide_Controller(motionType, isIn, "RightRotate_Controller", -1.0f) {}
};

}  // namespace ZrMotionFiliter
