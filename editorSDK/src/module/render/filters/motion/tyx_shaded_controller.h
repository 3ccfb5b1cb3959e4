// Stepped controllers that draw through a fragment function of their own,
// given as text with the main uniform's name and the quad's reach; their
// hooks see the step count held at 1 or more and the host's corners.
#pragma once

#include <string>

#include "module/render/filters/motion/tyx_stepped_controller.h"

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

class Shaded_Controller : public Stepped_Controller {
 public:
  // `fragment` is the class's text; `vertex` (null for the base one) a static text;
  // `uniform` is the class's main uniform (null for none). The quad's v
  // reaches by `margin` and `base` (Motion_Controller::UpdateCoordBuffer);
  // with `widen` its u runs from -margin to 1 + margin too.
  Shaded_Controller(int32_t motionType, bool isIn, std::string fragment, const char* uniform,
                    float margin = 0.0f, float base = 0.0f, bool widen = false,
                    const char* vertex = nullptr);
  std::string GetVertexShader() override;

 protected:
  // Fixes the per-step values; `n` is the step count held at 1 or more,
  // so that no step divides by zero.
  virtual void prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) = 0;
  // Writes the state of one frame and uploads the class's uniforms.
  virtual void writeFrame(const MotionFrame& f) = 0;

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

  // The host's corner positions, only while prepareSteps() runs.
  const float* m_positions = nullptr;

 private:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) final;
  void update(const Frame& frame, const Layer& layer) final;

  const char* m_vertex;
};

}  // namespace ZrMotionFiliter
