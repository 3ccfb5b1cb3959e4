/*
 * Keeps the editing model behind the C API: every timeline handle owns tracks of clip ids, plus
 * maps of clips, filters and transitions keyed by id. The calls that edit tracks, clips, filters
 * or transitions find the handle in a registry, take its mutex, check the arguments in full and
 * only then change the model. Starts, track ends and clip counts are derived, so an edit that can
 * change them ends by laying out the affected track again; the getters just read the stored
 * results. An export doesn't work on the live model but on a copy taken under the same mutex.
 */
#include "mv_timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "mv_log.h"
#include "mv_media_cache.h"

namespace morva {

// Searches in order of addition and returns null for an unknown id. The pointer goes into the
// tracks vector, so adding or deleting a track can invalidate it; use it only while the timeline
// stays locked and that vector is unchanged.
TrackState* Timeline::track(int32_t id) {
  for (auto& t : tracks) {
    if (t.rec.track_id == id) return &t;
  }
  return nullptr;
}

const TrackState* Timeline::track(int32_t id) const {
  for (const auto& t : tracks) {
    if (t.rec.track_id == id) return &t;
  }
  return nullptr;
}

// The overlap is the stored duration cut to the shorter of the two clips it joins, so the later
// clip can't start before the earlier one. For example, a 3000 ms transition between clips of 5000
// and 2000 ms overlaps by 2000. `id` is written only when a transition is found, so a caller must
// preset it.
int64_t Timeline::transitionBefore(const TrackState& t, size_t index, int32_t* id) const {
  // Overlay tracks place clips freely and have no joins, and the first clip has no predecessor;
  // this test also keeps index - 1 from wrapping below zero.
  if (t.rec.overlay || index == 0 || index >= t.clipIds.size()) return 0;
  for (const auto& kv : transitions) {
    const mv_transition_record& r = kv.second;
    if (r.track_id != t.rec.track_id || r.clip_index != static_cast<int32_t>(index)) continue;
    const int64_t a = clips.at(t.clipIds[index - 1]).dur;
    const int64_t b = clips.at(t.clipIds[index]).dur;
    if (id) *id = r.transition_id;
    return std::max<int64_t>(0, std::min({r.duration, a, b}));
  }
  return 0;
}

// Walks the clips in track order, as each start can depend on the end before it. Every id in
// clipIds must have an entry in `clips`, since at() throws otherwise; edits therefore update both
// before they call this.
void Timeline::layout(TrackState& t) {
  int64_t prevEnd = 0;
  int64_t end = 0;
  for (size_t i = 0; i < t.clipIds.size(); ++i) {
    ClipState& c = clips.at(t.clipIds[i]);
    if (t.rec.overlay) {
      // An overlay clip with a negative insert time follows the clip before it in track order.
      c.start = c.cfg.insert_time >= 0 ? c.cfg.insert_time : prevEnd;
    } else {
      // On a sequence track the insert time plays no part. Clips of 5000 and 4000 ms joined by a
      // 1000 ms transition start at 0 and 4000, and the track ends at 8000.
      c.start = prevEnd - transitionBefore(t, i, nullptr);
    }
    // These copies in the config are what callers get back from mv_clip_get and
    // mv_track_get_clips, so whatever they passed in these fields is overwritten.
    c.cfg.clip_index = static_cast<int32_t>(i);
    c.cfg.timeline_start = c.start;
    c.cfg.timeline_duration = c.dur;
    prevEnd = c.start + c.dur;
    // Overlay clips may overlap or lie inside one another, so the last clip in order needn't be
    // the one that ends last.
    end = std::max(end, prevEnd);
  }
  t.end = end;
  t.rec.clip_count = static_cast<int32_t>(t.clipIds.size());
}

void Timeline::layoutAll() {
  for (auto& t : tracks) layout(t);
}

// Reads the ends stored by layout(), so it is right only if every changed track has been laid out
// since. An empty timeline gives 0.
int64_t Timeline::duration() const {
  int64_t d = 0;
  for (const auto& t : tracks) d = std::max(d, t.end);
  return d;
}

namespace {

// Guards the set of live handles and the id counter in mv_timeline_create. It is released before a
// handle's own mutex is taken, so the two are not held together here; keep it so, to leave no lock
// order to get wrong.
std::mutex g_liveMu;
std::set<void*> g_live;

// Compares the pointer with the registered ones before anything is read through it, so a null,
// foreign or already freed handle ends in a logged error. `fn` is the API call named in that log
// line.
TimelineHandle* lookup(void* h, const char* fn) {
  if (!h) {
    log(4, "%s: null timeline", fn);
    return nullptr;
  }
  std::lock_guard<std::mutex> lk(g_liveMu);
  if (!g_live.count(h)) {
    log(4, "%s: unknown timeline %p", fn, h);
    return nullptr;
  }
  return static_cast<TimelineHandle*>(h);
}

// Scales a duration only when the flag is exactly 1; 10000 ms at speed 1.5 gives 6667. A speed of
// 0 or below returns the duration as it is, which keeps the division defined.
int64_t applySpeed(int64_t d, int32_t flag, float speed) {
  if (flag != 1 || speed <= 0.f || speed == 1.f) return d;
  return static_cast<int64_t>(std::llround(static_cast<double>(d) / speed));
}

// Resolves the source range and timeline length of a clip; probes its media.
int32_t resolveClip(ClipState& c, const char* fn) {
  mv_clip_config& cfg = c.cfg;
  // Written as a negated comparison so that NaN is refused too; infinity needs the second test.
  if (!(cfg.speed > 0.f) || !std::isfinite(cfg.speed)) {
    log(4, "%s: clip %d speed %f must be above 0", fn, cfg.clip_id, static_cast<double>(cfg.speed));
    return MV_E_ARG;
  }
  if (cfg.volume < 0 || cfg.in < 0 || cfg.length < 0) {
    log(4, "%s: clip %d has a negative volume, in point or length", fn, cfg.clip_id);
    return MV_E_ARG;
  }
  if (cfg.loop_mode < 0 || cfg.loop_mode > 2) {
    log(4, "%s: clip %d loop mode %d unknown", fn, cfg.clip_id, cfg.loop_mode);
    return MV_E_ARG;
  }
  const int32_t kind = cfg.source_kind;
  if (kind < 0 || kind > 5) {
    log(4, "%s: clip %d source kind %d unknown", fn, cfg.clip_id, kind);
    return MV_E_ARG;
  }
  c.source = !cfg.path.empty() ? cfg.path : cfg.url;
  if (kind == MV_SOURCE_CANVAS || kind == MV_SOURCE_VIRTUAL) {
    // Nothing is probed for these kinds, so the caller must give the span: `length` if set,
    // otherwise out - in. The clip's speed and loop mode don't change it. With in 500, out 0 and
    // length 3000, the range becomes 500..3500 and the duration 3000.
    const int64_t span = cfg.length > 0 ? cfg.length : cfg.out - cfg.in;
    if (span <= 0) {
      log(4, "%s: clip %d has no length", fn, cfg.clip_id);
      return MV_E_ARG;
    }
    c.srcIn = cfg.in;
    c.srcOut = cfg.out > cfg.in ? cfg.out : cfg.in + span;
    c.dur = span;
    c.picture = true;
    c.sound = false;
    return MV_OK;
  }
  if (c.source.empty()) {
    log(4, "%s: clip %d has no source path", fn, cfg.clip_id);
    return MV_E_OPEN;
  }
  // The result goes into the clip's own config, so it is stored with the clip and handed back by
  // the getters. A failed probe passes its own error code on to the API caller.
  int32_t r = probeMedia(c.source, &cfg.media);
  if (r != MV_OK) {
    log(4, "%s: clip %d source '%s' refused", fn, cfg.clip_id, c.source.c_str());
    return r;
  }
  const mv_media_info& m = cfg.media;
  c.still = m.kind == 2 || kind == MV_SOURCE_IMAGE;
  // What the clip gives is the overlap of what was asked for and what the media holds: an audio
  // source never shows a picture even if the file has one, and a still never gives sound. If
  // neither remains, the clip is refused below.
  c.picture = kind != MV_SOURCE_AUDIO && m.has_video;
  c.sound = !c.still && kind != MV_SOURCE_IMAGE && m.has_audio;
  if (!c.picture && !c.sound) {
    log(4, "%s: clip %d source '%s' has nothing of the kind asked for", fn, cfg.clip_id,
        c.source.c_str());
    return MV_E_DECODE;
  }
  if (c.still) {
    // A still has no running time of its own, so its length must come from the caller. Its range
    // is set to start at 0 whatever the in point was; in 1000 and out 4000 give 0..3000.
    const int64_t span = cfg.length > 0 ? cfg.length : cfg.out - cfg.in;
    if (span <= 0) {
      log(4, "%s: image clip %d has no length", fn, cfg.clip_id);
      return MV_E_ARG;
    }
    c.srcIn = 0;
    c.srcOut = span;
    c.dur = span;
    return MV_OK;
  }
  const int64_t total = m.duration;
  c.srcIn = cfg.in;
  // An out point not beyond the in point means up to the end of the source, and one past the end
  // is cut back to it. If the source reports no duration, only an explicit out point can give a
  // usable range.
  c.srcOut = cfg.out > cfg.in ? cfg.out : total;
  if (total > 0) c.srcOut = std::min<int64_t>(c.srcOut, total);
  if (c.srcOut <= c.srcIn) {
    log(4, "%s: clip %d range %lld..%lld lies outside its source of %lld ms", fn, cfg.clip_id,
        static_cast<long long>(cfg.in), static_cast<long long>(cfg.out),
        static_cast<long long>(total));
    return MV_E_ARG;
  }
  const int64_t span = c.srcOut - c.srcIn;
  // `length` counts here only for a looping clip, which fills it whatever the size of its range.
  // Otherwise the range is divided by the speed: 2000..10000 at speed 2 lasts 4000 ms.
  if (cfg.loop_mode != MV_LOOP_NONE && cfg.length > 0) {
    c.dur = cfg.length;
  } else {
    c.dur = static_cast<int64_t>(std::llround(static_cast<double>(span) / cfg.speed));
  }
  // Rounding at a high speed can reach 0, for example a range of 1 ms at speed 4; each clip keeps
  // at least 1 ms.
  if (c.dur <= 0) c.dur = 1;
  return MV_OK;
}

// Index at which a clip placed by time goes: before the first clip that
// starts after `time`; at the end for a negative time.
size_t indexForTime(const Timeline& tl, const TrackState& t, int64_t time) {
  if (time < 0) return t.clipIds.size();
  for (size_t i = 0; i < t.clipIds.size(); ++i) {
    if (tl.clips.at(t.clipIds[i]).start > time) return i;
  }
  return t.clipIds.size();
}

// Keeps the transitions of a track on the clips they joined after a clip was
// inserted at or removed from `index`.
void shiftTransitions(Timeline& tl, int32_t trackId, int32_t index, int delta) {
  for (auto it = tl.transitions.begin(); it != tl.transitions.end();) {
    mv_transition_record& r = it->second;
    if (r.track_id == trackId) {
      if (delta > 0 && r.clip_index >= index) {
        r.clip_index += delta;
      } else if (delta < 0) {
        // A transition that joined the removed clip goes with it.
        if (r.clip_index == index || r.clip_index == index + 1) {
          it = tl.transitions.erase(it);
          continue;
        }
        if (r.clip_index > index) r.clip_index += delta;
      }
    }
    ++it;
  }
}

// Level 2 filters are bound to one clip. They must go with it, or a later clip that reuses the id
// would take them over.
void removeClipFilters(Timeline& tl, int32_t clipId) {
  for (auto it = tl.filters.begin(); it != tl.filters.end();) {
    if (it->second.level == 2 && it->second.clip_id == clipId)
      it = tl.filters.erase(it);
    else
      ++it;
  }
}

// The caller must have checked that `index` is within the track. The id is copied first, because
// it is still needed after its slot is erased, and the layout comes last so that it sees neither
// the clip nor its transitions.
int32_t removeClipAt(Timeline& tl, TrackState& t, size_t index) {
  const int32_t id = t.clipIds[index];
  t.clipIds.erase(t.clipIds.begin() + static_cast<long>(index));
  tl.clips.erase(id);
  removeClipFilters(tl, id);
  shiftTransitions(tl, t.rec.track_id, static_cast<int32_t>(index), -1);
  tl.layout(t);
  return MV_OK;
}

// Level 1 must name an existing track and level 2 an existing clip; level 0 needs neither. A
// negative end skips the order check, so a filter may be stored without a definite end.
int32_t checkFilter(const Timeline& tl, const mv_filter_record& f, const char* fn) {
  if (f.level < 0 || f.level > 2) {
    log(4, "%s: filter %d level %d unknown", fn, f.filter_id, f.level);
    return MV_E_ARG;
  }
  if (f.level == 1 && !tl.track(f.track_id)) {
    log(4, "%s: filter %d names unknown track %d", fn, f.filter_id, f.track_id);
    return MV_E_NOT_FOUND;
  }
  if (f.level == 2 && !tl.clips.count(f.clip_id)) {
    log(4, "%s: filter %d names unknown clip %d", fn, f.filter_id, f.clip_id);
    return MV_E_NOT_FOUND;
  }
  if (f.end >= 0 && f.end < f.start) {
    log(4, "%s: filter %d ends (%lld) before it starts (%lld)", fn, f.filter_id,
        static_cast<long long>(f.end), static_cast<long long>(f.start));
    return MV_E_ARG;
  }
  return MV_OK;
}

int32_t checkTransition(Timeline& tl, const mv_transition_record& r, const char* fn) {
  TrackState* t = tl.track(r.track_id);
  if (!t) {
    log(4, "%s: transition %d names unknown track %d", fn, r.transition_id, r.track_id);
    return MV_E_NOT_FOUND;
  }
  if (t->rec.overlay) {
    log(4, "%s: transition %d on overlay track %d", fn, r.transition_id, r.track_id);
    return MV_E_ARG;
  }
  // A transition joins the clip at clip_index to the one before it, so index 0 has nothing to join
  // and a track of three clips allows only 1 and 2.
  if (r.clip_index < 1 || r.clip_index >= static_cast<int32_t>(t->clipIds.size())) {
    log(4, "%s: transition %d clip index %d outside 1..%zu", fn, r.transition_id, r.clip_index,
        t->clipIds.size() > 0 ? t->clipIds.size() - 1 : 0);
    return MV_E_ARG;
  }
  if (r.duration < 0) {
    log(4, "%s: transition %d duration %lld below 0", fn, r.transition_id,
        static_cast<long long>(r.duration));
    return MV_E_ARG;
  }
  // Each join holds one transition at most, which lets transitionBefore() stop at its first match.
  // The record's own id is left out of the search so that mv_transition_mod can keep its place.
  for (const auto& kv : tl.transitions) {
    if (kv.first != r.transition_id && kv.second.track_id == r.track_id &&
        kv.second.clip_index == r.clip_index) {
      log(4, "%s: clip %d of track %d already has transition %d", fn, r.clip_index, r.track_id,
          kv.first);
      return MV_E_EXISTS;
    }
  }
  return MV_OK;
}

}  // namespace

// Copies the whole model under the handle's mutex, so no edit can fall into the middle of it and
// later edits don't reach the copy. The virtual source functions and their context are copied as
// plain pointers; what the context points to remains shared with the live timeline.
std::unique_ptr<Timeline> snapshotTimeline(void* h) {
  TimelineHandle* th = lookup(h, "mv_export_create");
  if (!th) return nullptr;
  std::lock_guard<std::mutex> lk(th->mu);
  return std::unique_ptr<Timeline>(new Timeline(th->tl));
}

}  // namespace morva

