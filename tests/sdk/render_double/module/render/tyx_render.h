// Test double of the render driver for the SDK's export test while the real
// compositor is not in the tree: fills each frame with the colour of the
// clip the frame shows, its upper quarter green, and hands the picture to the
// frame callback.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "module/render/tyx_render_frame.h"
#include "module/tyx_sdk_defs.h"

class TYXEditor;

class TYXRender {
 public:
  TYXRender(TYXEditor* editor, bool previewEnabled);
  ~TYXRender();
  void setFrameCallback(TYXRenderFrameCallback callback, void* user);
  void processFrame(TYXRenderFrame* frame, const char* from);

  // Colours by clip id, RGBA.
  static const uint8_t kClipColours[2][4];

 private:
  TYXEditor* m_editor;
  TYXRenderFrameCallback m_callback = nullptr;
  void* m_user = nullptr;
  GLuint m_framebuffer = 0;
  GLuint m_renderbuffer = 0;
  int m_width = 0;
  int m_height = 0;
  std::vector<uint8_t> m_pixels;
};
