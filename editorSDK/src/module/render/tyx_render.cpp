#include "module/render/tyx_render.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "api/tyx_effect.h"
#include "api/tyx_track.h"
#include "helper/tyx_logger.h"
#include "module/render/filters/tyx_copy_effect.h"
#include "module/render/filters/tyx_cpu_conversion.h"
#include "module/render/filters/tyx_cpu_placement.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_filters.h"
#include "module/render/filters/tyx_group_filter.h"
#include "module/render/filters/tyx_mix_filter.h"
#include "module/render/filters/tyx_pixel_bound.h"
#include "module/render/filters/tyx_render_output.h"
#include "module/render/filters/tyx_render_preview.h"
#include "module/render/tyx_effect_factory.h"
#include "module/render/tyx_render_shortcuts.h"
#include "module/render/tyx_track_render.h"
#include "module/tyx_editor.h"

#define RENDER_LOG(level, function, ...) \
  TYX_LOG(level, formatModuleLog("Render", function, __VA_ARGS__))

namespace {

constexpr int32_t kMixEffect = 2;
constexpr uint32_t kFpsWindows = 15;
// Layers laid over a converted picture at most: each is drawn and read back
// on its own (more go to the passes, which batch them).
constexpr size_t kMostLaidLayers = 8;

// Holds a pthread mutex for a scope.
class MutexHold {
 public:
  explicit MutexHold(pthread_mutex_t* mutex) : m_mutex(mutex) {
    if (m_mutex) pthread_mutex_lock(m_mutex);
  }
  ~MutexHold() {
    if (m_mutex) pthread_mutex_unlock(m_mutex);
  }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

 private:
  pthread_mutex_t* m_mutex;
};

// The blend mode and intensity of a mix effect's first parameter set;
// normal at full intensity without one.
void mixSettings(TYXEffect* mixEffect, int* type, float* intensity) {
  *type = 0;
  *intensity = 1.0f;
  if (mixEffect == nullptr) return;
  const std::list<TYXEffectParams*> sets = mixEffect->copyParams();
  const TYXEffectParams* first = sets.empty() ? nullptr : sets.front();
  if (first == nullptr) return;
  if (const char* value = first->getParam("intensity")) {
    *intensity = static_cast<float>(std::atof(value));
  }
  if (const char* value = first->getParam("mixType")) *type = std::atoi(value);
}

// True when a picture of the output size placed by `view` and `rotation`
// lies on the output unmoved.
bool unmovedView(const float* view, float rotation) {
  return view[0] == 0.5f && view[1] == 0.5f && view[2] == 1.0f && view[3] == 1.0f &&
         rotation == 0.0f;
}

}  // namespace

TYXRender::TYXRender(TYXEditor* editor, bool previewEnabled)
    : m_editor(editor),
      m_previewEnabled(previewEnabled),
      m_renderMutex(editor ? editor->cacheMutex() : nullptr),
      m_windowStart(currentTimeUs()) {}

TYXRender::~TYXRender() {
  RENDER_LOG(1, "~TYXRender", "%p", static_cast<void*>(this));
  MutexHold hold(m_renderMutex);
  // The export thread has let go of the context: take it over for the
  // deletes (they do nothing without a current context).
  if (hasGlObjects() && m_editor != nullptr) m_editor->useContext();
  // In this order, while the mutex is held and the context current.
  m_preview.reset();
  m_trackRenders.clear();
  m_frameFilterStack.reset();
  m_mixFilters.reset();
  if (m_copyEffect != nullptr) m_copyEffect->cleanup();
  m_copyEffect.reset();
  m_output.reset();
}

bool TYXRender::hasGlObjects() const {
  return m_preview != nullptr || !m_trackRenders.empty() || m_frameFilterStack != nullptr ||
         m_mixFilters != nullptr || m_copyEffect != nullptr || m_output != nullptr;
}

void TYXRender::setOutputSize(int32_t width, int32_t height) {
  if ((width != m_width || height != m_height) && logLevel() <= 2) {
    RENDER_LOG(2, "setOutputSize", "thread_id[%d] width[%d] height[%d]  -pushFrame03i-",
               static_cast<int>(syscall(SYS_gettid)), width, height);
  }
  m_width = width;
  m_height = height;
}

