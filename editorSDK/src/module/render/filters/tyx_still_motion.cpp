/*
 * Draws picture and caption layers without animation: both classes return the same two shaders,
 * which place the quad with mp_Matrix and scale the picture by vertex alpha times wholeAlpha. Each
 * CreateProgram fills the vertex arrays first and only then calls its base class's CreateProgram.
 */
#include "module/render/filters/tyx_still_motion.h"

namespace {

const char kStillVertex[] =
    "// still layer: placed by the host's matrix only\n"
    "uniform mat4 mp_Matrix;\n"
    "void FUNCNAME(vec3 v3Position, vec2 inUV) {\n"
    "  gl_Position = mp_Matrix * vec4(v3Position, 1.0);\n"
    "  outUV = inUV;\n"
    "  outColor = inColor;\n"
    "}\n";

// The picture premultiplied by the vertex alpha and the layer's whole alpha.
const char kStillFragment[] =
    "// still layer colour\n"
    "uniform float wholeAlpha;\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
    "  return INPUT(tc) * (outColor.a * wholeAlpha);\n"
    "}\n";

}  // namespace

std::string TYXStillMotion::GetVertexShader() { return kStillVertex; }

std::string TYXStillMotion::GetFragmentShader() { return kStillFragment; }

void TYXStillMotion::CreateProgram() {
  if (!m_created) {
    initVertices();
    initIndices();
    initTexCoords();
    initColors();
    TYXBaseMotion::CreateProgram();
    m_created = true;
  }
  // Cleared on each call, so changed motion data never rebuilds this fixed quad.
  m_motionDataChanged = false;
}

std::string TYXStillSubtitleEffect::GetVertexShader() { return kStillVertex; }

std::string TYXStillSubtitleEffect::GetFragmentShader() { return kStillFragment; }

void TYXStillSubtitleEffect::CreateProgram() {
  if (m_created && !m_motionDataChanged && !m_matrixChanged) return;
  // A matrix change alone rebuilds nothing here, because the shader takes the matrix as a uniform.
  if (!m_created || m_motionDataChanged) {
    const float* rects = m_glyphRects.empty() ? nullptr : m_glyphRects.data();
    const int32_t n = rects != nullptr ? quadCount() : 0;
    setQuadVertices(rects, n);
    setQuadIndices(n);
    setQuadTexCoords(rects, n);
    // Four vertices of four floats per quad, black with alpha 1; alpha 0 would make the fragment
    // shader's product vanish. Two quads give 32 floats, with alphas at 3, 7 and so on up to 31.
    m_colors.assign(static_cast<size_t>(n) * 16, 0.0f);
    for (int32_t vertex = 0; vertex < 4 * n; ++vertex) m_colors[vertex * 4 + 3] = 1.0f;
    const size_t perVertex = static_cast<size_t>(n) * 8;
    m_areaData.assign(usesArea() ? perVertex : 0, 0.0f);
    m_scaleData.assign(usesTransforms() ? perVertex : 0, 1.0f);
    m_rotateData.assign(usesTransforms() ? perVertex : 0, 0.0f);
    m_translateData.assign(usesTransforms() ? perVertex : 0, 0.0f);
    TYXBaseSubtitleEffect::CreateProgram();
  }
  m_motionDataChanged = false;
  m_created = true;
}
