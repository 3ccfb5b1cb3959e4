// Effects and transitions of the timeline: sticker effects and their frame
// pictures, clip animations, colour adjustment, picture-in-picture blends,
// audio envelopes and the video transitions of the main track.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/tyx_clip.h"
#include "api/tyx_effect.h"
#include "api/tyx_timeline.h"
#include "api/tyx_track.h"
#include "helper/tyx_logger.h"
#include "helper/tyx_saturate.h"
#include "module/tyx_tools.h"
#include "tyxConsumer/tyxConsumer.h"
#include "tyxProjectjson/tyx_project_json.h"

namespace {

constexpr int32_t kVideoFilter = 0;
constexpr int32_t kAudioEnvelope = 1;
constexpr int32_t kMix = 2;
// Fade times of audio count in steps of this many milliseconds.
constexpr int32_t kFadeStepMs = 40;
// Transitions shorter than this (half of the shorter clip) are left out.
constexpr int32_t kMinTransitionHalf = 200;

using ParamList = std::vector<std::pair<std::string, std::string>>;

std::string fixed6(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%f", value);
  return text;
}

// A new effect with one parameter set; the caller adds it and deletes it
// when the add fails.
std::unique_ptr<TYXEffect> makeEffect(TYXTimeline* timeline, const std::string& name, int32_t kind,
                                      int32_t start, int32_t end, const ParamList& params,
                                      bool withParams = true) {
  std::unique_ptr<TYXEffect> effect(new TYXEffect(timeline, name.c_str()));
  effect->setKind(kind);
  effect->setTimeRange(start, end);
  if (withParams) {
    TYXEffectParams* set = new TYXEffectParams();
    for (const auto& param : params) set->setParam(param.first.c_str(), param.second.c_str());
    effect->addParams(set);
  }
  return effect;
}

// Hands the effect to `add`; 0 leaves it with its new owner.
template <typename Add>
int32_t addOwned(std::unique_ptr<TYXEffect> effect, Add add) {
  const int32_t result = add(effect.get());
  if (result == 0) effect.release();
  return result;
}

}  // namespace

void TyxConsumer::addStickerEffects(TYXSequenceTrack* track, std::list<TyxStickerItem>& stickers) {
  if (track == nullptr || track->trackType() != 0) return;
  for (TyxStickerItem& sticker : stickers) {
    if (!addSticker(track, sticker)) TYX_LOG(4, "add effect failed.");
  }
}

bool TyxConsumer::addSticker(TYXSequenceTrack* track, TyxStickerItem& sticker) {
  int32_t start = sticker.timelineStart;
  int32_t end = sticker.timelineEnd;
  track->clipPosition(nullptr, &start, &end);
  sticker.timelineStart = start;
  sticker.timelineEnd = end;
  if (project->header.legacyVersion == 1) end = std::min(end, track->timelineDuration());
  const int32_t content = track->contentDuration();
  if (start >= content) {
    TYX_LOG(1, "drop effect and add black clip.");
    extendMainTrack(end);
    return true;
  }
  extendMainTrack(end);
  if (content < end) end = content;

  const std::shared_ptr<TyxFrameEffect>& frame = sticker.frameEffect;
  if (frame && !frame->playItems.empty()) {
    for (const TyxEffectPlayItem& play : frame->playItems) {
      if (play.item < 0 || play.filterName.empty()) continue;
      std::unique_ptr<TYXEffect> effect = makeEffect(timeline.get(), play.filterName, kVideoFilter,
                                                     start, end, {{"intensity", "1"}});
      if (addOwned(std::move(effect), [&](TYXEffect* e) { return track->addEffect(e); }) != 0) {
        TYX_LOG(4, "Track addEffect failed");
      }
    }
    addFrameEffectPictures(sticker, start, end);
    return true;
  }
  if (frame && !frame->effectItems.empty()) {
    addFrameEffectPictures(sticker, start, end);
    return true;
  }
  return addSingleStickerEffect(track, sticker, start, end);
}