using namespace morva;

// Declares `th`, `lk` and `tl` in the calling function, so it isn't wrapped in a block: the lock
// has to last until that function returns. Use it once per function, as a statement at the
// function's top level, and only where returning MV_E_ARG is valid.
#define MV_LOCK(h, fn)                    \
  TimelineHandle* th = lookup(h, fn);     \
  if (!th) return MV_E_ARG;               \
  std::lock_guard<std::mutex> lk(th->mu); \
  Timeline& tl = th->tl

MV_API void* mv_timeline_create(int32_t) {
  auto* h = new (std::nothrow) TimelineHandle();
  if (!h) return nullptr;
  std::lock_guard<std::mutex> lk(g_liveMu);
  g_live.insert(h);
  // Ids count up from 0 over all timelines of the process. The counter is touched only while
  // g_liveMu is held.
  static int32_t next = 0;
  h->tl.cfg.timeline_id = next++;
  return h;
}

MV_API int32_t mv_timeline_free(void* timeline) {
  TimelineHandle* th = lookup(timeline, "mv_timeline_free");
  if (!th) return MV_E_ARG;
  {
    std::lock_guard<std::mutex> lk(g_liveMu);
    // The handle leaves the registry before it is destroyed, so a later call with the same
    // pointer, a second free included, gets MV_E_ARG from lookup().
    g_live.erase(th);
  }
  delete th;
  return MV_OK;
}

