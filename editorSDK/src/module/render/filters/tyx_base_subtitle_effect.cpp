/*
 * Draws a caption as indexed quads, four vertices and six indices each. SetSubtitleData and the
 * setQuad methods fill arrays on the CPU, CreateProgram uploads them, and Draw renders as many
 * quads as the arrays and buffers can back. After new glyph data, CreateProgram has to run again
 * before Draw, because coordinates, indices and area data are uploaded only there. The motion code
 * decides which extra attributes take part: area data from 1000, transforms as well from 1500.
 */
#include "module/render/filters/tyx_base_subtitle_effect.h"

#include <algorithm>

#include "helper/tyx_logger.h"
#include "module/render/filters/tyx_gl_objects.h"

namespace {

template <typename T>
size_t bytesOf(const std::vector<T>& array) {
  return array.size() * sizeof(T);
}

// The limit keeps indices within 16 bits: 16384 quads have 65536 vertices, so the last index is
// 65535.
bool validQuadCount(int32_t n) { return n >= 0 && n <= TYXBaseSubtitleEffect::kMaxQuads; }

}  // namespace

TYXBaseSubtitleEffect::TYXBaseSubtitleEffect(int32_t motionType) : TYXBaseMotion(motionType) {}

TYXBaseSubtitleEffect::~TYXBaseSubtitleEffect() {
  // A name of 0 marks a buffer that was not created. Deleting the others needs their GL context to
  // be current.
  GLuint buffers[4] = {m_vbo_area, m_vbo_scale, m_vbo_rotate, m_vbo_tran};
  for (GLuint buffer : buffers) {
    if (buffer != 0) glDeleteBuffers(1, &buffer);
  }
}

void TYXBaseSubtitleEffect::LoadShader() {
  TYXBaseMotion::LoadShader();
  if (m_program == 0) return;
  // Locations are looked up only for attributes this motion code uses; the others keep their
  // initial -1.
  if (usesArea()) m_areaLocation = TYXGLObjects::attribLocation(m_program, "inArea");
  if (usesTransforms()) {
    m_scaleLocation = TYXGLObjects::attribLocation(m_program, "inscale");
    m_rotateLocation = TYXGLObjects::attribLocation(m_program, "inrotate");
    m_translateLocation = TYXGLObjects::attribLocation(m_program, "intran");
  }
}

void TYXBaseSubtitleEffect::CreateProgram() {
  if (!m_programLoaded) {
    LoadShader();
    // Set whether or not a program came out, so this method does not retry a failed load; Draw
    // then returns early on program 0.
    m_programLoaded = true;
  }
  fillBuffer(&m_vbo_vertex, GL_ARRAY_BUFFER, m_positions.data(), bytesOf(m_positions),
             GL_DYNAMIC_DRAW);
  fillBuffer(&m_vbo_coord, GL_ARRAY_BUFFER, m_texCoords.data(), bytesOf(m_texCoords),
             GL_STATIC_DRAW);
  fillBuffer(&m_vbo_idx, GL_ELEMENT_ARRAY_BUFFER, m_indices.data(), bytesOf(m_indices),
             GL_STATIC_DRAW);
  fillBuffer(&m_vbo_col, GL_ARRAY_BUFFER, m_colors.data(), bytesOf(m_colors), GL_DYNAMIC_DRAW);
  // Whole quads only: 40 coordinate floats hold 5 quads and 24 indices hold 4, so 4 count as
  // uploaded. Positions and colours are left to drawableQuads, which measures their arrays at draw
  // time.
  size_t quads = std::min(m_texCoords.size() / 8, m_indices.size() / 6);
  if (usesArea()) {
    fillBuffer(&m_vbo_area, GL_ARRAY_BUFFER, m_areaData.data(), bytesOf(m_areaData),
               GL_STATIC_DRAW);
    quads = std::min(quads, m_areaData.size() / 8);
  }
  if (usesTransforms()) {
    fillBuffer(&m_vbo_scale, GL_ARRAY_BUFFER, m_scaleData.data(), bytesOf(m_scaleData),
               GL_DYNAMIC_DRAW);
    fillBuffer(&m_vbo_rotate, GL_ARRAY_BUFFER, m_rotateData.data(), bytesOf(m_rotateData),
               GL_DYNAMIC_DRAW);
    fillBuffer(&m_vbo_tran, GL_ARRAY_BUFFER, m_translateData.data(), bytesOf(m_translateData),
               GL_DYNAMIC_DRAW);
  }
  m_uploadedQuads = static_cast<int32_t>(quads);
}

