// Hosts that draw their layer still, placed but not animated: what a motion
// code shows while its host class has no controllers.
#pragma once

#include <string>

#include "module/render/filters/tyx_base_subtitle_effect.h"

// A picture layer (clip or sticker range) drawn as one still quad.
class TYXStillMotion : public TYXBaseMotion {
 public:
  explicit TYXStillMotion(int32_t motionType) : TYXBaseMotion(motionType) {}
  std::string GetVertexShader() override;
  std::string GetFragmentShader() override;
  // On the first call: the default quad, the program and its buffers.
  void CreateProgram() override;
  void setBendAmount(float amount) override { m_bend = amount; }
  void setLoopText(const std::string& text) override { m_loopText = text; }
  float bendAmount() const { return m_bend; }
  const std::string& loopText() const { return m_loopText; }

 private:
  float m_bend = 0.0f;
  std::string m_loopText;
};

// A caption layer drawn still, one quad a glyph (one quad below code 1000).
class TYXStillSubtitleEffect : public TYXBaseSubtitleEffect {
 public:
  explicit TYXStillSubtitleEffect(int32_t motionType) : TYXBaseSubtitleEffect(motionType) {}
  std::string GetVertexShader() override;
  std::string GetFragmentShader() override;
  // When the glyph data or the placement changed: rebuilds the quads from
  // the glyph rectangles and uploads them.
  void CreateProgram() override;
};
