// The playlist, sticker and audio arrays of a project.
#include <stdexcept>

#include "helper/tyx_logger.h"
#include "tyxProjectjson/json_value.h"
#include "tyxProjectjson/network_cache.h"
#include "tyxProjectjson/tyx_project_json.h"

namespace {

constexpr const char* kMosaicSticker = "com.media.editor.video.data.MosaicSticker";
constexpr const char* kEffectSticker = "com.media.editor.video.data.EffectSticker";
constexpr const char* kPipSticker = "com.media.editor.video.data.PIPVideoSticker";
constexpr const char* kDynamicPipSticker = "com.media.editor.video.data.DynamicPipSticker";
constexpr const char* kSubtitleSticker = "com.media.editor.video.data.SubtitleSticker";

// Layer levels of dynamic pictures-in-picture and captions, for the whole process.
int32_t g_nextLevel = 1;

// The counter is not reset between projects, so levels keep rising through the process and the
// first one given is 1.
int32_t takeLevel() { return g_nextLevel++; }

// True when `text` ends with `suffix` and has something before it.
bool endsAfterStart(const std::string& text, const std::string& suffix) {
  return text.size() > suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The comparison is case-sensitive: "a.GIF" is not recognised.
bool isGifName(const std::string& text) { return endsAfterStart(text, ".gif"); }

// A missing or non-text member reaches localPathFromUrl as an empty text.
std::string localPathKey(const Json::Value& element, const char* key) {
  return TyxProjectJson::localPathFromUrl(jsonString(element, key, ""));
}

// Widens before adding, so 2000000000 + 200000000 throws instead of wrapping; forEachElement then
// skips the element.
int32_t shifted(int32_t time, int32_t offset) {
  return checkedInt32(static_cast<int64_t>(time) + offset, "timeline time");
}

// Runs `read` on every object of `array`. A bad element is skipped with an error
// line and never ends the walk.
template <typename Read>
void forEachElement(const Json::Value& array, const char* listName, Read&& read) {
  if (!array.isArray()) {
    TYX_LOG(4, formatLog("%s is not an array, skipped.", listName));
    return;
  }
  for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
    const Json::Value& element = array[i];
    // Null entries are passed over without a log line, unlike other entries that are not objects.
    if (element.isNull()) continue;
    if (!element.isObject()) {
      TYX_LOG(4, formatLog("%s element %u is not an object, skipped.", listName, i));
      continue;
    }
    // The element readers append their item as the last step, so an exception leaves no half-read
    // item in the lists.
    try {
      read(element);
    } catch (const std::exception& e) {
      TYX_LOG(4, formatLog("%s element %u skipped: %s", listName, i, e.what()));
    }
  }
}

}  // namespace

// Works out where an element lies on the timeline and which part of its source it plays. On false
// the four outputs are untouched, so callers set them to 0 first. A result outside int32 throws.
bool TyxProjectJson::readTimeRange(const Json::Value& element, int32_t& start, int32_t& end,
                                   int32_t& in, int32_t& out) {
  const int32_t startTime = jsonInt(element, "startTime", 0);
  const int32_t endTime = jsonInt(element, "endTime", 0);
  const int32_t offset = jsonInt(element, "playOffsetTime", 0);
  const int32_t duration = jsonInt(element, "duration", -1);
  const double speed = jsonDouble(element, "dbSpeed", 1.0);
  // Only both being 0 is refused; an element may well start at 0.
  if (startTime == 0 && endTime == 0) {
    TYX_LOG(4, "path or startTime or endTime illegal.");
    return false;
  }
  const int64_t length = static_cast<int64_t>(endTime) - startTime;
  start = startTime;
  end = endTime;
  // From 41 up, the duration caps the out-point and the speed counts. A missing duration reads as
  // -1 and takes the other branch, where neither applies.
  if (duration >= 41) {
    int64_t scaled = length;
    if (speed != 1.0) {
      const double product = static_cast<double>(length) * speed;
      // The cast cuts toward zero, so a product just below INT32_MAX + 1 still fits. Written as a
      // negation, the test also refuses NaN.
      if (!(product > INT32_MIN - 1.0 && product < INT32_MAX + 1.0)) {
        throw std::out_of_range("scaled duration out of the int32 range");
      }
      scaled = static_cast<int32_t>(product);
    }
    in = offset <= duration ? offset : 0;
    // Start 1000, end 4000, speed 2, offset 500 and duration 5000: the length 3000 becomes 6000,
    // 500 + 6000 is cut to 5000, and the source plays from 500 to 5000.
    out = checkedInt32(std::min<int64_t>(static_cast<int64_t>(offset) + scaled, duration),
                       "out-point");
  } else {
    in = offset;
    // The same times without a duration play from 500 to 3500.
    out = checkedInt32(static_cast<int64_t>(offset) + length, "out-point");
  }
  return true;
}

// `duration` ends as the span of the last clip accepted; it stays as passed in when none is.
void TyxProjectJson::readPlaylist(const Json::Value& array, int32_t& duration) {
  forEachElement(array, "playlist",
                 [&](const Json::Value& element) { readPlaylistElement(element, duration); });
}

