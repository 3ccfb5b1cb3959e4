// Root of every full-screen GPU pass: its program, the shared quad, its
// timing and the draw protocol that returns a pooled framebuffer's texture.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>

class TYXEffectParams;

class TYXBaseFilter {
 public:
  TYXBaseFilter();
  // Ends its use of the GL program only (not a subclass's textures; see
  // cleanup).
  virtual ~TYXBaseFilter();

  TYXBaseFilter(const TYXBaseFilter&) = delete;
  TYXBaseFilter& operator=(const TYXBaseFilter&) = delete;

  // Called once the program exists: looks up the subclass's uniforms.
  virtual void initAttributes() = 0;
  // Called after activeProgram every draw: uploads this frame's uniforms and
  // binds the subclass's own textures (before the input's unit).
  virtual void setAttributesValue() = 0;
  // Called before every draw: the framebuffer size and the view scale.
  virtual void setOutputSize(int width, int height, float viewScaleX, float viewScaleY);
  // Resets a subclass's parameters; nothing in the base.
  virtual void reSetParameter();
  // The rectangle the clip is drawn in (centre, scale, degrees); nothing in
  // the base.
  virtual void setRenderRectInfo(float translationX, float translationY, float scaleX, float scaleY,
                                 float rotation);
  // Called when the effect is prepared for a frame with the parameter sets
  // around the frame time; either may be null. The sets stay the caller's.
  virtual void processParams(TYXEffectParams* current, TYXEffectParams* next, float weight,
                             int nextValue) = 0;
  // Releases GL objects; the owner calls it before deleting the filter.
  virtual void cleanup();
  // Takes `_program` (0 on failure) from the programs shared between filters
  // of the same texts, and makes the shared quad buffers. The program's
  // uniforms are the filter's only while it draws: set them every draw.
  virtual void createProgram(const std::string& vertexText, const std::string& fragmentText);
  // Binds a free pooled framebuffer of the output size, clears it and uses
  // the program; binds nothing when there is no program.
  virtual void activeProgram();
  // activeProgram without the clear, for a pass that clears its target
  // itself; false (nothing bound) without a program.
  bool bindUnclearedTarget();
  // Draws the quad over `inputTexture` (0: no input). Returns the pooled
  // colour texture drawn into (owned by the pool), or 0 when the filter has
  // no program; the caller then skips this filter.
  virtual GLuint draw(GLuint inputTexture);
  // True when the last draw gave every pixel the alpha its input had at the
  // same pixel, so that an opaque input stays opaque.
  virtual bool keptInputAlpha() const { return false; }

  void setId(int32_t id) { _id = id; }
  int32_t getId() const { return _id; }
  int32_t getLevel() const { return _level; }
  int32_t getOutputWidth() const { return _outputWidth; }
  int32_t getOutputHeight() const { return _outputHeight; }
  void setPeriod(int32_t ms) { _period = ms; }
  int32_t getPeriod() const { return _period; }
  // Stores the frame time and the effect's span (ms); the frame time first.
  void setPlayTimeData(int32_t playTime, int32_t startTime, int32_t endTime);
  int32_t getDuration() const { return _endTime - _startTime; }
  int32_t getElapsed() const { return _playTime - _startTime; }
  // Looped (period > 0) or linear progress through the span, not clamped.
  float getProgress() const;
  void setBgColor(float r, float g, float b, float a);
  void setBgType(int32_t type) { _bgType = type; }
  // Background picture (not owned) and JSON scale of keyframe-animation effects.
  void setAnimaBgInfo(GLuint texture, float scaleX, float scaleY);
  void setAble(bool flag) { _isAble = flag; }
  bool isAble() const { return _isAble; }
  GLuint getProgram() const { return _program; }
  bool isJsonAnima() const { return _jsonAnima; }
  bool needRectInfo() const { return _needRectInfo; }
  // GL_TEXTURE0 + the next free unit, without advancing.
  GLenum getCurTextureIndexValue() const;
  // The next free unit as a plain number; advances the counter.
  GLint useCurTextureIndexAndNext();
  // Logs a non-positive output size; creates nothing.
  void createSelfFBO();
  // The common tail of every draw; returns `_fboTexture`.
  GLuint draw_finish();
  // draw_finish after its draw call: unbinds, frees the pool's input
  // records; returns `_fboTexture`.
  GLuint endPass();

  // Makes whichever of the current context's quad buffers is absent; every
  // built program calls it. True when both exist. TYXGLObjects owns them.
  static bool createSharedBuffers();
  // The current context's quad buffers; 0 until created.
  static GLuint sharedPositionBuffer();
  static GLuint sharedTexCoordBuffer();
  // Deletes the current context's quad buffers (also done by
  // TYXFilterUtils::recycleFboUintList).
  static void deleteSharedBuffers();

 protected:
  // The locations the base draw uses, of `_program`.
  void lookUpBaseLocations();

  bool _jsonAnima = false;
  bool _needRectInfo = false;
  int32_t _id = -1;
  int32_t _level = 0;
  int32_t _outputWidth = 0;
  int32_t _outputHeight = 0;
  int32_t _period = 0;
  float _viewScaleX = 0.0f;
  float _viewScaleY = 0.0f;
  GLuint _fboTexture = 0;
  GLuint _positionBuffer = 0;
  GLuint _texCoordBuffer = 0;
  int32_t _startTime = 0;
  int32_t _endTime = 0;
  int32_t _playTime = 0;
  GLint _isDrawOnFboVsLocation = -1;
  GLint _isDrawOnFboFsLocation = -1;
  GLint _positionLocation = -1;
  GLint _texCoordLocation = -1;
  GLint _commonBgTextureLocation = -1;
  GLuint _program = 0;
  int32_t textureIndex = 0;
  float _bgColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  GLint _viewScaleXVsLocation = -1;
  GLint _viewScaleYVsLocation = -1;
  // Looked up by effects only; -1 elsewhere so that draw skips them.
  GLint _viewScaleXFsLocation = -1;
  GLint _viewScaleYFsLocation = -1;
  GLint _ableNextLocation = -1;
  bool _isAble = true;
  int32_t _bgType = 1;
  GLuint _imageBgTex = 0;
  float _jsonScaleX = 0.0f;
  float _jsonScaleY = 0.0f;
  // draw_finish leaves the target bound: a software rasterizer ends its
  // scene at every change of framebuffer, and the next pass draws into the
  // same one.
  bool _keepTargetBound = false;
};