int32_t TYXBaseSubtitleEffect::drawableQuads() const {
  // Clamped before the cast, since a negative count would become a huge size_t.
  size_t quads = static_cast<size_t>(std::max(quadCount(), 0));
  quads = std::min(quads, static_cast<size_t>(m_uploadedQuads));
  quads = std::min(quads, m_positions.size() / 12);
  quads = std::min(quads, m_colors.size() / 16);
  // Each transform array holds two floats a vertex, so 8 a quad; the shortest one sets the limit.
  if (usesTransforms()) {
    quads = std::min(
        {quads, m_scaleData.size() / 8, m_rotateData.size() / 8, m_translateData.size() / 8});
  }
  return static_cast<int32_t>(quads);
}

void TYXBaseSubtitleEffect::Draw() {
  if (!m_enabled || m_program == 0) return;
  const int32_t quads = drawableQuads();
  // Also stops a draw before the first CreateProgram, while m_uploadedQuads is still 0, so the
  // buffers used below exist.
  if (quads <= 0) return;
  bindInputTextures();
  if (m_matrixChanged) UpdateMatrix();
  bindQuadState();
  if (usesArea()) bindAttribute(m_areaLocation, m_vbo_area, 2);
  if (usesTransforms()) {
    const GLint locations[3] = {m_scaleLocation, m_rotateLocation, m_translateLocation};
    const GLuint buffers[3] = {m_vbo_scale, m_vbo_rotate, m_vbo_tran};
    const std::vector<float>* data[3] = {&m_scaleData, &m_rotateData, &m_translateData};
    // Transform data is sent again on each draw, so changed values show without another
    // CreateProgram. The area buffer above is only bound.
    for (int i = 0; i < 3; ++i) {
      glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytesOf(*data[i])), data[i]->data(),
                   GL_DYNAMIC_DRAW);
      bindAttribute(locations[i], buffers[i], 2);
    }
  }
  // The null pointer means offset 0 in the bound index buffer; 3 quads draw 18 indices.
  glDrawElements(GL_TRIANGLES, 6 * quads, GL_UNSIGNED_SHORT, nullptr);
  // Enabled attribute arrays outlast the draw call, so they are switched off before other passes
  // use the context.
  disableAttribute(m_areaLocation);
  disableAttribute(m_scaleLocation);
  disableAttribute(m_rotateLocation);
  disableAttribute(m_translateLocation);
  unbindQuadState();
}

