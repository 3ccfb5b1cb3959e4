// Draws one track of one output frame: a clip placed by the matrix filter
// with its effects, or the layers of a canvas or layer clip through the
// group filter; merges a transition partner; runs the track's effects.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "module/render/tyx_render_frame.h"

class TYXClip;
class TYXEditor;
class TYXFilterStack;
class TYXGroupFilter;
class TYXMatrixFilter;
class TYXTransitionFilter;
struct TYXRenderInfo;
namespace TYXCpuPlacement {
struct Placement;
}

// What one track's processing drew, for the driver's mix step.
struct TYXTrackDrawn {
  // As processFrame returns it.
  GLuint texture = 0;
  // The layers were drawn over the lower picture, and texture is that
  // picture, already mixed.
  bool ontoLower = false;
  // The placement's picture as drawn, opaque everywhere (no effect after it).
  bool opaque = false;
  // The picture as drawn (a group's or a placement's without effects):
  // clear outside `bound` {x, y, width, height}.
  bool boundKnown = false;
  std::array<int32_t, 4> bound{};
  // The picture is defined inside `bound` alone: outside it the texture
  // holds an earlier pass's pixels, to be cleared before any read there.
  bool insideBoundOnly = false;
  // The picture went into the batch handed to drawTrack (texture is its
  // target): its blend waits for the batch's.
  bool inBatch = false;
};

// Layers placed into one shared picture of the output size and blended
// over the lower picture together, each inside its bound; the bounds do
// not overlap, so every pixel takes at most one layer, as drawn one by one.
struct TYXLayerBatch {
  GLuint target = 0;
  std::vector<std::array<int32_t, 4>> bounds;
};

// Every drawing operation returns a texture above 0 (owned by the pool),
// 0 when drawing failed, or kTYXNothingToDraw (tyx_group_filter.h) when the
// track has nothing to show in this frame.
class TYXTrackRender {
 public:
  // Looks tracks, clips and effects up in `editor` (not owned).
  explicit TYXTrackRender(TYXEditor* editor);
  // Deletes the filters it made (context current): the stacks, the matrix
  // filters, the transition, the group.
  ~TYXTrackRender();

  TYXTrackRender(const TYXTrackRender&) = delete;
  TYXTrackRender& operator=(const TYXTrackRender&) = delete;

  // The output size; called before every processFrame.
  void setOutputSize(int32_t width, int32_t height);
  // Draws the track's clip at `time` (ms); `index` is the track's position
  // in the frame's sorted track list. `lower` is a pooled picture of the
  // output size under this track, over which a group whose picture would be
  // mixed normally and unmoved may draw its layers straight (0: none).
  // A placed clip over `lower` may go into `batch` (null: none), when its
  // picture keeps apart from the batch's.
  TYXTrackDrawn drawTrack(TYXTrackFrame* trackFrame, int32_t time, int32_t index, GLuint lower,
                          TYXLayerBatch* batch = nullptr);
  // drawTrack without a lower picture; its texture.
  GLuint processFrame(TYXTrackFrame* trackFrame, int32_t time, int32_t index);
  // The layers of a canvas (type 2) or layer (type 3) clip, then the clip
  // frame's effects over them; without effects, drawn straight over `lower`
  // when that is a pooled picture of the output size (see drawTrack).
  TYXTrackDrawn drawGroup(TYXClipFrame* clipFrame, TYXClip* clip, int32_t trackType, int32_t time,
                          GLuint lower);
  // drawGroup without a lower picture; its texture.
  GLuint processGroupFrame(TYXClipFrame* clipFrame, TYXClip* clip, int32_t trackType, int32_t time);
  // A clip placed by the matrix filter, then its effects. `lower` as for
  // drawTrack: without effects, a picture over it is read inside its
  // bound alone, so that bound alone is cleared.
  // With `insideBound`, drawn as over a lower picture without one: for the
  // driver to lay over a picture of its own.
  TYXTrackDrawn drawClip(TYXClipFrame* clipFrame, int32_t time, int32_t index, GLuint lower = 0,
                         TYXLayerBatch* batch = nullptr, bool insideBound = false);
  // The track drawn on its own, for the driver to lay over a picture it
  // holds itself: a group over a clear picture (drawTrack without a lower
  // one), a placed clip defined inside its bound (drawClip, insideBound).
  TYXTrackDrawn drawApart(TYXTrackFrame* trackFrame, int32_t time, int32_t index);
  // True when drawClip would give the clip's picture itself, converted,
  // and at most a colour table on it: a clip that its placement puts one to
  // one over the whole frame (TYXMatrixFilter::placesMainClipOnly), without
  // effects or with one colour adjustment that works on each pixel's colour
  // alone, whose table's bytes `*colours` then are (null without). The
  // placement and effects are set up for the frame, nothing is drawn.
  bool placesPictureOnly(TYXClipFrame* clipFrame, int32_t index, int32_t time,
                         const uint8_t** colours);
  // True when drawApart would draw nothing for a placed clip (not a group)
  // but its YUV picture in memory, moved and scaled, over clear, and no
  // effect after it (TYXMatrixFilter::placesOverClear): `placement` then
  // holds it for the CPU. The placement is set up for the frame, nothing
  // is drawn.
  bool placesOverClear(TYXClipFrame* clipFrame, int32_t index,
                       TYXCpuPlacement::Placement* placement);
  // True when processTransFrame would blend the partner, placed one to one
  // over the whole frame as it is, straight over the track's picture (a
  // cross-fade), at `*weight`: set up for the frame, nothing drawn.
  bool fadesPictureOnly(TYXClipFrame* partner, int32_t time, float* weight);
  // True when drawTrack would draw nothing for the track at this frame: no
  // clip, or a group track without layers.
  bool drawsNothing(const TYXTrackFrame& trackFrame) const;
  // drawClip's texture.
  GLuint processClipFrame(TYXClipFrame* clipFrame, int32_t time, int32_t index);
  // Copies the clip frame's placement into `matrix`.
  void setClipInfo(TYXMatrixFilter* matrix, TYXClipFrame* clipFrame, bool jsonAnima, int32_t index);
  // The transition partner, placed and with its own effects. With a
  // `before` picture and a cross-fade without partner effects, the partner
  // may be blended straight over `before` at the transition's progress:
  // `before` is then returned, already merged.
  GLuint processTransFrame(TYXClipFrame* partner, int32_t time, GLuint before = 0);
  // The partner of the last processTransFrame came out opaque everywhere
  // (no effect after its placement).
  bool partnerDrewOpaque() const;
  // Merges the track's picture (before) with the partner's (after) at the
  // progress of `time` through the partner's transition span.
  GLuint processTransition(GLuint beforeTexture, GLuint afterTexture, TYXClipFrame* partner,
                           int32_t time);
  // Sets the current entrance or exit motion of timed caption layers.
  void calSubtitleInfo(const std::list<TYXRenderInfo*>& renderInfos, int32_t time);
  // The layers of a group track's clip as drawGroup takes them (before
  // their times are applied); empty for other tracks.
  static std::list<TYXRenderInfo*> groupLayers(TYXClip* clip, int32_t trackType);
  // True for the track types drawn as groups of layers: canvas, layer,
  // subtitle.
  static bool groupType(int32_t trackType);
  // The track's effects over the blended picture of this and lower tracks.
  GLuint processTrackEffects(GLuint texture, TYXTrackFrame* trackFrame, int32_t time);

