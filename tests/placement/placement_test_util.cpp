/*
 * Converts a picture between doubles in 0..1 for arithmetic, bytes for uploads and files, and GL
 * textures. makeTexture goes through bytes() to the loader and readImage comes back through
 * fromBytes, so both directions share the scale of 255 and a byte value survives the conversion to
 * double and back. The texture functions need a current GL context.
 */
#include "placement_test_util.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "module/render/filters/tyx_filter_utils.h"
#include "render_test_util.h"

namespace placement_test {

Image::Image(int w, int h, const Rgba& fill)
    : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}

std::vector<uint8_t> Image::bytes() const {
  std::vector<uint8_t> out;
  out.reserve(pixels.size() * 4);
  for (const Rgba& p : pixels) {
    for (double c : p) {
      // Clamps before rounding, since yuvToRgb can return values outside 0..1; 0.5 becomes 127.5
      // and rounds to 128.
      out.push_back(static_cast<uint8_t>(std::lround(std::min(1.0, std::max(0.0, c)) * 255.0)));
    }
  }
  return out;
}

Rgba Image::sample(double u, double v) const {
  // Texel centres lie at half positions, hence the 0.5: with width 4, u = 0.5 gives x = 1.5, an
  // even mix of texels 1 and 2.
  const double x = u * width - 0.5;
  const double y = v * height - 0.5;
  // Needs floor, not a cast: u = 0 gives x0 = -1 and fx = 0.5, and both columns then clamp to 0.
  const double x0 = std::floor(x);
  const double y0 = std::floor(y);
  const double fx = x - x0;
  const double fy = y - y0;
  auto texel = [this](double tx, double ty) {
    const int cx = std::min(width - 1, std::max(0, static_cast<int>(tx)));
    const int cy = std::min(height - 1, std::max(0, static_cast<int>(ty)));
    return at(cx, cy);
  };
  const Rgba a = texel(x0, y0), b = texel(x0 + 1, y0), c = texel(x0, y0 + 1),
             d = texel(x0 + 1, y0 + 1);
  Rgba out{};
  for (int i = 0; i < 4; ++i) {
    out[i] = (a[i] * (1 - fx) + b[i] * fx) * (1 - fy) + (c[i] * (1 - fx) + d[i] * fx) * fy;
  }
  return out;
}

Image gridImage(int w, int h) {
  Image image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The remainder applies to the product, so red stays in 20..255: x = 4 gives 20 + 240 % 236
      // = 24.
      image.at(x, y) = colour(20 + 60 * x % 236, 30 + 50 * y % 226, (97 * (x + 3 * y)) % 256);
    }
  }
  return image;
}

Image fromBytes(const std::vector<uint8_t>& bytes, int w, int h) {
  Image image(w, h);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    for (int c = 0; c < 4; ++c) image.pixels[i][c] = unit(bytes[i * 4 + c]);
  }
  return image;
}

GLuint makeTexture(const Image& image) {
  return makeTextureFromBytes(image.bytes(), image.width, image.height);
}

GLuint makeTextureFromBytes(const std::vector<uint8_t>& bytes, int w, int h) {
  const GLuint texture = TYXFilterUtils::loadImageTextureFromRgba(bytes.data(), w, h);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

GLuint makeGrayTexture(const std::vector<uint8_t>& bytes, int w, int h) {
  return TYXFilterUtils::loadGrayTexture(bytes.data(), w, h);
}

Image readImage(GLuint texture, int w, int h) {
  return fromBytes(render_test::readTexture(texture, w, h), w, h);
}

std::string writePpm(const std::string& name, const Image& image) {
  const std::string dir = std::string(TYX_BIN_DIR) + "/placement_work";
  ::mkdir(dir.c_str(), 0755);
  const std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return path;
  std::fprintf(f, "P6\n%d %d\n255\n", image.width, image.height);
  const std::vector<uint8_t> rgba = image.bytes();
  for (size_t i = 0; i < rgba.size(); i += 4) std::fwrite(&rgba[i], 1, 3, f);
  std::fclose(f);
  return path;
}

Rgba yuvToRgb(int y, int u, int v) {
  const double Y = unit(y), U = unit(u), V = unit(v);
  // The result is not clamped: y = 16 with u = v = 128 gives about 0.003, -0.002 and 0.004.
  return {1.1643828125 * Y + 1.59602734375 * V - 0.870787598,
          1.1643828125 * Y - 0.39176171875 * U - 0.81296875 * V + 0.52959375,
          1.1643828125 * Y + 2.01723046875 * U - 1.081389160375, 1.0};
}

}  // namespace placement_test
