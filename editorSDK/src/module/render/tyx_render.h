// The compositor of one output frame: every track drawn by its track
// renderer, blended over the tracks below with its blend mode, the track
// and frame effects, then read back and handed to the frame callback.
#pragma once

#include <GL/glew.h>
#include <pthread.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "module/render/tyx_render_frame.h"
#include "module/tyx_sdk_defs.h"

class TYXCopyEffect;
class TYXEditor;
class TYXEffect;
class TYXFilterStack;
class TYXMixFilterSet;
class TYXRenderOutput;
class TYXRenderPreview;
class TYXTrackRender;
struct TYXLayerBatch;
struct TYXTrackDrawn;

class TYXRender {
 public:
  // Binds to `editor` (not owned; it must outlive the compositor) and its
  // render mutex; no GL work. `previewEnabled` also draws every frame into
  // the bound window framebuffer.
  TYXRender(TYXEditor* editor, bool previewEnabled);
  // Frees every renderer, filter and the output under the render mutex,
  // with the editor's context taken over when GL objects exist.
  ~TYXRender();

  TYXRender(const TYXRender&) = delete;
  TYXRender& operator=(const TYXRender&) = delete;

  // The output size of the frame being drawn.
  void setOutputSize(int32_t width, int32_t height);
  // Stores the frame callback and its user pointer (not owned); a null
  // callback also deletes the output.
  void setFrameCallback(TYXRenderFrameCallback callback, void* user);
  // False (after an error line) when the editor has no render context.
  bool initContext();
  // Draws `frame` (the caller's) under the render mutex and hands the
  // picture to the frame callback; `from` names the caller in the log.
  void processFrame(TYXRenderFrame* frame, const char* from);
  // Blends `above` over `below` (or over `backgroundColor` when below is 0)
  // with the blend mode of `mixEffect` (none: normal at full intensity).
  // Returns the pooled result, or below when above is 0.
  GLuint processTrackMix(TYXEffect* mixEffect, GLuint below, GLuint above, int32_t aboveWidth,
                         int32_t aboveHeight, const TYXClipFrame* clipFrame,
                         const float* backgroundColor, int32_t trackIndex);
  // processTrackMix knowing what the track drew (`drawn`, null: nothing
  // known), so that an opaque or bounded upper picture may take a shortcut.
  GLuint mixTrack(TYXEffect* mixEffect, GLuint below, GLuint above, int32_t aboveWidth,
                  int32_t aboveHeight, const TYXClipFrame* clipFrame, const float* backgroundColor,
                  int32_t trackIndex, const TYXTrackDrawn* drawn);
  // The frame-level effects over `texture`.
  GLuint processFrameEffects(GLuint texture, const std::vector<TYXEffectRef>& refs, int32_t time);
  // `texture` drawn through the pass-through effect (pooled result).
  GLuint copyTexture(GLuint texture);
  // Counts a frame; true when it closed a window of at least 1001 ms.
  bool updateFps();

  int32_t width() const { return m_width; }
  int32_t height() const { return m_height; }
  uint32_t fps() const { return m_fps; }
  uint32_t maxFps() const { return m_maxFps; }
  float avgFps() const { return m_avgFps; }
  // Starts the open FPS window at `startUs` (wall clock, microseconds).
  void setFpsWindowStart(int64_t startUs) { m_windowStart = startUs; }
  // The track renderer of `trackId`, or null before its first frame.
  TYXTrackRender* trackRender(int32_t trackId) const;
  bool hasOutput() const { return m_output != nullptr; }