  // Progress of `time` through [start, end], clamped to 0 .. 1; a span of
  // no length is complete from its start on.
  static float transitionProgress(int32_t time, int32_t start, int32_t end);

  // The filters made so far (null until needed); owned by the renderer.
  TYXTransitionFilter* transitionFilter() const { return m_transitionFilter.get(); }
  TYXGroupFilter* groupFilter() const { return m_groupFilter.get(); }
  TYXMatrixFilter* matrixFilter() const { return m_matrixFilter.get(); }
  TYXFilterStack* clipFilterStack() const { return m_filterStack.get(); }
  TYXFilterStack* trackFilterStack() const { return m_trackFilterStack.get(); }

 private:
  // The clip's effects set up in `*stack` for the frame at `time` (made
  // when the clip has some): false when there is no stack to run.
  bool prepareEffects(TYXClipFrame* clipFrame, int32_t time,
                      std::unique_ptr<TYXFilterStack>* stack);
  // The clip path with the given filters (created on first need).
  GLuint drawPlacedClip(TYXClipFrame* clipFrame, int32_t time, int32_t index,
                        std::unique_ptr<TYXMatrixFilter>* matrix,
                        std::unique_ptr<TYXFilterStack>* stack);
  // True when the partner fades in straight over the track's picture (a
  // cross-fade without effects); its placement filter is then made.
  bool fadesOnto(TYXClipFrame* partner);
  // The weight of the partner over the track's picture at `time`.
  float crossFadeWeight(const TYXClipFrame* partner, int32_t time) const;
  // The transition filter built for `type` (made again for another type).
  TYXTransitionFilter* transitionFilterFor(int32_t type);
  // Runs `refs` over `texture` in `*stack` (created on first need); the
  // texture unchanged when there are no references and no stack yet.
  GLuint runEffects(std::unique_ptr<TYXFilterStack>* stack, const std::vector<TYXEffectRef>& refs,
                    GLuint texture, int32_t time);

  TYXEditor* m_editor = nullptr;
  int32_t m_width = 0;
  int32_t m_height = 0;
  float m_viewScaleX = 1.0f;
  float m_viewScaleY = 1.0f;
  std::unique_ptr<TYXFilterStack> m_filterStack;
  std::unique_ptr<TYXFilterStack> m_transFilterStack;
  std::unique_ptr<TYXFilterStack> m_trackFilterStack;
  std::unique_ptr<TYXMatrixFilter> m_matrixFilter;
  std::unique_ptr<TYXMatrixFilter> m_transMatrixFilter;
  std::unique_ptr<TYXTransitionFilter> m_transitionFilter;
  std::unique_ptr<TYXGroupFilter> m_groupFilter;
  // Set while drawApart draws a group: its picture is read inside the
  // drawn bound alone.
  bool m_groupInsideBound = false;
};
