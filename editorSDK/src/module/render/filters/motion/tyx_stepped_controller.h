// A controller base for motions simulated step by step from frame 0: the
// host calls run through two small hooks, a class may draw through its own
// fragment text with a main uniform, and a quad can reach beyond the picture.
#pragma once

#include <string>

#include "module/render/filters/motion/tyx_motion_controller.h"
#include "module/render/filters/motion/tyx_motion_controllers.h"

namespace ZrMotionFiliter {

class Stepped_Controller : public Motion_Controller {
 public:
  // The base texts and no uniform of the class's own.
  Stepped_Controller(int32_t motionType, bool isIn);
  // `fragment` is the class's text, `uniform` its main uniform (null for none).
  Stepped_Controller(int32_t motionType, bool isIn, std::string fragment, const char* uniform);
  std::string GetFragmentShader() override;
  // The base's "camber", then the class's own uniform (when it names one).
  void InitUniforms(GLuint program) override;
  // u from -margin to 1 + margin when the quad is widened in u.
  void InitTexCoords(float* texCoords) override;
  // The base extension with the class's margin and base in place of the host's.
  void UpdateCoordBuffer(float* texCoords, GLuint buffer, float margin, float base) override;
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
    const float* positions;  // the host's corners
  };
  struct Frame {
    int32_t index;     // k
    int32_t duration;  // F
    int32_t delay;     // d
  };

  // False when PrepareMotion leaves scale.y and the camber aspect alone.
  virtual bool basePart() const { return true; }
  // Fixes the steps; `steps` is n, the host's stepCount.
  virtual void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) = 0;
  // Writes the state of `frame`, uniforms included.
  virtual void update(const Frame& frame, const Layer& layer) = 0;

  // The quad reaches `margin` + `base` beyond the picture in v (also on a
  // flat layer) and, when `widenU`, `margin` in u.
  void extendQuad(float margin, bool widenU, float base = 0.0f);
  // scale = (sx, (1 + 2e) * s), computed in double; changed when it moved.
  void writeScale(const Layer& layer, float sx, float s) const;
  // Three copies sliding over 2 units one after another, the second `lag`
  // and the third 2 x `lag` frames behind the first, as they stand after
  // `k` frames: an entrance from -2 to 0 slowing by `slowing` a frame from
  // `speed`, an exit from 0 to 2 speeding up the same way after `delay`.
  void glideCopies(float speed, float slowing, float lag, int32_t k, int32_t delay,
                   float x[3]) const;
  // Output height over width (1 while the width or the height is unknown).
  float ratio() const;
  // The placement rotation in radians.
  float radians() const;

  GLint m_uniformLocation = -1;
  // The reach of an extended quad; a class may change it as it goes.
  float m_margin = 0.0f;

 private:
  std::string m_fragment;
  const char* m_uniform = nullptr;
  bool m_extends = false;
  bool m_widensU = false;
  float m_base = 0.0f;
};

}  // namespace ZrMotionFiliter
