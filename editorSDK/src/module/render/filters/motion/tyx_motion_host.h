// What the three motion hosts share: the controller chosen by the motion
// code, the program built around its GLSL texts, and the calls that hand
// it the placement and the frame.
#pragma once

#include <algorithm>
#include <string>

#include "helper/tyx_logger.h"
#include "module/render/filters/motion/tyx_motion_controllers.h"

namespace ZrMotionFiliter {

// The GLSL helpers in front of every controller's fragment text: "camber"
// and calCamber, getBaseCol and getBaseCol2, "onepixel", resultColor,
// calEdge and calEdges, "wholeAlpha" and calResCol.
const char* motionFragmentHelpers();

// A host of `Base` (a TYXBaseMotion) driven by a motion controller.
template <typename Base>
class ControlledMotion : public Base {
 public:
  ControlledMotion(int32_t motionType, MotionHost host) : Base(motionType), m_host(host) {}
  // The controller goes before the base.
  ~ControlledMotion() override { delete m_motion_Controller; }

  std::string GetVertexShader() override { return controller()->GetVertexShader(); }
  std::string GetFragmentShader() override {
    return std::string(motionFragmentHelpers()) + controller()->GetFragmentShader();
  }

  // Creates the controller for the host's code once; a host that already
  // has one keeps it (logged when its code differs from the host's).
  void InitController() {
    if (m_motion_Controller != nullptr) {
      if (m_motion_Controller->m_motionType != this->m_motionType) {
        TYX_LOG(4, formatModuleLog(
                       "Render", "InitController",
                       "=========InitController m_motionType=%d============", this->m_motionType));
      }
      return;
    }
    const MotionControllerRow* row = findMotionController(m_host, this->m_motionType);
    if (row != nullptr) {
      m_motion_Controller = makeMotionController(*row, this->m_motionType, m_direction);
      return;
    }
    // A code outside the table is drawn still and opaque.
    int32_t standBy = this->m_motionType;
    if (m_host == MotionHost::kCaption) {
      TYX_LOG(
          4, formatModuleLog("Render", "InitController",
                             "=========InitController no type=%d============", this->m_motionType));
      standBy = 0;
    }
    m_motion_Controller = new Stop_Controller(standBy, false);
  }

  // Does its work only when the motion data or the placement changed: hands
  // the placement to the controller, builds the program on the first run,
  // and lets the controller fix its steps.
  void CreateProgram() override {
    if (!this->m_motionDataChanged && !this->m_matrixChanged) return;
    InitController();
    Motion_Controller* c = m_motion_Controller;
    const bool sticker = m_host == MotionHost::kSticker;
    c->m_center[0] = static_cast<float>(2.0 * this->m_centerX - 1.0);
    c->m_center[1] = static_cast<float>(2.0 * this->m_centerY - 1.0);
    c->m_scale[0] = this->m_scaleX;
    c->m_scale[1] = this->m_scaleY;
    c->m_rotation = this->m_rotation;
    c->m_outputWidth = this->m_outputWidth;
    c->m_outputHeight = this->m_outputHeight;
    c->m_camberAmount = sticker ? 0.0f : layerBend();
    if (!sticker) {
      c->m_beginFrame = this->m_beginFrame;
      c->m_endFrame = this->m_endFrame;
    }
    if (!this->m_created) {
      this->initVertices();
      this->initColors();
      this->initIndices();
      initHostTexCoords();
      this->m_matrixMode = c->m_matrixMode;
      c->InitVertexColors(this->m_colors.data());
      if (!sticker) c->InitTexCoords(this->m_texCoords.data());
      Base::CreateProgram();
      // Without a program nothing is drawn, so nothing reads the uniforms.
      if (this->m_program != 0) c->InitUniforms(this->m_program);
    }
    if (!sticker) c->UpdateCoordBuffer(this->m_texCoords.data(), this->m_vbo_coord, 0.0f, 0.0f);
    const int32_t steps =
        sticker ? this->m_durationFrames : std::max(this->m_durationFrames, 3) - 2;
    float translate[2], rotate[3], scale[2];
    loadMotion(translate, rotate, scale);
    c->PrepareMotion(steps, this->m_positions.data(), this->m_colors.data(), translate, rotate,
                     scale, this->m_speedLevel);
    storeMotion(translate, rotate, scale);
    this->m_motionDataChanged = false;
    this->m_created = true;
  }

  // Before each draw: the base's program and picture, then the frame for
  // the controller. Nothing before the program exists.
  void bindInputTextures() override {
    if (!this->m_created) return;
    advanceLoop();
    Base::bindInputTextures();
    float translate[2], rotate[3], scale[2];
    loadMotion(translate, rotate, scale);
    bool changed = this->m_matrixChanged;
    m_motion_Controller->UpdateFrame(this->m_frameIndex, this->m_durationFrames,
                                     this->m_delayFrames, this->m_positions.data(),
                                     this->m_colors.data(), translate, rotate, scale, &changed);
    storeMotion(translate, rotate, scale);
    this->m_matrixChanged = this->m_matrixChanged || changed;
  }

  // The controller, made on first use; owned by the host.
  Motion_Controller* controller() {
    if (m_motion_Controller == nullptr) InitController();
    return m_motion_Controller;
  }
  const Motion_Controller* currentController() const { return m_motion_Controller; }
  bool direction() const { return m_direction; }

 protected:
  // The layer's bend (the camber amount of clips and captions).
  virtual float layerBend() const { return 0.0f; }
  // The texture coordinates of the first run: the defaults.
  virtual void initHostTexCoords() { this->initTexCoords(); }
  // Run before the frame reaches the controller.
  virtual void advanceLoop() {}

  Motion_Controller* m_motion_Controller = nullptr;
  const bool m_direction = true;

 private:
  void loadMotion(float* translate, float* rotate, float* scale) const {
    translate[0] = this->m_motionTranslateX, translate[1] = this->m_motionTranslateY;
    rotate[0] = this->m_motionRotateX, rotate[1] = this->m_motionRotateY;
    rotate[2] = this->m_motionRotateZ;
    scale[0] = this->m_motionScaleX, scale[1] = this->m_motionScaleY;
  }
  // A value the controller moved rebuilds the matrix.
  void storeMotion(const float* translate, const float* rotate, const float* scale) {
    float* slots[7] = {&this->m_motionTranslateX, &this->m_motionTranslateY, &this->m_motionRotateX,
                       &this->m_motionRotateY,    &this->m_motionRotateZ,    &this->m_motionScaleX,
                       &this->m_motionScaleY};
    const float values[7] = {translate[0], translate[1], rotate[0], rotate[1],
                             rotate[2],    scale[0],     scale[1]};
    for (int i = 0; i < 7; ++i) {
      if (*slots[i] == values[i]) continue;
      *slots[i] = values[i];
      this->m_matrixChanged = true;
    }
  }

  const MotionHost m_host;
};

}  // namespace ZrMotionFiliter
