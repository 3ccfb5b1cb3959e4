/*
 * Mixes an upper layer with a lower layer, or with a background colour when no lower texture is
 * set, on the GPU. initShader joins shared GLSL helpers, one mode's snippet and a main function
 * into a program; the setters then store layers, colour and intensity, which draw uploads as it
 * renders into a new pooled picture. Cheaper routes avoid that picture: drawOverBelow and
 * drawBgColorUnder let the blend state write straight into an existing layer, and passAbove hands
 * the upper layer back undrawn. These routes check neither mode nor intensity, so the caller must
 * choose them only where the result agrees. TYXMixFilterSet keeps one filter per mode, made on
 * first request.
 */
#include "module/render/filters/tyx_mix_filter.h"

#include <algorithm>
#include <cmath>

#include "helper/tyx_logger.h"
#include "module/render/filters/tyx_base_filter.h"
#include "module/render/filters/tyx_base_shader.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_gl_objects.h"
#include "module/render/filters/tyx_shared_quad.h"

namespace {

const char kModule[] = "Filter";
// Pi / 180: 90 degrees becomes about 1.5708 radians.
const float kDegToRad = 0.017453292f;

// Sampling, placement and the helpers that several blend modes share.
const char kMixHeader[] =
    "//\n"
    "varying vec2 outUV;\n"
    "uniform bool is_draw_on_fbo_fs;\n"
    "uniform int mixedModel;\n"
    "uniform float per_wh_gl;\n"
    "uniform float intensity;\n"
    "uniform vec4 bgColor;\n"
    "uniform float cal_edge;\n"
    "uniform vec2 viewsize;\n"
    "uniform bool have_texture_below;\n"
    "uniform sampler2D texture_above;\n"
    "uniform float per_wh_video_above;\n"
    "uniform float x_per_fit_above;\n"
    "uniform float y_per_fit_above;\n"
    "uniform float translationX_above;\n"
    "uniform float translationY_above;\n"
    "uniform float scaleX_above;\n"
    "uniform float scaleY_above;\n"
    "uniform float rotation_above;\n"
    "uniform float rotation_sin_above;\n"
    "uniform float rotation_cos_above;\n"
    "uniform sampler2D texture_below;\n"
    "uniform float per_wh_video_below;\n"
    "uniform float x_per_fit_below;\n"
    "uniform float y_per_fit_below;\n"
    "uniform float translationX_below;\n"
    "uniform float translationY_below;\n"
    "uniform float scaleX_below;\n"
    "uniform float scaleY_below;\n"
    "uniform float rotation_below;\n"
    "uniform float rotation_sin_below;\n"
    "uniform float rotation_cos_below;\n"
    "vec4 getColor(sampler2D image, vec2 position) {\n"
    "  if (position.x < 0.0 || position.x > 1.0 || position.y < 0.0 || position.y > 1.0) {\n"
    "    return vec4(0.0);\n"
    "  }\n"
    "  return texture2D(image, position);\n"
    "}\n"
    "vec2 rotatePosition(vec2 p, float k, float s, float c) {\n"
    "  vec2 d = vec2(p.x * k - 0.5 * k, -p.y + 0.5);\n"
    "  vec2 n = vec2(d.x * c - d.y * s + 0.5 * k, d.x * s + d.y * c - 0.5);\n"
    "  return vec2(n.x / k, -n.y);\n"
    "}\n"
    "vec4 placeLayer(sampler2D image, vec2 uv, vec2 t, vec2 scale, float rotation, float s,\n"
    "                float c, float k) {\n"
    "  vec2 p = uv + vec2(0.5 - t.x, 0.5 - t.y);\n"
    "  if (scale.x < 0.00001 || scale.y < 0.00001) return vec4(0.0);\n"
    "  p = 0.5 + (p - 0.5) / scale;\n"
    "  if (rotation != 0.0) p = rotatePosition(p, k, s, c);\n"
    "  return getColor(image, p);\n"
    "}\n"
    "float overlayChannel(float bx, float ox, float ba, float oa, bool low) {\n"
    "  float rest = ox * (1.0 - ba) + bx * (1.0 - oa);\n"
    "  if (low) return 2.0 * ox * bx + rest;\n"
    "  return oa * ba - 2.0 * (ba - bx) * (oa - ox) + rest;\n"
    "}\n"
    "vec4 overColor(vec4 r, vec4 b) {\n"
    "  float a = r.a + b.a * (1.0 - r.a);\n"
    "  vec3 rgb = (r.rgb * r.a + b.rgb * b.a * (1.0 - r.a)) / (a + (a <= 0.0 ? 1.0 : 0.0));\n"
    "  return vec4(rgb, a);\n"
    "}\n";

// Samples both layers at the same output point and passes them to the mode's FUNCNAME, lower
// colour first. With is_draw_on_fbo_fs set the row is flipped before sampling, so 0.25 reads at
// 0.75. Without a lower texture bgColor takes its place as INPUT1. The lower layer is placed at
// scale 1 whatever its stored scale; only the upper one is zoomed.
const char kMixMain[] =
    "//\n"
    "void main() {\n"
    "  vec2 nowUV = outUV;\n"
    "  if (is_draw_on_fbo_fs) nowUV = vec2(outUV.x, 1.0 - outUV.y);\n"
    "  vec4 upper = placeLayer(texture_above, nowUV,\n"
    "      vec2(translationX_above, translationY_above), vec2(scaleX_above, scaleY_above),\n"
    "      rotation_above, rotation_sin_above, rotation_cos_above, per_wh_video_above);\n"
    "  if (!have_texture_below) {\n"
    "    gl_FragColor = FUNCNAME(nowUV, bgColor, upper, intensity);\n"
    "    return;\n"
    "  }\n"
    "  vec4 lower = placeLayer(texture_below, nowUV,\n"
    "      vec2(translationX_below, translationY_below), vec2(1.0, 1.0),\n"
    "      rotation_below, rotation_sin_below, rotation_cos_below, per_wh_video_below);\n"
    "  gl_FragColor = FUNCNAME(nowUV, lower, upper, intensity);\n"
    "}\n";

// Opens the function that each mode snippet completes, by joining adjacent string literals. A
// snippet supplies the body and the closing brace; a helper of its own, such as PREFIX_burn, has
// to stand before the signature because GLSL has no nested functions.
#define MIX_SIGNATURE "vec4 FUNCNAME(vec2 tc,vec4 INPUT1,vec4 INPUT2,float PREFIX_intensity) {\n"

// INPUT1 is the lower colour b, INPUT2 the upper colour o.
const char* const kModeSnippets[TYXMixFilter::kModeCount] = {
    // 0 normal
    "//\n" MIX_SIGNATURE
    "  vec4 r = clamp(INPUT2 + INPUT1 * (1.0 - INPUT2.a), 0.0, 1.0);\n"
    "  return mix(INPUT1, r, PREFIX_intensity);\n"
    "}\n",
    // 1 overlay
    "//\n" MIX_SIGNATURE
    "  vec4 b = INPUT1;\n"
    "  vec4 o = INPUT2;\n"
    "  vec4 r = vec4(overlayChannel(b.r, o.r, b.a, o.a, 2.0 * b.r < b.a),\n"
    "                overlayChannel(b.g, o.g, b.a, o.a, 2.0 * b.g < b.a),\n"
    "                overlayChannel(b.b, o.b, b.a, o.a, 2.0 * b.b < b.a), 1.0);\n"
    "  return mix(b, clamp(r, 0.0, 1.0), PREFIX_intensity);\n"
    "}\n",
    // 2 multiply
    "//\n" MIX_SIGNATURE
    "  vec4 b = INPUT1;\n"
    "  vec4 o = INPUT2;\n"
    "  vec4 r = o * b + o * (1.0 - b.a) + b * (1.0 - o.a);\n"
    "  return mix(b, r, PREFIX_intensity);\n"
    "}\n",
    // 3 screen
    "//\n" MIX_SIGNATURE
    "  vec4 r = 1.0 - (1.0 - INPUT2) * (1.0 - INPUT1);\n"
    "  return mix(INPUT1, r, PREFIX_intensity);\n"
    "}\n",
    // 4 soft light
    "//\n" MIX_SIGNATURE
    "  vec4 b = INPUT1;\n"
    "  vec4 o = INPUT2;\n"
    "  float d = b.a + (b.a <= 0.0 ? 1.0 : 0.0);\n"
    "  vec4 r = b * (o.a * (b / d) + 2.0 * o * (1.0 - b / d)) + o * (1.0 - b.a) + b * (1.0 - "
    "o.a);\n"
    "  return mix(b, r, PREFIX_intensity);\n"
    "}\n",
    // 5 hard light
    "//\n" MIX_SIGNATURE
    "  vec4 b = INPUT1;\n"
    "  vec4 o = INPUT2;\n"
    "  vec4 r = vec4(overlayChannel(b.r, o.r, b.a, o.a, 2.0 * o.r < o.a),\n"
    "                overlayChannel(b.g, o.g, b.a, o.a, 2.0 * o.g < o.a),\n"
    "                overlayChannel(b.b, o.b, b.a, o.a, 2.0 * o.b < o.a), 1.0);\n"
    "  return mix(b, r, PREFIX_intensity);\n"
    "}\n",
    // 6 darken
    "//\n" MIX_SIGNATURE
    "  vec4 b = INPUT1;\n"
    "  vec4 o = INPUT2;\n"
    "  vec3 rgb = min(o.rgb * b.a, b.rgb * o.a) + o.rgb * (1.0 - b.a) + b.rgb * (1.0 - o.a);\n"
    "  return mix(b, vec4(rgb, 1.0), PREFIX_intensity);\n"
    "}\n",
    // 7 colour burn
    "//\n"
    "float PREFIX_burn(float bx, float ox) {\n"
    "  if (bx >= 1.0) return 1.0;\n"
    "  if (ox <= 0.0) return 0.0;\n"
    "  return 1.0 - min(1.0, (1.0 - bx) / ox);\n"
    "}\n" MIX_SIGNATURE
    "  vec4 b = INPUT1;\n"
    "  vec4 o = INPUT2;\n"
    "  vec4 r;\n"
    "  if (b.a <= 0.0) {\n"
    "    r = o;\n"
    "  } else if (o.a <= 0.0) {\n"
    "    r = b;\n"
    "  } else {\n"
    "    r = vec4(PREFIX_burn(b.r, o.r), PREFIX_burn(b.g, o.g), PREFIX_burn(b.b, o.b), o.a);\n"
    "  }\n"
    "  r = clamp(mix(b, r, PREFIX_intensity), 0.0, 1.0);\n"
    "  return overColor(r, b);\n"
    "}\n",
    // 8 lighten
    "//\n" MIX_SIGNATURE
    "  return mix(INPUT1, max(INPUT2, INPUT1), PREFIX_intensity);\n"
    "}\n",
    // 9 add
    "//\n" MIX_SIGNATURE
    "  return mix(INPUT1, clamp(INPUT2 + INPUT1, 0.0, 1.0), PREFIX_intensity);\n"
    "}\n",
    // 10 linear burn
    "//\n" MIX_SIGNATURE
    "  vec4 r = clamp(INPUT2 + INPUT1 - 1.0, 0.0, 1.0);\n"
    "  r = clamp(mix(INPUT1, r, PREFIX_intensity), 0.0, 1.0);\n"
    "  return overColor(r, INPUT1);\n"
    "}\n",
    // 11 tinted upper under the lower layer
    "//\n" MIX_SIGNATURE
    "  vec4 u = INPUT2;\n"
    "  vec4 l = INPUT1;\n"
    "  vec3 rgb = min(vec3(0.0, 0.365, 0.596), u.rgb) * 0.2 + u.rgb * 0.8;\n"
    "  rgb = l.rgb * l.a + rgb * (1.0 - l.a);\n"
    "  return vec4(rgb, 1.0);\n"
    "}\n",
    // 12 upper under the lower layer
    "//\n" MIX_SIGNATURE
    "  vec4 u = INPUT2;\n"
    "  vec4 l = INPUT1;\n"
    "  return vec4(l.rgb * l.a + u.rgb * (1.0 - l.a), 1.0);\n"
    "}\n",
    // 13 over with a straight lower layer
    "//\n" MIX_SIGNATURE
    "  vec4 b = INPUT1;\n"
    "  vec4 o = INPUT2;\n"
    "  float a = o.a + b.a * (1.0 - o.a);\n"
    "  vec4 r = vec4(o.rgb + b.rgb * b.a * (1.0 - o.a), a);\n"
    "  return mix(b, r, PREFIX_intensity);\n"
    "}\n",
    // 14 straight over an opaque lower layer
    "//\n" MIX_SIGNATURE
    "  vec4 b = INPUT1;\n"
    "  vec4 o = INPUT2;\n"
    "  if (any(lessThan(b, vec4(0.0))) || o.a >= 0.0) b.a = 1.0;\n"
    "  vec4 r = o.a * o + (1.0 - o.a) * b;\n"
    "  return mix(b, r, PREFIX_intensity);\n"
    "}\n",
};

// The upper layer's texel under the fragment (the mix samples texel centres
// of a picture of the target's size); the blend state puts it over the
// lower layer.
const char kOverFragment[] =
    "//\n"
    "varying vec2 outUV;\n"
    "uniform sampler2D texture_above;\n"
    "void main() {\n"
    "  gl_FragColor = texelFetch(texture_above, ivec2(gl_FragCoord.xy), 0);\n"
    "}\n";

// The background colour; the blend state puts it under the upper layer.
const char kUnderFragment[] =
    "//\n"
    "uniform vec4 bgColor;\n"
    "void main() {\n"
    "  gl_FragColor = bgColor;\n"
    "}\n";

// Used for a mode outside the table: the lower colour comes back unchanged and the upper layer has
// no effect.
const char kFallbackSnippet[] = "//\n" MIX_SIGNATURE
                                "  return INPUT1;\n"
                                "}\n";

#undef MIX_SIGNATURE

}  // namespace