MV_API int32_t mv_timeline_get_config(void* timeline, mv_timeline_config* config) {
  if (!config) {
    log(4, "mv_timeline_get_config: null record");
    return MV_E_ARG;
  }
  MV_LOCK(timeline, "mv_timeline_get_config");
  *config = tl.cfg;
  return MV_OK;
}

MV_API int32_t mv_timeline_reconfig(void* timeline, const mv_timeline_config* config) {
  if (!config) {
    log(4, "mv_timeline_reconfig: null record");
    return MV_E_ARG;
  }
  MV_LOCK(timeline, "mv_timeline_reconfig");
  const mv_timeline_config& c = *config;
  // Both sides must be even because 4:2:0 video has one chroma sample for each 2 x 2 block of
  // pixels.
  if (c.width <= 0 || c.height <= 0 || (c.width % 2) || (c.height % 2) || c.width > 8192 ||
      c.height > 8192) {
    log(4, "mv_timeline_reconfig: output size %dx%d must be positive, even and at most 8192",
        c.width, c.height);
    return MV_E_ARG;
  }
  if (c.frame_rate < 1 || c.frame_rate > 60) {
    log(4, "mv_timeline_reconfig: frame rate %d outside 1..60", c.frame_rate);
    return MV_E_ARG;
  }
  if (!(c.speed > 0.f) || !std::isfinite(c.speed)) {
    log(4, "mv_timeline_reconfig: speed %f must be above 0", static_cast<double>(c.speed));
    return MV_E_ARG;
  }
  if (c.video_bit_rate <= 0 || c.audio_bit_rate <= 0 || c.audio_sample_rate < 8000 ||
      c.audio_sample_rate > 192000 || c.gop_size < 0 || c.bps_mode < 0 || c.bps_mode_value < 0 ||
      c.volume < 0) {
    log(4,
        "mv_timeline_reconfig: bit rates %d/%d, sample rate %d, gop %d, mode %d/%d or volume "
        "%d out of range",
        c.video_bit_rate, c.audio_bit_rate, c.audio_sample_rate, c.gop_size, c.bps_mode,
        c.bps_mode_value, c.volume);
    return MV_E_ARG;
  }
  // The id belongs to the timeline and survives whatever the caller put in the record. No layout
  // is needed: clip positions don't depend on this config, and its speed is applied only when a
  // duration is asked for.
  const int32_t id = tl.cfg.timeline_id;
  tl.cfg = c;
  tl.cfg.timeline_id = id;
  return MV_OK;
}

