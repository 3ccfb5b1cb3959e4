/*
 * Places one clip picture, YUV or RGB, on the output with crop, scale, turn, mirror and opacity,
 * over a colour, an image or a blurred copy of itself. Setters only store values; setInputTexture
 * builds the program for the picture's format, and drawClip uploads the values and draws. drawClip
 * picks among three programs: the full one, a variant with unused features fixed as constants, and
 * a bare conversion for a picture that fills the frame one to one. _program is the one in use and
 * is set back to the full one after each drawClip. setAttributesValue records the crop, scale and
 * angle it uploaded, and the bound and one-to-one tests of a draw rely on those records, so they
 * must run after it.
 */
#include "module/render/filters/tyx_matrix_filter.h"

#include <algorithm>
#include <cmath>

#include "api/tyx_clip.h"
#include "helper/tyx_logger.h"
#include "module/render/filters/tyx_background_filter.h"
#include "module/render/filters/tyx_base_shader.h"
#include "module/render/filters/tyx_cpu_conversion.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_gl_objects.h"
#include "module/render/filters/tyx_main_clip_pass.h"
#include "module/render/filters/tyx_pixel_bound.h"
#include "module/render/filters/tyx_texel_sampling.h"
#include "module/render/tyx_render_shortcuts.h"

namespace {

const char kModule[] = "Filter";
// Marks an angle cache as not filled yet. The tests against it recompute also when a real angle
// happens to equal it.
const float kNoAngle = -1314.0f;
const double kDegToRad = 0.017453292519943;
// The placement shader tests draw_type for 2 alone, which returns the placed picture without a
// background. Values 1 and 3 both blend it over the background.
const int kDrawOverBackground = 1;
const int kDrawFrontOnly = 2;
const int kDrawBlurSource = 3;

// Shared by both YUV headers: BT.601 limited range to RGB, opaque.
const char kYuvConversion[] =
    "//\n"
    "uniform sampler2D texture_y;\n"
    "uniform sampler2D texture_u;\n"
    "uniform sampler2D texture_v;\n"
    "uniform float tex_height;\n"
    "uniform bool deinterlace;\n"
    "uniform bool webm_gray;\n"
    "vec4 yuvToRgb(sampler2D ty, sampler2D tu, sampler2D tv, vec2 p) {\n"
    "  float y = texture2D(ty, p).r;\n"
    "  float u = texture2D(tu, p).r;\n"
    "  float v = texture2D(tv, p).r;\n"
    "  return vec4(1.1643828125 * y + 1.59602734375 * v - 0.870787598,\n"
    "              1.1643828125 * y - 0.39176171875 * u - 0.81296875 * v + 0.52959375,\n"
    "              1.1643828125 * y + 2.01723046875 * u - 1.081389160375, 1.0);\n"
    "}\n"
    "bool outsidePicture(vec2 p) {\n"
    "  return p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0;\n"
    "}\n";

// Deinterlacing over a fetch `rawColor`: odd rows mix with the row below,
// even rows with the row above.
const char kDeinterlacedFetch[] =
    "//\n"
    "vec4 getInputColor(vec2 p) {\n"
    "  if (deinterlace) {\n"
    "    float row = 1.0 / tex_height;\n"
    "    if (mod(p.y * tex_height, 2.0) != 0.0) {\n"
    "      return 0.5 * (rawColor(vec2(p.x, p.y + row)) + rawColor(p));\n"
    "    }\n"
    "    return 0.5 * (rawColor(p) + rawColor(vec2(p.x, p.y - row)));\n"
    "  }\n"
    "  return rawColor(p);\n"
    "}\n";

// The static is built on the first call and shared by all filters. With webm_gray the left half of
// the picture holds the matte and the right half the colour: the point x = 0.5 reads its colour at
// 0.75 and its matte at 0.25. Like the other headers it has to define getInputColor, which the
// placement stage calls.
const std::string& yuvHeader() {
  static const std::string text = std::string(kYuvConversion) +
                                  "//\n"
                                  "vec4 rawColor(vec2 p) {\n"
                                  "  if (outsidePicture(p)) return vec4(0.0);\n"
                                  "  if (webm_gray) {\n"
                                  "    vec4 colour = yuvToRgb(texture_y, texture_u, texture_v,\n"
                                  "                           vec2(0.5 + p.x / 2.0, p.y));\n"
                                  "    float matte = yuvToRgb(texture_y, texture_u, texture_v,\n"
                                  "                           vec2(p.x / 2.0, p.y)).r;\n"
                                  "    if (matte <= 0.0) return vec4(0.0);\n"
                                  "    return vec4(colour.rgb, matte);\n"
                                  "  }\n"
                                  "  return yuvToRgb(texture_y, texture_u, texture_v, p);\n"
                                  "}\n" +
                                  kDeinterlacedFetch;
  return text;
}

// The matte is read no further right than 0.5 - 1/1080, so that linear filtering near the middle
// does not mix in the colour half. The BGR branch returns before the test for an empty matte, but
// placedFront drops any colour whose alpha is 0 or less anyway.
const std::string& rgbHeader() {
  static const std::string text =
      std::string(
          "//\n"
          "uniform sampler2D texture;\n"
          "uniform float isBGRColor;\n"
          "uniform float tex_height;\n"
          "uniform bool deinterlace;\n"
          "uniform bool webm_gray;\n"
          "vec4 rawColor(vec2 p) {\n"
          "  if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0) {\n"
          "    return vec4(0.0);\n"
          "  }\n"
          "  if (webm_gray) {\n"
          "    vec4 colour = texture2D(texture, vec2(0.5 + p.x / 2.0, p.y));\n"
          "    float matte = texture2D(texture,\n"
          "        vec2(min(p.x / 2.0, 0.5 - 1.0 / 1080.0), p.y)).r;\n"
          "    if (isBGRColor == 1.0) return vec4(colour.bgr, matte);\n"
          "    if (matte <= 0.0) return vec4(0.0);\n"
          "    return vec4(colour.rgb, matte);\n"
          "  }\n"
          "  vec4 colour = texture2D(texture, p);\n"
          "  if (isBGRColor == 1.0) return colour.bgra;\n"
          "  return colour;\n"
          "}\n") +
      kDeinterlacedFetch;
  return text;
}

// The alpha picture beside the colour picture builds the packed layout
// (matte left, premultiplied colour right) that webm_gray reads.
const std::string& alphaPictureHeader() {
  // Points in the right half map back to the whole picture: x = 0.75 reads both planes' pictures
  // at (0.75 - 0.5) * 2 = 0.5. The colour is multiplied by its matte there, so it is already
  // premultiplied when placedFront scales it by the opacity. Deinterlacing has no part in this
  // variant.
  static const std::string text =
      std::string(kYuvConversion) +
      "//\n"
      "uniform sampler2D texture_alpha_y;\n"
      "uniform sampler2D texture_alpha_u;\n"
      "uniform sampler2D texture_alpha_v;\n"
      "vec4 packedColor(vec2 p) {\n"
      "  if (p.x >= 0.5) {\n"
      "    vec2 q = vec2((p.x - 0.5) * 2.0, p.y);\n"
      "    vec4 colour = yuvToRgb(texture_y, texture_u, texture_v, q);\n"
      "    float a = yuvToRgb(texture_alpha_y, texture_alpha_u, texture_alpha_v, q).r;\n"
      "    return vec4(colour.rgb * a, 1.0);\n"
      "  }\n"
      "  vec2 q = vec2(2.0 * p.x, p.y);\n"
      "  return vec4(yuvToRgb(texture_alpha_y, texture_alpha_u, texture_alpha_v, q).rgb, 1.0);\n"
      "}\n"
      "vec4 getInputColor(vec2 p) {\n"
      "  if (outsidePicture(p)) return vec4(0.0);\n"
      "  if (webm_gray) {\n"
      "    vec4 colour = packedColor(vec2(0.5 + p.x / 2.0, p.y));\n"
      "    float matte = packedColor(vec2(p.x / 2.0, p.y)).r;\n"
      "    if (matte <= 0.0) return vec4(0.0);\n"
      "    return vec4(colour.rgb, matte);\n"
      "  }\n"
      "  return packedColor(p);\n"
      "}\n";
  return text;
}

// Float reduction of a degree value to 0 .. 359 whole degrees.
float wholeTurnDegrees(float degrees) {
  // The cast drops the fraction towards zero and the remainder keeps the sign, hence the
  // correction: -90 becomes 270, 450 becomes 90 and 359.9 becomes 359.
  int d = static_cast<int>(degrees) % 360;
  if (d < 0) d += 360;
  return static_cast<float>(d);
}

// The features that the common placement leaves off, fixed as constants:
// the compiler then drops their per-fragment branches. The rest of the
// text, and so the arithmetic, stays that of the full program.
const char* const kPlainPlacement[][2] = {
    {"uniform bool deinterlace;\n", "const bool deinterlace = false;\n"},
    {"uniform bool webm_gray;\n", "const bool webm_gray = false;\n"},
    {"uniform bool mirrorX;\n", "const bool mirrorX = false;\n"},
    {"uniform bool mirrorY;\n", "const bool mirrorY = false;\n"},
    {"uniform float clip_self_left_per;\n", "const float clip_self_left_per = 0.0;\n"},
    {"uniform float clip_self_right_per;\n", "const float clip_self_right_per = 0.0;\n"},
    {"uniform float clip_self_top_per;\n", "const float clip_self_top_per = 0.0;\n"},
    {"uniform float clip_self_bottom_per;\n", "const float clip_self_bottom_per = 0.0;\n"},
    {"uniform float rotation;\n", "const float rotation = 0.0;\n"},
    {"uniform bool texture_bg_blur_image_have;\n",
     "const bool texture_bg_blur_image_have = false;\n"},
};

// The product is formed in double and then rounded to float. plainPlacement repeats the same
// expression, so both must be changed together or it could call a turn zero that the upload does
// not.
void angleOf(float degrees, float* radians, float* cosine, float* sine) {
  *radians = static_cast<float>(static_cast<double>(degrees) * kDegToRad);
  *cosine = std::cos(*radians);
  *sine = std::sin(*radians);
}

}  // namespace