void TYXRender::setFrameCallback(TYXRenderFrameCallback callback, void* user) {
  m_frameCallback = callback;
  m_callbackUser = user;
  if (callback == nullptr) m_output.reset();
}

bool TYXRender::initContext() {
  if (m_editor == nullptr || m_editor->renderContext() <= 0) {
    RENDER_LOG(4, "initContext", "render context <= 0");
    return false;
  }
  return true;
}

TYXTrackRender* TYXRender::trackRender(int32_t trackId) const {
  const auto it = m_trackRenders.find(trackId);
  return it == m_trackRenders.end() ? nullptr : it->second.get();
}

TYXTrackRender* TYXRender::readyTrackRender(int32_t trackId) {
  std::unique_ptr<TYXTrackRender>& slot = m_trackRenders[trackId];
  if (slot == nullptr) slot = std::make_unique<TYXTrackRender>(m_editor);
  slot->setOutputSize(m_width, m_height);
  return slot.get();
}

void TYXRender::logFps(int32_t time) {
  if (!updateFps()) return;
  RENDER_LOG(m_fps <= 4 ? 2 : 1, "processFrame", "Render FPS=%u AVG=%.1f MAX=%u frameTime=%d",
             m_fps, static_cast<double>(m_avgFps), m_maxFps, time);
}

TYXEffect* TYXRender::findMixEffect(const std::vector<TYXEffectRef>& refs) const {
  for (const TYXEffectRef& ref : refs) {
    TYXEffect* effect = m_editor->findEffect(ref.effectId);
    if (effect != nullptr && effect->getKind() == kMixEffect) return effect;
  }
  return nullptr;
}

void TYXRender::processFrame(TYXRenderFrame* frame, const char* from) {
  RENDER_LOG(1, "processFrame", "processFrame-01 from:%s", from ? from : "");
  if (frame == nullptr || !initContext()) return;
  MutexHold hold(m_renderMutex);
  if (!m_editor->useContext()) {
    RENDER_LOG(4, "processFrame", "processFrame-incomplete useContext error");
    return;
  }
  // Made with the context current, so that its program builds.
  if (m_frameCallback != nullptr && m_callbackUser != nullptr && m_output == nullptr) {
    m_output = std::make_unique<TYXRenderOutput>(m_frameCallback, m_callbackUser);
  }
  setOutputSize(m_editor->outputWidth(), m_editor->outputHeight());
  TYXFilterUtils::freeFboRecords();
  const int trackCount = static_cast<int>(frame->trackFrames.size());
  if (sendConvertedFrame(frame)) {
    logFps(frame->time);
    return;
  }
  const GLuint result = drawTracks(frame);
  if (trackCount == 0 || result == 0) {
    RENDER_LOG(4, "processFrame",
               "processFrame-incomplete-79 outTexture == 0 frame->trackFrames.size():%d",
               trackCount);
    return;
  }
  const std::vector<TYXEffectRef> refs = frame->effectRefs;
  const GLuint out = processFrameEffects(result, refs, frame->time);
  if (out == 0) {
    RENDER_LOG(4, "processFrame",
               "processFrame-incomplete-83 outTexture == 0 frame->trackFrames.size():%d",
               trackCount);
    return;
  }
  if (m_previewEnabled) {
    if (m_preview == nullptr) m_preview = std::make_unique<TYXRenderPreview>();
    m_preview->setBackgroundColor(m_editor->backgroundColor());
    m_preview->setOutputSize(m_previewWidth, m_previewHeight);
    m_preview->draw(out);
  }
  if (m_output != nullptr) {
    m_output->setOutputSize(m_width, m_height);
    m_output->draw(out, frame->time);
  }
  logFps(frame->time);
  RENDER_LOG(1, "processFrame", "processFrame-99 frame->trackFrames.size():%d", trackCount);
  TYXFilterUtils::setFboStateOfTexture(out, FboRecord::kFree);
}

void TYXRender::sortTracks(TYXRenderFrame* frame) {
  auto& tracks = frame->trackFrames;
  std::sort(tracks.begin(), tracks.end(), [](const auto& a, const auto& b) {
    return a->level != b->level ? a->level < b->level : a->trackId < b->trackId;
  });
}

