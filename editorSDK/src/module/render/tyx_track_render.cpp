/*
 * Draws one track of a frame into a texture and tells the caller how the picture may be blended.
 * drawTrack looks the track up and sends canvas, layer and subtitle types to drawGroup and other
 * types to drawClip; both then apply the clip's effects. The driver gives the output size first,
 * and the setup of each draw reads it. Filters are made on first need and kept, and a filter stack
 * that exists switches off the shortcuts for pictures without effects. The places and fades
 * queries run the same setup as a draw but draw nothing. A transition partner has its own matrix
 * filter and stack.
 */
#include "module/render/tyx_track_render.h"

#include <algorithm>

#include "api/tyx_clip.h"
#include "api/tyx_track.h"
#include "helper/tyx_logger.h"
#include "module/render/filters/effects/tyx_layer_adjust_effect.h"
#include "module/render/filters/transition/tyx_transition_filter.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_filters.h"
#include "module/render/filters/tyx_group_filter.h"
#include "module/render/filters/tyx_matrix_filter.h"
#include "module/render/filters/tyx_pixel_bound.h"
#include "module/render/tyx_effect_factory.h"
#include "module/render/tyx_render_shortcuts.h"
#include "module/tyx_editor.h"

// A macro rather than a function, so that __func__ gives the name of the method that logs.
#define TRACK_LOG(level, ...) TYX_LOG(level, formatModuleLog("Render", __func__, __VA_ARGS__))

namespace {

constexpr int32_t kCanvasTrack = 2;
constexpr int32_t kLayerTrack = 3;
constexpr int32_t kSubtitleTrack = 4;
// Used as a threshold, not as one exact type: on a canvas track, clips of type 3 and up draw their
// frame texts and lower types their render infos.
constexpr int32_t kCanvasClip = 3;

}  // namespace

TYXTrackRender::TYXTrackRender(TYXEditor* editor) : m_editor(editor) {}

// Defined here, where the filter headers are included: the header only declares the filter
// classes, and a unique_ptr needs the complete type to delete its object. The resets also fix the
// order, with the stacks going before the matrix filters.
TYXTrackRender::~TYXTrackRender() {
  m_filterStack.reset();
  m_transFilterStack.reset();
  m_trackFilterStack.reset();
  m_matrixFilter.reset();
  m_transMatrixFilter.reset();
  m_transitionFilter.reset();
  m_groupFilter.reset();
}

void TYXTrackRender::setOutputSize(int32_t width, int32_t height) {
  m_width = width;
  m_height = height;
}

GLuint TYXTrackRender::processFrame(TYXTrackFrame* trackFrame, int32_t time, int32_t index) {
  return drawTrack(trackFrame, time, index, 0).texture;
}