// Returns the GLSL of one mode. A table entry is copied from its literal on the first request, an
// empty string meaning not yet copied; the returned reference stays valid because the table and
// the fallback are static. A negative mode, or one from kModeCount up, gets the fallback.
const std::string& TYXMixFilter::getMixShader(int mode) {
  static std::string table[kModeCount];
  static const std::string fallback = kFallbackSnippet;
  if (mode < 0 || mode >= kModeCount) return fallback;
  if (table[mode].empty()) table[mode] = kModeSnippets[mode];
  return table[mode];
}

TYXMixFilter::TYXMixFilter() = default;

// Gives back the three programs, each of which may never have been made. The position and texture
// coordinate buffers are shared through TYXBaseFilter and are therefore left alone.
TYXMixFilter::~TYXMixFilter() {
  if (m_program != 0) TYXGLObjects::releaseProgram(m_program);
  if (m_overProgram != 0) TYXGLObjects::releaseProgram(m_overProgram);
  if (m_underProgram != 0) TYXGLObjects::releaseProgram(m_underProgram);
}

// Sets the size of the pictures drawn and the aspect used by rotations, for example 1920 x 1080
// gives 1.7778. The size is baked into no shader: draw uploads it each time, so a change needs no
// new program.
void TYXMixFilter::setOutputSize(int width, int height) {
  m_width = width;
  m_height = height;
  // A rotation divides by the aspect: a size without area counts as square.
  m_perWhGl = width > 0 && height > 0 ? static_cast<float>(width) / height : 1.0f;
}

