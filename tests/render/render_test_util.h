// Helpers of the render tests: log capture, texture read-back, pixel checks.
#pragma once

#include <GL/glew.h>
#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "helper/tyx_logger.h"

namespace render_test {

// Engine logging at level 1, so that every debug line is formatted; the
// lines reach the tests' log sinks, only warnings and errors the console.
inline void initTestLogging() {
  initLogger(1, nullptr);
  FLAGS_logtostderr = false;
  for (int severity = google::GLOG_INFO; severity <= google::GLOG_FATAL; ++severity) {
    google::SetLogDestination(severity, "");
  }
  FLAGS_stderrthreshold = google::GLOG_WARNING;
}

// Collects every log line written while it exists.
class LogCapture : public google::LogSink {
 public:
  LogCapture() { google::AddLogSink(this); }
  ~LogCapture() override { google::RemoveLogSink(this); }
  void send(google::LogSeverity, const char*, const char*, int, const google::LogMessageTime&,
            const char* message, size_t length) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace_back(message, length);
  }
  // Number of lines that contain `text`.
  int count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& line : lines_) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  bool contains(const std::string& text) const { return count(text) > 0; }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// RGBA bytes of a texture's level 0, row 0 first as stored (one-channel
// and RGB textures read back with alpha 255).
inline std::vector<uint8_t> readTexture(GLuint texture, int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return pixels;
}

// RGBA bytes of a texture read through a framebuffer of its own, row 0 first;
// the draw leaves framebuffer 0 bound and the texture units as they were.
inline std::vector<uint8_t> readTextureThroughFramebuffer(GLuint texture, int width, int height) {
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  return out;
}

// A picture with a different value in most pixels and channels. With four
// channels, `alpha` above 0 sets every alpha, 0 asks for a varying alpha and
// -1 leaves alpha to the same formula as the other channels.
inline std::vector<uint8_t> pattern(int w, int h, int channels, int seed, int alpha = -1) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * channels);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<uint8_t>((i * 37 + static_cast<size_t>(seed) * 11 + (i / 7) * 5) % 256);
    if (alpha >= 0 && channels == 4 && i % 4 == 3) {
      out[i] =
          alpha != 0 ? static_cast<uint8_t>(alpha) : static_cast<uint8_t>(60 + (i / 4 * 13) % 196);
    }
  }
  return out;
}

// Size of level 0 of a texture.
inline void textureSize(GLuint texture, int* width, int* height) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, height);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Worst channel difference in 1/255 units and the pixel where it occurs.
struct PixelDiff {
  double worst = 0.0;
  double rms = 0.0;
  int worstIndex = -1;
};

inline PixelDiff compareRgba(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  PixelDiff d;
  double sum = 0.0;
  const size_t n = std::min(got.size(), want.size());
  for (size_t i = 0; i < n; ++i) {
    const double e = static_cast<double>(got[i]) - static_cast<double>(want[i]);
    sum += e * e;
    if (std::abs(e) > d.worst) {
      d.worst = std::abs(e);
      d.worstIndex = static_cast<int>(i / 4);
    }
  }
  d.rms = n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
  if (got.size() != want.size()) d.worst = 255.0;
  return d;
}

}  // namespace render_test

// The movit-style check: worst pixel within 1.5/255, RMS within 0.2/255.
#define EXPECT_PICTURE_NEAR(got, want)                                            \
  do {                                                                            \
    const render_test::PixelDiff diff_ = render_test::compareRgba((got), (want)); \
    EXPECT_LE(diff_.worst, 1.5) << "worst pixel " << diff_.worstIndex;            \
    EXPECT_LE(diff_.rms, 0.2) << "rms";                                           \
  } while (0)
