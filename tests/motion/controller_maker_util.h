// A clip host that takes its controller from a maker instead of its code
// table, and a tiny draw of it read back.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "module/render/filters/motion/tyx_stepped_controller.h"
#include "motion_test_util.h"

namespace controller_maker {

class ControlledClip : public motion_test::ClipProbe {
 public:
  // A host of `code` driven by `make(code, isIn)` (owned by the host).
  ControlledClip(ZrMotionFiliter::MotionControllerMaker make, int32_t code, bool isIn)
      : motion_test::ClipProbe(code) {
    m_motion_Controller = make(code, isIn);
  }
  // Draws frame k into a w x h picture over transparent black and reads it back.
  std::vector<uint8_t> drawFrame(int32_t k, GLuint picture, int w, int h) {
    GLuint target = 0, fbo = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    setTexture(picture);
    setFrameTime(k);
    Draw();
    glDisable(GL_BLEND);
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &target);
    return pixels;
  }
};

}  // namespace controller_maker
