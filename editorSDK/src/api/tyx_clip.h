// Clips with their source, timing and playback settings, their text
// documents and render layers; the layer record and the texture record.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class TYXEditor;
class TYXEffect;
class TYXTimeline;

// The GL textures of one decoded picture. Made by the render pipeline when it
// uploads a picture of the library's frame; released with release().
struct TYXTextureHolder {
  // 0 YUV 4:2:0 in three textures; 1 one texture of B,G,R,A; 2 one RGBA
  // texture or none; 3 a texture lent by the editing library.
  int32_t format = 0;
  uint32_t textures[3] = {0, 0, 0};
  int32_t width = 0;
  int32_t height = 0;
  // Set when the next frame still shows the same lent texture.
  bool libraryTextureReused = false;
  // Set when the library keeps ownership of the picture's textures.
  bool notOwned = false;
  // The editor whose GL context deletes the textures; not owned.
  TYXEditor* editor = nullptr;

  // Deletes the textures by format with the editor's context current; does
  // nothing without an editor or context, or when notOwned is set. A lent
  // texture goes to TYXEditor::releaseContext unless libraryTextureReused.
  // The holder itself stays the caller's.
  void release();
};

// Releases a holder's textures, then frees it.
struct TYXTextureHolderRelease {
  void operator()(TYXTextureHolder* holder) const;
};
// A texture holder with its one owner.
using TYXTextureHolderPtr = std::unique_ptr<TYXTextureHolder, TYXTextureHolderRelease>;

// One layer of a clip: placement, crop, background, keyframe time, text time
// range and animation data. Owned by its clip once handed over, with its
// arrays (each null when absent).
struct TYXRenderInfo {
  TYXRenderInfo() = default;
  // Forgets the layer's caption texture; the holder and arrays go with it.
  ~TYXRenderInfo();
  TYXRenderInfo(const TYXRenderInfo&) = delete;
  TYXRenderInfo& operator=(const TYXRenderInfo&) = delete;

  std::atomic<uint8_t> release_mark{0};  // bit 0: the text document was removed
  std::atomic<uint8_t> inUse{0};         // 1 while a frame's texts hold the layer
  int32_t bgType = 1;                    // 1 colour, 2 blurred, 3 picture, 4 gradient picture
  float bgColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t blurRadius = 1;
  std::string bgImagePath;
  uint8_t bgImageChanged = 0;
  int64_t extraValue = 0;
  uint8_t extraFlag = 0;
  float viewRect[4] = {0.5f, 0.5f, 1.0f, 1.0f};    // centre x, y, width, height scale
  float renderRect[4] = {0.5f, 0.5f, 1.0f, 1.0f};  // centre x, y, width, height (output units)
  float viewRotation = 0.0f;
  float renderRotation = 0.0f;
  float cropRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};   // left, right, top, bottom
  uint8_t flipX = 0;
  uint8_t flipY = 0;
  uint8_t optionFlag = 0;
  uint8_t packedAlpha = 0;   // first layout flag
  uint8_t alphaPicture = 0;  // second layout flag
  float alpha = 1.0f;
  int32_t keyframeTime = 0;  // ms from the clip's start
  uint32_t easing = 0;       // curve from the previous keyframe to this one
  int32_t in = -1;           // text time range, ms
  int32_t out = -1;
  int32_t m_textureId = 0;
  int32_t m_id = -1;         // text id for text layers, -1 for placement layers
  int32_t motionType = 0;    // motion code of the layer
  std::unique_ptr<int32_t[]> m_motionTypes;  // 3: no-loop flag, entrance code, exit code
  std::unique_ptr<float[]> wordRects;        // 4 floats a glyph: left, top, right, bottom
  std::unique_ptr<int32_t[]> wordIndices;    // rectangle count, index count, indices
  uint8_t changed = 0;               // forces the animation data to be re-applied
  std::unique_ptr<int32_t[]> m_motionTimes;  // 3 or 4: length (ms), begin, end, speed level
  std::unique_ptr<int32_t[]> m_times;        // 4: start, end, entrance length, exit length
  std::unique_ptr<float[]> animaParam;       // 1: value handed to the caption motion
  TYXTextureHolderPtr textureHolder;
  std::string stickerPath;
  float stickerValue = 1.0f;
  int32_t zOrder = 0;        // sort key of the frame texts
  int32_t level = 0;         // drawing level written by the render pipeline
};

// Time range of one text document.
struct TYXTextTime {
  int32_t in = 0;
  int32_t out = 0;
  int32_t extra = 0;
};

class TYXClip {
 public:
  using TextDocuments = std::unordered_map<int32_t, std::string>;
  using TextTimes = std::unordered_map<uint32_t, TYXTextTime>;

  // Finds the timeline's editor and takes a clip id from it; without one logs
  // "timeline not exist" and keeps id -1.
  explicit TYXClip(TYXTimeline* timeline);
  // Releases every layer it holds.
  ~TYXClip();
  TYXClip(const TYXClip&) = delete;
  TYXClip& operator=(const TYXClip&) = delete;

