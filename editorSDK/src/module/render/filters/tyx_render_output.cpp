/*
 * Delivers finished frames to the callback as RGBA bytes, bottom row first, by one of two routes.
 * On the GPU route, draw reads a texture's framebuffer back, either directly or after a pass into
 * its own target. On the CPU route, convertPicture fills m_pixels, layOver and layPlaced blend
 * layers onto it, and sendPicture hands it over, in that order. Both routes share m_pixels and
 * need setOutputSize with a positive size first.
 */
#include "module/render/filters/tyx_render_output.h"

#include <cstring>

#include "helper/tyx_logger.h"
#include "module/render/filters/tyx_base_filter.h"
#include "module/render/filters/tyx_base_shader.h"
#include "module/render/filters/tyx_cpu_blend.h"
#include "module/render/filters/tyx_cpu_conversion.h"
#include "module/render/filters/tyx_cpu_placement.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_pixel_bound.h"
#include "module/render/filters/tyx_shared_quad.h"
#include "module/render/tyx_render_shortcuts.h"

namespace {

const char kModule[] = "Render";

// Sampling at the quad's own coordinate puts the texture's last row
// (v = 1) into the framebuffer's first row: the read-back comes out bottom
// row first.
const char kOutputFragment[] =
    "//\n"
    "varying vec2 outUV;\n"
    "uniform sampler2D texture;\n"
    "uniform bool is_draw_on_fbo_fs;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(texture, outUV);\n"
    "}\n";

int64_t currentTimeMs() { return currentTimeUs() / 1000; }

// True when the driver can turn the rows over while it reads them back.
bool canPackInverted() {
  // The static is worked out once, on the first call, so a context must be current then; later
  // calls reuse the answer.
  static const bool supported = [] {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
      const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
      if (name != nullptr &&
          std::strcmp(reinterpret_cast<const char*>(name), "GL_MESA_pack_invert") == 0) {
        return true;
      }
    }
    return false;
  }();
  return supported;
}

}  // namespace

TYXRenderOutput::TYXRenderOutput(TYXRenderFrameCallback callback, void* user)
    : m_callback(callback), m_user(user) {
  // When the program cannot be built, m_program stays 0 and draw skips its pass.
  m_program = TYXFilterUtils::createProgram(TYXBaseShader::quadVertex(), kOutputFragment,
                                            "TYXRenderOutput");
  if (m_program == 0) return;
  m_positionLocation = glGetAttribLocation(m_program, "v3Position");
  TYX_CHECK_GL();
  m_texCoordLocation = glGetAttribLocation(m_program, "inUV");
  TYX_CHECK_GL();
  m_textureLocation = glGetUniformLocation(m_program, "texture");
  TYX_CHECK_GL();
  m_isDrawOnFboVsLocation = glGetUniformLocation(m_program, "is_draw_on_fbo_vs");
  m_isDrawOnFboFsLocation = glGetUniformLocation(m_program, "is_draw_on_fbo_fs");
  TYXBaseFilter::createSharedBuffers();
}

// Needs the context current, since it deletes GL objects.
TYXRenderOutput::~TYXRenderOutput() {
  releaseTargets();
  if (m_program != 0) glDeleteProgram(m_program);
  m_program = 0;
  // Swapping with a temporary gives the memory back, where clear() would keep the capacity.
  std::vector<uint8_t>().swap(m_pixels);
  m_callback = nullptr;
  m_user = nullptr;
}

// Zeroing the names makes a second call harmless and lets makeTargets see that nothing exists.
// m_pixels is left alone here.
void TYXRenderOutput::releaseTargets() {
  if (m_texture != 0) glDeleteTextures(1, &m_texture);
  if (m_framebuffer != 0) glDeleteFramebuffers(1, &m_framebuffer);
  if (m_renderbuffer != 0) glDeleteRenderbuffers(1, &m_renderbuffer);
  if (m_packBuffer != 0) glDeleteBuffers(1, &m_packBuffer);
  m_texture = 0;
  m_framebuffer = 0;
  m_renderbuffer = 0;
  m_packBuffer = 0;
  m_fboMade = false;
  m_targetWidth = 0;
  m_targetHeight = 0;
}

