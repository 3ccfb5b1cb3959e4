/*
 * Turns item records into timeline clips, setting the source first and then the played range and
 * any loop. The item builder chooses range and loop by media type, item kind and trim flag, and
 * may write a shortened end back into the item. The other builders make the black filler, the
 * caption canvas and a looped frame picture from fixed rules.
 */
#include "tyxConsumer/tyxClipBuilder.h"

#include <algorithm>

#include "api/tyx_clip.h"
#include "helper/tyx_logger.h"
#include "helper/tyx_saturate.h"
#include "module/tyx_tools.h"

std::unique_ptr<TYXClip> itemClip(TYXTimeline* timeline, TyxClipItem& item,
                                  const std::string& source) {
  const int32_t in = item.sourceIn;
  const int32_t out = item.sourceOut;
  auto clip = std::make_unique<TYXClip>(timeline);
  clip->setPath(source.c_str(), item.mediaType);
  if (item.detail.dbSpeed != 1.0) clip->setSpeed(static_cast<float>(item.detail.dbSpeed));
  const int32_t span = saturatedSub(item.timelineEnd, item.timelineStart);
  const int32_t sourceDuration = item.sourceDuration;

  if (item.mediaType == kTyxSourceImage) {
    // A picture plays for its time on the timeline: from 2000 to 5000 gives the range 0 to 3000.
    // Without such a span the source range is used.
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
      // Cuts the out point to the span. With in 1000, out 9000, longer media and a span of 3000,
      // it becomes 9000 + 3000 - 8000 = 4000, which is in plus span.
      if (span < saturatedSub(o, in)) o = saturatedSub(saturatedAdd(o, span), length);
      length = span;
    }
    clip->setInOut(in, o);
    // A "clip" item keeps its source length here: range 0 to 10000 on media of 4000 plays 0 to
    // 4000, looped to fill 10000.
    if (length > 0) clip->setLoop(item.loopMode == 0 ? 2 : 1, length);
  } else if (item.trimNeeded == 0 || item.mediaType != kTyxSourceVideo) {
    if (sourceDuration < out) {
      TYX_LOG(3, "clip in or out time need changed.");
      const int32_t start = item.timelineStart;
      if (start < item.timelineEnd && sourceDuration < saturatedSub(item.timelineEnd, start)) {
        // The item itself is shortened, so the caller sees the real end. With start 2000, end
        // 9000, out 9000 and media of 5000, the end becomes 7000 and sourceOut 5000.
        item.timelineEnd = start <= 0 ? sourceDuration : saturatedAdd(start, sourceDuration);
        item.sourceOut = sourceDuration;
      }
    }
    clip->setInOut(in, std::min(out, sourceDuration));
  } else {
    if (sourceDuration < out) TYX_LOG(3, "clip in or out time need changed.");
    clip->setInOut(in, std::min(out, sourceDuration));
    // Only a clip at normal speed gets a loop in this branch.
    if (clip->getSpeed() != 1.0f) {
      TYX_LOG(3, "with speed not set loop mode .");
    } else if (item.timelineStart != item.timelineEnd) {
      clip->setLoop(2, span);
    } else if (item.timelineStart == 0) {
      // Start and end both 0 means no timeline span was given, so the source range sets the loop
      // length.
      clip->setLoop(2, saturatedSub(out, in));
    }
  }
  return clip;
}

std::unique_ptr<TYXClip> blackFillerClip(TYXTimeline* timeline, const std::string& url,
                                         const std::string& local, int32_t length) {
  auto clip = std::make_unique<TYXClip>(timeline);
  clip->setUrl(url.empty() ? local.c_str() : url.c_str());
  clip->setPath(local.c_str(), kTyxSourceImage);
  clip->setInOut(0, length);
  return clip;
}

std::unique_ptr<TYXClip> captionCanvasClipFor(TYXTimeline* timeline, const char* canvasPath,
                                              int32_t length) {
  auto clip = std::make_unique<TYXClip>(timeline);
  // A failure is only logged; the caller still gets the clip.
  if (clip->setPath(canvasPath, kTyxSourceCanvas) != 0) {
    TYX_LOG(4, "main track timeline appendTrack failed");
  }
  clip->setInOut(0, length);
  return clip;
}

std::unique_ptr<TYXClip> framePictureClip(TYXTimeline* timeline, const TyxEffectItem& picture,
                                          int32_t start, int32_t length) {
  auto clip = std::make_unique<TYXClip>(timeline);
  clip->setPath(picture.mediaPath.c_str(), kTyxSourceVideo);
  const std::unique_ptr<TYXFileInfo> info(getFileInfo(picture.mediaPath.c_str()));
  // Without media facts the picture plays over the whole sticker.
  const int32_t out = info ? std::min(length, info->duration) : length;
  clip->setInOut(0, out);
  // Media of 2000 in a sticker of 5000 plays 0 to 2000 and is looped to 5000.
  clip->setLoop(1, length);
  // The insert places the clip at its own insert time.
  clip->setInsertTime(start);
  return clip;
}
