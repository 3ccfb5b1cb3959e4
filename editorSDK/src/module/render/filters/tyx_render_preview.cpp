/*
 * Clears the bound framebuffer to black and draws one texture over the whole viewport with the
 * shared quad. The constructor builds the program and looks up its locations, and draw uses them
 * with the size stored by setOutputSize. That size starts at 0 x 0, so it has to be set before the
 * first draw.
 */
#include "module/render/filters/tyx_render_preview.h"

#include <algorithm>

#include "helper/tyx_logger.h"
#include "module/render/filters/tyx_base_filter.h"
#include "module/render/filters/tyx_base_shader.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_shared_quad.h"

namespace {

const char kModule[] = "Render";

// A window shows row v = 0 at the top: the texture is sampled unmirrored.
const char kPreviewFragment[] =
    "//\n"
    "varying vec2 outUV;\n"
    "uniform sampler2D texture;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(texture, outUV);\n"
    "}\n";

}  // namespace

TYXRenderPreview::TYXRenderPreview() {
  m_program = TYXFilterUtils::createProgram(TYXBaseShader::quadVertex(), kPreviewFragment,
                                            "TYXRenderPreview");
  // Without a program the locations stay -1 and draw only clears the target.
  if (m_program == 0) return;
  m_textureLocation = glGetUniformLocation(m_program, "texture");
  m_positionLocation = glGetAttribLocation(m_program, "v3Position");
  m_texCoordLocation = glGetAttribLocation(m_program, "inUV");
  TYXBaseFilter::createSharedBuffers();
}

TYXRenderPreview::~TYXRenderPreview() {
  if (m_program != 0) glDeleteProgram(m_program);
}

// Copies four floats; null keeps the earlier colour.
void TYXRenderPreview::setBackgroundColor(const float* rgba) {
  if (rgba != nullptr) std::copy(rgba, rgba + 4, m_bgColor);
}

void TYXRenderPreview::setOutputSize(int width, int height) {
  m_width = width;
  m_height = height;
  TYX_LOG(1, formatModuleLog(kModule, "setOutputSize", "width[%d] height[%d]", width, height));
}

void TYXRenderPreview::draw(GLuint texture) {
  glFinish();
  TYXFilterUtils::selfViewport(0, 0, m_width, m_height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Tested after the clear, so a failed program shows black rather than stale content.
  if (m_program == 0) return;
  glUseProgram(m_program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The uniform takes the unit's index, 0 for GL_TEXTURE0, not the texture's name.
  glUniform1i(m_textureLocation, 0);
  TYXSharedQuad::bindAttributes(m_positionLocation, m_texCoordLocation);
  TYXSharedQuad::drawStrip();
  glBindTexture(GL_TEXTURE_2D, 0);
  TYX_LOG(1, formatModuleLog(kModule, "draw", "draw finish"));
}
