/*
 * Turns one library frame record into the render parameters of an output frame.
 * resolveRenderParams walks the record's tracks; for each slot in use, makeClipFrame copies the
 * plain values, loadTexture attaches a texture holder and resolveFrameMatrixParams works out the
 * placement from the clip's keyframes. Pictures of caption tracks and single caption items leave
 * this path: they are gathered during the walk and handed to the canvas clip's layers after it.
 * Textures are made under the editor's cache mutex with its context current. Between two frames,
 * markLastRenderFrameUnused compares their holders, which has to happen while both frames still
 * exist.
 */
#include "module/render/tyx_render_utils.h"

#include <pthread.h>

#include <algorithm>
#include <utility>

#include "api/tyx_clip.h"
#include "api/tyx_effect.h"
#include "api/tyx_track.h"
#include "helper/tyx_logger.h"
#include "libmorva.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_gl_objects.h"
#include "module/render/tyx_keyframe_curve.h"
#include "module/tyx_editor.h"

#define RENDER_LOG(level, function, ...) \
  TYX_LOG(level, formatModuleLog("Render", function, __VA_ARGS__))

namespace {

// Upper limits for the counts read from the record. An entry beyond its limit is ignored, so
// raising one needs arrays in the record that are at least as long.
constexpr int32_t kMaxTracks = 1000;
constexpr int32_t kMaxEffects = 64;
constexpr int32_t kMaxCaptions = 128;

// Holds the editor's cache mutex for a scope.
class CacheLock {
 public:
  explicit CacheLock(TYXEditor* editor) : mutex_(editor->cacheMutex()) {
    pthread_mutex_lock(mutex_);
  }
  ~CacheLock() { pthread_mutex_unlock(mutex_); }
  // A copy would unlock the same mutex a second time at the end of its scope.
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;

