/*
 * Supplies the shader snippets, default buffer fills and quad arithmetic that the caption
 * animators build on. Splitting reduces each glyph to a unit quad and stores its centre and half
 * size; the scale, rotate and translate fills later combine these with per-glyph factors,
 * rotations and offsets, and the vertex snippet puts the glyph back together on the GPU. Other
 * animators edit laid-out vertices directly, starting from saved copies. m_glyphCount limits the
 * splitting, shifting and band helpers, so it has to be set before they run.
 */
#include "module/render/filters/caption/tyx_subtitle_control.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace ZrSubtitleEffectStream {

namespace {

// FUNCNAME, inColor and outUV are not declared here, so the surrounding shader has to provide
// them. v_y carries y from before the matrix, the same space as the y pair in inArea, so the two
// can be compared directly.
const char kStandardVertex[] =
    "// caption glyph: placed by the matrix, clipped to its word area\n"
    "uniform mat4 mp_Matrix;\n"
    "attribute vec2 inArea;\n"
    "varying float v_y;\n"
    "varying vec2 wordArea;\n"
    "void FUNCNAME(vec3 v3Position,vec2 inUV) {\n"
    "  gl_Position = mp_Matrix * vec4(v3Position, 1.0);\n"
    "  outUV = inUV;\n"
    "  outColor = inColor;\n"
    "  wordArea = inArea;\n"
    "  v_y = v3Position.y;\n"
    "}\n";

// The unit quad scaled to the glyph, turned about one axis, then moved to
// the glyph's centre; the word area still tests the untransformed y.
const char kGlyphTransformVertex[] =
    "// caption glyph: scale, rotation and translation of its own\n"
    "uniform mat4 mp_Matrix;\n"
    "attribute vec2 inArea;\n"
    "attribute vec2 inscale;\n"
    "attribute vec2 inrotate;\n"
    "attribute vec2 intran;\n"
    "varying float v_y;\n"
    "varying vec2 wordArea;\n"
    "void FUNCNAME(vec3 v3Position,vec2 inUV) {\n"
    "  vec3 position = vec3(inscale.x * v3Position.x, inscale.y * v3Position.y, v3Position.z);\n"
    "  if (inrotate.y != 0.0) {\n"
    "    float s = sin(inrotate.y);\n"
    "    float c = cos(inrotate.y);\n"
    "    if (inrotate.x == 3.0) {\n"
    "      position = vec3(c * position.x - s * position.y, s * position.x + c * position.y,\n"
    "                      position.z);\n"
    "    } else if (inrotate.x == 2.0) {\n"
    "      position = vec3(c * position.x + s * position.z, position.y,\n"
    "                      -s * position.x + c * position.z);\n"
    "    } else if (inrotate.x == 1.0) {\n"
    "      position = vec3(position.x, c * position.y - s * position.z,\n"
    "                      s * position.y + c * position.z);\n"
    "    }\n"
    "  }\n"
    "  position.xy += intran;\n"
    "  gl_Position = mp_Matrix * vec4(position, 1.0);\n"
    "  outUV = inUV;\n"
    "  outColor = inColor;\n"
    "  wordArea = inArea;\n"
    "  v_y = v3Position.y;\n"
    "}\n";

// resultColor gets the texture colour before calEdges runs, because calResCol reads it afterwards
// and would otherwise see an unset value if calEdges left it alone.
const char kStandardFragment[] =
    "// caption glyph colour: vertex alpha, soft edges, word area\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
    "  vec4 texColor = getBaseCol(tc);\n"
    "  resultColor = texColor;\n"
    "  calEdges(tc, texColor, false);\n"
    "  return calResCol(resultColor, outColor);\n"
    "}\n";

}  // namespace

// isIn is stored as 0 or 1 and picks entrance or exit behaviour in the helpers below. Only the
// glyph-transform controllers pass a matrixMode, namely 1.
Subtitle_Controller::Subtitle_Controller(int motionType, bool isIn, int matrixMode)
    : m_motionType(motionType), m_isIn(isIn ? 1 : 0), m_matrixMode(matrixMode) {}

