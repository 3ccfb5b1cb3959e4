// Layers of main clips, pictures-in-picture and captions: placement, crop,
// background, mirror, rotation, motion data and the entrance/exit keyframes.
#include "tyxConsumer/tyxLayers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "api/tyx_clip.h"
#include "api/tyx_track.h"
#include "helper/tyx_logger.h"
#include "helper/tyx_saturate.h"
#include "module/tyx_tools.h"
#include "tyxConsumer/tyxConsumer.h"
#include "tyxProjectjson/tyx_project_json.h"

namespace {

constexpr uint32_t kDefaultColour = 0xFF29313Du;
// Both placement sizes at this value ask for the media fitted into the output.
constexpr double kFitMarker = -100000.0;
constexpr int32_t kMotionBase = 10000;

// A new array of `values` (new[], freed by the layer).
template <typename T, size_t N>
T* newArray(const T (&values)[N]) {
  T* array = new T[N];
  std::copy(values, values + N, array);
  return array;
}

template <typename T>
void replaceArray(std::unique_ptr<T[]>& slot, T* array) {
  slot.reset(array);
}

float snapToOne(double value) {
  return std::fabs(value - 1.0) <= 0.01 ? 1.0f : static_cast<float>(value);
}

// A fitted dimension above the output's, or within a pixel of it, is the output's.
double clampToOutput(double value, double output) {
  if (value > output || std::fabs(value - output) <= 1.0) return output;
  return value;
}

void copyRect(float (&to)[4], const float (&from)[4]) { std::copy(from, from + 4, to); }

// What a keyframe layer takes over from the base layer.
void copyFromBase(TYXRenderInfo& layer, const TYXRenderInfo& base) {
  if (base.bgType == 2) {
    layer.bgType = 2;
    layer.blurRadius = base.blurRadius;
  } else if (base.bgType == 3) {
    layer.bgImagePath = base.bgImagePath;
    layer.bgImageChanged = 1;
    layer.bgType = 3;
  } else {
    layer.bgType = 1;
    copyRect(layer.bgColor, base.bgColor);
  }
  copyRect(layer.renderRect, base.renderRect);
  layer.renderRotation = base.renderRotation;
  copyRect(layer.cropRect, base.cropRect);
  layer.flipX = base.flipX;
  layer.flipY = base.flipY;
  layer.optionFlag = base.optionFlag;
  layer.packedAlpha = base.packedAlpha;
}

// A caption whose letters move by the word animation of buildBaseLayer.
bool hasWordAnimation(const TyxClipItem& item) {
  return item.kind == "SubtitleSticker" && item.detail.animInType >= 100 &&
         !item.detail.wordRows.empty();
}

}  // namespace

uint32_t parseColourText(const std::string& primary, const std::string& fallback) {
  const std::string* text = nullptr;
  if (!primary.empty() && primary[0] == '#') {
    text = &primary;
  } else if (!fallback.empty() && fallback[0] == '#') {
    text = &fallback;
  }
  if (text == nullptr) return kDefaultColour;
  const uint32_t v = static_cast<uint32_t>(std::strtoul(text->c_str() + 1, nullptr, 16));
  const uint32_t alpha = text->size() < 8 ? 0xFFu : (v >> 24) & 0xFFu;
  return alpha << 24 | (v & 0xFFu) << 16 | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}