 private:
  // The renderer of `trackId`, made on first use, set to the output size.
  TYXTrackRender* readyTrackRender(int32_t trackId);
  // The frames-per-second line once a second's frames are counted.
  void logFps(int32_t time);
  // The first referenced effect of kind 2 (mix), or null.
  TYXEffect* findMixEffect(const std::vector<TYXEffectRef>& refs) const;
  // Sorts the frame's tracks bottom to top (level, then id).
  static void sortTracks(TYXRenderFrame* frame);
  // On a software renderer, a frame whose picture is one YUV clip as it
  // is (placed one to one over the whole frame, opaque, nothing over it
  // and nothing under it that a skipped draw would change) is converted
  // on the CPU and handed to the output without a draw: true when done.
  // A few layers over it (layerOverLower; a group of one layer placed by
  // the matrix) are drawn apart and laid over the converted picture on the
  // CPU, the blend their draws over it would be; a cross-fade into a
  // partner shown as it is is blended on the CPU as well.
  bool sendConvertedFrame(TYXRenderFrame* frame);
  // True when the track is a group track (canvas, layer, subtitle) or a
  // placed clip over a clear colour, without effects or a transition, mixed
  // as plain "over" unmoved.
  bool layerOverLower(const TYXTrackFrame& trackFrame) const;
  // True for a canvas, layer or subtitle track.
  bool groupTrack(const TYXTrackFrame& trackFrame) const;
  // True when the track is a plain placed clip over a clear colour, as the
  // batches of drawTracksFrom take it.
  bool placedOverClear(const TYXTrackFrame& trackFrame) const;
  // Draws the sorted tracks; the composite (0 when none drew).
  GLuint drawTracks(TYXRenderFrame* frame);
  // Draws the sorted tracks from `first` on. With `first` above 0, track
  // `first` was expected to cover the frame opaquely: when it does not,
  // returns 0 with `*covered` false.
  GLuint drawTracksFrom(TYXRenderFrame* frame, size_t first, bool* covered);
  // The highest track whose picture is sure to cover the whole frame
  // opaquely, mixed as plain "over", when every track under it may be left
  // out (no effect, transition or layer whose state a skipped frame would
  // change); 0 otherwise.
  size_t coveringTrack(const TYXRenderFrame& frame) const;
  // True when the track is a plain placed clip sure to cover the frame
  // opaquely, mixed as plain "over" (what coveringTrack looks for);
  // `clipEffects` as for plainPlacedTrack.
  bool opaqueCover(const TYXTrackFrame& trackFrame, bool clipEffects = false,
                   bool partner = false) const;
  // True when every sorted track under `k` may be left out undrawn.
  bool plainTracksBelow(const TYXRenderFrame& frame, size_t k) const;
  // Blends the batch's layers over `below` inside their bounds and empties
  // the batch; `below` (now with the layers) or, when nothing was batched,
  // `below` unchanged.
  GLuint blendBatch(TYXLayerBatch* batch, GLuint below);
  // True when the track of `trackFrame` is a placed clip, with no effect
  // but a mix and no transition partner; with `clipEffects`, whatever
  // effects the clip itself has.
  // With `partner`, a transition partner is allowed too.
  bool plainPlacedTrack(const TYXTrackFrame& trackFrame, bool clipEffects = false,
                        bool partner = false) const;
  // plainPlacedTrack of a track of any type, a group's as well.
  bool plainTrack(const TYXTrackFrame& trackFrame, bool clipEffects = false,
                  bool partner = false) const;
  bool hasGlObjects() const;

  TYXEditor* m_editor = nullptr;
  bool m_previewEnabled = false;
  int32_t m_previewWidth = 0;
  int32_t m_previewHeight = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  std::unique_ptr<TYXRenderPreview> m_preview;
  std::map<int32_t, std::unique_ptr<TYXTrackRender>> m_trackRenders;
  std::unique_ptr<TYXFilterStack> m_frameFilterStack;
  std::unique_ptr<TYXMixFilterSet> m_mixFilters;
  std::unique_ptr<TYXCopyEffect> m_copyEffect;
  pthread_mutex_t* m_renderMutex = nullptr;
  std::unique_ptr<TYXRenderOutput> m_output;
  TYXRenderFrameCallback m_frameCallback = nullptr;
  void* m_callbackUser = nullptr;
  uint32_t m_fps = 0;
  uint32_t m_frameCount = 0;
  uint32_t m_maxFps = 0;
  float m_avgFps = 0.0f;
  uint32_t m_historyPos = 0;
  int64_t m_windowStart = 0;
  int8_t m_fpsHistory[15] = {};
};
