// The timeline model: ids, placement, durations and refusals.
#include <gtest/gtest.h>

#include "morva_media.h"

using namespace mvtest;

namespace {

// Each test gets a new, empty timeline of 64x36 at 25 fps, freed afterwards, while the two-second
// clip is made once and shared. The output path is set for completeness; no export runs in these
// tests.
class TimelineModel : public ::testing::Test {
 protected:
  void SetUp() override {
    clip_ = numberedClip("num2a.mp4", 2);
    tl_ = makeTimeline(64, 36, 25, workDir() + "/unused.mp4");
  }
  void TearDown() override { mv_timeline_free(tl_); }
  int64_t timelineMs() {
    // Starting from -1 keeps a call that wrote nothing from passing as a duration of 0. The flag 1
    // asks for the length with the timeline's speed applied.
    int64_t d = -1;
    EXPECT_EQ(mv_timeline_get_duration(tl_, 1, &d), 0);
    return d;
  }
  int64_t trackMs(int32_t id) {
    int64_t d = -1;
    EXPECT_EQ(mv_track_get_overall_duration(tl_, id, 1, &d), 0);
    return d;
  }
  // Asks for the count first so that the array has the right size. An empty track skips the second
  // call, since an empty vector's data pointer may be null.
  std::vector<mv_clip_config> clips(int32_t track) {
    int32_t n = 0;
    mv_track_get_clips_count(tl_, track, &n);
    std::vector<mv_clip_config> v(static_cast<size_t>(n));
    if (n) {
      EXPECT_EQ(mv_track_get_clips(tl_, track, v.data(), n), 0);
    }
    return v;
  }
  std::string clip_;
  void* tl_ = nullptr;
};

TEST_F(TimelineModel, SequenceTrackLastsItsClipsLessItsTransitions) {
  ASSERT_EQ(addTrack(tl_, 0), 0);
  ASSERT_EQ(addClip(tl_, 0, 1, clip_, 0, 1000), 0);
  ASSERT_EQ(addClip(tl_, 0, 2, clip_, 500, 1500), 0);
  ASSERT_EQ(addClip(tl_, 0, 3, clip_, 0, 600), 0);
  // Clips on a sequence track follow one another, so the length is the sum 1000 + 1000 + 600.
  EXPECT_EQ(trackMs(0), 2600);
  mv_transition_record tr;
  tr.transition_id = 4;
  tr.track_id = 0;
  // The index names the later of the two clips joined. They overlap by the transition's 300 ms, so
  // the track shrinks to 2300 and the third clip starts at 2000 - 300 = 1700.
  tr.clip_index = 2;
  tr.duration = 300;
  ASSERT_EQ(mv_transition_add(tl_, &tr), 0);
  EXPECT_EQ(trackMs(0), 2300);
  auto v = clips(0);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[2].timeline_start, 1700);
  // A transition longer than a clip is cut to it.
  tr.duration = 5000;
  // The neighbours last 1000 and 600 ms, so 5000 is cut to 600 and the track becomes 2600 - 600 =
  // 2000.
  ASSERT_EQ(mv_transition_mod(tl_, &tr), 0);
  EXPECT_EQ(trackMs(0), 2000);
  // Removing the transition ends the overlap, and the track is back at the plain sum of its clips.
  ASSERT_EQ(mv_transition_del(tl_, 4, 0, 2), 0);
  EXPECT_EQ(trackMs(0), 2600);
}

