// Pictures of the placement tests: small CPU images, their textures, a
// bilinear sampler like GL_LINEAR with clamp-to-edge, and image files.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace placement_test {

using Rgba = std::array<double, 4>;

// An RGBA picture in 0..1, row 0 first (the row at v = 0).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;

  Image() = default;
  Image(int w, int h, const Rgba& fill = {0, 0, 0, 0});
  Rgba& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  const Rgba& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // The picture quantised to bytes, 4 a pixel.
  std::vector<uint8_t> bytes() const;
  // GL_LINEAR sampling at (u, v) with clamp-to-edge.
  Rgba sample(double u, double v) const;
};

// A byte value as the GPU reads it.
inline double unit(int byte) { return byte / 255.0; }
inline Rgba colour(int r, int g, int b, int a = 255) {
  return {unit(r), unit(g), unit(b), unit(a)};
}
// A grid of distinct opaque colours, one a pixel.
Image gridImage(int w, int h);
// Rounds every channel of a byte picture to an Image.
Image fromBytes(const std::vector<uint8_t>& bytes, int w, int h);

// A new RGBA texture of the image (the caller deletes it).
GLuint makeTexture(const Image& image);
// A new texture holding the bytes as given, 4 a pixel (B,G,R,A allowed).
GLuint makeTextureFromBytes(const std::vector<uint8_t>& bytes, int w, int h);
// A new one-channel texture.
GLuint makeGrayTexture(const std::vector<uint8_t>& bytes, int w, int h);
// Reads a texture back as an Image.
Image readImage(GLuint texture, int w, int h);

// Writes a binary PPM (RGB, alpha dropped) into the test's work folder and
// returns its path.
std::string writePpm(const std::string& name, const Image& image);

// BT.601 limited-range conversion of byte values, as the placement does.
Rgba yuvToRgb(int y, int u, int v);

}  // namespace placement_test
