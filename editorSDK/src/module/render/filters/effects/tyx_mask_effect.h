// Multiplies the picture by a soft-edged geometric mask: a straight edge,
// a band, a circle or a rounded rectangle.
#pragma once

#include <cstdint>
#include <string>

#include "module/render/filters/effects/tyx_table_effect.h"

namespace ZrMaskStream {

class MaskEffect : public TYXTableEffect {
 public:
  enum Type : int32_t { kLinear = 1, kMirror = 2, kRadial = 3, kRectangle = 4 };

  MaskEffect();

  void initAttributes() override;
  // Every key of the eleven when present; theta kept within one turn.
  void processParams(TYXEffectParams* current, TYXEffectParams* next, float weight,
                     int nextValue) override;
  // wh_ratio, anchor, theta, offset, radius and paralleldis back to 1.
  void reSetParameter() override;
  // Uploads the type, then the ten floats.
  void setAttributesValue() override;
  std::string getEffectShader() override;

  // The preset of the factory name "test_xx": a hard horizontal edge
  // through the centre of a 16:9 picture.
  void testParameter();

  // Degrees reduced to 0 up to (not including) a full turn.
  static float wrapTheta(float degrees);

  int32_t type() const { return m_type; }
  float theta() const { return m_theta; }

 private:
  int32_t m_type = kLinear;
  float m_whRatio = 1.0f;
  float m_anchorX = 1.0f;
  float m_anchorY = 1.0f;
  float m_theta = 1.0f;
  float m_offset = 1.0f;
  float m_radius = 1.0f;
  float m_parallelDis = 1.0f;
  float m_axisX = 1.0f;
  float m_axisY = 1.0f;
  float m_exp = 1.0f;
  GLint m_typeLocation = -1;
};

}  // namespace ZrMaskStream
