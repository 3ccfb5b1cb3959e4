/*
 * Draws one picture as a textured quad by wrapping a subclass's two shader snippets in a fixed
 * header and main, and supplies the small matrix routines that place it. Setters store placement,
 * timing and picture, and those that move the quad mark the matrix stale. The geometry arrays have
 * to be filled before CreateProgram first runs, because that call builds the program and creates
 * the four buffers. Draw then binds the textures, rebuilds the matrix if it is stale, uploads the
 * quad state, issues the draw call and unbinds. The picture textures are borrowed, while the
 * buffers and one use of the shared program belong to the host.
 */
#include "module/render/filters/tyx_base_motion.h"

#include <cmath>
#include <cstring>

#include "api/tyx_clip.h"
#include "helper/tyx_logger.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_gl_objects.h"

namespace {

// Length of one motion frame in milliseconds. Divisions by it truncate, so 119 ms is frame 2.
constexpr int32_t kFrameMs = 40;

// With webm_gray set, the right half of the texture holds the colour and the left half holds the
// alpha in its red channel. The left coordinate stops just short of 0.5, so that at p.x = 1 linear
// filtering does not blend colour from the right half into the alpha. INPUT is transparent outside
// 0..1, whatever the texture's wrap mode.
const char kRgbaHeader[] =
    "// motion input: one RGBA or BGRA texture\n"
    "const float webm_gray_left_max = 0.5 - 1.0 / 1080.0;\n"
    "uniform sampler2D texture;\n"
    "uniform bool webm_gray;\n"
    "uniform bool isbgra;\n"
    "vec4 getColorBase(vec2 p) {\n"
    "  if (webm_gray) {\n"
    "    vec4 colour = texture2D(texture, vec2(p.x * 0.5 + 0.5, p.y));\n"
    "    float xl = min(p.x * 0.5, webm_gray_left_max);\n"
    "    float a = texture2D(texture, vec2(xl, p.y)).r;\n"
    "    if (a <= 0.0) return vec4(0.0);\n"
    "    return vec4(colour.rgb, a);\n"
    "  }\n"
    "  vec4 c = texture2D(texture, p);\n"
    "  return isbgra ? c.bgra : c;\n"
    "}\n"
    "vec4 INPUT(vec2 p) {\n"
    "  if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0) return vec4(0.0);\n"
    "  return getColorBase(p);\n"
    "}\n";

const char kYuvHeader[] =
    "// motion input: three YUV 4:2:0 planes, BT.601 limited range\n"
    "const float webm_gray_left_max = 0.5 - 1.0 / 1080.0;\n"
    "uniform sampler2D texture_y;\n"
    "uniform sampler2D texture_u;\n"
    "uniform sampler2D texture_v;\n"
    "uniform bool webm_gray;\n"
    "vec3 yuvToRgb(vec2 p) {\n"
    "  float y = texture2D(texture_y, p).r;\n"
    "  float u = texture2D(texture_u, p).r;\n"
    "  float v = texture2D(texture_v, p).r;\n"
    "  float m = y * 1.1643828125;\n"
    "  return vec3(m + 1.59602734375 * v - 0.870787598,\n"
    "              m - 0.39176171875 * u - 0.81296875 * v + 0.52959375,\n"
    "              m + 2.01723046875 * u - 1.081389160375);\n"
    "}\n"
    "vec4 getColorBase(vec2 p) {\n"
    "  if (webm_gray) {\n"
    "    vec3 colour = yuvToRgb(vec2(p.x * 0.5 + 0.5, p.y));\n"
    "    float a = yuvToRgb(vec2(p.x * 0.5, p.y)).r;\n"
    "    if (a <= 0.0) return vec4(0.0);\n"
    "    return vec4(colour, a);\n"
    "  }\n"
    "  return vec4(yuvToRgb(p) * 1.0, 1.0);\n"
    "}\n"
    "vec4 INPUT(vec2 p) {\n"
    "  if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0) return vec4(0.0);\n"
    "  return getColorBase(p);\n"
    "}\n";

// The two mirror tests are opposite on purpose of the geometry: y is flipped when mirror.y is 0.
// The bottom-left vertex carries UV (0, 1), so unmirrored it samples (0, 0), and with mirror.y set
// it samples (0, 1).
const char kFragmentMain[] =
    "// motion main: mirror, then the host's colour\n"
    "uniform ivec2 mirror;\n"
    "varying vec2 outUV;\n"
    "varying vec4 outColor;\n"
    "void main() {\n"
    "  vec2 nowUV = outUV;\n"
    "  if (mirror.x != 0) nowUV.x = 1.0 - outUV.x;\n"
    "  if (mirror.y == 0) nowUV.y = 1.0 - outUV.y;\n"
    "  gl_FragColor = FUNCNAME(nowUV, outColor);\n"
    "}\n";

// Declared ahead of the host's snippet so that it can use these names. The uniforms mp_Matrix,
// onepixel and wholeAlpha are not declared here, so a snippet that wants them declares them
// itself.
const char kVertexHeader[] =
    "// motion vertex inputs\n"
    "attribute vec3 v3Position;\n"
    "attribute vec4 inColor;\n"
    "attribute vec2 inUV;\n"
    "varying vec2 outUV;\n"
    "varying vec4 outColor;\n";

// Nothing here writes gl_Position, outUV or outColor, so the host's FUNCNAME has to set them.
const char kVertexMain[] =
    "// motion vertex main\n"
    "void main() {\n"
    "  FUNCNAME(v3Position, inUV);\n"
    "}\n";

// Vertex order is bottom left, top left, top right, bottom right. The indices, the coordinates and
// the colours all rely on it.
const float kQuadPositions[12] = {-1, -1, 0, -1, 1, 0, 1, 1, 0, 1, -1, 0};
// Two counter-clockwise triangles sharing the diagonal from vertex 3 to vertex 1. The 16-bit type
// has to match GL_UNSIGNED_SHORT in Draw.
const uint16_t kQuadIndices[6] = {3, 2, 1, 3, 1, 0};
const float kQuadTexCoords[8] = {0, 1, 0, 0, 1, 0, 1, 1};

template <typename T>
size_t bytesOf(const std::vector<T>& array) {
  return array.size() * sizeof(T);
}

// A float setter's test: NaN on either side counts as a change.
bool differs(float a, float b) { return !(a == b); }

// Rotations the one-pixel edge softening skips.
bool isRightAngle(float degrees) {
  return degrees == 0.0f || degrees == 90.0f || degrees == 270.0f || degrees == 360.0f;
}

}  // namespace

