// Timeline construction: the main playlist on the main track, every audio,
// picture-in-picture and caption item on an overlay track of its own.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "api/tyx_clip.h"
#include "api/tyx_timeline.h"
#include "api/tyx_track.h"
#include "helper/tyx_logger.h"
#include "helper/tyx_saturate.h"
#include "module/tyx_settings.h"
#include "module/tyx_tools.h"
#include "tyxConsumer/tyxClipBuilder.h"
#include "tyxConsumer/tyxConsumer.h"
#include "tyxProjectjson/network_cache.h"
#include "tyxProjectjson/tyx_project_json.h"
#include "utils/black_picture.h"

namespace {

// Placement result of an item that is left out while the list goes on.
constexpr int32_t kItemSkipped = 1;
// Differs from both 0 and kItemSkipped, so serialisePlaylist returns it at once and the whole
// build stops.
constexpr int32_t kRefused = -1000;

// Track types that placeOverlay chooses from by the clip's source type and the item's kind. The
// audio type also decides later whether a failed insert is tolerated and which configure method
// runs.
constexpr int32_t kTrackPicture = 0;
constexpr int32_t kTrackAudio = 1;
constexpr int32_t kTrackCanvas = 2;
constexpr int32_t kTrackCaption = 4;

bool isCaptionKind(const std::string& kind) {
  return kind == "SubtitleSticker" || kind == "DynamicPipSticker";
}

// True when `text` ends with `suffix` and the suffix starts after the first character.
bool endsAfterFirst(const std::string& text, const char* suffix) {
  const std::string tail(suffix);
  // Only the last occurrence can touch the end. For "a.webm" it is found at 2, and 2 + 4 equals
  // the size 6; a bare "webm" is found at 0 and does not count. The comparison is case-sensitive.
  const size_t at = text.rfind(tail);
  return at != std::string::npos && at > 0 && at + tail.size() == text.size();
}

}  // namespace

void TyxConsumer::reportPreProgress(float share) {
  std::fprintf(stderr, "preProgress:%f\n", static_cast<double>(share));
}

// Builds the lists in a fixed order and stops at the first one that reports an error. Items that
// are merely left out do not make it fail, so true can still mean that some items are absent from
// the timeline.
bool TyxConsumer::serialiseMultitrack() {
  if (endsAfterFirst(m_outputPath, "webm")) {
    TYX_LOG(4, formatLog("webm output is not supported, nothing built: %s", m_outputPath.c_str()));
    return false;
  }
  // Working copies: the project's own lists stay as they were read.
  std::list<TyxClipItem> clips = m_project->clips;
  std::list<TyxClipItem> audios = m_project->audios;
  std::list<TyxClipItem> pips = m_project->pips;
  std::list<TyxClipItem> texts = m_project->texts;
  const int32_t total =
      static_cast<int32_t>(clips.size() + audios.size() + pips.size() + texts.size());
  int32_t done = 0;

  // The main track has to come first, because placeOverlay measures every overlay against its
  // duration, either cutting the overlay to it or lengthening the track.
  if (serialisePlaylist(m_mainTrack, clips, total, done, false) != 0) {
    TYX_LOG(4, "main track timeline appendTrack failed");
    return false;
  }
  TYX_LOG(2, formatLog("main track duration:%d", m_mainTrack->timelineDuration()));

  std::list<TyxStickerItem> stickers = m_project->stickers;
  addStickerEffects(m_mainTrack, stickers);

  if (serialisePlaylist(nullptr, audios, total, done, false) != 0) {
    TYX_LOG(4, "audio serialise_playlist failed");
    return false;
  }
  if (serialisePlaylist(nullptr, pips, total, done, false) != 0) {
    TYX_LOG(4, "pip serialise_playlist failed");
    return false;
  }
  if (serialisePlaylist(nullptr, texts, total, done, false) != 0) {
    TYX_LOG(4, "pip serialise text failed");
    return false;
  }
  // The second walk over the picture-in-picture items takes only those marked as watermark and
  // gives each a further overlay track, added after the caption tracks.
  if (serialisePlaylist(nullptr, pips, total, done, true) != 0) {
    TYX_LOG(4, "pip serialise_playlist failed");
    return false;
  }
  return true;
}

