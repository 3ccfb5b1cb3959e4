// The per-timeline core of the editor SDK: the library timeline handle, the
// id counters and id maps, output settings, the hidden OpenGL context, the
// render mutex; and the process-wide registry from timeline id to editor.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "api/tyx_clip.h"
#include "module/tyx_sdk_defs.h"

struct mv_clip_config;
struct mv_filter_record;
struct mv_timeline_config;
struct mv_track_record;
class TYXEditor;
class TYXEffect;
class TYXStatistic;
class TYXTimeline;
class TYXTrack;
class TYXWebText;
struct TYXTransition;

// Timeline id -> editor, for the SDK classes built with a timeline. Main
// thread only.
class TYXEditorRegistry {
 public:
  // The counter (from 0), then adds 1.
  static int nextTimelineId();
  // Inserts, or replaces the entry of that id.
  static void registerEditor(int id, TYXEditor* editor);
  static void unregisterEditor(int id);
  // The editor, or null; not owned.
  static TYXEditor* findEditor(int id);
};

// Stores `mutex` into `slot` after logging it.
void set_pthread_mutex_t(pthread_mutex_t** slot, pthread_mutex_t* mutex);

class TYXEditor {
 public:
  // Makes the library timeline and the statistics object; reference count 1.
  explicit TYXEditor(TYXTimeline* timeline);
  TYXEditor(const TYXEditor&) = delete;
  TYXEditor& operator=(const TYXEditor&) = delete;

  // Reference counting: release destroys the editor when the count reaches 0.
  void retain();
  void release();

  // ---- library timeline ----
  // 0, or -997 when the library gives no handle.
  int32_t mv_createTimelineHandle();
  void freeTimelineHandle();
  // The library timeline (owned by the editor), or null.
  void* timelineHandle() const { return m_timelineHandle; }
  // Length of the timeline (ms); 0 when the library wrote nothing.
  int64_t mv_timelineDuration();

  // ---- output settings (0, or -1000 after a level-4 line) ----
  int32_t outputWidth() const { return m_outputWidth; }
  int32_t outputHeight() const { return m_outputHeight; }
  int32_t outputFps() const { return m_outputFps; }
  // Copies four floats R, G, B, A; returns 0.
  int32_t setBackgroundColor(const float rgba[4]);
  float* backgroundColor() { return m_backgroundColor; }
  int32_t gpuDevice() const { return m_gpuDevice; }
  int32_t mv_timelineGetConfig(mv_timeline_config* config);
  int32_t mv_timelineEditParam(mv_timeline_config* config);
  int32_t setOutputSize(int32_t width, int32_t height);
  int32_t setOutputFps(int32_t fps);
  int32_t setOutputBitrate(int32_t bps);
  int32_t setOutBpsMode(int32_t mode, int32_t value);
  int32_t setOutGopSize(int32_t gop);
  int32_t setGpuDevice(int32_t id);
  int32_t setVideoCodec(int32_t id);
  int32_t setOutputPath(const char* path);
  int32_t setAudioSampleRate(int32_t rate);
  int32_t setAudioBitrate(int32_t bps);
  int32_t setSpeed(float speed);
  int32_t setVolume(int32_t value);
  int32_t reapplyConfig();
  // Writes the stored size and rate into a new library timeline.
  int32_t applyOutputFormat();

  // ---- ids and maps (objects stay owned by the editor) ----
  int32_t nextTrackId() { return m_nextTrackId++; }
  int32_t nextClipId() { return m_nextClipId++; }
  int32_t nextEffectId() { return m_nextEffectId++; }
  int32_t nextTransitionId() { return m_nextTransitionId++; }
  TYXClip* findClip(int32_t id) const;
  TYXEffect* findEffect(int32_t id) const;
  TYXTrack* findTrack(int32_t id) const;
  TYXTransition* findTransition(int32_t id) const;

  // The subtitle canvas clip (not owned here beyond the clip map), or null.
  TYXClip* canvasClip() const { return m_canvasClip; }
  void setCanvasClip(TYXClip* clip) { m_canvasClip = clip; }
  // Stores "#" + id; -1000 for null.
  int32_t setCanvas(const char* id);
  // "#id", or null until setCanvas.
  const char* canvasId() const { return m_hasCanvasId ? m_canvasId.c_str() : nullptr; }