std::array<float, 2> fitInside(int32_t a, int32_t b, int32_t c, int32_t d, bool keep) {
  if (keep || c <= 0 || d <= 0) return {static_cast<float>(a), static_cast<float>(b)};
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
  const ProjectClip& d = item.detail;
  TYXRenderInfo* layer = new TYXRenderInfo();
  item.baseLayer = layer;
  if (d.leftAlpha == 1) layer->packedAlpha = 1;
  if (d.clipWidth > 0 && d.clipHeight > 0) {
    layer->cropRect[0] = static_cast<float>(d.clipLeft);
    layer->cropRect[1] = static_cast<float>(d.clipRight);
    layer->cropRect[2] = static_cast<float>(d.clipTop);
    layer->cropRect[3] = static_cast<float>(d.clipBottom);
  }
  if (item.kind == "clip") {
    const TyxRect r = placementRect(item, "render");
    layer->renderRect[0] = r[0];
    layer->renderRect[1] = r[1];
    layer->renderRect[2] = static_cast<float>(r[2] / (1.0 - d.clipLeft - d.clipRight));
    layer->renderRect[3] = static_cast<float>(r[3] / (1.0 - d.clipTop - d.clipBottom));
    if (d.bgType == 2) {
      layer->bgType = 3;
      layer->bgImagePath = d.bgColor;
      layer->bgImageChanged = 1;
    } else if (d.bgType == 1) {
      layer->bgType = 2;
      layer->blurRadius = static_cast<int32_t>(std::strtol(d.bgColor.c_str(), nullptr, 10));
    } else {
      // The project model keeps no header colour, so the clip's colour or
      // the default applies.
      const uint32_t c = parseColourText(d.bgColor, std::string());
      layer->bgType = 1;
      layer->bgColor[0] = static_cast<float>(c & 0xFFu) / 255.0f;
      layer->bgColor[1] = static_cast<float>((c >> 8) & 0xFFu) / 255.0f;
      layer->bgColor[2] = static_cast<float>((c >> 16) & 0xFFu) / 255.0f;
      layer->bgColor[3] = static_cast<float>(c >> 24);
    }
  } else {
    const TyxRect r = placementRect(item, "source");
    std::copy(r.begin(), r.end(), layer->renderRect);
  }

  if (d.mirrorDirection.size() == 1) {
    switch (d.mirrorDirection[0]) {
      case '0':
        layer->flipX = 0;
        layer->flipY = 0;
        break;
      case '1':
        layer->flipX = 1;
        layer->flipY = 0;
        break;
      case '2':
        layer->flipX = 0;
        layer->flipY = 1;
        break;
      case '3':
        layer->flipX = 1;
        layer->flipY = 1;
        break;
      default:
        break;
    }
  }
  if (d.rotateDeg != 0) layer->renderRotation = static_cast<float>(d.rotateDeg);
  if (d.angle != 0) layer->renderRotation = static_cast<float>(d.angle);

  if (item.kind == "SubtitleSticker" && d.animInType >= 100 && !d.wordRows.empty()) {
    const int32_t boxes = static_cast<int32_t>(d.wordBoxes.size());
    const int32_t rows = static_cast<int32_t>(d.wordRows.size());
    int32_t* indices = new int32_t[static_cast<size_t>(2 + rows)];
    indices[0] = boxes;
    indices[1] = rows;
    std::copy(d.wordRows.begin(), d.wordRows.end(), indices + 2);
    replaceArray(layer->wordIndices, indices);

    const float w = d.wordSizes.empty() ? 0.0f : static_cast<float>(d.wordSizes.front());
    const float h = d.wordSizes.size() < 2 ? 0.0f : static_cast<float>(d.wordSizes.back());
    float* rects = new float[static_cast<size_t>(4 * boxes)]();
    if (w > 0 && h > 0) {
      for (int32_t i = 0; i < boxes; ++i) {
        const WordBox& box = d.wordBoxes[static_cast<size_t>(i)];
        rects[4 * i + 0] = box.x / w;
        rects[4 * i + 1] = (h - box.y - box.h) / h;
        rects[4 * i + 2] = (box.x + box.w) / w;
        rects[4 * i + 3] = (h - box.y) / h;
      }
    }
    replaceArray(layer->wordRects, rects);
    const int32_t length = saturatedSub(item.timelineEnd, item.timelineStart);
    const int32_t inMs = saturatedFromDouble(d.animInTime * 1000);
    // The caption animation reads a fourth value (speed level): keep it 0.
    const int32_t timing[4] = {std::min(length, inMs), 60, 40, 0};
    replaceArray(layer->m_motionTimes, newArray(timing));
    const float camber[1] = {static_cast<float>(d.camber)};
    replaceArray(layer->animaParam, newArray(camber));
    layer->motionType = d.animInType - 100;
    layer->changed = 1;
  }
}