// A null track means overlay placement. Each item becomes a clip through create_clip and is then
// routed to the main track or to placeOverlay. The result is 0 once the list has been walked, even
// if items were left out; any other value is the error that ended the walk.
int32_t TyxConsumer::serialisePlaylist(TYXSequenceTrack* track, std::list<TyxClipItem>& items,
                                       int32_t total, int32_t& done, bool watermarkPass) {
  // Audio found in the main playlist is laid out one after another on
  // tracks of its own; the clips after it stay on the main track.
  const bool mainMode = track != nullptr && track->trackType() == 0;
  for (const TyxClipItem& original : items) {
    if (watermarkPass && !original.detail.watermark) continue;
    // The steps below write the media type, source duration and timeline times into this copy, not
    // into the list entry.
    TyxClipItem item = original;
    bool valid = true;
    std::unique_ptr<TYXClip> clip(create_clip(item, valid));
    if (clip == nullptr) {
      // create_clip clears valid only for an empty or reversed source range, which it has already
      // logged, so the path is not reported for that case.
      if (valid) {
        const std::string& shown = item.originUrl.empty() ? item.path : item.originUrl;
        TYX_LOG(4, formatLog("tyxClip create failed, path=%s", shown.c_str()));
      }
      continue;
    }
    TYX_LOG(1, formatLog("tyxClip clipId:%d", static_cast<int32_t>(clip->getId())));

    int32_t result;
    // Audio is also chained when an overlay item has no times of its own, that is, when both its
    // start and end are 0.
    const bool sequentialAudio = clip->getType() == kTyxSourceAudio &&
                                 (mainMode || (item.timelineStart == 0 && item.timelineEnd == 0));
    if (sequentialAudio) {
      const int32_t start = m_sequentialAudioEnd;
      // With the previous end at 3000 and a source range of 500 to 2500, the item runs from 3000
      // to 5000 and the next chained one starts at 5000.
      const int32_t end = saturatedAdd(start, saturatedSub(item.sourceOut, item.sourceIn));
      m_sequentialAudioEnd = end;
      result = placeOverlay(std::move(clip), item, start, end);
    } else if (!mainMode) {
      result = placeOverlay(std::move(clip), item, item.timelineStart, item.timelineEnd);
    } else {
      result = placeOnMainTrack(std::move(clip), item);
    }
    // A skipped item does not count towards the progress, and the walk goes on.
    if (result == kItemSkipped) continue;
    if (result != 0) return result;
    done += 1;
    // Reached only after an item was placed, so total is at least 1 and the division is defined.
    reportPreProgress(static_cast<float>(done) / static_cast<float>(total));
    std::fflush(stderr);
  }
  return 0;
}

int32_t TyxConsumer::placeOnMainTrack(std::unique_ptr<TYXClip> owned, TyxClipItem& item) {
  TYXClip* clip = owned.get();
  // The clip's length on the track, from its range, speed and loop.
  const float speed = clip->getSpeed() > 0.0f ? clip->getSpeed() : 1.0f;
  // The first operand is made a double so that the subtraction cannot overflow int32_t.
  double length = static_cast<double>(clip->getOut()) - clip->getIn();
  if (clip->getLoopMode() != 0)
    length = std::max(length, static_cast<double>(clip->getLoopLength()));
  // The sum is a double and can pass the int32_t limit without wrapping. At a duration of
  // 2147483000, a clip of 2000 at speed 2 would add 1000 and end beyond 2147483647, so it is left
  // out before anything is changed.
  if (m_mainTrack->timelineDuration() + length / speed > 2147483647.0) {
    TYX_LOG(4, formatLog("play_list element %d skipped: the main track would pass 2147483647 ms",
                         item.index));
    return kItemSkipped;
  }
  // Main clips move the same counter that places chained audio, so audio further down the main
  // playlist starts after the clips that precede it.
  m_sequentialAudioEnd =
      saturatedAdd(m_sequentialAudioEnd, saturatedSub(item.sourceOut, item.sourceIn));
  // Must be read before appendClip: the end of the clips already on the track is where this one
  // begins.
  item.timelineStart = m_mainTrack->timelineDuration();
  int32_t result = m_mainTrack->appendClip(clip);
  if (result != 0) {
    TYX_LOG(4, "timeline appendTrack failed");
    return result;
  }
  // Ownership is given up only after the append succeeded; on the error path above, the unique_ptr
  // still deletes the clip. The raw pointer stays in use below.
  owned.release();
  item.timelineEnd = saturatedAdd(item.timelineStart, clip->getDuration());
  configureMainClip(clip, item);
  result = addMainTransition(m_mainTrack, clip, item);
  if (result != 0) {
    TYX_LOG(4, "mainTrack transition failed");
    return result;
  }
  // Comes after configureMainClip and addMainTransition, so that the track is updated with the
  // finished settings.
  result = m_mainTrack->updateClip(clip);
  if (result != 0) {
    TYX_LOG(4, "mainTrack updateClip failed");
    return result;
  }
  return 0;
}

