// Captions as text documents of the one caption canvas clip, for a text
// renderer that draws them; placed like overlay items.
#include <json/json.h>

#include <algorithm>

#include "api/tyx_clip.h"
#include "api/tyx_track.h"
#include "helper/tyx_logger.h"
#include "tyxConsumer/tyxConsumer.h"
#include "tyxProjectjson/tyx_project_json.h"

namespace {

Json::Value textDocument(int32_t id, const ProjectClip& d, const TyxProjectHeader& header) {
  Json::Value doc;
  doc["id"] = id;
  doc["task_status"] = 0;
  doc["b1"] = d.backgroundAlpha;
  doc["b2"] = d.backgroundColor;
  doc["b3"] = d.backgroundRadius;
  doc["c1"] = d.animInType;
  doc["f1"] = d.fontAlpha;
  doc["f2"] = d.fontColor;
  doc["f3"] = d.fontFamily;
  doc["f4"] = d.fontOutlineColor;
  doc["f5"] = d.fontOutlineSize;
  doc["f6"] = d.fontProjectionAlpha;
  doc["f7"] = d.fontProjectionColor;
  doc["f8"] = d.fontProjectionWidth;
  doc["f9"] = d.fontProjectionX;
  doc["f10"] = d.fontProjectionY;
  doc["f11"] = d.fontSize;
  doc["f12"] = d.fontTypefacePath;
  doc["l1"] = d.letterSpacing;
  doc["l2"] = d.lineHeight;
  doc["t1"] = d.textContent;
  doc["t2"] = d.textAlign;
  doc["t3"] = d.textBold;
  doc["t4"] = d.textItalic;
  doc["t5"] = d.textJsonPropertyPath;
  doc["t6"] = d.textUnderline;
  doc["v1"] = header.videoHeight;
  doc["v2"] = header.videoWidth;
  doc["w1"] = header.surfaceWidth;
  return doc;
}

}  // namespace

int32_t TyxConsumer::serialiseCanvasTexts(std::list<TyxClipItem>& items) {
  extendMainTrack(1000);
  const TyxProjectHeader& header = project->header;
  if (header.videoWidth < 1 || header.videoHeight < 1 || header.surfaceWidth < 1) {
    TYX_LOG(4, "drop text, view size <= 0.");
    return 0;
  }
  int32_t added = 0;
  int32_t latestEnd = 0;
  for (TyxClipItem& item : items) {
    const ProjectClip& d = item.detail;
    if (item.kind != "SubtitleSticker" || !d.isText) continue;
    if (d.pngWidth < 1 || d.pngHeight < 1 || d.textContent.empty()) {
      TYX_LOG(4, "text size info < 0. drop this.");
      continue;
    }
    bool skip = false;
    if (!ensureCaptionCanvas("canvas", skip)) {
      if (skip) continue;
      return added;
    }
    int32_t id = -1;
    if (captionCanvasClip->addTextDocument("text", &id) != 0) {
      TYX_LOG(4, "addTextDocument failed");
      continue;
    }
    Json::StreamWriterBuilder writer;
    const std::string json = Json::writeString(writer, textDocument(id, d, header));
    if (captionCanvasClip->updateTextDocument(json.c_str(), id) != 0) {
      TYX_LOG(4, "updateTextDocument failed");
    }

    int32_t start = item.timelineStart;
    int32_t end = item.timelineEnd;
    mainTrack->clipPosition(captionCanvasClip, &start, &end);
    const int32_t duration = mainTrack->timelineDuration();
    if (header.legacyVersion == 1 && duration < end) end = duration;
    extendMainTrack(end);
    item.timelineStart = start;
    item.timelineEnd = end;
    captionCanvasClip->updateTextDocumentTime(id, start, end);
    latestEnd = std::max(latestEnd, end);

    {
      std::unique_lock<std::mutex> texts = captionCanvasClip->lockTexts();
      TYXRenderInfo* layer = captionCanvasClip->findTextRenderInfo(id);
      if (layer) layer->zOrder = item.level;
      // The text's own layer stands for the item's base layer here.
      item.baseLayer = layer;
    }
    fitCanvasText(item);
    ++added;
  }
  if (captionCanvasClip && captionCanvasClip->getOut() < latestEnd) {
    captionCanvasClip->setInOut(0, latestEnd);
    if (captionCanvasTrack->updateClip(captionCanvasClip) != 0) {
      TYX_LOG(4, "subtitle_overlay_track_ updateClip failed");
    }
  }
  return added;
}

void TyxConsumer::fitCanvasText(TyxClipItem& item) {
  const ProjectClip& d = item.detail;
  if (d.pngWidth <= 0 || d.pngHeight <= 0 || item.baseLayer == nullptr) {
    TYX_LOG(4, "pngWidth or pngHeight < 0");
    return;
  }
  const TyxRect r = captionRect(item, d.pngWidth, d.pngHeight, true);
  std::copy(r.begin(), r.end(), item.baseLayer->renderRect);
  if (d.rotateDeg != 0) item.baseLayer->renderRotation = static_cast<float>(d.rotateDeg);
  if (d.angle != 0) item.baseLayer->renderRotation = static_cast<float>(d.angle);
  attachMotion(item);
}
