/*
 * Forwards the clip, effect and transition operations of a track to the editor that setTimeline
 * finds, naming the track by the id taken there. Until setTimeline has found an editor, these
 * operations return TYX_ERR_ARGUMENT, and the queries return 0, -1 or null. A sequence track also
 * owns its transition records, keyed by clip index, and passes raw pointers to them to the editor.
 * A record therefore leaves the table only for the retired list or through a delete, and is freed
 * by releaseTransition or with the track.
 */
#include "api/tyx_track.h"

#include <algorithm>

#include "api/tyx_clip.h"
#include "api/tyx_timeline.h"
#include "helper/tyx_logger.h"
#include "helper/tyx_saturate.h"
#include "module/tyx_editor.h"
#include "module/tyx_sdk_defs.h"

namespace {

constexpr int32_t kCanvasTrackType = 2;
// Replaces whatever level a caller asks for on a type-2 track, in setType as well as in setLevel.
constexpr int32_t kCanvasTrackLevel = 10000;

}  // namespace

// ---- TYXTrack ----------------------------------------------------------------------

TYXTrack::~TYXTrack() {
  TYX_LOG(1, formatModuleLog("Editor", "~TYXTrack", "%p", static_cast<void*>(this)));
  m_id = -1;
}

// The editor is looked up by the timeline's id, so it must be registered under that id beforehand.
// A null timeline clears m_editor but leaves m_id as it was, and each successful call asks the
// editor for another id.
void TYXTrack::setTimeline(TYXTimeline* timeline) {
  m_timeline = timeline;
  m_editor = timeline ? TYXEditorRegistry::findEditor(timeline->getId()) : nullptr;
  if (m_editor == nullptr) {
    TYX_LOG(4, formatModuleLog("API", "setTimeline", "timeline not exist"));
    return;
  }
  m_id = m_editor->nextTrackId();
}

void TYXTrack::setType(int32_t type) {
  m_type = type;
  // Changing from type 2 to another type later keeps this level until setLevel is called.
  if (type == kCanvasTrackType) m_level = kCanvasTrackLevel;
}

int32_t TYXTrack::setLevel(int32_t level) {
  // Only the field changes here; setLibraryLevel is the one that passes a level on to the editor.
  m_level = m_type == kCanvasTrackType ? kCanvasTrackLevel : level;
  return TYX_OK;
}

int32_t TYXTrack::setVolume(float volume) {
  // Stored before the editor is asked, so getVolume returns the new value whatever status comes
  // back.
  m_volume = volume;
  return m_editor ? m_editor->setTrackVolume(m_id, volume) : TYX_ERR_ARGUMENT;
}

int32_t TYXTrack::setLibraryLevel(int32_t level) {
  m_libraryLevel = level;
  return m_editor ? m_editor->setTrackLevel(m_id, level) : TYX_ERR_ARGUMENT;
}

int32_t TYXTrack::timelineDuration() {
  return m_editor ? static_cast<int32_t>(m_editor->mv_timelineDuration()) : 0;
}

int32_t TYXTrack::updateClip(TYXClip* clip) {
  return m_editor ? m_editor->mv_trackUpdateClipParams(m_id, clip) : TYX_ERR_ARGUMENT;
}

int32_t TYXTrack::addEffect(TYXEffect* effect) {
  return m_editor ? m_editor->mv_trackAddEffect(m_id, effect) : TYX_ERR_ARGUMENT;
}

int32_t TYXTrack::updateEffect(TYXEffect* effect) {
  return m_editor ? m_editor->mv_trackUpdateEffect(m_id, effect) : TYX_ERR_ARGUMENT;
}

int32_t TYXTrack::deleteEffect(int32_t effectId) {
  // The effect id alone names the effect; unlike the calls around it, this one passes no track id.
  return m_editor ? m_editor->mv_trackDeleteEffect(effectId) : TYX_ERR_ARGUMENT;
}

int32_t TYXTrack::deleteClipById(int32_t clipId) {
  return m_editor ? m_editor->mv_trackDeleteClipById(m_id, clipId) : TYX_ERR_ARGUMENT;
}

int32_t TYXTrack::appendClip(TYXClip* clip) {
  return m_editor ? m_editor->appendClip(m_id, clip) : TYX_ERR_ARGUMENT;
}