const std::string& TYXMatrixFilter::placementShader() {
  // Works backwards from an output point to a picture point. With translation 0.5, scale 0.5 and
  // no crop, uv.x = 0.25 gives p.x = 0.5 + (0.25 - 0.5) / 0.5 = 0, so the picture spans 0.25 to
  // 0.75. The turn is made with x multiplied by per_wh_video, in units of equal length both ways,
  // so that it does not shear. Multiplying the whole colour by alpha_total keeps it premultiplied.
  static const std::string text =
      "//\n"
      "uniform float translationX;\n"
      "uniform float translationY;\n"
      "uniform float scaleX;\n"
      "uniform float scaleY;\n"
      "uniform float rotation;\n"
      "uniform float rotation_cos;\n"
      "uniform float rotation_sin;\n"
      "uniform float rotation_video_self;\n"
      "uniform bool mirrorX;\n"
      "uniform bool mirrorY;\n"
      "uniform float clip_self_left_per;\n"
      "uniform float clip_self_right_per;\n"
      "uniform float clip_self_top_per;\n"
      "uniform float clip_self_bottom_per;\n"
      "uniform float alpha_total;\n"
      "uniform vec4 bgColor;\n"
      "uniform sampler2D texture_bg_blur_image;\n"
      "uniform bool texture_bg_blur_image_have;\n"
      "uniform int draw_type;\n"
      "uniform int bg_type;\n"
      "uniform float per_wh_gl;\n"
      "uniform float per_wh_video;\n"
      "uniform int blur_radius;\n"
      "uniform vec2 blur_offset;\n"
      "uniform float blur_SumWeight;\n"
      "vec4 placedFront(vec2 uv) {\n"
      "  float left = clip_self_left_per;\n"
      "  float right = clip_self_right_per;\n"
      "  float top = clip_self_top_per;\n"
      "  float bottom = clip_self_bottom_per;\n"
      "  vec2 anchor = vec2(left + (1.0 - left - right) / 2.0, top + (1.0 - top - bottom) / 2.0);\n"
      "  vec2 p = uv + anchor - vec2(translationX, translationY);\n"
      "  if (scaleX < 0.00001 || scaleY < 0.00001) return vec4(0.0);\n"
      "  p = anchor + (p - anchor) / vec2(scaleX, scaleY);\n"
      "  if (rotation != 0.0) {\n"
      "    float k = per_wh_video;\n"
      "    vec2 c = vec2(anchor.x * k, -anchor.y);\n"
      "    vec2 d = vec2(p.x * k - c.x, -p.y - c.y);\n"
      "    vec2 n = vec2(d.x * rotation_cos - d.y * rotation_sin + c.x,\n"
      "                  d.x * rotation_sin + d.y * rotation_cos + c.y);\n"
      "    p = vec2(n.x / k, -n.y);\n"
      "  }\n"
      "  if ((left > 0.0 && p.x < left) || (right > 0.0 && p.x > 1.0 - right) ||\n"
      "      (top > 0.0 && p.y < top) || (bottom > 0.0 && p.y > 1.0 - bottom)) {\n"
      "    return vec4(0.0);\n"
      "  }\n"
      "  if (mirrorX) p.x = 1.0 - p.x;\n"
      "  if (mirrorY) p.y = 1.0 - p.y;\n"
      "  vec4 colour = getInputColor(p);\n"
      "  if (colour.a <= 0.0) return vec4(0.0);\n"
      "  return colour * alpha_total;\n"
      "}\n"
      "vec4 FUNCNAME(vec2 uv) {\n"
      "  vec4 front = placedFront(uv);\n"
      "  if (draw_type == 2) return front;\n"
      "  vec4 background = bgColor;\n"
      "  if (texture_bg_blur_image_have) background = texture2D(texture_bg_blur_image, uv);\n"
      "  if (background.a <= 0.0001) return front;\n"
      "  return clamp(front + background * (1.0 - front.a), 0.0, 1.0);\n"
      "}\n";
  return text;
}

TYXMatrixFilter::TYXMatrixFilter() {
  m_repeatFilter = new TYXBgRepeatFilter();
  m_scaleFilter = new TYXBgScaleFilter();
}

TYXMatrixFilter::~TYXMatrixFilter() {
  // The base deletes the program in use; the other one goes here.
  deleteIdleProgram();
  releaseBgImage();
  m_bgImagePath.clear();
  m_bgImagePath.shrink_to_fit();
  delete m_repeatFilter;
  delete m_scaleFilter;
  for (TYXBlurFilter*& blur : m_blurFilters) {
    delete blur;
    blur = nullptr;
  }
  m_curBlurFilter = nullptr;
}

// The texture belongs to the picture cache of TYXFilterUtils and is given back to it, not deleted
// here. Zeroing the name makes a second call harmless.
void TYXMatrixFilter::releaseBgImage() {
  if (m_bgImageTexture != 0) TYXFilterUtils::releaseCachedImageTexture(m_bgImageTexture);
  m_bgImageTexture = 0;
}