std::string Subtitle_Controller::GetVertexShader() { return kStandardVertex; }

std::string Subtitle_Controller::GetFragmentShader() { return kStandardFragment; }

// The pair arrays cover all count quads, but only the first glyphsIn(count) are split; the rest
// keep their vertices and a half size of 0. With m_scale at 1, a glyph from x 10 to 30 and y 20 to
// 60 stores centre (20, 40) and half size (10, 20), so unit x of 1 maps back to 10 + 20 = 30.
void Subtitle_Controller::SplitGlyphQuads(float* vertices, int count) {
  const size_t pairs = static_cast<size_t>(std::max(count, 0)) * 2;
  m_halfSizes.assign(pairs, 0.0f);
  m_centers.assign(pairs, 0.0f);
  const int glyphs = glyphsIn(count);
  for (int i = 0; i < glyphs; ++i) {
    const float* v = quad(vertices, i);
    m_centers[i * 2] = (v[0] + v[6]) / 2.0f * m_scale[0];
    m_centers[i * 2 + 1] = (v[1] + v[4]) / 2.0f * m_scale[1];
    m_halfSizes[i * 2] = std::fabs(v[6] - v[0]) / 2.0f * m_scale[0];
    m_halfSizes[i * 2 + 1] = std::fabs(v[4] - v[1]) / 2.0f * m_scale[1];
    // Has to come last, since it overwrites the corners that the centre and size were read from.
    setUnitQuad(vertices, i);
  }
}

void Subtitle_Controller::InitWordAreas(float* vertices, float* areas, int count,
                                        bool useGlyphBox) {
  for (int i = 0; i < count; ++i) {
    if (useGlyphBox) {
      const float* v = vertices + static_cast<size_t>(i) * 12;
      setPair(areas, i, v[1], v[4]);
    } else {
      // Wide enough to contain a whole unit quad, whose y runs from -1 to 1.
      setPair(areas, i, -2.0f, 2.0f);
    }
  }
}

// Without stored half sizes the vertices still have their laid-out size, so a scale of 1 leaves
// them unchanged and the factors are ignored. Otherwise a half size of 10 with factor 0.5 gives 5,
// and the unit quad spans -5 to 5.
void Subtitle_Controller::UpdateScaleBuffer(float* scales, int count) {
  if (m_halfSizes.empty()) {
    fillPairs(scales, count, {}, 1.0f, 1.0f);
    return;
  }
  for (int i = 0; i < count; ++i) {
    float x = 1.0f, y = 1.0f;
    if (static_cast<size_t>(i) * 2 + 1 < m_halfSizes.size()) {
      x = m_halfSizes[i * 2];
      y = m_halfSizes[i * 2 + 1];
      if (static_cast<size_t>(i) * 2 + 1 < m_scaleFactors.size()) {
        x *= m_scaleFactors[i * 2];
        y *= m_scaleFactors[i * 2 + 1];
      }
    }
    setPair(scales, i, x, y);
  }
}

// Axis 3 with angle 0 is the neutral pair: the vertex snippet skips the rotation when the angle is
// 0.
void Subtitle_Controller::UpdateRotateBuffer(float* rotates, int count) {
  fillPairs(rotates, count, m_rotations, 3.0f, 0.0f);
}

// Offsets are added to centres already multiplied by m_scale, so they must be in those scaled
// units.
void Subtitle_Controller::UpdateTranslateBuffer(float* translates, int count) {
  for (int i = 0; i < count; ++i) {
    float x = 0.0f, y = 0.0f;
    if (static_cast<size_t>(i) * 2 + 1 < m_centers.size()) {
      x = m_centers[i * 2];
      y = m_centers[i * 2 + 1];
      if (static_cast<size_t>(i) * 2 + 1 < m_offsets.size()) {
        x += m_offsets[i * 2];
        y += m_offsets[i * 2 + 1];
      }
    }
    setPair(translates, i, x, y);
  }
}

