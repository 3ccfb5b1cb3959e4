// Motions whose look comes from a fragment function of their own: sun,
// blur, fold, scan, wave, brush erase, fault, shout and stand.
#pragma once

#include "module/render/filters/motion/tyx_shaded_controller.h"

namespace ZrMotionFiliter {

// The picture rises into (or sinks out of) a taller quad.
class Sun_Controller : public Shaded_Controller {
 public:
  Sun_Controller(int32_t motionType, bool isIn);

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  float m_inRate = 1.0f;
  float m_inAcceleration = 0.0f;
  float m_outRate = 1.0f;
  float m_outAcceleration = 0.0f;
  float m_distance = 1.0f;  // D
};

// A blurred, enlarged picture sharpens into place, or the reverse.
class Blur_Controller : public Shaded_Controller {
 public:
  Blur_Controller(int32_t motionType, bool isIn);

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  float m_blurStep = 0.0f;
  float m_scaleStep = 0.0f;
  const float m_largest = 1.0f;  // B
  float m_pixel[2] = {0.0f, 0.0f};
};

// Folds over itself sideways again and again.
class Fold_Controller : public Shaded_Controller {
 public:
  Fold_Controller(int32_t motionType, bool isIn);

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  float m_speed = 0.0f;  // u0
  float m_gravity = 0.0f;
};

// Revealed or hidden by a sweep around the centre.
class Scan_Controller : public Shaded_Controller {
 public:
  Scan_Controller(int32_t motionType, bool isIn);

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  float m_step = 0.0f;
  const float m_start = 3.1415927f;
};

// Waves up and down along x (true) or ripples along y (false).
class Wave_Controller : public Shaded_Controller {
 public:
  Wave_Controller(int32_t motionType, bool isIn);
  // Sets the margin from the layer's shape first (direction true).
  void UpdateCoordBuffer(float* texCoords, GLuint buffer, float margin, float base) override;

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  float m_step = 0.0f;
  float m_mode = 0.0f;
  float m_amplitude = 1.0f;
  float m_shapeAmplitude = 0.0f;
};

// Seven brush strokes paint the picture in, or away.
class Erase_Controller : public Shaded_Controller {
 public:
  Erase_Controller(int32_t motionType, bool isIn);
  void InitUniforms(GLuint program) override;
  // Texture unit 3 unbound again.
  void AfterDraw() override;
  // The stroke values of frame k; exposed for tests.
  void strokes(int32_t k, int32_t delayFrames, float* q) const;
  // The 160 x 64 single-channel stroke picture.
  static const uint8_t* strokePicture();

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  GLint m_textureLocation = -1;
  GLint m_isInLocation = -1;
  float m_strokeTime = 0.0f;   // L
  float m_strokeSpeed = 0.0f;  // v
};

// A glitch of noisy column stretches and a colour split.
class Fault_Controller : public Shaded_Controller {
 public:
  Fault_Controller(int32_t motionType, bool isIn);
  void InitUniforms(GLuint program) override;

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  const float m_pi = 3.1415925f;
  float m_angleStep = 0.0f;
  const float m_peak = 120.0f;
  float m_alphaStep = 0.0f;
  int32_t m_parity = 0;
  int32_t m_random = 0;
  GLint m_rannumLocation = -1;
};

// Pops up to 1.5 times its size, rests, bursts and starts again.
class Shout_Controller : public Shaded_Controller {
 public:
  Shout_Controller(int32_t motionType, bool isIn);

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  float m_speed = 0.0f;  // v
  float m_gravity = 0.0f;
  float m_parStep = 0.0f;
  const float m_parRest = 0.0f;  // 0 keeps the zoom blur off
};

// Stands up from a tilted plane, losing its keystone, or falls back.
class Stand_Controller : public Shaded_Controller {
 public:
  Stand_Controller(int32_t motionType, bool isIn);
  void InitUniforms(GLuint program) override;

 protected:
  void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) override;
  void writeFrame(const MotionFrame& f) override;

 private:
  float m_keystoneStep = 0.0f;
  const float m_keystone = 1.0f;  // K0
  float m_angleStep = 0.0f;
  float m_alphaStep = 0.0f;
  GLint m_vsparLocation = -1;
};

}  // namespace ZrMotionFiliter