 private:
  pthread_mutex_t* mutex_;
};

// A count read from the library record, kept inside its array.
int32_t boundedCount(int32_t count, int32_t limit, const char* what) {
  if (count >= 0 && count <= limit) return count;
  RENDER_LOG(3, "resolveRenderParams", "%s count[%d] out of range 0..%d", what, count, limit);
  // With limit 64, a count of 70 becomes 64 and a count of -3 becomes 0, so the loops over the
  // result stay within the limit or do not run.
  return std::max(0, std::min(count, limit));
}

// Keeps the record's order and drops ids the editor does not know, so refs may grow by fewer than
// count entries. trackLevel only selects the log line.
void appendEffectRefs(TYXEditor* editor, const mv_effect_entry* entries, int32_t count,
                      std::vector<TYXEffectRef>* refs, bool trackLevel) {
  for (int32_t i = 0; i < boundedCount(count, kMaxEffects, "effect"); ++i) {
    const mv_effect_entry& e = entries[i];
    TYXEffect* effect = editor->findEffect(e.effect_id);
    if (effect == nullptr) {
      RENDER_LOG(3, "resolveRenderParams", "effect[%d] not exist", e.effect_id);
      continue;
    }
    const TYXEffectRef ref{e.effect_id, static_cast<int32_t>(e.start), static_cast<int32_t>(e.end)};
    if (trackLevel) {
      RENDER_LOG(1, "resolveRenderParams", "effectObj[%p] effectId:%d effectId:%s",
                 static_cast<void*>(effect), e.effect_id,
                 effect->getName() ? effect->getName() : "");
    } else {
      RENDER_LOG(1, "resolveRenderParams", "start_time[%d] endTime[%d]", ref.startTime,
                 ref.endTime);
    }
    refs->push_back(ref);
  }
}

// The common part of a clip frame made from a library slot.
std::unique_ptr<TYXClipFrame> makeClipFrame(const mv_clip_slot& slot) {
  // Sets just what the slot itself knows. Placement, textures and effects are filled in later, and
  // both loadTexture and resolveFrameMatrixParams rely on the size, clip id or start time set
  // here.
  auto cf = std::make_unique<TYXClipFrame>();
  cf->clipId = slot.clip_id;
  cf->pictureWidth = slot.width;
  cf->pictureHeight = slot.height;
  // The slot counts quarter turns: 1 becomes 90 degrees, 3 becomes 270.
  cf->sourceRotation = slot.rotation * 90;
  cf->clip_start_time = slot.clip_start;
  cf->m_deinterlace = slot.deinterlace != 0;
  return cf;
}

// Takes one keyframe's placement as it stands. It covers the same members as interpolatePlacement,
// so a new placement value has to be added to both.
void copyPlacement(TYXClipFrame* cf, const TYXRenderInfo* r) {
  std::copy(r->cropRect, r->cropRect + 4, cf->cropRect);
  std::copy(r->viewRect, r->viewRect + 4, cf->viewRect);
  std::copy(r->renderRect, r->renderRect + 4, cf->renderRect);
  cf->viewRotation = r->viewRotation;
  cf->renderRotation = r->renderRotation;
  cf->alpha = r->alpha;
}

// The members taken from one keyframe without interpolation.
void copyBackground(TYXClipFrame* cf, const TYXRenderInfo* r) {
  cf->bgType = r->bgType;
  std::copy(r->bgColor, r->bgColor + 4, cf->bgColor);
  // The keyframe's flip is a flag, the clip frame's a float: any nonzero value becomes exactly
  // 1.0.
  cf->flipX = r->flipX != 0 ? 1.0f : 0.0f;
  cf->flipY = r->flipY != 0 ? 1.0f : 0.0f;
  cf->packedAlpha = r->packedAlpha != 0;
  cf->blurRadius = static_cast<float>(r->blurRadius);
  cf->bgImagePath = r->bgImagePath;
  cf->bgImageChanged = r->bgImageChanged != 0;
}

void interpolatePlacement(TYXClipFrame* cf, const TYXRenderInfo* b, const TYXRenderInfo* a,
                          float p) {
  // The easing of a stretch between two keyframes is read from its end keyframe; the one stored on
  // the start keyframe plays no part here.
  const uint32_t curve = a->easing;
  for (int i = 0; i < 4; ++i) {
    cf->cropRect[i] = interpolateKeyframeValue(curve, b->cropRect[i], a->cropRect[i], p);
    cf->viewRect[i] = interpolateKeyframeValue(curve, b->viewRect[i], a->viewRect[i], p);
    cf->renderRect[i] = interpolateKeyframeValue(curve, b->renderRect[i], a->renderRect[i], p);
  }
  cf->viewRotation = interpolateKeyframeValue(curve, b->viewRotation, a->viewRotation, p);
  cf->renderRotation = interpolateKeyframeValue(curve, b->renderRotation, a->renderRotation, p);
  cf->alpha = interpolateKeyframeValue(curve, b->alpha, a->alpha, p);
}

// Placement of a clip that has no keyframes: uncropped, unrotated, opaque and centred. The picture
// size must already be in cf, as the fit at the end is computed from it.
void defaultPlacement(TYXClipFrame* cf, int32_t outputWidth, int32_t outputHeight) {
  std::fill(cf->cropRect, cf->cropRect + 4, 0.0f);
  cf->bgType = 1;
  std::fill(cf->bgColor, cf->bgColor + 4, 0.0f);
  cf->flipX = 0.0f;
  cf->flipY = 0.0f;
  cf->packedAlpha = false;
  cf->alphaPicture = false;
  cf->bgImageChanged = false;
  cf->blurRadius = 1.0f;
  cf->bgImagePath.clear();
  const float view[4] = {0.5f, 0.5f, 1.0f, 1.0f};
  std::copy(view, view + 4, cf->viewRect);
  cf->renderRect[0] = 0.5f;
  cf->renderRect[1] = 0.5f;
  cf->viewRotation = 0.0f;
  cf->renderRotation = 0.0f;
  cf->alpha = 1.0f;
  // Fit the picture into the output keeping its aspect; a picture or an
  // output without area fills the output.
  float width = 1.0f;
  float height = 1.0f;
  if (cf->pictureWidth > 0 && cf->pictureHeight > 0 && outputWidth > 0 && outputHeight > 0) {
    // A 1000x1000 picture in a 2000x1000 output has a = 1 and o = 2, so width becomes 0.5 and
    // height stays 1: 1000 by 1000 pixels. A 2000x500 picture in a 1000x1000 output has a = 4 and
    // o = 1, so height becomes 0.25: 1000 by 250 pixels.
    const float a = static_cast<float>(cf->pictureWidth) / static_cast<float>(cf->pictureHeight);
    const float o = static_cast<float>(outputWidth) / static_cast<float>(outputHeight);
    if (a < o) {
      width = a / o;
    } else {
      height = o / a;
    }
  }
  cf->renderRect[2] = width;
  cf->renderRect[3] = height;
}

// Format 3 is the one that shows a texture lent by the library, and it fills only the first
// texture name, so comparing that one is enough. The mark goes on the previous holder because that
// is the one about to be destroyed.
void compareHolders(TYXTextureHolder* previous, TYXTextureHolder* current) {
  if (previous == nullptr || current == nullptr) return;
  if (previous->format == 3 && current->format == 3 &&
      previous->textures[0] == current->textures[0]) {
    previous->libraryTextureReused = true;
  }
}

// Hands caption pictures (clip frames of caption tracks) and caption items
// to the canvas clip's list of layers for this frame.
void resolveCaptionLayers(TYXEditor* editor, std::vector<std::unique_ptr<TYXClipFrame>>* pictures,
                          const std::vector<mv_caption_item>& items) {
  // Without a canvas clip nothing is handed over, and the gathered pictures stay with the caller's
  // list.
  TYXClip* canvas = editor->canvasClip();
  RENDER_LOG(1, "resolveRenderParams",
             "pipStutitle24 subtitleList.size()[%zu] subtitleImageList.size()[%zu] clip:%p",
             items.size(), pictures->size(), static_cast<void*>(canvas));
  if (canvas == nullptr) return;
  const bool anyCaption = !pictures->empty() || !items.empty();
  // Has to come before the first pushFrameText below, otherwise the texts of this frame would be
  // released along with the earlier ones.
  if (anyCaption) canvas->releaseFrameTexts();
  for (auto& cf : *pictures) {
    TYXRenderInfo* r = cf->layerRenderInfo;
    // A clip without keyframes has no render info, and a span that starts below 0, ends at or
    // before 0 or is empty cannot be shown. Such a picture keeps its holder, which goes with the
    // clear() after the loop.
    if (r == nullptr || r->in < 0 || r->out <= 0 || r->in == r->out) continue;
    // The layer has to own the texture from here on, since pictures->clear() destroys the clip
    // frames while the canvas still has to draw it.
    if (r->textureHolder != cf->textureHolder) {
      r->textureHolder = std::move(cf->textureHolder);
    } else {
      // Already the layer's: the frame lets go of it.
      (void)cf->textureHolder.release();
    }
    // The fixed offset keeps the order of the clip ids: clip 7 gets 10007 and clip 12 gets 10012.
    r->zOrder = cf->clipId + 10000;
    r->changed = 1;
    r->level = cf->trackLevel;
    canvas->pushFrameText(r);
  }
  pictures->clear();
  for (const mv_caption_item& item : items) {
    RENDER_LOG(1, "resolveRenderParams", "m_id[%d]", item.id);
    // Held for one item, from the lookup to the last use of r, and let go on each continue.
    // generateSubtitleTexture takes the cache mutex while this lock is held, so code that needs
    // both must take the texts lock first.
    auto lock = canvas->lockTexts();
    TYXRenderInfo* r = canvas->findTextRenderInfo(item.id);
    if (r == nullptr) {
      RENDER_LOG(3, "resolveRenderParams", "renderInfo == nullptr");
      continue;
    }
    // Only bit 0 counts here; a layer that carries it is passed over, whatever its other bits say.
    if ((r->release_mark.load() & 1) != 0) {
      RENDER_LOG(3, "resolveRenderParams", "release_mark");
      continue;
    }
    if (r->in < 0 || r->out <= 0 || r->in == r->out) {
      RENDER_LOG(3, "resolveRenderParams", "pipStutitle24 renderInfo->in[%d] renderInfo->out[%d] ",
                 r->in, r->out);
      continue;
    }
    const TYXClip::TextTimes times = canvas->copyTextTimes();
    // The times are keyed by the unsigned form of the id, hence the cast. A text without an entry
    // is skipped without a log line.
    auto time = times.find(static_cast<uint32_t>(item.id));
    if (time == times.end()) continue;
    // Set after the last check that can skip the item, so a text that is passed over is not marked
    // as in use.
    r->inUse.store(1);
    r->in = time->second.in;
    r->out = time->second.out;
    // The layer's texture of the previous frame goes once the new one is made.
    const GLuint texture = generateSubtitleTexture(editor, item.pixels, item.width, item.height);
    TYXGLObjects::placeLayerTexture(r, texture);
    r->m_textureId = static_cast<int32_t>(texture);
    canvas->pushFrameText(r);
  }
  // Texts that left the frame give their pictures back.
  TYXGLObjects::endLayerFrame();
  // With captions in the frame the earlier texts were released before the pushes. This covers a
  // frame without any, where texts left from before would otherwise stay on the canvas.
  if (!anyCaption && canvas->frameTextCount() > 0) canvas->releaseFrameTexts();
  if (canvas->frameTextCount() > 0) {
    canvas->sortFrameTexts();
    RENDER_LOG(1, "resolveRenderParams", "pipStutitle24 subtitleRenderInfos.size()[%d] ",
               canvas->frameTextListSize());
  }
}

}  // namespace

