// Effects of the timeline made from a clip's or a sticker's record. Each
// builder returns a new effect that the caller hands to a clip or track;
// the effect stays the caller's until that add succeeds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "defs/tyx_project_defs.h"

class TYXEffect;
class TYXTimeline;

using TyxParamList = std::vector<std::pair<std::string, std::string>>;

// Effect kinds of the editor.
constexpr int32_t kTyxVideoFilter = 0;
constexpr int32_t kTyxAudioEnvelope = 1;
constexpr int32_t kTyxMix = 2;

// "%f" of `value`, the form the effects read their numbers in.
std::string fixedText(double value);

// An effect of `name` and `kind` over [start, end] with one parameter set
// (none when `withParams` is false).
std::unique_ptr<TYXEffect> makeEffect(TYXTimeline* timeline, const std::string& name, int32_t kind,
                                      int32_t start, int32_t end, const TyxParamList& params,
                                      bool withParams = true);

// The single effect of an effect or mosaic sticker over [start, end]; the
// sticker has an effect name.
std::unique_ptr<TYXEffect> stickerEffect(TYXTimeline* timeline, const TyxStickerItem& sticker,
                                         int32_t start, int32_t end);

// A frame effect's filter at full intensity over [start, end].
std::unique_ptr<TYXEffect> playItemEffect(TYXTimeline* timeline, const TyxEffectPlayItem& play,
                                          int32_t start, int32_t end);

// A blend of a frame effect's picture over [start, end].
std::unique_ptr<TYXEffect> framePictureBlend(TYXTimeline* timeline, const TyxEffectItem& picture,
                                             int32_t start, int32_t end);

// The clip's animation, at its start (or its end for "exit"); null when the
// item has none. A main clip measures its length in the source.
std::unique_ptr<TYXEffect> clipAnimationEffect(TYXTimeline* timeline, const TyxClipItem& item,
                                               bool mainClip);

// The clip's colour adjustment over its fade-out; null when it has none.
std::unique_ptr<TYXEffect> colourAdjustmentEffect(TYXTimeline* timeline, const TyxClipItem& item);

// A picture-in-picture blend over [0, length] at `share` (0..1) of type
// `combine`.
std::unique_ptr<TYXEffect> pipBlendEffect(TYXTimeline* timeline, int32_t combine, float share,
                                          int32_t length);

// An audio gain envelope over [start, end]; `transfer` "1" fades in, "2" out.
std::unique_ptr<TYXEffect> audioEnvelopeEffect(TYXTimeline* timeline, int32_t start, int32_t end,
                                               const char* transfer);
