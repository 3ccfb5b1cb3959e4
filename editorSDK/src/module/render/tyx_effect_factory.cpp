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
#include "module/render/filters/pool/tyx_pool_colour_split.h"
#include "module/render/filters/pool/tyx_pool_distortion.h"
#include "module/render/filters/pool/tyx_pool_lookup_tv.h"
#include "module/render/filters/pool/tyx_pool_particles.h"
#include "module/render/filters/pool/tyx_pool_split_screen.h"
#include "module/render/filters/pool/tyx_pool_zoom_shake.h"
#include "module/render/filters/tyx_base_filter.h"
#include "module/render/filters/tyx_filters.h"
#include "module/tyx_editor.h"

#define RENDER_LOG(level, ...) \
  TYX_LOG(level, formatModuleLog("Render", "preProcessEffect", __VA_ARGS__))

namespace {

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

// Lookup order matters: the first equal name wins. An effect class that is
// built gets its maker here, and only here.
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
    {"attachment_align", makeEffect<EffectPoolStream::attachment_align>},
    {"layer_adjust", makeEffect<ZrImageQualityStream::layer_adjust>},
    {"film_grain", makeEffect<ZrImageQualityStream::film_grain>},
    {"sharpen", makeEffect<ZrImageQualityStream::sharpen>},
    {"effect_particle_snow", makeEffect<EffectPoolStream::SnowEffect>},
    {"effect_waterwave", makeEffect<EffectPoolStream::WaterWave_Effect>},
    {"effect_firework", makeEffect<EffectPoolStream::FireWork_Effect>},
    {"effect_neon", makeEffect<EffectPoolStream::Neon_Effect>},
    {"effect_flash", makeEffect<EffectPoolStream::Flash_Effect>},
    {"filter_interstellar", makeEffect<EffectPoolStream::Interstellar_Effect>},
    {"effect_convex", makeEffect<EffectPoolStream::Convex_Effect>},
    {"effect_scanv", makeEffect<EffectPoolStream::Scanv_Effect>},
    {"effect_swirl", makeEffect<EffectPoolStream::Swirl_Effect>},
    {"effect_wave", makeEffect<EffectPoolStream::Wave_Effect>},
    {"effect_glitch", makeEffect<EffectPoolStream::Glitch_Effect>},
    {"effect_rgb", makeEffect<EffectPoolStream::Rgb_Effect>},
    {"effect_rgb2", makeEffect<EffectPoolStream::Rgb2_Effect>},
    {"effect_soul", makeEffect<EffectPoolStream::Soul_Effect>},
    {"effect_noise", makeEffect<EffectPoolStream::Noise_Effect>},
    {"effect_tv", makeEffect<EffectPoolStream::Tv_Effect>},
    {"effect_shake", makeEffect<EffectPoolStream::Shake_Effect>},
    {"waviness_chromatic_aberration", makeEffect<EffectPoolStream::Waviness_chromatic_aberration_Effect>},
    {"dryup", makeEffect<EffectPoolStream::Dry_up_Effect>},
    {"brightedge", makeEffect<EffectPoolStream::Bright_edge_Effect>},
    {"eglow", makeEffect<EffectPoolStream::Eglow_Effect>},
    {"coolrotation", makeEffect<EffectPoolStream::Cool_rotation_Effect>},
    {"filmmagic", makeEffect<EffectPoolStream::Film_magic_Effect>},
    {"multiscreen", makeEffect<EffectPoolStream::Multi_screen_Effect>},
    {"soulswing", makeEffect<EffectPoolStream::Soul_swing_Effect>},
    {"stretch", makeEffect<EffectPoolStream::Stretch_Effect>},
    {"virtualmirror", makeEffect<EffectPoolStream::Virtual_mirror_Effect>},
    {"falshwhite", makeEffect<EffectPoolStream::Flash_white_Effect>},
    {"splitscreenhor1x2", makeEffect<EffectPoolStream::SplitHor_1x2_Effect>},
    {"splitscreenver2x1", makeEffect<EffectPoolStream::SplitVer_2x1_Effect>},
    {"splitscreenhorgray1x3", makeEffect<EffectPoolStream::SplitScreenHorGray1x3_Effect>},
    {"splitscreenvergray3x1", makeEffect<EffectPoolStream::SplitScreenVerGray3x1_Effect>},
    {"splitscreenver3x1", makeEffect<EffectPoolStream::SplitScreenVer3x1_Effect>},
    {"splitscreenhor1x3", makeEffect<EffectPoolStream::SplitScreenHor1x3_Effect>},
    {"splitscreen2x2", makeEffect<EffectPoolStream::SplitScreen2x2_Effect>},
    {"splitscreen3x3", makeEffect<EffectPoolStream::SplitScreen3x3_Effect>},
    {"splitscreen4x4", makeEffect<EffectPoolStream::SplitScreen4x4_Effect>},
    {"splitscreen2x3", makeEffect<EffectPoolStream::SplitScreen2x3_Effect>},
    {"effect_spurt", makeEffect<EffectPoolStream::Spurt_Effect>},
    {"become_clear", makeEffect<EffectPoolStream::Become_clear_Effect>},
    {"photo_frame", makeEffect<EffectPoolStream::Photo_frame_Effect>},
    {"printing_paper", makeEffect<EffectPoolStream::Printing_paper_Effect>},
    {"film", makeEffect<EffectPoolStream::Film_Effect>},
    {"distorted_tv", makeEffect<EffectPoolStream::Distorted_tv_Effect>},
    {"coldberg_tv", makeEffect<EffectPoolStream::Coldberg_tv_Effect>},
    {"color_diff_vhs", makeEffect<EffectPoolStream::VHS_Effect>},
    {"qiangruihua", makeEffect<EffectPoolStream::Qiangruihua_Effect>},
    {"sechaguzhang", makeEffect<EffectPoolStream::Sechaguzhang_Effect>},
    {"90s", makeEffect<EffectPoolStream::S90_Effect>},
    {"luxiangdai", makeEffect<EffectPoolStream::luxiangdai_Effect>},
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
  if (count != nullptr) *count = sizeof(kEffectFactory) / sizeof(kEffectFactory[0]);
  return kEffectFactory;
}

