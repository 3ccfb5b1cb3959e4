/*
 * Draws a background in one or two full-frame passes, each into a pooled target. A draw sets the
 * output size, lets startPass bind program, target and input, sets its own uniforms and then has
 * the base filter issue the quad. The uniforms must come after startPass, because glUniform acts
 * on the program in use. The tiled and the scaled image need one pass; the blur feeds its
 * horizontal result into a second, vertical pass with the same program.
 */
#include "module/render/filters/tyx_background_filter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "helper/tyx_logger.h"
#include "module/render/filters/tyx_base_shader.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_gl_objects.h"

namespace {

const char kModule[] = "Filter";
// Distance in pixels of the step size between two blur taps, times 1.5.
const float kBlurStep = 5.0f;

// mod wraps the scaled coordinate back into one tile: with image_per_w at 2.5, an x of 0.9 becomes
// 2.25 and samples at 0.25.
const char kRepeatFragment[] =
    "//\n"
    "varying vec2 outUV;\n"
    "uniform sampler2D texture_main;\n"
    "uniform float image_per_w;\n"
    "uniform float image_per_h;\n"
    "void main() {\n"
    "  vec2 uv = vec2(outUV.x, 1.0 - outUV.y);\n"
    "  gl_FragColor = texture2D(texture_main,\n"
    "      vec2(mod(uv.x * image_per_w, 1.0), mod(uv.y * image_per_h, 1.0)));\n"
    "}\n";

// Dividing the distance from the centre by the scale enlarges the image: a scaleX of 2 shows only
// x from 0.25 to 0.75.
const char kScaleFragment[] =
    "//\n"
    "varying vec2 outUV;\n"
    "uniform sampler2D texture_main;\n"
    "uniform float scaleX;\n"
    "uniform float scaleY;\n"
    "void main() {\n"
    "  vec2 uv = vec2(outUV.x, 1.0 - outUV.y);\n"
    "  gl_FragColor = texture2D(texture_main,\n"
    "      vec2(0.5 + (uv.x - 0.5) / scaleX, 0.5 + (uv.y - 0.5) / scaleY));\n"
    "}\n";

// The tap radius is a constant of the text; the pass samples at the
// unflipped coordinate, so each pass mirrors its input vertically.
std::string blurFragment(int taps) {
  // The loop needs a bound known when the shader is compiled, so each tap count yields a different
  // program text. Offsets run from 1 to BLUR_TAPS - 1 on both sides: 6 taps mean the centre plus 5
  // pairs, 11 reads per pass, with a sigma of 6 / 3 = 2. Clamping repeats the edge pixels instead
  // of reading outside the picture. Only the colour is blurred; alpha is taken from the centre.
  return "//\n"
         "varying vec2 outUV;\n"
         "uniform sampler2D texture_main;\n"
         "uniform int blur_radius;\n"
         "uniform float per_wh_bg_cut;\n"
         "uniform float scaleX_cut;\n"
         "uniform float scaleY_cut;\n"
         "uniform vec2 blur_offset;\n"
         "uniform float blur_SumWeight;\n"
         "uniform float rotation_self;\n"
         "uniform float rotation_self_cos;\n"
         "uniform float rotation_self_sin;\n"
         "const int BLUR_TAPS = " +
         std::to_string(taps) +
         ";\n"
         "float blurWeight(float i) {\n"
         "  float s = float(BLUR_TAPS) / 3.0;\n"
         "  return (1.0 / sqrt(2.0 * 3.1415926 * s * s)) * exp(-i * i / (2.0 * s * s))\n"
         "      / blur_SumWeight;\n"
         "}\n"
         "void main() {\n"
         "  vec4 source = texture2D(texture_main, outUV);\n"
         "  vec3 rgb = source.rgb * blurWeight(0.0);\n"
         "  for (int i = 1; i < BLUR_TAPS; ++i) {\n"
         "    vec2 d = float(i) * blur_offset;\n"
         "    rgb += blurWeight(float(i)) *\n"
         "        (texture2D(texture_main, clamp(outUV - d, 0.0, 1.0)).rgb +\n"
         "         texture2D(texture_main, clamp(outUV + d, 0.0, 1.0)).rgb);\n"
         "  }\n"
         "  gl_FragColor = vec4(rgb, source.a);\n"
         "}\n";
}

// Common start of a background pass: program in use, a pooled target of
// width x height cleared to transparent black, `input` on the next unit.
GLuint startPass(GLuint program, int width, int height, GLuint input, GLint samplerLocation,
                 int32_t* textureIndex) {
  *textureIndex = 0;
  // The program has to be in use before glUniform1i sets the sampler below. The input's pool state
  // is left alone here; beginPass marks it for the blur.
  glUseProgram(program);
  const GLuint target = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, width, height);
  TYXFilterUtils::selfViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + *textureIndex));
  glBindTexture(GL_TEXTURE_2D, input);
  // The sampler gets unit 0 and the index moves on to 1, so a further texture would take the next
  // unit.
  glUniform1i(samplerLocation, (*textureIndex)++);
  return target;
}

}  // namespace