TyxRect TyxConsumer::placementRect(const TyxClipItem& item, const char* mode) {
  (void)mode;
  const ProjectClip& d = item.detail;
  const TyxProjectHeader& header = project->header;
  auto mediaSize = [&]() {
    const std::string source =
        selectClipSource(item.mediaType, item.path, item.originUrl, item.altPath);
    const std::unique_ptr<TYXFileInfo> info(getFileInfo(source.c_str()));
    return info ? std::array<int32_t, 2>{info->width, info->height} : std::array<int32_t, 2>{0, 0};
  };

  if (item.kind == "SubtitleSticker") {
    int32_t pw = d.pngWidth;
    int32_t ph = d.pngHeight;
    if (pw <= 0 || ph <= 0) {
      const std::array<int32_t, 2> size = mediaSize();
      pw = size[0];
      ph = size[1];
    }
    const TyxRect r = captionRect(item, pw, ph, false);
    const float aspect = pw != 0 ? static_cast<float>(ph) / static_cast<float>(pw) : 0.0f;
    const float height = header.outputHeight != 0
                             ? aspect * r[2] * static_cast<float>(header.outputWidth) /
                                   static_cast<float>(header.outputHeight)
                             : 0.0f;
    return {r[0], r[1], r[2], height};
  }
  if (item.kind == "PIPVideoSticker") {
    return {static_cast<float>(d.centerX), static_cast<float>(d.centerY),
            static_cast<float>(d.clipWidth / (1.0 - d.clipLeft - d.clipRight)),
            static_cast<float>(d.clipHeight / (1.0 - d.clipTop - d.clipBottom))};
  }
  if (item.kind == "DynamicPipSticker") {
    return {static_cast<float>(d.centerX), static_cast<float>(d.centerY),
            static_cast<float>(d.clipWidth), static_cast<float>(d.clipHeight)};
  }

  int32_t e = d.frameWidth;
  int32_t f = d.frameHeight;
  if (e <= 0 || f <= 0) {
    const std::array<int32_t, 2> size = mediaSize();
    e = size[0];
    f = size[1];
  } else if (e > 720 || f > 720) {
    const std::array<int32_t, 2> size = mediaSize();
    e = d.leftAlpha == 1 ? size[0] / 2 : size[0];
    f = size[1];
  }
  const float sw = snapToOne(d.clipWidth);
  const float sh = snapToOne(d.clipHeight);
  if (!(d.clipWidth == kFitMarker && d.clipHeight == kFitMarker)) {
    return {static_cast<float>(d.centerX), static_cast<float>(d.centerY), sw, sh};
  }
  const double W = header.outputWidth;
  const double H = header.outputHeight;
  if (e <= 0 || f <= 0 || W <= 0 || H <= 0) return {0.5f, 0.5f, 0.0f, 0.0f};
  double fw;
  double fh;
  const double m = std::nearbyint(H * e / f);
  if (m <= W) {
    fw = m;
    fh = H;
  } else {
    fw = W;
    fh = std::nearbyint(W * f / e);
  }
  fw = clampToOutput(fw, W);
  fh = clampToOutput(fh, H);
  return {0.5f, 0.5f, static_cast<float>(fw / W), static_cast<float>(fh / H)};
}

TyxRect TyxConsumer::captionRect(const TyxClipItem& item, int32_t pictureWidth,
                                 int32_t pictureHeight, bool addMargin) {
  const ProjectClip& d = item.detail;
  const double sw = project->header.surfaceWidth;
  const double sh = project->header.surfaceHeight;
  double box;
  if (d.pngWidth > 0) {
    box = d.pngWidth;
  } else if (d.noPaddingWidth > 0) {
    box = d.noPaddingWidth;
  } else {
    box = (d.width - 30) * d.scaleFactor;
  }
  box = sw != 0 ? box / sw : 0.0;
  if (!d.isText || addMargin) {
    const double share = d.textAlign == "vertical_top" ? 0.1 : 0.3;
    const double margin = sw != 0 ? d.fontSize / sw * share : 0.0;
    box += 2 * margin;
  }
  const float aspect = pictureWidth != 0
                           ? static_cast<float>(pictureHeight) / static_cast<float>(pictureWidth)
                           : 0.0f;
  return {static_cast<float>(sw != 0 ? d.translateX / sw + 0.5 : 0.5),
          static_cast<float>(sh != 0 ? d.translateY / sh + 0.5 : 0.5), static_cast<float>(box),
          static_cast<float>(sh != 0 ? aspect * box * sw / sh : 0.0)};
}

bool TyxConsumer::attachMotionIfAny(TyxClipItem& item) {
  const ProjectClip& d = item.detail;
  if (d.animInType < 0 && d.animOutType < 0 && d.animLoopType < 0) return false;
  // Captions and dynamic stickers always get their motion (and with it the
  // in and out times the render step needs); other kinds only past 0-10,
  // where attachMotion leaves them alone.
  const bool motionKind = item.kind == "SubtitleSticker" || item.kind == "DynamicPipSticker";
  if (!motionKind && d.animInType >= 0 && d.animInType <= 10) return false;
  attachMotion(item);
  return true;
}


