#include "module/render/filters/transition/tyx_transition_shader.h"

#include <cctype>
#include <iterator>
#include <regex>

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

const char kFallback[] =
    "vec4 FUNCNAME (vec2 uv) {\n"
    "  return INPUT2(uv);\n"
    "}\n";

}  // namespace

const char* TYXTransitionShader::snippet(int type) {
  if (static_cast<unsigned>(type) >= static_cast<unsigned>(kTransitionTypeCount)) return nullptr;
  return kTransitionSnippets[type].text;
}

const char* TYXTransitionShader::fallbackSnippet() { return kFallback; }

std::string TYXTransitionShader::fragment(const std::string& snippet) {
  // A newline after the snippet keeps a last comment line from taking main.
  return std::string(kColorFetch) + kHeader + snippet + "\n" + kMain;
}

const std::string& TYXTransitionShader::vertex() {
  static const std::string text =
      "//\n"
      "attribute vec2 v3Position;\n"
      "attribute vec2 inUV;\n"
      "varying vec2 outUV;\n"
      "uniform bool is_draw_on_fbo_vs;\n"
      "uniform float view_scaleX_vs;\n"
      "uniform float view_scaleY_vs;\n"
      "void main() {\n"
      "  gl_Position = vec4(v3Position, 0.0, 1.0);\n"
      "  outUV = inUV;\n"
      "}\n";
  return text;
}

bool TYXTransitionShader::samplesInPlace(const char* snippet) {
  if (snippet == nullptr) return false;
  const std::string text(snippet);
  std::smatch parameter;
  if (!std::regex_search(text, parameter, std::regex(R"(FUNCNAME\s*\(\s*vec2\s+(\w+)\s*\))"))) {
    return false;
  }
  const std::string name = parameter[1].str();
  // A helper function could pass the pictures a moved coordinate.
  const std::regex definition(R"(\b\w+\s+\w+\s*\([^;{}()]*\)\s*\{)");
  if (std::distance(std::sregex_iterator(text.begin(), text.end(), definition),
                    std::sregex_iterator()) != 1) {
    return false;
  }
  // Assigned, whole or a component of it, or stepped.
  const std::string named = "(^|[^A-Za-z0-9_.])" + name + R"((\s*\.\s*\w+|\s*\[[^\]]*\])*\s*)";
  const std::regex assigned(named + R"(([-+*/]?=(?!=)|\+\+|--))");
  const std::regex stepped(R"((\+\+|--)\s*)" + name + R"(\b)");
  if (std::regex_search(text, assigned) || std::regex_search(text, stepped)) return false;
  const std::regex call(R"(INPUT[12]\s*\()");
  const std::regex inPlace(R"(INPUT[12]\s*\(\s*)" + name + R"(\s*\))");
  const auto calls =
      std::distance(std::sregex_iterator(text.begin(), text.end(), call), std::sregex_iterator());
  const auto placed = std::distance(std::sregex_iterator(text.begin(), text.end(), inPlace),
                                    std::sregex_iterator());
  return calls > 0 && calls == placed;
}

bool TYXTransitionShader::isCrossFade(const char* snippet) {
  if (snippet == nullptr) return false;
  std::string bare;
  for (const char* c = snippet; *c != '\0'; ++c) {
    if (!std::isspace(static_cast<unsigned char>(*c))) bare += *c;
  }
  static const std::regex fade(
      R"(vec4FUNCNAME\(vec2(\w+)\)\{returnmix\(INPUT1\(\1\),INPUT2\(\1\),PREFIX_uProgress\);\})");
  return std::regex_match(bare, fade);
}
