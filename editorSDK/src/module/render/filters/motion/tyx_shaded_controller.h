// The shared frame of controllers that draw through a fragment function of
// their own: one main uniform looked up with "camber", a quad whose
// coordinates may reach past 0..1 by a margin of the class, and the base
// work around the class's two steps.
#pragma once

#include <string>

#include "module/render/filters/motion/tyx_motion_controller.h"

namespace ZrMotionFiliter {

// What UpdateFrame hands a class for one frame.
struct MotionFrame {
  int32_t k;  // frameIndex
  int32_t durationFrames;
  int32_t delayFrames;
  float* colors;
  float* translate;
  float* rotate;
  float* scale;
  bool* changed;
};

class Shaded_Controller : public Motion_Controller {
 public:
  // `fragment` is the class's text; `vertex` (null for the base one) a static text;
  // `uniform` is the class's main uniform (null for none). The quad's v
  // reaches by `margin` and `base` (Motion_Controller::UpdateCoordBuffer);
  // with `widen` its u runs from -margin to 1 + margin too.
  Shaded_Controller(int32_t motionType, bool isIn, std::string fragment, const char* uniform,
                    float margin = 0.0f, float base = 0.0f, bool widen = false,
                    const char* vertex = nullptr);
  std::string GetVertexShader() override;
  std::string GetFragmentShader() override;
  // "camber" and the main uniform.
  void InitUniforms(GLuint program) override;
  // u from -margin to 1 + margin when the class widens its quad.
  void InitTexCoords(float* texCoords) override;
  // The class's own margin and base in place of the host's.
  void UpdateCoordBuffer(float* texCoords, GLuint buffer, float margin, float base) override;
  // The base's scale.y and camber aspect (unless the class leaves them),
  // then prepare().
  void PrepareMotion(int32_t stepCount, float* positions, float* colors, float* translate,
                     float* rotate, float* scale, int32_t speedLevel) final;
  // update(), then the "camber" upload.
  void UpdateFrame(int32_t frameIndex, int32_t durationFrames, int32_t delayFrames,
                   float* positions, float* colors, float* translate, float* rotate, float* scale,
                   bool* changed) final;

 protected:
  // Fixes the per-step values; `n` is the step count held at 1 or more,
  // so that no step divides by zero.
  virtual void prepare(int32_t n, int32_t speedLevel, float* colors, float* scale) = 0;
  // Writes the state of one frame and uploads the class's uniforms.
  virtual void update(const MotionFrame& f) = 0;
  // False for a class whose PrepareMotion leaves scale.y and the aspect.
  virtual bool usesBasePart() const { return true; }

  // `count` additions of `step` to `start`; once the value reaches `limit`
  // (compared in double, in the step's direction) it is `limit` and stays.
  static float advance(float start, float step, int32_t count, double limit);
  // The frames i with delay <= i < k that an exit counts: max(0, k - d).
  static int32_t countFromDelay(int32_t frameIndex, int32_t delayFrames);
  // The frames an entrance (k) or an exit (from the delay) counts.
  int32_t counted(const MotionFrame& f) const;
  // (m_scale.x x w) / (m_scale.y x h), 1 while either is zero.
  double layerShape() const;

  // hash, noise and noise_sum: five octaves of value noise on tc x 16.
  static const char* noiseGlsl();
  // calEdgeX: the soft edges at the top and bottom only.
  static const char* edgeXGlsl();

  GLint m_parLocation = -1;
  // The host's corner positions, only while prepare() runs.
  const float* m_positions = nullptr;
  float m_margin;

 private:
  std::string m_fragment;
  const char* m_vertex;
  const char* m_uniform;
  float m_base;
  bool m_widen;
};

}  // namespace ZrMotionFiliter
