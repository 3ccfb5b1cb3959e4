#include "module/render/filters/tyx_shared_quad.h"

#include "module/render/filters/tyx_base_filter.h"
#include "module/render/filters/tyx_copy_effect.h"

namespace TYXSharedQuad {

bool ensureBuffers() {
  if (TYXBaseFilter::sharedPositionBuffer() != 0 && TYXBaseFilter::sharedTexCoordBuffer() != 0) {
    return true;
  }
  // The buffers belong to the filter base, which makes them with its first
  // program; a throw-away pass-through effect gets them made.
  TYXCopyEffect maker;
  maker.setOutputSize(1, 1, 1.0f, 1.0f);
  maker.cleanup();
  return TYXBaseFilter::sharedPositionBuffer() != 0 && TYXBaseFilter::sharedTexCoordBuffer() != 0;
}

void bindAttributes(GLint positionLocation, GLint texCoordLocation) {
  if (positionLocation >= 0) {
    glBindBuffer(GL_ARRAY_BUFFER, TYXBaseFilter::sharedPositionBuffer());
    glEnableVertexAttribArray(static_cast<GLuint>(positionLocation));
    glVertexAttribPointer(static_cast<GLuint>(positionLocation), 2, GL_FLOAT, GL_FALSE, 8, nullptr);
  }
  if (texCoordLocation >= 0) {
    glBindBuffer(GL_ARRAY_BUFFER, TYXBaseFilter::sharedTexCoordBuffer());
    glEnableVertexAttribArray(static_cast<GLuint>(texCoordLocation));
    glVertexAttribPointer(static_cast<GLuint>(texCoordLocation), 2, GL_FLOAT, GL_FALSE, 8, nullptr);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void drawStrip() { glDrawArrays(GL_TRIANGLE_STRIP, 0, 4); }

}  // namespace TYXSharedQuad