// Returns kTYXNothingToDraw when there is no clip frame, but texture 0 when the track id is not
// found, so the caller can tell an empty track from a failure.
TYXTrackDrawn TYXTrackRender::drawTrack(TYXTrackFrame* trackFrame, int32_t time, int32_t index,
                                        GLuint lower, TYXLayerBatch* batch) {
  TYXTrackDrawn nothing;
  nothing.texture = kTYXNothingToDraw;
  if (trackFrame == nullptr || trackFrame->clipFrame == nullptr) return nothing;
  TYXTrack* track = m_editor->findTrack(trackFrame->trackId);
  if (track == nullptr) {
    TRACK_LOG(4, " （track == nullptr） track:%x trackId:%d index:%d", 0u, trackFrame->trackId,
              index);
    return TYXTrackDrawn{};
  }
  const int32_t type = track->getType();
  TRACK_LOG(1, "pipStutitle24  track->trackType():%d trackId:%d index:%d", type,
            trackFrame->trackId, index);
  TRACK_LOG(1, " ===time===:%d", time);
  TYXClipFrame* clipFrame = trackFrame->clipFrame.get();
  if (type == kCanvasTrack || type == kSubtitleTrack) {
    // A track that is not a TYXOverlayTrack gives a null clip here, which drawGroup logs and
    // answers with nothing to draw.
    auto* overlay = dynamic_cast<TYXOverlayTrack*>(track);
    return drawGroup(clipFrame, overlay ? overlay->canvasClip() : nullptr, type, time, lower);
  }
  if (type == kLayerTrack) {
    TYXClip* clip = m_editor->findClip(clipFrame->clipId);
    const std::list<TYXRenderInfo*> infos =
        clip ? clip->copyRenderInfos() : std::list<TYXRenderInfo*>();
    // The list is a copy but its elements are pointers. drawGroup asks the clip for its layers
    // again, so the texture swapped in below reaches it through the TYXRenderInfo object itself.
    // Only the first layer gets the frame's picture.
    TYXRenderInfo* first = infos.empty() ? nullptr : infos.front();
    // The layer borrows this frame's picture; the frame keeps owning it.
    TYXTextureHolderPtr kept;
    if (first != nullptr) {
      // The layer's own holder is set aside first; otherwise the reset that follows would destroy
      // it.
      kept = std::move(first->textureHolder);
      first->textureHolder.reset(clipFrame->textureHolder.get());
    }
    const TYXTrackDrawn drawn = drawGroup(clipFrame, clip, type, time, lower);
    if (first != nullptr) {
      (void)first->textureHolder.release();
      // The borrowed pointer has to be released before this assignment, because assigning over it
      // would delete a holder that the clip frame still owns. Any new return between the swap and
      // this point must restore the holder too.
      first->textureHolder = std::move(kept);
    }
    return drawn;
  }
  return drawClip(clipFrame, time, index, lower, batch);
}

GLuint TYXTrackRender::processGroupFrame(TYXClipFrame* clipFrame, TYXClip* clip, int32_t trackType,
                                         int32_t time) {
  return drawGroup(clipFrame, clip, trackType, time, 0).texture;
}

// Collects the layers, sets up the group filter, then tries the cheapest way first: straight over
// the lower picture, else into a picture of its own, followed by the effects if there are any.
// Every early return carries kTYXNothingToDraw.
TYXTrackDrawn TYXTrackRender::drawGroup(TYXClipFrame* clipFrame, TYXClip* clip, int32_t trackType,
                                        int32_t time, GLuint lower) {
  TYXTrackDrawn drawn;
  drawn.texture = kTYXNothingToDraw;
  if (m_groupFilter == nullptr) m_groupFilter = std::make_unique<TYXGroupFilter>();
  if (clip == nullptr) {
    TRACK_LOG(3, "=======processGroupFrame _nTYXClip==nullptr=======%d", 0);
    return drawn;
  }
  const std::list<TYXRenderInfo*> layers = groupLayers(clip, trackType);
  // Runs before the layers go to the group filter, so that each timed text already has its motion
  // for this time.
  if (trackType == kCanvasTrack && clip->getType() >= kCanvasClip) calSubtitleInfo(layers, time);
  if (layers.empty()) return drawn;
  m_groupFilter->setOutputSize(m_width, m_height, clipFrame->viewRect[2], clipFrame->viewRect[3]);
  m_groupFilter->SetRenderInfo(layers);
  m_groupFilter->createPrograms();
  const int32_t start = clip->getInsertTime();
  // The clip's end on the timeline is its insert time plus its trimmed length: inserted at 2000
  // with in 500 and out 3500, it runs from 2000 to 5000.
  m_groupFilter->updateMotionTime(time, start, start + clip->getOut() - clip->getIn());
  // An empty effect list is not enough. Once an earlier frame has made m_filterStack, later frames
  // still go through it, and the shortcuts below stay off.
  const bool noEffects = clipFrame->effectRefs.empty() && m_filterStack == nullptr;
  if (lower != 0 && noEffects && m_groupFilter->hostsPlacedByMatrix()) {
    // Three outcomes: kTYXNothingToDraw ends the draw, another non-zero texture is the lower
    // picture already mixed, and 0 falls through to drawing the group in a picture of its own.
    const GLuint over = m_groupFilter->DrawOnto(lower);
    if (over == kTYXNothingToDraw) return drawn;
    if (over != 0) {
      drawn.texture = over;
      drawn.ontoLower = true;
      return drawn;
    }
  }
  // Drawing for reads inside the bound alone is allowed only without effects, since a stack would
  // take the whole picture as its input.
  const GLuint texture = m_groupFilter->Draw(m_groupInsideBound && noEffects);
  if (texture == 0) TRACK_LOG(4, " outTexture < 0");
  // No layer reached a host: no picture for the effects to work on.
  if (texture == kTYXNothingToDraw) return drawn;
  drawn.texture = texture;
  if (noEffects) {
    // The bound is reported only for a picture that was drawn and that no effect has changed, as
    // an effect could put pixels outside it.
    drawn.boundKnown = texture != 0 && m_groupFilter->drawnBound(drawn.bound.data());
    return drawn;
  }
  drawn.texture = runEffects(&m_filterStack, clipFrame->effectRefs, texture, time);
  if (drawn.texture == 0) TRACK_LOG(4, " m_groupFilter->_mainStack texid 0");
  return drawn;
}