void TYXMatrixFilter::processParams(TYXEffectParams*, TYXEffectParams*, float, int) {}

// The order matters: the idle programs are told apart by comparing with _program, so they go
// before the base gives up the one in use. Afterwards all names are zeroed and m_built is cleared,
// which makes the next setInputTexture build again. The blur filters and the background texture
// stay.
void TYXMatrixFilter::cleanup() {
  m_bgImagePath.clear();
  m_bgImagePath.shrink_to_fit();
  deleteIdleProgram();
  TYXBaseFilter::cleanup();
  m_fullProgram = 0;
  m_plainProgram = 0;
  m_mainClipProgram = 0;
  m_mainClipFailed = false;
  m_built = false;
}

// Each program held counts as one user of a shared program, so each is released exactly once. The
// one equal to _program is left for the base, and releaseProgram ignores 0 for those never made.
void TYXMatrixFilter::deleteIdleProgram() {
  if (m_fullProgram != _program) TYXGLObjects::releaseProgram(m_fullProgram);
  if (m_plainProgram != _program) TYXGLObjects::releaseProgram(m_plainProgram);
  if (m_mainClipProgram != _program) TYXGLObjects::releaseProgram(m_mainClipProgram);
  if (m_fullProgram != _program) m_fullProgram = 0;
  if (m_plainProgram != _program) m_plainProgram = 0;
  if (m_mainClipProgram != _program) m_mainClipProgram = 0;
}

// The position of the picture's anchor in output units from 0 to 1; 0.5, 0.5 is the centre.
void TYXMatrixFilter::setTranslation(float x, float y) {
  m_translationX = x;
  m_translationY = y;
}

void TYXMatrixFilter::setScale(float w, float h) {
  m_scaleX = w;
  m_scaleY = h;
}

// Fractions of the picture cut from each side, stored in the order left, right, top, bottom. A
// source turned by 90 or 270 degrees has them reordered on upload, so m_crop and m_uploadedCrop
// can differ.
void TYXMatrixFilter::setCrop(float left, float right, float top, float bottom) {
  m_crop[0] = left;
  m_crop[1] = right;
  m_crop[2] = top;
  m_crop[3] = bottom;
}

// The source angle is cut to whole degrees on upload while the render angle keeps its fraction;
// their sum is the turn that is drawn.
void TYXMatrixFilter::setRotation(float sourceDegrees, float renderDegrees) {
  m_sourceDegrees = sourceDegrees;
  m_renderDegrees = renderDegrees;
}

void TYXMatrixFilter::setMirror(int x, int y) {
  m_mirrorX = x != 0;
  m_mirrorY = y != 0;
}

void TYXMatrixFilter::setDeinterlace(bool flag) { m_deinterlace = flag; }

void TYXMatrixFilter::setPackedAlpha(bool flag) { m_packedAlpha = flag; }

// Has to be set before setInputTexture, which chooses the fragment text when it builds and doubles
// the width for this layout.
void TYXMatrixFilter::setAlphaPicture(bool flag) { m_alphaPicture = flag; }

void TYXMatrixFilter::setAlpha(float alpha) {
  m_alphaTotal = alpha;
  TYX_LOG(1, formatModuleLog(kModule, "setAlpha", "alpha[%f] track[%d]", alpha, m_trackIndex));
}

// The stored level is clamped but the incoming one is not. A level of 7 is stored as 3, so a
// further call with 7 chooses again, which finds the same filter.
void TYXMatrixFilter::setBlurRadius(int level) {
  if (!m_blurChosen || level != m_blurRadius) {
    m_blurChosen = true;
    m_blurRadius = level;
    surCurBlurFilter();
  }
}

// One blur filter per level from 0 to 3 is made on first use and kept until the destructor, so
// switching between levels builds nothing twice. m_curBlurFilter only points into that array.
void TYXMatrixFilter::surCurBlurFilter() {
  m_blurChosen = true;
  m_blurRadius = std::max(0, std::min(3, m_blurRadius));
  TYX_LOG(1, formatModuleLog(kModule, "surCurBlurFilter", "blur level[%d]", m_blurRadius));
  if (m_blurFilters[m_blurRadius] == nullptr) {
    m_blurFilters[m_blurRadius] = new TYXBlurFilter(m_blurRadius);
  }
  m_curBlurFilter = m_blurFilters[m_blurRadius];
}

// Stores the texture names of this draw's picture and makes sure a program for its format exists.
// The packed alpha and alpha picture flags must already be set, because the size and the shader
// text depend on them.
void TYXMatrixFilter::setInputTexture(const TYXTextureHolder* holder) {
  if (holder == nullptr) {
    // Textures of an earlier frame may be gone: draw the background alone.
    if (m_hasInput) {
      TYX_LOG(3,
              formatModuleLog(kModule, "setInputTexture", "no picture, track[%d]", m_trackIndex));
    }
    m_hasInput = false;
    m_rgbTexture = 0;
    std::fill(m_planes, m_planes + 3, 0u);
    // Even without a picture a program is needed to draw the background; it is built for whatever
    // format was stored last.
    if (!m_built) {
      m_built = true;
      buildProgram();
      initAttributes();
    }
    return;
  }
  m_hasInput = true;
  const bool yuv = holder->format == 0;
  // YUV and RGB pictures need different fragment texts. cleanup resets m_built, so the block below
  // builds the new program in the same call. RGBA and BGRA share one text and need no rebuild.
  if (yuv != m_yuv && m_built) cleanup();
  m_yuv = yuv;
  m_format = holder->format;
  if (!m_built) {
    m_built = true;
    buildProgram();
    initAttributes();
  }
  if (yuv) {
    std::copy(holder->textures, holder->textures + 3, m_planes);
  } else {
    m_rgbTexture = holder->textures[0];
  }
  // The packed layout carries matte and colour side by side, so the picture is half as wide as its
  // texture: 1920 gives 960. A separate alpha picture is treated as a layout of double width, so
  // 1920 gives 3840.
  m_width = m_packedAlpha ? holder->width >> 1 : holder->width;
  if (m_alphaPicture) m_width *= 2;
  m_height = holder->height;
}

// Ignored unless the alpha picture flag is set. A null holder zeroes the planes, so names from an
// earlier frame are not bound again.
void TYXMatrixFilter::setAlphaTexture(const TYXTextureHolder* holder) {
  if (!m_alphaPicture) return;
  if (holder == nullptr) {
    std::fill(m_alphaPlanes, m_alphaPlanes + 3, 0u);
    return;
  }
  std::copy(holder->textures, holder->textures + 3, m_alphaPlanes);
}

// Without `force` a call for the same clip does nothing, even if the path differs. An unchanged
// path keeps the loaded texture and leaves the stored clip id as it was.
void TYXMatrixFilter::setBgImageInfo(int32_t clipId, bool force, const std::string& path) {
  const char* fn = "setBgImageInfo";
  if (!force && clipId == m_bgImageClipId) return;
  if (path == m_bgImagePath) {
    TYX_LOG(1, formatModuleLog(kModule, fn, "same background image path[%s]", path.c_str()));
    return;
  }
  m_bgImageClipId = clipId;
  m_bgImagePath = path;
  releaseBgImage();
  // A result of 0 is not handled here: drawClip sees it and falls back to the plain colour.
  m_bgImageTexture =
      TYXFilterUtils::loadCachedImageTexture(path, &m_bgImageWidth, &m_bgImageHeight);
  TYX_LOG(1, formatModuleLog(kModule, fn, "clip[%d] path[%s] texture[%u] size[%dx%d]", clipId,
                             path.c_str(), m_bgImageTexture, m_bgImageWidth, m_bgImageHeight));
}

