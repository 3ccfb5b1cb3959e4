// Hosts whose motion state the tests can read, and a layer set-up by the
// motion span in 40 ms frames.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "module/render/filters/motion/tyx_motion_filter.h"
#include "module/render/filters/motion/tyx_subtitle_filter.h"

namespace motion_test {

// The motion span of a layer: N steps (duration N + 2 frames), d frames of
// delay, speed level S.
struct Span {
  int32_t steps = 4;
  int32_t delay = 0;
  int32_t speed = 0;
};

template <typename Host>
class Probe : public Host {
 public:
  using Host::Host;
  float translateX() const { return this->m_motionTranslateX; }
  float translateY() const { return this->m_motionTranslateY; }
  float rotateZ() const { return this->m_motionRotateZ; }
  float scaleX() const { return this->m_motionScaleX; }
  float scaleY() const { return this->m_motionScaleY; }
  int32_t matrixMode() const { return this->m_matrixMode; }
  // Vertex alpha of the four corners (they are always written together).
  float alpha() const { return this->m_colors.size() < 16 ? -1.0f : this->m_colors[3]; }
  const std::vector<float>& coords() const { return this->m_texCoords; }
  GLuint coordBuffer() const { return this->m_vbo_coord; }

  // Places the layer and gives it its span, then builds the program.
  void setUp(const Span& span, int w, int h, float cx, float cy, float sx, float sy) {
    this->setOutputSize(w, h, 1.0f, 1.0f);
    this->setCenter(cx, cy);
    this->setScale(sx, sy);
    const int32_t duration = 40 * (span.steps + 2);
    const int32_t times[4] = {duration, 0, duration + 40 * span.delay, span.speed};
    this->setMotionData(true, times, 1, 1.0f, false);
    this->CreateProgram();
  }
  // The controller's state at frame k, as the draw computes it.
  void frame(int32_t k) {
    this->setFrameTime(k);
    this->bindInputTextures();
    glUseProgram(0);
  }
  // A float uniform (first component) of the host's program.
  float uniform(const char* name, int component = 0) const {
    GLfloat values[4] = {0, 0, 0, 0};
    const GLint location = glGetUniformLocation(this->m_program, name);
    if (location < 0) return -1000.0f;
    glGetUniformfv(this->m_program, location, values);
    return values[component];
  }
};

using ClipProbe = Probe<ZrMotionFiliter::MotionEffect>;
using StickerProbe = Probe<ZrMotionFiliter::StickesEffect>;
using CaptionProbe = Probe<ZrMotionFiliter::Subtitle_Mul_Effect>;

}  // namespace motion_test
