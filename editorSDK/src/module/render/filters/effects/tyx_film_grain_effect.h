// Monochrome film grain from gradient noise, fading out towards black.
#pragma once

#include <string>

#include "module/render/filters/effects/tyx_table_effect.h"

namespace ZrImageQualityStream {

class film_grain : public TYXTableEffect {
 public:
  film_grain();

  // "timer", "grain_size", "grain_amount", "intensity", each when present.
  void processParams(TYXEffectParams* current, TYXEffectParams* next, float weight,
                     int nextValue) override;
  // 1280 x 720, timer 0.5, grain size 2.5, amount 1, intensity 1.
  void reSetParameter() override;
  // Takes the output size as width and height, then uploads the six values.
  void setAttributesValue() override;
  std::string getEffectShader() override;

 private:
  float m_width = 0.0f;
  float m_height = 0.0f;
  float m_timer = 0.0f;
  float m_grainSize = 0.0f;
  float m_grainAmount = 0.0f;
  float m_intensity = 0.0f;
};

}  // namespace ZrImageQualityStream
