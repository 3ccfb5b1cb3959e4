// Covers a rectangle of the picture with colours interpolated from the
// rectangle's border.
#pragma once

#include <string>

#include "module/render/filters/effects/tyx_table_effect.h"

namespace ZrPixelationStream {

class pixelation : public TYXTableEffect {
 public:
  pixelation();

  void initAttributes() override;
  // "left", "top", "right", "bottom" (0..1), each when present.
  void processParams(TYXEffectParams* current, TYXEffectParams* next, float weight,
                     int nextValue) override;
  // All four sides back to 0 (an empty rectangle).
  void reSetParameter() override;
  // Uploads the four sides.
  void setAttributesValue() override;
  std::string getEffectShader() override;

 private:
  float m_left = 0.0f;
  float m_top = 0.0f;
  float m_right = 0.0f;
  float m_bottom = 0.0f;
};

}  // namespace ZrPixelationStream
