// Captions as text documents of the one caption canvas clip, for a text
// renderer that draws them; placed like overlay items.
#include <algorithm>

#include "api/tyx_clip.h"
#include "api/tyx_track.h"
#include "helper/tyx_logger.h"
#include "tyxConsumer/tyxCaptionBuilder.h"
#include "tyxConsumer/tyxConsumer.h"
#include "tyxProjectjson/tyx_project_json.h"

// Adds one text document per usable caption and returns how many were added. Items change in
// place: they get the final times and a baseLayer pointing at their text's layer.
int32_t TyxConsumer::serialiseCanvasTexts(std::list<TyxClipItem>& items) {
  extendMainTrack(1000);
  const TyxProjectHeader& header = m_project->header;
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
      // With skip set only this caption is passed over; otherwise the whole run ends with the
      // count so far.
      if (skip) continue;
      return added;
    }
    int32_t id = -1;
    if (m_captionCanvasClip->addTextDocument("text", &id) != 0) {
      TYX_LOG(4, "addTextDocument failed");
      continue;
    }
    const std::string json = captionDocument(id, d, header);
    if (m_captionCanvasClip->updateTextDocument(json.c_str(), id) != 0) {
      // Only logged: the text keeps its id, is still placed and counts as added.
      TYX_LOG(4, "updateTextDocument failed");
    }

    int32_t start = item.timelineStart;
    int32_t end = item.timelineEnd;
    m_mainTrack->clipPosition(m_captionCanvasClip, &start, &end);
    const int32_t duration = m_mainTrack->timelineDuration();
    // For this version a caption may not outlast the main track: with a track of 8000 and an end
    // of 9500, the end becomes 8000. The length is read before the track is extended.
    if (header.legacyVersion == 1 && duration < end) end = duration;
    extendMainTrack(end);
    item.timelineStart = start;
    item.timelineEnd = end;
    m_captionCanvasClip->updateTextDocumentTime(id, start, end);
    latestEnd = std::max(latestEnd, end);

    {
      // Held while the layer is looked up and changed, and released before the fitting below.
      std::unique_lock<std::mutex> texts = m_captionCanvasClip->lockTexts();
      TYXRenderInfo* layer = m_captionCanvasClip->findTextRenderInfo(id);
      if (layer) layer->zOrder = item.level;
      // The text's own layer stands for the item's base layer here.
      item.baseLayer = layer;
    }
    fitCanvasText(item);
    ++added;
  }
  // The one clip carries all captions, so it is stretched once, to the latest end, and only if it
  // is shorter.
  if (m_captionCanvasClip && m_captionCanvasClip->getOut() < latestEnd) {
    m_captionCanvasClip->setInOut(0, latestEnd);
    if (m_captionCanvasTrack->updateClip(m_captionCanvasClip) != 0) {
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
  // Applied second, so a non-zero angle wins: rotateDeg 30 with angle 45 gives 45. When both are 0
  // the layer's rotation stays as it is.
  if (d.angle != 0) item.baseLayer->renderRotation = static_cast<float>(d.angle);
  attachMotion(item);
}
