/*
 * Draws sticker sheets one picture at a time and handles the bend and after-draw step of clip
 * layers. On the first CreateProgram, CalCoord turns the loop text into a list of corner
 * coordinates, so the text must be set before that. Each Draw then lets bindInputTextures choose
 * m_loopIndex and uploads that picture's coordinates.
 */
#include "module/render/filters/motion/tyx_motion_filter.h"

#include <json/json.h>

#include <cmath>
#include <memory>

#include "module/render/filters/tyx_motion_glsl.h"

namespace ZrMotionFiliter {

namespace {

// calCamber needs a nonzero camber.y whenever camber.x is not 0, as it divides by it. With camber
// (0.4, 1), the point (1.0, 0.5) moves to (1.0, 0.4), while the middle column stays put. calResCol
// multiplies rgb by the final alpha.
const char kFragmentHelpers[] =
    "// motion host helpers: bend, colour, soft edges, premultiplied alpha\n"
    "uniform vec2 camber;\n"
    "vec2 calCamber(vec2 uv) {\n"
    "  if (camber.x != 0.0) {\n"
    "    uv -= 0.5;\n"
    "    uv.y *= camber.y;\n"
    "    uv.y -= pow(distance(0.0, uv.x), 2.0) * camber.x;\n"
    "    uv.y /= camber.y;\n"
    "    uv += 0.5;\n"
    "  }\n"
    "  return uv;\n"
    "}\n"
    TYX_MOTION_COLOUR_EDGE_GLSL
    "vec4 calResCol(vec4 resultColor, vec4 outColor) {\n"
    "  float a = resultColor.a * outColor.a * wholeAlpha;\n"
    "  return vec4(resultColor.rgb * a, a);\n"
    "}\n";

// Same corner order as appendLoopPicture: top left, bottom left, bottom right, top right, with v =
// 1 at the top.
const float kDefaultTexCoords[8] = {0, 1, 0, 0, 1, 0, 1, 1};

void logLoop(const char* function, const char* text) {
  TYX_LOG(4, formatModuleLog("Render", function, "%s", text));
}

// An integer member of a picture entry: absent or not a number reads 0,
// fractions are cut toward zero.
int32_t pixelMember(const Json::Value& entry, const char* name) {
  const Json::Value& value = entry[name];
  if (!value.isNumeric()) return 0;
  const double v = std::trunc(value.asDouble());
  // Written as a negated test so that NaN enters too and reads 0. Casting an out-of-range double
  // to int32_t is undefined, hence the clamps.
  if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

}  // namespace

const char* motionFragmentHelpers() { return kFragmentHelpers; }

void MotionEffect::AfterDraw() {
  if (m_motion_Controller != nullptr) m_motion_Controller->AfterDraw();
}

// The flag also gets CreateProgram past its early return, where the controller receives the new
// bend.
void MotionEffect::setBendAmount(float amount) {
  if (amount == m_bendAmount) return;
  m_bendAmount = amount;
  m_matrixChanged = true;
}

void BaseStickesEffect::CalCoord() {
  logLoop("CalCoord", "======CalCoord=======");
  if (m_loopText.empty()) {
    logLoop("CalCoord", "======CalCoord=======loopjson is null");
    m_texCoords.assign(kDefaultTexCoords, kDefaultTexCoords + 8);
    return;
  }
  if (m_sheetWidth <= 0 || m_sheetHeight <= 0) {
    // The sheet's size is that of its picture (the luma plane for YUV).
    GLint width = 0, height = 0;
    // The size query reads the bound texture, so binding comes first; afterwards this texture unit
    // is left with none bound.
    glBindTexture(GL_TEXTURE_2D, m_textures[0]);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glBindTexture(GL_TEXTURE_2D, 0);
    setSheetSize(width, height);
  }
  ReadLoopJson(m_loopText);
}

void BaseStickesEffect::ReadLoopJson(const std::string& text) {
  logLoop("ReadLoopJson", "======ReadLoopJson=======");
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
    logLoop("ReadLoopJson", "======ReadLoopJson error=======");
    return;
  }
  if (!root.isObject()) return;
  const Json::Value& frames = root["frames"];
  if (!frames.isObject()) return;
  if (m_sheetWidth <= 0 || m_sheetHeight <= 0) {
    TYX_LOG(4, formatModuleLog("Render", "ReadLoopJson",
                               "sticker sheet size %dx%d unknown: the whole sheet is drawn",
                               m_sheetWidth, m_sheetHeight));
    return;
  }
  // Member names come back sorted as text, so they set the playing order: "10" plays before "2".
  // Pictures are appended, so a second call adds to the list.
  for (const std::string& name : frames.getMemberNames()) {
    const Json::Value& entry = frames[name];
    if (!entry.isObject()) continue;
    appendLoopPicture(pixelMember(entry, "x"), pixelMember(entry, "y"), pixelMember(entry, "w"),
                      pixelMember(entry, "h"));
  }
}

// Pixel y runs down and v runs up, hence the 1 - y. On a 400 by 200 sheet, (100, 50, 100, 50)
// gives u 0.25 to 0.5 and v 0.75 down to 0.5. Adding as floats avoids integer overflow.
void BaseStickesEffect::appendLoopPicture(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (m_sheetWidth <= 0 || m_sheetHeight <= 0) return;
  const float sw = static_cast<float>(m_sheetWidth);
  const float sh = static_cast<float>(m_sheetHeight);
  const float left = static_cast<float>(x) / sw;
  const float right = (static_cast<float>(x) + static_cast<float>(w)) / sw;
  const float top = 1.0f - static_cast<float>(y) / sh;
  const float bottom = 1.0f - (static_cast<float>(y) + static_cast<float>(h)) / sh;
  m_loopPictures.push_back({left, top, left, bottom, right, bottom, right, top});
}

void BaseStickesEffect::stepLoopPicture(int32_t k) {
  const int32_t n = static_cast<int32_t>(m_loopPictures.size());
  // The tests avoid a modulo by zero and a negative index; with 5 pictures, k = 12 gives 2.
  m_loopIndex = (n == 0 || k <= 0) ? 0 : k % n;
}

void BaseStickesEffect::setSheetSize(int32_t width, int32_t height) {
  m_sheetWidth = width;
  m_sheetHeight = height;
}

void BaseStickesEffect::Draw() {
  if (!m_enabled || m_program == 0) return;
  if (m_positions.size() < 12 || m_texCoords.size() < 8 || m_indices.size() < 6 ||
      m_colors.size() < 16) {
    return;
  }
  // Must precede the matrix test: for a controlled sticker this call runs UpdateFrame, which may
  // set m_matrixChanged for this very frame.
  bindInputTextures();
  if (m_matrixChanged) UpdateMatrix();
  bindQuadState();
  const float* coords = m_loopPictures.empty()
                            ? m_texCoords.data()
                            : m_loopPictures[static_cast<size_t>(m_loopIndex)].data();
  glBindBuffer(GL_ARRAY_BUFFER, m_vbo_coord);
  glBufferData(GL_ARRAY_BUFFER, 8 * sizeof(float), coords, GL_DYNAMIC_DRAW);
  // Outer pixels are softened only where a controller forces it.
  glUniform3f(m_onePixelLocation, m_onePixel[0], m_onePixel[1], 0.0f);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
  unbindQuadState();
}

void StickesEffect::initHostTexCoords() {
  // Defaults go in first because CalCoord fills m_texCoords only when there is no loop text, and
  // Draw requires 8 values there even when it uses a loop picture.
  initTexCoords();
  CalCoord();
}

}  // namespace ZrMotionFiliter
