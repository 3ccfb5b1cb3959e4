// The colour-adjustment panel of a clip or track: fourteen user values
// (0 = no change) converted to shader values and applied in one fixed order.
#pragma once

#include <string>

#include "api/tyx_effect.h"
#include "module/render/filters/effects/tyx_colour_table.h"
#include "module/render/filters/tyx_base_effect.h"

namespace ZrImageQualityStream {

class layer_adjust : public TYXBaseEffect {
 public:
  static constexpr int kAdjustCount = 14;
  // The keys in lookup, upload and conversion-type order.
  static const char* const kKeys[kAdjustCount];

  layer_adjust();

  void initAttributes() override;
  // Builds the program again when the steps that the values about to be
  // uploaded leave unchanged are not those of the built one.
  void setOutputSize(int width, int height, float viewScaleX, float viewScaleY) override;
  // The shader steps left out of the built program, one bit each.
  unsigned builtSkips() const { return m_builtSkips; }
  // Remembers the map of `current`, else of `next`, for the next draw.
  void processParams(TYXEffectParams* current, TYXEffectParams* next, float weight,
                     int nextValue) override;
  // The fourteen stored values become 0.
  void reSetParameter() override;
  // Uploads the converted value of every key (neutral when the remembered
  // map lacks it), then forgets the map.
  void setAttributesValue() override;
  std::string getEffectShader() override;
  // The base draw; reads its input by nearest texel when every read lands
  // on a texel centre (no prism shift, a picture of the target's size drawn
  // unscaled), which gives the linear filtering's bytes for far less work.
  GLuint draw(GLuint inputTexture) override;
  // True when the values about to be uploaded make each pixel's colour
  // depend on its own colour alone (no prism shift, no vignette): the
  // effect is then its colour table.
  bool colourOnly() const;
  // The table of what the effect draws for every colour at the values about
  // to be uploaded, made on first use (context current; TYXColourTable);
  // null when the effect is not colourOnly or no table could be made. The
  // values stay remembered for a draw of the same frame.
  const TYXColourTable::Table* colourTable();
  // The shader keeps alpha; a read of the pixel itself needs a picture of
  // the target's size drawn unscaled.
  bool keptInputAlpha() const override { return m_keptAlpha; }

  // Uploads the conversion of the map's value for `key`, or of `value` when
  // the map is null or lacks the key.
  void set_movit_parameter(const char* key, GLint location, float value,
                           const TYXEffectParams::ParamList* map);
  // Shader value of user value `x` for conversion type 0..13; 0 otherwise.
  static float convertAdjustValue(int type, float x);
  // Conversion type of a key; 0 for a key outside the fourteen.
  static int adjustType(const char* key);

 private:
  // The map's value for `key` (prism also under "dispersion"), or `value`.
  static float lookUp(const char* key, float value, const TYXEffectParams::ParamList* map);
  // The shader value that setAttributesValue uploads for key i.
  float uploadValue(int i) const;
  // The bits of the steps that the values to be uploaded leave unchanged.
  unsigned neutralSteps() const;

  unsigned m_builtSkips = 0;
  GLint m_locations[kAdjustCount];
  float m_values[kAdjustCount];
  // The prism value last uploaded.
  float m_prism = 0.0f;
  bool m_keptAlpha = false;
  const TYXEffectParams::ParamList* m_map = nullptr;
};

}  // namespace ZrImageQualityStream
