// The process-wide full-screen quad for passes that are not TYXBaseFilter
// subclasses (mix filter, render output, preview); they make it with
// TYXBaseFilter::createSharedBuffers.
#pragma once

#include <GL/glew.h>

namespace TYXSharedQuad {

// Binds both shared buffers to the two attributes (2 floats each) and
// enables them; locations below 0 are skipped.
void bindAttributes(GLint positionLocation, GLint texCoordLocation);
// Draws the quad as a triangle strip of 4 vertices.
void drawStrip();

}  // namespace TYXSharedQuad