void TyxConsumer::attachMotion(TyxClipItem& item) {
  if (item.kind != "SubtitleSticker" && item.kind != "DynamicPipSticker") return;
  TYXRenderInfo* layer = item.baseLayer;
  if (layer == nullptr) return;
  const ProjectClip& d = item.detail;
  const int32_t inCode = d.animInType + kMotionBase;
  const int32_t outCode = d.animOutType + kMotionBase;
  const int32_t loopCode = d.animLoopType + kMotionBase;
  const int32_t noLoop = loopCode % kMotionBase == 0 ? 1 : 0;
  const int32_t length = saturatedSub(item.timelineEnd, item.timelineStart);
  const int32_t inMs = std::min(saturatedFromDouble(d.animInTime * 1000), length);
  const int32_t outMs = std::min(saturatedFromDouble(d.animOutTime * 1000), length);
  const int32_t speed = d.animSpeed == 0 ? 1 : saturatedFromDouble(d.animSpeed);

  const int32_t times[4] = {item.timelineStart, item.timelineEnd, inMs, outMs};
  replaceArray(layer->m_times, newArray(times));
  layer->in = item.timelineStart;
  layer->out = item.timelineEnd;
  if (hasWordAnimation(item)) {
    // The word animation made by buildBaseLayer is the caption's motion: its
    // code, glyph boxes and timing stay, and no entrance/exit code replaces
    // them while it runs (the first value 0 keeps the render step's switch off).
    const int32_t codes[3] = {0, inCode, outCode};
    replaceArray(layer->m_motionTypes, newArray(codes));
    // The host counts its frames from the timeline's start: its begin and
    // end offsets count from the caption's start, or a caption that starts
    // later would have finished its animation before it shows.
    if (layer->m_motionTimes != nullptr) {
      layer->m_motionTimes[1] = saturatedAdd(layer->m_motionTimes[1], item.timelineStart);
      layer->m_motionTimes[2] = saturatedAdd(layer->m_motionTimes[2], item.timelineStart);
    }
    return;
  }
  layer->motionType = noLoop ? -1 : loopCode;
  const int32_t codes[3] = {noLoop, inCode, outCode};
  replaceArray(layer->m_motionTypes, newArray(codes));
  const int32_t indices[3] = {1, 1, 1};
  replaceArray(layer->wordIndices, newArray(indices));
  const float rects[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  replaceArray(layer->wordRects, newArray(rects));
  layer->changed = 1;
  const int32_t timing[4] = {inMs, item.timelineStart, item.timelineEnd, speed};
  replaceArray(layer->m_motionTimes, newArray(timing));
  const float camber[1] = {static_cast<float>(d.camber)};
  replaceArray(layer->animaParam, newArray(camber));
}

void TyxConsumer::attachBaseLayer(TYXClip* clip, TyxClipItem& item) {
  if (clip->setRenderInfo(item.baseLayer) != 0) TYX_LOG(4, "Clip add RenderInfo failed");
}

void TyxConsumer::buildEntranceExitLayers(TYXClip* clip, TyxClipItem& item) {
  const ProjectClip& d = item.detail;
  const int32_t in = d.animInType;
  if (in < 0 && d.animOutType < 0 && d.animLoopType < 0) return;
  if (item.kind == "DynamicPipSticker") return;
  if (item.kind == "SubtitleSticker" && in >= 100) return;
  if (in == 0 && d.animOutType == 0 && d.animLoopType == 0) return;
  if (in < 0 || in > 10 || item.baseLayer == nullptr) return;

  const TYXRenderInfo& base = *item.baseLayer;
  std::unique_ptr<TYXRenderInfo> layers[4];
  for (auto& layer : layers) {
    layer.reset(new TYXRenderInfo());
    copyFromBase(*layer, base);
  }
  const float x = base.renderRect[0];
  const float y = base.renderRect[1];
  const float w = base.renderRect[2];
  const float h = base.renderRect[3];
  const float r = static_cast<float>(d.rotateDeg);
  const double entrance = d.animInTime * 1000;
  const int32_t length = saturatedSub(item.timelineEnd, item.timelineStart);

  if (in != 0) {
    // Types 6 to 10 animate the entrance of 1 to 5 only.
    const int32_t kind = in > 5 ? in - 5 : in;
    TYXRenderInfo& first = *layers[0];
    TYXRenderInfo& second = *layers[1];
    first.alpha = 0.0f;
    first.keyframeTime = 0;
    second.alpha = 1.0f;
    second.keyframeTime = saturatedFromDouble(entrance);
    switch (kind) {
      case 2:
        first.renderRect[0] = x - w;
        break;
      case 3:
        first.renderRect[1] = y * 1.5f;
        break;
      case 4:
        first.renderRotation = 90 + r;
        second.renderRotation = r;
        break;
      case 5:
        first.renderRect[2] = 0.1f;
        first.renderRect[3] = w != 0 ? 0.1f * h / w : 0.0f;
        break;
      default:
        break;
    }
    if (in <= 5) {
      TYXRenderInfo& third = *layers[2];
      TYXRenderInfo& last = *layers[3];
      third.alpha = 1.0f;
      third.keyframeTime = saturatedFromDouble(length - entrance);
      last.alpha = 0.0f;
      last.keyframeTime = length;
      switch (kind) {
        case 2:
          last.renderRect[0] = x + w;
          break;
        case 3:
          last.renderRect[1] = y * 0.5f;
          break;
        case 4:
          third.renderRotation = r;
          last.renderRotation = r - 90;
          break;
        case 5:
          last.renderRect[2] = 2 * w;
          last.renderRect[3] = 2 * h;
          break;
        default:
          break;
      }
    }
  }
  for (auto& layer : layers) clip->setRenderInfo(layer.release());
}