// Members are destroyed in reverse order of declaration, which would release the alpha holder
// first; the explicit resets put the picture's holder ahead of it.
TYXClipFrame::~TYXClipFrame() {
  textureHolder.reset();
  alphaTextureHolder.reset();
}

TYXRenderFrame* resolveRenderParams(TYXEditor* editor, const mv_frame* frame) {
  auto* result = new TYXRenderFrame();
  // A null argument still gives a new frame, empty and with time 0, so the caller has a frame to
  // delete in this case too.
  if (editor == nullptr || frame == nullptr) return result;
  result->time = frame->time;
  const int32_t trackCount = boundedCount(frame->track_count, kMaxTracks, "track");
  RENDER_LOG(1, "resolveRenderParams", "track count[%d] time[%d]", trackCount, frame->time);
  // The last frame's planes, never drawn, went with that frame.
  TYXGLObjects::dropUnfilledUploads();
  std::vector<mv_caption_item> captionItems;
  std::vector<std::unique_ptr<TYXClipFrame>> captionPictures;
  // Lives for this call only: clips of one frame can share an upload, but nothing is carried over
  // to the next frame.
  TYXFrameUploads uploads;
  bool skipSecondTrack = false;
  for (int32_t i = 0; i < trackCount; ++i) {
    const mv_track_entry& entry = frame->tracks[i];
    const mv_clip_slot& slot0 = entry.slots[0];
    const mv_clip_slot& slot1 = entry.slots[1];
    auto trackFrame = std::make_unique<TYXTrackFrame>();
    trackFrame->trackId = entry.track_id;

    const int32_t kind0 = slot0.picture_kind;
    const int32_t kind1 = slot1.picture_kind;
    // Captions are gathered before the track and clip lookups, so they are shown even when the
    // entry's track or clip is missing and the rest of it is left out.
    if ((kind0 == MV_PICTURE_CAPTIONS || kind0 == MV_PICTURE_LAYER) && slot0.caption_count > 0) {
      const int32_t n = boundedCount(slot0.caption_count, kMaxCaptions, "caption");
      captionItems.insert(captionItems.end(), slot0.captions, slot0.captions + n);
    }
    if ((kind1 == MV_PICTURE_CAPTIONS || kind0 == MV_PICTURE_LAYER) && slot1.caption_count > 0) {
      const int32_t n = boundedCount(slot1.caption_count, kMaxCaptions, "caption");
      captionItems.insert(captionItems.end(), slot1.captions, slot1.captions + n);
    }

    TYXTrack* track = editor->findTrack(entry.track_id);
    if (track == nullptr) {
      RENDER_LOG(3, "resolveRenderParams", "track[%d] not exist", entry.track_id);
      continue;
    }
    trackFrame->level = track->getLevel();
    TYXClip* clip = editor->findClip(slot0.clip_id);
    if (clip == nullptr) {
      RENDER_LOG(3, "resolveRenderParams", "clip[%d] not exist", slot0.clip_id);
      continue;
    }
    // When the first entry's placement is flagged as an alpha picture, the second entry gives no
    // track frame. Its captions have already been gathered above and are kept.
    if (skipSecondTrack && i == 1) continue;

    const int32_t trackType = track->getType();
    auto clipFrame = makeClipFrame(slot0);
    clipFrame->trackLevel = trackFrame->level;
    loadTexture(editor, &slot0, clipFrame.get(), clip->getType(), trackType, &uploads);
    // Starts as false because resolveFrameMatrixParams has paths that return without writing it.
    bool alphaPicture = false;
    resolveFrameMatrixParams(editor, clipFrame.get(), clip, frame->time, trackType, false,
                             &alphaPicture);
    if (i == 0 && alphaPicture) skipSecondTrack = true;
    appendEffectRefs(editor, slot0.effects, slot0.effect_count, &clipFrame->effectRefs, false);
    trackFrame->clipFrame = std::move(clipFrame);

    if (slot1.has_transition == 1) {
      TYXTransition* transition = editor->findTransition(slot1.transition_id);
      TYXClip* clip2 = editor->findClip(slot1.clip_id);
      // The partner needs both the transition and its clip. If either is missing, the track is
      // still drawn with its main clip alone.
      if (transition == nullptr || clip2 == nullptr) {
        RENDER_LOG(3, "resolveRenderParams", "transition clip[%d] not exist", slot1.clip_id);
      } else {
        auto partner = makeClipFrame(slot1);
        partner->transitionId = slot1.transition_id;
        partner->transName = transition->type;
        partner->transStart = static_cast<int32_t>(slot1.transition_start);
        partner->transEnd = static_cast<int32_t>(slot1.transition_end);
        loadTexture(editor, &slot1, partner.get(), clip2->getType(), trackType, &uploads);
        // The null output means that a partner's alpha flag never causes the second entry to be
        // skipped.
        resolveFrameMatrixParams(editor, partner.get(), clip2, frame->time, trackType, true,
                                 nullptr);
        RENDER_LOG(1, "resolveRenderParams",
                   "resolveFrameMatrixParams-transition_mark transitionParam.clip_filters_len:%d",
                   slot1.effect_count);
        appendEffectRefs(editor, slot1.effects, slot1.effect_count, &partner->effectRefs, false);
        trackFrame->transClipFrame = std::move(partner);
      }
    }

    RENDER_LOG(1, "resolveRenderParams", "index:%d trackParam.track_filters_len[%d]", i,
               entry.effect_count);
    appendEffectRefs(editor, entry.effects, entry.effect_count, &trackFrame->effectRefs, true);

    // Only the clip frame of a caption track moves on to the canvas. The track frame around it,
    // with any partner and track effects, is destroyed at the end of this pass.
    if (trackType == 4) {
      captionPictures.push_back(std::move(trackFrame->clipFrame));
    } else {
      result->trackFrames.push_back(std::move(trackFrame));
    }
  }
  // Runs after the walk, when the captions of all tracks are known, and also when there are none,
  // so that the canvas can drop its old texts.
  resolveCaptionLayers(editor, &captionPictures, captionItems);
  appendEffectRefs(editor, frame->effects, frame->effect_count, &result->effectRefs, false);
  return result;
}