void matrixIdentity(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void matrixTranslate(float* m, float x, float y, float z) {
  for (int row = 0; row < 4; ++row) {
    // In m * T just the last column changes. The offset runs through the columns already in m, so
    // an earlier scale of 2 turns a translation of 1 into 2.
    m[12 + row] += x * m[row] + y * m[4 + row] + z * m[8 + row];
  }
}

// Scales the three axis columns and leaves the last one alone, so a translation already in m keeps
// its length.
void matrixScale(float* m, float x, float y, float z) {
  for (int row = 0; row < 4; ++row) {
    m[row] *= x;
    m[4 + row] *= y;
    m[8 + row] *= z;
  }
}

// Builds the rotation in r, column-major, and multiplies it in on the right. For 90 degrees about
// z, r[1] is 1 and r[4] is -1, which takes (1, 0) to (0, 1), counter-clockwise.
void matrixRotate(float* m, float degrees, float x, float y, float z) {
  const double radians = static_cast<double>(degrees) * 0.017453292519943295;
  const float c = static_cast<float>(std::cos(radians));
  const float s = static_cast<float>(std::sin(radians));
  float r[16];
  matrixIdentity(r);
  // The positive unit axes are written directly; any other axis, negative ones included, goes
  // through the general formula below.
  if (x == 1.0f && y == 0.0f && z == 0.0f) {
    r[5] = c, r[9] = -s, r[6] = s, r[10] = c;
  } else if (x == 0.0f && y == 1.0f && z == 0.0f) {
    r[0] = c, r[8] = s, r[2] = -s, r[10] = c;
  } else if (x == 0.0f && y == 0.0f && z == 1.0f) {
    r[0] = c, r[4] = -s, r[1] = s, r[5] = c;
  } else {
    const float length = std::sqrt(x * x + y * y + z * z);
    // An axis of zero length has no direction, so m is left unchanged instead of being divided by
    // zero.
    if (length == 0.0f) return;
    if (length != 1.0f) x /= length, y /= length, z /= length;
    const float t = 1.0f - c;
    r[0] = x * x * t + c, r[4] = x * y * t - z * s, r[8] = x * z * t + y * s;
    r[1] = y * x * t + z * s, r[5] = y * y * t + c, r[9] = y * z * t - x * s;
    r[2] = x * z * t - y * s, r[6] = y * z * t + x * s, r[10] = z * z * t + c;
  }
  matrixMultiply(m, m, r);
}

// Opposite bounds have to differ, as each pair is a divisor. The minus sign in m[10] makes the
// view look down negative z: z = -nearZ maps to -1 and z = -farZ to 1.
void matrixOrtho(float* m, float left, float right, float bottom, float top, float nearZ,
                 float farZ) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = 2.0f / (right - left);
  m[5] = 2.0f / (top - bottom);
  m[10] = -2.0f / (farZ - nearZ);
  m[12] = -(right + left) / (right - left);
  m[13] = -(top + bottom) / (top - bottom);
  m[14] = -(farZ + nearZ) / (farZ - nearZ);
  m[15] = 1.0f;
}