// Both drawGroup and drawsNothing take their layers from here, which keeps the prediction in step
// with the drawing. A null clip gives an empty list.
std::list<TYXRenderInfo*> TYXTrackRender::groupLayers(TYXClip* clip, int32_t trackType) {
  if (clip == nullptr) return {};
  if (trackType == kCanvasTrack) {
    return clip->getType() < kCanvasClip ? clip->copyRenderInfos() : clip->copyFrameTexts();
  }
  return trackType == kLayerTrack ? clip->copyRenderInfos() : std::list<TYXRenderInfo*>();
}

bool TYXTrackRender::groupType(int32_t trackType) {
  return trackType == kCanvasTrack || trackType == kLayerTrack || trackType == kSubtitleTrack;
}

// Follows the lookups of drawTrack without drawing. A change to how drawTrack picks the clip or
// its layers has to be made here as well.
bool TYXTrackRender::drawsNothing(const TYXTrackFrame& trackFrame) const {
  if (trackFrame.clipFrame == nullptr) return true;
  TYXTrack* track = m_editor->findTrack(trackFrame.trackId);
  // False on purpose: for an unknown track drawTrack returns 0, a failure, and not
  // kTYXNothingToDraw.
  if (track == nullptr) return false;
  const int32_t type = track->getType();
  if (type == kCanvasTrack || type == kSubtitleTrack) {
    auto* overlay = dynamic_cast<TYXOverlayTrack*>(track);
    return groupLayers(overlay ? overlay->canvasClip() : nullptr, type).empty();
  }
  if (type == kLayerTrack) {
    return groupLayers(m_editor->findClip(trackFrame.clipFrame->clipId), type).empty();
  }
  return false;
}

GLuint TYXTrackRender::processClipFrame(TYXClipFrame* clipFrame, int32_t time, int32_t index) {
  return drawClip(clipFrame, time, index).texture;
}

TYXTrackDrawn TYXTrackRender::drawApart(TYXTrackFrame* trackFrame, int32_t time, int32_t index) {
  if (trackFrame == nullptr || trackFrame->clipFrame == nullptr) {
    TYXTrackDrawn nothing;
    nothing.texture = kTYXNothingToDraw;
    return nothing;
  }
  const TYXTrack* track = m_editor->findTrack(trackFrame->trackId);
  if (track != nullptr && groupType(track->getType())) {
    // The driver reads a group drawn apart inside its bound alone.
    m_groupInsideBound = true;
    const TYXTrackDrawn drawn = drawTrack(trackFrame, time, index, 0);
    // Cleared right after the draw, because drawTrack called directly reads the same member and
    // must get a group picture that is defined everywhere.
    m_groupInsideBound = false;
    return drawn;
  }
  return drawClip(trackFrame->clipFrame.get(), time, index, 0, nullptr, true);
}

