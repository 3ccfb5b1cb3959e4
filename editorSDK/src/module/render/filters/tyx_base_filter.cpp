/*
 * Provides the steps a filter shares: obtaining a program, binding a pooled target, drawing the
 * quad and ending the pass. The usual order is createProgram, setOutputSize, activeProgram, the
 * filter's own uniforms and textures, then draw, which returns the target's texture. textureIndex
 * restarts at 0 with each bound target and hands out texture units as inputs are bound. A _program
 * of 0 makes the binding and drawing steps return early.
 */
#include "module/render/filters/tyx_base_filter.h"

#include <algorithm>

#include "helper/tyx_logger.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_gl_objects.h"

namespace {

// Triangle strip over the whole target; texture v grows downwards.
const GLfloat kQuadPositions[8] = {1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, -1.0f, -1.0f};
// Pairs with the positions by index: the top right corner (1, 1) gets (1, 0) and the bottom left
// (-1, -1) gets (0, 1). The two arrays must keep the same order.
const GLfloat kQuadTexCoords[8] = {1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

GLuint makeBuffer(const GLfloat* data) {
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, 8 * sizeof(GLfloat), data, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return buffer;
}

}  // namespace

TYXBaseFilter::TYXBaseFilter() = default;

TYXBaseFilter::~TYXBaseFilter() {
  TYX_LOG(1, formatModuleLog("Filter", "~TYXBaseFilter", "~TYXBaseFilter %p",
                             static_cast<void*>(this)));
  // A cleanup override in a derived class is not reached from here, as that part of the object is
  // already gone; derived classes free what they own in their own destructors.
  TYXBaseFilter::cleanup();
}

void TYXBaseFilter::setOutputSize(int width, int height, float viewScaleX, float viewScaleY) {
  _outputWidth = width;
  _outputHeight = height;
  _viewScaleX = viewScaleX;
  _viewScaleY = viewScaleY;
}

void TYXBaseFilter::reSetParameter() {}

void TYXBaseFilter::setRenderRectInfo(float, float, float, float, float) {}

void TYXBaseFilter::cleanup() {
  TYXGLObjects::releaseProgram(_program);
  // Zeroing the name makes later binds and draws take their early return instead of using a
  // released program.
  _program = 0;
}

// Overwrites _program without giving the old one back, so cleanup has to come before a second call
// on the same filter.
void TYXBaseFilter::createProgram(const std::string& vertexText, const std::string& fragmentText) {
  _program = TYXGLObjects::acquireProgram(vertexText, fragmentText, "TYXBaseFilter");
  if (_program == 0) {
    TYX_LOG(4, formatModuleLog("Filter", "createProgram", "error, program <= 0"));
    return;
  }
  lookUpBaseLocations();
  createSharedBuffers();
  _positionBuffer = sharedPositionBuffer();
  _texCoordBuffer = sharedTexCoordBuffer();
}

void TYXBaseFilter::lookUpBaseLocations() {
  _positionLocation = TYXGLObjects::attribLocation(_program, "v3Position");
  _texCoordLocation = TYXGLObjects::attribLocation(_program, "inUV");
  _isDrawOnFboVsLocation = TYXGLObjects::uniformLocation(_program, "is_draw_on_fbo_vs");
  _isDrawOnFboFsLocation = TYXGLObjects::uniformLocation(_program, "is_draw_on_fbo_fs");
  _viewScaleXVsLocation = TYXGLObjects::uniformLocation(_program, "view_scaleX_vs");
  _viewScaleYVsLocation = TYXGLObjects::uniformLocation(_program, "view_scaleY_vs");
  _commonBgTextureLocation = TYXGLObjects::uniformLocation(_program, "common_bg_texture");
}

void TYXBaseFilter::activeProgram() {
  if (_program == 0) {
    TYX_LOG(4, formatModuleLog("Filter", "activeProgram", "error, program is not exist"));
    return;
  }
  bindUnclearedTarget();
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // Pooled framebuffers have no depth buffer: clearing colour is all.
  glClear(GL_COLOR_BUFFER_BIT);
}

// Leaves the target's content as it is: the caller must clear it, as activeProgram does, or cover
// each pixel. The program is put in use here, so a filter's uniforms can only be set afterwards.
bool TYXBaseFilter::bindUnclearedTarget() {
  if (_program == 0) return false;
  textureIndex = 0;
  createSelfFBO();
  _fboTexture = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, _outputWidth, _outputHeight);
  TYXFilterUtils::selfViewport(0, 0, _outputWidth, _outputHeight);
  glUseProgram(_program);
  return true;
}

