// Draws one track of one output frame: a clip placed by the matrix filter
// with its effects, or the layers of a canvas or layer clip through the
// group filter; merges a transition partner; runs the track's effects.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <list>

#include "module/render/tyx_render_frame.h"

class TYXClip;
class TYXEditor;
class TYXFilterStack;
class TYXGroupFilter;
class TYXMatrixFilter;
class TYXTransitionFilter;
struct TYXRenderInfo;

// Every drawing operation returns a texture above 0 (owned by the pool),
// 0 when drawing failed, or kTYXNothingToDraw (tyx_group_filter.h) when the
// track has nothing to show in this frame.
class TYXTrackRender {
 public:
  // Looks tracks, clips and effects up in `editor` (not owned).
  explicit TYXTrackRender(TYXEditor* editor);
  // Deletes the filters it made (context current).
  ~TYXTrackRender();

  TYXTrackRender(const TYXTrackRender&) = delete;
  TYXTrackRender& operator=(const TYXTrackRender&) = delete;

  // The output size; called before every processFrame.
  void setOutputSize(int32_t width, int32_t height);
  // Draws the track's clip at `time` (ms); `index` is the track's position
  // in the frame's sorted track list.
  GLuint processFrame(TYXTrackFrame* trackFrame, int32_t time, int32_t index);
  // True when the last processFrame returned the placement's picture as it
  // was drawn, opaque everywhere (no effect after it).
  bool drewOpaque() const { return m_drewOpaque; }
  // For the next processFrame only: a pooled picture of the output size
  // under this track, over which a group whose picture would be mixed
  // normally and unmoved may draw its layers straight (0: none).
  void setLowerPicture(GLuint texture) { m_lower = texture; }
  // True when the last processFrame drew its layers over the lower picture
  // and returned that picture, already mixed.
  bool drewOntoLower() const { return m_drewOntoLower; }
  // When the last processFrame returned the group's picture as it was
  // drawn: the pixels {x, y, width, height} outside which it is clear.
  bool drawnBound(int32_t* rect) const;
  // The layers of a canvas (type 2) or layer (type 3) clip, then the clip
  // frame's effects over them; without effects, drawn straight over `lower`
  // when that is a pooled picture of the output size (see setLowerPicture).
  GLuint processGroupFrame(TYXClipFrame* clipFrame, TYXClip* clip, int32_t trackType, int32_t time,
                           GLuint lower = 0);
  // A clip placed by the matrix filter, then its effects.
  GLuint processClipFrame(TYXClipFrame* clipFrame, int32_t time, int32_t index);
  // Copies the clip frame's placement into `matrix`.
  void setClipInfo(TYXMatrixFilter* matrix, TYXClipFrame* clipFrame, bool jsonAnima, int32_t index);
  // The transition partner, placed and with its own effects. With a
  // `before` picture and a cross-fade without partner effects, the partner
  // may be blended straight over `before` at the transition's progress:
  // `before` is then returned, already merged.
  GLuint processTransFrame(TYXClipFrame* partner, int32_t time, GLuint before = 0);
  // Merges the track's picture (before) with the partner's (after) at the
  // progress of `time` through the partner's transition span.
  GLuint processTransition(GLuint beforeTexture, GLuint afterTexture, TYXClipFrame* partner,
                           int32_t time);
  // Sets the current entrance or exit motion of timed caption layers.
  void calSubtitleInfo(const std::list<TYXRenderInfo*>& renderInfos, int32_t time);
  // The track's effects over the blended picture of this and lower tracks.
  GLuint processTrackEffects(GLuint texture, TYXTrackFrame* trackFrame, int32_t time);

  // Progress of `time` through [start, end], clamped to 0 .. 1; a span of
  // no length is complete from its start on.
  static float transitionProgress(int32_t time, int32_t start, int32_t end);

  // The filters made so far (null until needed); owned by the renderer.
  TYXTransitionFilter* transitionFilter() const { return m_transitionFilter; }
  TYXGroupFilter* groupFilter() const { return m_groupFilter; }
  TYXMatrixFilter* matrixFilter() const { return m_matrixFilter; }
  TYXFilterStack* clipFilterStack() const { return m_filterStack; }
  TYXFilterStack* trackFilterStack() const { return m_trackFilterStack; }

 private:
  // The clip path with the given filters (created on first need).
  GLuint drawPlacedClip(TYXClipFrame* clipFrame, int32_t time, int32_t index,
                        TYXMatrixFilter** matrix, TYXFilterStack** stack);
  // The transition filter built for `type` (made again for another type).
  TYXTransitionFilter* transitionFilterFor(int32_t type);
  // Runs `refs` over `texture` in `*stack` (created on first need); the
  // texture unchanged when there are no references and no stack yet.
  GLuint runEffects(TYXFilterStack** stack, const std::vector<TYXEffectRef>& refs, GLuint texture,
                    int32_t time);

  TYXEditor* m_editor = nullptr;
  int32_t m_width = 0;
  int32_t m_height = 0;
  float m_viewScaleX = 1.0f;
  float m_viewScaleY = 1.0f;
  TYXFilterStack* m_filterStack = nullptr;
  TYXFilterStack* m_transFilterStack = nullptr;
  TYXFilterStack* m_trackFilterStack = nullptr;
  TYXMatrixFilter* m_matrixFilter = nullptr;
  bool m_drewOpaque = false;
  GLuint m_lower = 0;
  bool m_drewOntoLower = false;
  bool m_boundKnown = false;
  int32_t m_bound[4] = {0, 0, 0, 0};
  TYXMatrixFilter* m_transMatrixFilter = nullptr;
  TYXTransitionFilter* m_transitionFilter = nullptr;
  TYXGroupFilter* m_groupFilter = nullptr;
};
