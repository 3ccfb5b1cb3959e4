/*
 * Supplies the GLSL texts that turn effect snippets into whole programs, along two paths.
 * wrapEffect sets one snippet between the common header and the effect main; chainStages strings
 * several together, each later stage reaching the one before through INPUT. The fixed texts are
 * function-local statics, so the references handed out stay valid until the process exits.
 */
#include "module/render/filters/tyx_base_shader.h"

#include "module/render/filters/tyx_filter_utils.h"

// Every text starts with a comment line so that it may follow a define line
// that has no newline of its own.

const std::string& TYXBaseShader::commonHeader() {
  // The edge test uses the unscaled coordinate, so a position outside 0..1 gives transparent
  // black; only then is the coordinate scaled about the centre. With a scale of 0.5, x = 1.0 reads
  // the texture at 0.75.
  static const std::string text =
      "//\n"
      "uniform sampler2D common_bg_texture;\n"
      "uniform float view_scaleX_fs;\n"
      "uniform float view_scaleY_fs;\n"
      "vec4 getCommonBgInput(vec2 outUV) {\n"
      "  if (outUV.x < 0.0 || outUV.x > 1.0 || outUV.y < 0.0 || outUV.y > 1.0) {\n"
      "    return vec4(0.0);\n"
      "  }\n"
      "  return texture2D(common_bg_texture,\n"
      "                   vec2(0.5 + (outUV.x - 0.5) * view_scaleX_fs,\n"
      "                        0.5 + (outUV.y - 0.5) * view_scaleY_fs));\n"
      "}\n";
  return text;
}

const std::string& TYXBaseShader::effectMain() {
  static const std::string text =
      "//\n"
      "varying vec2 outUV;\n"
      "uniform bool is_draw_on_fbo_fs;\n"
      "uniform bool able_next;\n"
      "void main() {\n"
      "  vec2 nowUV = outUV;\n"
      "  if (is_draw_on_fbo_fs) {\n"
      "    nowUV = vec2(outUV.x, 1.0 - outUV.y);\n"
      "  }\n"
      "  if (able_next) {\n"
      "    gl_FragColor = FUNCNAME(nowUV);\n"
      "  } else {\n"
      "    gl_FragColor = getCommonBgInput(nowUV);\n"
      "  }\n"
      "}\n";
  return text;
}

const std::string& TYXBaseShader::commonVertex() {
  static const std::string text =
      "//\n"
      "attribute vec2 v3Position;\n"
      "attribute vec2 inUV;\n"
      "in vec4 inColor;\n"
      "out vec4 outColor;\n"
      "varying vec2 outUV;\n"
      "uniform bool is_draw_on_fbo_vs;\n"
      "uniform float view_scaleX_vs;\n"
      "uniform float view_scaleY_vs;\n"
      "void main() {\n"
      "  outColor = inColor;\n"
      "  gl_Position = vec4(v3Position.x * view_scaleX_vs, v3Position.y * view_scaleY_vs, 0.0, "
      "1.0);\n"
      "  outUV = inUV;\n"
      "}\n";
  return text;
}

const std::string& TYXBaseShader::quadVertex() {
  // Writes no outColor, so a fragment text that reads it has to be paired with commonVertex.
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

std::string TYXBaseShader::wrapEffect(const std::string& snippet) {
  std::string text = commonHeader() + snippet;
  // Runs before the main is added, so it works on the header and snippet alone. FUNCNAME is left
  // as it stands in the snippet, to match the call in the effect main.
  TYXFilterUtils::replaceAll(text, "INPUT", "getCommonBgInput");
  return text + effectMain();
}

const std::string& TYXBaseShader::chainMain() {
  static const std::string text =
      "//\n"
      "in vec2 outUV;\n"
      "uniform bool is_draw_on_fbo_fs;\n"
      "out vec4 FragColor;\n"
      "void main() {\n"
      "  vec2 nowUV = outUV;\n"
      "  if (is_draw_on_fbo_fs) {\n"
      "    nowUV = vec2(outUV.x, 1.0 - outUV.y);\n"
      "  }\n"
      "  FragColor = INPUT(nowUV);\n"
      "}\n";
  return text;
}

std::string TYXBaseShader::chainStages(const std::string& fixedTexts,
                                       const std::vector<std::string>& stages) {
  std::string text = fixedTexts;
  for (size_t i = 0; i < stages.size(); ++i) {
    text += TYXFilterUtils::chainDefines(static_cast<int>(i));
    text += stages[i];
  }
  // One define block more than there are stages, so that INPUT in the chain main names the last
  // one. Two stages give defines 0, stage 0, defines 1, stage 1, defines 2, main.
  text += TYXFilterUtils::chainDefines(static_cast<int>(stages.size()));
  return text + chainMain();
}