// Settles the times first, then picks a track type, adds a new track to the timeline, inserts the
// clip and configures it. kItemSkipped drops just this item, while any other non-zero result ends
// the build.
int32_t TyxConsumer::placeOverlay(std::unique_ptr<TYXClip> owned, TyxClipItem& item, int32_t start,
                                  int32_t end) {
  TYXClip* clip = owned.get();
  // start and end are passed by address, so the item records them as they stand after this call.
  m_mainTrack->clipPosition(clip, &start, &end);
  item.timelineStart = start;
  item.timelineEnd = end;

  const int32_t duration = m_mainTrack->timelineDuration();
  if (m_project->header.legacyVersion == 1 && duration < end) {
    // Legacy projects keep every overlay within the main track.
    const int32_t room = saturatedSub(duration, start);
    // An item that starts at or after the end of the main track has nothing left to show and is
    // left out.
    if (room < 1) return kItemSkipped;
    const int32_t in = item.sourceIn;
    const int32_t out = item.sourceOut;
    const int32_t available = std::min(out, item.sourceDuration);
    if (clip->getLoopMode() != 0) {
      if (clip->getType() != kTyxSourceImage) {
        const int32_t span = saturatedSub(out, in);
        // For a looping source the surplus is taken off the out point. A range of 1000 to 6000 in
        // a source of 10000 has a span of 5000; with room for 3000 the out point becomes 6000 -
        // 2000 = 4000. When the room covers the span, only the source length limits it.
        clip->setInOut(in,
                       room < span ? saturatedSub(available, saturatedSub(span, room)) : available);
      }
      clip->setLoop(clip->getLoopMode(), room);
    } else if (clip->getType() == kTyxSourceImage) {
      // A still picture has no source position to keep, so its range is simply the room.
      clip->setInOut(0, room);
    } else {
      // When the room is shorter than the range, the out point is the in point plus the room, held
      // to the source duration: 1000 to 6000 with room for 3000 becomes 1000 to 4000.
      clip->setInOut(in, room < saturatedSub(out, in)
                             ? std::min(saturatedAdd(in, room), item.sourceDuration)
                             : saturatedSub(out, saturatedSub(end, duration)));
    }
    end = duration;
    item.timelineEnd = end;
  }
  // Follows the legacy cut, which leaves end within the main track, so nothing is added for those
  // projects. For others, black filler covers whatever part of the item runs past the track.
  extendMainTrack(end);

  auto track = std::make_unique<TYXOverlayTrack>();
  const int32_t source = clip->getType();
  if (source == kTyxSourceAudio) {
    track->setType(kTrackAudio);
  } else if (source != kTyxSourceVideo && source != kTyxSourceImage) {
    TYX_LOG(4, "timeline appendTrack failed");
    // A source that is neither audio, video nor image stops the whole build, not just this item.
    return kRefused;
  } else if (source == kTyxSourceImage && item.detail.animInType >= 100 && item.path.empty()) {
    // Tested before the caption kinds, so a pathless image with such an animation type gets this
    // track whatever its kind.
    track->setType(kTrackCanvas);
  } else if (isCaptionKind(item.kind)) {
    bool skip = false;
    if (!ensureCaptionCanvas("pip", skip)) return skip ? kItemSkipped : kRefused;
    track->setLevel(item.level);
    track->setType(kTrackCaption);
    // One canvas clip serves every caption, so its out point only ever grows here: captions ending
    // at 4000, 9000 and 6000 leave it at 9000 or more.
    if (m_captionCanvasClip->getOut() < end) m_captionCanvasClip->setInOut(0, end);
    if (m_captionCanvasTrack->updateClip(m_captionCanvasClip) != 0) {
      TYX_LOG(4, "subtitle_overlay_track_ updateClip failed");
      return kRefused;
    }
  } else {
    track->setType(kTrackPicture);
  }

  track->setTimeline(m_timeline.get());
  const int32_t type = track->getType();
  int32_t result = m_timeline->addTrack(track.get());
  if (result != 0) {
    TYX_LOG(4, "timeline appendTrack failed");
    return result;
  }
  // From here the timeline holds the track. If addTrack failed above, the unique_ptr still
  // destroys it.
  TYXOverlayTrack* placed = track.release();
  TYX_LOG(1, formatLog("timeline appendTrack trackId:%d", placed->getId()));

  result = placed->insertClipAtTime(clip, start);
  if (result != 0) {
    const char* path = clip->getPath() ? clip->getPath() : "";
    // Audio that cannot be inserted is dropped and the list goes on; a failed picture insert is
    // returned and ends it. Either way the clip is still owned here and is deleted on return,
    // after its path has been logged.
    if (type == kTrackAudio) {
      TYX_LOG(4, formatLog("overlayTrack add audio Clip failed. contiue. filePath:%s", path));
      return kItemSkipped;
    }
    TYX_LOG(4, formatLog("overlayTrack addClip failed. filePath:%s", path));
    return result;
  }
  owned.release();
  if (type == kTrackAudio) {
    configureAudioClip(clip, item);
  } else {
    configureOverlayClip(placed, clip, item);
  }
  result = placed->updateClip(clip);
  if (result != 0) {
    TYX_LOG(4, "overlayTrack updateClip failed");
    return result;
  }
  return 0;
}

