// Blends one track's picture (the upper layer, placed once more by its view
// rectangle) onto the composite below it, or onto the background colour,
// with one of fifteen blend modes compiled into the filter's program.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TYXMixFilter {
 public:
  // Number of blend modes, 0 .. kModeCount - 1.
  static constexpr int kModeCount = 15;

  // No program; intensity 1.0, everything else 0.
  TYXMixFilter();
  // Ends its use of its shared programs (context current).
  ~TYXMixFilter();

  TYXMixFilter(const TYXMixFilter&) = delete;
  TYXMixFilter& operator=(const TYXMixFilter&) = delete;

  // Stores the size and mode and builds the program; a mode outside
  // 0 .. 14 draws the lower layer unchanged. Without a program every draw
  // gives a transparent picture (the failure is logged when building).
  void initShader(int width, int height, int mode);
  // The size of the next draws.
  void setOutputSize(int width, int height);
  // Intensity 1.0 and no layers.
  void reset();
  // Pixels {x, y, width, height} outside which the upper picture is clear:
  // drawOverBelow blends only there (until reset).
  void setAboveBound(const int32_t* rect);
  // One more such rectangle: drawOverBelow blends inside each of them, so
  // they must not overlap (until reset).
  void addAboveBound(const int32_t* rect);
  // Clears the upper picture outside `rect` {x, y, width, height}, for an
  // upper picture defined inside it alone that takes another path than
  // drawOverBelow; false when the upper texture is not a pooled one of the
  // output size (nothing is cleared).
  bool clearAboveOutside(const int32_t* rect);
  // The upper layer (not owned): centre, view scale and rotation in degrees.
  // Only a zoom above 1 is applied, by the larger scale in both directions.
  void setAboveTexture(GLuint texture, int width, int height, float translationX,
                       float translationY, float scaleX, float scaleY, float rotationDegrees);
  // The lower layer (not owned), always drawn at scale 1.
  void setBelowTexture(GLuint texture, int width, int height, float translationX,
                       float translationY, float scaleX, float scaleY, float rotationDegrees);
  // The colour under the first track drawn (used without a lower layer).
  void setBgColor(float r, float g, float b, float a);
  // Intensity clamped to 0 .. 1; the track index only labels log lines.
  void setIntensity(float intensity, int trackIndex);
  // Draws into a pooled framebuffer of the output size and returns its
  // texture (owned by the pool). Both layers are consumed: their pooled
  // records are free again afterwards.
  GLuint draw();
  // What draw() gives when the upper layer is opaque, placed over the whole
  // output without zoom or turn, in mode 0 at intensity 1 with no lower
  // texture: the upper texture itself, returned without a pass. Logs as
  // draw() does.
  GLuint passAbove();
  // What draw() gives in mode 0 at intensity 1 with both layers unmoved
  // over the whole output: the upper texture blended over the lower one in
  // the lower one's pooled framebuffer, which is returned (owned by the
  // pool; the upper record is free again). Returns 0, drawing nothing,
  // unless both textures are distinct pooled ones of the output size.
  GLuint drawOverBelow();
  // Builds drawOverBelow's program when absent; false when it cannot be built.
  bool overProgramReady();
  // What draw() gives in mode 0 at intensity 1 with the upper layer unmoved
  // over the whole output and no lower texture: the background colour
  // blended under the upper picture in the upper one's pooled framebuffer,
  // which is returned (owned by the pool). Returns 0, drawing nothing,
  // unless the upper texture is a pooled one of the output size.
  GLuint drawBgColorUnder();

  int mode() const { return m_mode; }
  float intensity() const { return m_intensity; }
  GLuint program() const { return m_program; }
  // The blend-mode text of `mode`: the stored snippet of 0 .. 14 (built once
  // per process), else the fallback that returns the lower colour.
  static const std::string& getMixShader(int mode);

 private:
  // The draw line of the debug log.
  void logDraw(float aboveScale, GLuint out) const;
  struct Layer {
    GLuint texture = 0;
    int32_t width = 0;
    int32_t height = 0;
    float translationX = 0.0f;
    float translationY = 0.0f;
    float scaleX = 0.0f;
    float scaleY = 0.0f;
    float rotation = 0.0f;
    float rotationSin = 0.0f;
    float rotationCos = 0.0f;
  };
  struct LayerLocations {
    GLint texture = -1;
    GLint perWhVideo = -1;
    GLint xPerFit = -1;
    GLint yPerFit = -1;
    GLint translationX = -1;
    GLint translationY = -1;
    GLint scaleX = -1;
    GLint scaleY = -1;
    GLint rotation = -1;
    GLint rotationSin = -1;
    GLint rotationCos = -1;
  };
  static void storeLayer(Layer* layer, GLuint texture, int width, int height, float translationX,
                         float translationY, float scaleX, float scaleY, float rotationDegrees);
  void lookUpLayer(LayerLocations* locations, const char* suffix);
  // Binds the layer's texture on the next unit and uploads its placement.
  void uploadLayer(const Layer& layer, const LayerLocations& locations, float scaleX, float scaleY);

  int32_t m_textureIndex = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  float m_perWhGl = 1.0f;
  GLuint m_fboTexture = 0;
  GLuint m_program = 0;
  // The plain copy of drawOverBelow, made on first use.
  GLuint m_overProgram = 0;
  GLint m_overPositionLocation = -1;
  GLint m_overTexCoordLocation = -1;
  GLint m_overTextureLocation = -1;
  // The plain colour of drawBgColorUnder, made on first use.
  GLuint m_underProgram = 0;
  GLint m_underPositionLocation = -1;
  GLint m_underColorLocation = -1;
  GLuint m_positionBuffer = 0;
  GLuint m_texCoordBuffer = 0;
  int m_mode = 0;
  GLint m_positionLocation = -1;
  GLint m_texCoordLocation = -1;
  GLint m_isDrawOnFboVsLocation = -1;
  GLint m_isDrawOnFboFsLocation = -1;
  GLint m_mixedModelLocation = -1;
  GLint m_perWhGlLocation = -1;
  GLint m_intensityLocation = -1;
  GLint m_bgColorLocation = -1;
  GLint m_calEdgeLocation = -1;
  GLint m_viewSizeLocation = -1;
  GLint m_haveBelowLocation = -1;
  LayerLocations m_aboveLocations;
  LayerLocations m_belowLocations;
  float m_intensity = 1.0f;
  int32_t m_trackIndex = 0;
  float m_bgColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  Layer m_above;
  Layer m_below;
  std::vector<std::array<int32_t, 4>> m_aboveBounds;
};

// The render driver's fifteen mix filters, one per blend mode, made on first
// use; any other mix type gets one extra filter drawing the lower layer
// unchanged, so no type reaches past the fifteen slots.
class TYXMixFilterSet {
 public:
  TYXMixFilterSet() = default;
  // Deletes every filter made (context current).
  ~TYXMixFilterSet();

  TYXMixFilterSet(const TYXMixFilterSet&) = delete;
  TYXMixFilterSet& operator=(const TYXMixFilterSet&) = delete;

  // The filter of `mixType`, built for width x height on first use and
  // resized to it afterwards. Owned by the set.
  TYXMixFilter* filterFor(int mixType, int width, int height);
  // The filter made for `mixType`, or null (no filter is made).
  TYXMixFilter* find(int mixType) const;

 private:
  TYXMixFilter* m_filters[TYXMixFilter::kModeCount] = {};
  TYXMixFilter* m_fallback = nullptr;
};