void matrixMultiply(float* out, const float* a, const float* b) {
  // The product is collected here first, because out may be a or b and writing straight into it
  // would spoil values still to be read. matrixRotate depends on this.
  float result[16];
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[col * 4 + k];
      result[col * 4 + row] = sum;
    }
  }
  std::memcpy(out, result, sizeof(result));
}

TYXBaseMotion::TYXBaseMotion(int32_t motionType) : m_motionType(motionType) {}

TYXBaseMotion::~TYXBaseMotion() {
  // Hosts are replaced at every caption entrance and exit: their use of the
  // shared program ends with them (the last one deletes it), not only the
  // buffers.
  if (m_program != 0) TYXGLObjects::releaseProgram(m_program);
  GLuint buffers[4] = {m_vbo_vertex, m_vbo_coord, m_vbo_idx, m_vbo_col};
  for (GLuint buffer : buffers) {
    if (buffer != 0) glDeleteBuffers(1, &buffer);
  }
}

// The order of the pieces matters: the header defines INPUT before the host's snippet can call it,
// and main comes last because it calls FUNCNAME. YUV or single texture is fixed into the program
// here, so the texture kind has to be set beforehand; BGRA against RGBA is a uniform and can
// change per draw.
void TYXBaseMotion::LoadShader() {
  const bool yuv = m_textureKind == kTextureYuv;
  const std::string fragment =
      std::string(yuv ? kYuvHeader : kRgbaHeader) + GetFragmentShader() + kFragmentMain;
  const std::string vertex = std::string(kVertexHeader) + GetVertexShader() + kVertexMain;
  m_program = TYXGLObjects::acquireProgram(vertex, fragment, "TYXBaseMotion");
  if (m_program == 0) {
    TYX_LOG(4, formatModuleLog("Render", "LoadShader", "error, program <= 0"));
    // The locations stay at -1 and m_program at 0, which makes Draw return early.
    return;
  }
  if (yuv) {
    m_textureYLocation = TYXGLObjects::uniformLocation(m_program, "texture_y");
    m_textureULocation = TYXGLObjects::uniformLocation(m_program, "texture_u");
    m_textureVLocation = TYXGLObjects::uniformLocation(m_program, "texture_v");
  } else {
    m_textureLocation = TYXGLObjects::uniformLocation(m_program, "texture");
    m_isBgraLocation = TYXGLObjects::uniformLocation(m_program, "isbgra");
  }
  m_webmGrayLocation = TYXGLObjects::uniformLocation(m_program, "webm_gray");
  m_mirrorLocation = TYXGLObjects::uniformLocation(m_program, "mirror");
  m_matrixLocation = TYXGLObjects::uniformLocation(m_program, "mp_Matrix");
  m_onePixelLocation = TYXGLObjects::uniformLocation(m_program, "onepixel");
  m_wholeAlphaLocation = TYXGLObjects::uniformLocation(m_program, "wholeAlpha");
  m_positionLocation = TYXGLObjects::attribLocation(m_program, "v3Position");
  m_uvLocation = TYXGLObjects::attribLocation(m_program, "inUV");
  m_colorLocation = TYXGLObjects::attribLocation(m_program, "inColor");
}

