/*
 * Keeps an effect's settings and its parameter sets, each holding text pairs that are searched
 * from front to back. An effect is built against a timeline, whose id leads to the registered
 * editor, and that editor hands out the effect id. Sets enter the effect's ownership by raw
 * pointer and are matched by address from then on.
 */
#include "api/tyx_effect.h"

#include <algorithm>
#include <cstring>

#include "api/tyx_timeline.h"
#include "helper/tyx_logger.h"
#include "module/tyx_editor.h"

TYXEffectParams::TYXEffectParams() = default;

TYXEffectParams::~TYXEffectParams() {
  TYX_LOG(1, formatModuleLog("Editor", "~TYXEffectParams", "%p", static_cast<void*>(this)));
}

void TYXEffectParams::setParam(const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return;
  // Updating in place keeps keys unique and their order stable: setting a=1, b=2, a=3 leaves a=3,
  // b=2.
  for (auto& pair : m_params) {
    if (pair.first == key) {
      pair.second = value;
      return;
    }
  }
  m_params.emplace_back(key, value);
}

const char* TYXEffectParams::getParam(const char* key) const {
  if (key == nullptr) return nullptr;
  for (const auto& pair : m_params) {
    if (std::strcmp(pair.first.c_str(), key) == 0) return pair.second.c_str();
  }
  return nullptr;
}

TYXEffect::TYXEffect(TYXTimeline* timeline, const char* name) {
  m_editor = timeline ? TYXEditorRegistry::findEditor(timeline->getId()) : nullptr;
  if (m_editor == nullptr) {
    TYX_LOG(4, formatModuleLog("API", "TYXEffect", "timeline not exist"));
    return;
  }
  // Checked before nextEffectId, so a rejected name uses up no id; the effect then keeps its
  // editor but has id 4294967295 and a null name.
  if (name == nullptr || name[0] == '\0') {
    TYX_LOG(4, formatModuleLog("API", "TYXEffect", "effect name is null"));
    return;
  }
  m_id = static_cast<uint32_t>(m_editor->nextEffectId());
  m_name = name;
  m_hasName = true;
}

TYXEffect::~TYXEffect() {
  TYX_LOG(1, formatModuleLog("Editor", "~TYXEffect", "%p", static_cast<void*>(this)));
}

int32_t TYXEffect::setKind(int32_t kind) {
  m_kind = kind;
  return 0;
}

int32_t TYXEffect::setTimeRange(int32_t start, int32_t end) {
  m_start = start;
  m_end = end;
  return 0;
}

int32_t TYXEffect::setRenderFlag(int32_t value) {
  m_renderFlag = value;
  return 0;
}

void TYXEffect::addParams(TYXEffectParams* params) {
  // Owned once, however often it is handed over.
  if (params == nullptr) return;
  // A second unique_ptr on the same address would delete the set twice.
  for (const auto& owned : m_params) {
    if (owned.get() == params) return;
  }
  m_params.emplace_back(params);
}

std::list<TYXEffectParams*> TYXEffect::copyParams() const {
  std::list<TYXEffectParams*> out;
  for (const auto& owned : m_params) out.push_back(owned.get());
  return out;
}

void TYXEffect::removeParams(TYXEffectParams* params) {
  for (auto it = m_params.begin(); it != m_params.end(); ++it) {
    if (it->get() == params) {
      // Erasing destroys the set, so the caller's pointer and any copy from copyParams dangle
      // afterwards.
      m_params.erase(it);
      return;
    }
  }
}
