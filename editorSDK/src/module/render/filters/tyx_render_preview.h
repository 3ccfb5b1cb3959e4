// Draws the finished picture, upright, into the framebuffer bound at the
// time (the window's default framebuffer after the output pass).
#pragma once

#include <GL/glew.h>

class TYXRenderPreview {
 public:
  // Builds the program (context current).
  TYXRenderPreview();
  // Deletes the program (context current).
  ~TYXRenderPreview();

  TYXRenderPreview(const TYXRenderPreview&) = delete;
  TYXRenderPreview& operator=(const TYXRenderPreview&) = delete;

  // Stored; drawing clears to opaque black whatever it is.
  void setBackgroundColor(const float* rgba);
  // The viewport of the next draws.
  void setOutputSize(int width, int height);
  // Waits for the GL work so far, clears and draws `texture` over the
  // whole viewport.
  void draw(GLuint texture);

  GLuint program() const { return m_program; }

 private:
  int m_width = 0;
  int m_height = 0;
  float m_bgColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  GLuint m_program = 0;
  GLint m_textureLocation = -1;
  GLint m_positionLocation = -1;
  GLint m_texCoordLocation = -1;
};
