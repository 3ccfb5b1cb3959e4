/*
 * Passes the picture through by returning INPUT at the same coordinate.
 */
#include "module/render/filters/tyx_copy_effect.h"

std::string TYXCopyEffect::getEffectShader() {
  return "vec4 FUNCNAME(vec2 textureCoordinate) {\n"
         "  return INPUT(textureCoordinate);\n"
         "}\n";
}
