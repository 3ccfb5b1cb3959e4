// Shader effects: a filter whose program is one snippet wrapped by the
// fixed texts, built on the first setOutputSize.
#pragma once

#include <string>

#include "module/render/filters/tyx_base_filter.h"

class TYXBaseEffect : public TYXBaseFilter {
 public:
  TYXBaseEffect();

  // Stores the size; on the first call after construction or cleanup also
  // wraps getEffectShader() into the program and calls initAttributes().
  void setOutputSize(int width, int height, float viewScaleX, float viewScaleY) override;
  // Deletes the program and lets the next setOutputSize build it again.
  void cleanup() override;
  // The base binding, then "able_next" from the enable flag.
  void activeProgram() override;

  // The effect's snippet: "vec4 FUNCNAME(vec2 uv)" reading INPUT(p), its own
  // names prefixed "PREFIX_".
  virtual std::string getEffectShader() = 0;

  // The prefix of the snippet's own uniforms.
  static const char* getPrefix() { return "PREFIX_"; }
  // Decodes an image into a new texture owned by the effect (0 on failure,
  // which disables the effect for the next draw). Out-values may be null.
  GLuint loadImageTexture(const std::string& path, int* width, int* height);
  // Deletes one texture and sets the name to 0.
  static void deleteTexture(GLuint* texture);

 protected:
  bool _shaderBuilt = false;
};
