// Editor operations: tracks, clips, effects and transitions into the library
// timeline, with the editor's id maps kept in step.
#include <climits>
#include <cstdlib>
#include <vector>

#include "api/tyx_clip.h"
#include "api/tyx_effect.h"
#include "api/tyx_track.h"
#include "helper/tyx_logger.h"
#include "libmorva.h"
#include "module/tyx_editor.h"
#include "module/tyx_sdk_defs.h"
#include "module/tyx_settings.h"

#define EDITOR_LOG(level, ...) TYX_LOG(level, formatModuleLog("Editor", __func__, __VA_ARGS__))

namespace {

// A decimal integer read as strtol does (blanks, sign, digits); 0 without
// digits; clamped to int32.
int32_t parseParamInt(const char* text) {
  char* end = nullptr;
  // "12px" gives 12, "abc" gives 0 through the end pointer, and "3000000000" is clamped to
  // 2147483647.
  const long value = std::strtol(text, &end, 10);
  if (end == text) return 0;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Fills `out` with the first parameter set's value of `key`; keeps the
// record's default when the key is missing.
void readEnvelopeParam(const TYXEffectParams* params, const char* key, int32_t* out) {
  // A null parameter set is treated like a missing key.
  const char* text = params ? params->getParam(key) : nullptr;
  // A key that is present but holds no digits does overwrite the default, with 0.
  if (text) *out = parseParamInt(text);
}

}  // namespace

// ---- tracks -------------------------------------------------------------------

int32_t TYXEditor::mv_timelineAddTrack(TYXTrack* track) {
  if (track == nullptr) {
    // The log carries the library's argument code, while the caller receives the SDK's own. The
    // other methods here follow the same split.
    EDITOR_LOG(4, "timeline add track[%p] error, %d", static_cast<void*>(track), MV_E_ARG);
    return TYX_ERR_ARGUMENT;
  }
  mv_track_record record;
  record.track_id = track->getId();
  record.audio = track->getType() == 1 ? 1 : 0;
  record.overlay = track->trackType() == 1 ? 1 : 0;
  record.volume = track->getVolume();
  record.level = track->getLibraryLevel();
  // The library is asked first. If it refuses, the map is untouched and the track still belongs to
  // the caller.
  const int32_t status = mv_track_add(m_timelineHandle, &record);
  if (status != 0) {
    EDITOR_LOG(4, "timeline add track[%p] error, %d", static_cast<void*>(track), status);
    return TYX_ERR_ARGUMENT;
  }
  std::unique_ptr<TYXTrack>& slot = m_tracks[track->getId()];
  // Resetting a unique_ptr to the pointer it already holds would delete the live track, so adding
  // the same one again must skip it. A different track under the same id is destroyed and
  // replaced.
  if (slot.get() != track) slot.reset(track);
  return TYX_OK;
}

int32_t TYXEditor::mv_timelineDeleteTrack(int32_t trackId) {
  // A refusal by the library leaves the track and its transition records in place.
  const int32_t status = mv_track_del(m_timelineHandle, trackId);
  if (status != 0) {
    EDITOR_LOG(4, "timeline delete track error, err[%d] trackId[%d]", status, trackId);
    return TYX_ERR_ARGUMENT;
  }
  auto it = m_tracks.find(trackId);
  if (it != m_tracks.end()) {
    // The track frees its transition records: forget them first.
    for (auto t = m_transitions.begin(); t != m_transitions.end();) {
      // The record is read to find its track, so it must still be alive here. erase returns the
      // next entry, which is why only the other branch advances.
      if (t->second->trackId == trackId) t = m_transitions.erase(t);
      else ++t;
    }
    m_tracks.erase(it);
  }
  return TYX_OK;
}

int64_t TYXEditor::mv_trackDuration(int32_t trackId) {
  int64_t duration = 0;
  const int32_t status = mv_track_get_overall_duration(m_timelineHandle, trackId, 1, &duration);
  if (status != 0) EDITOR_LOG(4, "track get duration error, err[%d] trackId[%d]", status, trackId);
  return duration;
}

int32_t TYXEditor::trackClipCount(int32_t trackId) {
  int32_t count = 0;
  mv_track_get_clips_count(m_timelineHandle, trackId, &count);
  return count;
}

// Gives the track's length without a trailing black picture. A track of 10000 whose last clip is a
// black filler of 2000 gives 8000. Only the last clip is tested, so a filler further forward
// counts as content.
int32_t TYXEditor::trackContentDuration(int32_t trackId) {
  int32_t duration = static_cast<int32_t>(mv_trackDuration(trackId));
  const int32_t count = trackClipCount(trackId);
  // This guard also makes the later clips.back() valid, since the vector then holds at least one
  // entry.
  if (count <= 0) return 0;
  std::vector<mv_clip_config> clips(static_cast<size_t>(count));
  // If the clips cannot be read, the full duration is returned.
  if (mv_track_get_clips(m_timelineHandle, trackId, clips.data(), count) == 0) {
    const mv_clip_config& last = clips.back();
    const std::string& black = blackPictureUrl();
    const std::string& file = blackPictureFile();
    // The empty checks matter: with no black picture set, a last clip with an empty path or url
    // would otherwise match and be subtracted.
    const bool filler = (!black.empty() && (last.path == black || last.url == black)) ||
                        (!file.empty() && last.path == file);
    if (filler) duration -= static_cast<int32_t>(last.length);
  }
  return duration > 0 ? duration : 0;
}

// The whole record is written, so callers first read the current one and change a single field. A
// null record is tolerated by the log line, which prints track -1.
int32_t TYXEditor::mv_trackEditParams(mv_track_record* record) {
  const int32_t status = mv_track_mod(m_timelineHandle, record);
  if (status != 0) {
    EDITOR_LOG(4, "track edit param error, err[%d] trackId[%d]", status, record ? record->track_id : -1);
    return TYX_ERR_ARGUMENT;
  }
  return TYX_OK;
}

int32_t TYXEditor::setTrackVolume(int32_t trackId, float volume) {
  mv_track_record record;
  // Reading the record first carries the track's other settings, such as its level, through the
  // write.
  mv_track_get(m_timelineHandle, trackId, &record);
  record.volume = volume;
  mv_track_record copy = record;
  return mv_trackEditParams(&copy);
}

int32_t TYXEditor::setTrackLevel(int32_t trackId, int32_t level) {
  mv_track_record record;
  // The same read, change and write as for the volume, so the volume survives a change of level.
  mv_track_get(m_timelineHandle, trackId, &record);
  record.level = level;
  mv_track_record copy = record;
  return mv_trackEditParams(&copy);
}

// Writes the track's current record back without changing a field.
int32_t TYXEditor::reapplyTrack(int32_t trackId) {
  mv_track_record record;
  mv_track_get(m_timelineHandle, trackId, &record);
  mv_track_record copy = record;
  return mv_trackEditParams(&copy);
}

int32_t TYXEditor::clipIdAt(int32_t trackId, int32_t index) {
  const int32_t count = trackClipCount(trackId);
  // Valid indexes run from 0 to count - 1. An empty track and an index equal to the count both
  // give -1.
  if (count <= 0 || index < 0 || index >= count) return -1;
  std::vector<mv_clip_config> clips(static_cast<size_t>(count));
  // A failed read names no clip.
  if (mv_track_get_clips(m_timelineHandle, trackId, clips.data(), count) != 0) return -1;
  return clips[static_cast<size_t>(index)].clip_id;
}

// ---- clips --------------------------------------------------------------------

int32_t TYXEditor::mv_trackInsertClipAtIndex(int32_t trackId, TYXClip* clip, int32_t index) {
  if (clip == nullptr) {
    EDITOR_LOG(4, "track insert clip error, err[%d] trackId[%d] clip[%p] index[%d]", MV_E_ARG, trackId,
               static_cast<void*>(clip), index);
    return TYX_ERR_ARGUMENT;
  }
  if (index == -1) {
    int32_t count = 0;
    // An append becomes a real position, so that the clip can remember it: on a track with 3
    // clips, -1 turns into 3. It cannot be passed on as it is, because the library reads -1 as an
    // insert by time. If the count is unavailable, a very large index is used.
    index = mv_track_get_clips_count(m_timelineHandle, trackId, &count) == 0 ? count : 100000000;
  }
  mv_clip_config config;
  mv_setClipParams(&config, trackId, clip);
  const int32_t status = mv_clip_insert(m_timelineHandle, &config, index);
  if (status != 0) {
    EDITOR_LOG(4, "track insert clip error, err[%d] trackId[%d] clip[%p] index[%d]", status, trackId,
               static_cast<void*>(clip), index);
    return TYX_ERR_ARGUMENT;
  }
  // The clip learns its place only after the library accepted it. On an earlier return it is
  // unchanged and still the caller's to free.
  clip->setInsertIndex(index);
  clip->setTrackId(trackId);
  adoptClip(clip);
  return TYX_OK;
}

int32_t TYXEditor::appendClip(int32_t trackId, TYXClip* clip) {
  return mv_trackInsertClipAtIndex(trackId, clip, -1);
}

int32_t TYXEditor::mv_trackInsertClipAtTime(int32_t trackId, TYXClip* clip, int32_t time) {
  EDITOR_LOG(1, "editor[%p] timelineH[%p]", static_cast<void*>(this), m_timelineHandle);
  if (clip == nullptr) {
    EDITOR_LOG(4, "track insert clip error, err[%d] trackId[%d] clip[%p] time[%d]", MV_E_ARG, trackId,
               static_cast<void*>(clip), time);
    return TYX_ERR_ARGUMENT;
  }
  mv_clip_config config;
  // This starts from a fresh record and copies the clip's old insert time, so the requested time
  // can only be set afterwards.
  mv_setClipParams(&config, trackId, clip);
  // The library places an index -1 insert at the record's insert time, so the
  // record carries the time asked for (the clip learns it on success).
  config.insert_time = time;
  const int32_t status = mv_clip_insert(m_timelineHandle, &config, -1);
  if (status != 0) {
    EDITOR_LOG(4, "track insert clip error, err[%d] trackId[%d] clip[%p] time[%d]", status, trackId,
               static_cast<void*>(clip), time);
    return TYX_ERR_ARGUMENT;
  }
  clip->setInsertTime(time);
  clip->setTrackId(trackId);
  // From here on the editor owns the clip, so the caller must not delete it.
  adoptClip(clip);
  return TYX_OK;
}

int32_t TYXEditor::mv_trackUpdateClipParams(int32_t trackId, TYXClip* clip) {
  if (clip == nullptr) {
    EDITOR_LOG(4, "track update clip param error, err[%d] trackId[%d] clipId[%d]", MV_E_ARG, trackId, -1);
    return TYX_ERR_ARGUMENT;
  }
  mv_clip_config config;
  // The record is rebuilt entirely from the clip, so each setting the clip carries is sent again,
  // not just the one that changed. The clip's ownership is not affected.
  mv_setClipParams(&config, trackId, clip);
  const int32_t status = mv_clip_mod(m_timelineHandle, &config);
  if (status != 0) {
    EDITOR_LOG(4, "track update clip param error, err[%d] trackId[%d] clipId[%d]", status, trackId,
               static_cast<int32_t>(clip->getId()));
    return TYX_ERR_ARGUMENT;
  }
  return TYX_OK;
}

int32_t TYXEditor::mv_trackEditClipInsertTime(int32_t trackId, int32_t clipId, int32_t time) {
  mv_clip_config config;
  // Starts from the library's own record, not from the clip object, so the other settings stay as
  // the library has them.
  int32_t status = mv_clip_get(m_timelineHandle, clipId, &config);
  if (status == 0) {
    config.insert_time = time;
    status = mv_clip_mod(m_timelineHandle, &config);
  }
  if (status != 0) {
    EDITOR_LOG(4, "track update clip insert time error, err[%d] trackId[%d] clipId[%d] time[%d]", status,
               trackId, clipId, time);
    return TYX_ERR_ARGUMENT;
  }
  // Without this, the next mv_trackUpdateClipParams would send the clip's old time and undo the
  // change.
  if (TYXClip* clip = findClip(clipId)) clip->setInsertTime(time);
  return TYX_OK;
}

int32_t TYXEditor::mv_trackMoveClipFromIndexToIndex(int32_t trackId, int32_t from, int32_t to) {
  // Only the library's order changes here. The clip objects are keyed by id, so the map needs no
  // update.
  const int32_t status = mv_clip_move(m_timelineHandle, trackId, from, to);
  if (status != 0) {
    EDITOR_LOG(4, "track move clip error, err[%d] trackId[%d] fromIndex[%d] toIndex[%d]", status, trackId,
               from, to);
    return TYX_ERR_ARGUMENT;
  }
  return TYX_OK;
}

void TYXEditor::adoptClip(TYXClip* clip) {
  std::unique_ptr<TYXClip>& slot = m_clips[static_cast<int32_t>(clip->getId())];
  // The same clip may be inserted more than once. Its slot then already holds this pointer, and
  // resetting it would delete the clip. Another clip with the same id replaces and destroys the
  // old one.
  if (slot.get() != clip) slot.reset(clip);
}

void TYXEditor::destroyClip(int32_t clipId) {
  auto it = m_clips.find(clipId);
  if (it == m_clips.end()) return;
  // Erasing the entry frees the clip, so the canvas pointer is dropped first if it refers to this
  // one.
  if (it->second.get() == m_canvasClip) m_canvasClip = nullptr;
  m_clips.erase(it);
}

int32_t TYXEditor::mv_trackDeleteClipById(int32_t trackId, int32_t clipId) {
  // The clip id alone selects what is deleted; the track id only appears in the log. After
  // success, pointers to the clip are no longer valid.
  const int32_t status = mv_clip_del(m_timelineHandle, clipId);
  if (status != 0) {
    EDITOR_LOG(4, "track delete clip error, err[%d] trackId[%d] clipId[%d]", status, trackId, clipId);
    return TYX_ERR_ARGUMENT;
  }
  destroyClip(clipId);
  return TYX_OK;
}

int32_t TYXEditor::mv_trackDeleteClipAtIndex(int32_t trackId, int32_t index) {
  // The id has to be read before the delete, as the later clips then move up. With clips 7, 8 and
  // 9, index 1 names 8 now and would name 9 afterwards.
  const int32_t clipId = clipIdAt(trackId, index);
  const int32_t status = mv_clip_del_by_index(m_timelineHandle, trackId, index);
  if (status != 0) {
    EDITOR_LOG(4, "track delete clip error, err[%d] trackId[%d] clipIndex[%d]", status, trackId, index);
    return TYX_ERR_ARGUMENT;
  }
  // A clip id of -1 means that the lookup failed, so there is no object to destroy.
  if (clipId >= 0) destroyClip(clipId);
  return TYX_OK;
}

int32_t TYXEditor::mv_clipDuration(int32_t clipId) {
  int64_t duration = 0;
  const int32_t status = mv_clip_get_duration(m_timelineHandle, clipId, &duration);
  if (status != 0) {
    EDITOR_LOG(4, "err[%d] clipId[%d]", status, clipId);
    return 0;
  }
  return static_cast<int32_t>(duration);
}

int32_t TYXEditor::mv_clipInsertStartTimeOnTrack(int32_t clipId) {
  mv_clip_config config;
  const int32_t status = mv_clip_get(m_timelineHandle, clipId, &config);
  if (status != 0) {
    EDITOR_LOG(4, "err[%d] clipId[%d]", status, clipId);
    // Failure is -1 because 0 is a valid insert time.
    return -1;
  }
  return static_cast<int32_t>(config.insert_time);
}

// ---- effects --------------------------------------------------------------------

bool TYXEditor::isAudioEnvelope(const TYXEffect* effect) const {
  // Kind 1 is the audio envelope. A null effect is simply not one.
  return effect != nullptr && effect->getKind() == 1;
}

void TYXEditor::fillFilterRecord(mv_filter_record* record, TYXEffect* effect, int32_t level,
                                 int32_t trackId, int32_t clipId) const {
  // The level tells where the filter applies: 0 for the timeline, 1 for a track, 2 for a clip.
  // Callers pass -1 for a track or clip id that the level does not use.
  record->track_id = trackId;
  record->filter_id = static_cast<int32_t>(effect->getId());
  record->audio = isAudioEnvelope(effect) ? 1 : 0;
  record->level = level;
  record->clip_id = clipId;
  record->start = effect->getStart();
  record->end = effect->getEnd();
  // Other kinds leave the transfer, curve and gain fields at the record's defaults.
  if (isAudioEnvelope(effect)) {
    const std::list<TYXEffectParams*> sets = effect->copyParams();
    // Only the first parameter set is used. An empty list gives null, which readEnvelopeParam
    // accepts, so the defaults stay.
    const TYXEffectParams* first = sets.empty() ? nullptr : sets.front();
    readEnvelopeParam(first, "transferType", &record->transfer_type);
    readEnvelopeParam(first, "curveType", &record->curve_type);
    readEnvelopeParam(first, "gainMin", &record->gain_min);
    readEnvelopeParam(first, "gainMax", &record->gain_max);
  }
}

int32_t TYXEditor::addFilter(TYXEffect* effect, int32_t level, int32_t trackId, int32_t clipId) {
  mv_filter_record record;
  fillFilterRecord(&record, effect, level, trackId, clipId);
  const int32_t status = mv_filter_add(m_timelineHandle, &record);
  // Ownership passes to the editor only when the library took the filter. After a failure the
  // caller still has to free the effect.
  if (status == 0) {
    std::unique_ptr<TYXEffect>& slot = m_effects[static_cast<int32_t>(effect->getId())];
    // Adding an effect the map already holds must not reset its slot, as that would delete the
    // effect.
    if (slot.get() != effect) slot.reset(effect);
  }
  return status;
}

int32_t TYXEditor::modFilter(TYXEffect* effect, int32_t level, int32_t trackId, int32_t clipId) {
  mv_filter_record record;
  fillFilterRecord(&record, effect, level, trackId, clipId);
  // The effect is not taken into the map here, so changing a filter never moves ownership.
  return mv_filter_mod(m_timelineHandle, &record);
}

int32_t TYXEditor::deleteFilter(int32_t effectId, const char* caller, const char* owner) {
  const int32_t status = mv_filter_del(m_timelineHandle, effectId);
  if (status != 0) {
    // The caller's name is passed in because __func__ would name this shared helper instead of the
    // public method.
    TYX_LOG(4, formatModuleLog("Editor", caller, "%s delete effect error, err[%d] effectId[%d]",
                               owner, status, effectId));
    return TYX_ERR_ARGUMENT;
  }
  // The effect object is freed with its filter, so pointers to it must not be used after a
  // successful delete.
  destroyEffect(effectId);
  return TYX_OK;
}

void TYXEditor::destroyEffect(int32_t effectId) {
  auto it = m_effects.find(effectId);
  if (it == m_effects.end()) return;
  m_effects.erase(it);
}

int32_t TYXEditor::addEffect(TYXEffect* effect) {
  // Kind 2, the mix effect, is turned away before the library sees it. A null effect passes on,
  // and mv_timelineAddEffect logs and rejects it.
  if (effect != nullptr && effect->getKind() == 2) {
    EDITOR_LOG(4, "mix effect should add to track");
    return TYX_ERR_ARGUMENT;
  }
  return mv_timelineAddEffect(effect);
}

int32_t TYXEditor::mv_timelineAddEffect(TYXEffect* effect) {
  // Level 0 covers the whole timeline, so neither a track nor a clip is named.
  const int32_t status = effect ? addFilter(effect, 0, -1, -1) : MV_E_ARG;
  if (status != 0) {
    EDITOR_LOG(4, "timeline add effect error, err[%d] effect[%p]", status, static_cast<void*>(effect));
    return TYX_ERR_ARGUMENT;
  }
  return TYX_OK;
}

int32_t TYXEditor::mv_timelineUpdateEffect(TYXEffect* effect) {
  const int32_t status = effect ? modFilter(effect, 0, -1, -1) : MV_E_ARG;
  if (status != 0) {
    EDITOR_LOG(4, "timeline update effect error, err[%d] effect[%p]", status, static_cast<void*>(effect));
    return TYX_ERR_ARGUMENT;
  }
  return TYX_OK;
}

int32_t TYXEditor::mv_trackAddEffect(int32_t trackId, TYXEffect* effect) {
  // Level 1 names the track and leaves the clip at -1. Mix effects can be added this way, as there
  // is no check of the kind here.
  const int32_t status = effect ? addFilter(effect, 1, trackId, -1) : MV_E_ARG;
  if (status != 0) {
    EDITOR_LOG(4, "track add effect error, err[%d] trackId[%d] effect[%p]", status, trackId,
               static_cast<void*>(effect));
    return TYX_ERR_ARGUMENT;
  }
  return TYX_OK;
}

int32_t TYXEditor::mv_trackUpdateEffect(int32_t trackId, TYXEffect* effect) {
  const int32_t status = effect ? modFilter(effect, 1, trackId, -1) : MV_E_ARG;
  if (status != 0) {
    EDITOR_LOG(4, "track update effect error, err[%d] trackId[%d] effect[%p]", status, trackId,
               static_cast<void*>(effect));
    return TYX_ERR_ARGUMENT;
  }
  return TYX_OK;
}

int32_t TYXEditor::clipAddEffect(int32_t trackId, int32_t clipId, TYXEffect* effect) {
  // The same rule as in addEffect: a mix effect cannot be attached to a single clip.
  if (effect != nullptr && effect->getKind() == 2) {
    EDITOR_LOG(4, "mix effect should add to track");
    return TYX_ERR_ARGUMENT;
  }
  return mv_clipAddEffect(trackId, clipId, effect);
}

int32_t TYXEditor::mv_clipAddEffect(int32_t trackId, int32_t clipId, TYXEffect* effect) {
  // Level 2 is the only one that gives both a track and a clip id.
  const int32_t status = effect ? addFilter(effect, 2, trackId, clipId) : MV_E_ARG;
  if (status != 0) {
    EDITOR_LOG(4, "clip add effect error, err[%d] trackId[%d] clipId[%d] effect[%p]", status, trackId, clipId,
               static_cast<void*>(effect));
    return TYX_ERR_ARGUMENT;
  }
  return TYX_OK;
}

int32_t TYXEditor::mv_clipEditEffect(int32_t trackId, int32_t clipId, TYXEffect* effect) {
  const int32_t status = effect ? modFilter(effect, 2, trackId, clipId) : MV_E_ARG;
  if (status != 0) {
    EDITOR_LOG(4, "clip update effect error, err[%d] trackId[%d] clipId[%d] effect[%p]", status, trackId,
               clipId, static_cast<void*>(effect));
    return TYX_ERR_ARGUMENT;
  }
  return TYX_OK;
}

int32_t TYXEditor::mv_trackDeleteEffect(int32_t effectId) {
  // The effect id alone selects the filter. The three delete methods differ only in the name and
  // owner word they log.
  return deleteFilter(effectId, __func__, "track");
}

int32_t TYXEditor::mv_timelineDeleteEffect(int32_t effectId) {
  return deleteFilter(effectId, __func__, "timeline");
}

int32_t TYXEditor::mv_clipDeleteEffect(int32_t effectId) {
  return deleteFilter(effectId, __func__, "clip");
}

// ---- transitions ------------------------------------------------------------------

int32_t TYXEditor::registerTransition(TYXTransition* record) {
  if (record == nullptr) return TYX_ERR_ARGUMENT;
  const int32_t status =
      mv_trackAddVideoTransition(record->transitionId, record->trackId, record->clipIndex, record->duration);
  // The map keeps a pointer it does not own, so the record has to outlive its entry. A refused
  // transition is not entered, and one with the same id replaces the earlier pointer.
  if (status == TYX_OK) m_transitions[record->transitionId] = record;
  return status;
}

int32_t TYXEditor::mv_trackAddVideoTransition(int32_t transitionId, int32_t trackId, int32_t clipIndex,
                                              int32_t duration) {
  mv_transition_record record;
  record.transition_id = transitionId;
  record.track_id = trackId;
  record.clip_index = clipIndex;
  record.duration = duration;
  const int32_t status = mv_transition_add(m_timelineHandle, &record);
  if (status != 0) {
    EDITOR_LOG(4,
               "track add transition error, err[%d] transitionId[%d] trackId[%d] clipIndex[%d] duration[%d]",
               status, transitionId, trackId, clipIndex, duration);
    return TYX_ERR_ARGUMENT;
  }
  return TYX_OK;
}

int32_t TYXEditor::editTransition(TYXTransition* record) {
  if (record == nullptr) return TYX_ERR_ARGUMENT;
  // Sends the record's present fields, so the caller changes the record first and then calls this.
  // The map already points at the same record and needs no update.
  return mv_trackEditVideoTransition(record->transitionId, record->trackId, record->clipIndex,
                                     record->duration);
}

int32_t TYXEditor::mv_trackEditVideoTransition(int32_t transitionId, int32_t trackId, int32_t clipIndex,
                                               int32_t duration) {
  mv_transition_record existing;
  // This read only confirms that the transition exists; its fields are not used. The change below
  // sends a complete new record, and an unknown id ends in the error branch without a write.
  int32_t status = mv_transition_get(m_timelineHandle, transitionId, &existing);
  if (status == 0) {
    mv_transition_record record;
    record.transition_id = transitionId;
    record.track_id = trackId;
    record.clip_index = clipIndex;
    record.duration = duration;
    status = mv_transition_mod(m_timelineHandle, &record);
  }
  if (status != 0) {
    EDITOR_LOG(4, "track edit transition error, err[%d] trackId[%d] clipIndex[%d] duration[%d]", status,
               trackId, clipIndex, duration);
    return TYX_ERR_ARGUMENT;
  }
  return TYX_OK;
}

int32_t TYXEditor::deleteTransition(int32_t transitionId, int32_t trackId, int32_t clipIndex) {
  const int32_t status = mv_trackDeleteTransition(transitionId, trackId, clipIndex);
  // When the library refuses, the record stays registered and allocated.
  if (status != TYX_OK) return status;
  auto it = m_transitions.find(transitionId);
  if (it != m_transitions.end()) {
    TYXTransition* record = it->second;
    // The entry goes before the record is freed, so the map does not point at freed memory.
    m_transitions.erase(it);
    TYXTrack* track = findTrack(record->trackId);
    // Track type 0 is what makes the cast to TYXSequenceTrack valid. The track is looked up
    // through the record's own track id, not the argument.
    if (track != nullptr && track->trackType() == 0) {
      static_cast<TYXSequenceTrack*>(track)->releaseTransition(record);
    } else {
      // With no such track to hand the record to, it is deleted here.
      delete record;
    }
  }
  return TYX_OK;
}

int32_t TYXEditor::mv_trackDeleteTransition(int32_t transitionId, int32_t trackId, int32_t clipIndex) {
  const int32_t status = mv_transition_del(m_timelineHandle, transitionId, trackId, clipIndex);
  if (status != 0) {
    EDITOR_LOG(4, "track delete transition error, err[%d] trackId[%d] clipIndex[%d]", status, trackId,
               clipIndex);
    return TYX_ERR_ARGUMENT;
  }
  return TYX_OK;
}

// ---- clip text access --------------------------------------------------------------

std::unique_lock<std::mutex> TYXEditor::lockClipTexts(int32_t clipId) {
  TYXClip* clip = findClip(clipId);
  // The lock moves out to the caller and is held for as long as the returned object lives. For an
  // unknown clip, owns_lock() is false.
  return clip ? clip->lockTexts() : std::unique_lock<std::mutex>();
}

TYXClip::TextDocuments TYXEditor::clipTextDocuments(int32_t clipId) {
  TYXClip* clip = findClip(clipId);
  // An unknown clip gives an empty result, the same as a clip without documents.
  return clip ? clip->copyTextDocuments() : TYXClip::TextDocuments();
}

TYXClip::TextTimes TYXEditor::clipTextTimes(int32_t clipId) {
  TYXClip* clip = findClip(clipId);
  return clip ? clip->copyTextTimes() : TYXClip::TextTimes();
}

int32_t TYXEditor::clipInOut(int32_t clipId, int32_t* in, int32_t* out) {
  TYXClip* clip = findClip(clipId);
  if (clip == nullptr) return TYX_ERR_UNKNOWN_ID;
  // Either pointer may be null when the caller wants just one of the two values. For an unknown
  // clip neither is written.
  if (in) *in = clip->getIn();
  if (out) *out = clip->getOut();
  return TYX_OK;
}

int32_t TYXEditor::setClipTextExtra(int32_t clipId, int32_t textId, int32_t value) {
  TYXClip* clip = findClip(clipId);
  if (clip == nullptr) return TYX_ERR_UNKNOWN_ID;
  // For a known clip, the result is whatever the clip itself reports for that text id.
  return clip->setTextExtra(textId, value);
}
