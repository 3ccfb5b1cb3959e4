// Motion controllers: what makes a motion host's layer enter, leave or loop.
// A controller supplies the GLSL functions its host compiles and turns the
// frame number into the host's motion offset, rotation, scale and vertex
// alpha. Motion time is counted in frames of 40 ms.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>

namespace ZrMotionFiliter {

// The host arrays a controller reads and writes; owned by the host and only
// valid during one call.
//   positions: 4 x vec3 corners; colors: 4 x vec4 (alpha multiplies the
//   layer); texCoords: 4 x vec2; translate: 2 floats (normalised device
//   units); rotate: 3 floats in degrees (z is used); scale: 2 factors.
class Motion_Controller {
 public:
  // `motionType` is the code the controller is made for; `isIn` is true
  // for an entrance, false for an exit (loops give each code a meaning).
  Motion_Controller(int32_t motionType, bool isIn) : m_motionType(motionType), m_isIn(isIn) {}
  virtual ~Motion_Controller() = default;

  // "void FUNCNAME(vec3 v3Position,vec2 inUV)": sets gl_Position, outUV and
  // outColor; declares "mp_Matrix".
  virtual std::string GetVertexShader();
  // "vec4 FUNCNAME(vec2 tc, vec4 outColor)" returning the premultiplied
  // colour; may use the host's fragment helpers.
  virtual std::string GetFragmentShader();
  // Looks up the controller's uniforms once the host's program exists.
  virtual void InitUniforms(GLuint program);
  // Unused by every host.
  virtual void SpareHook() {}
  // Transparent corners for an entrance, opaque ones otherwise.
  virtual void InitVertexColors(float* colors);
  // Nothing in the base.
  virtual void InitTexCoords(float* texCoords) { (void)texCoords; }
  // Stretches the quad's v coordinates for a bent layer and uploads them
  // into `buffer` when the extension changed.
  virtual void UpdateCoordBuffer(float* texCoords, GLuint buffer, float margin, float base);
  // Fixes the per-step values from its arguments alone (may run again).
  virtual void PrepareMotion(int32_t stepCount, float* positions, float* colors, float* translate,
                             float* rotate, float* scale, int32_t speedLevel);
  // Rebuilds the layer's state for `frameIndex` and uploads the uniforms to
  // the program in use; sets *changed when translate, rotate or scale moved.
  virtual void UpdateFrame(int32_t frameIndex, int32_t durationFrames, int32_t delayFrames,
                           float* positions, float* colors, float* translate, float* rotate,
                           float* scale, bool* changed);
  // Called after the host drew; nothing in the base.
  virtual void AfterDraw() {}

  // The base texts, for controllers that wrap them.
  static const char* baseVertexShader();
  static const char* baseFragmentShader();

  int32_t m_motionType;
  bool m_isIn;
  int32_t m_matrixMode = 0;          // 0 translate, rotate, scale; 1 no scale; 2 translate only
  float m_center[2] = {0.0f, 0.0f};  // placement centre in -1..1
  float m_scale[2] = {1.0f, 1.0f};
  float m_rotation = 0.0f;  // degrees
  int32_t m_outputWidth = 0;
  int32_t m_outputHeight = 0;
  int32_t m_beginFrame = 0;
  int32_t m_endFrame = 0;
  float m_camberAspect = 1.0f;
  float m_camberAmount = 0.0f;
  float m_coordExtend = 0.0f;
  GLint m_camberLocation = 0;

 protected:
  // Writes `value` into `*slot` when it differs, then sets *changed.
  static void writeValue(float* slot, float value, bool* changed);
  // The alpha of all four vertex colours.
  static void writeAlpha(float* colors, float alpha);
  // `count` additions of `step` from 0, capped at 1.
  static float rampUp(int32_t count, float step);
  // `count` subtractions of `step` from 1, floored at 0.
  static float rampDown(int32_t count, float step);
  // Frames after the delay that an exit counts: max(0, k - d - 1).
  static int32_t lateCount(int32_t frameIndex, int32_t delayFrames);
  // 1 / n with n held at 1 or more: the per-step share of a motion.
  static float stepShare(int32_t stepCount);
  // Output height over width (1 while the width is unknown).
  float outputAspect() const;
  // The "camber" upload that ends every UpdateFrame.
  void uploadCamber() const;
};

// A still layer, only bent by the camber.
class Stop_Controller : public Motion_Controller {
 public:
  using Motion_Controller::Motion_Controller;
};

// A still, opaque layer.
class Test_Controller : public Motion_Controller {
 public:
  using Motion_Controller::Motion_Controller;
  void PrepareMotion(int32_t stepCount, float* positions, float* colors, float* translate,
                     float* rotate, float* scale, int32_t speedLevel) override;
};

}  // namespace ZrMotionFiliter
