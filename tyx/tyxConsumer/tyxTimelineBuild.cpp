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
#include "tyxConsumer/tyxConsumer.h"
#include "tyxProjectjson/network_cache.h"
#include "tyxProjectjson/tyx_project_json.h"
#include "utils/black_picture.h"

namespace {

// Placement result of an item that is left out while the list goes on.
constexpr int32_t kItemSkipped = 1;
constexpr int32_t kRefused = -1000;

constexpr int32_t kSourceVideo = 0;
constexpr int32_t kSourceAudio = 1;
constexpr int32_t kSourceImage = 2;
constexpr int32_t kSourceCanvas = 3;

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
  const size_t at = text.rfind(tail);
  return at != std::string::npos && at > 0 && at + tail.size() == text.size();
}

}  // namespace

void TyxConsumer::reportPreProgress(float share) {
  std::fprintf(stderr, "preProgress:%f\n", static_cast<double>(share));
}

bool TyxConsumer::serialiseMultitrack() {
  if (endsAfterFirst(outputPath, "webm")) {
    TYX_LOG(4, formatLog("webm output is not supported, nothing built: %s", outputPath.c_str()));
    return false;
  }
  std::list<TyxClipItem> clips = project->clips;
  std::list<TyxClipItem> audios = project->audios;
  std::list<TyxClipItem> pips = project->pips;
  std::list<TyxClipItem> texts = project->texts;
  const int32_t total =
      static_cast<int32_t>(clips.size() + audios.size() + pips.size() + texts.size());
  int32_t done = 0;

  if (serialisePlaylist(mainTrack, clips, total, done, false) != 0) {
    TYX_LOG(4, "main track timeline appendTrack failed");
    return false;
  }
  TYX_LOG(2, formatLog("main track duration:%d", mainTrack->timelineDuration()));

  std::list<TyxStickerItem> stickers = project->stickers;
  addStickerEffects(mainTrack, stickers);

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
  if (serialisePlaylist(nullptr, pips, total, done, true) != 0) {
    TYX_LOG(4, "pip serialise_playlist failed");
    return false;
  }
  return true;
}

int32_t TyxConsumer::serialisePlaylist(TYXSequenceTrack* track, std::list<TyxClipItem>& items,
                                       int32_t total, int32_t& done, bool watermarkPass) {
  // Audio found in the main playlist is laid out one after another on
  // tracks of its own; the clips after it stay on the main track.
  const bool mainMode = track != nullptr && track->trackType() == 0;
  for (const TyxClipItem& original : items) {
    if (watermarkPass && !original.detail.watermark) continue;
    TyxClipItem item = original;
    bool valid = true;
    TYXClip* clip = create_clip(item, valid);
    if (clip == nullptr) {
      if (valid) {
        const std::string& shown = item.originUrl.empty() ? item.path : item.originUrl;
        TYX_LOG(4, formatLog("tyxClip create failed, path=%s", shown.c_str()));
      }
      continue;
    }
    TYX_LOG(1, formatLog("tyxClip clipId:%d", static_cast<int32_t>(clip->getId())));

    int32_t result;
    const bool sequentialAudio = clip->getType() == kSourceAudio &&
                                 (mainMode || (item.timelineStart == 0 && item.timelineEnd == 0));
    if (sequentialAudio) {
      const int32_t start = sequentialAudioEnd;
      const int32_t end = saturatedAdd(start, saturatedSub(item.sourceOut, item.sourceIn));
      sequentialAudioEnd = end;
      result = placeOverlay(clip, item, start, end);
    } else if (!mainMode) {
      result = placeOverlay(clip, item, item.timelineStart, item.timelineEnd);
    } else {
      result = placeOnMainTrack(clip, item);
    }
    if (result == kItemSkipped) continue;
    if (result != 0) return result;
    done += 1;
    reportPreProgress(static_cast<float>(done) / static_cast<float>(total));
    std::fflush(stderr);
  }
  return 0;
}