// Finds one layer's uniforms by adding the suffix to each base name: "texture" with "_above" gives
// "texture_above". The names must match the declarations in kMixHeader, and m_program must already
// hold the new program.
void TYXMixFilter::lookUpLayer(LayerLocations* locations, const char* suffix) {
  auto at = [this, suffix](const char* name) {
    // The joined temporary string lives until the end of the full expression, so its c_str() is
    // valid during the call.
    return TYXGLObjects::uniformLocation(m_program, (std::string(name) + suffix).c_str());
  };
  locations->texture = at("texture");
  locations->perWhVideo = at("per_wh_video");
  locations->xPerFit = at("x_per_fit");
  locations->yPerFit = at("y_per_fit");
  locations->translationX = at("translationX");
  locations->translationY = at("translationY");
  locations->scaleX = at("scaleX");
  locations->scaleY = at("scaleY");
  locations->rotation = at("rotation");
  locations->rotationSin = at("rotation_sin");
  locations->rotationCos = at("rotation_cos");
}

// Builds the program for a mode and looks up its locations; it has to run before draw can show
// anything. It may be called again to change the mode, as the former program is released first.
// When building fails m_program stays 0 and the old locations are left, which draw never uses
// without a program.
void TYXMixFilter::initShader(int width, int height, int mode) {
  setOutputSize(width, height);
  m_mode = mode;
  if (m_program != 0) {
    TYXGLObjects::releaseProgram(m_program);
    m_program = 0;
  }
  // The order matters, since GLSL wants a function declared before its use: the snippets call
  // overlayChannel and overColor from the header, and main calls the snippet's FUNCNAME.
  const std::string fragment = kMixHeader + getMixShader(mode) + kMixMain;
  m_program = TYXGLObjects::acquireProgram(TYXBaseShader::quadVertex(), fragment, "TYXMixFilter");
  if (m_program == 0) return;
  m_positionLocation = TYXGLObjects::attribLocation(m_program, "v3Position");
  m_texCoordLocation = TYXGLObjects::attribLocation(m_program, "inUV");
  m_isDrawOnFboVsLocation = TYXGLObjects::uniformLocation(m_program, "is_draw_on_fbo_vs");
  m_isDrawOnFboFsLocation = TYXGLObjects::uniformLocation(m_program, "is_draw_on_fbo_fs");
  m_mixedModelLocation = TYXGLObjects::uniformLocation(m_program, "mixedModel");
  m_perWhGlLocation = TYXGLObjects::uniformLocation(m_program, "per_wh_gl");
  m_intensityLocation = TYXGLObjects::uniformLocation(m_program, "intensity");
  m_bgColorLocation = TYXGLObjects::uniformLocation(m_program, "bgColor");
  m_calEdgeLocation = TYXGLObjects::uniformLocation(m_program, "cal_edge");
  m_viewSizeLocation = TYXGLObjects::uniformLocation(m_program, "viewsize");
  m_haveBelowLocation = TYXGLObjects::uniformLocation(m_program, "have_texture_below");
  lookUpLayer(&m_aboveLocations, "_above");
  lookUpLayer(&m_belowLocations, "_below");
  TYXBaseFilter::createSharedBuffers();
  m_positionBuffer = TYXBaseFilter::sharedPositionBuffer();
  m_texCoordBuffer = TYXBaseFilter::sharedTexCoordBuffer();
}