// The header supplies getInputColor for the format, and the placement stage behind it calls that
// function. The alpha picture variant exists for YUV alone, so the flag changes nothing for RGB.
std::string TYXMatrixFilter::fragmentText() const {
  const std::string* header = &yuvHeader();
  if (!m_yuv) {
    header = &rgbHeader();
  } else if (m_alphaPicture) {
    header = &alphaPictureHeader();
  }
  return TYXBaseShader::chainStages(TYXBaseShader::commonHeader() + *header, {placementShader()});
}

// The other two names are overwritten without a release, so this may run only when they are not
// held: at first use or after cleanup. The failure marks are cleared to give the variants another
// try with the new text.
void TYXMatrixFilter::buildProgram() {
  createProgram(TYXBaseShader::commonVertex(), fragmentText());
  m_fullProgram = _program;
  m_plainProgram = 0;
  m_plainFailed = false;
  m_mainClipProgram = 0;
  m_mainClipFailed = false;
}

TYXMainClipPass::Case TYXMatrixFilter::mainClipCase(bool plainProgram, bool oneToOne) const {
  TYXMainClipPass::Case c;
  c.yuv = m_yuv;
  c.hasInput = m_hasInput;
  c.plainPlacement = plainProgram;
  c.oneToOne = oneToOne;
  c.alphaPicture = m_alphaPicture;
  c.background = m_bgHave;
  // A draw type other than the one over the background counts as moved later, since its result is
  // not the finished clip.
  c.keyframeMotion = m_jsonAnima || m_drawType != kDrawOverBackground;
  c.alpha = m_alphaTotal;
  return c;
}

// Answers before the draw whether drawClip would use the bare conversion. It goes by the scale
// that was set, as nothing has been uploaded for this draw yet.
bool TYXMatrixFilter::placesMainClipOnly() const {
  // drawClip over a colour, onto or into nothing of the caller's, with the
  // plain program; an unturned picture without keyframe motion is uploaded
  // at its own scale.
  if (_bgType != kBgColor || m_ontoTexture != 0 || m_intoTarget != 0 || m_fullProgram == 0) {
    return false;
  }
  if (!plainPlacement() || m_jsonAnima || m_mainClipFailed) return false;
  // The background and draw type of the case are the last draw's.
  TYXMainClipPass::Case c = mainClipCase(true, placedOneToOneAt(m_scaleX, m_scaleY));
  c.background = false;
  c.keyframeMotion = false;
  return TYXMainClipPass::fits(c);
}

// Switches to the bare conversion when the draw qualifies. It needs the uploaded scale, so
// setAttributesValue must have run, and after a true result it must run again, because the
// uniforms of the new program have not been set.
bool TYXMatrixFilter::useMainClipPass() {
  const TYXMainClipPass::Case c =
      mainClipCase(_program == m_plainProgram && m_plainProgram != 0, placedOneToOne());
  if (m_mainClipFailed || !TYXMainClipPass::fits(c)) return false;
  if (m_mainClipProgram == 0) {
    m_mainClipProgram = TYXGLObjects::acquireProgram(TYXBaseShader::commonVertex(),
                                                     TYXMainClipPass::fragmentText(kYuvConversion),
                                                     "TYXMainClipPass");
    if (m_mainClipProgram == 0) {
      // The failure is remembered, so a text that does not build is not compiled anew for each
      // frame. The draw goes on with the plain program.
      m_mainClipFailed = true;
      return false;
    }
  }
  _program = m_mainClipProgram;
  lookUpBaseLocations();
  initAttributes();
  glUseProgram(_program);
  return true;
}

// On a software renderer the conversion is done on the CPU and written straight into the target,
// skipping the rasterizer. The pixels are taken to have exactly the output size, which holds
// because drawClip calls this only for a picture placed one to one. Without pixels, a target or
// such a renderer it is an ordinary draw.
GLuint TYXMatrixFilter::drawConverted() {
  if (m_inputPixels == nullptr || _fboTexture == 0 || !TYXCpuConversion::softwareRenderer()) {
    return TYXBaseFilter::draw(0);
  }
  const int w = _outputWidth;
  const int h = _outputHeight;
  // One picture for every filter: draws follow each other on one thread.
  static std::vector<uint8_t> converted;
  // The cast comes first so that the product is formed in size_t. A 1920x1080 picture takes
  // 8294400 bytes, and the buffer keeps its memory for the next draw.
  converted.resize(static_cast<size_t>(w) * h * 4);
  TYXCpuConversion::convert(m_inputPixels, w, h, converted.data(), nullptr, false);
  // The picture written in place of the draw, then the pass's end.
  TYXFilterUtils::writeRgbaTexture(_fboTexture, w, h, converted.data());
  return endPass();
}

// Each feature fixed in kPlainPlacement needs its test here; one added there without a test would
// be dropped from the drawing. An alpha picture is excluded altogether.
bool TYXMatrixFilter::plainPlacement() const {
  if (!TYXRenderShortcuts::enabled() || m_plainFailed || m_alphaPicture) return false;
  if (m_deinterlace || m_packedAlpha || m_mirrorX || m_mirrorY || m_bgHave) return false;
  if (m_crop[0] != 0.0f || m_crop[1] != 0.0f || m_crop[2] != 0.0f || m_crop[3] != 0.0f) {
    return false;
  }
  // The angle as setAttributesValue turns it into the uploaded radians.
  const float total = m_renderDegrees + wholeTurnDegrees(m_sourceDegrees);
  // The test is for an uploaded angle of exactly 0. A source turn of 90 with a render turn of -90
  // passes, while a render turn of 360 does not, since its radians are about 6.28.
  return static_cast<float>(static_cast<double>(total) * kDegToRad) == 0.0f;
}

// Valid only after setAttributesValue of the same draw, as it reads the scale recorded there.
bool TYXMatrixFilter::placedOneToOne() const {
  return placedOneToOneAt(m_uploadedScale[0], m_uploadedScale[1]);
}

// The comparisons are exact on purpose: with equal sizes, scale 1 and translation 0.5 the picture
// point equals the output point, and any deviation would move the samples off the texel centres.
bool TYXMatrixFilter::placedOneToOneAt(float sx, float sy) const {
  if (!m_hasInput || m_width != _outputWidth || m_height != _outputHeight) return false;
  if (m_translationX != 0.5f || m_translationY != 0.5f) return false;
  if (sx != 1.0f || sy != 1.0f) return false;
  return coversTarget();
}

bool TYXMatrixFilter::coversTarget() const {
  // The base draw divides an equal view scale of 1 or more down to 1.
  return _viewScaleX == _viewScaleY && _viewScaleX >= 1.0f;
}