MV_API int32_t mv_timeline_get_duration(void* timeline, int32_t flag, int64_t* duration) {
  if (!duration) {
    log(4, "mv_timeline_get_duration: null out value");
    return MV_E_ARG;
  }
  MV_LOCK(timeline, "mv_timeline_get_duration");
  *duration = applySpeed(tl.duration(), flag, tl.cfg.speed);
  return MV_OK;
}

MV_API int32_t mv_track_add(void* timeline, const mv_track_record* track) {
  if (!track) {
    log(4, "mv_track_add: null record");
    return MV_E_ARG;
  }
  MV_LOCK(timeline, "mv_track_add");
  if (track->track_id < 0 || tl.track(track->track_id)) {
    log(4, "mv_track_add: track id %d %s", track->track_id,
        track->track_id < 0 ? "is negative" : "exists");
    return track->track_id < 0 ? MV_E_ARG : MV_E_EXISTS;
  }
  if (track->volume < 0.f || !std::isfinite(track->volume)) {
    log(4, "mv_track_add: track %d volume %f below 0", track->track_id,
        static_cast<double>(track->volume));
    return MV_E_ARG;
  }
  TrackState t;
  t.rec = *track;
  // The clip count and the index are kept by the timeline, not the caller: a new track is empty
  // and takes the next position.
  t.rec.clip_count = 0;
  t.rec.index = static_cast<int32_t>(tl.tracks.size());
  tl.tracks.push_back(t);
  return MV_OK;
}

