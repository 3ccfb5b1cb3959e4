// Helpers of the pool tests: small pictures with a CPU sampler that follows
// the GL rules, and one draw of a member through the filter protocol.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/tyx_effect.h"
#include "module/render/filters/pool/tyx_effect_pool.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "render_test_util.h"

namespace pool_test {

// The fixture of the pool tests: the framebuffer pool recycled before and
// after each test, so that no test sees another's pictures.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override { TYXFilterUtils::recycleFboUintList(); }
  void TearDown() override { TYXFilterUtils::recycleFboUintList(); }
};

struct Px {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};
inline Px operator+(Px x, Px y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
inline Px operator*(Px x, float k) { return {x.r * k, x.g * k, x.b * k, x.a * k}; }
inline Px mix(Px x, Px y, float t) { return x * (1.0f - t) + y * t; }

// GLSL's fract and mod.
inline float fract(float x) { return x - std::floor(x); }
inline float mod(float x, float y) { return x - y * std::floor(x / y); }
inline float clamp01(float x) { return std::min(1.0f, std::max(0.0f, x)); }
inline float clampf(float x, float lo, float hi) { return std::min(hi, std::max(lo, x)); }
inline float lerp(float a, float b, float t) { return a + t * (b - a); }
// GLSL's smoothstep for edge0 < edge1.
inline float smoothstep(float e0, float e1, float x) {
  const float t = clampf((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// An RGBA8 picture, row 0 first; v grows with the row index.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  Px texel(int x, int y) const {
    x = std::min(width - 1, std::max(0, x));
    y = std::min(height - 1, std::max(0, y));
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
  }
  // Linear filtering with clamp-to-edge, as the uploaded textures sample.
  Px sample(float u, float v) const {
    const float x = u * width - 0.5f;
    const float y = v * height - 0.5f;
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0;
    const float fy = y - y0;
    const Px top = mix(texel(x0, y0), texel(x0 + 1, y0), fx);
    const Px bottom = mix(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), fx);
    return mix(top, bottom, fy);
  }
  // The snippets' INPUT: transparent black outside 0..1.
  Px input(float u, float v) const {
    if (u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f) return {};
    return sample(u, v);
  }
};

// A picture whose channels vary smoothly along x, y and both.
inline Picture gradient(int width, int height, bool opaque = true) {
  Picture p{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float fx = width > 1 ? static_cast<float>(x) / (width - 1) : 0.0f;
      const float fy = height > 1 ? static_cast<float>(y) / (height - 1) : 0.0f;
      p.rgba.push_back(static_cast<uint8_t>(std::lround(30 + 200 * fx)));
      p.rgba.push_back(static_cast<uint8_t>(std::lround(220 - 180 * fy)));
      p.rgba.push_back(static_cast<uint8_t>(std::lround(60 + 90 * fx + 90 * fy)));
      p.rgba.push_back(opaque ? 255 : static_cast<uint8_t>(std::lround(255 - 100 * fx)));
    }
  }
  return p;
}

// The expected output: `f` at every pixel centre, stored as RGBA8.
inline std::vector<uint8_t> reference(int width, int height,
                                      const std::function<Px(float, float)>& f) {
  std::vector<uint8_t> out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Px c = f((x + 0.5f) / width, (y + 0.5f) / height);
      for (float ch : {c.r, c.g, c.b, c.a}) {
        out.push_back(static_cast<uint8_t>(std::lround(clamp01(ch) * 255.0f)));
      }
    }
  }
  return out;
}

// Writes an opaque PPM of `p` under the build folder; returns its path. The
// test cases run as parallel processes that may write the same name: each
// writes a file of its own and renames it into place.
inline std::string writePpm(const std::string& name, const Picture& p) {
  const std::string dir = std::string(TYX_BIN_DIR) + "/pool_work";
  ::mkdir(dir.c_str(), 0755);
  const std::string path = dir + "/" + name;
  const std::string part = path + "." + std::to_string(::getpid()) + ".part";
  FILE* f = std::fopen(part.c_str(), "wb");
  if (f == nullptr) return path;
  std::fprintf(f, "P6\n%d %d\n255\n", p.width, p.height);
  for (size_t i = 0; i < p.rgba.size(); i += 4) std::fwrite(&p.rgba[i], 1, 3, f);
  std::fclose(f);
  std::rename(part.c_str(), path.c_str());
  return path;
}

// A picture of one opaque colour.
inline Picture flat(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  Picture p{width, height, {}};
  for (int i = 0; i < width * height; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, a});
  return p;
}

using Params = std::vector<std::pair<std::string, std::string>>;