GLuint TYXBaseFilter::draw(GLuint inputTexture) {
  // Without a program nothing was bound: the caller skips this filter
  // rather than taking an earlier draw's picture.
  if (_program == 0) {
    _isAble = true;
    return 0;
  }
  // With 0 the filter has bound its inputs itself. Otherwise the active unit is read before
  // useCurTextureIndexAndNext advances the index, so texture and sampler agree on the unit.
  if (inputTexture != 0) {
    glActiveTexture(getCurTextureIndexValue());
    TYXFilterUtils::setFboStateOfTexture(inputTexture, FboRecord::kInput);
    glBindTexture(GL_TEXTURE_2D, inputTexture);
    glUniform1i(_commonBgTextureLocation, useCurTextureIndexAndNext());
  }
  glBindBuffer(GL_ARRAY_BUFFER, _positionBuffer);
  glEnableVertexAttribArray(_positionLocation);
  glVertexAttribPointer(_positionLocation, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, _texCoordBuffer);
  glEnableVertexAttribArray(_texCoordLocation);
  glVertexAttribPointer(_texCoordLocation, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glUniform1i(_isDrawOnFboVsLocation, 1);
  glUniform1i(_isDrawOnFboFsLocation, 1);
  float sx = _viewScaleX;
  float sy = _viewScaleY;
  // The quad may shrink but not outgrow the target: scales of 2 and 1 become 1 and 0.5, keeping
  // their ratio, while 0.5 and 0.8 pass unchanged. The fragment shader receives the unreduced
  // values below.
  if (sx > 1.0f || sy > 1.0f) {
    const float larger = std::max(sx, sy);
    sx /= larger;
    sy /= larger;
  }
  glUniform1f(_viewScaleXVsLocation, sx);
  glUniform1f(_viewScaleYVsLocation, sy);
  if (_viewScaleXFsLocation >= 0) glUniform1f(_viewScaleXFsLocation, _viewScaleX);
  if (_viewScaleYFsLocation >= 0) glUniform1f(_viewScaleYFsLocation, _viewScaleY);
  return draw_finish();
}

GLuint TYXBaseFilter::draw_finish() {
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  return endPass();
}

// Passes end here. Input records are freed only now that the draw has been issued, and _isAble
// returns to true, so a disabled effect is off for one draw only. _keepTargetBound leaves the
// framebuffer bound for further drawing.
GLuint TYXBaseFilter::endPass() {
  glBindTexture(GL_TEXTURE_2D, 0);
  if (!_keepTargetBound) glBindFramebuffer(GL_FRAMEBUFFER, 0);
  TYXFilterUtils::freeFboRecords(FboRecord::kInput);
  _isAble = true;
  if (_fboTexture == 0) {
    TYX_LOG(4, formatModuleLog("Render", "draw_finish", " _fboTexture:%d", _fboTexture));
  }
  return _fboTexture;
}

void TYXBaseFilter::setPlayTimeData(int32_t playTime, int32_t startTime, int32_t endTime) {
  _playTime = playTime;
  _startTime = startTime;
  _endTime = endTime;
}

// A positive period takes precedence and makes the progress repeat: 2500 ms after the start with a
// period of 1000 gives 500 / 1000 = 0.5. Otherwise it is the elapsed share of the duration, not
// clamped: a time before the start gives a negative value, one past the end more than 1. An empty
// duration gives 0 rather than a division by zero.
float TYXBaseFilter::getProgress() const {
  const int32_t elapsed = _playTime - _startTime;
  const int32_t duration = _endTime - _startTime;
  if (_period > 0) return static_cast<float>(elapsed % _period) / static_cast<float>(_period);
  if (duration == 0) return 0.0f;
  return static_cast<float>(elapsed) / static_cast<float>(duration);
}

void TYXBaseFilter::setBgColor(float r, float g, float b, float a) {
  _bgColor[0] = r;
  _bgColor[1] = g;
  _bgColor[2] = b;
  _bgColor[3] = a;
}

void TYXBaseFilter::setAnimaBgInfo(GLuint texture, float scaleX, float scaleY) {
  _imageBgTex = texture;
  _jsonScaleX = scaleX;
  _jsonScaleY = scaleY;
}

GLenum TYXBaseFilter::getCurTextureIndexValue() const {
  return static_cast<GLenum>(GL_TEXTURE0 + textureIndex);
}

GLint TYXBaseFilter::useCurTextureIndexAndNext() { return textureIndex++; }

// Only logs a bad size; the pooled target is requested by the caller either way.
void TYXBaseFilter::createSelfFBO() {
  if (_outputWidth <= 0 || _outputHeight <= 0) {
    TYX_LOG(4, formatModuleLog("Filter", "createSelfFBO", "error, output size <= 0"));
  }
}

// Each buffer is made only if it is missing, so every filter can call this and all of them draw
// from the same two. Returns false if either is still 0.
bool TYXBaseFilter::createSharedBuffers() {
  using TYXGLObjects::Shared;
  if (sharedPositionBuffer() == 0) {
    TYXGLObjects::keepShared(Shared::kQuadPositions, makeBuffer(kQuadPositions));
  }
  if (sharedTexCoordBuffer() == 0) {
    TYXGLObjects::keepShared(Shared::kQuadTexCoords, makeBuffer(kQuadTexCoords));
  }
  return sharedPositionBuffer() != 0 && sharedTexCoordBuffer() != 0;
}

GLuint TYXBaseFilter::sharedPositionBuffer() {
  return TYXGLObjects::shared(TYXGLObjects::Shared::kQuadPositions);
}

GLuint TYXBaseFilter::sharedTexCoordBuffer() {
  return TYXGLObjects::shared(TYXGLObjects::Shared::kQuadTexCoords);
}

// Filters copied these names in createProgram, so this belongs after their last draw; a filter
// picks up new buffers only through another createProgram.
void TYXBaseFilter::deleteSharedBuffers() {
  TYXGLObjects::deleteShared(TYXGLObjects::Shared::kQuadPositions);
  TYXGLObjects::deleteShared(TYXGLObjects::Shared::kQuadTexCoords);
}
