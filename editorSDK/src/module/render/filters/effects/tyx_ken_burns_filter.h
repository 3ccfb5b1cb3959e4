// A slow zoom and pan over the clip in one of fourteen preset moves, run
// over the effect's own time span.
#pragma once

#include <cstdint>
#include <string>

#include "module/render/filters/effects/tyx_table_effect.h"

namespace ZrKenBurnsStream {

class KenBurnsEffect : public TYXTableEffect {
 public:
  KenBurnsEffect();

  void initAttributes() override;
  // "type" and "intensity" when present; then the move of the type and the
  // progress at this frame go into the uniform values.
  void processParams(TYXEffectParams* current, TYXEffectParams* next, float weight,
                     int nextValue) override;
  // The move back to scale 1, no offset (uniform values follow at the next
  // processParams).
  void reSetParameter() override;
  // Uploads the six move values and the progress.
  void setAttributesValue() override;
  std::string getEffectShader() override;

  // The move of the last processParams: scales and offsets at start and end.
  float startScale() const { return m_startScale; }
  float endScale() const { return m_endScale; }
  float startOffsetX() const { return m_startOffset[0]; }
  float startOffsetY() const { return m_startOffset[1]; }
  float endOffsetX() const { return m_endOffset[0]; }
  float endOffsetY() const { return m_endOffset[1]; }

 private:
  void chooseMove();

  // The starting type draws no move; the keys choose one.
  int32_t m_type = -1;
  float m_intensity = 0.0f;
  float m_startScale = 1.0f;
  float m_endScale = 1.0f;
  float m_startOffset[2] = {0.0f, 0.0f};
  float m_endOffset[2] = {0.0f, 0.0f};
  // Uniform values: u_progress, then u_f0 .. u_f5.
  float m_slots[7] = {0, 0, 0, 0, 0, 0, 0};
};

}  // namespace ZrKenBurnsStream
