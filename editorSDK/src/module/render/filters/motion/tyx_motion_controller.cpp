/*
 * Gives a layer its default shaders, vertex alpha and bend, and supplies the small ramps and
 * counters that timed motions are built from. The texture extension is worked out first, because
 * preparing a motion reads it to stretch the quad and also derives the aspect used for bending.
 * Each frame then uploads bend amount and aspect through the location looked up when the program
 * was made. On its own this leaves the layer still.
 */
#include "module/render/filters/motion/tyx_motion_controller.h"

#include <cmath>

#include "module/render/filters/tyx_gl_objects.h"

namespace ZrMotionFiliter {

namespace {

const char kBaseVertex[] =
    "// motion controller: the layer placed by the host's matrix\n"
    "uniform mat4 mp_Matrix;\n"
    "void FUNCNAME(vec3 v3Position, vec2 inUV) {\n"
    "  gl_Position = mp_Matrix * vec4(v3Position, 1.0);\n"
    "  outUV = inUV;\n"
    "  outColor = inColor;\n"
    "}\n";

// The coordinate is bent before anything else, so the sample and the edge step both work on the
// bent picture.
const char kBaseFragment[] =
    "// motion controller: the bent picture with soft outer pixels\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
    "  tc = calCamber(tc);\n"
    "  vec4 texColor = getBaseCol(tc);\n"
    "  resultColor = texColor;\n"
    "  calEdges(tc, texColor, camber.x != 0.0);\n"
    "  return calResCol(resultColor, outColor);\n"
    "}\n";

}  // namespace

const char* Motion_Controller::baseVertexShader() { return kBaseVertex; }

const char* Motion_Controller::baseFragmentShader() { return kBaseFragment; }

std::string Motion_Controller::GetVertexShader() { return kBaseVertex; }

std::string Motion_Controller::GetFragmentShader() { return kBaseFragment; }

void Motion_Controller::InitUniforms(GLuint program) {
  m_camberLocation = TYXGLObjects::uniformLocation(program, "camber");
}

void Motion_Controller::InitVertexColors(float* colors) {
  for (int vertex = 0; vertex < 4; ++vertex) {
    colors[vertex * 4] = colors[vertex * 4 + 1] = colors[vertex * 4 + 2] = 0.0f;
    // An entrance stays invisible until something raises this alpha; Test_Controller does so while
    // preparing.
    colors[vertex * 4 + 3] = m_isIn ? 0.0f : 1.0f;
  }
}

void Motion_Controller::UpdateCoordBuffer(float* texCoords, GLuint buffer, float margin,
                                          float base) {
  const double w = static_cast<float>(m_outputWidth);
  const double h = static_cast<float>(m_outputHeight);
  float extend = margin + base;
  // A layer of no height or an output of unknown size cannot be stretched.
  if (m_camberAmount != 0.0f && m_scale[1] != 0.0f && h != 0.0) {
    // For a bent layer this reach replaces the plain margin. A 1920 x 1080 output, equal scales,
    // bend 0.2 and no margin or base give 0.2 * 0.25 * 1920 / 1080, about 0.089.
    const double reach = (margin + 0.5) * (margin + 0.5);
    extend = static_cast<float>(
        base + w * (m_scale[0] * (std::fabs(m_camberAmount) * reach) / m_scale[1]) / h);
  }
  // The extension starts at 0, so a first result of 0 writes nothing and the caller's v
  // coordinates must already run from 0 to 1.
  if (extend == m_coordExtend) return;
  m_coordExtend = extend;
  texCoords[1] = 1.0f + extend;
  texCoords[3] = -extend;
  texCoords[5] = -extend;
  texCoords[7] = 1.0f + extend;
  if (buffer == 0) return;
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, 8 * sizeof(float), texCoords, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void Motion_Controller::PrepareMotion(int32_t stepCount, float* positions, float* colors,
                                      float* translate, float* rotate, float* scale,
                                      int32_t speedLevel) {
  (void)stepCount, (void)positions, (void)colors, (void)translate, (void)rotate, (void)speedLevel;
  // The quad grows as much as its v range, so the picture keeps its size: an extension of 0.1
  // gives v from -0.1 to 1.1 and a scale of 1.2.
  scale[1] = static_cast<float>(1.0 + 2.0 * static_cast<double>(m_coordExtend));
  // An aspect of zero or infinity would divide in calCamber: keep the last one.
  if (m_scale[0] != 0.0f && m_outputWidth != 0) {
    const float aspect = (m_scale[1] / m_scale[0]) * static_cast<float>(m_outputHeight) /
                         static_cast<float>(m_outputWidth);
    if (aspect != 0.0f && std::isfinite(aspect)) m_camberAspect = aspect;
  }
}

void Motion_Controller::UpdateFrame(int32_t frameIndex, int32_t durationFrames, int32_t delayFrames,
                                    float* positions, float* colors, float* translate,
                                    float* rotate, float* scale, bool* changed) {
  (void)frameIndex, (void)durationFrames, (void)delayFrames, (void)positions, (void)colors,
      (void)translate, (void)rotate, (void)scale, (void)changed;
  uploadCamber();
}

void Motion_Controller::writeValue(float* slot, float value, bool* changed) {
  // The flag is only ever set here, never cleared, so one flag can gather several writes and the
  // caller has to reset it.
  if (*slot == value) return;
  *slot = value;
  *changed = true;
}

void Motion_Controller::writeAlpha(float* colors, float alpha) {
  for (int vertex = 0; vertex < 4; ++vertex) colors[vertex * 4 + 3] = alpha;
}

float Motion_Controller::rampUp(int32_t count, float step) {
  float a = 0.0f;
  // Stops at the cap, so a large count costs nothing extra. A step of 0.3 gives 0.9 after three
  // additions and 1 from the fourth on; a count of 0 or less gives 0.
  for (int32_t i = 0; i < count && a < 1.0f; ++i) a += step;
  return a > 1.0f ? 1.0f : a;
}

float Motion_Controller::rampDown(int32_t count, float step) {
  float a = 1.0f;
  for (int32_t i = 0; i < count && a > 0.0f; ++i) a -= step;
  return a < 0.0f ? 0.0f : a;
}

int32_t Motion_Controller::lateCount(int32_t frameIndex, int32_t delayFrames) {
  // The 64-bit difference cannot overflow. Frame 10 with delay 5 gives 4; frame 6 still gives 0.
  const int64_t late = static_cast<int64_t>(frameIndex) - delayFrames - 1;
  return late > 0 ? static_cast<int32_t>(late) : 0;
}

float Motion_Controller::stepShare(int32_t stepCount) {
  // 25 steps give 0.04; zero or negative counts give 1, so the motion completes in one step.
  return 1.0f / static_cast<float>(stepCount > 1 ? stepCount : 1);
}

float Motion_Controller::outputAspect() const {
  if (m_outputWidth == 0) return 1.0f;
  return static_cast<float>(m_outputHeight) / static_cast<float>(m_outputWidth);
}

void Motion_Controller::uploadCamber() const {
  // Sets the uniform of the program in use, so the host's program has to be bound and InitUniforms
  // must have run. The shader reads the amount as camber.x, where 0 means not bent.
  glUniform2f(m_camberLocation, m_camberAmount, m_camberAspect);
}

void Test_Controller::PrepareMotion(int32_t stepCount, float* positions, float* colors,
                                    float* translate, float* rotate, float* scale,
                                    int32_t speedLevel) {
  // The base call sets the stretch and aspect; the alpha is then raised so the layer shows even
  // when made as an entrance.
  Motion_Controller::PrepareMotion(stepCount, positions, colors, translate, rotate, scale,
                                   speedLevel);
  writeAlpha(colors, 1.0f);
}

}  // namespace ZrMotionFiliter