void TYXBaseMotion::CreateProgram() {
  if (!m_programLoaded) {
    LoadShader();
    // Set even when the build failed, so a broken shader is not compiled again every frame.
    m_programLoaded = true;
  }
  // The arrays a host did not fill are uploaded empty, never read past.
  if (m_vbo_vertex == 0) {
    fillBuffer(&m_vbo_vertex, GL_ARRAY_BUFFER, m_positions.data(), bytesOf(m_positions),
               GL_DYNAMIC_DRAW);
  }
  // Coordinates and indices are uploaded here and not again by the draw, unlike positions and
  // colours. Changes made to those arrays after their buffers exist do not reach the GPU by this
  // path.
  if (m_vbo_coord == 0) {
    fillBuffer(&m_vbo_coord, GL_ARRAY_BUFFER, m_texCoords.data(), bytesOf(m_texCoords),
               GL_STATIC_DRAW);
  }
  if (m_vbo_idx == 0) {
    fillBuffer(&m_vbo_idx, GL_ELEMENT_ARRAY_BUFFER, m_indices.data(), bytesOf(m_indices),
               GL_STATIC_DRAW);
  }
  if (m_vbo_col == 0) {
    fillBuffer(&m_vbo_col, GL_ARRAY_BUFFER, m_colors.data(), bytesOf(m_colors), GL_DYNAMIC_DRAW);
  }
}

// Works in a space where x spans -1..1 and y spans -a..a, so that both axes have the same pixel
// size and a rotation does not skew the picture. For 1920x1080, a is 0.5625; a centre of (0.75,
// 0.75) gives tx = 0.5 and ty = 0.28125, which the projection divides by a to reach 0.5 again.
void TYXBaseMotion::UpdateMatrix() {
  const float a = m_outputWidth > 0
                      ? static_cast<float>(m_outputHeight) / static_cast<float>(m_outputWidth)
                      : 1.0f;
  matrixIdentity(m_projectionMatrix);
  matrixOrtho(m_projectionMatrix, -1.0f, 1.0f, -a, a, -1.0f, 1.0f);
  matrixIdentity(m_modelMatrix);
  const double tx = 2.0 * m_centerX + m_motionTranslateX - 1.0;
  const double ty = (2.0 * m_centerY + m_motionTranslateY - 1.0) * a;
  matrixTranslate(m_modelMatrix, static_cast<float>(tx), static_cast<float>(ty), 0.0f);
  const float r = m_rotation + m_motionRotateZ;
  // Mode 0 applies rotation and scale, mode 2 applies neither, and other modes rotate without
  // scaling.
  if (m_matrixMode != 2 && r != 0.0f) matrixRotate(m_modelMatrix, r, 0.0f, 0.0f, 1.0f);
  m_onePixel[2] = isRightAngle(r) ? 0.0f : 1.0f;
  // A third of an output pixel, measured as a fraction of the layer. At width 1920 and scale 0.5
  // the layer is 960 pixels wide, so the step is 1 / 2880. The motion's own scale is not counted.
  const float pixelsX = 3.0f * static_cast<float>(m_outputWidth) * m_scaleX;
  const float pixelsY = 3.0f * static_cast<float>(m_outputHeight) * m_scaleY;
  m_onePixel[0] = static_cast<float>(1.0 / static_cast<double>(pixelsX));
  m_onePixel[1] = static_cast<float>(1.0 / static_cast<double>(pixelsY));
  if (m_matrixMode == 0) {
    // Scaling comes last in the product and so acts first on the vertices, along the layer's own
    // axes before it is turned. The factor a makes a scale of 1 fill the full height.
    matrixScale(m_modelMatrix, m_motionScaleX * m_scaleX, a * m_scaleY * m_motionScaleY, 1.0f);
  }
  matrixMultiply(m_mvpMatrix, m_projectionMatrix, m_modelMatrix);
  m_matrixChanged = false;
}

void TYXBaseMotion::bindInputTextures() {
  glUseProgram(m_program);
  // Units are counted from 0, and the counter is left at the next free one: 3 after YUV planes, 1
  // after a single texture.
  m_textureIndex = 0;
  glActiveTexture(GL_TEXTURE0);
  if (m_textureKind == kTextureYuv) {
    const GLint locations[3] = {m_textureYLocation, m_textureULocation, m_textureVLocation};
    for (int plane = 0; plane < 3; ++plane) {
      glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + m_textureIndex));
      // A frame's planes go into their textures when first drawn.
      TYXGLObjects::fillUpload(m_textures[plane]);
      // Binding after the upload makes sure this plane is on the unit, whatever the upload left
      // bound there.
      glBindTexture(GL_TEXTURE_2D, m_textures[plane]);
      glUniform1i(locations[plane], m_textureIndex++);
    }
  } else {
    glBindTexture(GL_TEXTURE_2D, m_textures[0]);
    glUniform1i(m_textureLocation, m_textureIndex++);
    glUniform1i(m_isBgraLocation, m_textureKind == kTextureBgra ? 1 : 0);
  }
  glUniform1i(m_webmGrayLocation, m_packedAlpha ? 1 : 0);
  glUniform2i(m_mirrorLocation, m_mirrorX ? 1 : 0, m_mirrorY ? 1 : 0);
}