TEST_F(TimelineModel, TimelineLastsUntilItsLongestTrackEnds) {
  ASSERT_EQ(addTrack(tl_, 0), 0);
  ASSERT_EQ(addTrack(tl_, 1, true), 0);
  ASSERT_EQ(addClip(tl_, 0, 1, clip_, 0, 1000), 0);
  // An overlay clip is placed by time: starting at 1200 and lasting 500 it ends at 1700. The empty
  // stretch before it counts, and this track outlasts the 1000 ms of the first.
  ASSERT_EQ(addClip(tl_, 1, 2, clip_, 0, 500, -1, MV_SOURCE_VIDEO, 1200), 0);
  EXPECT_EQ(trackMs(1), 1700);
  EXPECT_EQ(timelineMs(), 1700);
  // Timeline speed 2 halves the duration asked with flag 1 only.
  mv_timeline_config cfg;
  // The current settings are read first so that the speed is the one value that changes. The
  // length with speed applied is then 1700 / 2 = 850, while flag 0 still gives 1700.
  mv_timeline_get_config(tl_, &cfg);
  cfg.speed = 2.f;
  ASSERT_EQ(mv_timeline_reconfig(tl_, &cfg), 0);
  EXPECT_EQ(timelineMs(), 850);
  int64_t raw = 0;
  mv_timeline_get_duration(tl_, 0, &raw);
  EXPECT_EQ(raw, 1700);
}

TEST_F(TimelineModel, InsertionByIndexAndByTime) {
  ASSERT_EQ(addTrack(tl_, 0), 0);
  ASSERT_EQ(addClip(tl_, 0, 1, clip_, 0, 400), 0);      // -1, no time: appended
  ASSERT_EQ(addClip(tl_, 0, 2, clip_, 0, 400, 0), 0);   // front
  ASSERT_EQ(addClip(tl_, 0, 3, clip_, 0, 400, 99), 0);  // past the end: appended
  // By now the order is 2, 1, 3 with starts at 0, 400 and 800. Time 500 falls inside clip 1, which
  // is not split; the new clip goes in at the next boundary, giving 2, 1, 4, 3.
  ASSERT_EQ(addClip(tl_, 0, 4, clip_, 0, 400, -1, MV_SOURCE_VIDEO, 500),
            0);  // before the clip at 800
  auto v = clips(0);
  std::vector<int32_t> ids;
  for (auto& c : v) ids.push_back(c.clip_id);
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 1, 4, 3}));
  EXPECT_EQ(v[3].timeline_start, 1200);
  EXPECT_EQ(v[1].clip_index, 1);

  // Moving index 0 to index 3 gives 1, 4, 3, 2. Deleting index 0 then removes clip 1 and deleting
  // id 2 removes the last, which leaves 4 and 3.
  ASSERT_EQ(mv_clip_move(tl_, 0, 0, 3), 0);
  v = clips(0);
  EXPECT_EQ(v[3].clip_id, 2);
  ASSERT_EQ(mv_clip_del_by_index(tl_, 0, 0), 0);
  ASSERT_EQ(mv_clip_del(tl_, 2), 0);
  v = clips(0);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].clip_id, 4);
  EXPECT_EQ(v[1].clip_id, 3);
}

TEST_F(TimelineModel, SpeedLoopAndImageLengths) {
  // On an overlay track clips are placed by time, so all the cases can be inserted at 0 without
  // shifting one another.
  ASSERT_EQ(addTrack(tl_, 0, true), 0);
  // Without a loop the result is the usable source range divided by the speed: 1000 / 2 = 500 and
  // 1000 / 0.5 = 2000. A repeating clip fills its length from a 400 ms range instead, and an
  // image, which has no duration of its own, takes the length given.
  struct Case {
    int32_t kind;
    int64_t in, out, length;
    int32_t loop;
    float speed;
    int64_t want;
  } cases[] = {
      {MV_SOURCE_VIDEO, 0, 1000, 1000, 0, 2.f, 500},
      {MV_SOURCE_VIDEO, 0, 1000, 1000, 0, 0.5f, 2000},
      {MV_SOURCE_VIDEO, 200, 600, 7000, MV_LOOP_REPEAT, 1.f, 7000},
      {MV_SOURCE_VIDEO, 0, 0, 0, 0, 1.f, 2000},          // whole source
      {MV_SOURCE_VIDEO, 1500, 9000, 7500, 0, 1.f, 500},  // cut at the source's end
      {MV_SOURCE_IMAGE, 0, 0, 3000, 0, 1.f, 3000},
  };
  // Ids must be unique on the timeline and the earlier clips stay in place, so each case takes the
  // next one.
  int32_t id = 10;
  for (const Case& c : cases) {
    mv_clip_config cfg;
    cfg.track_id = 0;
    cfg.clip_id = id;
    cfg.source_kind = c.kind;
    cfg.path = c.kind == MV_SOURCE_IMAGE
                   ? media("half.png", {"-f", "lavfi", "-i", "color=c=red@0.5:s=32x18,format=rgba",
                                        "-frames:v", "1"})
                   : clip_;
    cfg.in = c.in;
    cfg.out = c.out;
    cfg.length = c.length;
    cfg.loop_mode = c.loop;
    cfg.speed = c.speed;
    cfg.insert_time = 0;
    ASSERT_EQ(mv_clip_insert(tl_, &cfg, -1), 0) << "clip " << id;
    int64_t d = 0;
    ASSERT_EQ(mv_clip_get_duration(tl_, id, &d), 0);
    EXPECT_EQ(d, c.want) << "clip " << id;
    mv_clip_config back;
    ASSERT_EQ(mv_clip_get(tl_, id, &back), 0);
    EXPECT_EQ(back.path, cfg.path);
    // The clip read back carries the probe result of its source, in which a still image counts as
    // video too.
    EXPECT_EQ(back.media.has_video, 1);
    ++id;
  }
}