// Readies the filter for another mix: full intensity, no textures and no bounds. Placement values,
// background colour, size and programs are kept. With the lower texture at 0, the next draw mixes
// with the background colour unless setBelowTexture is called.
void TYXMixFilter::reset() {
  m_intensity = 1.0f;
  m_above.texture = 0;
  m_below.texture = 0;
  m_aboveBounds.clear();
}

// Replaces the list of bounds by one rectangle {x, y, width, height} in target pixels. The list
// outlives a draw, so it must be replaced or reset before a different upper picture goes through
// drawOverBelow.
void TYXMixFilter::setAboveBound(const int32_t* rect) {
  m_aboveBounds.clear();
  addAboveBound(rect);
}

void TYXMixFilter::addAboveBound(const int32_t* rect) {
  m_aboveBounds.push_back({rect[0], rect[1], rect[2], rect[3]});
}

// Makes the upper picture transparent outside rect and leaves the inside as it is, for a picture
// whose pixels are only defined within its bound. Returns false, with nothing cleared, when no
// pooled framebuffer is found for the texture at the output size.
bool TYXMixFilter::clearAboveOutside(const int32_t* rect) {
  const GLuint framebuffer = TYXFilterUtils::pooledFramebuffer(m_above.texture, m_width, m_height);
  if (framebuffer == 0) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // glClear obeys the scissor box but not the viewport, so the strips are set by glScissor alone.
  // The test has to be switched off afterwards, or later draws would be cut to the last strip.
  glEnable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // Turns the rectangle into edges cut to the target. In a 100 x 100 target, {20, 30, 40, 50}
  // gives x 20 to 60 and y 30 to 80, so the strips are {0, 0, 100, 30}, {0, 80, 100, 20}, {0, 30,
  // 20, 50} and {60, 30, 40, 50}. The inner max keeps a rectangle lying wholly before the origin
  // from giving an end below its start.
  const int32_t x0 = std::max(0, rect[0]);
  const int32_t y0 = std::max(0, rect[1]);
  const int32_t x1 = std::min(m_width, std::max(x0, rect[0] + rect[2]));
  const int32_t y1 = std::min(m_height, std::max(y0, rect[1] + rect[3]));
  // Below, above, left and right of the rectangle.
  const int32_t strips[4][4] = {{0, 0, m_width, y0},
                                {0, y1, m_width, m_height - y1},
                                {0, y0, x0, y1 - y0},
                                {x1, y0, m_width - x1, y1 - y0}};
  for (const auto& strip : strips) {
    // A rectangle touching an edge leaves an empty strip, and one beyond the target a negative
    // size, which glScissor rejects as an error.
    if (strip[2] <= 0 || strip[3] <= 0) continue;
    glScissor(strip[0], strip[1], strip[2], strip[3]);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return true;
}

// Stores a layer's placement and works out sine and cosine once here, instead of per fragment. The
// shader reads the degrees only to see whether there is a turn at all; the turn itself uses the
// sine and cosine.
void TYXMixFilter::storeLayer(Layer* layer, GLuint texture, int width, int height,
                              float translationX, float translationY, float scaleX, float scaleY,
                              float rotationDegrees) {
  layer->texture = texture;
  layer->width = width;
  layer->height = height;
  layer->translationX = translationX;
  layer->translationY = translationY;
  layer->scaleX = scaleX;
  layer->scaleY = scaleY;
  layer->rotation = rotationDegrees;
  layer->rotationSin = std::sin(rotationDegrees * kDegToRad);
  layer->rotationCos = std::cos(rotationDegrees * kDegToRad);
}

void TYXMixFilter::setAboveTexture(GLuint texture, int width, int height, float translationX,
                                   float translationY, float scaleX, float scaleY,
                                   float rotationDegrees) {
  storeLayer(&m_above, texture, width, height, translationX, translationY, scaleX, scaleY,
             rotationDegrees);
}

// A texture of 0 means that there is no lower layer, and draw then mixes with the background
// colour.
void TYXMixFilter::setBelowTexture(GLuint texture, int width, int height, float translationX,
                                   float translationY, float scaleX, float scaleY,
                                   float rotationDegrees) {
  storeLayer(&m_below, texture, width, height, translationX, translationY, scaleX, scaleY,
             rotationDegrees);
}

// Normal mode and drawBgColorUnder add this colour weighted by 1 - upper alpha, without
// multiplying it by its own alpha. It therefore counts as premultiplied there: half-opaque red is
// (0.5, 0, 0, 0.5).
void TYXMixFilter::setBgColor(float r, float g, float b, float a) {
  m_bgColor[0] = r;
  m_bgColor[1] = g;
  m_bgColor[2] = b;
  m_bgColor[3] = a;
}

// Keeps the intensity within 0 to 1, so 1.5 is stored as 1. Modes 11 and 12 return their colour
// without reading it. The track index only goes into the log line.
void TYXMixFilter::setIntensity(float intensity, int trackIndex) {
  m_intensity = std::max(0.0f, std::min(1.0f, intensity));
  m_trackIndex = trackIndex;
}

// Binds a layer to the next texture unit and uploads its placement into the program in use, so
// glUseProgram must come first. The scale is a parameter because draw does not use the stored one
// as it is.
void TYXMixFilter::uploadLayer(const Layer& layer, const LayerLocations& locations, float scaleX,
                               float scaleY) {
  glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + m_textureIndex));
  // Marks the layer as an input of this draw; the freeFboRecords call that ends the draw acts on
  // this mark, once the texture has been read.
  TYXFilterUtils::setFboStateOfTexture(layer.texture, FboRecord::kInput);
  glBindTexture(GL_TEXTURE_2D, layer.texture);
  // Advances the unit, so the upper layer gets unit 0 and the lower one unit 1. draw sets the
  // counter back to 0 beforehand.
  glUniform1i(locations.texture, m_textureIndex++);
  // At scale 1 a layer spans the whole output, so the output's aspect, not the layer's own, is
  // what keeps a rotation free of skew.
  glUniform1f(locations.perWhVideo, m_perWhGl);
  glUniform1f(locations.xPerFit, 1.0f);
  glUniform1f(locations.yPerFit, 1.0f);
  glUniform1f(locations.translationX, layer.translationX);
  glUniform1f(locations.translationY, layer.translationY);
  glUniform1f(locations.scaleX, scaleX);
  glUniform1f(locations.scaleY, scaleY);
  glUniform1f(locations.rotation, layer.rotation);
  glUniform1f(locations.rotationSin, layer.rotationSin);
  glUniform1f(locations.rotationCos, layer.rotationCos);
}

