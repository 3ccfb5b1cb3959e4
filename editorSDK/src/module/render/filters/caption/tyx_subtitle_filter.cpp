/*
 * Hosts one animated caption by joining a per-glyph quad layout to a controller picked from a
 * table by motion code. CreateProgram does the rebuild: it makes the controller on first use,
 * hands it the placement, fills the vertex arrays through its set-up calls and then runs the
 * base's CreateProgram. After that, bindInputTextures lets the controller rewrite the same arrays
 * for the current frame. The host owns both the arrays and the controller, which works on them
 * through raw pointers.
 */
#include "module/render/filters/caption/tyx_subtitle_filter.h"

#include <algorithm>

#include "helper/tyx_logger.h"
#include "module/render/filters/tyx_motion_glsl.h"

namespace ZrSubtitleEffectStream {

namespace {

// Colour, soft edges of a rotated caption, and the premultiplied result
// clipped to the glyph's word area.
const char kFragmentHelpers[] =
    "// caption helpers: colour, soft edges, word area, premultiplied alpha\n"
    TYX_MOTION_COLOUR_EDGE_GLSL
    "varying float v_y;\n"
    "varying vec2 wordArea;\n"
    "vec4 calResCol(vec4 resultColor, vec4 outColor) {\n"
    "  float alpha = (wordArea.x < v_y && v_y < wordArea.y) ? 1.0 : 0.0;\n"
    "  float resalpha = resultColor.a * outColor.a * alpha * wholeAlpha;\n"
    "  return vec4(resultColor.rgb * resalpha, resalpha);\n"
    "}\n";

// One caption animation: its code, whether it passes the host's entrance
// flag (else it runs as an exit) and its controller class.
struct ControllerRow {
  int32_t code;
  bool passesEntrance;
  Subtitle_Controller* (*make)(int32_t code, bool isIn);
};

// Gives every controller class a plain function of one signature, so that its address fits the
// table's make field. The object comes from new, and InitController puts it straight into the
// owning pointer.
template <typename Controller>
Subtitle_Controller* makeController(int32_t code, bool isIn) {
  return new Controller(code, isIn);
}

// Searched by code from the top, so row order is free while the codes stay unique. Where two codes
// share a class, the flag alone tells them apart: with m_isEntrance at 1, code 1001 builds
// Print_Controller with isIn true and 1002 builds it with false.
const ControllerRow kControllers[] = {
    {1000, true, &makeController<Stop_Controller>},
    {1001, true, &makeController<Print_Controller>},
    {1002, false, &makeController<Print_Controller>},
    {1003, true, &makeController<Print2_Controller>},
    {1004, false, &makeController<Print2_Controller>},
    {1005, true, &makeController<Print3_Controller>},
    {1006, false, &makeController<Print3_Controller>},
    {1007, true, &makeController<Bomb_Controller>},
    {1008, false, &makeController<Bomb_Controller>},
    {1009, true, &makeController<Jump_Controller>},
    {1010, false, &makeController<Jump_Controller>},
    {1011, true, &makeController<Roll_Controller>},
    {1012, false, &makeController<Roll_Controller>},
    {1013, true, &makeController<Up_Controller>},
    {1014, false, &makeController<Up_Controller>},
    {1551, true, &makeController<Bounce_Controller>},
    {1555, true, &makeController<RotateUp_Controller>},
    {1556, false, &makeController<RotateUp_Controller>},
};

}  // namespace

const char* subtitleFragmentHelpers() { return kFragmentHelpers; }

TYXBaseMotion* createSubtitleEffect(int32_t code) { return new Subtitle_Effect(code); }

Subtitle_Effect::~Subtitle_Effect() { subtitle_Controller.reset(); }

std::string Subtitle_Effect::GetVertexShader() {
  return subtitle_Controller != nullptr ? subtitle_Controller->GetVertexShader() : std::string();
}

std::string Subtitle_Effect::GetFragmentShader() {
  // The helpers go first because GLSL needs a function or varying declared before the controller's
  // text can use it.
  std::string text = kFragmentHelpers;
  if (subtitle_Controller != nullptr) text += subtitle_Controller->GetFragmentShader();
  return text;
}

void Subtitle_Effect::InitController() {
  if (subtitle_Controller != nullptr) {
    // The first controller stays for the host's lifetime; a later change of m_motionType is logged
    // but does not replace it.
    if (subtitle_Controller->m_motionType != m_motionType) {
      TYX_LOG(4,
              formatModuleLog("Render", "InitController",
                              "=========InitController m_motionType=%d============", m_motionType));
    }
    return;
  }
  for (const ControllerRow& row : kControllers) {
    if (row.code != m_motionType) continue;
    subtitle_Controller.reset(row.make(m_motionType, row.passesEntrance && m_isEntrance != 0));
    return;
  }
  // An unlisted code draws nothing.
  subtitle_Controller = std::make_unique<Stop_Controller>(m_motionType, false);
  m_enabled = false;
}

// Sizes are floats per quad: four corners of four colour channels, or four corners of two values.
// Three quads give 48 and 24. A negative n is raised to 0 before the cast, which would otherwise
// turn it into a huge size. Pointers into these arrays must be taken after this call, since assign
// may move the storage.
void Subtitle_Effect::allocateQuadArrays(int32_t n) {
  const size_t quads = static_cast<size_t>(std::max(n, 0));
  m_colors.assign(quads * 16, 0.0f);
  m_areaData.assign(quads * 8, 0.0f);
  m_scaleData.assign(quads * 8, 0.0f);
  m_rotateData.assign(quads * 8, 0.0f);
  m_translateData.assign(quads * 8, 0.0f);
}

void Subtitle_Effect::CreateProgram() {
  if (!m_motionDataChanged && !m_matrixChanged) return;
  InitController();
  Subtitle_Controller* controller = subtitle_Controller.get();
  if (controller == nullptr) {
    TYX_LOG(4, formatModuleLog("Render", "CreateProgram",
                               "=======subtitle_Controller == nullptr======="));
    return;
  }
  m_matrixMode = controller->m_matrixMode;
  controller->m_glyphCount = m_glyphCount;
  controller->m_extraCount = m_extraCount;
  // Height over width, cast first to avoid integer division: 1920 x 1080 gives 0.5625. A width of
  // 0 falls back to 1.
  const float a = m_outputWidth > 0
                      ? static_cast<float>(m_outputHeight) / static_cast<float>(m_outputWidth)
                      : 1.0f;
  controller->m_outputWidth = m_outputWidth;
  controller->m_outputHeight = m_outputHeight;
  // Maps a centre from 0..1 to -1..1, then shrinks y by the aspect: at 1920 x 1080, m_centerY 0.75
  // becomes 0.5 and then 0.28125.
  controller->m_center[0] = 2.0f * m_centerX - 1.0f;
  controller->m_center[1] = (2.0f * m_centerY - 1.0f) * a;
  controller->m_scale[0] = m_scaleX;
  controller->m_scale[1] = a * m_scaleY;

  const int32_t n = quadCount();
  // A caption without glyphs lays out no quads (and asks for no rectangles).
  const float* rects = n > 0 ? getSubtitleAreaData() : nullptr;
  // Leaves before m_motionDataChanged is cleared, so a pending change is tried again on the next
  // call.
  if (n > 0 && rects == nullptr) return;
  setQuadVertices(rects, n);
  allocateQuadArrays(n);

  float* vertices = m_positions.data();
  controller->InitWordAreas(vertices, m_areaData.data(), n, false);
  controller->PrepareGlyphs(vertices, n);
  controller->UpdateScaleBuffer(m_scaleData.data(), n);
  controller->UpdateRotateBuffer(m_rotateData.data(), n);
  controller->UpdateTranslateBuffer(m_translateData.data(), n);
  controller->InitVertexColors(m_colors.data(), n, 1.0f);

  setQuadIndices(n);
  setQuadTexCoords(rects, n);
  TYXBaseSubtitleEffect::CreateProgram();
  // Three frames come off the duration, floored at 0: 30 gives 27, and 2 gives 0.
  controller->CalInfo(std::max(m_durationFrames, 3) - 3, m_glyphCount, m_positions.data(),
                      m_colors.data(), true);
  m_motionDataChanged = false;
  m_created = true;
}

void Subtitle_Effect::bindInputTextures() {
  // m_created is set only at the end of CreateProgram, so the arrays passed below have been laid
  // out by then.
  if (!m_created || subtitle_Controller == nullptr) return;
  TYXBaseMotion::bindInputTextures();
  subtitle_Controller->UpdateFrame(m_glyphCount, m_frameIndex, m_durationFrames, m_delayFrames,
                                   m_positions.data(), m_colors.data(), m_rotateData.data(),
                                   m_scaleData.data(), m_translateData.data());
}

}  // namespace ZrSubtitleEffectStream
