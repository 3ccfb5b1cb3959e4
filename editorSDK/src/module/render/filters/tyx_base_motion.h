// Motion hosts: draw one layer of a group as a textured quad with their own
// program and a model-view-projection matrix, into the group's framebuffer.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <vector>

struct TYXTextureHolder;

// 4x4 matrices, 16 floats column-major for column vectors; each operation
// but ortho and multiply changes m in place as m = m * T.
void matrixIdentity(float* m);
void matrixTranslate(float* m, float x, float y, float z);
void matrixScale(float* m, float x, float y, float z);
// Rotation by `degrees` about (x, y, z), as the classic glRotate.
void matrixRotate(float* m, float degrees, float x, float y, float z);
// Overwrites m with the orthographic projection.
void matrixOrtho(float* m, float left, float right, float bottom, float top, float nearZ,
                 float farZ);
// out = a * b; out may be a or b.
void matrixMultiply(float* out, const float* a, const float* b);

class TYXBaseMotion {
 public:
  // How the picture is bound: three YUV 4:2:0 planes, one BGRA or one RGBA texture.
  enum TextureKind : int32_t { kTextureYuv = 0, kTextureBgra = 1, kTextureRgba = 3 };

  // A host for `motionType` with the default placement and motion span.
  explicit TYXBaseMotion(int32_t motionType);
  // Ends its use of the shared program and deletes the buffers (context
  // current).
  virtual ~TYXBaseMotion();

  TYXBaseMotion(const TYXBaseMotion&) = delete;
  TYXBaseMotion& operator=(const TYXBaseMotion&) = delete;

  // The host's vertex snippet "void FUNCNAME(vec3 v3Position,vec2 inUV)".
  virtual std::string GetVertexShader() = 0;
  // The host's fragment snippet "vec4 FUNCNAME(vec2 tc, vec4 outColor)".
  virtual std::string GetFragmentShader() = 0;
  // Builds the program around the snippets for the current texture kind.
  virtual void LoadShader();
  // Called every frame before the draw: builds the program once and creates
  // and fills the buffers that do not exist yet.
  virtual void CreateProgram();
  // Rebuilds the model-view-projection matrix from the placement.
  virtual void UpdateMatrix();
  // Uses the program and binds the picture and the per-draw uniforms.
  virtual void bindInputTextures();
  // Draws the quad into the bound framebuffer; nothing when disabled or
  // without a program.
  virtual void Draw();
  // Called after the draw; nothing in the base.
  virtual void AfterDraw() {}
  // The layer's bend, for hosts that bend their picture; ignored here.
  virtual void setBendAmount(float amount) { (void)amount; }
  // The loop description of sticker hosts; ignored here.
  virtual void setLoopText(const std::string& text) { (void)text; }

  // Stores the group's size and view scale; a change rebuilds the matrix.
  void setOutputSize(int width, int height, float viewScaleX, float viewScaleY);
  // Placement: a changed value (NaN counts as changed) rebuilds the matrix.
  void setRotation(float degrees);
  void setCenter(float x, float y);
  void setScale(float x, float y);
  void setMirror(bool x, bool y);
  // Takes the layer's motion span {duration, begin, end (ms), speed level};
  // a null record leaves the span as it is.
  void setMotionData(bool changed, const int32_t* timeRecord, int32_t id, float wholeAlpha,
                     bool packedAlpha);
  // The picture from a texture record (YUV, BGRA or RGBA); other formats change nothing.
  void setTextureRecord(const TYXTextureHolder* record);
  // The picture as one RGBA texture (not owned).
  void setTexture(GLuint texture);
  // frame index = t (frame time / 40) - begin frame.
  void setFrameTime(int32_t t);

  // Default geometry: one quad over -1..1 with coordinates (0, 0) at V1.
  void initVertices();
  void initIndices();
  void initTexCoords();
  void initColors();

