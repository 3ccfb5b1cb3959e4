#include "module/render/filters/tyx_main_clip_pass.h"

#include "module/render/filters/tyx_base_shader.h"

namespace TYXMainClipPass {

namespace {

// The picture point is the placement's own expression with its crop fixed
// at none: the chroma planes are sampled linearly, so the point has to be
// the same to the last bit. Uniforms keep the compiler from folding it.
const char kStage[] =
    "//\n"
    "uniform float translationX;\n"
    "uniform float translationY;\n"
    "uniform float scaleX;\n"
    "uniform float scaleY;\n"
    "vec4 FUNCNAME(vec2 uv) {\n"
    "  vec2 anchor = vec2(0.5, 0.5);\n"
    "  vec2 p = uv + anchor - vec2(translationX, translationY);\n"
    "  p = anchor + (p - anchor) / vec2(scaleX, scaleY);\n"
    "  return yuvToRgb(texture_y, texture_u, texture_v, p);\n"
    "}\n";

}  // namespace

bool fits(const Case& c) {
  // Any opacity but 1 scales the colour; above 1 it is not even clamped
  // the same way once a background shows.
  return c.yuv && c.hasInput && c.plainPlacement && c.oneToOne && !c.alphaPicture &&
         !c.background && !c.keyframeMotion && c.alpha == 1.0f;
}

std::string fragmentText(const std::string& yuvConversion) {
  return TYXBaseShader::chainStages(TYXBaseShader::commonHeader() + yuvConversion, {kStage});
}

}  // namespace TYXMainClipPass