// Decides whether the picture will be read inside its bound alone, tells the matrix filter so
// before the draw, and afterwards reports what the filter really did. The flags in the result come
// from the filter, not from what was asked of it.
TYXTrackDrawn TYXTrackRender::drawClip(TYXClipFrame* clipFrame, int32_t time, int32_t index,
                                       GLuint lower, TYXLayerBatch* batch, bool insideBound) {
  TYXTrackDrawn drawn;
  // The driver blends a picture drawn over a pooled lower one, or laid over
  // a picture of its own, inside its bound alone.
  const bool overLower =
      (insideBound || (lower != 0 && TYXFilterUtils::pooledAtSize(lower, m_width, m_height))) &&
      clipFrame->effectRefs.empty() && m_filterStack == nullptr;
  if (overLower) {
    if (m_matrixFilter == nullptr) m_matrixFilter = std::make_unique<TYXMatrixFilter>();
    m_matrixFilter->setReadInsideBound();
    // A batch matters only under the inside-bound rule. The filter also gets the bounds placed so
    // far, to keep this picture apart from them.
    if (batch != nullptr && batch->target != 0) {
      m_matrixFilter->setDrawInto(batch->target, &batch->bounds);
    }
  }
  drawn.texture = drawPlacedClip(clipFrame, time, index, &m_matrixFilter, &m_filterStack);
  // Tested again after the draw, since drawPlacedClip makes the stack when the clip has effects.
  // With a stack the texture is the stack's output, so the bound fields keep their defaults.
  if (m_filterStack == nullptr) {
    drawn.opaque = m_matrixFilter->drewOpaque();
    drawn.boundKnown = drawn.texture != 0 && m_matrixFilter->drawnBound(drawn.bound.data());
    drawn.insideBoundOnly = drawn.boundKnown && m_matrixFilter->clearedInsideBoundOnly();
    drawn.inBatch =
        overLower && batch != nullptr && drawn.boundKnown && m_matrixFilter->drewIntoTarget();
    // An empty bound covers no pixels, so it is left out of the list, while inBatch stays true for
    // the caller.
    if (drawn.inBatch && !TYXPixelBound::empty(drawn.bound.data())) {
      batch->bounds.push_back(drawn.bound);
    }
  } else if (m_filterStack->keptInputAlpha()) {
    // Effects that keep alpha leave an opaque placement opaque.
    drawn.opaque = m_matrixFilter->drewOpaque();
  }
  return drawn;
}

// Goes through the checks from general to narrow: no keyframe motion, a one to one placement, then
// either no filters or a single colour adjustment with a table. A true result with null colours
// means the plain picture.
bool TYXTrackRender::placesPictureOnly(TYXClipFrame* clipFrame, int32_t index, int32_t time,
                                       const uint8_t** colours) {
  *colours = nullptr;
  if (clipFrame == nullptr) return false;
  // The effects as drawPlacedClip sets them up for the frame.
  const bool stackNeeded = prepareEffects(clipFrame, time, &m_filterStack);
  // With keyframe motion the stack still has to move the picture, so the placement alone does not
  // describe the result.
  if (clipFrame->hasJsonAnima) return false;
  if (m_matrixFilter == nullptr) m_matrixFilter = std::make_unique<TYXMatrixFilter>();
  // The filter answers for the values it was last given, so the frame's placement must be set
  // before the question below.
  setClipInfo(m_matrixFilter.get(), clipFrame, false, index);
  if (!m_matrixFilter->placesMainClipOnly()) return false;
  // The list can be empty even when a stack exists, and the picture then still counts as
  // unchanged.
  const std::vector<TYXBaseFilter*> filters =
      stackNeeded ? m_filterStack->getFilters() : std::vector<TYXBaseFilter*>();
  if (filters.empty()) return true;
  // One adjustment reading the placed picture texel by texel.
  if (filters.size() != 1 || m_viewScaleX != 1.0f || m_viewScaleY != 1.0f) return false;
  auto* adjust = dynamic_cast<ZrImageQualityStream::layer_adjust*>(filters.front());
  if (adjust == nullptr) return false;
  const TYXColourTable::Table* table = adjust->colourTable();
  *colours = table != nullptr ? table->data() : nullptr;
  // An adjustment without a table cannot be handed over as colours, so the answer is false and the
  // caller has to draw.
  return *colours != nullptr;
}

