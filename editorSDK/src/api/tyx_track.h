// Tracks: the abstract base, the main (sequence) track with its video
// transitions, and the overlay track whose clips sit at given times.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>

class TYXClip;
class TYXEditor;
class TYXEffect;
class TYXTimeline;

// One video transition of a sequence track; shared with the editor's
// transition map. The first member is the transition type.
struct TYXTransition {
  int32_t type = 0;  // the project's transition code
  int32_t transitionId = -1;
  int32_t trackId = -1;
  int32_t clipIndex = -1;  // joins the clip at this index with the one before
  int32_t duration = 0;    // ms
  int32_t extra = 0;
};

class TYXTrack {
 public:
  TYXTrack() = default;
  // Logs its address at level 1 and clears the id.
  virtual ~TYXTrack();
  TYXTrack(const TYXTrack&) = delete;
  TYXTrack& operator=(const TYXTrack&) = delete;

  // 0 for a sequence track, 1 for an overlay track.
  virtual int32_t trackType() const = 0;

  // Attaches the track and takes a track id from the timeline's editor; logs
  // "timeline not exist" and keeps id -1 when it has none.
  void setTimeline(TYXTimeline* timeline);
  TYXTimeline* getTimeline() const { return m_timeline; }
  // The editor found by setTimeline (not owned), or null.
  TYXEditor* editor() const { return m_editor; }

  // Type 0 picture, 1 audio, 2 caption canvas (level 10000), 4 caption.
  void setType(int32_t type);
  // Stores the level (10000 for a type-2 track); returns 0.
  int32_t setLevel(int32_t level);
  int32_t getType() const { return m_type; }
  int32_t getId() const { return m_id; }
  // Drawing level: 0 until set, always 10000 on a type-2 track.
  int32_t getLevel() const { return m_level; }
  // Store the value, then change it in the library; the editor's status.
  int32_t setVolume(float volume);
  int32_t setLibraryLevel(int32_t level);
  float getVolume() const { return m_volume; }
  int32_t getLibraryLevel() const { return m_libraryLevel; }

  // Length of the whole timeline (ms).
  int32_t timelineDuration();
  // Clip and effect operations through the editor; their status. On success
  // of an add or insert the editor owns the object.
  int32_t updateClip(TYXClip* clip);
  int32_t addEffect(TYXEffect* effect);
  int32_t updateEffect(TYXEffect* effect);
  int32_t deleteEffect(int32_t effectId);
  int32_t deleteClipById(int32_t clipId);
  int32_t appendClip(TYXClip* clip);
  // On a type-2 track the clip also becomes the track's and the editor's
  // canvas clip.
  int32_t insertClipAtTime(TYXClip* clip, int32_t time);

 protected:
  // Remembers the clip inserted into a caption canvas track.
  virtual void rememberCanvasClip(TYXClip* clip) { (void)clip; }

  int32_t m_id = -1;
  TYXTimeline* m_timeline = nullptr;
  int32_t m_type = 0;
  TYXEditor* m_editor = nullptr;
  float m_volume = 1.0f;
  int32_t m_libraryLevel = 100;
  int32_t m_level = 0;
};

class TYXSequenceTrack : public TYXTrack {
 public:
  TYXSequenceTrack() = default;
  // Frees every transition record the track made.
  ~TYXSequenceTrack() override;
  int32_t trackType() const override { return 0; }

  int32_t clipCount();
  // Length without a trailing black filler clip (ms).
  int32_t contentDuration();
  int32_t insertClipAtIndex(TYXClip* clip, int32_t index);
  int32_t moveClip(int32_t from, int32_t to);
  int32_t deleteClipAt(int32_t index);
  // Index at which the clip was inserted, -1 without an editor.
  int32_t clipIndex(TYXClip* clip) const;
  // The clip at that index, or null.
  TYXClip* clipAt(int32_t index);

  // Transitions joining the clip at `clipIndex` with the one before it.
  int32_t addVideoTransition(int32_t clipIndex, int32_t duration, int32_t type, int32_t extra);
  int32_t updateVideoTransition(int32_t clipIndex, int32_t duration, int32_t type, int32_t extra);
  // The record at that index (owned by the track), or null.
  TYXTransition* findTransition(int32_t clipIndex) const;
  int32_t deleteVideoTransition(int32_t clipIndex);

  // Moves the range [start, end] earlier by the transitions that overlap it.
  void clipPosition(TYXClip* clip, int32_t* start, int32_t* end);

  // Called by the editor once the library removed the transition: frees the
  // record and forgets it.
  void releaseTransition(TYXTransition* record);

 private:
  std::map<int32_t, std::unique_ptr<TYXTransition>> m_transitions;
  // Records taken out of the table (replaced, or a failed delete) that the
  // editor may still map; freed with the track.
  std::list<std::unique_ptr<TYXTransition>> m_retired;
};

class TYXOverlayTrack : public TYXTrack {
 public:
  TYXOverlayTrack() = default;
  int32_t trackType() const override { return 1; }

  // The clip last inserted while the track's type was 2, or null.
  TYXClip* canvasClip() const { return m_canvasClip; }
  void setCanvasClip(TYXClip* clip) { m_canvasClip = clip; }
  int32_t moveClipToTime(int32_t clipId, int32_t time);

 protected:
  void rememberCanvasClip(TYXClip* clip) override { m_canvasClip = clip; }

 private:
  TYXClip* m_canvasClip = nullptr;
};