// ---- tiled image ----

TYXBgRepeatFilter::TYXBgRepeatFilter() {
  createProgram(TYXBaseShader::quadVertex(), kRepeatFragment);
  // A virtual call from a constructor reaches this class's own version, so a class derived from
  // this one would have to look up its locations itself.
  if (_program != 0) initAttributes();
}

void TYXBgRepeatFilter::initAttributes() {
  m_textureMainLocation = TYXGLObjects::uniformLocation(_program, "texture_main");
  m_imagePerWLocation = TYXGLObjects::uniformLocation(_program, "image_per_w");
  m_imagePerHLocation = TYXGLObjects::uniformLocation(_program, "image_per_h");
}

void TYXBgRepeatFilter::setAttributesValue() {}

void TYXBgRepeatFilter::processParams(TYXEffectParams*, TYXEffectParams*, float, int) {}

GLuint TYXBgRepeatFilter::draw(GLuint imageTexture, float outputWidth, float outputHeight,
                               float imageWidth, float imageHeight) {
  if (_program == 0) return 0;
  const int width = static_cast<int>(outputWidth);
  const int height = static_cast<int>(outputHeight);
  setOutputSize(width, height, 1.0f, 1.0f);
  _fboTexture =
      startPass(_program, width, height, imageTexture, m_textureMainLocation, &textureIndex);
  // A tile without a size would repeat without end: show the image once.
  const bool sized = imageWidth > 0.0f && imageHeight > 0.0f;
  // The ratio is the number of tiles along an axis: an output of 1000 and an image of 400 give
  // 2.5, so the last tile is cut in half.
  glUniform1f(m_imagePerWLocation, sized ? outputWidth / imageWidth : 1.0f);
  glUniform1f(m_imagePerHLocation, sized ? outputHeight / imageHeight : 1.0f);
  // The class name is needed because the five-argument draw hides the inherited one. Passing 0
  // tells the base not to bind an input, since startPass has already done so.
  return TYXBaseFilter::draw(0);
}

// ---- scaled image ----

TYXBgScaleFilter::TYXBgScaleFilter() {
  createProgram(TYXBaseShader::quadVertex(), kScaleFragment);
  if (_program != 0) initAttributes();
}

void TYXBgScaleFilter::initAttributes() {
  m_textureMainLocation = TYXGLObjects::uniformLocation(_program, "texture_main");
  m_scaleXLocation = TYXGLObjects::uniformLocation(_program, "scaleX");
  m_scaleYLocation = TYXGLObjects::uniformLocation(_program, "scaleY");
}

void TYXBgScaleFilter::setAttributesValue() {}

void TYXBgScaleFilter::processParams(TYXEffectParams*, TYXEffectParams*, float, int) {}

void TYXBgScaleFilter::coverScale(float outputWidth, float outputHeight, float imageWidth,
                                  float imageHeight, float* scaleX, float* scaleY) {
  *scaleX = 1.0f;
  *scaleY = 1.0f;
  if (outputWidth <= 0.0f || outputHeight <= 0.0f || imageWidth <= 0.0f || imageHeight <= 0.0f) {
    return;
  }
  // Only the side that overflows is enlarged. An image of 200 x 100 on an output of 100 x 100 has
  // a = 2 and b = 1, so scaleX becomes 2 and the middle half of its width is seen at full height.
  const float a = imageWidth / imageHeight;
  const float b = outputWidth / outputHeight;
  if (a > b) {
    *scaleX = a / b;
  } else if (a < b) {
    *scaleY = b / a;
  }
}

GLuint TYXBgScaleFilter::draw(GLuint imageTexture, float outputWidth, float outputHeight,
                              float imageWidth, float imageHeight) {
  if (_program == 0) return 0;
  const int width = static_cast<int>(outputWidth);
  const int height = static_cast<int>(outputHeight);
  setOutputSize(width, height, 1.0f, 1.0f);
  _fboTexture =
      startPass(_program, width, height, imageTexture, m_textureMainLocation, &textureIndex);
  const float sizes[4] = {outputWidth, outputHeight, imageWidth, imageHeight};
  // The scale is worked out again only when one of the four sizes differs from the last draw;
  // m_cached forces it on the first one.
  if (!m_cached || !std::equal(sizes, sizes + 4, m_cache)) {
    std::copy(sizes, sizes + 4, m_cache);
    m_cached = true;
    coverScale(outputWidth, outputHeight, imageWidth, imageHeight, &m_scaleX, &m_scaleY);
  }
  glUniform1f(m_scaleXLocation, m_scaleX);
  glUniform1f(m_scaleYLocation, m_scaleY);
  return TYXBaseFilter::draw(0);
}