  uint32_t getId() const { return m_id; }
  // Source path and address (null until set); owned by the clip.
  const char* getPath() const { return m_hasPath ? m_path.c_str() : nullptr; }
  const char* getUrl() const { return m_hasUrl ? m_url.c_str() : nullptr; }
  // 0 video, 1 audio, 2 image, 3 canvas clip, 5 virtual text source.
  int32_t getType() const { return m_type; }
  int32_t getIn() const { return m_in; }
  int32_t getOut() const { return m_out; }
  float getSpeed() const { return m_speed; }
  int32_t getKeepTone() const { return m_keepTone; }
  int32_t getVolume() const { return m_volume; }
  int32_t getVoiceChange() const { return m_voiceChange; }
  int32_t getLoopMode() const { return m_loopMode; }
  int32_t getLoopLength() const { return m_loopLength; }
  int32_t getInsertTime() const { return m_insertTime; }
  int32_t getTrackId() const { return m_trackId; }
  int32_t getInsertIndex() const { return m_insertIndex; }
  int32_t getSpareValue() const { return m_spareValue; }
  const char* getSubtitleInfo() const { return m_hasSubtitleInfo ? m_subtitleInfo.c_str() : nullptr; }
  // The editor found at construction (not owned), or null.
  TYXEditor* editor() const { return m_editor; }
  // One-time mark of an image clip, set by the render pipeline once it has
  // bound the library's texture of the image.
  bool imageTextureBound() const { return m_imageTextureBound; }
  void setImageTextureBound(bool bound) { m_imageTextureBound = bound; }

  // Setters return 0. A null path or url clears it.
  int32_t setPath(const char* path, int32_t type);
  int32_t setUrl(const char* url);
  int32_t setInOut(int32_t in, int32_t out);
  int32_t setLoop(int32_t mode, int32_t length);
  int32_t setSpeed(float speed);
  int32_t setKeepTone(int32_t keepTone);
  int32_t setVolume(int32_t volume);
  int32_t setVoiceChange(int32_t value);
  int32_t setInsertTime(int32_t time);
  int32_t setSpareValue(int32_t value);
  // Called by the editor's insert operations.
  void setTrackId(int32_t trackId) { m_trackId = trackId; }
  void setInsertIndex(int32_t index) { m_insertIndex = index; }

  // The clip's length as the editing library computes it (ms).
  int32_t getDuration();
  // Adds, changes or removes a clip effect through the editor; their status.
  // On success of addEffect the editor owns the effect.
  int32_t addEffect(TYXEffect* effect);
  int32_t editEffect(TYXEffect* effect);
  int32_t deleteEffect(int32_t effectId);

  // Text documents. 0, -1000 for a bad argument, -998 for an unknown id.
  int32_t addTextDocument(const char* json, int32_t* outId);
  int32_t addTextDocumentWithId(const char* json, int32_t id);
  int32_t updateTextDocument(const char* json, int32_t id);
  int32_t updateTextDocumentTime(int32_t id, int32_t in, int32_t out);
  int32_t removeTextDocument(int32_t id);
  int32_t setTextExtra(int32_t id, int32_t value);
  // A scoped lock of the text mutex (not recursive).
  std::unique_lock<std::mutex> lockTexts() { return std::unique_lock<std::mutex>(m_mutex); }
  // Copies of the tables; the caller holds lockTexts around them.
  TextDocuments copyTextDocuments() const { return m_textDocuments; }
  TextTimes copyTextTimes() const { return m_textTimes; }
  // The text layer with that id, or null; the caller holds lockTexts.
  TYXRenderInfo* findTextRenderInfo(int32_t id) const;

  // Layers. setRenderInfo takes ownership; -1000 for null.
  int32_t setRenderInfo(TYXRenderInfo* info);
  int32_t removeRenderInfo(TYXRenderInfo* info);
  // The placement layers in the order added; they stay owned by the clip.
  std::list<TYXRenderInfo*> copyRenderInfos() const;

  // Text layers chosen for the frame being rendered.
  void releaseFrameTexts();
  void pushFrameText(TYXRenderInfo* info);
  int32_t frameTextCount() const { return static_cast<int32_t>(m_frameTexts.size()); }
  int32_t frameTextListSize() const { return frameTextCount(); }
  std::list<TYXRenderInfo*> copyFrameTexts() const { return m_frameTexts; }
  // Sorts by zOrder, then m_id, ascending.
  void sortFrameTexts();
  // Releases the layers of removed documents that no frame uses any more.
  void purgeReleasedTexts();
  void setReleasedTextTexture(int32_t id, int32_t texture);

  // -1000 for a null or empty text; else keeps a copy and returns 0.
  int32_t setSubtitleInfo(const char* info);

 private:
  int32_t addText(const char* function, const char* json, int32_t id);
  // The placement layer that is `info`, or the end.
  std::list<std::unique_ptr<TYXRenderInfo>>::iterator findLayer(const TYXRenderInfo* info);

  // Text layers by text id.
  std::map<int32_t, std::unique_ptr<TYXRenderInfo>> m_textRenderInfos;
  // This frame's text layers, held by the two owners around it.
  std::list<TYXRenderInfo*> m_frameTexts;
  // Text layers taken out of the table, kept while a frame still uses them.
  std::list<std::unique_ptr<TYXRenderInfo>> m_releaseList;
  std::string m_path;
  bool m_hasPath = false;
  std::string m_url;
  bool m_hasUrl = false;
  uint32_t m_id = static_cast<uint32_t>(-1);
  TYXEditor* m_editor = nullptr;
  int32_t m_type = 0;
  int32_t m_in = 0;
  int32_t m_out = 0;
  float m_speed = 1.0f;
  int32_t m_keepTone = 0;
  int32_t m_volume = 100;
  int32_t m_voiceChange = 0;
  int32_t m_loopMode = 0;
  int32_t m_loopLength = 0;
  std::list<std::unique_ptr<TYXRenderInfo>> m_renderInfos;
  int32_t m_insertTime = 0;
  int32_t m_trackId = -1;
  int32_t m_insertIndex = -1;
  int32_t m_spareValue = 0;
  std::string m_subtitleInfo;
  bool m_hasSubtitleInfo = false;
  TextDocuments m_textDocuments;
  TextTimes m_textTimes;
  std::mutex m_mutex;
  bool m_imageTextureBound = false;
};
