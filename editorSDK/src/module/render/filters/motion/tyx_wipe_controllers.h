// Entrances and exits that hide part of the picture in the fragment
// function: straight and soft wipes, the curtain, diagonal wipes, the
// stretched reveal and noise dissolves.
#pragma once

#include "module/render/filters/motion/tyx_shaded_controller.h"

namespace ZrMotionFiliter {

// A wipe whose edge moves by a fixed step per counted frame from `start`
// to `stop`; the exit runs from `exitStart` to `exitStop` from its delay.
// Subclasses give the uniform's shape through upload().
class Wipe_Controller : public Shaded_Controller {
 public:
  struct Course {
    float start;
    double stop;  // entrance, compared in double and stored as float
    float exitStart;
    double exitStop;
    double range;  // the distance covered in n steps
  };
  Wipe_Controller(int32_t motionType, bool isIn, std::string fragment, const char* uniform,
                  const Course& course);

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;
  // Uploads the edge's position x.
  virtual void upload(float x);

  float m_step = 0.0f;

 private:
  Course m_course;
};

// Hard wipes along v (Up, Down) or u (Left, Right); "uvx" = (x, isIn).
class Erase_Wipe_Controller : public Wipe_Controller {
 public:
  Erase_Wipe_Controller(int32_t motionType, bool isIn, const char* axis, bool countsUp);
};

class EraseUp_Controller : public Erase_Wipe_Controller {
 public:
  EraseUp_Controller(int32_t motionType, bool isIn)
      : Erase_Wipe_Controller(motionType, isIn, "y", false) {}
};

class EraseDown_Controller : public Erase_Wipe_Controller {
 public:
  EraseDown_Controller(int32_t motionType, bool isIn)
      : Erase_Wipe_Controller(motionType, isIn, "y", true) {}
};

class EraseLeft_Controller : public Erase_Wipe_Controller {
 public:
  EraseLeft_Controller(int32_t motionType, bool isIn)
      : Erase_Wipe_Controller(motionType, isIn, "x", false) {}
};

class EraseRight_Controller : public Erase_Wipe_Controller {
 public:
  EraseRight_Controller(int32_t motionType, bool isIn)
      : Erase_Wipe_Controller(motionType, isIn, "x", true) {}
};

// A wipe along v with a soft band 0.25 wide.
class SoftEraseUp_Controller : public Wipe_Controller {
 public:
  SoftEraseUp_Controller(int32_t motionType, bool isIn);
};

// Opens from the vertical centre line with a soft edge; "uvx" = x.
class Curtain_Controller : public Wipe_Controller {
 public:
  Curtain_Controller(int32_t motionType, bool isIn);

 protected:
  void upload(float x) override;
};

// A diagonal soft wipe; "uvline" = (slope, line offset, isIn).
class Corner_Controller : public Wipe_Controller {
 public:
  // `modeAOnIn` is the uvline.z value that selects the band before the line.
  Corner_Controller(int32_t motionType, bool isIn, float slope, const Course& course,
                    bool modeAOnIn);

 protected:
  void upload(float x) override;

 private:
  float m_slope;
};

class LowerLeft_Controller : public Corner_Controller {
 public:
  LowerLeft_Controller(int32_t motionType, bool isIn);
};

class LowerRight_Controller : public Corner_Controller {
 public:
  LowerRight_Controller(int32_t motionType, bool isIn);
};

class UpperLeft_Controller : public Corner_Controller {
 public:
  UpperLeft_Controller(int32_t motionType, bool isIn);
};

class UpperRight_Controller : public Corner_Controller {
 public:
  UpperRight_Controller(int32_t motionType, bool isIn);
};

// A stretched centre strip widens into the picture, fading in its first
// fifth; the exit the reverse.
class WrongPrint_Controller : public Shaded_Controller {
 public:
  WrongPrint_Controller(int32_t motionType, bool isIn);

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  float m_step = 0.0f;
  const float m_range = 0.49f;  // U
  float m_alphaStep = 0.0f;
};

// Pixels appear where their noise is below the progress; "par" = (p, sqrt p).
class Dissolve_Controller : public Wipe_Controller {
 public:
  Dissolve_Controller(int32_t motionType, bool isIn);

 protected:
  void upload(float x) override;
};

// Vertical bars slide into place with their own delays.
class DissolveUp_Controller : public Shaded_Controller {
 public:
  DissolveUp_Controller(int32_t motionType, bool isIn);

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  float m_startSpeed = 0.0f;    // vs
  float m_deceleration = 0.0f;  // a
  const float m_target = 1.0f;  // P
  float m_alphaStep = 0.0f;
  float m_bars = 30.0f;
};

// A noise dissolve with a shaken picture; "par" = (p, aspect, isIn).
class Disperse_Controller : public Shaded_Controller {
 public:
  Disperse_Controller(int32_t motionType, bool isIn);

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  float m_step = 0.0f;
  const float m_target = 1.0f;  // T
  float m_alphaStep = 0.0f;
};

}  // namespace ZrMotionFiliter