void loadTexture(TYXEditor* editor, const mv_clip_slot* slot, TYXClipFrame* clipFrame,
                 int32_t clipType, int32_t trackType, TYXFrameUploads* uploads) {
  if (editor == nullptr || slot == nullptr || clipFrame == nullptr) return;
  // Held until the function returns, by whichever path, so the texture work and the sharing below
  // happen under one lock.
  CacheLock lock(editor);
  int32_t format = 0;
  switch (slot->picture_kind) {
    case MV_PICTURE_BGRA:
      format = 1;
      break;
    case MV_PICTURE_LAYER:
      format = 2;
      break;
    case MV_PICTURE_TEXTURE:
      format = 3;
      break;
    default:
      format = 0;
      break;
  }
  // Without a context the clip frame keeps a null textureHolder and null yuvPixels, so code that
  // reads them has to allow for that.
  if (!editor->useContext()) return;
  TYXTextureHolderPtr holder(new TYXTextureHolder());
  holder->format = format;
  holder->width = clipFrame->pictureWidth;
  holder->height = clipFrame->pictureHeight;
  holder->notOwned = slot->not_owned == 1;
  holder->editor = editor;
  const int w = clipFrame->pictureWidth;
  const int h = clipFrame->pictureHeight;
  const uint8_t* pixels = slot->pixels;
  if (format == 0 && w > 0 && h > 0) clipFrame->yuvPixels = pixels;
  // True when the pixels are turned into textures here. The condition for format 2 must match the
  // one at its upload below, or a holder that got no texture would be offered for sharing.
  const bool uploaded =
      format == 0 || format == 1 || (format == 2 && clipType != 3 && trackType != 3);
  // Captions give their pictures back before the frame ends: they lend none.
  const bool shareable = uploads != nullptr && uploaded && pixels != nullptr && trackType != 4;
  if (shareable) {
    // The same memory read with another format or size gives a different picture, so all four
    // values must agree. The first holder keeps the textures and each later one is marked not
    // owned, so that they are deleted once.
    for (const TYXFrameUploads::Upload& u : uploads->uploads) {
      if (u.pixels != pixels || u.format != format || u.width != w || u.height != h) continue;
      std::copy(u.textures, u.textures + 3, holder->textures);
      holder->notOwned = true;
      RENDER_LOG(1, "loadTexture", "picture of frameFormat[%d] shared, texture0[%d]", format,
                 holder->textures[0]);
      clipFrame->textureHolder = std::move(holder);
      return;
    }
  }
  if (format == 0) {
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    // Without pixels or an area there are no planes to locate, and u and v go on as null.
    if (pixels != nullptr && w > 0 && h > 0) TYXFilterUtils::yuvPlanes(pixels, w, h, &u, &v);
    // Filled when a draw first reads them: a frame converted from memory
    // never does. A caption's picture outlives the frame's planes.
    const std::unique_ptr<GLuint[]> textures =
        TYXFilterUtils::loadYuvTexture(pixels, u, v, w, h, trackType != 4);
    std::copy(textures.get(), textures.get() + 3, holder->textures);
  } else if (format == 1) {
    holder->textures[0] = TYXFilterUtils::loadImageTextureFromRgba(pixels, w, h);
  } else if (format == 2) {
    if (clipType != 3 && trackType != 3) {
      holder->textures[0] = TYXFilterUtils::loadImageTextureFromRgba(pixels, w, h);
    }
  } else {
    // The library made this texture and only lends it: its name is taken over without an upload.
    holder->textures[0] = static_cast<uint32_t>(slot->texture);
    TYXClip* clip = editor->findClip(clipFrame->clipId);
    // A clip of type 2 has its texture bound the first time only; the flag on the clip skips the
    // bind in later frames.
    if (clip != nullptr && clip->getType() == 2 && !clip->imageTextureBound()) {
      glBindTexture(GL_TEXTURE_2D, holder->textures[0]);
      clip->setImageTextureBound(true);
    }
  }
  RENDER_LOG(1, "loadTexture",
             "_textureFormat frameFormat[%d] textureW[%d] textureH[%d] texture0[%d]", format,
             holder->width, holder->height, holder->textures[0]);
  // Only a holder that owns its textures is listed, so an entry in the list always has an owner
  // within this frame.
  if (shareable && !holder->notOwned) {
    TYXFrameUploads::Upload u;
    u.pixels = pixels;
    u.format = format;
    u.width = w;
    u.height = h;
    std::copy(holder->textures, holder->textures + 3, u.textures);
    uploads->uploads.push_back(u);
  }
  clipFrame->textureHolder = std::move(holder);
}