void TyxProjectJson::readPlaylistElement(const Json::Value& element, int32_t& duration) {
  const int32_t type = jsonInt(element, "type", -1);
  // A missing type reads as -1, so such an element is dropped without a log line.
  if (type < 0) return;
  std::string path = localPathKey(element, "path");
  const std::string originUrl = localPathKey(element, "origin_url");
  const std::string mask = localPathKey(element, "mask");
  const int32_t begin = jsonInt(element, "begin_time", 0);
  const int32_t end = jsonInt(element, "end_time", 0);
  if (begin == 0 && end == 0) {
    TYX_LOG(4, "startTime or endTime illegal.");
    return;
  }
  if (path.empty() && originUrl.empty()) {
    TYX_LOG(4, "No access url.");
    return;
  }
  if (path.empty()) path = originUrl;
  path = networkStreamToCached(*this, path);
  // Checked before the item is built, so a span that does not fit leaves both `clips` and
  // `duration` as they were.
  const int32_t span = checkedInt32(static_cast<int64_t>(end) - begin, "clip span");

  TyxClipItem item;
  // Counts accepted clips and not array positions, so skipped elements leave no gaps.
  item.index = static_cast<int32_t>(clips.size());
  item.kind = "clip";
  item.originalDuration = jsonInt(element, "originalDuration", 0);
  item.originName = jsonString(element, "originName", "");
  if (type == 1) {
    item.mediaType = 2;
    item.originalDuration = 40;
  } else {
    // Type 1 gave media type 2 above, type 0 gives 0, and every higher type gives -1.
    item.mediaType = type == 0 ? 0 : -1;
  }
  item.path = path;
  item.originUrl = originUrl;
  item.maskPath = mask;
  item.sourceIn = begin;
  item.sourceOut = end;
  item.isLoop = jsonBool(element, "isLoop", false);
  // Overrides the choice made from the type: a GIF of type 1 goes from media type 2 and length 40
  // back to 0 and the element's own duration. originName is tested as well because a cached path
  // no longer shows the extension.
  if (isGifName(item.path) || isGifName(item.originName)) {
    item.mediaType = 0;
    item.originalDuration = jsonInt(element, "originalDuration", 0);
  }
  item.detail.kind = "clip";
  readClipDetail(element, CLIP_DETAIL_CLIP, item.detail);
  // Needs the path and both origin names, and comes after readClipDetail so that nothing read
  // there can replace the flag.
  if (isAlphaClip(item)) item.detail.leftAlpha = 1;
  clips.push_back(item);
  duration = span;
}

void TyxProjectJson::readAudioList(const Json::Value& array, int32_t offset) {
  forEachElement(array, "audioList",
                 [&](const Json::Value& element) { readAudioElement(element, offset); });
}

void TyxProjectJson::readAudioElement(const Json::Value& element, int32_t offset) {
  if (jsonInt(element, "type", -1) < 0) return;
  std::string path = localPathKey(element, "filePath");
  if (path.empty()) {
    TYX_LOG(4, "No access url.");
    return;
  }
  TyxClipItem item;
  item.mediaType = 1;
  item.kind = "audioClip";
  item.originName = jsonString(element, "originName", "");
  int32_t start = 0, end = 0, in = 0, out = 0;
  // A refused range leaves the zeros, so the item is kept with start and end both at `offset`.
  readTimeRange(element, start, end, in, out);
  item.path = networkStreamToCached(*this, path);
  item.originalDuration = jsonInt(element, "duration", 0);
  // The offset moves only the place on the timeline; the in- and out-points count within the
  // source and stay as they are.
  item.timelineStart = shifted(start, offset);
  item.timelineEnd = shifted(end, offset);
  item.sourceIn = in;
  item.sourceOut = out;
  item.isLoop = false;
  readClipDetail(element, CLIP_DETAIL_AUDIO, item.detail);
  audios.push_back(item);
}

void TyxProjectJson::readStickers(const Json::Value& array, int32_t offset) {
  forEachElement(array, "stickerlist",
                 [&](const Json::Value& element) { readStickerElement(element, offset); });
}

// The type must match one of the five names exactly; an element of another type is ignored without
// a log line.
void TyxProjectJson::readStickerElement(const Json::Value& element, int32_t offset) {
  const std::string typeName = jsonString(element, "type", "");
  if (typeName == kMosaicSticker) {
    readEffectSticker(element, offset, true);
  } else if (typeName == kEffectSticker) {
    readEffectSticker(element, offset, false);
  } else if (typeName == kPipSticker) {
    readPipSticker(element, offset, false);
  } else if (typeName == kDynamicPipSticker) {
    readPipSticker(element, offset, true);
  } else if (typeName == kSubtitleSticker) {
    readCaptionSticker(element, offset);
  }
}

