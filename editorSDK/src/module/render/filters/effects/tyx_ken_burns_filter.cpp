/*
 * Samples the clip through a scale and an offset that run from a start state to an end state.
 * processParams reads the keys, chooseMove turns type and intensity into the two states, and these
 * are copied with the progress into m_slots, which the uniform table points at. The shader mixes
 * the states by the progress.
 */
#include "module/render/filters/effects/tyx_ken_burns_filter.h"

#include "helper/tyx_logger.h"

namespace ZrKenBurnsStream {

namespace {

// One preset move, in the units of the zoom h and the margin q it leaves:
// each value is 0, 1 (h for a scale, q for an offset) or -1 (-q).
struct Move {
  int startZoom, endZoom;
  int startX, startY, endX, endY;
};

// The type is the row: 0 zooms in, 1 zooms out, 2 to 5 pan at constant zoom, 6 to 9 zoom in
// towards a corner, 10 to 13 zoom out from one. An offset is non-zero only at an end that is
// zoomed, since scale 1 leaves no margin to shift into.
const Move kMoves[] = {
    {0, 1, 0, 0, 0, 0},   {1, 0, 0, 0, 0, 0},   {1, 1, -1, 0, 1, 0}, {1, 1, 1, 0, -1, 0},
    {1, 1, 0, -1, 0, 1},  {1, 1, 0, 1, 0, -1},  {0, 1, 0, 0, 1, 1},  {0, 1, 0, 0, 1, -1},
    {0, 1, 0, 0, -1, -1}, {0, 1, 0, 0, -1, 1},  {1, 0, 1, 1, 0, 0},  {1, 0, 1, -1, 0, 0},
    {1, 0, -1, 1, 0, 0},  {1, 0, -1, -1, 0, 0},
};

}  // namespace

KenBurnsEffect::KenBurnsEffect() {
  static const char* const kNames[7] = {"u_progress", "u_f0", "u_f1", "u_f2",
                                        "u_f3",       "u_f4", "u_f5"};
  // Slot i carries the value of name i, so processParams must fill m_slots in this order.
  for (int i = 0; i < 7; ++i) m_uniforms.add(kNames[i], &m_slots[i]);
}

void KenBurnsEffect::initAttributes() {
  TYXTableEffect::initAttributes();
  TYX_MLOG(1, "Filter", "program[%u] uniforms[%d]", _program, static_cast<int>(m_uniforms.size()));
}

void KenBurnsEffect::chooseMove() {
  // Intensity 10 gives h = 1.5 and q = 0.25 / 1.5 = 0.1667. That equals 0.5 - 0.5 / h, the largest
  // shift that keeps the sampled coordinates within 0 to 1 at zoom h.
  const float h = 1.0f + 0.05f * m_intensity;
  const float q = 0.025f * m_intensity / h;
  // The starting type -1 ends here too; the test also keeps the index inside kMoves.
  if (m_type < 0 || m_type >= static_cast<int32_t>(sizeof(kMoves) / sizeof(kMoves[0]))) {
    m_startScale = m_endScale = 1.0f;
    m_startOffset[0] = m_startOffset[1] = m_endOffset[0] = m_endOffset[1] = 0.0f;
    return;
  }
  const Move& m = kMoves[m_type];
  m_startScale = m.startZoom != 0 ? h : 1.0f;
  m_endScale = m.endZoom != 0 ? h : 1.0f;
  m_startOffset[0] = static_cast<float>(m.startX) * q;
  m_startOffset[1] = static_cast<float>(m.startY) * q;
  m_endOffset[0] = static_cast<float>(m.endX) * q;
  m_endOffset[1] = static_cast<float>(m.endY) * q;
}

void KenBurnsEffect::processParams(TYXEffectParams* current, TYXEffectParams* next, float, int) {
  const TYXEffectParams* set = TYXEffectUniforms::chosenSet(current, next);
  TYXEffectUniforms::readInt(set, "type", &m_type);
  TYXEffectUniforms::readFloat(set, "intensity", &m_intensity);
  chooseMove();
  m_slots[0] = getProgress();
  m_slots[1] = m_startScale;
  m_slots[2] = m_endScale;
  m_slots[3] = m_startOffset[0];
  m_slots[4] = m_startOffset[1];
  m_slots[5] = m_endOffset[0];
  m_slots[6] = m_endOffset[1];
  TYX_MLOG(1, "Filter",
           "type[%d] intensity[%f] scale[%f -> %f] offset[%f,%f -> %f,%f] progress[%f]", m_type,
           m_intensity, m_startScale, m_endScale, m_startOffset[0], m_startOffset[1],
           m_endOffset[0], m_endOffset[1], m_slots[0]);
}

void KenBurnsEffect::reSetParameter() {
  // m_type and m_intensity stay, so the next processParams brings the same move back even when the
  // set has no keys.
  m_startScale = m_endScale = 1.0f;
  m_startOffset[0] = m_startOffset[1] = m_endOffset[0] = m_endOffset[1] = 0.0f;
  TYX_MLOG(1, "Filter", "move reset");
}

void KenBurnsEffect::setAttributesValue() {
  TYXTableEffect::setAttributesValue();
  TYX_MLOG(1, "Filter", "u_f0..5[%f %f %f %f %f %f] u_progress[%f]", m_slots[1], m_slots[2],
           m_slots[3], m_slots[4], m_slots[5], m_slots[6], m_slots[0]);
}

// Dividing by s shows a smaller part of the picture: s = 1.5 with o = 0.1667 samples 0.333 to 1.
// Halfway through a zoom from 1 to there, s = 1.25 leaves a margin of 0.1 while the shift is
// 0.0833, so the path stays inside the picture as well.
std::string KenBurnsEffect::getEffectShader() {
  return R"(//
uniform float PREFIX_u_progress;
uniform float PREFIX_u_f0;
uniform float PREFIX_u_f1;
uniform float PREFIX_u_f2;
uniform float PREFIX_u_f3;
uniform float PREFIX_u_f4;
uniform float PREFIX_u_f5;
vec4 FUNCNAME(vec2 uv) {
  float s = mix(PREFIX_u_f0, PREFIX_u_f1, PREFIX_u_progress);
  vec2 o = mix(vec2(PREFIX_u_f2, PREFIX_u_f3), vec2(PREFIX_u_f4, PREFIX_u_f5), PREFIX_u_progress);
  return INPUT((uv - 0.5) / s + 0.5 + o);
}
)";
}

}  // namespace ZrKenBurnsStream