// Needs the picture's YUV planes in memory and no effect stack, not even one left by an earlier
// frame. When it returns false from the first check, the matrix filter has not been touched.
bool TYXTrackRender::placesOverClear(TYXClipFrame* clipFrame, int32_t index,
                                     TYXCpuPlacement::Placement* placement) {
  if (clipFrame == nullptr || clipFrame->yuvPixels == nullptr || !clipFrame->effectRefs.empty() ||
      m_filterStack != nullptr) {
    return false;
  }
  // Without effects there is no keyframe motion: the placement as
  // drawPlacedClip sets it up.
  clipFrame->hasJsonAnima = false;
  if (m_matrixFilter == nullptr) m_matrixFilter = std::make_unique<TYXMatrixFilter>();
  setClipInfo(m_matrixFilter.get(), clipFrame, false, index);
  // The planes are read at the size of the picture's textures.
  return m_matrixFilter->pictureWidth() == clipFrame->pictureWidth &&
         m_matrixFilter->pictureHeight() == clipFrame->pictureHeight &&
         m_matrixFilter->placesOverClear(placement);
}

bool TYXTrackRender::fadesPictureOnly(TYXClipFrame* partner, int32_t time, float* weight) {
  if (partner == nullptr || !fadesOnto(partner)) return false;
  // The partner as drawPlacedClip sets it up without effects.
  partner->hasJsonAnima = false;
  // Safe to dereference because fadesOnto has just returned true, which it does only after making
  // m_transMatrixFilter.
  setClipInfo(m_transMatrixFilter.get(), partner, false, -1);
  if (!m_transMatrixFilter->placesMainClipOnly()) return false;
  *weight = crossFadeWeight(partner, time);
  return true;
}

// Has side effects that its callers rely on: a true result means that the transition filter for
// the partner's type and the partner's matrix filter both exist. The transition filter is tested
// last, so it is not built when an earlier condition already rules the fade out.
bool TYXTrackRender::fadesOnto(TYXClipFrame* partner) {
  if (!TYXRenderShortcuts::enabled() || !partner->effectRefs.empty() ||
      m_transFilterStack != nullptr || !transitionFilterFor(partner->transName)->isCrossFade()) {
    return false;
  }
  if (m_transMatrixFilter == nullptr) m_transMatrixFilter = std::make_unique<TYXMatrixFilter>();
  return true;
}

// Call only after fadesOnto has returned true, since m_transitionFilter is used without a null
// check.
float TYXTrackRender::crossFadeWeight(const TYXClipFrame* partner, int32_t time) const {
  const float progress = transitionProgress(time, partner->transStart, partner->transEnd);
  return m_transitionFilter->mixWeight(progress);
}

GLuint TYXTrackRender::processTransFrame(TYXClipFrame* partner, int32_t time, GLuint before) {
  if (before != 0 && fadesOnto(partner)) {
    // Must come before drawPlacedClip, which does the drawing. The filter may then blend the
    // partner into `before` and return that texture, so the caller compares the result with
    // `before` to see whether a merge is still due.
    m_transMatrixFilter->setDrawOnto(before, crossFadeWeight(partner, time));
  }
  const GLuint texture =
      drawPlacedClip(partner, time, -1, &m_transMatrixFilter, &m_transFilterStack);
  TYX_LOG(
      1, formatModuleLog("Filter", "processTransFrame", "frame->hasJsonAnima:%d filterStackNext:%d",
                         partner->hasJsonAnima ? 1 : 0, m_transFilterStack != nullptr ? 1 : 0));
  return texture;
}

// A partner stack makes the answer false even if its effects keep alpha, which is stricter than
// the test in drawClip.
bool TYXTrackRender::partnerDrewOpaque() const {
  return m_transMatrixFilter != nullptr && m_transFilterStack == nullptr &&
         m_transMatrixFilter->drewOpaque();
}

