// Uses the alpha of a picture file, placed over the frame like a clip, as
// the mask of the picture below.
#pragma once

#include <string>

#include "module/render/filters/effects/tyx_table_effect.h"

namespace ZrMaskStream {

class PicShadowMaskEffect : public TYXTableEffect {
 public:
  // Asks the factory for the clip's placed rectangle.
  PicShadowMaskEffect();

  void initAttributes() override;
  // "intensity" (kept within 0..1), the placement of the set, and "pic_path"
  // until one picture is loaded.
  void processParams(TYXEffectParams* current, TYXEffectParams* next, float weight,
                     int nextValue) override;
  // Rotation back to 0.
  void reSetParameter() override;
  // Stores the clip's rectangle; drawing does not read it.
  void setRenderRectInfo(float translationX, float translationY, float scaleX, float scaleY,
                         float rotation) override;
  // While enabled: the two aspect ratios, the picture on its own unit and
  // the ten floats.
  void setAttributesValue() override;
  // The base cleanup, then the mask picture is deleted.
  void cleanup() override;
  std::string getEffectShader() override;

  float intensity() const { return m_intensity; }
  const TYXEffectPicture& picture() const { return m_picture; }
  const float* renderRect() const { return m_rect; }

 private:
  void setRotation(float degrees);

  float m_intensity = 0.0f;
  float m_perWhGl = 1.0f;
  float m_perWhVideo = 1.0f;
  float m_translationX = 0.5f;
  float m_translationY = 0.5f;
  float m_scaleX = 1.0f;
  float m_scaleY = 1.0f;
  float m_rotation = 0.0f;
  float m_rotationSin = 0.0f;
  float m_rotationCos = 1.0f;
  TYXEffectPicture m_picture;
  GLint m_pictureLocation = -1;
  float m_rect[5] = {0, 0, 0, 0, 0};
};

}  // namespace ZrMaskStream
