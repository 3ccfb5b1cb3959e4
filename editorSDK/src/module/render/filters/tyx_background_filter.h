// The backgrounds laid behind a clip: a tiled image, an image scaled to
// cover the output and a two-pass Gaussian blur. Owned and driven by the
// matrix filter; each draw returns a pooled texture (owned by the pool).
#pragma once

#include <GL/glew.h>

#include "module/render/filters/tyx_base_filter.h"

class TYXBgRepeatFilter : public TYXBaseFilter {
 public:
  // Builds the program (context current).
  TYXBgRepeatFilter();

  void initAttributes() override;
  void setAttributesValue() override;
  void processParams(TYXEffectParams*, TYXEffectParams*, float, int) override;

  // Tiles `imageTexture` at its own pixel size from the output's first
  // pixel. An image size of 0 or less stretches the image over the output
  // once. Returns 0 without a program.
  GLuint draw(GLuint imageTexture, float outputWidth, float outputHeight, float imageWidth,
              float imageHeight);

 private:
  GLint m_textureMainLocation = 0;
  GLint m_imagePerWLocation = 0;
  GLint m_imagePerHLocation = 0;
};

class TYXBgScaleFilter : public TYXBaseFilter {
 public:
  // Builds the program (context current).
  TYXBgScaleFilter();

  void initAttributes() override;
  void setAttributesValue() override;
  void processParams(TYXEffectParams*, TYXEffectParams*, float, int) override;

  // Scales `imageTexture`, centred and keeping its aspect, to cover the
  // output; any size of 0 or less stretches it. Returns 0 without a program.
  GLuint draw(GLuint imageTexture, float outputWidth, float outputHeight, float imageWidth,
              float imageHeight);
  // The cover scale of the last draw.
  float scaleX() const { return m_scaleX; }
  float scaleY() const { return m_scaleY; }
  // The cover scale of an image on an output: (1, 1) for equal aspects or
  // any size of 0 or less, else the larger aspect over the smaller on the
  // side that overflows.
  static void coverScale(float outputWidth, float outputHeight, float imageWidth, float imageHeight,
                         float* scaleX, float* scaleY);

 private:
  GLint m_textureMainLocation = 0;
  GLint m_scaleXLocation = 0;
  GLint m_scaleYLocation = 0;
  float m_scaleX = 1.0f;
  float m_scaleY = 1.0f;
  bool m_cached = false;
  float m_cache[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class TYXBlurFilter : public TYXBaseFilter {
 public:
  // Level 0 .. 4 (0 acts as 1, above 4 as 4); builds the program of the
  // level's tap radius (context current).
  explicit TYXBlurFilter(int level);

  void initAttributes() override;
  void setAttributesValue() override;
  void processParams(TYXEffectParams*, TYXEffectParams*, float, int) override;

  // Blurs `texture` horizontally then vertically into a pooled target of
  // width x height, taps 10/3 pixels of the step size apart; the alpha is
  // the input's. Returns 0 without a program.
  GLuint draw(GLuint texture, float width, float height, float stepWidth, float stepHeight);

  // The level in use (1 .. 4).
  int level() const { return m_level; }
  // The tap radius of a level 1 .. 4 (6, 16, 24, 30).
  static int tapRadius(int level);
  // The weight sum that divides every tap weight, from the level.
  float weightSum() const { return m_sumWeight; }
  static float weightSumOfLevel(int level);

 private:
  // Common start of a pass: pooled target, cleared, input on unit 0.
  void beginPass(GLuint input, int width, int height);

  float m_step[2] = {1.0f, 1.0f};
  GLint m_blurRadiusLocation = -1;
  int m_level = 1;
  GLint m_textureMainLocation = -1;
  GLint m_perWhBgCutLocation = -1;
  float m_perWhBgCut = 1.0f;
  GLint m_scaleXCutLocation = -1;
  GLint m_scaleYCutLocation = -1;
  float m_scaleXCut = 1.0f;
  float m_scaleYCut = 1.0f;
  GLint m_blurOffsetLocation = -1;
  GLint m_sumWeightLocation = -1;
  float m_sumWeight = 1.0f;
  GLint m_rotationSelfLocation = -1;
  GLint m_rotationSelfCosLocation = -1;
  GLint m_rotationSelfSinLocation = -1;
};