  int32_t layerId() const { return m_layerId; }
  int32_t motionType() const { return m_motionType; }
  bool isEnabled() const { return m_enabled; }
  void setEnabled(bool enabled) { m_enabled = enabled; }
  GLuint program() const { return m_program; }
  int32_t textureKind() const { return m_textureKind; }
  GLuint texture() const { return m_textures[0]; }
  const GLuint* textures() const { return m_textures; }
  bool packedAlpha() const { return m_packedAlpha; }
  float wholeAlpha() const { return m_wholeAlpha; }
  int32_t durationFrames() const { return m_durationFrames; }
  int32_t beginFrame() const { return m_beginFrame; }
  int32_t endFrame() const { return m_endFrame; }
  int32_t speedLevel() const { return m_speedLevel; }
  int32_t delayFrames() const { return m_delayFrames; }
  int32_t frameIndex() const { return m_frameIndex; }
  bool motionDataChanged() const { return m_motionDataChanged; }
  bool matrixChanged() const { return m_matrixChanged; }
  const float* mvpMatrix() const { return m_mvpMatrix; }
  const float* modelMatrix() const { return m_modelMatrix; }
  const float* onePixel() const { return m_onePixel; }
  void setMatrixMode(int32_t mode) { m_matrixMode = mode; }
  void setMotionTransform(float translateX, float translateY, float rotateZ, float scaleX,
                          float scaleY);

 protected:
  // Binds `buffer` to attribute `location` (skipped when the program has no
  // such attribute).
  static void bindAttribute(GLint location, GLuint buffer, GLint components);
  static void disableAttribute(GLint location);
  // The span in 40 ms frames from {duration, begin, end (ms), speed level}.
  void setMotionSpan(const int32_t* timeRecord);
  // Creates `buffer` when absent and fills it with `bytes` of `data`.
  static void fillBuffer(GLuint* buffer, GLenum target, const void* data, size_t bytes,
                         GLenum usage);
  // Binds the per-draw state shared by the single quad and the glyph quads:
  // the matrix, positions, coordinates, indices, colours, one-pixel, alpha.
  void bindQuadState();
  void unbindQuadState();

  int32_t m_layerId = -1;
  bool m_enabled = true;
  bool m_programLoaded = false;
  int32_t m_outputWidth = 0;
  int32_t m_outputHeight = 0;
  float m_viewScaleX = 0.0f;
  float m_viewScaleY = 0.0f;
  int32_t m_textureIndex = 0;
  int32_t m_textureKind = kTextureRgba;
  GLuint m_program = 0;
  GLuint m_textures[3] = {0, 0, 0};
  bool m_packedAlpha = false;
  GLint m_textureLocation = -1;
  GLint m_isBgraLocation = -1;
  GLint m_textureYLocation = -1;
  GLint m_textureULocation = -1;
  GLint m_textureVLocation = -1;
  GLint m_webmGrayLocation = -1;
  GLint m_mirrorLocation = -1;
  GLint m_matrixLocation = -1;
  GLint m_onePixelLocation = -1;
  GLint m_wholeAlphaLocation = -1;
  GLint m_positionLocation = -1;
  GLint m_uvLocation = -1;
  GLint m_colorLocation = -1;
  float m_onePixel[3] = {0.0f, 0.0f, 0.0f};
  float m_wholeAlpha = 1.0f;
  int32_t m_durationFrames = 50;
  int32_t m_beginFrame = 0;
  int32_t m_endFrame = 0;
  int32_t m_speedLevel = 0;
  int32_t m_frameIndex = 0;
  int32_t m_delayFrames = 60;
  int32_t m_motionType = 0;
  bool m_motionDataChanged = false;
  bool m_created = false;
  bool m_matrixChanged = true;
  GLuint m_vbo_vertex = 0;
  GLuint m_vbo_coord = 0;
  GLuint m_vbo_idx = 0;
  GLuint m_vbo_col = 0;
  std::vector<float> m_positions;   // 3 floats a vertex
  std::vector<uint16_t> m_indices;  // 6 a quad
  std::vector<float> m_texCoords;   // 2 floats a vertex
  std::vector<float> m_colors;      // 4 floats a vertex
  float m_projectionMatrix[16] = {};
  float m_modelMatrix[16] = {};
  float m_mvpMatrix[16] = {};
  int32_t m_matrixMode = 0;
  float m_motionTranslateX = 0.0f;
  float m_motionTranslateY = 0.0f;
  float m_motionRotateX = 0.0f;
  float m_motionRotateY = 0.0f;
  float m_motionRotateZ = 0.0f;
  float m_motionScaleX = 1.0f;
  float m_motionScaleY = 1.0f;
  float m_rotation = 0.0f;
  float m_centerX = 0.0f;
  float m_centerY = 0.0f;
  float m_scaleX = 1.0f;
  float m_scaleY = 1.0f;
  bool m_mirrorX = false;
  bool m_mirrorY = false;
};