int32_t TYXTrack::insertClipAtTime(TYXClip* clip, int32_t time) {
  if (m_editor == nullptr) return TYX_ERR_ARGUMENT;
  if (m_type == kCanvasTrackType) {
    // The virtual hook does nothing in the base class, while TYXOverlayTrack stores the pointer
    // for canvasClip.
    rememberCanvasClip(clip);
    m_editor->setCanvasClip(clip);
  }
  return m_editor->mv_trackInsertClipAtTime(m_id, clip, time);
}

// ---- TYXSequenceTrack --------------------------------------------------------------

TYXSequenceTrack::~TYXSequenceTrack() = default;

int32_t TYXSequenceTrack::clipCount() { return m_editor ? m_editor->trackClipCount(m_id) : 0; }

int32_t TYXSequenceTrack::contentDuration() {
  return m_editor ? m_editor->trackContentDuration(m_id) : 0;
}

int32_t TYXSequenceTrack::insertClipAtIndex(TYXClip* clip, int32_t index) {
  return m_editor ? m_editor->mv_trackInsertClipAtIndex(m_id, clip, index) : TYX_ERR_ARGUMENT;
}

int32_t TYXSequenceTrack::moveClip(int32_t from, int32_t to) {
  return m_editor ? m_editor->mv_trackMoveClipFromIndexToIndex(m_id, from, to) : TYX_ERR_ARGUMENT;
}

int32_t TYXSequenceTrack::deleteClipAt(int32_t index) {
  return m_editor ? m_editor->mv_trackDeleteClipAtIndex(m_id, index) : TYX_ERR_ARGUMENT;
}

int32_t TYXSequenceTrack::clipIndex(TYXClip* clip) const {
  // The index is read from the clip itself, not searched for in this track, so clip must not be
  // null.
  if (m_editor == nullptr || clip == nullptr) return -1;
  return clip->getInsertIndex();
}

TYXClip* TYXSequenceTrack::clipAt(int32_t index) {
  if (m_editor == nullptr) return nullptr;
  // Goes from index to id and from id to clip; a negative id means that no clip sits at the index.
  const int32_t id = m_editor->clipIdAt(m_id, index);
  return id >= 0 ? m_editor->findClip(id) : nullptr;
}

int32_t TYXSequenceTrack::addVideoTransition(int32_t clipIndex, int32_t duration, int32_t type,
                                             int32_t extra) {
  if (m_editor == nullptr) return TYX_ERR_ARGUMENT;
  auto owned = std::make_unique<TYXTransition>();
  TYXTransition* record = owned.get();
  record->type = type;
  record->transitionId = m_editor->nextTransitionId();
  record->trackId = m_id;
  record->clipIndex = clipIndex;
  record->duration = duration;
  record->extra = extra;
  // operator[] makes an empty slot for a new index, so a non-null slot means that an earlier
  // transition is being replaced.
  std::unique_ptr<TYXTransition>& slot = m_transitions[clipIndex];
  // The editor may still map the replaced record: keep it until the track goes.
  if (slot != nullptr) m_retired.push_back(std::move(slot));
  // The table takes ownership before the editor sees the pointer. Moving the unique_ptr does not
  // move the object, so `record` stays valid.
  slot = std::move(owned);
  return m_editor->registerTransition(record);
}

int32_t TYXSequenceTrack::updateVideoTransition(int32_t clipIndex, int32_t duration, int32_t type,
                                                int32_t extra) {
  // find is used because operator[] would add an empty slot for an unknown index.
  auto it = m_transitions.find(clipIndex);
  if (it == m_transitions.end() || m_editor == nullptr) {
    TYX_LOG(4, formatModuleLog("Editor", "updateVideoTransition",
                               "error, transiton not exist, clipIndex[%d]", clipIndex));
    return TYX_ERR_ARGUMENT;
  }
  // The record is edited in place: its address and transitionId stay the same, so a pointer the
  // editor holds still refers to it.
  TYXTransition* record = it->second.get();
  record->trackId = m_id;
  record->clipIndex = clipIndex;
  record->duration = duration;
  record->type = type;
  record->extra = extra;
  return m_editor->editTransition(record);
}

TYXTransition* TYXSequenceTrack::findTransition(int32_t clipIndex) const {
  auto it = m_transitions.find(clipIndex);
  return it == m_transitions.end() ? nullptr : it->second.get();
}