// Shared by the clip and its transition partner, each passing its own matrix filter and stack. The
// effects are prepared before the placement, because that step settles hasJsonAnima, which
// setClipInfo, the matrix draw and the stack's scale then depend on.
GLuint TYXTrackRender::drawPlacedClip(TYXClipFrame* clipFrame, int32_t time, int32_t index,
                                      std::unique_ptr<TYXMatrixFilter>* matrix,
                                      std::unique_ptr<TYXFilterStack>* stack) {
  if (*matrix == nullptr) *matrix = std::make_unique<TYXMatrixFilter>();
  const bool stackNeeded = prepareEffects(clipFrame, time, stack);
  setClipInfo(matrix->get(), clipFrame, clipFrame->hasJsonAnima, index);
  // The matrix filter gives background and picture as two textures; the background is of use only
  // to the stack, which receives both.
  GLuint background = 0;
  GLuint picture = 0;
  (*matrix)->drawClip(clipFrame->hasJsonAnima, &background, &picture);
  if (!stackNeeded) return picture;
  if (clipFrame->hasJsonAnima) {
    (*stack)->setJsonScale((*matrix)->jsonScaleX(), (*matrix)->jsonScaleY());
  }
  (*stack)->setOutputSize(m_width, m_height, m_viewScaleX, m_viewScaleY);
  return (*stack)->process(picture, background, time);
}

bool TYXTrackRender::prepareEffects(TYXClipFrame* clipFrame, int32_t time,
                                    std::unique_ptr<TYXFilterStack>* stack) {
  // Reset for every frame, so that a value left from an earlier setup does not survive when no
  // effect is prepared.
  clipFrame->hasJsonAnima = false;
  // An existing stack is prepared even with an empty effect list, so preProcessEffect also learns
  // that the effects are gone.
  const bool stackNeeded = !clipFrame->effectRefs.empty() || *stack != nullptr;
  if (stackNeeded) {
    if (*stack == nullptr) *stack = std::make_unique<TYXFilterStack>();
    preProcessEffect(m_editor, clipFrame->effectRefs, stack->get(), time, clipFrame);
  }
  return stackNeeded;
}

