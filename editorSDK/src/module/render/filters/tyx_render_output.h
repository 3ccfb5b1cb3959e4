// The last pass of a frame: draws the finished picture into a framebuffer of
// its own, reads it back through a pixel-pack buffer and hands it to the
// frame callback on the drawing thread.
//
// Row order of the picture handed to the callback: rows of exactly
// 4 x width bytes (RGBA, 8 bits each), BOTTOM ROW FIRST. The output pass
// mirrors the finished texture vertically, so the first row in memory is
// the last row of the output picture (v = 1) and the last row in memory is
// its first row (v = 0, the top). This is the order that the editing
// library's mv_export_send_filtered_data_back takes and turns upright when
// it converts the picture for encoding.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "module/tyx_sdk_defs.h"

namespace TYXCpuPlacement {
struct Placement;
}

class TYXRenderOutput {
 public:
  // Stores the callback and user pointer (not owned) and builds the program
  // (context current).
  TYXRenderOutput(TYXRenderFrameCallback callback, void* user);
  // Deletes the GL objects (context current) and frees the pixel buffer.
  ~TYXRenderOutput();

  TYXRenderOutput(const TYXRenderOutput&) = delete;
  TYXRenderOutput& operator=(const TYXRenderOutput&) = delete;

  // The output size. The framebuffer, the read-back buffer and the pixel
  // buffer follow it: made again whenever the size changes, so that a
  // read-back always matches them. The framebuffer and read-back buffer are
  // made when first needed, so that an output read straight from a pooled
  // picture holds no second full-size picture. A size of 0 or less is
  // refused with an error and leaves the output without a picture.
  void setOutputSize(int width, int height);
  // Draws `texture` (row v = 0 at t = 0) into the output framebuffer, then
  // sendFrameToCallback(time). With shortcuts on, a pooled texture of the
  // output size is read back directly instead (same pixels, same callback);
  // the output framebuffer then keeps its earlier picture.
  void draw(GLuint texture, int32_t time);
  // Reads the framebuffer back and calls the callback with the pixel buffer
  // (owned here, reused by the next frame at the same size). Nothing happens
  // without a callback; without a framebuffer an error is logged and the
  // callback is not called.
  void sendFrameToCallback(int32_t time);
  // A three-plane YUV picture of the output size handed to the callback
  // without a draw or read-back, in steps, so that pictures can be laid
  // over it before it goes. convertPicture converts it into the pixel
  // buffer on the CPU as the one-to-one pass would draw it
  // (TYXCpuConversion), through the colour table `colours` when given, and
  // with a `partner` picture of the same size blended over it at the
  // constant `weight`, as a cross-fade drawn onto it would
  // (TYXCpuBlend::weighted); false when there is no callback or the sizes
  // differ. layOver blends a pooled texture of the output size over it
  // inside `bound` {x, y, width, height} (the texture clear outside it) as
  // the blend state's premultiplied "over" would (false, the buffer as it
  // was, when the texture is not such a picture); layPlaced blends a YUV
  // picture placed on the CPU (TYXCpuPlacement) over it in the same way.
  // sendPicture hands the buffer to the callback.
  bool convertPicture(const uint8_t* picture, int width, int height,
                      const uint8_t* colours = nullptr, const uint8_t* partner = nullptr,
                      float weight = 0.0f);
  bool layOver(GLuint texture, const int32_t* bound);
  bool layPlaced(const TYXCpuPlacement::Placement& placement);
  void sendPicture(int32_t time);

  int width() const { return m_width; }
  int height() const { return m_height; }
  GLuint program() const { return m_program; }
  // The output framebuffer's colour texture (0 until a valid size was drawn
  // into it).
  GLuint texture() const { return m_texture; }

 private:
  // True when `bound` lies inside the pixel buffer's picture.
  bool layable(const int32_t* bound) const;
  // The buffer's pixel at the first pixel of `bound`; the bound's next
  // rows lie before it (the buffer holds the bottom row first).
  uint8_t* boundFirst(const int32_t* bound);
  // Blends m_layer, the bound's pixels top row first, over the buffer.
  void blendLayer(const int32_t* bound);
  void releaseTargets();
  // Makes the framebuffer and read-back buffer of the target size when they
  // are not made yet (context current).
  void makeTargets();
  // Reads `framebuffer` (output size) into the pixel buffer, its rows turned
  // over when asked, and calls the callback.
  void readBack(GLuint framebuffer, bool turnRows, int32_t time);

  int m_width = 0;
  int m_height = 0;
  std::vector<uint8_t> m_pixels;
  std::vector<uint8_t> m_layer;  // a read-back picture laid over m_pixels
  TYXRenderFrameCallback m_callback = nullptr;
  void* m_user = nullptr;
  bool m_fboMade = false;
  GLuint m_program = 0;
  GLint m_positionLocation = -1;
  GLint m_texCoordLocation = -1;
  GLint m_textureLocation = -1;
  GLint m_isDrawOnFboVsLocation = -1;
  GLint m_isDrawOnFboFsLocation = -1;
  GLuint m_framebuffer = 0;
  GLuint m_renderbuffer = 0;
  GLuint m_texture = 0;
  GLuint m_packBuffer = 0;
  // Size of the framebuffer and read-back buffer made.
  int m_targetWidth = 0;
  int m_targetHeight = 0;
};
