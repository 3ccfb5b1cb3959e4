// Places one clip's decoded picture into the output frame: crop, scale,
// rotation, mirror and opacity over the clip's background (colour, blurred
// copy of the picture, tiled image or scaled image).
//
// Coordinates: (u, v) in [0, 1] over the output, v growing with the row
// index; a pooled texture holds row v = 0 at texture t = 0 (its first row in
// memory), as the decoded pictures are uploaded. Translation is where the
// centre of the kept crop window lands, scale the picture's size as a
// fraction of the output, crop the fraction cut off each side; positive
// angles turn the picture clockwise as seen in the output.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "module/render/filters/tyx_base_filter.h"
#include "module/render/filters/tyx_cpu_placement.h"
#include "module/render/filters/tyx_main_clip_pass.h"

struct TYXTextureHolder;
class TYXBlurFilter;
class TYXBgRepeatFilter;
class TYXBgScaleFilter;

class TYXMatrixFilter : public TYXBaseFilter {
 public:
  // Background type values of a clip.
  enum BgType : int32_t { kBgColor = 1, kBgBlur = 2, kBgTiled = 3, kBgScaled = 4 };

  // Makes the tiled-image and scaled-image filters (context current); the
  // program is built by the first setInputTexture.
  TYXMatrixFilter();
  // Releases the background image and every owned filter.
  ~TYXMatrixFilter() override;

  void initAttributes() override;
  void setAttributesValue() override;
  // The filter reads no effect parameters.
  void processParams(TYXEffectParams*, TYXEffectParams*, float, int) override;
  // Forgets the background image path and ends its use of its programs, so
  // that the next setInputTexture takes them again.
  void cleanup() override;

  // Placement values for the next draw (fractions of the output; degrees).
  void setTranslation(float x, float y);
  void setScale(float w, float h);
  void setCrop(float left, float right, float top, float bottom);
  void setRotation(float sourceDegrees, float renderDegrees);
  void setMirror(int x, int y);
  void setDeinterlace(bool flag);
  // Picture stored side by side: matte left, premultiplied colour right.
  void setPackedAlpha(bool flag);
  // YUV picture with a separate alpha picture (setAlphaTexture); read as the
  // packed layout, so it goes with setPackedAlpha(true).
  void setAlphaPicture(bool flag);
  // Opacity multiplying all four channels.
  void setAlpha(float alpha);
  // Keyframe-animation flag (the scale is normalised to at most 1) and the
  // track index of the log lines.
  void setJsonAnima(bool flag) { m_jsonAnima = flag; }
  void setTrackIndex(int32_t index) { m_trackIndex = index; }
  // Blur level of a blurred background, clamped to 0 .. 3 when used.
  void setBlurRadius(int level);
  // Clamps the stored level, makes its blur filter when absent and uses it.
  void surCurBlurFilter();

  // Takes the picture's textures (not owned) and size; builds the program
  // on first use and rebuilds it when the input switches between YUV and
  // RGB. A null holder means no picture: the next draws show the
  // background alone until a holder comes.
  void setInputTexture(const TYXTextureHolder* holder);
  // The three-plane picture behind a YUV input, when the caller has it in
  // memory (valid until the next draw), or null. On a software renderer
  // the one-to-one pass then converts it on the CPU and uploads the result
  // in place of the draw (TYXCpuConversion): the same bytes, far cheaper.
  void setInputPixels(const uint8_t* picture) { m_inputPixels = picture; }
  // Takes the alpha picture's three planes when the alpha-picture flag is
  // set; a null holder forgets them (the picture is then transparent).
  void setAlphaTexture(const TYXTextureHolder* holder);
  // Loads the background image of a clip (through the picture cache) when
  // forced or the clip differs, and the path differs.
  void setBgImageInfo(int32_t clipId, bool force, const std::string& path);