// ---- blur ----

int TYXBlurFilter::tapRadius(int level) {
  switch (level) {
    case 2:
      return 16;
    case 3:
      return 24;
    case 4:
      return 30;
    default:
      return 6;
  }
}

float TYXBlurFilter::weightSumOfLevel(int level) {
  const float sigma = static_cast<float>(level) / 3.0f;
  const float norm = 1.0f / std::sqrt(6.2831852f * sigma * sigma);
  float sum = norm;
  for (int i = 1; i < level; ++i) {
    sum += 2.0f * norm * std::exp(-static_cast<float>(i * i) / (2.0f * sigma * sigma));
  }
  return sum;
}

TYXBlurFilter::TYXBlurFilter(int level) {
  // Levels above 4 become 4 and those below 2, negative ones included, become 1. This has to be
  // settled before createProgram, because the tap radius of the level is written into the shader
  // text.
  m_level = std::min(level, 4);
  if (m_level < 2) m_level = 1;
  createProgram(TYXBaseShader::quadVertex(), blurFragment(tapRadius(m_level)));
  if (_program != 0) initAttributes();
  m_sumWeight = weightSumOfLevel(m_level);
  TYX_LOG(1, formatModuleLog(kModule, "TYXBlurFilter", "level[%d] taps[%d] sumWeight[%f]", m_level,
                             tapRadius(m_level), m_sumWeight));
}

void TYXBlurFilter::initAttributes() {
  m_blurRadiusLocation = TYXGLObjects::uniformLocation(_program, "blur_radius");
  m_textureMainLocation = TYXGLObjects::uniformLocation(_program, "texture_main");
  m_perWhBgCutLocation = TYXGLObjects::uniformLocation(_program, "per_wh_bg_cut");
  m_scaleXCutLocation = TYXGLObjects::uniformLocation(_program, "scaleX_cut");
  m_scaleYCutLocation = TYXGLObjects::uniformLocation(_program, "scaleY_cut");
  m_blurOffsetLocation = TYXGLObjects::uniformLocation(_program, "blur_offset");
  m_sumWeightLocation = TYXGLObjects::uniformLocation(_program, "blur_SumWeight");
  m_rotationSelfLocation = TYXGLObjects::uniformLocation(_program, "rotation_self");
  m_rotationSelfCosLocation = TYXGLObjects::uniformLocation(_program, "rotation_self_cos");
  m_rotationSelfSinLocation = TYXGLObjects::uniformLocation(_program, "rotation_self_sin");
}

void TYXBlurFilter::setAttributesValue() {}

void TYXBlurFilter::processParams(TYXEffectParams*, TYXEffectParams*, float, int) {}

// The input is marked as input before the target is requested, and endPass frees the records in
// that state once the pass is drawn. The sum weight is set after startPass, which puts the program
// in use.
void TYXBlurFilter::beginPass(GLuint input, int width, int height) {
  TYXFilterUtils::setFboStateOfTexture(input, FboRecord::kInput);
  _fboTexture = startPass(_program, width, height, input, m_textureMainLocation, &textureIndex);
  glUniform1f(m_sumWeightLocation, m_sumWeight);
}

GLuint TYXBlurFilter::draw(GLuint texture, float width, float height, float stepWidth,
                           float stepHeight) {
  if (_program == 0) return 0;
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  setOutputSize(w, h, 1.0f, 1.0f);
  // A step size of 0 would put every tap at infinity: no spread on that axis.
  m_step[0] = stepWidth > 0.0f ? kBlurStep / (1.5f * stepWidth) : 0.0f;
  // The offset is in texture coordinates: a step size of 1000 gives 5 / 1500, about 0.0033, or
  // 3.33 pixels of that size. At level 1 the farthest tap lies 5 steps out, about 16.7 pixels.
  m_step[1] = stepHeight > 0.0f ? kBlurStep / (1.5f * stepHeight) : 0.0f;

  beginPass(texture, w, h);
  glUniform2f(m_blurOffsetLocation, m_step[0], 0.0f);
  // The base draw sets the vertex attributes and common uniforms and ends the pass. Its result is
  // mirrored vertically; the second pass mirrors it again, which restores the orientation.
  const GLuint first = TYXBaseFilter::draw(0);

  beginPass(first, w, h);
  glUniform2f(m_blurOffsetLocation, 0.0f, m_step[1]);
  // draw_finish is enough here: the attribute pointers and the program's other uniforms still hold
  // from the first pass, so only the offset had to change.
  return draw_finish();
}