// Makes `_program` the plain or the full program and builds the plain one on first need. It does
// not leave the chosen program reliably in use, since a cached one is only named here; drawClip or
// activeProgram does that before uniforms are set.
void TYXMatrixFilter::choosePlacementProgram(bool plain) {
  if (m_fullProgram == 0) return;
  if (plain && m_plainProgram == 0) {
    std::string fragment = fragmentText();
    // The declarations are matched as text, so they must stay identical to those in the shader
    // strings. Uniforms turned into constants get location -1, and GL ignores uploads to that.
    for (const auto& fixed : kPlainPlacement)
      TYXFilterUtils::replaceAll(fragment, fixed[0], fixed[1]);
    m_plainProgram =
        TYXGLObjects::acquireProgram(TYXBaseShader::commonVertex(), fragment, "TYXMatrixFilter");
    if (m_plainProgram == 0) {
      m_plainFailed = true;
      plain = false;
    }
  }
  const GLuint wanted = plain ? m_plainProgram : m_fullProgram;
  // Nothing to do when the program is already chosen. Otherwise the locations must be read again,
  // as they belong to one program and would set the wrong uniforms in another.
  if (wanted == _program) return;
  _program = wanted;
  lookUpBaseLocations();
  initAttributes();
}

// Has to run after every change of _program. Names the text lacks, such as the alpha planes in
// most variants, give -1, and the uploads to them then have no effect, so setAttributesValue can
// serve all programs unconditionally.
void TYXMatrixFilter::initAttributes() {
  if (_program == 0) return;
  auto at = [this](const char* name) { return TYXGLObjects::uniformLocation(_program, name); };
  m_textureYLocation = at("texture_y");
  m_textureULocation = at("texture_u");
  m_textureVLocation = at("texture_v");
  m_texHeightLocation = at("tex_height");
  m_deinterlaceLocation = at("deinterlace");
  m_alphaYLocation = at("texture_alpha_y");
  m_alphaULocation = at("texture_alpha_u");
  m_alphaVLocation = at("texture_alpha_v");
  m_webmGrayLocation = at("webm_gray");
  // Looked up for every RGB program: the formats share it without a
  // rebuild, so a BGRA picture after an RGBA one still gets its swap.
  m_isBgrLocation = m_yuv ? -1 : at("isBGRColor");
  m_textureLocation = at("texture");
  m_perWhGlLocation = at("per_wh_gl");
  m_perWhVideoLocation = at("per_wh_video");
  m_bgTextureLocation = at("texture_bg_blur_image");
  m_bgHaveLocation = at("texture_bg_blur_image_have");
  m_drawTypeLocation = at("draw_type");
  m_bgTypeLocation = at("bg_type");
  m_blurRadiusLocation = at("blur_radius");
  m_blurOffsetLocation = at("blur_offset");
  m_blurSumWeightLocation = at("blur_SumWeight");
  m_rotationSelfLocation = at("rotation_video_self");
  m_rotationLocation = at("rotation");
  m_rotationCosLocation = at("rotation_cos");
  m_rotationSinLocation = at("rotation_sin");
  m_translationXLocation = at("translationX");
  m_translationYLocation = at("translationY");
  m_scaleXLocation = at("scaleX");
  m_scaleYLocation = at("scaleY");
  m_mirrorXLocation = at("mirrorX");
  m_mirrorYLocation = at("mirrorY");
  m_cropLeftLocation = at("clip_self_left_per");
  m_cropRightLocation = at("clip_self_right_per");
  m_cropTopLocation = at("clip_self_top_per");
  m_cropBottomLocation = at("clip_self_bottom_per");
  m_alphaTotalLocation = at("alpha_total");
  m_bgColorLocation = at("bgColor");
}

