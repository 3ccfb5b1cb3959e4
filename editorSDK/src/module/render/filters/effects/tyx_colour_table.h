// Tables of what a step that works on each pixel's colour alone draws for
// every 8-bit colour: drawn once by the step's own program over a picture
// holding all 2^24 colours, read back, and kept for the frames that use the
// same values. A picture can then take the step's bytes by lookup, without
// a pass (the CPU conversion of a frame applies it so).
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace TYXColourTable {

// A table: three bytes (R, G, B) per colour, colour c = r | g << 8 | b << 16
// at 3 * c; the step keeps alpha as it is.
using Table = std::vector<uint8_t>;

// The table kept for `key` (the step's kind and values), or null.
const Table* find(const std::vector<float>& key);

// Makes and keeps the table for `key` (context current): `draw(input, w,
// h)` draws the step at w x h over `input`, a pooled framebuffer texture of
// that size holding part of the colours (opaque), and returns the pooled
// texture drawn; 0 if it drew nothing. Null when no table could be made.
// The two tables used last are kept (48 MiB each).
const Table* make(const std::vector<float>& key,
                  const std::function<GLuint(GLuint, int, int)>& draw);

}  // namespace TYXColourTable