MV_API int32_t mv_track_del(void* timeline, int32_t track_id) {
  MV_LOCK(timeline, "mv_track_del");
  auto it = std::find_if(tl.tracks.begin(), tl.tracks.end(),
                         [&](const TrackState& t) { return t.rec.track_id == track_id; });
  if (it == tl.tracks.end()) {
    log(4, "mv_track_del: unknown track %d", track_id);
    return MV_E_NOT_FOUND;
  }
  // Removes everything that refers to the track before the track itself, since the list of clip
  // ids is read from it. Other tracks keep their layout, as none depends on another.
  for (int32_t id : it->clipIds) {
    tl.clips.erase(id);
    removeClipFilters(tl, id);
  }
  for (auto f = tl.filters.begin(); f != tl.filters.end();) {
    if (f->second.level == 1 && f->second.track_id == track_id)
      f = tl.filters.erase(f);
    else
      ++f;
  }
  for (auto t = tl.transitions.begin(); t != tl.transitions.end();) {
    if (t->second.track_id == track_id)
      t = tl.transitions.erase(t);
    else
      ++t;
  }
  tl.tracks.erase(it);
  // Tracks behind the deleted one move up, so their stored indexes are renumbered to match their
  // positions.
  for (size_t i = 0; i < tl.tracks.size(); ++i) tl.tracks[i].rec.index = static_cast<int32_t>(i);
  return MV_OK;
}

MV_API int32_t mv_track_get(void* timeline, int32_t track_id, mv_track_record* track) {
  if (!track) {
    log(4, "mv_track_get: null record");
    return MV_E_ARG;
  }
  MV_LOCK(timeline, "mv_track_get");
  const TrackState* t = tl.track(track_id);
  if (!t) {
    log(4, "mv_track_get: unknown track %d", track_id);
    return MV_E_NOT_FOUND;
  }
  *track = t->rec;
  return MV_OK;
}

MV_API int32_t mv_track_mod(void* timeline, const mv_track_record* track) {
  if (!track) {
    log(4, "mv_track_mod: null record");
    return MV_E_ARG;
  }
  MV_LOCK(timeline, "mv_track_mod");
  TrackState* t = tl.track(track->track_id);
  if (!t) {
    log(4, "mv_track_mod: unknown track %d", track->track_id);
    return MV_E_NOT_FOUND;
  }
  if (track->volume < 0.f || !std::isfinite(track->volume)) {
    log(4, "mv_track_mod: track %d volume %f below 0", track->track_id,
        static_cast<double>(track->volume));
    return MV_E_ARG;
  }
  // The position can't be changed through this call. The caller's clip count is overwritten too,
  // by the layout, which must run anyway because the overlay flag may have changed and with it the
  // rule that places the clips.
  const int32_t index = t->rec.index;
  t->rec = *track;
  t->rec.index = index;
  tl.layout(*t);
  return MV_OK;
}

MV_API int32_t mv_track_get_clips_count(void* timeline, int32_t track_id, int32_t* count) {
  if (!count) {
    log(4, "mv_track_get_clips_count: null out value");
    return MV_E_ARG;
  }
  MV_LOCK(timeline, "mv_track_get_clips_count");
  const TrackState* t = tl.track(track_id);
  if (!t) {
    log(4, "mv_track_get_clips_count: unknown track %d", track_id);
    return MV_E_NOT_FOUND;
  }
  *count = static_cast<int32_t>(t->clipIds.size());
  return MV_OK;
}

MV_API int32_t mv_track_get_clips(void* timeline, int32_t track_id, mv_clip_config* clips,
                                  int32_t count) {
  if (!clips || count < 0) {
    log(4, "mv_track_get_clips: null array or negative count");
    return MV_E_ARG;
  }
  MV_LOCK(timeline, "mv_track_get_clips");
  const TrackState* t = tl.track(track_id);
  if (!t) {
    log(4, "mv_track_get_clips: unknown track %d", track_id);
    return MV_E_NOT_FOUND;
  }
  // Fills at most `count` entries and reports success even if the track holds more or fewer;
  // mv_track_get_clips_count tells how many there are. The cast is sound because a negative count
  // was refused above.
  const size_t n = std::min(t->clipIds.size(), static_cast<size_t>(count));
  for (size_t i = 0; i < n; ++i) clips[i] = tl.clips.at(t->clipIds[i]).cfg;
  return MV_OK;
}

MV_API int32_t mv_track_get_overall_duration(void* timeline, int32_t track_id, int32_t flag,
                                             int64_t* duration) {
  if (!duration) {
    log(4, "mv_track_get_overall_duration: null out value");
    return MV_E_ARG;
  }
  MV_LOCK(timeline, "mv_track_get_overall_duration");
  const TrackState* t = tl.track(track_id);
  if (!t) {
    log(4, "mv_track_get_overall_duration: unknown track %d", track_id);
    return MV_E_NOT_FOUND;
  }
  *duration = applySpeed(t->end, flag, tl.cfg.speed);
  return MV_OK;
}

