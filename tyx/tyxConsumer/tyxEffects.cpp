// Effects and transitions of the timeline: sticker effects and their frame
// pictures, clip animations, colour adjustment, picture-in-picture blends,
// audio envelopes and the video transitions of the main track.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "api/tyx_clip.h"
#include "api/tyx_effect.h"
#include "api/tyx_timeline.h"
#include "api/tyx_track.h"
#include "helper/tyx_logger.h"
#include "helper/tyx_saturate.h"
#include "tyxConsumer/tyxClipBuilder.h"
#include "tyxConsumer/tyxConsumer.h"
#include "tyxConsumer/tyxEffectBuilder.h"
#include "tyxConsumer/tyxLayerBuilder.h"
#include "tyxProjectjson/tyx_project_json.h"

namespace {

// Fade times of audio count in steps of this many milliseconds.
constexpr int32_t kFadeStepMs = 40;
// Transitions shorter than this (half of the shorter clip) are left out.
constexpr int32_t kMinTransitionHalf = 200;

// Hands the effect to `add`; 0 leaves it with its new owner.
template <typename Add>
int32_t addOwned(std::unique_ptr<TYXEffect> effect, Add add) {
  const int32_t result = add(effect.get());
  // With any other result the unique_ptr still owns the effect and deletes it on return, so
  // callers only have to report the failure.
  if (result == 0) effect.release();
  return result;
}

}  // namespace

// Tracks of a type other than 0 are left alone. A sticker that fails is logged and the next one is
// still tried.
void TyxConsumer::addStickerEffects(TYXSequenceTrack* track, std::list<TyxStickerItem>& stickers) {
  if (track == nullptr || track->trackType() != 0) return;
  for (TyxStickerItem& sticker : stickers) {
    if (!addSticker(track, sticker)) TYX_LOG(4, "add effect failed.");
  }
}

