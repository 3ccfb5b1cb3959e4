// Pictures, GL upload and read-back, and the comparison of the transition
// tests; a CPU sampler that filters as GL_LINEAR with clamp-to-edge does.
#pragma once

#include <GL/glew.h>
#include <glog/logging.h>

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "module/render/filters/tyx_filter_utils.h"

namespace transition_test {

using Color = std::array<double, 4>;

struct Vec2 {
  double x;
  double y;
};

// An RGBA picture, row 0 first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  Color texel(int x, int y) const;
  // GL_LINEAR with clamp-to-edge at texture coordinate (s, t).
  Color sample(Vec2 at) const;
  // The snippets' INPUT: transparent outside [0, 1], else sample().
  Color input(Vec2 at) const;
};

// A picture whose colour at the pixel centre (u, v) is fn(u, v), 0..1.
Picture makePicture(int width, int height, const std::function<Color(double, double)>& fn);
// The test's before and after pictures: smooth, opaque and unlike each other.
Picture beforePicture(int width, int height);
Picture afterPicture(int width, int height);

// A new RGBA texture of the picture (clamp-to-edge, linear); caller deletes it.
GLuint upload(const Picture& picture);
// RGBA bytes of a texture, row 0 first.
std::vector<uint8_t> readBack(GLuint texture, int width, int height);

// A reference computed per output pixel at its centre (u, v), clamped and
// rounded to bytes as the framebuffer stores it.
std::vector<uint8_t> render(int width, int height, const std::function<Color(Vec2)>& fn);

struct Diff {
  double worst = 0.0;  // in 1/255
  int worstX = -1;
  int worstY = -1;
  int worstChannel = -1;
};
Diff compare(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int width);
std::string describe(const Diff& diff, const std::vector<uint8_t>& got,
                     const std::vector<uint8_t>& want, int width);

// A test (`Base`: ::testing::Test or a TestWithParam) that draws between
// the before and after pictures of its size: both pictures and their
// textures are made before each test (the framebuffer pool's records freed)
// and the textures deleted after it.
template <typename Base>
class TwoPictureTest : public Base {
 protected:
  TwoPictureTest(int width, int height) : width_(width), height_(height) {}
  void SetUp() override {
    before_ = beforePicture(width_, height_);
    after_ = afterPicture(width_, height_);
    beforeTexture_ = upload(before_);
    afterTexture_ = upload(after_);
    TYXFilterUtils::freeFboRecords();
  }
  void TearDown() override {
    glDeleteTextures(1, &beforeTexture_);
    glDeleteTextures(1, &afterTexture_);
  }

  const int width_;
  const int height_;
  Picture before_, after_;
  GLuint beforeTexture_ = 0;
  GLuint afterTexture_ = 0;
};

// Collects the log lines written while it exists.
class LogCapture : public google::LogSink {
 public:
  LogCapture() { google::AddLogSink(this); }
  ~LogCapture() override { google::RemoveLogSink(this); }
  void send(google::LogSeverity, const char*, const char*, int, const google::LogMessageTime&,
            const char* message, size_t length) override;
  int count(const std::string& text) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace transition_test
