// Grades the picture through a 64 x 64 colour lookup picture (a 16-level
// colour cube in a 4 x 4 grid of tiles) named by "lut_map".
#pragma once

#include <string>

#include "module/render/filters/effects/tyx_effect_uniforms.h"
#include "module/render/filters/tyx_base_effect.h"

namespace ZrImageQualityStream {

class color_filter_small : public TYXBaseEffect {
 public:
  color_filter_small();

  void initAttributes() override;
  // "intensity" when present; loads "lut_map" until one picture is loaded.
  void processParams(TYXEffectParams* current, TYXEffectParams* next, float weight,
                     int nextValue) override;
  // Intensity back to 1.
  void reSetParameter() override;
  // While enabled: binds the lookup picture, uploads the intensity.
  void setAttributesValue() override;
  // The base cleanup, then the lookup picture is deleted.
  void cleanup() override;
  std::string getEffectShader() override;

  const TYXEffectPicture& lookup() const { return m_lut; }

 private:
  float m_intensity = 1.0f;
  TYXEffectPicture m_lut;
  GLint m_intensityLocation = -1;
  GLint m_lutLocation = -1;
};

}  // namespace ZrImageQualityStream
