// Layers of main clips, pictures-in-picture and captions: placement, crop,
// background, mirror, rotation, motion data and the entrance/exit keyframes.
#include "tyxConsumer/tyxLayers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "api/tyx_clip.h"
#include "api/tyx_track.h"
#include "helper/tyx_logger.h"
#include "helper/tyx_saturate.h"
#include "module/tyx_tools.h"
#include "tyxConsumer/tyxConsumer.h"
#include "tyxConsumer/tyxLayerBuilder.h"
#include "tyxConsumer/tyxPlacement.h"
#include "tyxProjectjson/tyx_project_json.h"

namespace {

// Already in the packed order of parseColourText: red 0x3D in the lowest byte, then 0x31, 0x29 and
// full alpha. The text "#3D3129" gives the same value.
constexpr uint32_t kDefaultColour = 0xFF29313Du;

}  // namespace

uint32_t parseColourText(const std::string& primary, const std::string& fallback) {
  const std::string* text = nullptr;
  // Only the leading # is tested, so a malformed primary still wins over a good fallback. Parsing
  // stops at the first character that is not a hex digit, and no digits at all count as 0.
  if (!primary.empty() && primary[0] == '#') {
    text = &primary;
  } else if (!fallback.empty() && fallback[0] == '#') {
    text = &fallback;
  }
  if (text == nullptr) return kDefaultColour;
  const uint32_t v = static_cast<uint32_t>(std::strtoul(text->c_str() + 1, nullptr, 16));
  // The size includes the #, so "#FF0000" has 7 characters and gets full alpha. Red and blue then
  // change places: "#80FF0000" becomes 0x800000FF.
  const uint32_t alpha = text->size() < 8 ? 0xFFu : (v >> 24) & 0xFFu;
  return alpha << 24 | (v & 0xFFu) << 16 | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}

std::array<float, 2> fitInside(int32_t a, int32_t b, int32_t c, int32_t d, bool keep) {
  // An unknown aspect returns the box itself, which also keeps the divisions below away from zero.
  if (keep || c <= 0 || d <= 0) return {static_cast<float>(a), static_cast<float>(b)};
  // The width the picture would have at full height. For 4:3 inside 1920 x 1080 it is 1440, which
  // fits. For 21:9 it is 2520, too wide, so the full width is used and the height becomes 823.
  // Working in double keeps the product from overflowing.
  const double width = static_cast<double>(b) * c / d;
  if (width <= a) return {static_cast<float>(std::round(width)), static_cast<float>(b)};
  return {static_cast<float>(a), static_cast<float>(std::round(static_cast<double>(a) * d / c))};
}

bool fillEmptyCaptionTexts(const std::list<TyxClipItem>& items) {
  for (const TyxClipItem& item : items) {
    if (!item.detail.text.empty()) continue;
    TyxClipItem copy = item;
    copy.detail.text = "...";
  }
  return true;
}

void logItemStatus(int32_t id, int32_t status, bool flag) {
  if (flag) TYX_LOG(4, formatLog("id:%d  status:%d", id, status));
}

void TyxConsumer::configureMainClip(TYXClip* clip, TyxClipItem& item) {
  if (item.kind != "clip") return;
  if (item.detail.speed != 1.0) clip->setSpeed(static_cast<float>(item.detail.speed));
  configureAudio(clip, item);
  addClipAnimation(clip, item, true);
  addColourAdjustment(clip, item);
  // The layer must exist before motion is written into it, and motion is written before the clip
  // receives the layer. The keyframes come last and still read item.baseLayer, so the pointer has
  // to stay valid after it was attached.
  buildBaseLayer(clip, item);
  attachMotionIfAny(item);
  attachBaseLayer(clip, item);
  buildEntranceExitLayers(clip, item);
}

void TyxConsumer::configureOverlayClip(TYXTrack* track, TYXClip* clip, TyxClipItem& item) {
  if (item.kind == "SubtitleSticker") {
    TYX_LOG(2, "add SubtitleSticker.");
    buildBaseLayer(clip, item);
    attachMotionIfAny(item);
    attachBaseLayer(clip, item);
    buildEntranceExitLayers(clip, item);
  } else if (item.kind == "PIPVideoSticker" || item.kind == "DynamicPipSticker") {
    // Pictures-in-picture keep the same sequence of base, motion, attach and keyframes as main
    // clips. Items of other kinds pass through untouched.
    buildBaseLayer(clip, item);
    configureAudio(clip, item);
    addClipAnimation(clip, item, false);
    addPipBlend(track, item);
    attachMotionIfAny(item);
    attachBaseLayer(clip, item);
    buildEntranceExitLayers(clip, item);
  }
}

void TyxConsumer::buildBaseLayer(TYXClip* clip, TyxClipItem& item) {
  (void)clip;
  const TyxRect placement = placementRect(item, item.kind == "clip" ? "render" : "source");
  // The item holds a raw pointer from here on, so nothing frees the layer automatically when the
  // item goes away.
  item.baseLayer = baseLayerFor(item, placement).release();
}

TyxRect TyxConsumer::placementRect(const TyxClipItem& item, const char* mode) {
  (void)mode;
  // The media file is opened only if placementFor calls the lambda, which it does when the stored
  // dimensions are not enough. Missing facts give 0 x 0, which placementFor handles without
  // dividing by zero.
  return placementFor(item, m_project->header, [&]() {
    const std::string source =
        selectClipSource(item.mediaType, item.path, item.originUrl, item.altPath);
    const std::unique_ptr<TYXFileInfo> info(getFileInfo(source.c_str()));
    return info ? std::array<int32_t, 2>{info->width, info->height} : std::array<int32_t, 2>{0, 0};
  });
}

TyxRect TyxConsumer::captionRect(const TyxClipItem& item, int32_t pictureWidth,
                                 int32_t pictureHeight, bool addMargin) {
  return captionRectFor(item, m_project->header, pictureWidth, pictureHeight, addMargin);
}

bool TyxConsumer::attachMotionIfAny(TyxClipItem& item) {
  const ProjectClip& d = item.detail;
  // Applies to captions too: with all three types negative they get no motion data and no times
  // from applyItemMotion.
  if (d.animInType < 0 && d.animOutType < 0 && d.animLoopType < 0) return false;
  // Captions and dynamic stickers always get their motion (and with it the
  // in and out times the render step needs); other kinds only past 0-10,
  // where attachMotion leaves them alone.
  const bool motionKind = item.kind == "SubtitleSticker" || item.kind == "DynamicPipSticker";
  if (!motionKind && d.animInType >= 0 && d.animInType <= 10) return false;
  attachMotion(item);
  // True means attachMotion was called, not that the layer changed: a main clip with entrance -1
  // and exit 2 gets here, yet applyItemMotion ignores its kind.
  return true;
}

void TyxConsumer::attachMotion(TyxClipItem& item) {
  if (item.baseLayer) applyItemMotion(*item.baseLayer, item);
}

void TyxConsumer::attachBaseLayer(TYXClip* clip, TyxClipItem& item) {
  // A refusal is only logged; item.baseLayer keeps its pointer and the remaining steps go on.
  if (clip->setRenderInfo(item.baseLayer) != 0) TYX_LOG(4, "Clip add RenderInfo failed");
}

void TyxConsumer::buildEntranceExitLayers(TYXClip* clip, TyxClipItem& item) {
  if (item.baseLayer == nullptr) return;
  // Ownership moves one layer at a time: release empties the vector's entry, so the vector's
  // destruction does not delete what was handed to the clip.
  for (auto& layer : entranceExitLayersFor(item, *item.baseLayer))
    clip->setRenderInfo(layer.release());
}