bool TYXRender::sendConvertedFrame(TYXRenderFrame* frame) {
  if (m_output == nullptr || m_previewEnabled || !TYXRenderShortcuts::enabled() ||
      !frame->effectRefs.empty() || m_frameFilterStack != nullptr || frame->trackFrames.empty() ||
      !TYXCpuConversion::softwareRenderer()) {
    return false;
  }
  sortTracks(frame);
  auto& tracks = frame->trackFrames;
  // Tracks over the picture may have nothing to draw at this frame, or
  // layers that the CPU lays over it.
  size_t top = tracks.size() - 1;
  while (top > 0 && readyTrackRender(tracks[top]->trackId)->drawsNothing(*tracks[top])) --top;
  size_t base = top;
  while (base > 0 && (layerOverLower(*tracks[base]) ||
                      readyTrackRender(tracks[base]->trackId)->drawsNothing(*tracks[base]))) {
    --base;
  }
  // The clip's own effects are the track renderer's to judge.
  if (!opaqueCover(*tracks[base], true, true) || !plainTracksBelow(*frame, base)) return false;
  const auto wholeFrame = [&](const TYXClipFrame* shown) {
    return shown->yuvPixels != nullptr && shown->pictureWidth == m_width &&
           shown->pictureHeight == m_height;
  };
  TYXClipFrame* clip = tracks[base]->clipFrame.get();
  TYXTrackRender* baseRenderer = readyTrackRender(tracks[base]->trackId);
  const uint8_t* colours = nullptr;
  if (!wholeFrame(clip) ||
      !baseRenderer->placesPictureOnly(clip, static_cast<int32_t>(base), frame->time, &colours)) {
    return false;
  }
  // A cross-fade to a partner shown as it is, over the whole frame.
  TYXClipFrame* partner = tracks[base]->transClipFrame.get();
  float weight = 0.0f;
  if (partner != nullptr &&
      (!wholeFrame(partner) || !baseRenderer->fadesPictureOnly(partner, frame->time, &weight))) {
    return false;
  }
  // The layers, each drawn apart over a clear picture: one layer placed by
  // the matrix, so that its bound is known and laying it over the picture
  // is the blend its draw over the picture would make. A YUV picture in
  // memory that is only moved and scaled is placed on the CPU instead.
  struct Layer {
    TYXTrackDrawn drawn;
    TYXCpuPlacement::Placement placed;
    bool onCpu = false;
  };
  std::vector<Layer> layers;
  const auto freeLayers = [&]() {
    for (const Layer& layer : layers) {
      if (!layer.onCpu && layer.drawn.texture != 0) {
        TYXFilterUtils::setFboStateOfTexture(layer.drawn.texture, FboRecord::kFree);
      }
    }
  };
  if (top - base > kMostLaidLayers) return false;
  bool drawnApart = false;
  for (size_t k = base + 1; k <= top; ++k) {
    TYXTrackRender* renderer = readyTrackRender(tracks[k]->trackId);
    if (renderer->drawsNothing(*tracks[k])) continue;
    Layer layer;
    const bool group = groupTrack(*tracks[k]);
    if (!group && renderer->placesOverClear(tracks[k]->clipFrame.get(), static_cast<int32_t>(k),
                                            &layer.placed)) {
      layer.onCpu = true;
      layers.push_back(layer);
      continue;
    }
    layer.drawn = renderer->drawApart(tracks[k].get(), frame->time, static_cast<int32_t>(k));
    if (layer.drawn.texture == kTYXNothingToDraw) continue;
    layers.push_back(layer);
    drawnApart = true;
    const TYXGroupFilter* groupFilter = group ? renderer->groupFilter() : nullptr;
    if (layer.drawn.texture == 0 || !layer.drawn.boundKnown ||
        (groupFilter != nullptr && groupFilter->hosts().size() != 1)) {
      freeLayers();
      return false;
    }
  }
  // The rasterizer draws the layers on its threads while the CPU converts.
  if (drawnApart) glFlush();
  m_output->setOutputSize(m_width, m_height);
  // (A partner is a whole frame: its picture is there.)
  const uint8_t* faded = partner != nullptr ? partner->yuvPixels : nullptr;
  bool laid = m_output->convertPicture(clip->yuvPixels, m_width, m_height, colours, faded, weight);
  for (const Layer& layer : layers) {
    laid = laid && (layer.onCpu ? m_output->layPlaced(layer.placed)
                                : m_output->layOver(layer.drawn.texture, layer.drawn.bound.data()));
  }
  freeLayers();
  if (!laid) return false;
  m_output->sendPicture(frame->time);
  if (layers.empty()) {
    RENDER_LOG(1, "processFrame", "picture converted without a draw, time[%d]", frame->time);
  } else {
    const auto onCpu =
        std::count_if(layers.begin(), layers.end(), [](const Layer& layer) { return layer.onCpu; });
    RENDER_LOG(1, "processFrame",
               "picture converted, %d layers laid over it (%d placed on the CPU), time[%d]",
               static_cast<int>(layers.size()), static_cast<int>(onCpu), frame->time);
  }
  return true;
}