MV_API int32_t mv_clip_insert(void* timeline, const mv_clip_config* clip, int32_t index) {
  if (!clip) {
    log(4, "mv_clip_insert: null record");
    return MV_E_ARG;
  }
  MV_LOCK(timeline, "mv_clip_insert");
  TrackState* t = tl.track(clip->track_id);
  if (!t) {
    log(4, "mv_clip_insert: clip %d names unknown track %d", clip->clip_id, clip->track_id);
    return MV_E_NOT_FOUND;
  }
  if (clip->clip_id < 0 || tl.clips.count(clip->clip_id)) {
    log(4, "mv_clip_insert: clip id %d %s", clip->clip_id,
        clip->clip_id < 0 ? "is negative" : "exists");
    return clip->clip_id < 0 ? MV_E_ARG : MV_E_EXISTS;
  }
  if (index < -1) {
    log(4, "mv_clip_insert: clip %d index %d below -1", clip->clip_id, index);
    return MV_E_ARG;
  }
  ClipState c;
  c.cfg = *clip;
  // Resolved on a local copy, so a bad setting or unreadable source leaves the timeline as it was.
  // The handle stays locked while the media is probed.
  const int32_t r = resolveClip(c, "mv_clip_insert");
  if (r != MV_OK) return r;
  // An index of -1 places the clip by its insert time, on sequence tracks too; a larger index than
  // the track has clips appends.
  size_t at = index == -1 ? indexForTime(tl, *t, clip->insert_time)
                          : std::min(static_cast<size_t>(index), t->clipIds.size());
  // The clip must be in the map before its id joins the track, because the layout looks up each id
  // there. When appending, no transition can lie at or beyond the new index, so nothing is
  // shifted.
  tl.clips[c.cfg.clip_id] = c;
  if (at < t->clipIds.size()) shiftTransitions(tl, t->rec.track_id, static_cast<int32_t>(at), 1);
  t->clipIds.insert(t->clipIds.begin() + static_cast<long>(at), c.cfg.clip_id);
  tl.layout(*t);
  return MV_OK;
}

MV_API int32_t mv_clip_del(void* timeline, int32_t clip_id) {
  MV_LOCK(timeline, "mv_clip_del");
  for (auto& t : tl.tracks) {
    auto it = std::find(t.clipIds.begin(), t.clipIds.end(), clip_id);
    if (it != t.clipIds.end())
      return removeClipAt(tl, t, static_cast<size_t>(it - t.clipIds.begin()));
  }
  log(4, "mv_clip_del: unknown clip %d", clip_id);
  return MV_E_NOT_FOUND;
}

MV_API int32_t mv_clip_del_by_index(void* timeline, int32_t track_id, int32_t index) {
  MV_LOCK(timeline, "mv_clip_del_by_index");
  TrackState* t = tl.track(track_id);
  if (!t) {
    log(4, "mv_clip_del_by_index: unknown track %d", track_id);
    return MV_E_NOT_FOUND;
  }
  if (index < 0 || index >= static_cast<int32_t>(t->clipIds.size())) {
    log(4, "mv_clip_del_by_index: index %d outside track %d of %zu clips", index, track_id,
        t->clipIds.size());
    return MV_E_ARG;
  }
  return removeClipAt(tl, *t, static_cast<size_t>(index));
}

MV_API int32_t mv_clip_move(void* timeline, int32_t track_id, int32_t from, int32_t to) {
  MV_LOCK(timeline, "mv_clip_move");
  TrackState* t = tl.track(track_id);
  if (!t) {
    log(4, "mv_clip_move: unknown track %d", track_id);
    return MV_E_NOT_FOUND;
  }
  const int32_t n = static_cast<int32_t>(t->clipIds.size());
  if (from < 0 || from >= n || to < 0 || to >= n) {
    log(4, "mv_clip_move: index %d or %d outside track %d of %d clips", from, to, track_id, n);
    return MV_E_ARG;
  }
  const int32_t id = t->clipIds[from];
  t->clipIds.erase(t->clipIds.begin() + from);
  // `to` is the index the clip has after the move, since it is inserted once its old slot is gone.
  // Moving 0 to 2 in A B C gives B C A.
  t->clipIds.insert(t->clipIds.begin() + to, id);
  // Transitions join neighbours; after a move they would join other clips.
  for (auto it = tl.transitions.begin(); it != tl.transitions.end();) {
    const int32_t ci = it->second.clip_index;
    // The range covers each join the move can alter, with one extra at the top for the join behind
    // the last shifted clip. A move from 1 to 3 drops the transitions at 1 to 4 and keeps one at
    // 5.
    const int32_t lo = std::min(from, to), hi = std::max(from, to) + 1;
    if (it->second.track_id == track_id && ci >= lo && ci <= hi)
      it = tl.transitions.erase(it);
    else
      ++it;
  }
  tl.layout(*t);
  return MV_OK;
}

