// A controller base for motions simulated step by step from frame 0: the
// host calls run through two small hooks, an own uniform is looked up by
// name, and a quad can be widened beyond the picture.
#pragma once

#include "module/render/filters/motion/tyx_motion_controller.h"
#include "module/render/filters/motion/tyx_motion_controllers.h"

namespace ZrMotionFiliter {

class Stepped_Controller : public Motion_Controller {
 public:
  using Motion_Controller::Motion_Controller;
  // The base's "camber", then the class's own uniform (when it names one).
  void InitUniforms(GLuint program) final;
  // u from -margin to 1 + margin when the quad is widened in u.
  void InitTexCoords(float* texCoords) final;
  // The base extension with the class's margin in place of the host's.
  void UpdateCoordBuffer(float* texCoords, GLuint buffer, float margin, float base) final;
  // The base part (unless the class skips it), then prepare().
  void PrepareMotion(int32_t stepCount, float* positions, float* colors, float* translate,
                     float* rotate, float* scale, int32_t speedLevel) final;
  // update(), then the "camber" upload.
  void UpdateFrame(int32_t frameIndex, int32_t durationFrames, int32_t delayFrames,
                   float* positions, float* colors, float* translate, float* rotate, float* scale,
                   bool* changed) final;

 protected:
  // The host arrays of one call.
  struct Layer {
    float* colors;
    float* translate;
    float* rotate;
    float* scale;
    bool* changed;
  };
  struct Frame {
    int32_t index;     // k
    int32_t duration;  // F
    int32_t delay;     // d
  };

  // False when PrepareMotion leaves scale.y and the camber aspect alone.
  virtual bool basePart() const { return true; }
  // The class's own uniform, or null.
  virtual const char* uniformName() const { return nullptr; }
  // Fixes the steps; `steps` is n, the host's stepCount.
  virtual void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) = 0;
  // Writes the state of `frame`, uniforms included.
  virtual void update(const Frame& frame, const Layer& layer) = 0;

  // The quad reaches `margin` beyond the picture in v (also on a flat
  // layer) and, when `widenU`, in u.
  void extendQuad(float margin, bool widenU);
  // scale = (sx, (1 + 2e) * s), computed in double; changed when it moved.
  void writeScale(const Layer& layer, float sx, float s) const;
  // Output height over width (1 while the width or the height is unknown).
  float ratio() const;
  // The placement rotation in radians.
  float radians() const;

  GLint m_uniformLocation = -1;

 private:
  bool m_extends = false;
  bool m_widensU = false;
  float m_margin = 0.0f;
};

}  // namespace ZrMotionFiliter