// Needs cf's start time and picture size from makeClipFrame. One of three ways applies: the
// defaults without keyframes, only the view for type 3, or the keyframes around time t.
void resolveFrameMatrixParams(TYXEditor* editor, TYXClipFrame* cf, TYXClip* clip, int32_t t,
                              int32_t trackType, bool transitionMark, bool* alphaPictureOut) {
  if (clip == nullptr || editor == nullptr || cf == nullptr) return;
  const int32_t W = editor->outputWidth();
  const int32_t H = editor->outputHeight();
  // The list is a copy, but its pointers lead to the clip's own keyframes, so a write through them
  // changes the clip.
  const std::list<TYXRenderInfo*> infos = clip->copyRenderInfos();
  if (infos.empty()) {
    defaultPlacement(cf, W, H);
  } else if (trackType == 3 || clip->getType() == 3) {
    const TYXRenderInfo* first = infos.front();
    std::copy(first->viewRect, first->viewRect + 4, cf->viewRect);
    cf->viewRotation = first->viewRotation;
    // Leaves early: alphaPictureOut is not written and layerRenderInfo stays null on this path.
    return;
  } else {
    TYXRenderInfo* before = nullptr;
    TYXRenderInfo* after = nullptr;
    // Relies on keyframes in ascending time order. With a clip start of 1000, keyframes at 0, 500
    // and 2000 and t = 1800, the second starts at 1500 and becomes before, the third starts at
    // 3000 and becomes after. The span is 1500 and p = (1800 - 1000 - 500) / 1500 = 0.2.
    for (TYXRenderInfo* info : infos) {
      RENDER_LOG(1, "resolveFrameMatrixParams",
                 "resolveFrameMatrixParams-transition_mark:%d curClipTime:%d clip_start_time:%d "
                 "tmp->keyframeTime:%d",
                 transitionMark ? 1 : 0, t, cf->clip_start_time, info->keyframeTime);
      // Widened to 64 bits because the sum of two large 32-bit times could overflow.
      if (static_cast<int64_t>(cf->clip_start_time) + info->keyframeTime <= t) {
        before = info;
      } else {
        after = info;
      }
      if (before != nullptr && after != nullptr) break;
    }
    RENDER_LOG(
        1, "resolveFrameMatrixParams",
        "resolveFrameMatrixParams-transition_mark:%d renderInfos.size():%zu (before != nullptr):%d "
        "(after != nullptr):%d",
        transitionMark ? 1 : 0, infos.size(), before != nullptr ? 1 : 0, after != nullptr ? 1 : 0);
    if (before != nullptr && after != nullptr) {
      const float span =
          static_cast<float>(static_cast<int64_t>(after->keyframeTime) - before->keyframeTime);
      // Keyframes at the same time: the later one's values.
      const float p = span != 0.0f
                          ? static_cast<float>(static_cast<int64_t>(t) - cf->clip_start_time -
                                               before->keyframeTime) /
                                span
                          : 1.0f;
      interpolatePlacement(cf, before, after, p);
      // Background, flips and the other flags cannot be blended, so the whole stretch takes those
      // of its end keyframe.
      copyBackground(cf, after);
      cf->alphaPicture = false;
    } else {
      // Reached when t has keyframes on one side only. Past the last keyframe, for instance,
      // before is that keyframe and its values hold to the end of the clip.
      TYXRenderInfo* only = before != nullptr ? before : after;
      copyPlacement(cf, only);
      copyBackground(cf, only);
      cf->alphaPicture = only->alphaPicture != 0;
      // Clears the mark on the clip's own keyframe. For a caption picture, resolveCaptionLayers
      // sets the mark to 1 on the layer it pushes.
      only->changed = 0;
    }
  }
  if (alphaPictureOut != nullptr) *alphaPictureOut = cf->alphaPicture;
  // The first keyframe serves as the layer that later receives the caption's texture. Without
  // keyframes the pointer stays null and resolveCaptionLayers skips the picture.
  if (trackType == 4 && !infos.empty()) cf->layerRenderInfo = infos.front();
}

