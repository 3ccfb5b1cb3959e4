/*
 * Delays building an effect's program until the first setOutputSize, since the snippet comes from
 * a pure virtual method that a base constructor can't call. An enable flag, cleared when an image
 * fails to load, reaches the shader as able_next on the next activeProgram.
 */
#include "module/render/filters/tyx_base_effect.h"

#include "helper/tyx_logger.h"
#include "module/render/filters/tyx_base_shader.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_gl_objects.h"

TYXBaseEffect::TYXBaseEffect() { _shaderBuilt = false; }

void TYXBaseEffect::setOutputSize(int width, int height, float viewScaleX, float viewScaleY) {
  TYXBaseFilter::setOutputSize(width, height, viewScaleX, viewScaleY);
  if (_shaderBuilt) return;
  // Set before the build, so a shader that fails is not compiled again on each call; only cleanup
  // permits another try.
  _shaderBuilt = true;
  const std::string fragment = TYXBaseShader::wrapEffect(getEffectShader());
  createProgram(TYXBaseShader::commonVertex(), fragment);
  if (_program != 0) {
    _viewScaleXFsLocation = TYXGLObjects::uniformLocation(_program, "view_scaleX_fs");
    _viewScaleYFsLocation = TYXGLObjects::uniformLocation(_program, "view_scaleY_fs");
    _ableNextLocation = TYXGLObjects::uniformLocation(_program, "able_next");
  }
  // Runs even when no program was built, so overrides must cope with _program being 0.
  initAttributes();
}

void TYXBaseEffect::cleanup() {
  TYXBaseFilter::cleanup();
  _shaderBuilt = false;
}

void TYXBaseEffect::activeProgram() {
  TYXBaseFilter::activeProgram();
  if (_program == 0) return;
  glUniform1f(_ableNextLocation, _isAble ? 1.0f : 0.0f);
}

GLuint TYXBaseEffect::loadImageTexture(const std::string& path, int* width, int* height) {
  // Cleared first so that each early return leaves the effect disabled; endPass sets it again
  // after the draw.
  _isAble = false;
  if (path.empty()) return 0;
  GLuint texture = 0;
  const int32_t result = TYXFilterUtils::decodeImageTexture(path, &texture, width, height);
  if (result != 0) {
    TYX_LOG(4, formatModuleLog("Filter", "loadImageTexture", "loadImageTexture-error-99 back:%d",
                               result));
    return 0;
  }
  _isAble = texture != 0;
  return texture;
}

void TYXBaseEffect::deleteTexture(GLuint* texture) {
  if (texture == nullptr || *texture == 0) return;
  glDeleteTextures(1, texture);
  *texture = 0;
}
