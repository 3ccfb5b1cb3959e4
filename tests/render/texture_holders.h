// Texture holders of the tests' own pictures, as the frame parameters hold
// a clip's picture.
#pragma once

#include <GL/glew.h>

#include "api/tyx_clip.h"

namespace render_test {

// An RGBA picture (format 2) in `texture`, width x height; the test keeps
// the texture.
inline TYXTextureHolder rgbaHolder(GLuint texture, int width, int height) {
  TYXTextureHolder holder;
  holder.format = 2;
  holder.textures[0] = texture;
  holder.width = width;
  holder.height = height;
  return holder;
}

}  // namespace render_test