inline std::unique_ptr<TYXEffectParams> makeParams(const Params& params) {
  auto set = std::make_unique<TYXEffectParams>();
  for (const auto& kv : params) set->setParam(kv.first.c_str(), kv.second.c_str());
  return set;
}

// A member created by its factory name, drawn one frame at a time over
// pictures of one size; the effect's span starts at 0.
class MemberRun {
 public:
  explicit MemberRun(const char* name) : effect_(EffectPoolStream::createPoolEffect(name)) {}
  ~MemberRun() {
    if (effect_ != nullptr) effect_->cleanup();
    delete effect_;
    if (input_ != 0) glDeleteTextures(1, &input_);
  }
  MemberRun(const MemberRun&) = delete;
  MemberRun& operator=(const MemberRun&) = delete;

  TYXBaseEffect* effect() const { return effect_; }

  // Prepares and draws one frame at `playTime`; `params` null hands the
  // effect no parameter set. Returns the output read back.
  std::vector<uint8_t> draw(const Picture& in, int playTime, const Params* params) {
    std::vector<uint8_t> none;
    if (effect_ == nullptr) return none;
    if (input_ != 0) glDeleteTextures(1, &input_);
    input_ = TYXFilterUtils::loadImageTextureFromRgba(in.rgba.data(), in.width, in.height);
    effect_->setPlayTimeData(playTime, 0, 600000);
    if (params != nullptr) {
      std::unique_ptr<TYXEffectParams> set = makeParams(*params);
      effect_->processParams(set.get(), nullptr, 1.0f, 0);
    } else {
      effect_->processParams(nullptr, nullptr, 1.0f, 0);
    }
    effect_->setOutputSize(in.width, in.height, 1.0f, 1.0f);
    effect_->activeProgram();
    effect_->setAttributesValue();
    output_ = effect_->draw(input_);
    if (output_ == 0) return none;
    std::vector<uint8_t> pixels = render_test::readTexture(output_, in.width, in.height);
    TYXFilterUtils::freeFboRecords();
    return pixels;
  }

  GLuint lastOutput() const { return output_; }

 private:
  TYXBaseEffect* effect_;
  GLuint input_ = 0;
  GLuint output_ = 0;
};

// Ways of GLSL's mod(x, y) = x - y * floor(x / y) that a shader compiler
// may take: by the quotient or by the reciprocal, with the last product and
// difference rounded apart or fused.
inline float modQuotient(float x, float y) { return x - y * std::floor(x / y); }
inline float modReciprocal(float x, float y) { return x - y * std::floor(x * (1.0f / y)); }
inline float modQuotientFused(float x, float y) { return std::fma(-y, std::floor(x / y), x); }
inline float modReciprocalFused(float x, float y) {
  return std::fma(-y, std::floor(x * (1.0f / y)), x);
}
using ModFunction = float (*)(float, float);
inline const std::vector<ModFunction>& modVariants() {
  static const std::vector<ModFunction> all = {&modQuotient, &modReciprocal, &modQuotientFused,
                                               &modReciprocalFused};
  return all;
}

inline float grain(float a, float b, float progress, float (*m)(float, float)) {
  const float x = (a + 4) * (b + 4) * ((m(progress, 100) + 3) * 10);
  return m((m(x, 13) + 1) * (m(x, 123) + 1), 0.01f) - 0.005f;
}

// Worst channel error when each pixel may match any of several references:
// the grain's modulo can land on either side of a step.
inline double worstOfBest(const std::vector<uint8_t>& got,
                          const std::vector<std::vector<uint8_t>>& refs, size_t* where) {
  double worst = 0;
  for (size_t px = 0; px < got.size() / 4; ++px) {
    double best = 1e9;
    for (const auto& ref : refs) {
      double e = 0;
      for (size_t ch = 0; ch < 4; ++ch) {
        e = std::max(e, std::abs(static_cast<double>(got[px * 4 + ch]) - ref[px * 4 + ch]));
      }
      best = std::min(best, e);
    }
    if (best > worst) worst = best, *where = px;
  }
  return worst;
}

// Progress of a member at `playTime` in a span starting at 0.
inline float progressAt(int playTime, int period) {
  return static_cast<float>(playTime % period) / static_cast<float>(period);
}

// Worst channel error against the reference within `tolerance` (1/255 units).
inline void expectNear(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                       double tolerance, const std::string& label) {
  const render_test::PixelDiff d = render_test::compareRgba(got, want);
  EXPECT_LE(d.worst, tolerance) << label << ": worst pixel " << d.worstIndex;
}

}  // namespace pool_test
