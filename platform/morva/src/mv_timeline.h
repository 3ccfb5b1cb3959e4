// The timeline model: tracks, clips, filters and transitions with the
// engine's ids, and where each clip lies on its track.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libmorva.h"

namespace morva {

struct ClipState {
  mv_clip_config cfg;
  std::string source;  // path, or the address when the path is empty
  int64_t srcIn = 0;   // resolved range inside the source
  int64_t srcOut = 0;
  int64_t start = 0;  // on the timeline
  int64_t dur = 0;
  bool still = false;    // shows one picture
  bool picture = false;  // gives pictures
  bool sound = false;    // gives sound
};

struct TrackState {
  mv_track_record rec;
  std::vector<int32_t> clipIds;  // track order
  int64_t end = 0;
};

struct VirtualSourceFns {
  mv_vs_open_fn open = nullptr;
  mv_vs_seek_fn seek = nullptr;
  mv_vs_read_fn read = nullptr;
  mv_vs_release_fn release = nullptr;
  mv_vs_close_fn close = nullptr;
  void* ctx = nullptr;
};

// One timeline; also the immutable snapshot an export works from.
struct Timeline {
  mv_timeline_config cfg;
  std::vector<TrackState> tracks;  // order of addition
  std::map<int32_t, ClipState> clips;
  std::map<int32_t, mv_filter_record> filters;
  std::map<int32_t, mv_transition_record> transitions;
  VirtualSourceFns vs;

  TrackState* track(int32_t id);
  const TrackState* track(int32_t id) const;
  // Recomputes the start of every clip of the track and its end.
  void layout(TrackState& t);
  void layoutAll();
  // Overlap before the clip at `index` of a sequence track (0 if none).
  int64_t transitionBefore(const TrackState& t, size_t index, int32_t* id) const;
  // End of the longest track (ms, timeline time).
  int64_t duration() const;
};

// The handle behind mv_timeline_create.
struct TimelineHandle {
  std::mutex mu;
  Timeline tl;
};

// A copy of the timeline behind a handle (null for a bad handle, logged).
std::unique_ptr<Timeline> snapshotTimeline(void* handle);

}  // namespace morva
