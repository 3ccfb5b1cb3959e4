// Nearest sampling for passes whose fragments read a texture at its own
// texel centres (a picture of the target's size, drawn unmoved): the result
// is the texture's linear filtering to the byte, at a fraction of a
// software rasterizer's cost. The textures keep their linear parameters; a
// sampler object stands in for them on one unit for the length of a draw.
#pragma once

#include <GL/glew.h>

namespace TYXTexelSampling {

// Samples texture unit `unit` (0-based) by nearest texel until release().
// Does nothing when the shortcuts are off or the context has no sampler
// objects.
void sampleTexelCentres(GLuint unit);
// Gives unit `unit` back to its texture's own parameters.
void release(GLuint unit);
// Unbinds and deletes the current context's sampler (also done by
// TYXFilterUtils::recycleFboUintList).
void deleteSampler();

}  // namespace TYXTexelSampling