// Only records the size: m_fboMade means that a valid size is set, not that GL objects exist.
// Those wait for makeTargets, so an output that never needs its own target allocates none.
void TYXRenderOutput::setOutputSize(int width, int height) {
  m_width = width;
  m_height = height;
  if (width <= 0 || height <= 0) {
    TYX_LOG(4, formatModuleLog(kModule, "setOutputSize", "invalid output size width[%d] height[%d]",
                               width, height));
    releaseTargets();
    return;
  }
  // An unchanged size keeps the existing objects, so calling this before each frame costs nothing.
  if (m_fboMade && width == m_targetWidth && height == m_targetHeight) return;
  if (m_fboMade) {
    TYX_LOG(3, formatModuleLog(kModule, "setOutputSize",
                               "output size changes from %dx%d to %dx%d: targets made again",
                               m_targetWidth, m_targetHeight, width, height));
  }
  releaseTargets();
  // The cast comes first so that the product is worked out in the wider type; 1920 x 1080 gives
  // 8294400 bytes.
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(width) * height * 4;
  m_fboMade = true;
  m_targetWidth = width;
  m_targetHeight = height;
  // The pixel buffer follows the framebuffer; it is filled on read-back.
  if (!m_pixels.empty() && m_pixels.size() != static_cast<size_t>(bytes)) {
    // Once the buffer is gone, sendPicture sends nothing and layable refuses layers until
    // convertPicture or a read-back fills it at the new size.
    std::vector<uint8_t>().swap(m_pixels);
  }
}

void TYXRenderOutput::makeTargets() {
  // A non-zero m_framebuffer marks the targets as made, so every path that needs them can call
  // this first.
  if (!m_fboMade || m_framebuffer != 0) return;
  m_renderbuffer =
      TYXFilterUtils::createFBO(m_targetWidth, m_targetHeight, &m_framebuffer, &m_texture);
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(m_targetWidth) * m_targetHeight * 4;
  glGenBuffers(1, &m_packBuffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, m_packBuffer);
  // The null pointer reserves storage without uploading anything.
  glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  TYX_CHECK_GL();
}

