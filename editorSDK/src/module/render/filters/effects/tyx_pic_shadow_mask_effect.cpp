/*
 * Scales the frame's alpha by the alpha of a picture file that is placed, scaled and turned over
 * it. processParams() takes the placement from the parameter set and loads the picture,
 * setAttributesValue() works out the aspect ratio that the rotation needs, binds the picture and
 * uploads, and cleanup() releases the picture. The sine and cosine are computed on the CPU when
 * the angle changes, so the snippet does not repeat them for each pixel.
 */
#include "module/render/filters/effects/tyx_pic_shadow_mask_effect.h"

#include <cmath>

#include "api/tyx_effect.h"
#include "module/render/filters/tyx_filter_utils.h"

namespace ZrMaskStream {

PicShadowMaskEffect::PicShadowMaskEffect() {
  _needRectInfo = true;
  m_uniforms.add("intensity", &m_intensity);
  m_uniforms.add("per_wh_gl", &m_perWhGl);
  m_uniforms.add("per_wh_video_above", &m_perWhVideo);
  m_uniforms.add("translationX_above", &m_translationX);
  m_uniforms.add("translationY_above", &m_translationY);
  m_uniforms.add("scaleX_above", &m_scaleX);
  m_uniforms.add("scaleY_above", &m_scaleY);
  m_uniforms.add("rotation_above", &m_rotation);
  m_uniforms.add("rotation_sin_above", &m_rotationSin);
  m_uniforms.add("rotation_cos_above", &m_rotationCos);
}

void PicShadowMaskEffect::initAttributes() {
  m_pictureLocation = TYXFilterUtils::getUniformLocation(_program, getPrefix(), "texture_pic");
  TYXTableEffect::initAttributes();
}

// Sets the angle together with its sine and cosine, which keeps the three in step; the snippet
// tests the angle for 0 but turns by the other two.
void PicShadowMaskEffect::setRotation(float degrees) {
  m_rotation = degrees;
  const float radians = static_cast<float>(static_cast<double>(degrees) * 0.017453292519943);
  m_rotationCos = std::cos(radians);
  m_rotationSin = std::sin(radians);
}

void PicShadowMaskEffect::processParams(TYXEffectParams* current, TYXEffectParams* next, float,
                                        int) {
  const TYXEffectParams* set = TYXEffectUniforms::chosenSet(current, next);
  // The placement is read straight from the set's fields below, so a null set has to stop here.
  if (set == nullptr) return;
  if (TYXEffectUniforms::readFloat(set, "intensity", &m_intensity)) {
    // Also maps a "nan" text to 0.
    m_intensity = m_intensity > 1.0f ? 1.0f : (m_intensity >= 0.0f ? m_intensity : 0.0f);
  }
  // Unlike intensity, which needs its key, the placement is copied whenever there is a set.
  m_translationX = set->translationX;
  m_translationY = set->translationY;
  m_scaleX = set->scaleX;
  m_scaleY = set->scaleY;
  if (set->rotation != m_rotation || std::isnan(set->rotation) || std::isnan(m_rotation)) {
    setRotation(set->rotation);
  }
  m_picture.loadOnce(*this, set, "pic_path");
}

void PicShadowMaskEffect::reSetParameter() { setRotation(0.0f); }

void PicShadowMaskEffect::setRenderRectInfo(float translationX, float translationY, float scaleX,
                                            float scaleY, float rotation) {
  m_rect[0] = translationX;
  m_rect[1] = translationY;
  m_rect[2] = scaleX;
  m_rect[3] = scaleY;
  m_rect[4] = rotation;
}

void PicShadowMaskEffect::setAttributesValue() {
  if (!isAble()) return;
  const float w = static_cast<float>(_outputWidth);
  const float h = static_cast<float>(_outputHeight);
  // Both ratios go into members that the table uploads, so they must be set before the base call.
  // At 1920 by 1080 with scaleX 0.5 and scaleY 1 they are 1.778 and 0.889. With a zero height the
  // last ratio stays.
  if (h > 0.0f) m_perWhGl = w / h;
  // A zero height scale would divide by zero; the snippet draws nothing then.
  if (h * m_scaleY != 0.0f) m_perWhVideo = (w * m_scaleX) / (h * m_scaleY);
  m_picture.bind(*this, m_pictureLocation);
  TYXTableEffect::setAttributesValue();
}

void PicShadowMaskEffect::cleanup() {
  TYXTableEffect::cleanup();
  m_picture.release();
}

std::string PicShadowMaskEffect::getEffectShader() {
  // The placement is undone for each output position to find the picture position: with
  // translation 0.5 and scale 0.5, x 0.75 maps to 0.5 + 0.25 / 0.5 = 1, the picture's right edge.
  // Positions outside 0 to 1 count as transparent. The turn multiplies x by the aspect ratio first
  // and divides after it, so that the picture is not sheared. Only alpha is changed: frame alpha
  // 1, mask alpha 0.5 and intensity 0.8 give 0.4.
  return R"(//
uniform float PREFIX_intensity;
uniform sampler2D PREFIX_texture_pic;
uniform float PREFIX_per_wh_gl;
uniform float PREFIX_per_wh_video_above;
uniform float PREFIX_translationX_above;
uniform float PREFIX_translationY_above;
uniform float PREFIX_scaleX_above;
uniform float PREFIX_scaleY_above;
uniform float PREFIX_rotation_above;
uniform float PREFIX_rotation_sin_above;
uniform float PREFIX_rotation_cos_above;
vec4 PREFIX_fetch(vec2 p) {
  if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0) return vec4(0.0);
  return texture2D(PREFIX_texture_pic, p);
}
// The clip placement (crop fractions left, right, top, bottom; rotation
// tested for 0, turned by its cosine and sine about the crop centre).
vec4 PREFIX_fit(vec2 uv, vec2 translation, vec2 scale, float rotation, float rotationSin,
                float rotationCos, float perWhVideo, vec4 crop, bvec2 mirror) {
  vec2 anchor = vec2(crop.x + (1.0 - crop.x - crop.y) / 2.0, crop.z + (1.0 - crop.z - crop.w) / 2.0);
  vec2 p = uv + anchor - translation;
  if (scale.x < 0.00001 || scale.y < 0.00001) return vec4(0.0);
  p = anchor + (p - anchor) / scale;
  if (rotation != 0.0) {
    float k = perWhVideo;
    vec2 c = vec2(anchor.x * k, -anchor.y);
    vec2 d = vec2(p.x * k - c.x, -p.y - c.y);
    vec2 n = vec2(d.x * rotationCos - d.y * rotationSin + c.x,
                  d.x * rotationSin + d.y * rotationCos + c.y);
    p = vec2(n.x / k, -n.y);
  }
  if ((crop.x > 0.0 && p.x < crop.x) || (crop.y > 0.0 && p.x > 1.0 - crop.y) ||
      (crop.z > 0.0 && p.y < crop.z) || (crop.w > 0.0 && p.y > 1.0 - crop.w)) {
    return vec4(0.0);
  }
  if (mirror.x) p.x = 1.0 - p.x;
  if (mirror.y) p.y = 1.0 - p.y;
  vec4 colour = PREFIX_fetch(p);
  if (colour.a <= 0.0) return vec4(0.0);
  return colour;
}
vec4 FUNCNAME(vec2 tc_a) {
  vec4 front = PREFIX_fit(tc_a, vec2(PREFIX_translationX_above, PREFIX_translationY_above),
                          vec2(PREFIX_scaleX_above, PREFIX_scaleY_above), PREFIX_rotation_above,
                          PREFIX_rotation_sin_above, PREFIX_rotation_cos_above,
                          PREFIX_per_wh_video_above, vec4(0.0), bvec2(false));
  vec4 back = INPUT(tc_a);
  if (front.a >= 1.0) return back;
  return vec4(back.rgb, back.a * front.a * PREFIX_intensity);
}
)";
}

}  // namespace ZrMaskStream