MV_API int32_t mv_clip_get(void* timeline, int32_t clip_id, mv_clip_config* clip) {
  if (!clip) {
    log(4, "mv_clip_get: null record");
    return MV_E_ARG;
  }
  MV_LOCK(timeline, "mv_clip_get");
  auto it = tl.clips.find(clip_id);
  if (it == tl.clips.end()) {
    log(4, "mv_clip_get: unknown clip %d", clip_id);
    return MV_E_NOT_FOUND;
  }
  *clip = it->second.cfg;
  return MV_OK;
}

MV_API int32_t mv_clip_mod(void* timeline, const mv_clip_config* clip) {
  if (!clip) {
    log(4, "mv_clip_mod: null record");
    return MV_E_ARG;
  }
  MV_LOCK(timeline, "mv_clip_mod");
  auto it = tl.clips.find(clip->clip_id);
  if (it == tl.clips.end()) {
    log(4, "mv_clip_mod: unknown clip %d", clip->clip_id);
    return MV_E_NOT_FOUND;
  }
  ClipState c;
  c.cfg = *clip;
  // A clip stays on its track; the track id in the caller's record is ignored. The track lookup
  // below can't fail, because deleting a track deletes its clips.
  c.cfg.track_id = it->second.cfg.track_id;
  const int32_t r = resolveClip(c, "mv_clip_mod");
  if (r != MV_OK) return r;
  TrackState* t = tl.track(c.cfg.track_id);
  // Compared before the stored clip is overwritten, as the old insert time is lost after that. On
  // a sequence track the order is set by index alone, so a new insert time moves nothing.
  const bool moved = t->rec.overlay && c.cfg.insert_time != it->second.cfg.insert_time;
  it->second = c;
  if (moved) {
    // Keep an overlay track in time order after a change of insert time.
    auto pos = std::find(t->clipIds.begin(), t->clipIds.end(), c.cfg.clip_id);
    t->clipIds.erase(pos);
    // Laid out once without the clip, so that the search for its new place compares against the
    // starts of the others only; the layout at the end then includes it.
    tl.layout(*t);
    const size_t at = indexForTime(tl, *t, c.cfg.insert_time);
    t->clipIds.insert(t->clipIds.begin() + static_cast<long>(at), c.cfg.clip_id);
  }
  tl.layout(*t);
  return MV_OK;
}

MV_API int32_t mv_clip_get_duration(void* timeline, int32_t clip_id, int64_t* duration) {
  if (!duration) {
    log(4, "mv_clip_get_duration: null out value");
    return MV_E_ARG;
  }
  MV_LOCK(timeline, "mv_clip_get_duration");
  auto it = tl.clips.find(clip_id);
  if (it == tl.clips.end()) {
    log(4, "mv_clip_get_duration: unknown clip %d", clip_id);
    return MV_E_NOT_FOUND;
  }
  *duration = it->second.dur;
  return MV_OK;
}

MV_API int32_t mv_clip_fill_config(void* timeline, mv_clip_config* clip) {
  if (!clip) {
    log(4, "mv_clip_fill_config: null record");
    return MV_E_ARG;
  }
  // Only the caller's record is written, so the handle is checked but not locked. The values reach
  // the timeline when the record is passed on to mv_clip_insert or mv_clip_mod.
  TimelineHandle* th = lookup(timeline, "mv_clip_fill_config");
  if (!th) return MV_E_ARG;
  if (clip->source_kind != MV_SOURCE_CANVAS && clip->source_kind != MV_SOURCE_VIRTUAL) {
    log(4, "mv_clip_fill_config: clip %d source kind %d is read by the library itself",
        clip->clip_id, clip->source_kind);
    return MV_E_ARG;
  }
  clip->source_context = th;
  // The clip id as decimal text, so clip 12 gets "12"; with the handle in source_context it
  // identifies the clip.
  std::snprintf(clip->chars, sizeof clip->chars, "%d", clip->clip_id);
  return MV_OK;
}

MV_API int32_t mv_filter_add(void* timeline, const mv_filter_record* filter) {
  if (!filter) {
    log(4, "mv_filter_add: null record");
    return MV_E_ARG;
  }
  MV_LOCK(timeline, "mv_filter_add");
  if (filter->filter_id < 0 || tl.filters.count(filter->filter_id)) {
    log(4, "mv_filter_add: filter id %d %s", filter->filter_id,
        filter->filter_id < 0 ? "is negative" : "exists");
    return filter->filter_id < 0 ? MV_E_ARG : MV_E_EXISTS;
  }
  const int32_t r = checkFilter(tl, *filter, "mv_filter_add");
  if (r != MV_OK) return r;
  tl.filters[filter->filter_id] = *filter;
  return MV_OK;
}

MV_API int32_t mv_filter_mod(void* timeline, const mv_filter_record* filter) {
  if (!filter) {
    log(4, "mv_filter_mod: null record");
    return MV_E_ARG;
  }
  MV_LOCK(timeline, "mv_filter_mod");
  auto it = tl.filters.find(filter->filter_id);
  if (it == tl.filters.end()) {
    log(4, "mv_filter_mod: unknown filter %d", filter->filter_id);
    return MV_E_NOT_FOUND;
  }
  mv_filter_record f = *filter;
  // A filter can't be moved to another level, track or clip here; those fields come from the
  // stored record. To retarget it, delete it and add it again.
  f.level = it->second.level;
  f.track_id = it->second.track_id;
  f.clip_id = it->second.clip_id;
  const int32_t r = checkFilter(tl, f, "mv_filter_mod");
  if (r != MV_OK) return r;
  it->second = f;
  return MV_OK;
}