// Uploads everything the program in use needs and records the crop, scale and angle it worked out.
// The program must be in use and the output size set before. It also writes back to members: the
// source angle is reduced and an unusable scale replaced.
void TYXMatrixFilter::setAttributesValue() {
  const char* fn = "setAttributesValue";
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Counting from 0 puts the picture or the luma plane on unit 0, which drawClip relies on when it
  // sets exact sampling for that unit.
  textureIndex = 0;
  glActiveTexture(GL_TEXTURE0);

  auto bindUnit = [this](GLuint texture, GLint location) {
    glActiveTexture(getCurTextureIndexValue());
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(location, useCurTextureIndexAndNext());
  };
  if (!m_yuv) {
    bindUnit(m_rgbTexture, m_textureLocation);
    // Format 1 is BGRA and has red and blue swapped in the shader.
    glUniform1f(m_isBgrLocation, m_format == 1 ? 1.0f : 0.0f);
    if (logLevel() == 1 && glIsTexture(m_rgbTexture) != GL_TRUE) {
      TYX_LOG(4,
              formatModuleLog(kModule, fn, "a-glIsTexture-no texture_fs_value:%u", m_rgbTexture));
    }
  } else {
    // A frame's planes go into their textures when first drawn.
    const auto bindPlane = [&](GLuint texture, GLint location) {
      // The unit is chosen before the fill because fillUpload leaves the texture bound to
      // whichever unit is active; on another one it would push out a plane bound just before.
      glActiveTexture(getCurTextureIndexValue());
      TYXGLObjects::fillUpload(texture);
      bindUnit(texture, location);
    };
    bindPlane(m_planes[0], m_textureYLocation);
    bindPlane(m_planes[1], m_textureULocation);
    bindPlane(m_planes[2], m_textureVLocation);
    if (m_alphaPicture) {
      bindPlane(m_alphaPlanes[0], m_alphaYLocation);
      bindPlane(m_alphaPlanes[1], m_alphaULocation);
      bindPlane(m_alphaPlanes[2], m_alphaVLocation);
    }
  }

  // The picture's own aspect, 1 for a picture without a size.
  const bool sized = m_width > 0 && m_height > 0;
  const float w = sized ? static_cast<float>(m_width) : 1.0f;
  const float h = sized ? static_cast<float>(m_height) : 1.0f;

  m_sourceDegrees = wholeTurnDegrees(m_sourceDegrees);
  const bool quarter = m_sourceDegrees == 90.0f || m_sourceDegrees == 270.0f;
  // Also true for a NaN. The replacement lies below the 0.00001 at which the shader returns
  // nothing, so the picture vanishes without a division by zero, yet the ratio of the two values
  // still gives a usable aspect.
  if (!(m_scaleX > 0.0f && m_scaleY > 0.0f)) {
    m_scaleX = 0.000001f;
    m_scaleY = 0.000001f * (quarter ? w / h : h / w);
  }
  m_perWhGl = _outputHeight > 0 ? static_cast<float>(_outputWidth) / _outputHeight : 1.0f;
  if (m_sourceDegrees != m_sourceDegreesCache || m_sourceDegreesCache == kNoAngle) {
    m_sourceDegreesCache = m_sourceDegrees;
    angleOf(m_sourceDegrees, &m_sourceRadians, &m_sourceCos, &m_sourceSin);
  }

  float sx = m_scaleX;
  float sy = m_scaleY;
  std::copy(m_crop, m_crop + 4, m_uploadedCrop);
  // At 90 degrees the sides move round by one: a crop of 0.2 set for the right is uploaded as the
  // top crop, and one set for the left as the bottom crop.
  if (m_sourceDegrees == 90.0f) {
    m_uploadedCrop[0] = m_crop[2];
    m_uploadedCrop[2] = m_crop[1];
    m_uploadedCrop[1] = m_crop[3];
    m_uploadedCrop[3] = m_crop[0];
  } else if (m_sourceDegrees == 270.0f) {
    m_uploadedCrop[0] = m_crop[1];
    m_uploadedCrop[2] = m_crop[3];
    m_uploadedCrop[1] = m_crop[0];
    m_uploadedCrop[3] = m_crop[2];
  }
  // A quarter turn exchanges width and height, so the scale is converted by the picture's aspect.
  // For 1920x1080 a scale of 0.5 by 0.5 becomes about 0.889 by 0.281.
  if (quarter) {
    sx = m_scaleX * w / h;
    sy = m_scaleY * h / w;
  }
  glUniform1f(m_cropLeftLocation, m_uploadedCrop[0]);
  glUniform1f(m_cropRightLocation, m_uploadedCrop[1]);
  glUniform1f(m_cropTopLocation, m_uploadedCrop[2]);
  glUniform1f(m_cropBottomLocation, m_uploadedCrop[3]);

  const float outW = static_cast<float>(_outputWidth);
  const float outH = static_cast<float>(_outputHeight);
  // The aspect in output pixels of the placed picture before its turn: scale 1 by 1 on 1920x1080
  // gives about 1.78. It is taken before the shrink below, which divides both scales by one number
  // and so leaves it the same.
  m_perWhVideo = (sy * outH) > 0.0f ? (sx * outW) / (sy * outH) : 1.0f;
  if (m_jsonAnima) {
    // For keyframe animation a picture larger than the frame is shrunk until its larger scale is
    // 1: 2.0 by 1.0 becomes 1.0 by 0.5. The result is kept in m_jsonScaleX and m_jsonScaleY.
    if (sx > 1.0f || sy > 1.0f) {
      const float larger = std::max(sx, sy);
      sx /= larger;
      sy /= larger;
    }
    m_jsonScaleX = sx;
    m_jsonScaleY = sy;
  }
  // Recorded after the quarter turn and the shrink, so that placedOneToOne and placedBound judge
  // the scale the shader really gets.
  m_uploadedScale[0] = sx;
  m_uploadedScale[1] = sy;
  glUniform1f(m_scaleXLocation, sx);
  glUniform1f(m_scaleYLocation, sy);

  glUniform1i(m_bgHaveLocation, m_bgHave ? 1 : 0);
  if (m_bgHave) {
    glActiveTexture(getCurTextureIndexValue());
    TYXFilterUtils::setFboStateOfTexture(m_bgTexture, FboRecord::kInput);
    glBindTexture(GL_TEXTURE_2D, m_bgTexture);
    glUniform1i(m_bgTextureLocation, useCurTextureIndexAndNext());
  }
  glUniform1i(m_bgTypeLocation, _bgType);
  glUniform1i(m_drawTypeLocation, m_drawType);
  glUniform1f(m_perWhGlLocation, m_perWhGl);
  glUniform1f(m_perWhVideoLocation, m_perWhVideo);

  const float total = m_renderDegrees + m_sourceDegrees;
  // Sine and cosine are computed again only when the sum has changed. The shader turns by those
  // two and uses the radians merely to see whether there is a turn.
  if (total != m_totalDegreesCache || m_totalDegreesCache == kNoAngle) {
    m_totalDegreesCache = total;
    angleOf(total, &m_totalRadians, &m_totalCos, &m_totalSin);
  }
  glUniform1f(m_rotationSelfLocation, m_sourceDegrees);
  glUniform1f(m_rotationLocation, m_totalRadians);
  glUniform1f(m_rotationCosLocation, m_totalCos);
  glUniform1f(m_rotationSinLocation, m_totalSin);

  glUniform1f(m_translationXLocation, m_translationX);
  glUniform1f(m_translationYLocation, m_translationY);
  glUniform1i(m_webmGrayLocation, m_packedAlpha ? 1 : 0);
  glUniform1i(m_mirrorXLocation, m_mirrorX ? 1 : 0);
  glUniform1i(m_mirrorYLocation, m_mirrorY ? 1 : 0);
  // Without a picture the opacity is 0, so whatever the bound names yield is multiplied away and
  // the background alone remains.
  glUniform1f(m_alphaTotalLocation, m_hasInput ? m_alphaTotal : 0.0f);
  glUniform4fv(m_bgColorLocation, 1, _bgColor);
  glUniform1f(m_texHeightLocation, static_cast<float>(m_height));
  glUniform1i(m_deinterlaceLocation, m_deinterlace ? 1 : 0);

  if (logLevel() <= 1) {
    TYX_LOG(
        1, formatModuleLog(kModule, fn,
                           "track[%d] format[%d] picture[%dx%d] output[%dx%d] translation(%f, %f) "
                           "scale(%f, %f) crop(%f, %f, %f, %f) rotation[%f + %f] mirror(%d, %d) "
                           "alpha[%f] bgType[%d] drawType[%d] bgHave[%d] per_wh_video[%f]",
                           m_trackIndex, m_format, m_width, m_height, _outputWidth, _outputHeight,
                           m_translationX, m_translationY, sx, sy, m_uploadedCrop[0],
                           m_uploadedCrop[1], m_uploadedCrop[2], m_uploadedCrop[3], m_renderDegrees,
                           m_sourceDegrees, m_mirrorX ? 1 : 0, m_mirrorY ? 1 : 0, m_alphaTotal,
                           _bgType, m_drawType, m_bgHave ? 1 : 0, m_perWhVideo));
  }
}

// Gives the rectangle outside which the target stays clear, from the values last uploaded. The
// bound maps output points straight onto the whole target, hence the demand for coversTarget.
bool TYXMatrixFilter::placedBound(int32_t* rect) const {
  // Outside its quad the pass shows the background: only a clear one, or
  // none, leaves the rest of the target clear.
  const bool clearAround = m_drawType == kDrawFrontOnly || (m_drawType == kDrawOverBackground &&
                                                            !m_bgHave && _bgColor[3] <= 0.0001f);
  if (!clearAround || !coversTarget() || _outputWidth <= 0 || _outputHeight <= 0) return false;
  return boundAt(m_uploadedScale[0], m_uploadedScale[1], m_uploadedCrop, m_totalRadians != 0.0f,
                 rect);
}

// Runs the shader's placement forwards from the picture's corners. At 1920x1080 with translation
// 0.5 and scale 0.5, u runs from 0.25 to 0.75 and gives columns 480 to 1440, and rows 270 to 810.
// The crop moves the anchor but does not shrink the rectangle, which may therefore be larger than
// what is visible.
bool TYXMatrixFilter::boundAt(double sx, double sy, const float* crop, bool turned,
                              int32_t* rect) const {
  if (sx < 0.00001 || sy < 0.00001 || !m_hasInput || m_alphaTotal <= 0.0f) {
    // The placement returns nothing anywhere.
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    // An empty rectangle is a known bound, unlike false, which means that nothing can be said.
    return true;
  }
  const double left = crop[0];
  const double right = crop[1];
  const double top = crop[2];
  const double bottom = crop[3];
  const double ax = left + (1.0 - left - right) / 2.0;
  const double ay = top + (1.0 - top - bottom) / 2.0;
  const double k = m_perWhVideo;
  // The turn divides by the aspect, so a zero or non-finite one leaves the bound unknown.
  if (turned && !(std::isfinite(k) && k != 0.0)) return false;
  // A deinterlaced fetch reads one row beyond the picture's edge.
  const double ex = 0.0;
  // One row is 1 / height. With no height known, a whole picture height is allowed on either side.
  const double ey = !m_deinterlace ? 0.0 : m_height > 0 ? 1.0 / m_height : 1.0;
  const double outW = _outputWidth;
  const double outH = _outputHeight;
  TYXPixelBound bound;
  // Bit 0 of the index picks the left or right edge and bit 1 the lower or upper value of y.
  for (int corner = 0; corner < 4; ++corner) {
    double px = (corner & 1) ? 1.0 + ex : -ex;
    double py = (corner & 2) ? 1.0 + ey : -ey;
    if (turned) {
      // The shader's turn about the anchor, undone.
      const double cx = ax * k;
      const double cy = -ay;
      const double nx = px * k - cx;
      const double ny = -py - cy;
      const double c = m_totalCos;
      const double s = m_totalSin;
      // The inverse of a turn is the same matrix with the sign of the sine changed, so the cached
      // sine and cosine serve here too.
      const double dx = nx * c + ny * s;
      const double dy = -nx * s + ny * c;
      px = (dx + cx) / k;
      py = -(dy + cy);
    }
    // The picture point p of output point uv is anchor + (uv - T) / S.
    const double u = m_translationX + (px - ax) * sx;
    const double v = m_translationY + (py - ay) * sy;
    // The base draw flips the quad's v: v = 0 is the target's first row.
    if (!bound.add(u * outW, v * outH)) return false;
  }
  // The shader works the picture's edges out from these numbers in floats:
  // a pixel whose centre lies beyond them by more than far above its
  // rounding stays clear.
  return bound.centresRect(_outputWidth, _outputHeight, 1.0 / 64.0, rect);
}

