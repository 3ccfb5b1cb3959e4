#include "module/render/filters/motion/tyx_shaded_controller.h"

#include <utility>

namespace ZrMotionFiliter {

namespace {

const char kNoise[] =
    "float hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453123); }\n"
    "float noise(vec2 p) {\n"
    "  vec2 i = floor(p);\n"
    "  vec2 f = fract(p);\n"
    "  vec2 w = f * f * (3.0 - 2.0 * f);\n"
    "  return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), w.x),\n"
    "             mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), w.x), w.y);\n"
    "}\n"
    "float noise_sum(vec2 p) {\n"
    "  p *= 16.0;\n"
    "  float sum = 0.0;\n"
    "  float weight = 1.0;\n"
    "  for (int octave = 0; octave < 5; ++octave) {\n"
    "    sum += weight * noise(p);\n"
    "    weight *= 0.5;\n"
    "    p *= 2.0;\n"
    "  }\n"
    "  return sum / 1.9375;\n"
    "}\n";

const char kEdgeX[] =
    "void calEdgeX(vec2 tc, vec4 texColor, bool force) {\n"
    "  if (onepixel.z == 1.0 || force) {\n"
    "    calEdge(tc.y, onepixel.y, texColor);\n"
    "    calEdge(1.0 - tc.y, onepixel.y, texColor);\n"
    "  }\n"
    "}\n";

}  // namespace

Shaded_Controller::Shaded_Controller(int32_t motionType, bool isIn, std::string fragment,
                                     const char* uniform, float margin, float base, bool widen,
                                     const char* vertex)
    : Motion_Controller(motionType, isIn),
      m_margin(margin),
      m_fragment(std::move(fragment)),
      m_vertex(vertex),
      m_uniform(uniform),
      m_base(base),
      m_widen(widen) {}

std::string Shaded_Controller::GetVertexShader() {
  return m_vertex != nullptr ? m_vertex : baseVertexShader();
}

std::string Shaded_Controller::GetFragmentShader() { return m_fragment; }

void Shaded_Controller::InitUniforms(GLuint program) {
  Motion_Controller::InitUniforms(program);
  if (m_uniform != nullptr) m_parLocation = glGetUniformLocation(program, m_uniform);
}

void Shaded_Controller::InitTexCoords(float* texCoords) {
  if (!m_widen) return;
  texCoords[0] = texCoords[2] = -m_margin;
  texCoords[4] = texCoords[6] = 1.0f + m_margin;
}

void Shaded_Controller::UpdateCoordBuffer(float* texCoords, GLuint buffer, float margin,
                                          float base) {
  (void)margin, (void)base;
  Motion_Controller::UpdateCoordBuffer(texCoords, buffer, m_margin, m_base);
}

void Shaded_Controller::PrepareMotion(int32_t stepCount, float* positions, float* colors,
                                      float* translate, float* rotate, float* scale,
                                      int32_t speedLevel) {
  if (usesBasePart()) {
    Motion_Controller::PrepareMotion(stepCount, positions, colors, translate, rotate, scale,
                                     speedLevel);
  }
  m_positions = positions;
  prepare(stepCount > 1 ? stepCount : 1, speedLevel, colors, scale);
  m_positions = nullptr;
}

void Shaded_Controller::UpdateFrame(int32_t frameIndex, int32_t durationFrames, int32_t delayFrames,
                                    float* positions, float* colors, float* translate,
                                    float* rotate, float* scale, bool* changed) {
  (void)positions;
  update(MotionFrame{frameIndex, durationFrames, delayFrames, colors, translate, rotate, scale,
                     changed});
  uploadCamber();
}

const char* Shaded_Controller::noiseGlsl() { return kNoise; }

const char* Shaded_Controller::edgeXGlsl() { return kEdgeX; }

float Shaded_Controller::advance(float start, float step, int32_t count, double limit) {
  float x = start;
  for (int32_t i = 0; i < count; ++i) {
    x += step;
    if (step >= 0.0f ? x >= limit : x <= limit) return static_cast<float>(limit);
  }
  return x;
}

int32_t Shaded_Controller::countFromDelay(int32_t frameIndex, int32_t delayFrames) {
  const int64_t count = static_cast<int64_t>(frameIndex) - delayFrames;
  return count > 0 ? static_cast<int32_t>(count) : 0;
}

int32_t Shaded_Controller::counted(const MotionFrame& f) const {
  if (m_isIn) return f.k > 0 ? f.k : 0;
  return countFromDelay(f.k, f.delayFrames);
}

double Shaded_Controller::layerShape() const {
  const double wide = static_cast<double>(m_scale[0]) * static_cast<float>(m_outputWidth);
  const double high = static_cast<double>(m_scale[1]) * static_cast<float>(m_outputHeight);
  if (wide == 0.0 || high == 0.0) return 1.0;
  return wide / high;
}

}  // namespace ZrMotionFiliter