MV_API int32_t mv_filter_del(void* timeline, int32_t filter_id) {
  MV_LOCK(timeline, "mv_filter_del");
  if (!tl.filters.erase(filter_id)) {
    log(4, "mv_filter_del: unknown filter %d", filter_id);
    return MV_E_NOT_FOUND;
  }
  return MV_OK;
}

MV_API int32_t mv_transition_add(void* timeline, const mv_transition_record* transition) {
  if (!transition) {
    log(4, "mv_transition_add: null record");
    return MV_E_ARG;
  }
  MV_LOCK(timeline, "mv_transition_add");
  if (transition->transition_id < 0 || tl.transitions.count(transition->transition_id)) {
    log(4, "mv_transition_add: transition id %d %s", transition->transition_id,
        transition->transition_id < 0 ? "is negative" : "exists");
    return transition->transition_id < 0 ? MV_E_ARG : MV_E_EXISTS;
  }
  const int32_t r = checkTransition(tl, *transition, "mv_transition_add");
  if (r != MV_OK) return r;
  // The duration is stored as given and cut to the clips only at layout, so mv_transition_get
  // returns the full value and the overlap can grow again if a clip gets longer.
  tl.transitions[transition->transition_id] = *transition;
  tl.layout(*tl.track(transition->track_id));
  return MV_OK;
}

MV_API int32_t mv_transition_get(void* timeline, int32_t transition_id,
                                 mv_transition_record* transition) {
  if (!transition) {
    log(4, "mv_transition_get: null record");
    return MV_E_ARG;
  }
  MV_LOCK(timeline, "mv_transition_get");
  auto it = tl.transitions.find(transition_id);
  if (it == tl.transitions.end()) {
    log(4, "mv_transition_get: unknown transition %d", transition_id);
    return MV_E_NOT_FOUND;
  }
  *transition = it->second;
  return MV_OK;
}

MV_API int32_t mv_transition_mod(void* timeline, const mv_transition_record* transition) {
  if (!transition) {
    log(4, "mv_transition_mod: null record");
    return MV_E_ARG;
  }
  MV_LOCK(timeline, "mv_transition_mod");
  auto it = tl.transitions.find(transition->transition_id);
  if (it == tl.transitions.end()) {
    log(4, "mv_transition_mod: unknown transition %d", transition->transition_id);
    return MV_E_NOT_FOUND;
  }
  const int32_t r = checkTransition(tl, *transition, "mv_transition_mod");
  if (r != MV_OK) return r;
  const int32_t oldTrack = it->second.track_id;
  it->second = *transition;
  // The change may have moved the transition to another track, so the one it left must close its
  // overlap as well. If the track is the same, the second layout just repeats the first.
  if (TrackState* t = tl.track(oldTrack)) tl.layout(*t);
  tl.layout(*tl.track(transition->track_id));
  return MV_OK;
}

MV_API int32_t mv_transition_del(void* timeline, int32_t transition_id, int32_t track_id,
                                 int32_t clip_index) {
  MV_LOCK(timeline, "mv_transition_del");
  auto it = tl.transitions.find(transition_id);
  // All three values must match the stored record, so a caller whose clip index is out of date
  // after an insert or delete gets an error instead of removing the transition.
  if (it == tl.transitions.end() || it->second.track_id != track_id ||
      it->second.clip_index != clip_index) {
    log(4, "mv_transition_del: no transition %d on track %d at clip %d", transition_id, track_id,
        clip_index);
    return MV_E_NOT_FOUND;
  }
  tl.transitions.erase(it);
  if (TrackState* t = tl.track(track_id)) tl.layout(*t);
  return MV_OK;
}

MV_API int32_t mv_set_virtualSource_open_func(void* timeline, mv_vs_open_fn fn, void* ctx) {
  MV_LOCK(timeline, "mv_set_virtualSource_open_func");
  tl.vs.open = fn;
  // This one context is stored for the whole set of functions, and only this call changes it; the
  // other setters replace their own function alone. Exports snapshotted earlier keep the functions
  // they copied.
  tl.vs.ctx = ctx;
  return MV_OK;
}

MV_API int32_t mv_set_virtualSource_seek_func(void* timeline, mv_vs_seek_fn fn) {
  MV_LOCK(timeline, "mv_set_virtualSource_seek_func");
  tl.vs.seek = fn;
  return MV_OK;
}

MV_API int32_t mv_set_virtualSource_read_func(void* timeline, mv_vs_read_fn fn) {
  MV_LOCK(timeline, "mv_set_virtualSource_read_func");
  tl.vs.read = fn;
  return MV_OK;
}

MV_API int32_t mv_set_virtualSource_release_func(void* timeline, mv_vs_release_fn fn) {
  MV_LOCK(timeline, "mv_set_virtualSource_release_func");
  tl.vs.release = fn;
  return MV_OK;
}

MV_API int32_t mv_set_virtualSource_close_func(void* timeline, mv_vs_close_fn fn) {
  MV_LOCK(timeline, "mv_set_virtualSource_close_func");
  tl.vs.close = fn;
  return MV_OK;
}