// Takes the cache mutex itself and returns 0 when there is no editor or no context. The new
// texture belongs to the caller, which passes it on to the layer.
GLuint generateSubtitleTexture(TYXEditor* editor, const uint8_t* pixels, int32_t width,
                               int32_t height) {
  if (editor == nullptr) return 0;
  CacheLock lock(editor);
  if (!editor->useContext()) return 0;
  const GLuint texture = TYXFilterUtils::loadImageTextureFromRgba(pixels, width, height);
  RENDER_LOG(1, "generateSubtitleTexture", "  m_width[%d] m_height[%d] rgbTex[%d]", width, height,
             texture);
  return texture;
}

void markLastRenderFrameUnused(TYXRenderFrame* previous, TYXRenderFrame* current) {
  if (previous == nullptr || current == nullptr) return;
  TYX_LOG(1, formatModuleLog("Player", "markLastRenderFrameUnused", "lastTime[%d] curTime[%d]",
                             previous->time, current->time));
  if (previous->trackFrames.empty() || current->trackFrames.empty()) return;
  // Tracks are matched by id, not by position, since the two frames may hold different tracks or
  // another order. Within a track, a clip is compared with a clip and a partner with a partner,
  // and only when the clip id is the same.
  for (auto& old : previous->trackFrames) {
    for (auto& now : current->trackFrames) {
      if (old->trackId != now->trackId) continue;
      if (old->clipFrame && now->clipFrame && old->clipFrame->clipId == now->clipFrame->clipId) {
        compareHolders(old->clipFrame->textureHolder.get(), now->clipFrame->textureHolder.get());
      }
      if (old->transClipFrame && now->transClipFrame &&
          old->transClipFrame->clipId == now->transClipFrame->clipId) {
        compareHolders(old->transClipFrame->textureHolder.get(),
                       now->transClipFrame->textureHolder.get());
      }
    }
  }
}