bool TYXBaseSubtitleEffect::SetSubtitleData(bool changed, const int32_t* countRecord,
                                            const float* rectangles, const int32_t* timeRecord,
                                            int32_t id, const float* bendAmount) {
  if (countRecord == nullptr || rectangles == nullptr || timeRecord == nullptr) {
    TYX_LOG(3, formatModuleLog("Render", "SetSubtitleData",
                               "=======TYXBaseSubtitleEffect::SetSubtitleData=======nullptr"));
    return false;
  }
  // Below code 1000 the count's value is ignored, yet the pointer must still be non-null.
  const int32_t count = m_motionType >= 1000 ? countRecord[0] : 1;
  if (!validQuadCount(count)) {
    TYX_LOG(3, formatModuleLog("Render", "SetSubtitleData",
                               "glyph count %d outside 0..%d, layer %d", count, kMaxQuads, id));
    return false;
  }
  m_layerId = id;
  m_motionDataChanged = changed;
  // Extra quads are dropped with each new layer record, so a host has to set its own count after
  // this call.
  m_extraCount = 0;
  m_glyphCount = count;
  // Reads count * 4 floats. The source must not lie inside m_glyphRects itself, and pointers from
  // getSubtitleAreaData may dangle afterwards.
  m_glyphRects.assign(rectangles, rectangles + static_cast<size_t>(count) * 4);
  setMotionSpan(timeRecord);
  // A null bend amount keeps the old one; only a changed value asks Draw for a new matrix.
  if (bendAmount != nullptr && *bendAmount != m_bendAmount) {
    m_bendAmount = *bendAmount;
    m_matrixChanged = true;
  }
  return true;
}

const float* TYXBaseSubtitleEffect::getSubtitleAreaData() const {
  if (m_glyphRects.empty()) {
    TYX_LOG(4, formatModuleLog("Render", "getSubtitleAreaData",
                               "=======getSubtitleAreaData======m_subtitleAreaData=nullptr"));
    return nullptr;
  }
  return m_glyphRects.data();
}

bool TYXBaseSubtitleEffect::setQuadVertices(const float* rectangles, int32_t n) {
  if (!validQuadCount(n) || (rectangles == nullptr && n > 0)) return false;
  m_positions.assign(static_cast<size_t>(n) * 12, 0.0f);
  for (int32_t k = 0; k < n; ++k) {
    const float l = rectangles[k * 4], t = rectangles[k * 4 + 1];
    const float r = rectangles[k * 4 + 2], b = rectangles[k * 4 + 3];
    const float left = 2.0f * l - 1.0f, right = 2.0f * r - 1.0f;
    // Rectangles run 0..1 with y downwards, clip space -1..1 with y upwards, so the bottom edge
    // gives the low value. For t = 0.1 and b = 0.3, low is 0.4 and high is 0.8.
    const float low = 2.0f * (1.0f - b) - 1.0f, high = 2.0f * (1.0f - t) - 1.0f;
    const float quad[12] = {left, low, 0, left, high, 0, right, high, 0, right, low, 0};
    std::copy(quad, quad + 12, m_positions.begin() + k * 12);
  }
  return true;
}

bool TYXBaseSubtitleEffect::setQuadIndices(int32_t n) {
  if (!validQuadCount(n)) return false;
  m_indices.resize(static_cast<size_t>(n) * 6);
  for (int32_t k = 0; k < n; ++k) {
    const uint16_t base = static_cast<uint16_t>(4 * k);
    // Two triangles sharing the diagonal between corners 1 and 3. Quad 1 starts at vertex 4 and
    // gives 7, 6, 5, 7, 5, 4.
    const uint16_t quad[6] = {static_cast<uint16_t>(base + 3), static_cast<uint16_t>(base + 2),
                              static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 3),
                              static_cast<uint16_t>(base + 1), base};
    std::copy(quad, quad + 6, m_indices.begin() + k * 6);
  }
  return true;
}

bool TYXBaseSubtitleEffect::setQuadTexCoords(const float* rectangles, int32_t n) {
  if (!validQuadCount(n) || (rectangles == nullptr && n > 0)) return false;
  m_texCoords.resize(static_cast<size_t>(n) * 8);
  for (int32_t k = 0; k < n; ++k) {
    const float l = rectangles[k * 4], t = rectangles[k * 4 + 1];
    const float r = rectangles[k * 4 + 2], b = rectangles[k * 4 + 3];
    // Corner order must match setQuadVertices: bottom left, top left, top right, bottom right. v
    // is not flipped here.
    const float quad[8] = {l, b, l, t, r, t, r, b};
    std::copy(quad, quad + 8, m_texCoords.begin() + k * 8);
  }
  return true;
}
