/*
 * Passes the stepped hooks on to prepareSteps() and writeFrame(), and supplies shader text and
 * step arithmetic for classes built on them. Preparation fixes the per-step values, then each
 * frame is written from its own index and delay. The arithmetic helpers keep nothing between
 * calls, so a value depends on the frame asked for and not on the frames drawn before it.
 */
#include "module/render/filters/motion/tyx_shaded_controller.h"

#include <utility>

namespace ZrMotionFiliter {

namespace {

// The five weights 1, 0.5, 0.25, 0.125 and 0.0625 add up to 1.9375, so the closing division brings
// noise_sum back to the 0 to 1 range of one octave.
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

// Uses calEdge() and onepixel without declaring them, so a fragment text must declare both ahead
// of this piece.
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
    : Stepped_Controller(motionType, isIn, std::move(fragment), uniform), m_vertex(vertex) {
  // Runs even for a zero margin and base, so the values given here replace the ones passed to
  // UpdateCoordBuffer().
  extendQuad(margin, widen, base);
}

std::string Shaded_Controller::GetVertexShader() {
  return m_vertex != nullptr ? m_vertex : baseVertexShader();
}

void Shaded_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  m_positions = layer.positions;
  prepareSteps(steps > 1 ? steps : 1, speedLevel, layer.colors, layer.scale);
  m_positions = nullptr;
}

void Shaded_Controller::update(const Frame& frame, const Layer& layer) {
  writeFrame(MotionFrame{frame.index, frame.duration, frame.delay, layer.colors, layer.translate,
                         layer.rotate, layer.scale, layer.changed});
}

const char* Shaded_Controller::noiseGlsl() { return kNoise; }

const char* Shaded_Controller::edgeXGlsl() { return kEdgeX; }

// Adds step by step to keep the rounding of a frame-by-frame run. From 0 by 0.25 towards 1, a
// count of 3 gives 0.75 and a count of 10 gives 1. A count of 0 returns `start` unchecked.
float Shaded_Controller::advance(float start, float step, int32_t count, double limit) {
  float x = start;
  for (int32_t i = 0; i < count; ++i) {
    x += step;
    if (step >= 0.0f ? x >= limit : x <= limit) return static_cast<float>(limit);
  }
  return x;
}

int32_t Shaded_Controller::countFromDelay(int32_t frameIndex, int32_t delayFrames) {
  // Widened first, since the 32-bit difference could overflow. Frame 12 with delay 5 counts 7;
  // frame 3 counts 0.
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
