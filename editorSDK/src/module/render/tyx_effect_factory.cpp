/*
 * Turns effect names into filters and brings a filter stack in line with the effects a frame
 * refers to. preProcessEffect first drops filters whose id is no longer referenced, then finds or
 * creates a filter for the references that remain, sets its times and rectangle, and ends with
 * applyEffectKeyframes. The filter's id, set equal to the effect's id, is what ties the two
 * together from one call to the next.
 */
#include "module/render/tyx_effect_factory.h"

#include <algorithm>
#include <cstring>
#include <list>

#include "api/tyx_effect.h"
#include "helper/tyx_logger.h"
#include "module/render/filters/anima/tyx_file_anima_filter.h"
#include "module/render/filters/effects/tyx_imagequality_filter.h"
#include "module/render/filters/effects/tyx_ken_burns_filter.h"
#include "module/render/filters/effects/tyx_mask_filter.h"
#include "module/render/filters/effects/tyx_pixelation_filter.h"
#include "module/render/filters/pool/tyx_effect_pool.h"
#include "module/render/filters/tyx_base_filter.h"
#include "module/render/filters/tyx_filters.h"
#include "module/tyx_editor.h"

#define RENDER_LOG(level, ...) \
  TYX_LOG(level, formatModuleLog("Render", "preProcessEffect", __VA_ARGS__))

namespace {

// Gives each effect class a plain function that fits the table's make pointer, since a
// constructor's address cannot be taken.
template <class Effect>
TYXBaseFilter* makeEffect() {
  return new Effect();
}

// "test_xx": the mask effect with its test preset.
TYXBaseFilter* makeTestMask() {
  auto* mask = new ZrMaskStream::MaskEffect();
  mask->testParameter();
  return mask;
}

// The effects outside the stylised pool, in lookup order: the first equal
// name wins. The pool's members are found by the pool's own rows, after
// these (no name is in both).
const TYXEffectFactoryEntry kEffectFactory[] = {
    {"test_xx", makeTestMask},
    {"animation_throw_in", makeEffect<ZrFileAnimaStream::animation_throw_in>},
    {"animation_zoom_in", makeEffect<ZrFileAnimaStream::animation_zoom_in>},
    {"animation_throw_in_zoom_out", makeEffect<ZrFileAnimaStream::animation_throw_in_zoom_out>},
    {"animation_zoom_in_throw_out", makeEffect<ZrFileAnimaStream::animation_zoom_in_throw_out>},
    {"animation_mirror_rotate", makeEffect<ZrFileAnimaStream::animation_mirror_rotate>},
    {"animation_windows_shade", makeEffect<ZrFileAnimaStream::animation_windows_shade>},
    {"animation_swirl_out", makeEffect<ZrFileAnimaStream::animation_swirl_out>},
    {"animation_exit_out", makeEffect<ZrFileAnimaStream::animation_exit_out>},
    {"color_filter_small", makeEffect<ZrImageQualityStream::color_filter_small>},
    {"mask_effect", makeEffect<ZrMaskStream::MaskEffect>},
    {"pic_shadow_mask_effect", makeEffect<ZrMaskStream::PicShadowMaskEffect>},
    {"ken_burns", makeEffect<ZrKenBurnsStream::KenBurnsEffect>},
    {"pixelation", makeEffect<ZrPixelationStream::pixelation>},
    {"layer_adjust", makeEffect<ZrImageQualityStream::layer_adjust>},
    {"film_grain", makeEffect<ZrImageQualityStream::film_grain>},
    {"sharpen", makeEffect<ZrImageQualityStream::sharpen>},
};

bool referenced(const std::vector<TYXEffectRef>& refs, int32_t id) {
  return std::any_of(refs.begin(), refs.end(),
                     [id](const TYXEffectRef& r) { return r.effectId == id; });
}

TYXBaseFilter* findById(const std::vector<TYXBaseFilter*>& filters, int32_t id) {
  for (TYXBaseFilter* f : filters) {
    if (f->getId() == id) return f;
  }
  return nullptr;
}

}  // namespace

const TYXEffectFactoryEntry* effectFactoryTable(size_t* count) {
  // The array has static storage, so the returned pointer stays valid and is not to be freed; a
  // null count just skips the length.
  if (count != nullptr) *count = sizeof(kEffectFactory) / sizeof(kEffectFactory[0]);
  return kEffectFactory;
}

TYXBaseFilter* createFilterWithName(const char* name) {
  if (name == nullptr) return nullptr;
  for (const TYXEffectFactoryEntry& entry : kEffectFactory) {
    // The whole name must match, case included. A matching entry without a maker ends the search
    // with null and does not go on to the pool.
    if (std::strcmp(entry.name, name) == 0) return entry.make != nullptr ? entry.make() : nullptr;
  }
  return EffectPoolStream::createPoolEffect(name);
}