// Hands over every placement value on each call, since the same matrix filter serves one clip
// after another and would otherwise keep values of the last one. A new placement field needs its
// setter called here on both branches.
void TYXTrackRender::setClipInfo(TYXMatrixFilter* matrix, TYXClipFrame* cf, bool jsonAnima,
                                 int32_t index) {
  matrix->setOutputSize(m_width, m_height, cf->viewRect[2], cf->viewRect[3]);
  matrix->setAlphaPicture(cf->alphaPicture);
  matrix->setPackedAlpha(cf->packedAlpha);
  matrix->setInputTexture(cf->textureHolder.get());
  matrix->setInputPixels(cf->yuvPixels);
  matrix->setAlphaTexture(cf->alphaTextureHolder.get());
  matrix->setJsonAnima(jsonAnima);
  if (jsonAnima) {
    // With keyframe motion the clip is centred, without its own rotation and on a clear
    // background; the source rotation, scale, mirror and crop still come from the frame.
    matrix->setTranslation(0.5f, 0.5f);
    matrix->setRotation(static_cast<float>(cf->sourceRotation), 0.0f);
    matrix->setBgColor(0.0f, 0.0f, 0.0f, 0.0f);
  } else {
    matrix->setTranslation(cf->renderRect[0], cf->renderRect[1]);
    matrix->setRotation(static_cast<float>(cf->sourceRotation), cf->renderRotation);
    matrix->setBgColor(cf->bgColor[0], cf->bgColor[1], cf->bgColor[2], cf->bgColor[3]);
  }
  matrix->setScale(cf->renderRect[2], cf->renderRect[3]);
  matrix->setMirror(static_cast<int>(cf->flipX), static_cast<int>(cf->flipY));
  matrix->setDeinterlace(cf->m_deinterlace);
  matrix->setBgType(cf->bgType);
  matrix->setBlurRadius(static_cast<int>(cf->blurRadius));
  matrix->setCrop(cf->cropRect[0], cf->cropRect[1], cf->cropRect[2], cf->cropRect[3]);
  matrix->setAlpha(cf->alpha);
  matrix->setTrackIndex(index);
  // Background images are passed on for types 3 and 4 only, and only for the first two tracks (0
  // and 1) and the transition partner, which uses index -1.
  if (index >= -1 && index <= 1 && (cf->bgType == 3 || cf->bgType == 4)) {
    matrix->setBgImageInfo(cf->clipId, cf->bgImageChanged, cf->bgImagePath);
    // The change is announced once: the next setup of the same frame record passes false. Setup
    // for a query such as placesPictureOnly uses it up too, so the filter has to keep the
    // information until the draw.
    cf->bgImageChanged = false;
  }
  const unsigned texture = cf->textureHolder ? cf->textureHolder->textures[0] : 0u;
  TRACK_LOG(1,
            "clipId[%d] textureId[%d] outSize(%d, %d) viewScale(%.2f, %.2f)    "
            "cropRect(%.2f, %.2f, %.2f, %.2f) renderRect(%.2f, %.2f, %.2f, %.2f)    "
            "bgColor(%.2f, %.2f, %.2f, %.2f) flipX(%.1f) flipY(%.1f) alpha[%.1f] "
            "sourceRotation[%d] renderRotation[%.2f] m_deinterlace[%d]",
            cf->clipId, static_cast<int>(texture), m_width, m_height, cf->viewRect[2],
            cf->viewRect[3], cf->cropRect[0], cf->cropRect[1], cf->cropRect[2], cf->cropRect[3],
            cf->renderRect[0], cf->renderRect[1], cf->renderRect[2], cf->renderRect[3],
            cf->bgColor[0], cf->bgColor[1], cf->bgColor[2], cf->bgColor[3], cf->flipX, cf->flipY,
            cf->alpha, cf->sourceRotation, cf->renderRotation, cf->m_deinterlace ? 1 : 0);
}

float TYXTrackRender::transitionProgress(int32_t time, int32_t start, int32_t end) {
  // A span of no length would divide 0 by 0 at its start.
  if (end == start) return time < start ? 0.0f : 1.0f;
  // For a span of 1000 to 2000, time 1250 gives 0.25; time 900 gives -0.1, raised to 0, and time
  // 2300 gives 1.3, lowered to 1.
  float progress = static_cast<float>(time - start) / static_cast<float>(end - start);
  if (progress < 0.0f) progress = 0.0f;
  if (progress > 1.0f) progress = 1.0f;
  return progress;
}

GLuint TYXTrackRender::processTransition(GLuint beforeTexture, GLuint afterTexture,
                                         TYXClipFrame* partner, int32_t time) {
  const int32_t type = partner->transName;
  // Called for its effect on m_transitionFilter, which the last line of this method uses.
  transitionFilterFor(type);
  // The line shows the progress before it is clamped.
  const float raw = partner->transEnd == partner->transStart
                        ? transitionProgress(time, partner->transStart, partner->transEnd)
                        : static_cast<float>(time - partner->transStart) /
                              static_cast<float>(partner->transEnd - partner->transStart);
  TRACK_LOG(1, "beforeTexture[%d] afterTexture[%d] transName[%d] progress[%3f]",
            static_cast<int>(beforeTexture), static_cast<int>(afterTexture), type,
            static_cast<double>(raw));
  const float progress = transitionProgress(time, partner->transStart, partner->transEnd);
  return m_transitionFilter->processFrame(beforeTexture, afterTexture, progress);
}

// Keeps one filter and rebuilds it when the type changes, so a pointer returned earlier is
// dangling after a call with another type.
TYXTransitionFilter* TYXTrackRender::transitionFilterFor(int32_t type) {
  if (m_transitionFilter == nullptr || !m_transitionFilter->isBuiltFor(type)) {
    // The old program goes before the new one is built, as a plain delete would.
    m_transitionFilter.reset();
    m_transitionFilter = std::make_unique<TYXTransitionFilter>();
    m_transitionFilter->initShader(m_width, m_height, type);
  }
  return m_transitionFilter.get();
}