bool TYXRender::groupTrack(const TYXTrackFrame& trackFrame) const {
  const TYXTrack* track = m_editor->findTrack(trackFrame.trackId);
  return track != nullptr && TYXTrackRender::groupType(track->getType());
}

bool TYXRender::layerOverLower(const TYXTrackFrame& trackFrame) const {
  // A placed clip as the batches of drawTracksFrom take it.
  if (groupTrack(trackFrame) ? !plainTrack(trackFrame) : !placedOverClear(trackFrame)) return false;
  const TYXClipFrame& clip = *trackFrame.clipFrame;
  int mixType = 0;
  float intensity = 1.0f;
  mixSettings(findMixEffect(trackFrame.effectRefs), &mixType, &intensity);
  return TYXRenderShortcuts::plainOver(mixType, intensity,
                                       unmovedView(clip.viewRect, clip.viewRotation));
}

bool TYXRender::placedOverClear(const TYXTrackFrame& trackFrame) const {
  const TYXClipFrame* placed = trackFrame.clipFrame.get();
  return plainPlacedTrack(trackFrame) && placed->bgType == 1 && placed->bgColor[3] <= 0.0001f;
}

GLuint TYXRender::drawTracks(TYXRenderFrame* frame) {
  sortTracks(frame);
  // Tracks under an opaque picture over the whole frame are not seen.
  const size_t first = coveringTrack(*frame);
  bool covered = true;
  const GLuint result = drawTracksFrom(frame, first, &covered);
  if (covered) return result;
  RENDER_LOG(2, "drawTracks", "track %d did not cover the frame; drawing all",
             static_cast<int>(first));
  TYXFilterUtils::freeFboRecords();
  return drawTracksFrom(frame, 0, &covered);
}

bool TYXRender::plainPlacedTrack(const TYXTrackFrame& trackFrame, bool clipEffects,
                                 bool partner) const {
  return plainTrack(trackFrame, clipEffects, partner) && !groupTrack(trackFrame);
}

bool TYXRender::plainTrack(const TYXTrackFrame& trackFrame, bool clipEffects, bool partner) const {
  const TYXClipFrame* clip = trackFrame.clipFrame.get();
  if (clip == nullptr || (!partner && trackFrame.transClipFrame != nullptr) ||
      (!clipEffects && !clip->effectRefs.empty())) {
    return false;
  }
  const TYXEffect* mix = findMixEffect(trackFrame.effectRefs);
  if (trackFrame.effectRefs.size() != (mix != nullptr ? 1u : 0u)) return false;
  if (m_editor->findTrack(trackFrame.trackId) == nullptr) return false;
  const TYXTrackRender* renderer = trackRender(trackFrame.trackId);
  return renderer == nullptr || ((clipEffects || renderer->clipFilterStack() == nullptr) &&
                                 renderer->trackFilterStack() == nullptr);
}

bool TYXRender::opaqueCover(const TYXTrackFrame& trackFrame, bool clipEffects, bool partner) const {
  if (!plainPlacedTrack(trackFrame, clipEffects, partner)) return false;
  const TYXClipFrame& clip = *trackFrame.clipFrame;
  int type = 0;
  float intensity = 1.0f;
  mixSettings(findMixEffect(trackFrame.effectRefs), &type, &intensity);
  // An opaque colour under the picture, the clip's opacity within 0..1.
  const bool opaque =
      clip.bgType == 1 && clip.bgColor[3] >= 1.0f && clip.alpha >= 0.0f && clip.alpha <= 1.0f;
  return opaque && TYXRenderShortcuts::plainOver(type, intensity,
                                                 unmovedView(clip.viewRect, clip.viewRotation));
}