// Creates the shared canvas track and its clip on first use and reuses them afterwards. On false,
// skip tells the caller how serious it is: true when the timeline refused the new track, which
// drops the item, false when the clip could not be inserted, which stops the build.
bool TyxConsumer::ensureCaptionCanvas(const char* canvasPath, bool& skip) {
  skip = false;
  if (m_captionCanvasTrack == nullptr) {
    auto track = std::make_unique<TYXOverlayTrack>();
    m_captionCanvasTrack = track.get();
    track->setType(kTrackCanvas);
    track->setTimeline(m_timeline.get());
    if (m_timeline->addTrack(track.get()) != 0) {
      TYX_LOG(4, "main track timeline appendTrack failed");
      // Kept for the later items, which then fail on it as this one did.
      m_unplacedCanvasTrack = std::move(track);
      skip = true;
      return false;
    }
    track.release();
  }
  if (m_captionCanvasClip == nullptr) {
    std::unique_ptr<TYXClip> clip =
        captionCanvasClipFor(m_timeline.get(), canvasPath, m_mainTrack->timelineDuration());
    if (m_captionCanvasTrack->insertClipAtTime(clip.get(), 0) != 0) {
      TYX_LOG(4, formatLog("Track addClip failed. filePath:%s",
                           clip->getPath() ? clip->getPath() : ""));
      return false;
    }
    m_captionCanvasClip = clip.release();
  }
  return true;
}

// Picks a source, probes it, corrects the media type from what the probe found and builds the
// clip. The returned pointer belongs to the caller, which must wrap or delete it.
TYXClip* TyxConsumer::create_clip(TyxClipItem& item, bool& valid) {
  valid = true;
  const std::string source =
      selectClipSource(item.mediaType, item.path, item.originUrl, item.altPath);
  if (source.empty()) {
    TYX_LOG(4, "TyxConsumer::create_clip invalid url.");
    return nullptr;
  }
  const std::unique_ptr<TYXFileInfo> info(getFileInfo(source.c_str()));
  // Either a duration or a width is enough, since a still picture may lack the first and audio the
  // second.
  if (!info || (info->duration <= 0 && info->width <= 0)) {
    TYX_LOG(4, "TyxConsumer::create_clip open url failed.");
    return nullptr;
  }
  // This may be the first of two corrections: an item marked as image can become video here and
  // then audio below, if the probe shows no width but a positive audio bitrate.
  if (item.mediaType == kTyxSourceImage && !info->hasVideo) item.mediaType = kTyxSourceVideo;
  if (item.mediaType < 0) {
    TYX_LOG(4, "TyxConsumer::create_clip unknow file type.");
    return nullptr;
  }
  // Fills sourceDuration, which the legacy cut in placeOverlay relies on.
  checkClipMedia(item);
  if (item.mediaType == kTyxSourceVideo && info->width <= 0 && info->audioBitrate > 0) {
    item.mediaType = kTyxSourceAudio;
    TYX_LOG(4, "change file type for clip.");
  }
  const int32_t in = item.sourceIn;
  const int32_t out = item.sourceOut;
  if (in >= out) {
    TYX_LOG(4, "clipDuration must > 0.");
    valid = false;
    return nullptr;
  }

  return itemClip(m_timeline.get(), item, source).release();
}