int32_t TYXSequenceTrack::deleteVideoTransition(int32_t clipIndex) {
  auto it = m_transitions.find(clipIndex);
  if (it == m_transitions.end() || m_editor == nullptr) {
    TYX_LOG(4, formatModuleLog("Editor", "deleteVideoTransition",
                               "error, transiton not exist, clipIndex[%d]", clipIndex));
    return TYX_ERR_ARGUMENT;
  }
  // On success the editor hands the record back through releaseTransition.
  TYXTransition* record = it->second.release();
  // Ownership was given up just before, so erasing the entry does not free the record that
  // deleteTransition still needs.
  m_transitions.erase(it);
  const int32_t status =
      m_editor->deleteTransition(record->transitionId, record->trackId, clipIndex);
  // After a success the record may already be freed through releaseTransition, so it is touched
  // again only when the delete failed.
  if (status != TYX_OK) m_retired.emplace_back(record);
  return status;
}

void TYXSequenceTrack::releaseTransition(TYXTransition* record) {
  // Held by the table, by the retired list, or by no one since a delete
  // handed it to the editor: freed once in every case.
  std::unique_ptr<TYXTransition> owned;
  // Both containers are scanned to the end. The first match moves into `owned`; a further holder
  // of the same pointer only lets go of it, since two owners would free it twice.
  for (auto it = m_transitions.begin(); it != m_transitions.end();) {
    if (it->second.get() == record) {
      if (owned)
        it->second.release();
      else
        owned = std::move(it->second);
      it = m_transitions.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = m_retired.begin(); it != m_retired.end();) {
    if (it->get() == record) {
      if (owned)
        it->release();
      else
        owned = std::move(*it);
      it = m_retired.erase(it);
    } else {
      ++it;
    }
  }
  // After deleteVideoTransition neither container holds the record, so the bare pointer is adopted
  // here and freed on return.
  if (!owned) owned.reset(record);
}

// Walks the clips, adding up their durations and the transitions met so far, until it finds the
// clip that holds *start. With two clips of 5000, a transition of 1000 at index 1 and a range of
// 6000 to 8000, the second clip spans 5000 to 10000, the shift is 1000 and the range becomes 5000
// to 7000.
void TYXSequenceTrack::clipPosition(TYXClip* clip, int32_t* start, int32_t* end) {
  (void)clip;
  if (m_editor == nullptr || start == nullptr || end == nullptr) return;
  const int32_t duration = static_cast<int32_t>(m_editor->mv_timelineDuration());
  const int32_t count = clipCount();
  if (count <= 0) return;
  int32_t clipStart = 0;
  int32_t sum = 0;
  int32_t shift = 0;
  bool stopped = false;
  for (int32_t i = 0; i < count && !stopped; ++i) {
    const int32_t id = m_editor->clipIdAt(m_id, i);
    TYXClip* current = id >= 0 ? m_editor->findClip(id) : nullptr;
    // A clip that cannot be found adds neither its length nor its transition.
    if (current == nullptr) continue;
    const int32_t clipEnd = saturatedAdd(clipStart, current->getDuration());
    // The first clip has none before it, so an entry at index 0 is not counted.
    if (i >= 1) {
      const TYXTransition* transition = findTransition(i);
      if (transition != nullptr && transition->duration > 0)
        sum = saturatedAdd(sum, transition->duration);
    }
    // The clip's end is exclusive: a start exactly on a boundary belongs to the later clip, whose
    // transition is already in the sum.
    if (*start > 0 && clipStart <= *start && *start < clipEnd) {
      shift = sum;
      stopped = true;
    } else {
      clipStart = clipEnd;
    }
  }
  // Matters when no clip held the start: a position at or past the timeline's end moves by all the
  // transitions counted. If the walk stopped early, shift already equals sum.
  if (*start >= duration) shift = sum;
  if (shift > 0) {
    const int32_t newStart = saturatedSub(*start, shift);
    if (newStart > 0) {
      *start = newStart;
      *end = saturatedSub(*end, shift);
    } else {
      *start = 0;
      *end = saturatedSub(*end, newStart);
    }
  }
}

int32_t TYXOverlayTrack::moveClipToTime(int32_t clipId, int32_t time) {
  return m_editor ? m_editor->mv_trackEditClipInsertTime(m_id, clipId, time) : TYX_ERR_ARGUMENT;
}