bool TYXRender::plainTracksBelow(const TYXRenderFrame& frame, size_t k) const {
  for (size_t below = 0; below < k; ++below) {
    if (!plainPlacedTrack(*frame.trackFrames[below])) return false;
  }
  return true;
}

size_t TYXRender::coveringTrack(const TYXRenderFrame& frame) const {
  if (!TYXRenderShortcuts::enabled()) return 0;
  for (size_t k = frame.trackFrames.size(); k-- > 1;) {
    if (opaqueCover(*frame.trackFrames[k])) return plainTracksBelow(frame, k) ? k : 0;
  }
  return 0;
}

GLuint TYXRender::drawTracksFrom(TYXRenderFrame* frame, size_t first, bool* covered) {
  auto& tracks = frame->trackFrames;
  const int32_t time = frame->time;
  GLuint result = 0;
  // Consecutive placed clips over a clear colour, apart from each other,
  // are placed into one picture and blended over the composite together.
  TYXLayerBatch batch;
  for (size_t k = first; k < tracks.size(); ++k) {
    TYXTrackFrame* trackFrame = tracks[k].get();
    const int32_t index = static_cast<int32_t>(k);
    TYXTrackRender* renderer = readyTrackRender(trackFrame->trackId);
    TYXEffect* mix = findMixEffect(trackFrame->effectRefs);
    const bool batchable =
        TYXRenderShortcuts::enabled() && result != 0 && placedOverClear(*trackFrame);
    // A group mixed as plain "over" onto a lower picture may draw its layers
    // straight over it: premultiplied "over" is associative.
    GLuint lower = 0;
    if (result != 0 && trackFrame->transClipFrame == nullptr && trackFrame->clipFrame != nullptr) {
      int type = 0;
      float intensity = 1.0f;
      mixSettings(mix, &type, &intensity);
      const TYXClipFrame* clip = trackFrame->clipFrame.get();
      if (TYXRenderShortcuts::plainOver(type, intensity,
                                        unmovedView(clip->viewRect, clip->viewRotation))) {
        lower = result;
      }
    }
    TYXLayerBatch* into = nullptr;
    if (batchable && lower != 0) {
      if (m_mixFilters == nullptr) m_mixFilters = std::make_unique<TYXMixFilterSet>();
      if (batch.target == 0 && m_mixFilters->filterFor(0, m_width, m_height)->overProgramReady()) {
        batch.target = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, m_width, m_height);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
      }
      if (batch.target != 0) into = &batch;
    }
    // Anything else draws over or mixes with the composite: the batch first.
    if (into == nullptr) result = blendBatch(&batch, result);
    const TYXTrackDrawn drawn = renderer->drawTrack(trackFrame, time, index, lower, into);
    if (k == first && first > 0 && !drawn.opaque) {
      *covered = false;
      return 0;
    }
    if (drawn.inBatch) continue;
    // A picture of its own goes over the batch's layers.
    if (into != nullptr) result = blendBatch(&batch, result);
    if (into != nullptr && drawn.insideBoundOnly && drawn.texture != 0) {
      // One that overlapped the batch starts the next batch in its own picture.
      batch.target = drawn.texture;
      batch.bounds.push_back(drawn.bound);
      continue;
    }
    GLuint current = drawn.texture;
    if (current == kTYXNothingToDraw) continue;
    if (drawn.ontoLower) {
      result = renderer->processTrackEffects(current, trackFrame, time);
      continue;
    }
    if (current == 0) {
      RENDER_LOG(4, "processFrame", "processFrame-error-curTexture 01");
      continue;
    }
    TYXTrackDrawn crossFade;
    if (trackFrame->transClipFrame != nullptr) {
      TYXClipFrame* partner = trackFrame->transClipFrame.get();
      const GLuint after = renderer->processTransFrame(partner, time, current);
      if (after == 0) {
        RENDER_LOG(4, "processFrame",
                   "processFrame-error-transitionTexture 02 transitionTexture:%d", 0);
      }
      // A cross-fade may come back already drawn over the track's picture.
      if (after != current) {
        current = renderer->processTransition(current, after, partner, time);
      } else {
        // Two opaque pictures weighted onto each other give an opaque one.
        crossFade.opaque = drawn.opaque && renderer->partnerDrewOpaque();
      }
      if (current == 0 || current == kTYXNothingToDraw) {
        RENDER_LOG(4, "processFrame", "processFrame-error-curTexture 03 curTexture:%d",
                   static_cast<int>(current));
        current = 0;
      }
    }
    // What the track drew holds for its own picture only; of a transition's
    // only that a cross-fade of opaque pictures is opaque.
    const TYXTrackDrawn* facts = &drawn;
    if (trackFrame->transClipFrame != nullptr) facts = crossFade.opaque ? &crossFade : nullptr;
    const GLuint mixed =
        mixTrack(mix, result, current, m_width, m_height, trackFrame->clipFrame.get(),
                 m_editor->backgroundColor(), index, facts);
    if (mixed == 0) {
      RENDER_LOG(4, "processFrame", "processFrame-error-outTexture 059 outTexture:%d", 0);
    }
    result = renderer->processTrackEffects(mixed, trackFrame, time);
    if (current == 0) {
      RENDER_LOG(4, "processFrame", "processFrame-error-curTexture 04 curTexture:%d", 0);
    }
  }
  return blendBatch(&batch, result);
}