// Renders the mix into a new pooled picture and returns it; the layers themselves are not written.
// Without a program the result is a fully transparent picture of the output size, not 0.
GLuint TYXMixFilter::draw() {
  m_fboTexture = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, m_width, m_height);
  TYXFilterUtils::selfViewport(0, 0, m_width, m_height);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  m_textureIndex = 0;
  if (m_program == 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return m_fboTexture;
  }
  glUseProgram(m_program);
  glEnable(GL_BLEND);
  // Over the cleared target this stores the shader's colour c as it is: c + 0 * (1 - a) = c.
  // Without the clear, old pixels would show through wherever alpha is below 1.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  TYXSharedQuad::bindAttributes(m_positionLocation, m_texCoordLocation);

  // The larger of the two scales zooms both axes, and never below 1: 1.5 by 1.2 draws at 1.5,
  // showing the middle two thirds, while 0.5 by 0.8 draws at 1.
  const float zoom = std::max(m_above.scaleX, m_above.scaleY);
  const float aboveScale = zoom > 1.0f ? zoom : 1.0f;
  uploadLayer(m_above, m_aboveLocations, aboveScale, aboveScale);
  glUniform1i(m_mixedModelLocation, m_mode);
  glUniform1f(m_perWhGlLocation, m_perWhGl);
  glUniform1f(m_intensityLocation, m_intensity);
  glUniform1f(m_calEdgeLocation, 1.0f);
  glUniform2f(m_viewSizeLocation, static_cast<float>(m_width), static_cast<float>(m_height));
  const bool haveBelow = m_below.texture != 0;
  if (haveBelow) {
    uploadLayer(m_below, m_belowLocations, 1.0f, 1.0f);
  } else {
    glUniform4fv(m_bgColorLocation, 1, m_bgColor);
  }
  glUniform1i(m_haveBelowLocation, haveBelow ? 1 : 0);
  glUniform1i(m_isDrawOnFboVsLocation, 1);
  glUniform1i(m_isDrawOnFboFsLocation, 1);
  TYXSharedQuad::drawStrip();
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  TYXFilterUtils::freeFboRecords(FboRecord::kInput);
  logDraw(aboveScale, m_fboTexture);
  return m_fboTexture;
}

