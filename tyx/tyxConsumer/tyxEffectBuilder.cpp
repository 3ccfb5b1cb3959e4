/*
 * Turns clip and sticker records into editor effects. The builders work out a time range and a
 * list of text parameters, then leave the assembly to makeEffect, which sets kind and range and
 * attaches the parameters. They keep no state and add nothing to a track or clip, so an effect
 * that the caller drops is simply deleted. The animation and colour builders return null when the
 * item asks for no such effect, so their results need a test before use.
 */
#include "tyxConsumer/tyxEffectBuilder.h"

#include <cstdio>

#include "api/tyx_effect.h"
#include "helper/tyx_saturate.h"

// Gives six decimals, so 0.5 becomes "0.500000". Text beyond 63 characters is cut to fit the
// buffer.
std::string fixedText(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%f", value);
  return text;
}

std::unique_ptr<TYXEffect> makeEffect(TYXTimeline* timeline, const std::string& name, int32_t kind,
                                      int32_t start, int32_t end, const TyxParamList& params,
                                      bool withParams) {
  auto effect = std::make_unique<TYXEffect>(timeline, name.c_str());
  effect->setKind(kind);
  effect->setTimeRange(start, end);
  // An empty list still attaches an empty parameter set; only `withParams` false leaves the effect
  // without one.
  if (withParams) {
    auto set = std::make_unique<TYXEffectParams>();
    for (const auto& param : params) set->setParam(param.first.c_str(), param.second.c_str());
    // The effect takes the set over here, so it must not be deleted or kept by this function.
    effect->addParams(set.release());
  }
  return effect;
}

std::unique_ptr<TYXEffect> stickerEffect(TYXTimeline* timeline, const TyxStickerItem& sticker,
                                         int32_t start, int32_t end) {
  TyxParamList params;
  bool withParams = true;
  if (sticker.stickerName == "EffectSticker") {
    // An intensity of 0 or less is left out instead of being written as "0.000000".
    if (sticker.frameEffect && sticker.frameEffect->intensity > 0) {
      params.emplace_back("intensity", fixedText(sticker.frameEffect->intensity));
    }
    if (!sticker.specialImage.empty()) params.emplace_back("lut_map", sticker.specialImage);
  } else if (sticker.stickerName == "MosaicSticker") {
    const ProjectClip& d = sticker.detail;
    // The record holds centre and size, while the effect takes edges. With centerX 0.5 and
    // clipWidth 0.2, left is 0.4 and right 0.6.
    const double left = d.centerX - d.clipWidth * 0.5;
    const double top = d.centerY - 0.5 * d.clipHeight;
    params.emplace_back("left", fixedText(left));
    params.emplace_back("right", fixedText(left + d.clipWidth));
    params.emplace_back("top", fixedText(top));
    params.emplace_back("bottom", fixedText(top + d.clipHeight));
  } else {
    // Other sticker names get no parameter set at all, unlike an "EffectSticker" with nothing to
    // set, which gets an empty one.
    withParams = false;
  }
  return makeEffect(timeline, sticker.effectName, kTyxVideoFilter, start, end, params, withParams);
}

std::unique_ptr<TYXEffect> playItemEffect(TYXTimeline* timeline, const TyxEffectPlayItem& play,
                                          int32_t start, int32_t end) {
  return makeEffect(timeline, play.filterName, kTyxVideoFilter, start, end, {{"intensity", "1"}});
}

std::unique_ptr<TYXEffect> framePictureBlend(TYXTimeline* timeline, const TyxEffectItem& picture,
                                             int32_t start, int32_t end) {
  return makeEffect(timeline, "mix", kTyxMix, start, end,
                    {{"intensity", picture.blendIntensity}, {"mixType", picture.blendType}});
}

std::unique_ptr<TYXEffect> clipAnimationEffect(TYXTimeline* timeline, const TyxClipItem& item,
                                               bool mainClip) {
  const ProjectClip& d = item.detail;
  // Both the JSON source and the filter name are needed; either one missing means no animation.
  if (d.animJsonSrc.empty() || d.animFilterName.empty()) return nullptr;
  const int32_t length = mainClip ? saturatedSub(item.sourceOut, item.sourceIn)
                                  : saturatedSub(item.timelineEnd, item.timelineStart);
  // animTime is scaled by 1000 to match the clip's times. An animTime of 0.5 covers 0 to 500, or
  // 2500 to 3000 for "exit" on a clip of length 3000.
  const double window = d.animTime * 1000;
  int32_t start = 0;
  int32_t end = saturatedFromDouble(window);
  if (d.animType == "exit") {
    start = saturatedFromDouble(length - window);
    end = length;
  }
  return makeEffect(timeline, d.animFilterName, kTyxVideoFilter, start, end,
                    {{"json_path", d.animJsonSrc}, {"update", "true"}});
}

std::unique_ptr<TYXEffect> colourAdjustmentEffect(TYXTimeline* timeline, const TyxClipItem& item) {
  const ProjectClip& d = item.detail;
  // The flag and the record must both be present, since the record is dereferenced next.
  if (!d.frameAdjustExist || !d.frameAdjust) return nullptr;
  const TyxFrameAdjust& a = *d.frameAdjust;
  const int32_t length = saturatedSub(item.sourceOut, item.sourceIn);
  // Each value is scaled by its own factor before it becomes text: a brightness of 0.5 is passed
  // as "5.000000", an exposure of 0.5 as "10.000000".
  const TyxParamList params = {
      {"brightness", fixedText(a.brightness * 10)},
      {"contrast", fixedText(a.contrast * 10)},
      {"exposure", fixedText(a.exposure * 20)},
      {"offset", fixedText(a.offset * 10)},
      {"saturation", fixedText(a.saturation * 10)},
      {"vibrance", fixedText(a.vibrance * 20)},
      {"temperature", fixedText(a.temperature * 10)},
      {"hue", fixedText(a.hue * 36)},
      {"tint", fixedText(a.tint * 6)},
      {"dispersion", fixedText(a.dispersion * 10)},
      {"vignette", fixedText(a.vignette * 10)},
      {"fade", fixedText(a.fade * 10)},
      {"highlight", fixedText(a.highlight * 5)},
      {"shadow", fixedText(a.shadow * 4.9)},
  };
  return makeEffect(timeline, "layer_adjust", kTyxVideoFilter, saturatedSub(length, d.fadeOutTime),
                    length, params);
}

std::unique_ptr<TYXEffect> pipBlendEffect(TYXTimeline* timeline, int32_t combine, float share,
                                          int32_t length) {
  // The two numbers travel as text in different forms: a share of 0.5 becomes "0.500000", while
  // type 3 stays "3".
  return makeEffect(timeline, "mix", kTyxMix, 0, length,
                    {{"intensity", fixedText(share)}, {"mixType", std::to_string(combine)}});
}

std::unique_ptr<TYXEffect> audioEnvelopeEffect(TYXTimeline* timeline, int32_t start, int32_t end,
                                               const char* transfer) {
  // Only transferType differs between the two fades; gain limits and curve are fixed.
  return makeEffect(
      timeline, "audio", kTyxAudioEnvelope, start, end,
      {{"gainMax", "100"}, {"gainMin", "0"}, {"transferType", transfer}, {"curveType", "0"}});
}