// Picks the motion by time and writes it into the layer objects themselves. With m_times {1000,
// 5000, 500, 800}, the entrance covers 1000 to 1500, both included, and the exit motion the rest
// up to 5000. Outside 1000 to 5000 nothing is written, so the layer keeps its earlier motion
// values.
void TYXTrackRender::calSubtitleInfo(const std::list<TYXRenderInfo*>& renderInfos, int32_t time) {
  for (TYXRenderInfo* info : renderInfos) {
    if (info == nullptr) {
      TRACK_LOG(3, "=========calSubtitleInfo======renderinfo==nullptr");
      continue;
    }
    if (info->m_motionTypes == nullptr) {
      TRACK_LOG(3, "=========calSubtitleInfo======m_motionTypes==nullptr");
      continue;
    }
    if (info->m_times == nullptr) {
      TRACK_LOG(3, "=========calSubtitleInfo======m_times==nullptr");
      continue;
    }
    if (info->m_motionTimes == nullptr) {
      TRACK_LOG(3, "=========calSubtitleInfo======m_motionTimes==nullptr");
      continue;
    }
    // Only layers whose first entry is 1 are timed here; in those, entry 1 is the entrance type
    // and entry 2 the exit type.
    if (info->m_motionTypes[0] != 1) continue;
    const int32_t inStart = info->m_times[0];
    const int32_t outEnd = info->m_times[1];
    const int32_t inDuration = info->m_times[2];
    const int32_t outDuration = info->m_times[3];
    const int32_t inEnd = inStart + inDuration;
    if (inStart <= time && time <= inEnd) {
      info->motionType = info->m_motionTypes[1];
      // The order is duration, begin, end, in both branches. In the example above, time 1200
      // stores 500, 1000, 1500 and time 3000 stores 800, 1500, 5000.
      info->m_motionTimes[0] = inDuration;
      info->m_motionTimes[1] = inStart;
      info->m_motionTimes[2] = inEnd;
      TRACK_LOG(1, "=========calSubtitleInfo====1======id=%d=type=%d=time=%d=begin=%d=end=%d",
                info->m_id, info->motionType, inDuration, inStart, inEnd);
    } else if (inEnd < time && time <= outEnd) {
      info->motionType = info->m_motionTypes[2];
      info->m_motionTimes[0] = outDuration;
      info->m_motionTimes[1] = inEnd;
      info->m_motionTimes[2] = outEnd;
      TRACK_LOG(1, "=========calSubtitleInfo====2======id=%d=type=%d=time=%d=begin=%d=end=%d",
                info->m_id, info->motionType, outDuration, inEnd, outEnd);
    }
  }
}

GLuint TYXTrackRender::processTrackEffects(GLuint texture, TYXTrackFrame* trackFrame,
                                           int32_t time) {
  // Returning here also keeps runEffects from making a stack for a track that has never had
  // effects.
  if (trackFrame->effectRefs.empty() && m_trackFilterStack == nullptr) return texture;
  return runEffects(&m_trackFilterStack, trackFrame->effectRefs, texture, time);
}

// For effects over a finished picture, a group's or a track's: no clip frame goes to
// preProcessEffect and the background texture is 0, unlike in drawPlacedClip.
GLuint TYXTrackRender::runEffects(std::unique_ptr<TYXFilterStack>* stack,
                                  const std::vector<TYXEffectRef>& refs, GLuint texture,
                                  int32_t time) {
  if (*stack == nullptr) *stack = std::make_unique<TYXFilterStack>();
  // The stack is set up for this time before its output size is set and it runs, the same order as
  // on the clip path.
  preProcessEffect(m_editor, refs, stack->get(), time, nullptr);
  (*stack)->setOutputSize(m_width, m_height, m_viewScaleX, m_viewScaleY);
  return (*stack)->process(texture, 0, time);
}
