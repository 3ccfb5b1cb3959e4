/*
 * Turns the text values of a parameter set into numbers and hands an effect's floats and picture
 * to GL. An effect picks its set with chosenSet and reads keys into its own fields. The uniform
 * table holds pointers to such fields, so upload sends what they contain at that moment. lookUp
 * has to run after the add calls, and again for a new program, since locations belong to one
 * program.
 */
#include "module/render/filters/effects/tyx_effect_uniforms.h"

#include <cstdlib>

#include "api/tyx_effect.h"
#include "module/render/filters/tyx_base_effect.h"
#include "module/render/filters/tyx_filter_utils.h"

namespace TYXEffectUniforms {

TYXEffectParams* chosenSet(TYXEffectParams* current, TYXEffectParams* next) {
  return current != nullptr ? current : next;
}

bool readFloat(const TYXEffectParams* set, const char* key, float* value) {
  if (set == nullptr) return false;
  const char* text = set->getParam(key);
  if (text == nullptr) return false;
  *value = static_cast<float>(std::atof(text));
  return true;
}

bool readInt(const TYXEffectParams* set, const char* key, int32_t* value) {
  if (set == nullptr) return false;
  const char* text = set->getParam(key);
  if (text == nullptr) return false;
  // The text "-2.9" gives -2; "3e9" and "nan" fail the range test below and give 0.
  const double v = std::atof(text);
  // Out-of-range and non-numbers would be undefined as an int conversion.
  *value = (v > -2147483648.0 && v < 2147483648.0) ? static_cast<int32_t>(v) : 0;
  return true;
}

}  // namespace TYXEffectUniforms

void TYXFloatUniformTable::add(const char* name, float* value) {
  // Location -1 makes glUniform1f do nothing until lookUp has run. The name pointer is kept, not
  // copied, so it must outlive the table, as a string literal does.
  m_slots.push_back({name, value, -1});
}

void TYXFloatUniformTable::lookUp(GLuint program) {
  for (Slot& slot : m_slots) {
    slot.location =
        TYXFilterUtils::getUniformLocation(program, TYXBaseEffect::getPrefix(), slot.name);
  }
}

void TYXFloatUniformTable::upload() const {
  for (const Slot& slot : m_slots) glUniform1f(slot.location, *slot.value);
}

void TYXEffectPicture::loadOnce(TYXBaseEffect& effect, const TYXEffectParams* set,
                                const char* key) {
  if (m_loaded || set == nullptr) return;
  const char* path = set->getParam(key);
  if (path == nullptr) return;
  m_path = path;
  m_texture = effect.loadImageTexture(m_path, nullptr, nullptr);
  m_loaded = m_texture != 0;
}

void TYXEffectPicture::bind(TYXBaseEffect& effect, GLint sampler) const {
  // glBindTexture acts on the active unit, so the unit is chosen first.
  glActiveTexture(effect.getCurTextureIndexValue());
  glBindTexture(GL_TEXTURE_2D, m_texture);
  glUniform1i(sampler, effect.useCurTextureIndexAndNext());
}

void TYXEffectPicture::release() {
  TYXBaseEffect::deleteTexture(&m_texture);
  m_loaded = false;
}