void TYXRenderOutput::draw(GLuint texture, int32_t time) {
  // The pass copies texel centres over a cleared target: a texture of a
  // pooled framebuffer of the output size is read back as it is, its rows
  // turned over on the copy instead of by the pass.
  if (m_fboMade && m_program != 0 && m_callback != nullptr && TYXRenderShortcuts::enabled()) {
    // A zero result means the texture has no pooled framebuffer of this size, and the ordinary
    // pass below takes over.
    const GLuint source = TYXFilterUtils::pooledFramebuffer(texture, m_targetWidth, m_targetHeight);
    if (source != 0) {
      readBack(source, true, time);
      glBindTexture(GL_TEXTURE_2D, 0);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      return;
    }
  }
  if (m_fboMade && m_program != 0) {
    makeTargets();
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glEnable(GL_BLEND);
    // Over a target cleared to zero this blend leaves the source as it is: source x 1 + 0 x (1 -
    // alpha).
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    TYXFilterUtils::selfViewport(0, 0, m_targetWidth, m_targetHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(m_program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The sampler takes the unit number, 0, which matches GL_TEXTURE0 above.
    glUniform1i(m_textureLocation, 0);
    glUniform1i(m_isDrawOnFboVsLocation, 1);
    glUniform1i(m_isDrawOnFboFsLocation, 1);
    TYXSharedQuad::bindAttributes(m_positionLocation, m_texCoordLocation);
    TYXSharedQuad::drawStrip();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  sendFrameToCallback(time);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Reads this object's own target without turning rows, because the pass in draw has already put
// the last texture row first.
void TYXRenderOutput::sendFrameToCallback(int32_t time) {
  if (m_callback == nullptr) return;
  if (!m_fboMade) {
    TYX_LOG(4, formatModuleLog(kModule, "sendFrameToCallback",
                               "no output framebuffer width[%d] height[%d] time[%d]", m_width,
                               m_height, time));
    return;
  }
  makeTargets();
  readBack(m_framebuffer, false, time);
}

// Starts the CPU route: it fills m_pixels but does not call the callback, so layers can still be
// laid over before sendPicture. It returns false, leaving the buffer untouched, unless the picture
// has exactly the target size.
bool TYXRenderOutput::convertPicture(const uint8_t* picture, int width, int height,
                                     const uint8_t* colours, const uint8_t* partner, float weight) {
  if (m_callback == nullptr || picture == nullptr || !m_fboMade || width != m_targetWidth ||
      height != m_targetHeight) {
    return false;
  }
  const size_t n = static_cast<size_t>(width) * height * 4;
  if (m_pixels.size() != n) m_pixels.assign(n, 0xFF);
  // The fade lives on the stack and is passed only when there is a partner; without one, weight
  // has no effect.
  const TYXCpuConversion::Fade fade{partner, weight};
  TYXCpuConversion::convert(picture, width, height, m_pixels.data(), colours, true,
                            partner != nullptr ? &fade : nullptr);
  return true;
}

// Blends a GPU layer onto the converted picture, reading back only the bound's pixels. An empty
// bound counts as success with nothing to do; false means the picture is unchanged.
bool TYXRenderOutput::layOver(GLuint texture, const int32_t* bound) {
  if (!layable(bound)) return false;
  if (TYXPixelBound::empty(bound)) return true;
  const GLuint framebuffer =
      TYXFilterUtils::pooledFramebuffer(texture, m_targetWidth, m_targetHeight);
  if (framebuffer == 0) return false;
  // The layer is packed tightly at the bound's width, not the target's, which is why blendLayer
  // gives source and destination different strides.
  m_layer.resize(static_cast<size_t>(bound[2]) * bound[3] * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(bound[0], bound[1], bound[2], bound[3], GL_RGBA, GL_UNSIGNED_BYTE, m_layer.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  TYX_CHECK_GL();
  blendLayer(bound);
  return true;
}

// The CPU counterpart of layOver: the placement is drawn straight into m_pixels without a
// read-back. Its output size must equal the target's, since its bound is counted in those pixels.
bool TYXRenderOutput::layPlaced(const TYXCpuPlacement::Placement& placement) {
  const int32_t* bound = placement.bound;
  if (!layable(bound) || placement.outWidth != m_targetWidth ||
      placement.outHeight != m_targetHeight) {
    return false;
  }
  if (TYXPixelBound::empty(bound)) return true;
  const ptrdiff_t row = static_cast<ptrdiff_t>(m_targetWidth) * 4;
  TYXCpuPlacement::placeOver(placement, boundFirst(bound), -row);
  return true;
}

// The guard for both layer calls. The size test makes sure a full picture is in the buffer, and
// the bound must lie wholly inside the target because boundFirst and the blends do pointer
// arithmetic with it unchecked.
bool TYXRenderOutput::layable(const int32_t* bound) const {
  const int width = m_targetWidth;
  const int height = m_targetHeight;
  return m_pixels.size() == static_cast<size_t>(width) * height * 4 && bound != nullptr &&
         bound[0] >= 0 && bound[1] >= 0 && bound[2] >= 0 && bound[3] >= 0 &&
         bound[0] + bound[2] <= width && bound[1] + bound[3] <= height;
}

uint8_t* TYXRenderOutput::boundFirst(const int32_t* bound) {
  // A layer's row y is the picture's row y from the top; the buffer holds
  // the bottom row first.
  const ptrdiff_t row = static_cast<ptrdiff_t>(m_targetWidth) * 4;
  // On a 200 x 100 target, a bound at x = 5, y = 10 starts in buffer row 89, at byte 89 x 800 + 20
  // = 71220. Callers then step by -row, so layer row 11 lands in buffer row 88.
  return m_pixels.data() + (m_targetHeight - 1 - bound[1]) * row +
         static_cast<ptrdiff_t>(bound[0]) * 4;
}

void TYXRenderOutput::blendLayer(const int32_t* bound) {
  const ptrdiff_t row = static_cast<ptrdiff_t>(m_targetWidth) * 4;
  TYXCpuBlend::over(m_layer.data(), static_cast<ptrdiff_t>(bound[2]) * 4, boundFirst(bound), -row,
                    bound[2], bound[3]);
}

// Ends the CPU route. The callback gets a pointer into m_pixels, which later frames overwrite, so
// the bytes must be used or copied in time.
void TYXRenderOutput::sendPicture(int32_t time) {
  if (m_callback == nullptr || m_pixels.empty()) return;
  m_callback(m_pixels.data(), m_targetWidth, m_targetHeight, static_cast<int32_t>(m_pixels.size()),
             0, time, m_user);
}

// Copies a framebuffer of the target size into m_pixels and calls the callback before returning.
// turnRows is true for a pooled framebuffer, whose rows still have to be reversed, and false for
// this object's own target.
void TYXRenderOutput::readBack(GLuint framebuffer, bool turnRows, int32_t time) {
  const char* fn = "sendFrameToCallback";
  // The read-back uses the size of the objects it reads from and writes to.
  const int width = m_targetWidth;
  const int height = m_targetHeight;
  const size_t n = static_cast<size_t>(width) * height * 4;
  if (m_pixels.size() != n) m_pixels.assign(n, 0xFF);
  const int64_t t0 = currentTimeMs();

  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  TYX_CHECK_GL();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  TYX_CHECK_GL();
  if (turnRows && canPackInverted()) {
    // Straight into the pixel buffer, rows turned by the driver: one copy
    // fewer than through the pack buffer.
    glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
    // No pack buffer is bound at this point, so the last argument is a client memory address and
    // the call returns with the pixels written.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, m_pixels.data());
    // Pack state belongs to the context, so leaving it on would also turn the rows of later reads,
    // such as the one in layOver.
    glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
    TYX_CHECK_GL();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    TYX_LOG(1, formatModuleLog(kModule, fn, "glReadPixels cost %ld, time[%ld]",
                               static_cast<long>(currentTimeMs() - t0), static_cast<long>(time)));
    m_callback(m_pixels.data(), width, height, static_cast<int32_t>(n), 0, time, m_user);
    return;
  }
  // The direct route in draw arrives here without having made the targets, and the pack buffer is
  // one of them.
  makeTargets();
  glBindBuffer(GL_PIXEL_PACK_BUFFER, m_packBuffer);
  TYX_CHECK_GL();
  // Respecifying the storage lets the driver hand out fresh memory instead of waiting for earlier
  // use of the buffer.
  glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(n), nullptr, GL_STREAM_READ);
  TYX_CHECK_GL();
  // With a pack buffer bound, the null pointer is an offset of 0 into that buffer.
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  TYX_CHECK_GL();
  // Mapping waits for the read to finish, so the bytes belong to this frame.
  const void* mapped = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
  TYX_CHECK_GL();
  if (mapped != nullptr) {
    if (turnRows) {
      const size_t row = static_cast<size_t>(width) * 4;
      const auto* from = static_cast<const uint8_t*>(mapped);
      // In a picture of height 4, source row 0 goes to row 3 and row 3 to row 0.
      for (int y = 0; y < height; ++y) {
        std::memcpy(m_pixels.data() + static_cast<size_t>(height - 1 - y) * row,
                    from + static_cast<size_t>(y) * row, row);
      }
    } else {
      std::memcpy(m_pixels.data(), mapped, n);
    }
    // The buffer must be unmapped before GL can write to it again.
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    TYX_CHECK_GL();
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  TYX_CHECK_GL();

  TYX_LOG(1, formatModuleLog(kModule, fn, "glReadPixels cost %ld, time[%ld]",
                             static_cast<long>(currentTimeMs() - t0), static_cast<long>(time)));
  // The bindings are already reset to 0 here, so the callback does not run with this object's
  // buffers bound.
  m_callback(m_pixels.data(), width, height, static_cast<int32_t>(n), 0, time, m_user);
}