bool TyxConsumer::addSingleStickerEffect(TYXSequenceTrack* track, const TyxStickerItem& sticker,
                                         int32_t start, int32_t end) {
  // An effect without a name has nothing to draw and no valid id.
  if (sticker.effectName.empty()) {
    TYX_LOG(4, formatLog("effect without name skipped: %s", sticker.stickerName.c_str()));
    return true;
  }
  ParamList params;
  bool withParams = true;
  if (sticker.stickerName == "EffectSticker") {
    if (sticker.frameEffect && sticker.frameEffect->intensity > 0) {
      params.emplace_back("intensity", fixed6(sticker.frameEffect->intensity));
    }
    if (!sticker.specialImage.empty()) params.emplace_back("lut_map", sticker.specialImage);
  } else if (sticker.stickerName == "MosaicSticker") {
    const ProjectClip& d = sticker.detail;
    const double left = d.centerX - d.clipWidth * 0.5;
    const double top = d.centerY - 0.5 * d.clipHeight;
    params.emplace_back("left", fixed6(left));
    params.emplace_back("right", fixed6(left + d.clipWidth));
    params.emplace_back("top", fixed6(top));
    params.emplace_back("bottom", fixed6(top + d.clipHeight));
  } else {
    withParams = false;
  }
  std::unique_ptr<TYXEffect> effect =
      makeEffect(timeline.get(), sticker.effectName, kVideoFilter, start, end, params, withParams);
  if (addOwned(std::move(effect), [&](TYXEffect* e) { return track->addEffect(e); }) != 0) {
    TYX_LOG(4, "Track addEffect failed");
    return false;
  }
  return true;
}

void TyxConsumer::addFrameEffectPictures(const TyxStickerItem& sticker, int32_t start,
                                         int32_t end) {
  const int32_t length = saturatedSub(end, start);
  for (const TyxEffectItem& original : sticker.frameEffect->effectItems) {
    const TyxEffectItem picture = original;
    if (picture.item < 0 || picture.mediaPath.empty() || picture.alignName.empty()) continue;

    TYXOverlayTrack* track = new TYXOverlayTrack();
    track->setTimeline(timeline.get());
    track->setType(0);
    std::unique_ptr<TYXOverlayTrack> unplaced;
    if (timeline->addTrack(track) != 0) {
      TYX_LOG(4, "timeline appendTrack failed");
      unplaced.reset(track);
    }

    TYXClip* clip = new TYXClip(timeline.get());
    clip->setPath(picture.mediaPath.c_str(), 0);
    const std::unique_ptr<TYXFileInfo> info(getFileInfo(picture.mediaPath.c_str()));
    // Without media facts the picture plays over the whole sticker.
    const int32_t out = info ? std::min(length, info->duration) : length;
    clip->setInOut(0, out);
    clip->setLoop(1, length);
    // The insert places the clip at its own insert time.
    clip->setInsertTime(start);
    std::unique_ptr<TYXClip> clipUnplaced;
    if (track->insertClipAtTime(clip, start) != 0) {
      TYX_LOG(4, formatLog("Track addClip failed. filePath:%s",
                           clip->getPath() ? clip->getPath() : ""));
      clipUnplaced.reset(clip);
    }

    TYXRenderInfo* layer = new TYXRenderInfo();
    if (picture.clipHeight >= 0 && picture.clipWidth >= 0) {
      layer->renderRect[0] = 0.5f;
      layer->renderRect[1] = 0.5f;
      layer->renderRect[2] = static_cast<float>(picture.clipWidth);
      layer->renderRect[3] = static_cast<float>(picture.clipHeight);
    }
    if (clip->setRenderInfo(layer) != 0) TYX_LOG(4, "clip add renderInfo failed");

    std::unique_ptr<TYXEffect> mix =
        makeEffect(timeline.get(), "mix", kMix, start, end,
                   {{"intensity", picture.blendIntensity}, {"mixType", picture.blendType}});
    if (addOwned(std::move(mix), [&](TYXEffect* e) { return track->addEffect(e); }) != 0) {
      TYX_LOG(4, "Track addEffect failed");
    }
  }
}

void TyxConsumer::addClipAnimation(TYXClip* clip, const TyxClipItem& item, bool mainClip) {
  const ProjectClip& d = item.detail;
  if (d.animJsonSrc.empty() || d.animFilterName.empty()) return;
  const int32_t length =
      mainClip ? saturatedSub(item.sourceOut, item.sourceIn)
               : saturatedSub(item.timelineEnd, item.timelineStart);
  const double window = d.animTime * 1000;
  int32_t start = 0;
  int32_t end = saturatedFromDouble(window);
  if (d.animType == "exit") {
    start = saturatedFromDouble(length - window);
    end = length;
  }
  std::unique_ptr<TYXEffect> effect =
      makeEffect(timeline.get(), d.animFilterName, kVideoFilter, start, end,
                 {{"json_path", d.animJsonSrc}, {"update", "true"}});
  if (addOwned(std::move(effect), [&](TYXEffect* e) { return clip->addEffect(e); }) != 0) {
    TYX_LOG(4, "Clip add animation Effect failed");
  }
}