void Subtitle_Controller::PrepareGlyphs(float*, int) {}

void Subtitle_Controller::InitVertexColors(float* colors, int count, float alpha) {
  for (int vertex = 0; vertex < count * 4; ++vertex) {
    float* c = colors + static_cast<size_t>(vertex) * 4;
    c[0] = c[1] = c[2] = 0.0f;
    c[3] = alpha;
  }
}

void Subtitle_Controller::keepVertices(const float* vertices, int glyphCount) {
  const size_t n = static_cast<size_t>(std::max(glyphCount, 0)) * 12;
  m_savedVertices.assign(vertices, vertices + n);
}

void Subtitle_Controller::keepColors(const float* colors, int glyphCount) {
  const size_t n = static_cast<size_t>(std::max(glyphCount, 0)) * 16;
  m_savedColors.assign(colors, colors + n);
}

// The qualified call lets an override of InitVertexColors use this helper without calling itself
// again.
void Subtitle_Controller::initHiddenOnEntrance(float* colors, int count) {
  Subtitle_Controller::InitVertexColors(colors, count, m_isIn ? 0.0f : 1.0f);
}

int Subtitle_Controller::glyphsIn(int count) const {
  return std::max(0, std::min(m_glyphCount, count));
}

float Subtitle_Controller::firstGlyphHeight(const float* vertices, int count) const {
  if (glyphsIn(count) == 0) return 0.0f;
  return vertices[4] - vertices[1];
}

// Leaves the glyph as it is when the copies do not reach it.
void Subtitle_Controller::restoreGlyph(float* vertices, int i) const {
  if (static_cast<size_t>(i + 1) * 12 > m_savedVertices.size()) return;
  std::copy_n(m_savedVertices.begin() + static_cast<std::ptrdiff_t>(i) * 12, 12, quad(vertices, i));
}

// Reads the first vertex's alpha for the whole glyph; a glyph without a copy counts as opaque.
float Subtitle_Controller::savedAlpha(int i) const {
  if (static_cast<size_t>(i + 1) * 16 > m_savedColors.size()) return 1.0f;
  return m_savedColors[static_cast<size_t>(i) * 16 + 3];
}

// entranceDy is in heights of glyph 0, not in vertex units. The bands are read before the shift,
// so they keep the resting place: with y 0.1 to 0.3 and entranceDy -1, the band stays (0.1, 0.3)
// while the glyph moves to -0.1 to 0.1.
void Subtitle_Controller::takeBands(float* vertices, int count, float entranceDy, float* h,
                                    std::vector<Band>* bands) {
  *h = firstGlyphHeight(vertices, count);
  bands->clear();
  const int glyphs = glyphsIn(count);
  for (int i = 0; i < glyphs; ++i) bands->push_back({quad(vertices, i)[1], quad(vertices, i)[4]});
  if (m_isIn) shiftGlyphs(vertices, count, 0.0f, entranceDy * *h);
}

void Subtitle_Controller::shiftGlyphs(float* vertices, int count, float dx, float dy) const {
  const int glyphs = glyphsIn(count);
  for (int i = 0; i < glyphs; ++i) moveGlyph(vertices, i, dx, dy);
}

// A start on a whole frame excludes that frame: n = 10 and start = 2 count frames 3 to 9, giving
// 7, as does start = 2.5. A negative start counts all n frames.
int Subtitle_Controller::countedFrames(int n, float start) {
  if (n <= 0 || std::isnan(start)) return 0;
  if (start < 0.0f) return n;
  const float first = std::floor(start) + 1.0f;  // smallest whole frame above start
  // Also keeps huge or infinite starts away from the int conversion, which would be undefined for
  // them.
  if (first >= static_cast<float>(n)) return 0;
  return n - static_cast<int>(first);
}

void Subtitle_Controller::setAlpha(float* colors, int i, float alpha) {
  for (int vertex = 0; vertex < 4; ++vertex) {
    colors[static_cast<size_t>(i) * 16 + vertex * 4 + 3] = alpha;
  }
}

