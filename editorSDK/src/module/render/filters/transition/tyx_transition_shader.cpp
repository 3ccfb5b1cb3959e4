/*
 * Assembles the fragment shader of a transition from fixed texts and one snippet, and looks
 * snippets up by type. The colour fetch and the header come first because the snippet calls them
 * through INPUT1 and INPUT2; main comes last because it calls the snippet through FUNCNAME. A
 * snippet can thus stay unaware of the real uniform and function names.
 */
#include "module/render/filters/transition/tyx_transition_shader.h"

#include "module/render/filters/transition/tyx_transition_table.h"

namespace {

// Transparent outside the picture, as every snippet expects of INPUT1/INPUT2.
const char kColorFetch[] =
    "//\n"
    "vec4 PREFIX_getColor(sampler2D tex, vec2 uv) {\n"
    "  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) {\n"
    "    return vec4(0.0);\n"
    "  }\n"
    "  return texture2D(tex, uv);\n"
    "}\n";

const char kHeader[] =
    "//\n"
    "uniform sampler2D PREFIX_texture_head;\n"
    "uniform sampler2D PREFIX_texture_tail;\n"
    "uniform float PREFIX_uProgress;\n"
    "uniform float PREFIX_width;\n"
    "uniform float PREFIX_height;\n"
    "uniform float PREFIX_strength;\n"
    "uniform float PREFIX_dissolve;\n"
    "uniform float PREFIX_centerx;\n"
    "#define INPUT1(uv) PREFIX_getColor(PREFIX_texture_head, uv)\n"
    "#define INPUT2(uv) PREFIX_getColor(PREFIX_texture_tail, uv)\n"
    "#define FUNCNAME PREFIX_transitionColor\n";

// When drawing into a framebuffer the vertical coordinate is flipped before the snippet sees it:
// outUV.y of 0.25 becomes 0.75.
const char kMain[] =
    "//\n"
    "varying vec2 outUV;\n"
    "uniform bool is_draw_on_fbo_fs;\n"
    "void main() {\n"
    "  vec2 nowUV = outUV;\n"
    "  if (is_draw_on_fbo_fs) {\n"
    "    nowUV = vec2(outUV.x, 1.0 - outUV.y);\n"
    "  }\n"
    "  gl_FragColor = FUNCNAME(nowUV);\n"
    "}\n";

// Reads neither the before picture nor the progress, so every frame of such a transition looks the
// same.
const char kFallback[] =
    "vec4 FUNCNAME (vec2 uv) {\n"
    "  return INPUT2(uv);\n"
    "}\n";

}  // namespace

const char* TYXTransitionShader::snippet(int type) {
  const TYXTransitionSnippet* found = record(type);
  return found != nullptr ? found->text : nullptr;
}

const TYXTransitionSnippet* TYXTransitionShader::record(int type) {
  // The unsigned cast covers both ends with one test: -1 turns into a huge value and fails it just
  // as 70 does.
  if (static_cast<unsigned>(type) >= static_cast<unsigned>(kTransitionTypeCount)) return nullptr;
  return &kTransitionSnippets[type];
}

const char* TYXTransitionShader::fallbackSnippet() { return kFallback; }

const TYXTransitionSnippet& TYXTransitionShader::fallbackRecord() {
  static const TYXTransitionSnippet fallback{
      kTransitionTypeCount, "", "own", kFallback, false, true, false};
  return fallback;
}

std::string TYXTransitionShader::fragment(const std::string& snippet) {
  // A newline after the snippet keeps a last comment line from taking main.
  return std::string(kColorFetch) + kHeader + snippet + "\n" + kMain;
}