void TyxConsumer::addColourAdjustment(TYXClip* clip, const TyxClipItem& item) {
  const ProjectClip& d = item.detail;
  if (!d.frameAdjustExist || !d.frameAdjust) return;
  const TyxFrameAdjust& a = *d.frameAdjust;
  const int32_t length = saturatedSub(item.sourceOut, item.sourceIn);
  const ParamList params = {
      {"brightness", fixed6(a.brightness * 10)},
      {"contrast", fixed6(a.contrast * 10)},
      {"exposure", fixed6(a.exposure * 20)},
      {"offset", fixed6(a.offset * 10)},
      {"saturation", fixed6(a.saturation * 10)},
      {"vibrance", fixed6(a.vibrance * 20)},
      {"temperature", fixed6(a.temperature * 10)},
      {"hue", fixed6(a.hue * 36)},
      {"tint", fixed6(a.tint * 6)},
      {"dispersion", fixed6(a.dispersion * 10)},
      {"vignette", fixed6(a.vignette * 10)},
      {"fade", fixed6(a.fade * 10)},
      {"highlight", fixed6(a.highlight * 5)},
      {"shadow", fixed6(a.shadow * 4.9)},
  };
  std::unique_ptr<TYXEffect> effect = makeEffect(timeline.get(), "layer_adjust", kVideoFilter,
                                                 saturatedSub(length, d.fadeOutTime), length, params);
  if (addOwned(std::move(effect), [&](TYXEffect* e) { return clip->addEffect(e); }) != 0) {
    TYX_LOG(4, "Clip addEffect failed");
  }
}

void TyxConsumer::addPipBlend(TYXTrack* track, TyxClipItem& item) {
  const int32_t combine = item.detail.layerCombine;
  const int32_t intensity = item.detail.layerIntensity;
  if (combine == 0 && intensity == 100) return;
  const float share = static_cast<float>(intensity) / 100.0f;
  if (combine == 0 && item.baseLayer) item.baseLayer->stickerValue = share;
  std::unique_ptr<TYXEffect> mix =
      makeEffect(timeline.get(), "mix", kMix, 0, track->timelineDuration(),
                 {{"intensity", fixed6(share)}, {"mixType", std::to_string(combine)}});
  // A blend the track refuses leaves the picture unblended.
  addOwned(std::move(mix), [&](TYXEffect* e) { return track->addEffect(e); });
}

void TyxConsumer::addAudioEnvelopes(TYXClip* clip, const TyxClipItem& item) {
  const ProjectClip& d = item.detail;
  const int32_t length = saturatedSub(item.sourceOut, item.sourceIn);
  auto addEnvelope = [&](int32_t start, int32_t end, const char* transfer) {
    std::unique_ptr<TYXEffect> effect = makeEffect(
        timeline.get(), "audio", kAudioEnvelope, start, end,
        {{"gainMax", "100"}, {"gainMin", "0"}, {"transferType", transfer}, {"curveType", "0"}});
    if (addOwned(std::move(effect), [&](TYXEffect* e) { return clip->addEffect(e); }) != 0) {
      TYX_LOG(4, "Clip addEffect failed");
    }
  };
  if (d.fadeInTime > 0) addEnvelope(0, saturatedMul(d.fadeInTime, kFadeStepMs), "1");
  if (d.fadeOutTime > 0) {
    addEnvelope(saturatedSub(length, saturatedMul(d.fadeOutTime, kFadeStepMs)), length, "2");
  }
}

int32_t TyxConsumer::addMainTransition(TYXSequenceTrack* track, TYXClip* clip,
                                       const TyxClipItem& item) {
  const ProjectClip& d = item.detail;
  if (item.index <= 0 || d.cutToType < 0 || d.cutToTime <= 0) return 0;
  const int32_t at = track->clipIndex(clip);
  if (at <= 0) return -1000;
  TYXClip* previous = track->clipAt(at - 1);
  if (previous == nullptr) return -1000;
  const int32_t half = std::min(clip->getDuration() / 2, previous->getDuration() / 2);
  if (half <= kMinTransitionHalf) return 0;
  const int32_t result = track->addVideoTransition(at, std::min(half, d.cutToTime), d.cutToType, 0);
  if (result != 0) TYX_LOG(4, "Clip add Transition failed");
  return result;
}