// One valid track and clip are set up first, then each refused call is tried against them. The
// size, rate and duration read near the end show that the refusals left the timeline as it was.
TEST_F(TimelineModel, BadInputIsRefusedAndChangesNothing) {
  ASSERT_EQ(addTrack(tl_, 0), 0);
  ASSERT_EQ(addClip(tl_, 0, 1, clip_, 0, 1000), 0);
  EXPECT_EQ(addTrack(tl_, 0), MV_E_EXISTS);
  EXPECT_EQ(addTrack(tl_, -4), MV_E_ARG);
  EXPECT_EQ(addClip(tl_, 0, 1, clip_, 0, 1000), MV_E_EXISTS);
  EXPECT_EQ(addClip(tl_, 9, 2, clip_, 0, 1000), MV_E_NOT_FOUND);
  EXPECT_EQ(addClip(tl_, 0, 3, workDir() + "/missing.mp4", 0, 1000), MV_E_OPEN);
  const std::string junk = workDir() + "/junk.mp4";
  {
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("not a video", f);
    std::fclose(f);
  }
  // Only the sign is checked here: the file exists, so this is not the plain open failure of the
  // case above, and the test leaves the exact code free.
  EXPECT_LT(addClip(tl_, 0, 4, junk, 0, 1000), 0);
  // The source ends at 2000 ms, so no part of this range can be used. A range that starts inside
  // the source and runs past its end is shortened instead.
  EXPECT_EQ(addClip(tl_, 0, 5, clip_, 3000, 4000), MV_E_ARG);  // outside the source
  EXPECT_EQ(mv_clip_insert(tl_, nullptr, 0), MV_E_ARG);
  EXPECT_EQ(mv_clip_del(tl_, 77), MV_E_NOT_FOUND);
  EXPECT_EQ(mv_clip_del_by_index(tl_, 0, 5), MV_E_ARG);
  EXPECT_EQ(mv_track_del(tl_, 5), MV_E_NOT_FOUND);
  EXPECT_EQ(mv_filter_del(tl_, 5), MV_E_NOT_FOUND);
  mv_filter_record f;
  f.filter_id = 1;
  f.level = 2;
  f.clip_id = 99;
  EXPECT_EQ(mv_filter_add(tl_, &f), MV_E_NOT_FOUND);
  // The refused attempt must not have taken filter id 1, so the same record goes in once it names
  // a clip that exists. Adding it again then fails on the duplicate id.
  f.clip_id = 1;
  EXPECT_EQ(mv_filter_add(tl_, &f), 0);
  EXPECT_EQ(mv_filter_add(tl_, &f), MV_E_EXISTS);
  mv_transition_record tr;
  tr.transition_id = 1;
  tr.track_id = 0;
  tr.clip_index = 0;  // needs a clip before it
  EXPECT_EQ(mv_transition_add(tl_, &tr), MV_E_ARG);
  mv_timeline_config cfg;
  mv_timeline_get_config(tl_, &cfg);
  // A zero width, an odd width and an odd height. Each is tried on a copy of the valid settings,
  // so the size is the only thing that can be refused.
  for (auto sz : {std::make_pair(0, 36), std::make_pair(63, 36), std::make_pair(64, 35)}) {
    mv_timeline_config c = cfg;
    c.width = sz.first;
    c.height = sz.second;
    EXPECT_EQ(mv_timeline_reconfig(tl_, &c), MV_E_ARG);
  }
  // cfg still holds the valid 64x36, so the rate of 61 alone causes this refusal.
  cfg.frame_rate = 61;
  EXPECT_EQ(mv_timeline_reconfig(tl_, &cfg), MV_E_ARG);
  // Read into a new record, because cfg now holds the rejected rate and would not show what the
  // timeline kept.
  mv_timeline_config now;
  mv_timeline_get_config(tl_, &now);
  EXPECT_EQ(now.width, 64);
  EXPECT_EQ(now.frame_rate, 25);
  EXPECT_EQ(timelineMs(), 1000);
  // Null and unknown handles.
  int64_t d = 0;
  EXPECT_NE(mv_timeline_get_duration(nullptr, 1, &d), 0);
  // The address of an ordinary int is not null but is no handle either. The library has to
  // recognise that without using the memory behind it as a timeline.
  int dummy = 0;
  EXPECT_NE(mv_track_add(&dummy, nullptr), 0);
  EXPECT_NE(mv_timeline_free(&dummy), 0);
  EXPECT_EQ(mv_export_create(tl_, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(TimelineModel, EmptyTimelineCannotBeExported) {
  mv_export_ctx ctx;
  // Both callbacks and the context are given, so the missing clips are the one reason left to
  // refuse. Lambdas without captures convert to the plain function pointers the call takes.
  EXPECT_EQ(mv_export_create(
                tl_, [](void*, mv_frame*, void*) {}, [](const mv_export_event*) {}, &ctx),
            nullptr);
}

TEST_F(TimelineModel, FillConfigCompletesCanvasAndVirtualSources) {
  // For a virtual source the call fills in the timeline as the context and the clip id as text, so
  // id 42 becomes "42". An ordinary video source is refused, as the last check shows.
  mv_clip_config c;
  c.clip_id = 42;
  c.source_kind = MV_SOURCE_VIRTUAL;
  ASSERT_EQ(mv_clip_fill_config(tl_, &c), 0);
  EXPECT_EQ(c.source_context, tl_);
  EXPECT_STREQ(c.chars, "42");
  c.source_kind = MV_SOURCE_VIDEO;
  EXPECT_NE(mv_clip_fill_config(tl_, &c), 0);
}

}  // namespace

namespace {

TEST(BadHandles, EveryEntryPointRefusesNullArguments) {
  int64_t d = 0;
  int32_t n = 0;
  mv_clip_config c;
  mv_track_record t;
  mv_filter_record f;
  mv_transition_record tr;
  mv_timeline_config cfg;
  mv_media_info m;
  mv_decode_result dr;
  // The records passed along are real objects, so that the null handle is what gets refused. A
  // braced list is evaluated from left to right, and the number printed on a failure counts from
  // 0: call 0 is mv_timeline_free.
  std::vector<int32_t> statuses = {mv_timeline_free(nullptr),
                                   mv_timeline_get_config(nullptr, &cfg),
                                   mv_timeline_reconfig(nullptr, &cfg),
                                   mv_timeline_get_duration(nullptr, 1, &d),
                                   mv_track_add(nullptr, &t),
                                   mv_track_del(nullptr, 0),
                                   mv_track_get(nullptr, 0, &t),
                                   mv_track_mod(nullptr, &t),
                                   mv_track_get_clips_count(nullptr, 0, &n),
                                   mv_track_get_clips(nullptr, 0, &c, 1),
                                   mv_track_get_overall_duration(nullptr, 0, 1, &d),
                                   mv_clip_insert(nullptr, &c, 0),
                                   mv_clip_del(nullptr, 0),
                                   mv_clip_del_by_index(nullptr, 0, 0),
                                   mv_clip_move(nullptr, 0, 0, 1),
                                   mv_clip_get(nullptr, 0, &c),
                                   mv_clip_mod(nullptr, &c),
                                   mv_clip_get_duration(nullptr, 0, &d),
                                   mv_clip_fill_config(nullptr, &c),
                                   mv_filter_add(nullptr, &f),
                                   mv_filter_mod(nullptr, &f),
                                   mv_filter_del(nullptr, 0),
                                   mv_transition_add(nullptr, &tr),
                                   mv_transition_get(nullptr, 0, &tr),
                                   mv_transition_mod(nullptr, &tr),
                                   mv_transition_del(nullptr, 0, 0, 0),
                                   mv_export_start(nullptr),
                                   mv_export_pause(nullptr),
                                   mv_export_resume(nullptr),
                                   mv_export_cancel(nullptr),
                                   mv_export_free(nullptr),
                                   mv_export_send_filtered_data_back(nullptr, nullptr),
                                   mv_get_file_info(nullptr, &m),
                                   mv_thumbnail_get(nullptr, nullptr),
                                   mv_thumbnail_cancel(nullptr),
                                   mv_thumbnail_free(nullptr),
                                   mv_thumbnailCache_free(nullptr),
                                   mv_thumbnail_decode(nullptr, &dr),
                                   mv_audio_extract_start(nullptr, "x", 0, 1),
                                   mv_audio_extract_free(nullptr),
                                   mv_set_virtualSource_open_func(nullptr, nullptr, nullptr),
                                   mv_set_virtualSource_seek_func(nullptr, nullptr),
                                   mv_set_virtualSource_read_func(nullptr, nullptr),
                                   mv_set_virtualSource_release_func(nullptr, nullptr),
                                   mv_set_virtualSource_close_func(nullptr, nullptr)};
  for (size_t i = 0; i < statuses.size(); ++i) EXPECT_NE(statuses[i], 0) << "call " << i;
  EXPECT_EQ(mv_export_create(nullptr, nullptr, nullptr, nullptr), nullptr);
  // The other way round: the handle is valid and the argument is null. The final free must
  // succeed, which shows that the refused calls left the handle usable.
  void* tl = mv_timeline_create(0);
  EXPECT_NE(mv_timeline_get_config(tl, nullptr), 0);
  EXPECT_NE(mv_timeline_reconfig(tl, nullptr), 0);
  EXPECT_NE(mv_timeline_get_duration(tl, 1, nullptr), 0);
  EXPECT_NE(mv_track_add(tl, nullptr), 0);
  EXPECT_NE(mv_track_get_clips(tl, 0, nullptr, 1), 0);
  EXPECT_NE(mv_filter_add(tl, nullptr), 0);
  EXPECT_NE(mv_transition_add(tl, nullptr), 0);
  EXPECT_EQ(mv_timeline_free(tl), 0);
}

// Log lines reach the installed printer at the enabled level and above.
std::vector<std::pair<unsigned, std::string>> g_lines;
// The printer gets no user pointer, so the lines go to a global. The text is copied into a string
// because it is read after the call has returned, and a null text is stored as an empty one.
void printer(unsigned level, char* text) { g_lines.emplace_back(level, text ? text : ""); }

TEST(Logging, PrinterReceivesLinesFromTheEnabledLevel) {
  mv_set_log_printer(printer);
  mv_enable_log(4);
  // Drops anything logged while the printer was being set up, so the single line expected below
  // comes from the next call.
  g_lines.clear();
  // A null handle makes the call fail without needing a timeline, and the refusal logs one line
  // that names the function.
  mv_clip_del(nullptr, 1);
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0].first, 4u);
  EXPECT_NE(g_lines[0].second.find("mv_clip_del"), std::string::npos);
  // With level 0 the same refusal adds nothing, so the count stays at 1.
  mv_enable_log(0);
  mv_clip_del(nullptr, 1);
  EXPECT_EQ(g_lines.size(), 1u);
  // The printer is global to the library; left installed, it would go on collecting lines from
  // tests that run later in this program.
  mv_set_log_printer(nullptr);
}

}  // namespace