void TYXBaseMotion::Draw() {
  // Without a program GL would draw with the fixed-function pipeline.
  if (!m_enabled || m_program == 0) return;
  // The default indices reach vertex 3, so four full vertices are needed: 12 position, 8
  // coordinate and 16 colour floats. Smaller arrays would let GL read past the buffers.
  if (m_positions.size() < 12 || m_texCoords.size() < 8 || m_indices.size() < 6 ||
      m_colors.size() < 16) {
    return;
  }
  bindInputTextures();
  // Has to come before bindQuadState, which uploads the matrix and the one-pixel values computed
  // here.
  if (m_matrixChanged) UpdateMatrix();
  bindQuadState();
  // The null pointer is an offset of 0 into the index buffer that bindQuadState left bound.
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
  unbindQuadState();
  AfterDraw();
}

void TYXBaseMotion::bindQuadState() {
  glUniformMatrix4fv(m_matrixLocation, 1, GL_FALSE, m_mvpMatrix);
  glBindBuffer(GL_ARRAY_BUFFER, m_vbo_vertex);
  // Positions and colours are sent again at every draw, so a host can animate them by changing its
  // arrays.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_positions.size() * sizeof(float)),
               m_positions.data(), GL_DYNAMIC_DRAW);
  bindAttribute(m_positionLocation, m_vbo_vertex, 3);
  bindAttribute(m_uvLocation, m_vbo_coord, 2);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_vbo_idx);
  glBindBuffer(GL_ARRAY_BUFFER, m_vbo_col);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_colors.size() * sizeof(float)),
               m_colors.data(), GL_DYNAMIC_DRAW);
  bindAttribute(m_colorLocation, m_vbo_col, 4);
  glUniform3f(m_onePixelLocation, m_onePixel[0], m_onePixel[1], m_onePixel[2]);
  glUniform1f(m_wholeAlphaLocation, m_wholeAlpha);
}