TYXBaseFilter* createFilterWithName(const char* name) {
  if (name == nullptr) return nullptr;
  for (const TYXEffectFactoryEntry& entry : kEffectFactory) {
    if (std::strcmp(entry.name, name) == 0) return entry.make != nullptr ? entry.make() : nullptr;
  }
  return nullptr;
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
  if (refs.empty()) return;
  const std::vector<TYXBaseFilter*> filters = stack->getFilters();
  for (const TYXEffectRef& ref : refs) {
    TYXEffect* effect = editor->findEffect(ref.effectId);
    if (effect == nullptr) {
      RENDER_LOG(3, "effect[%d] not exist", ref.effectId);
      continue;
    }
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
      filter->setId(ref.effectId);
      stack->addFilter(filter);
      RENDER_LOG(1, "add filter time[%d] filter[%p] filterId[%d]", time, static_cast<void*>(filter),
                 filter->getId());
    }
    filter->setPlayTimeData(time, ref.startTime, ref.endTime);
    if (clipFrame != nullptr && filter->isJsonAnima()) {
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
  for (TYXEffectParams* set : effect->copyParams()) {
    if (set == nullptr) continue;
    if (set->time == -1) fallback = set;
    if (set->time <= time) {
      current = set;
    } else {
      next = set;
    }
    if (current != nullptr && next != nullptr) break;
  }
  if (next == nullptr) next = fallback;
  const int nextValue = next != nullptr ? next->value : 0;
  filter->processParams(current, next, 1.0f, nextValue);
}
