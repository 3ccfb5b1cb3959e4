// Caption hosts: one quad a glyph, each showing its part of the caption
// picture, drawn in one call with optional per-vertex animation data.
#pragma once

#include <cstdint>
#include <vector>

#include "module/render/filters/tyx_base_motion.h"

class TYXBaseSubtitleEffect : public TYXBaseMotion {
 public:
  // Quads a caption may have: their indices must fit 16 bits.
  static constexpr int32_t kMaxQuads = 16384;

  explicit TYXBaseSubtitleEffect(int32_t motionType);
  // Deletes the extra buffers, then the base's objects.
  ~TYXBaseSubtitleEffect() override;

  // The base program, then the per-vertex attributes the motion code uses.
  void LoadShader() override;
  // Builds the program once; creates and refills every buffer from the
  // arrays, so that a caption whose glyphs changed never draws stale quads.
  void CreateProgram() override;
  // Draws the quads that the arrays and buffers all hold.
  void Draw() override;

  // Takes a caption layer's glyph data: the count from countRecord[0] (one
  // quad below code 1000), a copy of the rectangles and the motion span.
  // False (with a warning, nothing changed) when a record is missing or the
  // count is negative or above kMaxQuads.
  bool SetSubtitleData(bool changed, const int32_t* countRecord, const float* rectangles,
                       const int32_t* timeRecord, int32_t id, const float* bendAmount);
  // The glyph rectangles (4 floats a glyph, owned here), or null with an
  // error line when there are none.
  const float* getSubtitleAreaData() const;
  // Replace the position, index and coordinate arrays with n quads; false
  // (arrays unchanged) for n outside 0 .. kMaxQuads or missing rectangles.
  bool setQuadVertices(const float* rectangles, int32_t n);
  bool setQuadIndices(int32_t n);
  bool setQuadTexCoords(const float* rectangles, int32_t n);

  void setBendAmount(float amount) override { m_bendAmount = amount; }
  int32_t glyphCount() const { return m_glyphCount; }
  int32_t extraCount() const { return m_extraCount; }
  // Quads drawn: glyphs plus the host's extra quads.
  int32_t quadCount() const { return m_glyphCount + m_extraCount; }
  float bendAmount() const { return m_bendAmount; }
  const std::vector<float>& positions() const { return m_positions; }
  const std::vector<uint16_t>& indices() const { return m_indices; }
  const std::vector<float>& texCoords() const { return m_texCoords; }
  // Whether the program uses the area data, and the scale, rotate and
  // translate data, for this motion code.
  bool usesArea() const { return m_motionType >= 1000; }
  bool usesTransforms() const { return m_motionType >= 1500; }

 protected:
  // Quads that every array and uploaded buffer holds.
  int32_t drawableQuads() const;

  int32_t m_glyphCount = 0;
  int32_t m_extraCount = 0;
  std::vector<float> m_glyphRects;
  float m_bendAmount = 0.0f;
  GLint m_areaLocation = -1;
  GLint m_scaleLocation = -1;
  GLint m_rotateLocation = -1;
  GLint m_translateLocation = -1;
  GLuint m_vbo_area = 0;
  GLuint m_vbo_scale = 0;
  GLuint m_vbo_rotate = 0;
  GLuint m_vbo_tran = 0;
  std::vector<float> m_areaData;  // 8 floats a quad
  std::vector<float> m_scaleData;
  std::vector<float> m_rotateData;
  std::vector<float> m_translateData;
  // Quads in the coordinate, index and area buffers at their last upload.
  int32_t m_uploadedQuads = 0;
};