  // The render mutex (not recursive), held for every drawn frame.
  pthread_mutex_t* cacheMutex() { return &m_renderMutex; }
  // The slot of the outside mutex that clear holds when set.
  pthread_mutex_t** outerMutexSlot() { return &_cacheMutex; }
  // The statistics object, owned by the editor.
  TYXStatistic* statistic() const { return m_statistic.get(); }

  // ---- text renderer ----
  // With no web text source yet: keeps the context, makes the source for this
  // editor and installs the five callbacks in it. A second call changes
  // nothing.
  void useWebRenderer(TYXTextOpenCallback open, TYXTextReadCallback read, TYXTextSeekCallback seek,
                      TYXTextCloseCallback close, TYXTextFreeCallback free, void* context);
  // The web text source (owned), or null before useWebRenderer.
  TYXWebText* webText() const { return m_webText.get(); }
  // The opaque context given with the text-renderer callbacks.
  void* webRendererContext() const { return m_webRendererContext; }
  // Does nothing.
  void useHardwareCodec();

  // ---- lifecycle ----
  // Frees the library timeline and every track, clip and effect.
  void clear();
  // clear, a new library timeline with the stored output format.
  void reset();

  // ---- OpenGL context ----
  // One attempt to make the hidden context current on the calling thread;
  // ends the process (exit code 1) on the failures that cannot be retried.
  bool initContext();
  // Makes the context once, within the process-wide budget of 30 attempts;
  // 1 when a context exists, 0 otherwise.
  int32_t renderContext();
  // renderContext, then the context current on the calling thread; false
  // (after "linux EGL create Context failed!") when either fails.
  bool useContext();
  // Releases the context from the calling thread, so that another thread can
  // take it over. Nothing when it is not current here.
  void unbindContext();
  // The hook for a texture lent by the editing library; does nothing.
  void releaseContext(uint32_t texture);
  // The driver's shading-language version as a number (-0.0 when absent).
  static double shadingLanguageVersion();

  // ---- track operations ----
  int32_t mv_timelineAddTrack(TYXTrack* track);
  int32_t mv_timelineDeleteTrack(int32_t trackId);
  int64_t mv_trackDuration(int32_t trackId);
  int32_t trackClipCount(int32_t trackId);
  int32_t trackContentDuration(int32_t trackId);
  int32_t setTrackVolume(int32_t trackId, float volume);
  int32_t setTrackLevel(int32_t trackId, int32_t level);
  int32_t reapplyTrack(int32_t trackId);
  int32_t mv_trackEditParams(mv_track_record* record);
  // Clip id at that index of the track, or -1.
  int32_t clipIdAt(int32_t trackId, int32_t index);

  // ---- clip operations ----
  int32_t mv_trackInsertClipAtIndex(int32_t trackId, TYXClip* clip, int32_t index);
  int32_t appendClip(int32_t trackId, TYXClip* clip);
  int32_t mv_trackInsertClipAtTime(int32_t trackId, TYXClip* clip, int32_t time);
  int32_t mv_trackUpdateClipParams(int32_t trackId, TYXClip* clip);
  int32_t mv_trackEditClipInsertTime(int32_t trackId, int32_t clipId, int32_t time);
  int32_t mv_trackMoveClipFromIndexToIndex(int32_t trackId, int32_t from, int32_t to);
  int32_t mv_trackDeleteClipById(int32_t trackId, int32_t clipId);
  int32_t mv_trackDeleteClipAtIndex(int32_t trackId, int32_t index);
  // Low 32 bits of the clip's length; 0 on failure.
  int32_t mv_clipDuration(int32_t clipId);
  // The clip's insert time; -1 on failure.
  int32_t mv_clipInsertStartTimeOnTrack(int32_t clipId);
  // Fills `record` from the clip (fresh first) and returns it.
  mv_clip_config* mv_setClipParams(mv_clip_config* record, int32_t trackId, TYXClip* clip);

  // ---- effect operations (on a successful add the editor owns the effect) ----
  int32_t addEffect(TYXEffect* effect);
  int32_t mv_timelineAddEffect(TYXEffect* effect);
  int32_t mv_timelineUpdateEffect(TYXEffect* effect);
  int32_t mv_trackAddEffect(int32_t trackId, TYXEffect* effect);
  int32_t mv_trackUpdateEffect(int32_t trackId, TYXEffect* effect);
  int32_t clipAddEffect(int32_t trackId, int32_t clipId, TYXEffect* effect);
  int32_t mv_clipAddEffect(int32_t trackId, int32_t clipId, TYXEffect* effect);
  int32_t mv_clipEditEffect(int32_t trackId, int32_t clipId, TYXEffect* effect);
  int32_t mv_trackDeleteEffect(int32_t effectId);
  int32_t mv_timelineDeleteEffect(int32_t effectId);
  int32_t mv_clipDeleteEffect(int32_t effectId);
  bool isAudioEnvelope(const TYXEffect* effect) const;