int32_t TyxConsumer::placeOnMainTrack(TYXClip* clip, TyxClipItem& item) {
  // The clip's length on the track, from its range, speed and loop.
  const float speed = clip->getSpeed() > 0.0f ? clip->getSpeed() : 1.0f;
  double length = static_cast<double>(clip->getOut()) - clip->getIn();
  if (clip->getLoopMode() != 0) length = std::max(length, static_cast<double>(clip->getLoopLength()));
  if (mainTrack->timelineDuration() + length / speed > 2147483647.0) {
    TYX_LOG(4, formatLog("play_list element %d skipped: the main track would pass 2147483647 ms",
                         item.index));
    delete clip;
    return kItemSkipped;
  }
  sequentialAudioEnd = saturatedAdd(sequentialAudioEnd, saturatedSub(item.sourceOut, item.sourceIn));
  item.timelineStart = mainTrack->timelineDuration();
  int32_t result = mainTrack->appendClip(clip);
  if (result != 0) {
    TYX_LOG(4, "timeline appendTrack failed");
    delete clip;
    return result;
  }
  item.timelineEnd = saturatedAdd(item.timelineStart, clip->getDuration());
  configureMainClip(clip, item);
  result = addMainTransition(mainTrack, clip, item);
  if (result != 0) {
    TYX_LOG(4, "mainTrack transition failed");
    return result;
  }
  result = mainTrack->updateClip(clip);
  if (result != 0) {
    TYX_LOG(4, "mainTrack updateClip failed");
    return result;
  }
  return 0;
}

