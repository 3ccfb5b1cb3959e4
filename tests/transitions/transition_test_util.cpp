/*
 * Makes the test pictures, moves them to and from GL and compares the results as bytes.
 * makePicture and render both evaluate a function at pixel centres and round through toByte, and
 * readBack returns the same layout of four bytes per pixel, so compare can walk two buffers side
 * by side and describe can print the worst place. upload and readBack need a current GL context
 * and leave the 2D texture binding at 0 and the pixel alignment at 4. LogCapture works apart from
 * this and guards its lines with a mutex.
 */
#include "transition_test_util.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace transition_test {

namespace {

// The clamp must come before the cast: 1.2 would otherwise become 306 and wrap to 50. Halves round
// up, so 0.5 gives 128.
uint8_t toByte(double v) {
  return static_cast<uint8_t>(std::lround(std::min(1.0, std::max(0.0, v)) * 255.0));
}

}  // namespace

// Indices outside the picture take the nearest edge texel, as clamp-to-edge does. The picture must
// have at least one pixel.
Color Picture::texel(int x, int y) const {
  x = std::min(width - 1, std::max(0, x));
  y = std::min(height - 1, std::max(0, y));
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
}

Color Picture::sample(Vec2 at) const {
  // Texel centres lie at (i + 0.5) / width, hence the shift by half a texel. With width 16, 0.5
  // becomes 7.5: texels 7 and 8 at half weight each.
  const double x = at.x * width - 0.5;
  const double y = at.y * height - 0.5;
  // floor, not a plain cast: at coordinate 0, x is -0.5 and must give index -1 with fraction 0.5.
  // A cast would give index 0 and a negative fraction.
  const double x0 = std::floor(x);
  const double y0 = std::floor(y);
  const double fx = x - x0;
  const double fy = y - y0;
  const int ix = static_cast<int>(x0);
  const int iy = static_cast<int>(y0);
  const Color a = texel(ix, iy), b = texel(ix + 1, iy), c = texel(ix, iy + 1),
              d = texel(ix + 1, iy + 1);
  Color out{};
  for (int i = 0; i < 4; ++i) {
    out[i] = (a[i] * (1 - fx) + b[i] * fx) * (1 - fy) + (c[i] * (1 - fx) + d[i] * fx) * fy;
  }
  return out;
}

Color Picture::input(Vec2 at) const {
  // The bounds belong to the picture: exactly 0 and 1 are still sampled.
  if (at.x < 0.0 || at.x > 1.0 || at.y < 0.0 || at.y > 1.0) return {0, 0, 0, 0};
  return sample(at);
}

Picture makePicture(int width, int height, const std::function<Color(double, double)>& fn) {
  Picture p;
  p.width = width;
  p.height = height;
  p.rgba.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Color c = fn((x + 0.5) / width, (y + 0.5) / height);
      for (int i = 0; i < 4; ++i)
        p.rgba[(static_cast<size_t>(y) * width + x) * 4 + i] = toByte(c[i]);
    }
  }
  return p;
}

Picture beforePicture(int width, int height) {
  // The channels stay within 0 and 1, so nothing is clamped. Red follows u here but v in the after
  // picture, and green the other way round.
  return makePicture(width, height, [](double u, double v) {
    return Color{0.15 + 0.7 * u, 0.25 + 0.5 * v, 0.8 - 0.3 * u * v, 1.0};
  });
}

Picture afterPicture(int width, int height) {
  return makePicture(width, height, [](double u, double v) {
    return Color{0.9 - 0.6 * v, 0.1 + 0.4 * u, 0.3 + 0.4 * u * v, 1.0};
  });
}

GLuint upload(const Picture& picture) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The default minifying filter wants mipmaps; with only level 0 loaded the texture would be
  // incomplete without this line.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // GL copies the pixels during the call, so the picture may go away afterwards.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, picture.rgba.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

std::vector<uint8_t> readBack(GLuint texture, int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Writes the whole of level 0, whatever its size, so width and height must be those of the
  // texture or the buffer is overrun.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  return pixels;
}

std::vector<uint8_t> render(int width, int height, const std::function<Color(Vec2)>& fn) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Color c = fn({(x + 0.5) / width, (y + 0.5) / height});
      for (int i = 0; i < 4; ++i) out[(static_cast<size_t>(y) * width + x) * 4 + i] = toByte(c[i]);
    }
  }
  return out;
}

Diff compare(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int width) {
  Diff d;
  // Buffers of different size count as the largest error. The position stays -1, which keeps
  // describe from indexing them.
  if (got.size() != want.size()) {
    d.worst = 255.0;
    return d;
  }
  for (size_t i = 0; i < got.size(); ++i) {
    const double e = std::abs(static_cast<double>(got[i]) - static_cast<double>(want[i]));
    // The strict comparison keeps the first of equal errors. With width 16, byte 70 is pixel 17,
    // so x = 1, y = 1 and channel 2.
    if (e > d.worst) {
      d.worst = e;
      const int pixel = static_cast<int>(i / 4);
      d.worstX = pixel % width;
      d.worstY = pixel / width;
      d.worstChannel = static_cast<int>(i % 4);
    }
  }
  return d;
}

// Expects the same buffers and width that compare was given, since it indexes both at the position
// found there.
std::string describe(const Diff& diff, const std::vector<uint8_t>& got,
                     const std::vector<uint8_t>& want, int width) {
  std::ostringstream s;
  s << "worst " << diff.worst << "/255";
  if (diff.worstX >= 0) {
    const size_t at = (static_cast<size_t>(diff.worstY) * width + diff.worstX) * 4;
    s << " at (" << diff.worstX << ", " << diff.worstY << ") channel " << diff.worstChannel
      << ": got " << int(got[at]) << "," << int(got[at + 1]) << "," << int(got[at + 2]) << ","
      << int(got[at + 3]) << " want " << int(want[at]) << "," << int(want[at + 1]) << ","
      << int(want[at + 2]) << "," << int(want[at + 3]);
  }
  return s.str();
}

void LogCapture::send(google::LogSeverity, const char*, const char*, int,
                      const google::LogMessageTime&, const char* message, size_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The text is copied by its length, as the buffer belongs to glog and is only lent for the call.
  lines_.emplace_back(message, length);
}

int LogCapture::count(const std::string& text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  // Counts lines, not occurrences: a line that holds the text twice adds 1.
  for (const auto& line : lines_) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

}  // namespace transition_test
