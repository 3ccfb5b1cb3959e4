/*
 * Draws a flat test picture for the first clip of a frame into an offscreen framebuffer, reads the
 * pixels back and gives them to the callback set with setFrameCallback. The framebuffer, its size
 * and the pixel buffer are kept between frames and set up again when the editor's output size
 * changes. Drawing and callback both run under the editor's cache mutex.
 */
#include "module/render/tyx_render.h"

#include <pthread.h>

#include "module/tyx_editor.h"

const uint8_t TYXRender::kClipColours[2][4] = {{255, 0, 0, 255}, {0, 0, 255, 255}};

TYXRender::TYXRender(TYXEditor* editor, bool) : m_editor(editor) {}

TYXRender::~TYXRender() {
  // The GL names can be deleted only with the context current; a non-zero framebuffer means the
  // renderbuffer was generated too.
  if (m_framebuffer && m_editor->useContext()) {
    glDeleteFramebuffers(1, &m_framebuffer);
    glDeleteRenderbuffers(1, &m_renderbuffer);
  }
}

void TYXRender::setFrameCallback(TYXRenderFrameCallback callback, void* user) {
  m_callback = callback;
  m_user = user;
}

void TYXRender::processFrame(TYXRenderFrame* frame, const char*) {
  if (frame == nullptr || frame->trackFrames.empty() || !m_editor->useContext()) return;
  const TYXClipFrame* clip = frame->trackFrames.front()->clipFrame.get();
  // Only a frame whose picture was uploaded counts as drawn.
  if (clip == nullptr || clip->textureHolder == nullptr) return;
  pthread_mutex_lock(m_editor->cacheMutex());
  const int width = m_editor->outputWidth();
  const int height = m_editor->outputHeight();
  if (width != m_width || height != m_height || m_framebuffer == 0) {
    if (m_framebuffer == 0) {
      glGenFramebuffers(1, &m_framebuffer);
      glGenRenderbuffers(1, &m_renderbuffer);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderbuffer);
    m_width = width;
    m_height = height;
    m_pixels.assign(static_cast<size_t>(width) * height * 4, 0);
  }
  const uint8_t* colour = kClipColours[clip->clipId & 1];
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  glViewport(0, 0, width, height);
  glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The upper quarter of the picture (GL's high rows) is green, so the
  // export shows whether the read-back rows end up upright.
  glEnable(GL_SCISSOR_TEST);
  // GL counts rows from the bottom: at height 480 the box starts at row 360 and is 120 rows high.
  glScissor(0, height - height / 4, width, height / 4);
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, m_pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (m_callback) {
    // The pointer leads into m_pixels, which the next drawn frame overwrites, so a callback that
    // needs the picture longer must copy it.
    m_callback(m_pixels.data(), width, height, static_cast<int32_t>(m_pixels.size()), 0, frame->time, m_user);
  }
  pthread_mutex_unlock(m_editor->cacheMutex());
}