int32_t TyxConsumer::placeOverlay(TYXClip* clip, TyxClipItem& item, int32_t start, int32_t end) {
  mainTrack->clipPosition(clip, &start, &end);
  item.timelineStart = start;
  item.timelineEnd = end;

  const int32_t duration = mainTrack->timelineDuration();
  if (project->header.legacyVersion == 1 && duration < end) {
    // Legacy projects keep every overlay within the main track.
    const int32_t room = saturatedSub(duration, start);
    if (room < 1) {
      delete clip;
      return kItemSkipped;
    }
    const int32_t in = item.sourceIn;
    const int32_t out = item.sourceOut;
    const int32_t available = std::min(out, item.sourceDuration);
    if (clip->getLoopMode() != 0) {
      if (clip->getType() != kSourceImage) {
        const int32_t span = saturatedSub(out, in);
        clip->setInOut(in, room < span ? saturatedSub(available, saturatedSub(span, room))
                                       : available);
      }
      clip->setLoop(clip->getLoopMode(), room);
    } else if (clip->getType() == kSourceImage) {
      clip->setInOut(0, room);
    } else {
      clip->setInOut(in, room < saturatedSub(out, in)
                             ? std::min(saturatedAdd(in, room), item.sourceDuration)
                             : saturatedSub(out, saturatedSub(end, duration)));
    }
    end = duration;
    item.timelineEnd = end;
  }
  extendMainTrack(end);

  std::unique_ptr<TYXOverlayTrack> track(new TYXOverlayTrack());
  const int32_t source = clip->getType();
  if (source == kSourceAudio) {
    track->setType(kTrackAudio);
  } else if (source != kSourceVideo && source != kSourceImage) {
    TYX_LOG(4, "timeline appendTrack failed");
    delete clip;
    return kRefused;
  } else if (source == kSourceImage && item.detail.animInType >= 100 && item.path.empty()) {
    track->setType(kTrackCanvas);
  } else if (isCaptionKind(item.kind)) {
    bool skip = false;
    if (!ensureCaptionCanvas("pip", skip)) {
      delete clip;
      return skip ? kItemSkipped : kRefused;
    }
    track->setLevel(item.level);
    track->setType(kTrackCaption);
    if (captionCanvasClip->getOut() < end) captionCanvasClip->setInOut(0, end);
    if (captionCanvasTrack->updateClip(captionCanvasClip) != 0) {
      TYX_LOG(4, "subtitle_overlay_track_ updateClip failed");
      delete clip;
      return kRefused;
    }
  } else {
    track->setType(kTrackPicture);
  }

  track->setTimeline(timeline.get());
  const int32_t type = track->getType();
  int32_t result = timeline->addTrack(track.get());
  if (result != 0) {
    TYX_LOG(4, "timeline appendTrack failed");
    delete clip;
    return result;
  }
  TYXOverlayTrack* placed = track.release();
  TYX_LOG(1, formatLog("timeline appendTrack trackId:%d", placed->getId()));

  result = placed->insertClipAtTime(clip, start);
  if (result != 0) {
    const char* path = clip->getPath() ? clip->getPath() : "";
    if (type == kTrackAudio) {
      TYX_LOG(4, formatLog("overlayTrack add audio Clip failed. contiue. filePath:%s", path));
      delete clip;
      return kItemSkipped;
    }
    TYX_LOG(4, formatLog("overlayTrack addClip failed. filePath:%s", path));
    delete clip;
    return result;
  }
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

bool TyxConsumer::ensureCaptionCanvas(const char* canvasPath, bool& skip) {
  skip = false;
  if (captionCanvasTrack == nullptr) {
    std::unique_ptr<TYXOverlayTrack> track(new TYXOverlayTrack());
    captionCanvasTrack = track.get();
    track->setType(kTrackCanvas);
    track->setTimeline(timeline.get());
    if (timeline->addTrack(track.get()) != 0) {
      TYX_LOG(4, "main track timeline appendTrack failed");
      // Kept for the later items, which then fail on it as this one did.
      m_unplacedCanvasTrack = std::move(track);
      skip = true;
      return false;
    }
    track.release();
  }
  if (captionCanvasClip == nullptr) {
    TYXClip* clip = new TYXClip(timeline.get());
    if (clip->setPath(canvasPath, kSourceCanvas) != 0) {
      TYX_LOG(4, "main track timeline appendTrack failed");
    }
    clip->setInOut(0, mainTrack->timelineDuration());
    if (captionCanvasTrack->insertClipAtTime(clip, 0) != 0) {
      TYX_LOG(4, formatLog("Track addClip failed. filePath:%s",
                           clip->getPath() ? clip->getPath() : ""));
      delete clip;
      return false;
    }
    captionCanvasClip = clip;
  }
  return true;
}

TYXClip* TyxConsumer::create_clip(TyxClipItem& item, bool& valid) {
  valid = true;
  const std::string source =
      selectClipSource(item.mediaType, item.path, item.originUrl, item.altPath);
  if (source.empty()) {
    TYX_LOG(4, "TyxConsumer::create_clip invalid url.");
    return nullptr;
  }
  const std::unique_ptr<TYXFileInfo> info(getFileInfo(source.c_str()));
  if (!info || (info->duration <= 0 && info->width <= 0)) {
    TYX_LOG(4, "TyxConsumer::create_clip open url failed.");
    return nullptr;
  }
  if (item.mediaType == kSourceImage && !info->hasVideo) item.mediaType = kSourceVideo;
  if (item.mediaType < 0) {
    TYX_LOG(4, "TyxConsumer::create_clip unknow file type.");
    return nullptr;
  }
  checkClipMedia(item);
  if (item.mediaType == kSourceVideo && info->width <= 0 && info->audioBitrate > 0) {
    item.mediaType = kSourceAudio;
    TYX_LOG(4, "change file type for clip.");
  }
  const int32_t in = item.sourceIn;
  const int32_t out = item.sourceOut;
  if (in >= out) {
    TYX_LOG(4, "clipDuration must > 0.");
    valid = false;
    return nullptr;
  }

  TYXClip* clip = new TYXClip(timeline.get());
  clip->setPath(source.c_str(), item.mediaType);
  if (item.detail.dbSpeed != 1.0) clip->setSpeed(static_cast<float>(item.detail.dbSpeed));
  const int32_t span = saturatedSub(item.timelineEnd, item.timelineStart);
  const int32_t sourceDuration = item.sourceDuration;

  if (item.mediaType == kSourceImage) {
    if (span <= 0) {
      clip->setInOut(in, out);
    } else {
      clip->setInOut(0, span);
    }
  } else if (item.kind == "DynamicPipSticker" || item.isLoop) {
    int32_t o = std::min(out, sourceDuration);
    if (sourceDuration < out) TYX_LOG(3, "clip in or out time need changed.");
    int32_t length = saturatedSub(out, in);
    if (item.kind != "clip") {
      if (span < saturatedSub(o, in)) o = saturatedSub(saturatedAdd(o, span), length);
      length = span;
    }
    clip->setInOut(in, o);
    if (length > 0) clip->setLoop(item.loopMode == 0 ? 2 : 1, length);
  } else if (item.trimNeeded == 0 || item.mediaType != kSourceVideo) {
    if (sourceDuration < out) {
      TYX_LOG(3, "clip in or out time need changed.");
      const int32_t start = item.timelineStart;
      if (start < item.timelineEnd && sourceDuration < saturatedSub(item.timelineEnd, start)) {
        item.timelineEnd = start <= 0 ? sourceDuration : saturatedAdd(start, sourceDuration);
        item.sourceOut = sourceDuration;
      }
    }
    clip->setInOut(in, std::min(out, sourceDuration));
  } else {
    if (sourceDuration < out) TYX_LOG(3, "clip in or out time need changed.");
    clip->setInOut(in, std::min(out, sourceDuration));
    if (clip->getSpeed() != 1.0f) {
      TYX_LOG(3, "with speed not set loop mode .");
    } else if (item.timelineStart != item.timelineEnd) {
      clip->setLoop(2, span);
    } else if (item.timelineStart == 0) {
      clip->setLoop(2, saturatedSub(out, in));
    }
  }
  return clip;
}

void TyxConsumer::checkClipMedia(TyxClipItem& item) {
  const std::string source =
      selectClipSource(item.mediaType, item.path, item.originUrl, item.altPath);
  const std::unique_ptr<TYXFileInfo> info(getFileInfo(source.c_str()));
  if (!info || (info->duration <= 0 && info->width <= 0)) {
    TYX_LOG(4, "open url failed.");
    return;
  }
  item.sourceDuration = info->duration;
  if (!item.isLoop && item.mediaType != kSourceImage && item.sourceDuration < item.sourceOut) {
    TYX_LOG(3, "clip in or out time need changed.");
    item.trimNeeded = project->header.draftSource != "cutMode" ? 1 : 0;
  }
}

void TyxConsumer::extendMainTrack(int32_t time) {
  const int32_t current = mainTrack->timelineDuration();
  if (!blackClipAdded) {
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
      std::string local = url.empty() ? std::string() : networkStreamToCached(*project, url);
      if (local.empty() || local == url) {
        local = ensureBlackPicture(project->cacheDir);
        setBlackPictureFile(local);
      }
      TYXClip* black = new TYXClip(timeline.get());
      black->setUrl(url.empty() ? local.c_str() : url.c_str());
      black->setPath(local.c_str(), kSourceImage);
      black->setInOut(0, length);
      if (mainTrack->appendClip(black) != 0) {
        TYX_LOG(4, "timeline add blackClip failed");
        delete black;
        return;
      }
      if (mainTrack->updateClip(black) != 0) {
        TYX_LOG(4, "mainTrack update blackClip failed");
        return;
      }
      blackClipAdded = true;
    }
  }
  if (!blackClipAdded) return;
  const int32_t duration = mainTrack->timelineDuration();
  if (duration >= time) return;
  // The black filler is the last clip of the main track.
  TYXClip* last = mainTrack->clipAt(mainTrack->clipCount() - 1);
  if (last == nullptr) return;
  last->setInOut(0, clampToInt32(static_cast<int64_t>(time) + last->getDuration() - duration));
  if (mainTrack->updateClip(last) != 0) TYX_LOG(4, "mainTrack update blackClip failed");
}

void TyxConsumer::configureAudioClip(TYXClip* clip, const TyxClipItem& item) {
  if (item.kind != "audioClip") {
    TYX_LOG(4, "Clip not a audio clip.");
    return;
  }
  configureAudio(clip, item);
}

void TyxConsumer::configureAudio(TYXClip* clip, const TyxClipItem& item) {
  const ProjectClip& detail = item.detail;
  if (detail.volume != 100) clip->setVolume(detail.volume);
  if (detail.dbSpeed != 1.0) clip->setSpeed(static_cast<float>(detail.dbSpeed));
  if (detail.inflexionType != -1) {
    if (detail.inflexionType == 5) {
      clip->setVoiceChange(static_cast<int32_t>(detail.pitchShift));
    } else {
      const auto shift = voiceShiftTable.find(detail.inflexionType);
      if (shift != voiceShiftTable.end()) clip->setVoiceChange(shift->second);
    }
  }
  clip->setKeepTone(detail.keepTone ? 1 : 0);
  addAudioEnvelopes(clip, item);
}
