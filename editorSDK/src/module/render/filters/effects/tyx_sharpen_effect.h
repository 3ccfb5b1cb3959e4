// Sharpens with a five-point kernel whose neighbours lie a fixed small
// fraction of the picture away.
#pragma once

#include <string>

#include "module/render/filters/effects/tyx_table_effect.h"

namespace ZrImageQualityStream {

class sharpen : public TYXTableEffect {
 public:
  static constexpr float kDefaultIntensity = 0.25f;
  static constexpr float kDefaultRatio = 0.15f;

  sharpen();

  // "intensity" when present; the ratio is fixed.
  void processParams(TYXEffectParams* current, TYXEffectParams* next, float weight,
                     int nextValue) override;
  // Intensity and ratio back to their defaults.
  void reSetParameter() override;
  std::string getEffectShader() override;

 private:
  float m_ratio = kDefaultRatio;
  float m_intensity = kDefaultIntensity;
};

}  // namespace ZrImageQualityStream