// Settles the sticker's time range against the track, lengthens the track where needed, then picks
// one of three forms: filters with pictures, pictures alone, or a single effect. False comes only
// from the single effect; failures inside a frame effect are logged and still count as handled.
bool TyxConsumer::addSticker(TYXSequenceTrack* track, TyxStickerItem& sticker) {
  int32_t start = sticker.timelineStart;
  int32_t end = sticker.timelineEnd;
  track->clipPosition(nullptr, &start, &end);
  // The range as clipPosition left it is stored back in the sticker. The cuts made to `end` below
  // stay local.
  sticker.timelineStart = start;
  sticker.timelineEnd = end;
  if (m_project->header.legacyVersion == 1) end = std::min(end, track->timelineDuration());
  // Read before the track is lengthened, so the effect is cut to the content as it stood. With
  // content 8000, a sticker from 2000 to 9000 extends the track to 9000 but its effect ends at
  // 8000. One starting at 8500 only lengthens the track.
  const int32_t content = track->contentDuration();
  if (start >= content) {
    TYX_LOG(1, "drop effect and add black clip.");
    extendMainTrack(end);
    return true;
  }
  extendMainTrack(end);
  if (content < end) end = content;

  const std::shared_ptr<TyxFrameEffect>& frame = sticker.frameEffect;
  // Filters come first; the pictures of the same frame effect are then added over the same range.
  // In this branch the sticker's own effectName is not used.
  if (frame && !frame->playItems.empty()) {
    for (const TyxEffectPlayItem& play : frame->playItems) {
      if (play.item < 0 || play.filterName.empty()) continue;
      if (addOwned(playItemEffect(m_timeline.get(), play, start, end),
                   [&](TYXEffect* e) { return track->addEffect(e); }) != 0) {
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

// A skipped nameless sticker counts as success, so addStickerEffects logs no failure for it.
bool TyxConsumer::addSingleStickerEffect(TYXSequenceTrack* track, const TyxStickerItem& sticker,
                                         int32_t start, int32_t end) {
  // An effect without a name has nothing to draw and no valid id.
  if (sticker.effectName.empty()) {
    TYX_LOG(4, formatLog("effect without name skipped: %s", sticker.stickerName.c_str()));
    return true;
  }
  if (addOwned(stickerEffect(m_timeline.get(), sticker, start, end),
               [&](TYXEffect* e) { return track->addEffect(e); }) != 0) {
    TYX_LOG(4, "Track addEffect failed");
    return false;
  }
  return true;
}

// Gives each picture an overlay track, a clip, a layer and a blend of its own. A refused step is
// logged and the remaining steps still run. Pictures with a negative item number, or without a
// media path or align name, are passed over.
void TyxConsumer::addFrameEffectPictures(const TyxStickerItem& sticker, int32_t start,
                                         int32_t end) {
  const int32_t length = saturatedSub(end, start);
  for (const TyxEffectItem& original : sticker.frameEffect->effectItems) {
    const TyxEffectItem picture = original;
    if (picture.item < 0 || picture.mediaPath.empty() || picture.alignName.empty()) continue;

    auto track = std::make_unique<TYXOverlayTrack>();
    track->setTimeline(m_timeline.get());
    track->setType(0);
    // A track or clip the editor refuses stays ours for this picture only.
    TYXOverlayTrack* placedTrack = track.get();
    if (m_timeline->addTrack(placedTrack) != 0) {
      TYX_LOG(4, "timeline appendTrack failed");
    } else {
      track.release();
    }

    // The plain pointers taken from track and clip stay usable after release(), so the layer and
    // blend steps below work whichever side owns the objects.
    std::unique_ptr<TYXClip> clip = framePictureClip(m_timeline.get(), picture, start, length);
    TYXClip* placedClip = clip.get();
    if (placedTrack->insertClipAtTime(placedClip, start) != 0) {
      TYX_LOG(4, formatLog("Track addClip failed. filePath:%s",
                           placedClip->getPath() ? placedClip->getPath() : ""));
    } else {
      clip.release();
    }

    if (placedClip->setRenderInfo(framePictureLayer(picture).release()) != 0) {
      TYX_LOG(4, "clip add renderInfo failed");
    }
    // The blend goes on the track and therefore uses timeline times. Effects added to a clip, such
    // as its animation, count from the clip's own start.
    if (addOwned(framePictureBlend(m_timeline.get(), picture, start, end),
                 [&](TYXEffect* e) { return placedTrack->addEffect(e); }) != 0) {
      TYX_LOG(4, "Track addEffect failed");
    }
  }
}

void TyxConsumer::addClipAnimation(TYXClip* clip, const TyxClipItem& item, bool mainClip) {
  std::unique_ptr<TYXEffect> effect = clipAnimationEffect(m_timeline.get(), item, mainClip);
  // Null means the item has no animation, which is no failure and is not logged.
  if (!effect) return;
  if (addOwned(std::move(effect), [&](TYXEffect* e) { return clip->addEffect(e); }) != 0) {
    TYX_LOG(4, "Clip add animation Effect failed");
  }
}

void TyxConsumer::addColourAdjustment(TYXClip* clip, const TyxClipItem& item) {
  std::unique_ptr<TYXEffect> effect = colourAdjustmentEffect(m_timeline.get(), item);
  if (!effect) return;
  if (addOwned(std::move(effect), [&](TYXEffect* e) { return clip->addEffect(e); }) != 0) {
    TYX_LOG(4, "Clip addEffect failed");
  }
}

// Type 0 at intensity 100 is the plain picture and needs no blend. Otherwise the percentage
// becomes a share, so 50 gives 0.5. The blend runs for the track's duration at the time of the
// call, so anything placed later is not counted.
void TyxConsumer::addPipBlend(TYXTrack* track, TyxClipItem& item) {
  const int32_t combine = item.detail.layerCombine;
  const int32_t intensity = item.detail.layerIntensity;
  if (combine == 0 && intensity == 100) return;
  const float share = static_cast<float>(intensity) / 100.0f;
  // Reaches the layer only while the item still holds it, so this has to run before the base layer
  // is handed to the clip.
  if (combine == 0 && item.baseLayer) item.baseLayer->stickerValue = share;
  // A blend the track refuses leaves the picture unblended.
  addOwned(pipBlendEffect(m_timeline.get(), combine, share, track->timelineDuration()),
           [&](TYXEffect* e) { return track->addEffect(e); });
}

// Adds up to two envelopes, with times counted from the clip's start. For a clip of length 10000,
// a fadeInTime of 25 covers 0 to 1000 and a fadeOutTime of 50 covers 8000 to 10000. If one is
// refused, the other is still tried.
void TyxConsumer::addAudioEnvelopes(TYXClip* clip, const TyxClipItem& item) {
  const ProjectClip& d = item.detail;
  const int32_t length = saturatedSub(item.sourceOut, item.sourceIn);
  auto addEnvelope = [&](int32_t start, int32_t end, const char* transfer) {
    if (addOwned(audioEnvelopeEffect(m_timeline.get(), start, end, transfer),
                 [&](TYXEffect* e) { return clip->addEffect(e); }) != 0) {
      TYX_LOG(4, "Clip addEffect failed");
    }
  };
  if (d.fadeInTime > 0) addEnvelope(0, saturatedMul(d.fadeInTime, kFadeStepMs), "1");
  if (d.fadeOutTime > 0) {
    addEnvelope(saturatedSub(length, saturatedMul(d.fadeOutTime, kFadeStepMs)), length, "2");
  }
}

// Joins the clip to the one before it. 0 means the transition was added or none was wanted, -1000
// that the clip has no predecessor on the track, and other values come from the track. The clip
// must already be on the track, because its position is looked up there.
int32_t TyxConsumer::addMainTransition(TYXSequenceTrack* track, TYXClip* clip,
                                       const TyxClipItem& item) {
  const ProjectClip& d = item.detail;
  if (item.index <= 0 || d.cutToType < 0 || d.cutToTime <= 0) return 0;
  const int32_t at = track->clipIndex(clip);
  if (at <= 0) return -1000;
  TYXClip* previous = track->clipAt(at - 1);
  if (previous == nullptr) return -1000;
  // Half of the shorter clip is the upper limit, so transitions at both ends of a clip cannot
  // together exceed its length. Clips of 3000 and 1000 give 500, and a cutToTime of 800 is then
  // cut to 500.
  const int32_t half = std::min(clip->getDuration() / 2, previous->getDuration() / 2);
  // Only the half length is tested: a neighbour of 400 gives 200 and no transition, while a short
  // cutToTime between long clips still goes through.
  if (half <= kMinTransitionHalf) return 0;
  const int32_t result = track->addVideoTransition(at, std::min(half, d.cutToTime), d.cutToType, 0);
  if (result != 0) TYX_LOG(4, "Clip add Transition failed");
  return result;
}