  // Prepares the background and draws the placed picture. Writes the
  // background texture (0 for a colour) and the picture to the non-null
  // out-values and returns the picture; both are owned by the pool. With
  // `jsonAnima` the background is only handed out, not drawn behind.
  GLuint drawClip(bool jsonAnima, GLuint* background, GLuint* picture);
  // For the next drawClip only: when its quad covers the whole target and
  // `lower` is a pooled picture of the output size, the placed picture is
  // blended straight over `lower` at `weight` (lower · (1 − weight) +
  // picture · weight) and `lower` is the picture returned.
  void setDrawOnto(GLuint lower, float weight) {
    m_ontoTexture = lower;
    m_ontoWeight = weight;
  }
  // For the next drawClip only: a picture whose bound is known, leaves part
  // of the target clear and overlaps none of `taken` (the caller's, read
  // during the draw) is drawn into `target`, a pooled picture of the output
  // size, clearing and drawing inside its bound alone; drewIntoTarget()
  // tells. Any other picture gets a target of its own.
  void setDrawInto(GLuint target, const std::vector<std::array<int32_t, 4>>* taken) {
    m_intoTarget = target;
    m_intoTaken = taken;
  }
  bool drewIntoTarget() const { return m_drewInto; }
  // For the next drawClip only: its picture will be read inside its drawn
  // bound alone (blended over a lower picture there), so a bounded picture's
  // target is cleared there alone; clearedInsideBoundOnly() tells.
  void setReadInsideBound() { m_readInsideBound = true; }
  // True when the last drawClip's picture is defined inside drawnBound
  // alone: outside it the target keeps an earlier pass's pixels.
  bool clearedInsideBoundOnly() const { return m_clearedInsideOnly; }
  // True when the last drawClip gave a picture that is opaque everywhere:
  // drawn over a colour of alpha 1 or more with a clip alpha within 0..1.
  bool drewOpaque() const { return m_drewOpaque; }
  // True when the last drawClip drew with the one-to-one pass of an
  // opaque, unmoved YUV picture (TYXMainClipPass).
  bool drewMainClipPass() const { return m_drewMainClipPass; }
  // True when drawClip, as the filter is set now, would draw nothing but
  // the one-to-one pass of its picture over a colour: the picture is then
  // the converted input itself (a frame may take it without a draw).
  bool placesMainClipOnly() const;
  // True when drawClip, as the filter is set now, would draw nothing but
  // its YUV picture in memory (setInputPixels), moved and scaled, over a
  // clear colour: `placement` then holds what TYXCpuPlacement needs to lay
  // the same picture, and the bound outside which it is clear.
  bool placesOverClear(TYXCpuPlacement::Placement* placement) const;
  // The pixels {x, y, width, height} of the last drawClip's picture outside
  // which it is clear (the draw was limited to them); false when the
  // picture may show anywhere (a background, a smaller view). An empty
  // rectangle: the picture is clear everywhere.
  bool drawnBound(int32_t* rect) const;
  // Composes and creates the program for the current input kind.
  void buildProgram();

  // The chained placement function: FUNCNAME(uv) over getInputColor(p).
  static const std::string& placementShader();

  // Scale pair after the keyframe-animation normalisation of the last draw.
  float jsonScaleX() const { return m_jsonScaleX; }
  float jsonScaleY() const { return m_jsonScaleY; }
  // Values of the last draw, for the track renderer and tests.
  int32_t bgType() const { return _bgType; }
  int32_t drawType() const { return m_drawType; }
  int32_t pictureWidth() const { return m_width; }
  int32_t pictureHeight() const { return m_height; }
  int32_t blurLevel() const { return m_blurRadius; }
  const TYXBlurFilter* currentBlurFilter() const { return m_curBlurFilter; }
  GLuint bgImageTexture() const { return m_bgImageTexture; }
  // Crop and scale as uploaded by the last draw (after the source rotation).
  void uploadedCrop(float* left, float* right, float* top, float* bottom) const;
  void uploadedScale(float* x, float* y) const;
  float perWhVideo() const { return m_perWhVideo; }

 private:
  // The blurred copy of the picture covering the output; 0 on failure.
  GLuint drawBlurBackground();
  void releaseBgImage();
  // The fragment text of the full program for the current picture kind.
  std::string fragmentText() const;
  // True when this draw leaves off every feature that the plain program
  // fixes as a constant (and shortcuts are on).
  bool plainPlacement() const;
  // True when a plain placement puts the picture's texel centres on the
  // output's pixel centres, one to one (after setAttributesValue).
  bool placedOneToOne() const;
  // The same for the picture scaled by (sx, sy) as uploaded.
  bool placedOneToOneAt(float sx, float sy) const;
  // What the main-clip pass needs to know of this draw.
  TYXMainClipPass::Case mainClipCase(bool plainProgram, bool oneToOne) const;
  // True when the base draw's quad covers the whole target.
  bool coversTarget() const;
  // Puts the plain or the full program in `_program` (building the plain
  // one on first use) and looks up its locations.
  void choosePlacementProgram(bool plain);
  // Deletes whichever of the programs is not in use.
  void deleteIdleProgram();
  // After setAttributesValue of a one-to-one plain draw: puts the main-clip
  // program in use when the draw fits it; its uniforms then need uploading.
  bool useMainClipPass();
  // The one-to-one pass's draw into the bound target: the input converted
  // on the CPU and uploaded when its pixels are at hand on a software
  // renderer, else the base draw. The target's texture, as the draw's.
  GLuint drawConverted();
  // After setAttributesValue: the pixels outside which the placed picture
  // is clear, rounded out; false when it is not clear outside its quad.
  bool placedBound(int32_t* rect) const;
  // The same for a picture clear around its quad at the scale (sx, sy) and
  // crop {left, right, top, bottom} as uploaded, turned or not.
  bool boundAt(double sx, double sy, const float* crop, bool turned, int32_t* rect) const;

