// The export driver: turns a project file into a timeline of the editor SDK,
// starts its export and tears it down again. One instance per process.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "defs/tyx_project_defs.h"
#include "tyxConsumer/tyxPlacement.h"

class TyxProjectJson;
class TYXClip;
class TYXOverlayTrack;
class TYXProducer;
class TYXSequenceTrack;
class TYXTimeline;
class TYXTrack;
struct TYXFileInfo;
struct TYXTextFrame;
struct TYXTextRequest;

class TyxConsumer {
 public:
  using ErrorCallback = int (*)(int code);
  using StatusCallback = int (*)(int status);
  using ProgressCallback = int (*)(float progress);

  // Empty driver; fills the voice change table.
  TyxConsumer();
  // release(), then the rest goes.
  ~TyxConsumer();
  TyxConsumer(const TyxConsumer&) = delete;
  TyxConsumer& operator=(const TyxConsumer&) = delete;

  // ---- settings, given by main right after construction ----
  void setGpuId(int32_t id);
  void setRpcAddress(const std::string& address, int32_t port);
  void setCacheDir(const std::string& folder);
  void setVideoCodec(const std::string& name);

  // ---- the export road ----
  // Reads the project and fixes the output file (the argument when not
  // empty, else the project's). False, with nothing on disk changed, when
  // the output is a folder, device or fifo or one of the project's inputs.
  // An old output is left in place: the export replaces it once finished.
  bool load(const std::string& projectPath, const std::string& outputPath);
  // Test-input road: accepts anything.
  bool loadTestInput(const std::string& inputPath, const std::string& outputPath);
  // Builds the timeline, its tracks, clips, layers and effects, and the
  // producer; the kinds "audio" and "mask" end without a timeline.
  bool prepare();
  void setCallbacks(ErrorCallback error, StatusCallback status, ProgressCallback progress);
  // 1 running, 3 no export needed, 2 nothing to run, 0 empty timeline, 99
  // the library's export failed to start. Writes the timeline's duration.
  int start(int32_t* durationMs);
  // Cancels and frees the export, drops project and timeline; repeatable.
  void release();
  // Asks a running export to stop (its file is discarded); any thread.
  void cancel();

  // ---- used while the timeline is built ----
  // The media path to use for a clip item.
  std::string selectClipSource(int32_t mediaType, const std::string& path,
                               const std::string& originUrl, const std::string& altPath);
  // False (after its log lines) when a caption picture is missing or the
  // preview size is unusable.
  bool checkCanvasSubtitles(const std::vector<TyxClipItem>& items);
  // The same check on the project's caption items alone.
  bool checkProjectCanvasSubtitles();
  // Deletes the alternative media files of the project's pips and clips.
  void removeTemporaryFiles();
  // Releases the subtitle wait of `consumer` for any status but 0.
  static void onCanvasSubtitleStatus(TyxConsumer* consumer, int32_t status);

  // Kinds without a timeline.
  bool prepareAudio();
  bool prepareMask();
  bool prepareMaskLayout();

  // ---- output settings ----
  // Header output size, bit rate and rate from a clip's media (cut mode).
  void applyCutModeMedia(const TYXFileInfo& info);
  // Encoder, output path and audio settings, before the build.
  void applyEncoderSettings();
  // Bit rate, frame rate, GOP, quality and the GPU decision, after the build.
  void applyRateSettings();

  // ---- timeline construction ----
  bool serialiseMultitrack();
  // 0 when every item was handled, else the code that stopped the list.
  int32_t serialisePlaylist(TYXSequenceTrack* track, std::list<TyxClipItem>& items, int32_t total,
                            int32_t& done, bool watermarkPass);
  // A new clip for the item (the caller owns it until a track accepts it),
  // or null; `valid` turns false only for an empty source range.
  TYXClip* create_clip(TyxClipItem& item, bool& valid);
  // Probes the item's media and corrects its source duration and trim flag.
  void checkClipMedia(TyxClipItem& item);
  // Lengthens the main track to `time` ms with the black filler clip.
  void extendMainTrack(int32_t time);
  void configureAudioClip(TYXClip* clip, const TyxClipItem& item);
  void configureAudio(TYXClip* clip, const TyxClipItem& item);
  // "preProgress:%f" on standard error; the caller flushes.
  static void reportPreProgress(float share);