// Tells before the draw whether the clip is a plain placement over nothing and, if so, describes
// it for the CPU. The values set are used in place of the uploaded ones, which are the same when
// there is no turn and no keyframe motion.
bool TYXMatrixFilter::placesOverClear(TYXCpuPlacement::Placement* placement) const {
  // drawClip over a clear colour, onto or into nothing of the caller's,
  // with the plain program and no turn at all (a quarter turn of the
  // source swaps the scale's meaning).
  if (_bgType != kBgColor || _bgColor[3] > 0.0001f || m_ontoTexture != 0 || m_intoTarget != 0) {
    return false;
  }
  if (!plainPlacement() || m_jsonAnima || wholeTurnDegrees(m_sourceDegrees) != 0.0f) return false;
  if (!m_yuv || !m_hasInput || m_inputPixels == nullptr || m_width <= 0 || m_height <= 0) {
    return false;
  }
  if (!(m_scaleX > 0.0f && m_scaleY > 0.0f) || !coversTarget() || _outputWidth <= 0 ||
      _outputHeight <= 0) {
    return false;
  }
  if (!boundAt(m_scaleX, m_scaleY, m_crop, false, placement->bound)) return false;
  // The pixels are only pointed to. drawClip clears m_inputPixels when it ends, so the placement
  // has to be read while the caller's frame still exists.
  placement->picture = m_inputPixels;
  placement->width = m_width;
  placement->height = m_height;
  placement->outWidth = _outputWidth;
  placement->outHeight = _outputHeight;
  placement->translationX = m_translationX;
  placement->translationY = m_translationY;
  placement->scaleX = m_scaleX;
  placement->scaleY = m_scaleY;
  placement->alpha = m_alphaTotal;
  return true;
}

// Refers to the last drawClip. On false `rect` is left untouched.
bool TYXMatrixFilter::drawnBound(int32_t* rect) const {
  if (!m_boundKnown) return false;
  std::copy(m_bound, m_bound + 4, rect);
  return true;
}

void TYXMatrixFilter::uploadedCrop(float* left, float* right, float* top, float* bottom) const {
  *left = m_uploadedCrop[0];
  *right = m_uploadedCrop[1];
  *top = m_uploadedCrop[2];
  *bottom = m_uploadedCrop[3];
}

void TYXMatrixFilter::uploadedScale(float* x, float* y) const {
  *x = m_uploadedScale[0];
  *y = m_uploadedScale[1];
}

// Draws the picture scaled to cover the output, then blurs the result and returns the blurred
// texture, or 0 when a step fails. The overriding uniforms go to GL without changing the members,
// so drawClip has to upload its own values again afterwards.
GLuint TYXMatrixFilter::drawBlurBackground() {
  if (_program == 0) return 0;
  if (m_curBlurFilter == nullptr) surCurBlurFilter();
  activeProgram();

  m_bgHave = false;
  // Changed only for this inner draw and put back to kBgBlur right after it. The early return
  // comes before, so the type is never left altered.
  _bgType = kBgTiled;
  m_drawType = kDrawBlurSource;
  setAttributesValue();
  if (m_width > 0 && m_height > 0 && _outputWidth > 0 && _outputHeight > 0) {
    const float a = m_perWhVideo;
    const float b = static_cast<float>(_outputWidth) / static_cast<float>(_outputHeight);
    // The side that falls short is enlarged. A picture of aspect 1.78 on a 1080x1920 output of
    // aspect 0.5625 gets a horizontal scale of about 3.16 and a vertical one of 1. Without valid
    // sizes the scales of an earlier draw stay.
    m_coverScaleX = a > b ? a / b : 1.0f;
    m_coverScaleY = a < b ? b / a : 1.0f;
  }
  // The whole picture, upright in its own orientation, covering the output.
  glUniform1i(m_mirrorXLocation, 0);
  glUniform1i(m_mirrorYLocation, 0);
  glUniform1f(m_translationXLocation, 0.5f);
  glUniform1f(m_translationYLocation, 0.5f);
  glUniform1f(m_rotationLocation, m_sourceRadians);
  glUniform1f(m_rotationCosLocation, m_sourceCos);
  glUniform1f(m_rotationSinLocation, m_sourceSin);
  glUniform1f(m_cropLeftLocation, 0.0f);
  glUniform1f(m_cropRightLocation, 0.0f);
  glUniform1f(m_cropTopLocation, 0.0f);
  glUniform1f(m_cropBottomLocation, 0.0f);
  glUniform1f(m_scaleXLocation, m_coverScaleX);
  glUniform1f(m_scaleYLocation, m_coverScaleY);
  // The clip's own opacity is left out here, so a fading clip keeps its background at full
  // strength.
  glUniform1f(m_alphaTotalLocation, m_hasInput ? 1.0f : 0.0f);
  const GLuint source = TYXBaseFilter::draw(0);
  _bgType = kBgBlur;
  if (source == 0 || m_curBlurFilter == nullptr) return 0;
  const float outW = static_cast<float>(_outputWidth);
  const float outH = static_cast<float>(_outputHeight);
  return m_curBlurFilter->draw(source, outW, outH, outW, outH);
}