void TyxConsumer::checkClipMedia(TyxClipItem& item) {
  const std::string source =
      selectClipSource(item.mediaType, item.path, item.originUrl, item.altPath);
  const std::unique_ptr<TYXFileInfo> info(getFileInfo(source.c_str()));
  if (!info || (info->duration <= 0 && info->width <= 0)) {
    TYX_LOG(4, "open url failed.");
    return;
  }
  // Set only after a successful probe; when it fails, the item keeps the values it came with.
  item.sourceDuration = info->duration;
  // Loops and still pictures may outlast their source, so they are exempt. Otherwise an out point
  // of 8000 on a source of 6000 marks the item for trimming, except in cutMode drafts.
  if (!item.isLoop && item.mediaType != kTyxSourceImage && item.sourceDuration < item.sourceOut) {
    TYX_LOG(3, "clip in or out time need changed.");
    item.trimNeeded = m_project->header.draftSource != "cutMode" ? 1 : 0;
  }
}

// Lets overlays run past the main clips by closing the main track with a single black clip. The
// first call that needs it creates the clip and later calls stretch it, so no main clip may be
// appended after it.
void TyxConsumer::extendMainTrack(int32_t time) {
  const int32_t current = m_mainTrack->timelineDuration();
  if (!m_blackClipAdded) {
    // With the track at 5000 and a time of 8000 the filler is 3000 long; on an empty track it is
    // the full 8000; a time already covered leaves 0 and adds nothing.
    int32_t length = 0;
    if (0 < current && current < time) {
      length = time - current;
    } else if (time > 0 && current <= 0) {
      length = time;
    }
    if (length > 0) {
      TYX_LOG(1, "main track add black clip");
      // The address's picture when one is set and can be had, else the one
      // the engine makes in its cache folder.
      const std::string& url = blackPictureUrl();
      std::string local = url.empty() ? std::string() : networkStreamToCached(*m_project, url);
      // Getting the address itself back counts as not having the picture, just like an empty
      // result.
      if (local.empty() || local == url) {
        local = ensureBlackPicture(m_project->cacheDir);
        setBlackPictureFile(local);
      }
      std::unique_ptr<TYXClip> owned = blackFillerClip(m_timeline.get(), url, local, length);
      TYXClip* black = owned.get();
      if (m_mainTrack->appendClip(black) != 0) {
        TYX_LOG(4, "timeline add blackClip failed");
        return;
      }
      owned.release();
      if (m_mainTrack->updateClip(black) != 0) {
        TYX_LOG(4, "mainTrack update blackClip failed");
        return;
      }
      m_blackClipAdded = true;
    }
  }
  if (!m_blackClipAdded) return;
  // Read afresh, because a filler added above has lengthened the track.
  const int32_t duration = m_mainTrack->timelineDuration();
  if (duration >= time) return;
  // The black filler is the last clip of the main track.
  TYXClip* last = m_mainTrack->clipAt(m_mainTrack->clipCount() - 1);
  if (last == nullptr) return;
  // The filler grows by what is missing: time 10000, filler 3000 and track 8000 give 5000. The sum
  // is made in 64 bits and clamped, so a time near the int32_t limit cannot wrap.
  last->setInOut(0, clampToInt32(static_cast<int64_t>(time) + last->getDuration() - duration));
  if (m_mainTrack->updateClip(last) != 0) TYX_LOG(4, "mainTrack update blackClip failed");
}

void TyxConsumer::configureAudioClip(TYXClip* clip, const TyxClipItem& item) {
  // Audio of another kind still stays on its track, but without the volume, speed, voice and
  // envelope settings.
  if (item.kind != "audioClip") {
    TYX_LOG(4, "Clip not a audio clip.");
    return;
  }
  configureAudio(clip, item);
}

void TyxConsumer::configureAudio(TYXClip* clip, const TyxClipItem& item) {
  const ProjectClip& detail = item.detail;
  // 100 and 1.0 are also the defaults of the audio detail table, so a record without these keys
  // triggers neither call.
  if (detail.volume != 100) clip->setVolume(detail.volume);
  if (detail.dbSpeed != 1.0) clip->setSpeed(static_cast<float>(detail.dbSpeed));
  if (detail.inflexionType != -1) {
    // Type 5 carries its own shift in the record, with the fraction cut off, so 3.7 becomes 3.
    // Other types look theirs up in the table, and one that is not listed leaves the voice
    // unchanged.
    if (detail.inflexionType == 5) {
      clip->setVoiceChange(static_cast<int32_t>(detail.pitchShift));
    } else {
      const auto shift = m_voiceShiftTable.find(detail.inflexionType);
      if (shift != m_voiceShiftTable.end()) clip->setVoiceChange(shift->second);
    }
  }
  clip->setKeepTone(detail.keepTone ? 1 : 0);
  addAudioEnvelopes(clip, item);
}