  // ---- layers ----
  void configureMainClip(TYXClip* clip, TyxClipItem& item);
  void configureOverlayClip(TYXTrack* track, TYXClip* clip, TyxClipItem& item);
  // Makes the item's base layer (kept in item.baseLayer until attached).
  void buildBaseLayer(TYXClip* clip, TyxClipItem& item);
  TyxRect placementRect(const TyxClipItem& item, const char* mode);
  TyxRect captionRect(const TyxClipItem& item, int32_t pictureWidth, int32_t pictureHeight,
                      bool addMargin);
  bool attachMotionIfAny(TyxClipItem& item);
  void attachMotion(TyxClipItem& item);
  void attachBaseLayer(TYXClip* clip, TyxClipItem& item);
  void buildEntranceExitLayers(TYXClip* clip, TyxClipItem& item);
  // The caption items as text documents of one canvas clip; 0 when refused.
  int32_t serialiseCanvasTexts(std::list<TyxClipItem>& items);
  void fitCanvasText(TyxClipItem& item);

  // ---- effects and transitions ----
  void addStickerEffects(TYXSequenceTrack* track, std::list<TyxStickerItem>& stickers);
  bool addSticker(TYXSequenceTrack* track, TyxStickerItem& sticker);
  int32_t addMainTransition(TYXSequenceTrack* track, TYXClip* clip, const TyxClipItem& item);
  void addClipAnimation(TYXClip* clip, const TyxClipItem& item, bool mainClip);
  void addColourAdjustment(TYXClip* clip, const TyxClipItem& item);
  void addPipBlend(TYXTrack* track, TyxClipItem& item);
  void addAudioEnvelopes(TYXClip* clip, const TyxClipItem& item);

  // ---- text renderer callbacks (no driver state) ----
  static int64_t onTextOpen();
  static TYXTextFrame* onTextRead(const char* sourceId, void* context, TYXTextRequest* request);
  static int64_t onTextSeek();
  static void onTextClose(const char* sourceId);
  static void onTextFree(void* freeRequest, int32_t flag);

  // ---- read-only views of what prepare built (the tests inspect them) ----
  // Each is null (or empty) before prepare and after release.
  TYXTimeline* timeline() const { return m_timeline.get(); }
  TYXSequenceTrack* mainTrack() const { return m_mainTrack; }
  const std::string& outputPath() const { return m_outputPath; }
  // True once the black filler clip is on the main track.
  bool blackClipAdded() const { return m_blackClipAdded; }
  TYXClip* captionCanvasClip() const { return m_captionCanvasClip; }

 private:
  // True, with the reason in `why`, when the output path names the project
  // file or one of its media.
  bool outputIsAnInput(std::string* why) const;
  // Adds `sticker`'s single effect to the main track over [start, end].
  bool addSingleStickerEffect(TYXSequenceTrack* track, const TyxStickerItem& sticker, int32_t start,
                              int32_t end);
  // The overlay tracks, clips and blends of a frame effect's pictures.
  void addFrameEffectPictures(const TyxStickerItem& sticker, int32_t start, int32_t end);
  // Creates the caption canvas track and clip on first need; false stops
  // (`skip` set: only this item is skipped).
  bool ensureCaptionCanvas(const char* canvasPath, bool& skip);
  // Places one item on an overlay track of its own; 0 or the stopping code.
  // The clip goes to the editor once a track accepts it, else it is freed.
  int32_t placeOverlay(std::unique_ptr<TYXClip> clip, TyxClipItem& item, int32_t start,
                       int32_t end);
  // Appends one item to the main track; 0 or the stopping code; the clip as
  // for placeOverlay.
  int32_t placeOnMainTrack(std::unique_ptr<TYXClip> clip, TyxClipItem& item);

  std::string m_projectPath;
  std::string m_outputPath;
  std::string m_rpcAddress;
  std::string m_cacheDir;
  std::string m_videoCodec;
  int32_t m_rpcPort = 0;
  int32_t m_gpuId = 0;
  bool m_blackClipAdded = false;
  int32_t m_sequentialAudioEnd = 0;
  ErrorCallback m_errorCallback = nullptr;
  StatusCallback m_statusCallback = nullptr;
  ProgressCallback m_progressCallback = nullptr;
  std::unique_ptr<TyxProjectJson> m_project;
  // Not owned once made: it keeps the editor until the process ends.
  TYXProducer* m_producer = nullptr;
  std::unique_ptr<TYXTimeline> m_timeline;
  // Owned by the timeline's editor.
  TYXSequenceTrack* m_mainTrack = nullptr;
  std::map<int32_t, int32_t> m_voiceShiftTable;
  std::mutex m_canvasMutex;
  // Owned by the editor once placed.
  TYXOverlayTrack* m_captionCanvasTrack = nullptr;
  TYXClip* m_captionCanvasClip = nullptr;
  // The canvas track when the timeline refused it (then still ours).
  std::unique_ptr<TYXOverlayTrack> m_unplacedCanvasTrack;
};