// Returns the upper texture itself, for a mix that would not change it, such as normal mode at
// full intensity over a fully transparent colour with the layer centred, unzoomed and unturned.
// Nothing here tests for that; the call is only logged like a draw.
GLuint TYXMixFilter::passAbove() {
  logDraw(std::max(1.0f, std::max(m_above.scaleX, m_above.scaleY)), m_above.texture);
  return m_above.texture;
}

// Builds the program of drawOverBelow on first use. It is apart from m_program, so a change of
// mode does not touch it; after a failure the next call tries again.
bool TYXMixFilter::overProgramReady() {
  if (m_overProgram != 0) return true;
  m_overProgram =
      TYXGLObjects::acquireProgram(TYXBaseShader::quadVertex(), kOverFragment, "TYXMixFilter");
  if (m_overProgram == 0) return false;
  m_overPositionLocation = TYXGLObjects::attribLocation(m_overProgram, "v3Position");
  m_overTexCoordLocation = TYXGLObjects::attribLocation(m_overProgram, "inUV");
  m_overTextureLocation = TYXGLObjects::uniformLocation(m_overProgram, "texture_above");
  TYXBaseFilter::createSharedBuffers();
  return true;
}

GLuint TYXMixFilter::drawOverBelow() {
  // Both pooled at the output size: the upper texel of a fragment is the
  // one under it.
  const GLuint framebuffer = TYXFilterUtils::pooledFramebuffer(m_below.texture, m_width, m_height);
  const bool abovePooled = TYXFilterUtils::pooledAtSize(m_above.texture, m_width, m_height);
  // A texture may not be sampled while it is the render target, as the result is undefined in
  // OpenGL, hence the test for one texture in both roles.
  if (framebuffer == 0 || !abovePooled || m_above.texture == m_below.texture) return 0;
  if (!overProgramReady()) return 0;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  TYXFilterUtils::selfViewport(0, 0, m_width, m_height);
  glUseProgram(m_overProgram);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  TYXSharedQuad::bindAttributes(m_overPositionLocation, m_overTexCoordLocation);
  glActiveTexture(GL_TEXTURE0);
  // Only the upper picture is marked as an input. The lower one is the target and the result, so
  // it must not be released with the inputs below.
  TYXFilterUtils::setFboStateOfTexture(m_above.texture, FboRecord::kInput);
  glBindTexture(GL_TEXTURE_2D, m_above.texture);
  glUniform1i(m_overTextureLocation, 0);
  // No bounds means that the upper picture may show anywhere. Otherwise pixels outside the
  // rectangles are skipped, which equals blending a clear pixel there: 0 + b * 1 = b. Stale pixels
  // outside the bounds are never read.
  if (m_aboveBounds.empty()) {
    TYXSharedQuad::drawStrip();
  } else {
    // One target and one source: the rectangles' draws share one scene.
    glEnable(GL_SCISSOR_TEST);
    for (const auto& r : m_aboveBounds) {
      glScissor(r[0], r[1], r[2], r[3]);
      TYXSharedQuad::drawStrip();
    }
    glDisable(GL_SCISSOR_TEST);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  TYXFilterUtils::freeFboRecords(FboRecord::kInput);
  logDraw(std::max(1.0f, std::max(m_above.scaleX, m_above.scaleY)), m_below.texture);
  return m_below.texture;
}

// Puts the background colour beneath the upper picture inside that picture's own texture, and
// returns it, or 0 with nothing drawn. The picture is not sampled; the blend reads its alpha from
// the target. The bounds are ignored, so a picture defined only within its bound needs
// clearAboveOutside first.
GLuint TYXMixFilter::drawBgColorUnder() {
  const GLuint framebuffer = TYXFilterUtils::pooledFramebuffer(m_above.texture, m_width, m_height);
  if (framebuffer == 0) return 0;
  if (m_underProgram == 0) {
    m_underProgram =
        TYXGLObjects::acquireProgram(TYXBaseShader::quadVertex(), kUnderFragment, "TYXMixFilter");
    if (m_underProgram == 0) return 0;
    m_underPositionLocation = TYXGLObjects::attribLocation(m_underProgram, "v3Position");
    m_underColorLocation = TYXGLObjects::uniformLocation(m_underProgram, "bgColor");
    TYXBaseFilter::createSharedBuffers();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  TYXFilterUtils::selfViewport(0, 0, m_width, m_height);
  glUseProgram(m_underProgram);
  glEnable(GL_BLEND);
  // o + b (1 - o.a): the mode's colour with the upper picture already there.
  glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_ONE);
  // The fragment shader reads no texture coordinates, so -1 is passed in place of their location.
  TYXSharedQuad::bindAttributes(m_underPositionLocation, -1);
  glUniform4fv(m_underColorLocation, 1, m_bgColor);
  TYXSharedQuad::drawStrip();
  // Restores the blend function that the other draws here leave set, so that the reversed one does
  // not reach later passes.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  logDraw(std::max(1.0f, std::max(m_above.scaleX, m_above.scaleY)), m_above.texture);
  return m_above.texture;
}

// Leaves before any formatting when the level is above 1, as this runs on each draw. The out value
// shows the route taken: it equals the lower texture after drawOverBelow, and the upper one after
// passAbove or drawBgColorUnder.
void TYXMixFilter::logDraw(float aboveScale, GLuint out) const {
  if (logLevel() > 1) return;
  TYX_LOG(1, formatModuleLog(
                 kModule, "draw",
                 "track[%d] mode[%d] intensity[%f] size[%dx%d] above[%u] translation(%f, "
                 "%f) zoom[%f] rotation[%f] below[%u] bgColor(%f, %f, %f, %f) out[%u]",
                 m_trackIndex, m_mode, m_intensity, m_width, m_height, m_above.texture,
                 m_above.translationX, m_above.translationY, aboveScale, m_above.rotation,
                 m_below.texture, m_bgColor[0], m_bgColor[1], m_bgColor[2], m_bgColor[3], out));
}

// The set owns its filters, so pointers from find and filterFor end with it.
TYXMixFilterSet::~TYXMixFilterSet() {
  for (TYXMixFilter*& filter : m_filters) {
    delete filter;
    filter = nullptr;
  }
  delete m_fallback;
  m_fallback = nullptr;
}

// Looks up without making anything: null until filterFor has been called for that type. Types
// outside the table share the fallback filter.
TYXMixFilter* TYXMixFilterSet::find(int mixType) const {
  if (mixType >= 0 && mixType < TYXMixFilter::kModeCount) return m_filters[mixType];
  return m_fallback;
}

// Returns the filter of a mode at the given size, making it on first request. A reused filter
// keeps its intensity, layers and bounds from the last mix until they are set again or reset.
TYXMixFilter* TYXMixFilterSet::filterFor(int mixType, int width, int height) {
  const bool stored = mixType >= 0 && mixType < TYXMixFilter::kModeCount;
  // A reference to the slot, so that the new filter assigned below is stored in the set.
  TYXMixFilter*& slot = stored ? m_filters[mixType] : m_fallback;
  if (slot == nullptr) {
    // Logged only when the fallback is made, not per frame. That filter keeps the first unknown
    // type as its mode: after -1, a request for 20 returns the same filter and still logs mode -1.
    if (!stored) {
      TYX_LOG(3, formatModuleLog(kModule, "filterFor",
                                 "mixType[%d] outside 0..14: the lower layer is kept", mixType));
    }
    slot = new TYXMixFilter();
    slot->initShader(width, height, mixType);
  } else {
    // The program does not depend on the size, so a reused filter is only resized and no shader is
    // built again.
    slot->setOutputSize(width, height);
  }
  return slot;
}
