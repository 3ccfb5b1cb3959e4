/*
 * Feeds the two shared quad buffers to a pass's vertex attributes and draws them; a pass calls
 * bindAttributes with its program's locations before drawStrip.
 */
#include "module/render/filters/tyx_shared_quad.h"

#include "module/render/filters/tyx_base_filter.h"

namespace TYXSharedQuad {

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
  // Each glVertexAttribPointer call has already recorded its buffer, so clearing the binding
  // leaves both attributes intact.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void drawStrip() { glDrawArrays(GL_TRIANGLE_STRIP, 0, 4); }

}  // namespace TYXSharedQuad