// Prepares the background, chooses the program and the target, uploads the values, clears as
// little as possible and draws. `background` and `picture` may be null. The caller's target
// requests and pixels last for one call and are reset here, so they must be set anew for each
// draw.
GLuint TYXMatrixFilter::drawClip(bool jsonAnima, GLuint* background, GLuint* picture) {
  m_bgHave = false;
  m_bgTexture = 0;
  GLuint bg = 0;
  if (_bgType == kBgScaled || _bgType == kBgTiled) {
    // With no image loaded the clip falls back to its colour. Clearing the path lets a later
    // setBgImageInfo with the same path attempt the load again instead of taking it as done.
    if (m_bgImageTexture == 0) {
      _bgType = kBgColor;
      m_bgImagePath.clear();
      m_drawType = kDrawOverBackground;
    } else {
      const float outW = static_cast<float>(_outputWidth);
      const float outH = static_cast<float>(_outputHeight);
      const float imageW = static_cast<float>(m_bgImageWidth);
      const float imageH = static_cast<float>(m_bgImageHeight);
      bg = _bgType == kBgScaled
               ? m_scaleFilter->draw(m_bgImageTexture, outW, outH, imageW, imageH)
               : m_repeatFilter->draw(m_bgImageTexture, outW, outH, imageW, imageH);
    }
  } else if (_bgType == kBgBlur) {
    bg = drawBlurBackground();
  } else {
    m_drawType = kDrawOverBackground;
  }
  if (_bgType == kBgScaled || _bgType == kBgTiled || _bgType == kBgBlur) {
    // With keyframe motion the picture is still to be moved, so it must not be blended with its
    // background yet. The background goes back separately through `background`.
    if (jsonAnima) {
      m_drawType = kDrawFrontOnly;
    } else {
      m_drawType = kDrawOverBackground;
      m_bgTexture = bg;
      m_bgHave = bg != 0;
    }
  }
  if (background != nullptr) *background = bg;

  // The plain program is in use for this draw only: outside it the filter
  // shows its one full program.
  const bool plain = plainPlacement();
  choosePlacementProgram(plain);
  const GLuint lower = m_ontoTexture;
  // Reset before its use, so a request that cannot be met is dropped and does not reach the next
  // draw.
  m_ontoTexture = 0;
  const GLuint ontoFramebuffer =
      lower != 0 && _program != 0 && coversTarget()
          ? TYXFilterUtils::pooledFramebuffer(lower, _outputWidth, _outputHeight)
          : 0;
  if (ontoFramebuffer != 0) {
    // Target, viewport and program are set by hand here, since activeProgram, which does this in
    // the ordinary path, is not called for a target of the caller's.
    textureIndex = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, ontoFramebuffer);
    TYXFilterUtils::selfViewport(0, 0, _outputWidth, _outputHeight);
    glUseProgram(_program);
    _fboTexture = lower;
  }
  // The caller's target, or a target to be read inside the bound alone, is
  // cleared once the bound is known.
  const GLuint into = m_intoTarget;
  const std::vector<std::array<int32_t, 4>>* taken = m_intoTaken;
  m_intoTarget = 0;
  m_intoTaken = nullptr;
  const GLuint intoFramebuffer =
      into != 0 && ontoFramebuffer == 0 && _program != 0 && TYXRenderShortcuts::enabled()
          ? TYXFilterUtils::pooledFramebuffer(into, _outputWidth, _outputHeight)
          : 0;
  m_drewInto = intoFramebuffer != 0;
  if (m_drewInto) {
    textureIndex = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, intoFramebuffer);
    TYXFilterUtils::selfViewport(0, 0, _outputWidth, _outputHeight);
    glUseProgram(_program);
    _fboTexture = into;
  }
  // bindUnclearedTarget stands last because it changes the bound target and must run only when the
  // other conditions hold.
  bool clearLater = ontoFramebuffer == 0 && !m_drewInto && m_readInsideBound &&
                    TYXRenderShortcuts::enabled() && bindUnclearedTarget();
  m_readInsideBound = false;
  // A target of its own is cleared whole once it is known whether the draw
  // writes every pixel of it anyway.
  const bool clearWhole = ontoFramebuffer == 0 && !clearLater && !m_drewInto;
  // With the shortcuts off, activeProgram prepares the target. With them on it is the fallback for
  // when no uncleared target could be bound.
  if (clearWhole && (!TYXRenderShortcuts::enabled() || !bindUnclearedTarget())) activeProgram();
  const bool clearPending = clearWhole && TYXRenderShortcuts::enabled() && _program != 0;
  // Needed even if drawBlurBackground has just uploaded, as that left its own placement in the
  // uniforms and the program may have changed since.
  if (_program != 0) setAttributesValue();
  // Unit 0 holds the luma plane or the picture. A target just cleared to
  // nothing needs no blend: it would keep the drawn colour as it is.
  const bool exact = plain && _program != 0 && placedOneToOne();
  m_drewMainClipPass = exact && useMainClipPass();
  // The bare conversion is a different program with uniforms of its own, so the values are
  // uploaded a second time.
  if (m_drewMainClipPass) setAttributesValue();
  if (exact) TYXTexelSampling::sampleTexelCentres(0);
  if (ontoFramebuffer != 0) {
    // Mixes the drawn picture with the one below by a constant weight: at 0.25 the result is a
    // quarter of the new colour and three quarters of the old.
    glBlendColor(0.0f, 0.0f, 0.0f, m_ontoWeight);
    glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
  } else if (exact) {
    glDisable(GL_BLEND);
  }
  // A picture that covers part of the target is shaded there alone; the
  // target was cleared, so the pixels elsewhere are the same.
  m_boundKnown = ontoFramebuffer == 0 && _program != 0 && TYXRenderShortcuts::enabled() &&
                 placedBound(m_bound);
  const bool scissored =
      m_boundKnown && !TYXPixelBound::covers(m_bound, _outputWidth, _outputHeight);
  // The shared target is kept only for a picture that covers part of it and overlaps none of the
  // rectangles already taken. Otherwise the clear of its bound would wipe out layers drawn there
  // before.
  if (m_drewInto && !(scissored && !TYXPixelBound::overlapsAny(m_bound, taken))) {
    // Not for the shared target: one of its own, cleared here. The uniforms
    // stay with the program; the units' textures are put back, as making a
    // new pooled target binds its texture.
    m_drewInto = false;
    const int32_t units = std::min<int32_t>(textureIndex, 8);
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    GLint bound[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int32_t unit = 0; unit < units; ++unit) {
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound[unit]);
    }
    // The count of units in use is saved across the change of target, which may reset it.
    const int32_t used = textureIndex;
    clearLater = bindUnclearedTarget();
    textureIndex = used;
    for (int32_t unit = 0; unit < units; ++unit) {
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound[unit]));
    }
    glActiveTexture(static_cast<GLenum>(active));
  }
  // Unblended over the whole target, the draw overwrites what a clear would leave.
  if (clearPending && !(exact && !scissored)) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // From here on the scissor limits both the clear below and the draw. For a shared target that
  // keeps the neighbours' pixels intact.
  if (scissored) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(m_bound[0], m_bound[1], m_bound[2], m_bound[3]);
  }
  // Tells that the pixels outside m_bound were not cleared by this draw and may hold anything, so
  // the picture may be read inside the bound only.
  m_clearedInsideOnly = (clearLater || m_drewInto) && scissored;
  if (clearLater || m_drewInto) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Layers drawn into the caller's target follow each other in one scene.
  _keepTargetBound = m_drewInto;
  // The CPU path replaces the whole texture, so it is allowed only for a target of its own that
  // the picture fills.
  const GLuint result = m_drewMainClipPass && ontoFramebuffer == 0 && !m_drewInto && !scissored
                            ? drawConverted()
                            : TYXBaseFilter::draw(0);
  // The pixels belong to the caller and may not outlive the frame, so the pointer is dropped as
  // soon as the draw is done.
  m_inputPixels = nullptr;
  _keepTargetBound = false;
  if (scissored) glDisable(GL_SCISSOR_TEST);
  if (exact) TYXTexelSampling::release(0);
  // Both branches restore the state that setAttributesValue set up, blending on with premultiplied
  // colours, for whatever draws next.
  if (ontoFramebuffer != 0) {
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else if (exact) {
    glEnable(GL_BLEND);
  }
  // Returns to the full program, also from the bare conversion, so that later uniform uploads and
  // cleanup find the filter in its usual state.
  choosePlacementProgram(false);
  // Alpha is then clamp(a + A (1 - a)) >= 1 for a picture alpha a in 0..1.
  const float clipAlpha = m_hasInput ? m_alphaTotal : 0.0f;
  m_drewOpaque = result != 0 && m_drawType == kDrawOverBackground && !m_bgHave &&
                 _bgColor[3] >= 1.0f && clipAlpha >= 0.0f && clipAlpha <= 1.0f;
  if (picture != nullptr) *picture = result;
  return result;
}