void preProcessEffect(TYXEditor* editor, const std::vector<TYXEffectRef>& refs,
                      TYXFilterStack* stack, int32_t time, TYXClipFrame* clipFrame) {
  if (editor == nullptr || stack == nullptr) return;
  for (TYXBaseFilter* filter : stack->getFilters()) {
    if (referenced(refs, filter->getId())) continue;
    RENDER_LOG(1, "remove filter time[%d] filter[%p] filterId[%d]", time,
               static_cast<void*>(filter), filter->getId());
    stack->removeFilter(filter);
  }
  // Checked after the removals, so an empty list still clears out the old filters.
  if (refs.empty()) return;
  // Copied after the removals, so the lookup below does not return a filter just removed.
  const std::vector<TYXBaseFilter*> filters = stack->getFilters();
  for (const TYXEffectRef& ref : refs) {
    TYXEffect* effect = editor->findEffect(ref.effectId);
    if (effect == nullptr) {
      RENDER_LOG(3, "effect[%d] not exist", ref.effectId);
      continue;
    }
    // Kind 2 gets no filter and no parameters from this loop.
    if (effect->getKind() == 2) continue;
    TYXBaseFilter* filter = findById(filters, ref.effectId);
    if (filter != nullptr) {
      RENDER_LOG(1, "update filter time[%d] filter[%p] filterId[%d]", time,
                 static_cast<void*>(filter), filter->getId());
    } else {
      RENDER_LOG(1, "create effect[%d] filter", ref.effectId);
      const char* name = effect->getName();
      if (name == nullptr || name[0] == '\0') continue;
      TYX_LOG(1, formatModuleLog("Filter", "createFilterWithName",
                                 "createFilterWithName2-name\xEF\xBC\x9A%s", name));
      filter = createFilterWithName(name);
      if (filter == nullptr) {
        TYX_LOG(4, formatModuleLog("Filter", "createFilterWithName",
                                   "createFilterWithName-name:%s no find", name));
        continue;
      }
      // The id must be in place before the next call, which uses it to find this filter again or
      // to remove it.
      filter->setId(ref.effectId);
      stack->addFilter(filter);
      RENDER_LOG(1, "add filter time[%d] filter[%p] filterId[%d]", time, static_cast<void*>(filter),
                 filter->getId());
    }
    filter->setPlayTimeData(time, ref.startTime, ref.endTime);
    if (clipFrame != nullptr && filter->isJsonAnima()) {
      // This flag changes the rectangle branch below for this filter and for later references in
      // the same list, but not for earlier ones, so the order of refs matters.
      clipFrame->hasJsonAnima = true;
      filter->setRenderRectInfo(clipFrame->renderRect[0], clipFrame->renderRect[1],
                                clipFrame->renderRect[2], clipFrame->renderRect[3],
                                clipFrame->renderRotation);
      filter->setBgColor(clipFrame->bgColor[0], clipFrame->bgColor[1], clipFrame->bgColor[2],
                         clipFrame->bgColor[3]);
      filter->setBgType(clipFrame->bgType);
    }
    if (clipFrame != nullptr && filter->needRectInfo()) {
      if (clipFrame->hasJsonAnima) {
        float w = clipFrame->renderRect[2];
        float h = clipFrame->renderRect[3];
        // Divides both sides by the larger one, which keeps the proportions: 1.5 x 0.75 becomes 1
        // x 0.5, while 0.8 x 0.6 stays as it is.
        if (w > 1.0f || h > 1.0f) {
          const float larger = std::max(w, h);
          w /= larger;
          h /= larger;
        }
        filter->setRenderRectInfo(0.5f, 0.5f, w, h, 0.0f);
      } else {
        filter->setRenderRectInfo(clipFrame->renderRect[0], clipFrame->renderRect[1],
                                  clipFrame->renderRect[2], clipFrame->renderRect[3],
                                  clipFrame->renderRotation);
      }
    }
    applyEffectKeyframes(time, effect, filter);
  }
}

void applyEffectKeyframes(int32_t time, TYXEffect* effect, TYXBaseFilter* filter) {
  if (effect == nullptr || filter == nullptr) return;
  TYXEffectParams* current = nullptr;
  TYXEffectParams* next = nullptr;
  TYXEffectParams* fallback = nullptr;
  // Relies on the sets coming in ascending time, since it stops at the first later set once an
  // earlier one is known. With sets at 0, 1000 and 2000 and time 1500, current is the set at 1000
  // and next the one at 2000.
  for (TYXEffectParams* set : effect->copyParams()) {
    if (set == nullptr) continue;
    // A set stamped -1 also counts as at or before any time from 0 on, so a lone one becomes both
    // current and next.
    if (set->time == -1) fallback = set;
    if (set->time <= time) {
      current = set;
    } else {
      next = set;
    }
    if (current != nullptr && next != nullptr) break;
  }
  if (next == nullptr) next = fallback;
  // With no later set and no default, next stays null and the value passed is 0.
  const int nextValue = next != nullptr ? next->value : 0;
  filter->processParams(current, next, 1.0f, nextValue);
}