  bool m_drewOpaque = false;
  bool m_boundKnown = false;
  bool m_readInsideBound = false;
  GLuint m_intoTarget = 0;
  const std::vector<std::array<int32_t, 4>>* m_intoTaken = nullptr;
  bool m_drewInto = false;
  bool m_clearedInsideOnly = false;
  int32_t m_bound[4] = {0, 0, 0, 0};
  GLuint m_ontoTexture = 0;
  float m_ontoWeight = 0.0f;
  GLuint m_fullProgram = 0;
  GLuint m_plainProgram = 0;
  bool m_plainFailed = false;
  GLuint m_mainClipProgram = 0;
  bool m_mainClipFailed = false;
  bool m_drewMainClipPass = false;

  float m_jsonScaleX = 1.0f;
  float m_jsonScaleY = 1.0f;
  // Input description.
  bool m_yuv = false;
  bool m_hasInput = false;
  const uint8_t* m_inputPixels = nullptr;
  int32_t m_format = -1;
  bool m_built = false;
  int32_t m_width = 0;
  int32_t m_height = 0;
  GLint m_textureYLocation = -1;
  GLint m_textureULocation = -1;
  GLint m_textureVLocation = -1;
  GLint m_texHeightLocation = -1;
  GLint m_deinterlaceLocation = -1;
  GLuint m_planes[3] = {0, 0, 0};
  GLint m_alphaYLocation = -1;
  GLint m_alphaULocation = -1;
  GLint m_alphaVLocation = -1;
  GLuint m_alphaPlanes[3] = {0, 0, 0};
  bool m_deinterlace = false;
  GLint m_webmGrayLocation = -1;
  bool m_packedAlpha = false;
  bool m_alphaPicture = false;
  GLint m_isBgrLocation = -1;
  GLint m_textureLocation = -1;
  GLuint m_rgbTexture = 0;
  GLint m_perWhGlLocation = -1;
  GLint m_perWhVideoLocation = -1;
  float m_perWhGl = 1.0f;
  float m_perWhVideo = 1.0f;
  // Background filters.
  TYXBlurFilter* m_blurFilters[4] = {nullptr, nullptr, nullptr, nullptr};
  TYXBlurFilter* m_curBlurFilter = nullptr;
  TYXBgRepeatFilter* m_repeatFilter = nullptr;
  TYXBgScaleFilter* m_scaleFilter = nullptr;
  float m_coverScaleX = 1.0f;
  float m_coverScaleY = 1.0f;
  float m_sourceDegreesCache = -1314.0f;
  float m_sourceRadians = 0.0f;
  float m_sourceCos = 0.0f;
  float m_sourceSin = 0.0f;
  GLint m_bgTextureLocation = -1;
  GLuint m_bgTexture = 0;
  GLint m_bgHaveLocation = -1;
  bool m_bgHave = false;
  GLint m_drawTypeLocation = -1;
  int32_t m_drawType = 1;
  GLint m_bgTypeLocation = -1;
  GLint m_blurRadiusLocation = -1;
  bool m_blurChosen = false;
  int32_t m_blurRadius = 0;
  GLint m_blurOffsetLocation = -1;
  GLint m_blurSumWeightLocation = -1;
  // Background image.
  int32_t m_bgImageClipId = 0;
  std::string m_bgImagePath;
  GLuint m_bgImageTexture = 0;
  int m_bgImageWidth = 1;
  int m_bgImageHeight = 1;
  // Placement.
  GLint m_rotationSelfLocation = -1;
  float m_sourceDegrees = 0.0f;
  GLint m_rotationLocation = -1;
  float m_totalDegreesCache = -1314.0f;
  float m_totalRadians = 0.0f;
  float m_totalCos = 0.0f;
  float m_totalSin = 0.0f;
  GLint m_rotationCosLocation = -1;
  GLint m_rotationSinLocation = -1;
  GLint m_translationXLocation = -1;
  GLint m_translationYLocation = -1;
  float m_translationX = 0.5f;
  float m_translationY = 0.5f;
  GLint m_scaleXLocation = -1;
  GLint m_scaleYLocation = -1;
  float m_scaleX = 1.0f;
  float m_scaleY = 1.0f;
  GLint m_mirrorXLocation = -1;
  GLint m_mirrorYLocation = -1;
  bool m_mirrorX = false;
  bool m_mirrorY = false;
  GLint m_cropLeftLocation = -1;
  GLint m_cropRightLocation = -1;
  GLint m_cropTopLocation = -1;
  GLint m_cropBottomLocation = -1;
  float m_crop[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // left, right, top, bottom
  float m_renderDegrees = 0.0f;
  GLint m_alphaTotalLocation = -1;
  float m_alphaTotal = 1.0f;
  int32_t m_trackIndex = 0;
  bool m_jsonAnima = false;
  GLint m_bgColorLocation = -1;
  // As uploaded by the last setAttributesValue.
  float m_uploadedCrop[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float m_uploadedScale[2] = {1.0f, 1.0f};
};