  // ---- transition operations (records stay their track's) ----
  int32_t registerTransition(TYXTransition* record);
  int32_t mv_trackAddVideoTransition(int32_t transitionId, int32_t trackId, int32_t clipIndex,
                                     int32_t duration);
  int32_t editTransition(TYXTransition* record);
  int32_t mv_trackEditVideoTransition(int32_t transitionId, int32_t trackId, int32_t clipIndex,
                                      int32_t duration);
  int32_t deleteTransition(int32_t transitionId, int32_t trackId, int32_t clipIndex);
  int32_t mv_trackDeleteTransition(int32_t transitionId, int32_t trackId, int32_t clipIndex);

  // ---- clip text access for the web text source (by clip id) ----
  // A scoped lock of the clip's text mutex; an empty lock for an unknown clip.
  std::unique_lock<std::mutex> lockClipTexts(int32_t clipId);
  TYXClip::TextDocuments clipTextDocuments(int32_t clipId);
  TYXClip::TextTimes clipTextTimes(int32_t clipId);
  // Writes the clip's in and out; 0, or -998 for an unknown clip.
  int32_t clipInOut(int32_t clipId, int32_t* in, int32_t* out);
  int32_t setClipTextExtra(int32_t clipId, int32_t textId, int32_t value);

 private:
  friend void set_pthread_mutex_t(pthread_mutex_t** slot, pthread_mutex_t* mutex);
  // Logs, clears, returns the GL objects of the render pipeline, frees the rest.
  ~TYXEditor();
  // One read-change-write of the library configuration.
  template <typename Change>
  int32_t editConfig(Change change);
  // Fills a filter record from an effect at a level.
  void fillFilterRecord(mv_filter_record* record, TYXEffect* effect, int32_t level, int32_t trackId,
                        int32_t clipId) const;
  // The library status of adding or changing the filter of an effect.
  int32_t addFilter(TYXEffect* effect, int32_t level, int32_t trackId, int32_t clipId);
  int32_t modFilter(TYXEffect* effect, int32_t level, int32_t trackId, int32_t clipId);
  // Deletes the library filter and the effect; logs under `caller` with the
  // owner's word ("track", "clip", "timeline") on failure.
  int32_t deleteFilter(int32_t effectId, const char* caller, const char* owner);
  // Takes the clip into the clip map (once, however often it is inserted).
  void adoptClip(TYXClip* clip);
  void destroyClip(int32_t clipId);
  void destroyEffect(int32_t effectId);

  pthread_mutex_t* _cacheMutex = nullptr;
  int m_refCount = 1;
  TYXTimeline* m_owner = nullptr;
  int32_t m_outputWidth = 0;
  int32_t m_outputHeight = 0;
  int32_t m_outputFps = 25;
  float m_backgroundColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  int32_t m_gpuDevice = 0;
  int32_t m_nextTrackId = 0;
  int32_t m_nextClipId = 0;
  int32_t m_nextEffectId = 0;
  int32_t m_nextTransitionId = 0;
  void* m_timelineHandle = nullptr;
  std::map<int32_t, std::unique_ptr<TYXTrack>> m_tracks;
  std::map<int32_t, std::unique_ptr<TYXClip>> m_clips;
  std::map<int32_t, std::unique_ptr<TYXEffect>> m_effects;
  // Owned by the sequence tracks that made them.
  std::map<int32_t, TYXTransition*> m_transitions;
  TYXClip* m_canvasClip = nullptr;
  std::string m_canvasId;
  bool m_hasCanvasId = false;
  pthread_mutex_t m_renderMutex;
  std::unique_ptr<TYXStatistic> m_statistic;
  std::unique_ptr<TYXWebText> m_webText;
  // Stand-ins of the window, device context and OpenGL context: the EGL
  // display, config and context (see platform/gl).
  void* m_window = nullptr;
  void* m_deviceContext = nullptr;
  void* m_glContext = nullptr;
  void* m_webRendererContext = nullptr;
};