// Attribute arrays left enabled would still be in force for later draws by other programs,
// pointing at this host's buffers.
void TYXBaseMotion::unbindQuadState() {
  disableAttribute(m_positionLocation);
  disableAttribute(m_uvLocation);
  disableAttribute(m_colorLocation);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void TYXBaseMotion::bindAttribute(GLint location, GLuint buffer, GLint components) {
  if (location < 0) return;
  // glVertexAttribPointer records the buffer bound at that moment, so the bind has to come first.
  // The data is tightly packed: 3 components give a stride of 12 bytes.
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glEnableVertexAttribArray(static_cast<GLuint>(location));
  glVertexAttribPointer(static_cast<GLuint>(location), components, GL_FLOAT, GL_FALSE,
                        components * static_cast<GLint>(sizeof(float)), nullptr);
}

void TYXBaseMotion::disableAttribute(GLint location) {
  if (location >= 0) glDisableVertexAttribArray(static_cast<GLuint>(location));
}

void TYXBaseMotion::fillBuffer(GLuint* buffer, GLenum target, const void* data, size_t bytes,
                               GLenum usage) {
  if (*buffer == 0) glGenBuffers(1, buffer);
  glBindBuffer(target, *buffer);
  // With zero bytes the buffer still gets an empty store, and the data pointer of an empty vector
  // is not passed on.
  glBufferData(target, static_cast<GLsizeiptr>(bytes), bytes > 0 ? data : nullptr, usage);
  glBindBuffer(target, 0);
}

void TYXBaseMotion::setOutputSize(int width, int height, float viewScaleX, float viewScaleY) {
  if (width == m_outputWidth && height == m_outputHeight && !differs(viewScaleX, m_viewScaleX) &&
      !differs(viewScaleY, m_viewScaleY)) {
    return;
  }
  m_outputWidth = width;
  m_outputHeight = height;
  m_viewScaleX = viewScaleX;
  m_viewScaleY = viewScaleY;
  m_matrixChanged = true;
}

void TYXBaseMotion::setRotation(float degrees) {
  if (!differs(degrees, m_rotation)) return;
  m_rotation = degrees;
  m_matrixChanged = true;
}

void TYXBaseMotion::setCenter(float x, float y) {
  if (!differs(x, m_centerX) && !differs(y, m_centerY)) return;
  m_centerX = x;
  m_centerY = y;
  m_matrixChanged = true;
}

void TYXBaseMotion::setScale(float x, float y) {
  if (!differs(x, m_scaleX) && !differs(y, m_scaleY)) return;
  m_scaleX = x;
  m_scaleY = y;
  m_matrixChanged = true;
}

// Mirroring is a uniform sent at each draw, so the matrix need not be rebuilt.
void TYXBaseMotion::setMirror(bool x, bool y) {
  m_mirrorX = x;
  m_mirrorY = y;
}

void TYXBaseMotion::setMotionData(bool changed, const int32_t* timeRecord, int32_t id,
                                  float wholeAlpha, bool packedAlpha) {
  m_layerId = id;
  m_motionDataChanged = changed;
  // The other values are stored even when there is no record.
  if (timeRecord != nullptr) setMotionSpan(timeRecord);
  m_wholeAlpha = wholeAlpha;
  m_packedAlpha = packedAlpha;
}

// Reads four values, so the record needs at least that many. For {1000, 2000, 5000, level} the
// duration is 25 frames, the begin 50, the end 125 and the delay 50.
void TYXBaseMotion::setMotionSpan(const int32_t* timeRecord) {
  m_durationFrames = timeRecord[0] / kFrameMs;
  m_beginFrame = timeRecord[1] / kFrameMs;
  m_endFrame = timeRecord[2] / kFrameMs;
  m_speedLevel = timeRecord[3];
  // The time left over after one run of the motion, taken in 64 bits so the subtraction cannot
  // overflow. Dividing once at the end avoids adding up rounding: {30, 30, 110} leaves 50 ms, so 1
  // frame, where the rounded frame numbers would give 2. A span shorter than the duration gives 0.
  const int64_t wait = static_cast<int64_t>(timeRecord[2]) - timeRecord[1] - timeRecord[0];
  m_delayFrames = wait < 0 ? 0 : static_cast<int32_t>(wait / kFrameMs);
}

// Format numbers are not the TextureKind values: format 2 becomes kTextureRgba, which is 3.
// Single-texture formats leave the other two slots as they were, and bindInputTextures does not
// read them for those kinds.
void TYXBaseMotion::setTextureRecord(const TYXTextureHolder* record) {
  if (record == nullptr) return;
  if (record->format == 1) {
    m_textureKind = kTextureBgra;
    m_textures[0] = record->textures[0];
  } else if (record->format == 2) {
    m_textureKind = kTextureRgba;
    m_textures[0] = record->textures[0];
  } else if (record->format == 0) {
    m_textureKind = kTextureYuv;
    for (int plane = 0; plane < 3; ++plane) m_textures[plane] = record->textures[plane];
  }
}

void TYXBaseMotion::setTexture(GLuint texture) {
  m_textureKind = kTextureRgba;
  m_textures[0] = texture;
}

// Uses the begin frame stored at this moment, so the motion span has to be set first. The result
// is negative before the motion begins.
void TYXBaseMotion::setFrameTime(int32_t t) { m_frameIndex = t - m_beginFrame; }

void TYXBaseMotion::setMotionTransform(float translateX, float translateY, float rotateZ,
                                       float scaleX, float scaleY) {
  // Translations are added to the doubled centre, so 2 is the full output width or height and 1 is
  // half of it.
  m_motionTranslateX = translateX;
  m_motionTranslateY = translateY;
  m_motionRotateZ = rotateZ;
  m_motionScaleX = scaleX;
  m_motionScaleY = scaleY;
  m_matrixChanged = true;
}

void TYXBaseMotion::initVertices() { m_positions.assign(kQuadPositions, kQuadPositions + 12); }

void TYXBaseMotion::initIndices() { m_indices.assign(kQuadIndices, kQuadIndices + 6); }

void TYXBaseMotion::initTexCoords() { m_texCoords.assign(kQuadTexCoords, kQuadTexCoords + 8); }

void TYXBaseMotion::initColors() {
  m_colors.assign(16, 0.0f);
  // Sets the fourth float of each vertex, indices 3, 7, 11 and 15, giving zero colour with full
  // alpha.
  for (int vertex = 0; vertex < 4; ++vertex) m_colors[vertex * 4 + 3] = 1.0f;
}
