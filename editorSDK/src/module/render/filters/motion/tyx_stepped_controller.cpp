/*
 * Adapts the calls of Motion_Controller to the shorter prepare() and update() hooks, bundling the
 * arrays into Layer and the timing into Frame. On preparation the base part runs before the hook,
 * unless basePart() turns it off; on each frame the hook runs first and the base part follows.
 * Values stored by extendQuad() steer the texture coordinates, and the remaining helpers give
 * derived classes scale, glide and angle arithmetic.
 */
#include "module/render/filters/motion/tyx_stepped_controller.h"

#include <utility>

#include "module/render/filters/tyx_gl_objects.h"

namespace ZrMotionFiliter {

Stepped_Controller::Stepped_Controller(int32_t motionType, bool isIn)
    : Motion_Controller(motionType, isIn), m_fragment(baseFragmentShader()) {}

Stepped_Controller::Stepped_Controller(int32_t motionType, bool isIn, std::string fragment,
                                       const char* uniform)
    : Motion_Controller(motionType, isIn), m_fragment(std::move(fragment)), m_uniform(uniform) {}

std::string Stepped_Controller::GetFragmentShader() { return m_fragment; }

void Stepped_Controller::InitUniforms(GLuint program) {
  Motion_Controller::InitUniforms(program);
  if (m_uniform != nullptr) m_uniformLocation = TYXGLObjects::uniformLocation(program, m_uniform);
}

void Stepped_Controller::InitTexCoords(float* texCoords) {
  if (!m_widensU) return;
  // The even entries are the u of the four corners, two left and two right. A margin of 0.5 makes
  // them run from -0.5 to 1.5; the v entries are not touched here.
  texCoords[0] = texCoords[2] = -m_margin;
  texCoords[4] = texCoords[6] = 1.0f + m_margin;
}

void Stepped_Controller::UpdateCoordBuffer(float* texCoords, GLuint buffer, float margin,
                                           float base) {
  // After extendQuad() the caller's margin and base are ignored in favour of the stored ones.
  if (m_extends) margin = m_margin, base = m_base;
  Motion_Controller::UpdateCoordBuffer(texCoords, buffer, margin, base);
}

void Stepped_Controller::PrepareMotion(int32_t stepCount, float* positions, float* colors,
                                       float* translate, float* rotate, float* scale,
                                       int32_t speedLevel) {
  if (basePart()) {
    Motion_Controller::PrepareMotion(stepCount, positions, colors, translate, rotate, scale,
                                     speedLevel);
  }
  // Gives the hook a valid flag to write to, whose result is dropped. It lives only during this
  // call, so prepare() must not keep the pointer.
  bool unused = false;
  prepare(stepCount, speedLevel, Layer{colors, translate, rotate, scale, &unused, positions});
}

void Stepped_Controller::UpdateFrame(int32_t frameIndex, int32_t durationFrames,
                                     int32_t delayFrames, float* positions, float* colors,
                                     float* translate, float* rotate, float* scale, bool* changed) {
  update(Frame{frameIndex, durationFrames, delayFrames},
         Layer{colors, translate, rotate, scale, changed, positions});
  Motion_Controller::UpdateFrame(frameIndex, durationFrames, delayFrames, positions, colors,
                                 translate, rotate, scale, changed);
}

// Must be called before the coordinates are filled, as it only stores values for later.
void Stepped_Controller::extendQuad(float margin, bool widenU, float base) {
  m_extends = true;
  m_widensU = widenU;
  m_margin = margin;
  m_base = base;
}

void Stepped_Controller::writeScale(const Layer& layer, float sx, float s) const {
  writeValue(&layer.scale[0], sx, layer.changed);
  // A quad reaching m_coordExtend past both ends is 1 + 2 x m_coordExtend as high, so y grows by
  // that factor. With 0.25, a size of 0.8 gives y = 1.2.
  writeValue(&layer.scale[1], static_cast<float>((1.0 + 2.0 * m_coordExtend) * s), layer.changed);
}

// An entrance slows from `speed` while going from -2 to 0; an exit gains speed from 0 while going
// to 2. With speed 1, slowing 0.25 and lag 2, three entrance frames give -0.125, -1.125 and -2, as
// the second copy has moved once and the third still waits.
void Stepped_Controller::glideCopies(float speed, float slowing, float lag, int32_t k,
                                     int32_t delay, float x[3]) const {
  const double a = slowing;
  const int32_t from = m_isIn ? 0 : delay;
  for (int copy = 0; copy < 3; ++copy) {
    // The second copy's wait is compared in float, the third's in double.
    auto moves = [&](int32_t i) {
      if (copy == 0) return m_isIn || i > delay;
      if (copy == 1) return static_cast<float>(i) >= static_cast<float>(from) + lag;
      return static_cast<double>(i) >= from + 2.0 * lag;
    };
    float p = m_isIn ? -2.0f : 0.0f;
    float v = m_isIn ? speed : 0.0f;
    for (int32_t i = 0; i < k; ++i) {
      if (!moves(i)) continue;
      if (m_isIn) {
        p = static_cast<float>(p + (v - 0.5 * a));
        if (p >= 0.0f) {
          p = 0.0f;
          break;
        }
        v -= slowing;
        // Ends the glide when the speed runs out, so rounding cannot leave the copy short of its
        // target or send it back.
        if (v <= 0.0f) {
          p = 0.0f;
          break;
        }
      } else {
        p = static_cast<float>(p + (v + 0.5 * a));
        if (p >= 2.0f) {
          p = 2.0f;
          break;
        }
        v += slowing;
        if (v >= speed) {
          p = 2.0f;
          break;
        }
      }
    }
    x[copy] = p;
  }
}

float Stepped_Controller::ratio() const {
  const float r = outputAspect();
  // Callers divide by the ratio, so a zero aspect becomes 1.
  return r != 0.0f ? r : 1.0f;
}

float Stepped_Controller::radians() const {
  return static_cast<float>(m_rotation * 3.1415926 / 180.0);
}

}  // namespace ZrMotionFiliter
