// Small effects for the tests: a snippet given as text, counters of the
// calls the base makes.
#pragma once

#include <string>
#include <vector>

#include "module/render/filters/tyx_base_effect.h"

namespace render_test {

class SnippetEffect : public TYXBaseEffect {
 public:
  explicit SnippetEffect(std::string snippet, int id = -1) : snippet_(std::move(snippet)) {
    setId(id);
  }
  void initAttributes() override { ++initCalls; }
  void setAttributesValue() override { ++attributeCalls; }
  void processParams(TYXEffectParams*, TYXEffectParams*, float, int) override {}
  std::string getEffectShader() override {
    ++shaderCalls;
    return snippet_;
  }
  void setJsonAnima(bool on) { _jsonAnima = on; }
  GLuint imageBgTex() const { return _imageBgTex; }
  float jsonScaleX() const { return _jsonScaleX; }
  float jsonScaleY() const { return _jsonScaleY; }

  int initCalls = 0;
  int attributeCalls = 0;
  int shaderCalls = 0;

 private:
  std::string snippet_;
};

// A constant colour, whatever the input.
inline std::string solidSnippet(float r, float g, float b, float a) {
  return "vec4 FUNCNAME(vec2 uv) { return vec4(" + std::to_string(r) + ", " + std::to_string(g) +
         ", " + std::to_string(b) + ", " + std::to_string(a) + "); }\n";
}

}  // namespace render_test