GLuint TYXRender::blendBatch(TYXLayerBatch* batch, GLuint below) {
  if (batch->target == 0) return below;
  const GLuint target = batch->target;
  batch->target = 0;
  if (batch->bounds.empty() || below == 0) {
    TYXFilterUtils::setFboStateOfTexture(target, FboRecord::kFree);
    batch->bounds.clear();
    return below;
  }
  TYXMixFilter* filter = m_mixFilters->filterFor(0, m_width, m_height);
  filter->reset();
  filter->setAboveTexture(target, m_width, m_height, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
  filter->setBelowTexture(below, m_width, m_height, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
  for (const auto& bound : batch->bounds) filter->addAboveBound(bound.data());
  const GLuint out = filter->drawOverBelow();
  if (out == 0) {
    RENDER_LOG(4, "blendBatch", "%d layers not blended", static_cast<int>(batch->bounds.size()));
    TYXFilterUtils::setFboStateOfTexture(target, FboRecord::kFree);
  }
  batch->bounds.clear();
  return out != 0 ? out : below;
}

GLuint TYXRender::processTrackMix(TYXEffect* mixEffect, GLuint below, GLuint above,
                                  int32_t aboveWidth, int32_t aboveHeight,
                                  const TYXClipFrame* clipFrame, const float* backgroundColor,
                                  int32_t trackIndex) {
  return mixTrack(mixEffect, below, above, aboveWidth, aboveHeight, clipFrame, backgroundColor,
                  trackIndex, nullptr);
}

GLuint TYXRender::mixTrack(TYXEffect* mixEffect, GLuint below, GLuint above, int32_t aboveWidth,
                           int32_t aboveHeight, const TYXClipFrame* clipFrame,
                           const float* backgroundColor, int32_t trackIndex,
                           const TYXTrackDrawn* drawn) {
  if (above == 0) return below;
  int type = 0;
  float intensity = 1.0f;
  mixSettings(mixEffect, &type, &intensity);
  if (m_mixFilters == nullptr) m_mixFilters = std::make_unique<TYXMixFilterSet>();
  TYXMixFilter* filter = m_mixFilters->filterFor(type, m_width, m_height);
  // Without a clip frame the upper layer stays where it is.
  const float unplaced[4] = {0.5f, 0.5f, 1.0f, 1.0f};
  const float* view = clipFrame ? clipFrame->viewRect : unplaced;
  const float viewRotation = clipFrame ? clipFrame->viewRotation : 0.0f;
  RENDER_LOG(1, "processTrackMix",
             "mixIntensity[%.2f] mixType[%d]    below[%d] above[%d] aboveW[%d] aboveH[%d] "
             "aboveViewRect(%.2f, %.2f, %.2f, %.2f,) aboveViewRotation[%2f]",
             static_cast<double>(intensity), type, static_cast<int>(below), static_cast<int>(above),
             aboveWidth, aboveHeight, view[0], view[1], view[2], view[3],
             static_cast<double>(viewRotation));
  filter->reset();
  filter->setAboveTexture(above, aboveWidth, aboveHeight, view[0], view[1], view[2], view[3],
                          viewRotation);
  if (below != 0) {
    filter->setBelowTexture(below, m_width, m_height, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
  } else if (backgroundColor != nullptr) {
    filter->setBgColor(backgroundColor[0], backgroundColor[1], backgroundColor[2],
                       backgroundColor[3]);
  }
  filter->setIntensity(intensity, trackIndex);
  // Normal mode with the upper picture unmoved over the whole output is
  // "over": over no lower picture an opaque upper one stays as it is (the
  // background colour shows nowhere), another gets the colour under it;
  // over a lower picture the mode is the blend state's own "over".
  const bool unmoved =
      unmovedView(view, viewRotation) && aboveWidth == m_width && aboveHeight == m_height;
  const bool aboveOpaque = drawn != nullptr && drawn->opaque;
  GLuint shortcut = 0;
  const TYXRenderShortcuts::MixPath path =
      TYXRenderShortcuts::mixPath(type, intensity, unmoved, below != 0, aboveOpaque);
  // A picture defined inside its bound alone is read elsewhere only when
  // cleared there first.
  bool cleared = drawn == nullptr || !drawn->insideBoundOnly;
  const auto clearOutside = [&]() {
    if (!cleared) cleared = filter->clearAboveOutside(drawn->bound.data());
    if (!cleared) RENDER_LOG(4, "processTrackMix", "upper picture not cleared outside its bound");
  };
  if (path != TYXRenderShortcuts::MixPath::kOverBelow) clearOutside();
  switch (path) {
    case TYXRenderShortcuts::MixPath::kPassAbove:
      return filter->passAbove();
    case TYXRenderShortcuts::MixPath::kColourUnder:
      shortcut = filter->drawBgColorUnder();
      break;
    case TYXRenderShortcuts::MixPath::kOverBelow:
      // Outside the bound the upper picture is clear: the blend keeps the lower one.
      if (drawn != nullptr && drawn->boundKnown) {
        if (TYXPixelBound::empty(drawn->bound.data())) {
          // Clear everywhere: the lower picture stays as it is.
          TYXFilterUtils::setFboStateOfTexture(above, FboRecord::kFree);
          return below;
        }
        filter->setAboveBound(drawn->bound.data());
      }
      shortcut = filter->drawOverBelow();
      break;
    case TYXRenderShortcuts::MixPath::kFull:
      break;
  }
  if (shortcut != 0) return shortcut;
  clearOutside();
  return filter->draw();
}

GLuint TYXRender::processFrameEffects(GLuint texture, const std::vector<TYXEffectRef>& refs,
                                      int32_t time) {
  if (refs.empty() && m_frameFilterStack == nullptr) return texture;
  if (m_frameFilterStack == nullptr) m_frameFilterStack = std::make_unique<TYXFilterStack>();
  preProcessEffect(m_editor, refs, m_frameFilterStack.get(), time, nullptr);
  m_frameFilterStack->setOutputSize(m_width, m_height, 1.0f, 1.0f);
  return m_frameFilterStack->process(texture, 0, time);
}

GLuint TYXRender::copyTexture(GLuint texture) {
  if (m_copyEffect == nullptr) m_copyEffect = std::make_unique<TYXCopyEffect>();
  m_copyEffect->setOutputSize(m_width, m_height, 1.0f, 1.0f);
  m_copyEffect->activeProgram();
  return m_copyEffect->draw(texture);
}

bool TYXRender::updateFps() {
  m_frameCount += 1;
  const float elapsedMs = static_cast<float>(elapsedTimeUs(m_windowStart)) / 1000.0f;
  if (static_cast<int64_t>(elapsedMs) < 1001) return false;
  m_fps = m_frameCount;
  const uint32_t position = m_historyPos;
  if (position < kFpsWindows) m_fpsHistory[position] = static_cast<int8_t>(m_frameCount);
  m_historyPos += 1;
  if (position >= kFpsWindows - 1) {
    int sum = 0;
    for (int8_t count : m_fpsHistory) sum += count;
    m_avgFps = static_cast<float>(sum) / 15.0f;
    std::fill(m_fpsHistory, m_fpsHistory + kFpsWindows, static_cast<int8_t>(0));
    m_historyPos = 0;
  }
  m_maxFps = std::max(m_maxFps, m_fps);
  if (m_avgFps > 0.0f && static_cast<float>(m_maxFps) - m_avgFps > 15.0f) {
    m_maxFps = static_cast<uint32_t>(m_avgFps);
  }
  m_frameCount = 0;
  m_windowStart = currentTimeUs();
  return true;
}