void TyxProjectJson::readEffectSticker(const Json::Value& element, int32_t offset, bool mosaic) {
  int32_t start = 0, end = 0, in = 0, out = 0;
  readTimeRange(element, start, end, in, out);
  TyxStickerItem item;
  item.stickerName = mosaic ? "MosaicSticker" : "EffectSticker";
  if (mosaic) item.effectName = "pixelation";
  item.timelineStart = shifted(start, offset);
  item.timelineEnd = shifted(end, offset);
  item.sourceIn = in;
  item.sourceOut = out;
  if (!mosaic) item.specialImage = jsonString(element, "specialimg", "");
  // Copied from stickerName, which therefore has to be set first.
  item.detail.kind = item.stickerName;
  readClipDetail(element, CLIP_DETAIL_FILTER, item.detail);
  if (!mosaic) {
    if (const Json::Value* frameEffect = findMember(element, "frame_effect")) {
      // readFrameEffect may give no record; the sticker is then still added, with its effect name
      // left unset.
      item.frameEffect = readFrameEffect(*frameEffect);
      if (item.frameEffect) item.effectName = item.frameEffect->effectName;
    }
  }
  stickers.push_back(item);
}

void TyxProjectJson::readPipSticker(const Json::Value& element, int32_t offset, bool dynamic) {
  const int32_t sourceType = jsonInt(element, "sourceType", -1);
  std::string path = localPathKey(element, "path");
  std::string originUrl = localPathKey(element, "origin_url");
  const std::string mask = dynamic ? std::string() : jsonString(element, "mask", "");
  if (path.empty() && originUrl.empty()) {
    TYX_LOG(4, "No access url.");
    return;
  }
  // Runs before the cache lookup, so originUrl keeps the address as given while path may turn into
  // a cache file.
  if (originUrl.empty()) originUrl = path;
  if (path.empty()) path = originUrl;
  path = networkStreamToCached(*this, path);

  TyxClipItem item;
  item.kind = dynamic ? "DynamicPipSticker" : "PIPVideoSticker";
  item.originalDuration = jsonInt(element, "duration", 0);
  item.originName = jsonString(element, "originName", "");
  // Source type 2 is handled like type 1 only for dynamic stickers; for the others it gives media
  // type -1.
  if (sourceType == 1 || (dynamic && sourceType == 2)) {
    item.mediaType = 2;
    item.originalDuration = 40;
  } else {
    item.mediaType = sourceType == 0 ? 0 : -1;
  }

  int32_t start = 0, end = 0, in = 0, out = 0;
  if (!dynamic) readTimeRange(element, start, end, in, out);
  item.path = path;
  item.originUrl = originUrl;
  item.maskPath = mask;

  item.isLoop = jsonBool(element, "isLoop", false);
  // GIFs and alpha clips loop even when the element does not ask for it. A GIF also gets its own
  // duration back in place of the fixed 40.
  if (!item.isLoop) {
    if (isGifName(item.path) || isGifName(item.originName)) {
      item.mediaType = 0;
      item.originalDuration = jsonInt(element, "duration", 0);
      item.isLoop = true;
    } else if (isAlphaClip(item)) {
      item.isLoop = true;
    }
  }
  if (dynamic) {
    item.loopMode = jsonInt(element, "loopMode", -1);
    readTimeRange(element, start, end, in, out);
  }
  item.timelineStart = shifted(start, offset);
  item.timelineEnd = shifted(end, offset);
  item.sourceIn = in;
  item.sourceOut = out;
  // Taken after the times have been checked, so an element whose times throw uses up no level.
  // Other picture-in-picture stickers stay at level 0.
  item.level = dynamic ? takeLevel() : 0;

  item.detail.kind = item.kind;
  readClipDetail(element, CLIP_DETAIL_PIP, item.detail);
  if (isAlphaClip(item)) item.detail.leftAlpha = 1;
  pips.push_back(item);
}

void TyxProjectJson::readCaptionSticker(const Json::Value& element, int32_t offset) {
  std::string path = localPathKey(element, "local_path");
  // local_path wins over path. Both may be empty: networkStreamToCached hands an empty text back
  // and the caption is still read.
  if (path.empty()) path = localPathKey(element, "path");
  path = networkStreamToCached(*this, path);

  TyxClipItem item;
  item.kind = "SubtitleSticker";
  item.mediaType = 2;
  item.originName = jsonString(element, "originName", "");
  int32_t start = 0, end = 0, in = 0, out = 0;
  readTimeRange(element, start, end, in, out);
  item.path = path;
  item.timelineStart = shifted(start, offset);
  item.timelineEnd = shifted(end, offset);
  item.sourceIn = in;
  item.sourceOut = out;
  // Drawn from the same counter as dynamic stickers, so both kinds are numbered together in list
  // order: a caption, a dynamic sticker and a caption get 1, 2 and 3 in a fresh process.
  item.level = takeLevel();
  item.originalDuration = 40;
  item.isLoop = jsonBool(element, "isLoop", false);
  item.detail.kind = "imageText";
  readClipDetail(element, CLIP_DETAIL_TEXT, item.detail);
  // Both lists receive a copy of their own, so a later change to an item in one does not show in
  // the other.
  texts.push_back(item);
  textItems.push_back(item);
}
