// A timeline with real tracks, clips and effects, and a library frame
// record filled by hand, for the frame-parameter and effect-factory tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "api/tyx_clip.h"
#include "api/tyx_effect.h"
#include "api/tyx_timeline.h"
#include "api/tyx_track.h"
#include "editor_test_main.h"
#include "libmorva.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/tyx_editor.h"

namespace render_test {

using tyx_test::sharedTimeline;

inline std::string fixture(const char* name) {
  return std::string(TYX_FIXTURES_DIR) + "/render/" + name;
}

class RenderFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    timeline_ = sharedTimeline();
    timeline_->clear();
    editor_ = timeline_->editor();
    ASSERT_TRUE(editor_->useContext());
    ASSERT_EQ(timeline_->setOutputSize(8, 4), 0);
    frame_.reset(new mv_frame());
    std::memset(frame_.get(), 0, sizeof(mv_frame));
  }
  void TearDown() override {
    timeline_->clear();
    TYXFilterUtils::recycleFboUintList();
  }

  // A track of `type` at `level` added to the timeline; the editor owns it.
  template <typename Track = TYXSequenceTrack>
  Track* addTrack(int32_t type = 0, int32_t level = 100) {
    auto* track = new Track();
    track->setTimeline(timeline_);
    track->setType(type);
    track->setLevel(level);
    EXPECT_EQ(timeline_->addTrack(track), 0);
    return track;
  }

  // An image clip (the fixture picture) appended to `track`; editor-owned.
  TYXClip* addImageClip(TYXTrack* track, int32_t type = 2) {
    auto* clip = new TYXClip(timeline_);
    clip->setPath(fixture("rgb_5x3.png").c_str(), type);
    clip->setInOut(0, 4000);
    EXPECT_EQ(track->appendClip(clip), 0);
    return clip;
  }

  // An effect named `name` on the clip, the track or the timeline, over
  // 0..4000 ms; editor-owned.
  TYXEffect* addClipEffect(TYXClip* clip, const char* name, int32_t kind = 0) {
    TYXEffect* effect = newEffect(name);
    effect->setKind(kind);
    EXPECT_EQ(clip->addEffect(effect), 0);
    return effect;
  }
  TYXEffect* addTrackEffect(TYXTrack* track, const char* name, int32_t kind = 0) {
    TYXEffect* effect = newEffect(name);
    effect->setKind(kind);
    EXPECT_EQ(track->addEffect(effect), 0);
    return effect;
  }
  TYXEffect* addTimelineEffect(const char* name) {
    TYXEffect* effect = newEffect(name);
    EXPECT_EQ(timeline_->addEffect(effect), 0);
    return effect;
  }
  TYXEffect* newEffect(const char* name) {
    auto* effect = new TYXEffect(timeline_, name);
    effect->setTimeRange(0, 4000);
    return effect;
  }

  // Track entry `i` of the frame showing `clip` in slot 0.
  mv_track_entry& entry(int i, TYXTrack* track, TYXClip* clip) {
    if (frame_->track_count <= i) frame_->track_count = i + 1;
    mv_track_entry& e = frame_->tracks[i];
    e.track_id = track->getId();
    e.slots[0].clip_id = static_cast<int32_t>(clip->getId());
    e.slots[0].picture_kind = MV_PICTURE_NONE;
    e.slots[1].picture_kind = MV_PICTURE_NONE;
    return e;
  }

  static void addEffectEntry(mv_effect_entry* entries, int32_t* count, int32_t id, int64_t start,
                             int64_t end) {
    mv_effect_entry& e = entries[(*count)++];
    e.effect_id = id;
    e.start = start;
    e.end = end;
  }

  TYXTimeline* timeline_ = nullptr;
  TYXEditor* editor_ = nullptr;
  std::unique_ptr<mv_frame> frame_;
};

}  // namespace render_test
