// The caption host for codes 1000 to 9999: one quad a glyph, animated glyph
// by glyph by a caption controller chosen from the motion code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "module/render/filters/caption/tyx_subtitle_control.h"
#include "module/render/filters/tyx_base_subtitle_effect.h"

namespace ZrSubtitleEffectStream {

class Subtitle_Effect : public TYXBaseSubtitleEffect {
 public:
  explicit Subtitle_Effect(int32_t motionType) : TYXBaseSubtitleEffect(motionType) {}
  // The controller goes before the base's arrays, buffers and program.
  ~Subtitle_Effect() override;

  // The controller's vertex text (empty before the first CreateProgram).
  std::string GetVertexShader() override;
  // The caption helpers (colour, soft edges, word-area alpha) and the
  // controller's fragment text.
  std::string GetFragmentShader() override;
  // When the glyph data or the placement changed: lays the glyph quads out,
  // runs the controller's set-up and uploads the buffers.
  void CreateProgram() override;
  // Once set up: the base binding, then the controller writes this frame.
  void bindInputTextures() override;

  // Creates the controller for the host's code once; a code outside the
  // table installs an exit Stop controller and disables the host.
  void InitController();
  // Replaces the colour, word-area, scale, rotate and translate arrays with
  // n quads of zeros.
  void allocateQuadArrays(int32_t n);

  // The controller (owned here), null before the first CreateProgram.
  Subtitle_Controller* controller() const { return subtitle_Controller.get(); }
  const std::vector<float>& colors() const { return m_colors; }
  const std::vector<float>& areaData() const { return m_areaData; }
  const std::vector<float>& scaleData() const { return m_scaleData; }
  const std::vector<float>& rotateData() const { return m_rotateData; }
  const std::vector<float>& translateData() const { return m_translateData; }
  int32_t matrixMode() const { return m_matrixMode; }

 private:
  uint8_t m_isEntrance = 1;
  std::unique_ptr<Subtitle_Controller> subtitle_Controller;
};

// The host for motion code `code` (1000 to 9999), for the motion factory's
// caption text row. The caller owns it.
TYXBaseMotion* createSubtitleEffect(int32_t code);

// The GLSL helpers in front of a caption controller's fragment text:
// getBaseCol and getBaseCol2, "onepixel", resultColor, calEdge and
// calEdges, "wholeAlpha", the word-area varyings and calResCol.
const char* subtitleFragmentHelpers();

}  // namespace ZrSubtitleEffectStream