void Subtitle_Controller::moveGlyph(float* vertices, int i, float dx, float dy) {
  float* v = quad(vertices, i);
  for (int vertex = 0; vertex < 4; ++vertex) {
    v[vertex * 3] += dx;
    v[vertex * 3 + 1] += dy;
  }
}

void Subtitle_Controller::setGlyphY(float* vertices, int i, float y0, float y1) {
  float* v = quad(vertices, i);
  v[1] = v[10] = y0;
  v[4] = v[7] = y1;
}

void Subtitle_Controller::setGlyphX(float* vertices, int i, float left, float right) {
  float* v = quad(vertices, i);
  v[0] = v[3] = left;
  v[6] = v[9] = right;
}

// All four vertices get the same pair, so the value stays constant across the quad when
// interpolated.
void Subtitle_Controller::setPair(float* pairs, int i, float x, float y) {
  for (int vertex = 0; vertex < 4; ++vertex) {
    pairs[static_cast<size_t>(i) * 8 + vertex * 2] = x;
    pairs[static_cast<size_t>(i) * 8 + vertex * 2 + 1] = y;
  }
}

void Subtitle_Controller::setUnitQuad(float* vertices, int i) {
  setGlyphX(vertices, i, -1.0f, 1.0f);
  setGlyphY(vertices, i, -1.0f, 1.0f);
}

void Subtitle_Controller::fillPairs(float* pairs, int count, const std::vector<float>& values,
                                    float fallbackX, float fallbackY) {
  for (int i = 0; i < count; ++i) {
    // Tests the index of the pair's second value, so half a pair at the end counts as not held.
    const bool held = static_cast<size_t>(i) * 2 + 1 < values.size();
    setPair(pairs, i, held ? values[i * 2] : fallbackX, held ? values[i * 2 + 1] : fallbackY);
  }
}

std::string GlyphTransform_Controller::GetVertexShader() { return kGlyphTransformVertex; }

// Factors are reset before the base fill because that fill multiplies by them. Calling this in
// mid-animation discards the current factors.
void GlyphTransform_Controller::UpdateScaleBuffer(float* scales, int count) {
  m_scaleFactors.assign(static_cast<size_t>(std::max(count, 0)) * 2, 1.0f);
  Subtitle_Controller::UpdateScaleBuffer(scales, count);
}

void GlyphTransform_Controller::UpdateRotateBuffer(float* rotates, int count) {
  m_rotations.assign(static_cast<size_t>(std::max(count, 0)) * 2, 0.0f);
  for (size_t i = 0; i < m_rotations.size(); i += 2) m_rotations[i] = 3.0f;
  Subtitle_Controller::UpdateRotateBuffer(rotates, count);
}

void GlyphTransform_Controller::UpdateTranslateBuffer(float*, int count) {
  m_offsets.assign(static_cast<size_t>(std::max(count, 0)) * 2, 0.0f);
}

// Scales past scaleCount keep what the buffer already holds, while translations and rotations are
// written up to quadCount.
void GlyphTransform_Controller::writeTransforms(float* scales, float* rotates, float* translates,
                                                int scaleCount, int quadCount) {
  // The base fills, not this class's set-up versions that reset the arrays.
  Subtitle_Controller::UpdateScaleBuffer(scales, scaleCount);
  Subtitle_Controller::UpdateTranslateBuffer(translates, quadCount);
  fillPairs(rotates, quadCount, m_rotations, 3.0f, 0.0f);
}

// True means pairs 0 to count - 1 can be indexed in all three arrays; a count of zero or less
// always passes.
bool GlyphTransform_Controller::holdsQuads(int count) const {
  const size_t pairs = static_cast<size_t>(std::max(count, 0)) * 2;
  return m_offsets.size() >= pairs && m_scaleFactors.size() >= pairs && m_rotations.size() >= pairs;
}

}  // namespace ZrSubtitleEffectStream
