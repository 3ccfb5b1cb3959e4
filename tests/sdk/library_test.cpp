// Track, clip, effect and transition bookkeeping through the real editing
// library, the clip configuration and media file information.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/tyx_clip.h"
#include "api/tyx_effect.h"
#include "api/tyx_timeline.h"
#include "api/tyx_track.h"
#include "libmorva.h"
#include "module/tyx_editor.h"
#include "module/tyx_settings.h"
#include "module/tyx_tools.h"
#include "sdk_test_support.h"

namespace {

// Returns the path of a 64x48 red picture, or an empty string when it could not be made. Each call
// uses the same name and arguments, so clips built from it share one file.
std::string redPicture() {
  return sdktest::makeMedia("red.png", {"-f", "lavfi", "-i", "color=c=red:s=64x48:d=1", "-frames:v", "1"});
}

// Gives each test a fresh timeline, so ids and maps do not carry over. Tracks, clips and effects
// that were accepted are not deleted by the tests; deleting the timeline ends their use. Objects
// meant to be refused are mostly placed on the stack, where the test keeps ownership.
class LibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    sdktest::ensureLogging();
    timeline_ = new TYXTimeline;
    // Borrowed from the timeline, so it must not be used after TearDown.
    editor_ = timeline_->editor();
    ASSERT_EQ(timeline_->setOutputSize(64, 48), 0);
  }
  void TearDown() override { delete timeline_; }

  // A sequence track added to the timeline (owned by the editor).
  TYXSequenceTrack* addSequenceTrack() {
    auto* track = new TYXSequenceTrack;
    track->setTimeline(timeline_);
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(timeline_->addTrack(track), 0);
    return track;
  }
  TYXOverlayTrack* addOverlayTrack(int32_t type) {
    auto* track = new TYXOverlayTrack;
    track->setTimeline(timeline_);
    // The type is set before addTrack, the call that hands the track to the library. Type 1 makes
    // an audio track and type 2 a canvas track.
    track->setType(type);
    EXPECT_EQ(timeline_->addTrack(track), 0);
    return track;
  }
  // An image clip showing for `length` ms.
  TYXClip* imageClip(int32_t length) {
    auto* clip = new TYXClip(timeline_);
    // Type 2 is a still picture. There is no render info because these tests edit a timeline
    // without drawing it. The clip is not on a track yet; the caller inserts it.
    clip->setPath(redPicture().c_str(), 2);
    clip->setInOut(0, length);
    return clip;
  }

  TYXTimeline* timeline_ = nullptr;
  TYXEditor* editor_ = nullptr;
};

}  // namespace

// Compares the two places that know a track: the editor's map from id to object, and the library's
// own record. A track must be in both after an accepted add and in neither after a delete.
TEST_F(LibraryTest, TracksAreMappedOnlyWhenTheLibraryTakesThem) {
  sdktest::LogCapture log;
  TYXSequenceTrack* track = addSequenceTrack();
  EXPECT_EQ(editor_->findTrack(track->getId()), track);
  mv_track_record record;
  ASSERT_EQ(mv_track_get(editor_->timelineHandle(), track->getId(), &record), 0);
  EXPECT_EQ(record.overlay, 0);
  EXPECT_EQ(record.audio, 0);
  EXPECT_EQ(record.level, 100);

  auto* audio = new TYXOverlayTrack;
  audio->setTimeline(timeline_);
  audio->setType(1);
  ASSERT_EQ(timeline_->addTrack(audio), 0);
  ASSERT_EQ(mv_track_get(editor_->timelineHandle(), audio->getId(), &record), 0);
  EXPECT_EQ(record.overlay, 1);
  EXPECT_EQ(record.audio, 1);

  // The same id again is refused by the library; the map keeps the first.
  EXPECT_EQ(timeline_->addTrack(track), -1000);
  EXPECT_TRUE(log.has("timeline add track["));
  EXPECT_EQ(timeline_->addTrack(nullptr), -1000);

  // The id is copied first, so nothing after deleteTrack reads the track object. The second delete
  // of the same id must fail, because the first one removed it.
  const int32_t id = audio->getId();
  EXPECT_EQ(timeline_->deleteTrack(id), 0);
  EXPECT_EQ(editor_->findTrack(id), nullptr);
  EXPECT_EQ(timeline_->deleteTrack(id), -1000);
  EXPECT_TRUE(log.has("timeline delete track error, err["));
}

TEST_F(LibraryTest, TrackVolumeAndLevelReachTheLibrary) {
  TYXSequenceTrack* track = addSequenceTrack();
  EXPECT_EQ(track->setVolume(0.25f), 0);
  EXPECT_EQ(track->setLibraryLevel(7), 0);
  mv_track_record record;
  // Reads the values back from the library, not from the track object, which shows that the
  // setters pass a change on at once for a track that was already added.
  ASSERT_EQ(mv_track_get(editor_->timelineHandle(), track->getId(), &record), 0);
  EXPECT_FLOAT_EQ(record.volume, 0.25f);
  EXPECT_EQ(record.level, 7);
  EXPECT_FLOAT_EQ(track->getVolume(), 0.25f);
  EXPECT_EQ(editor_->reapplyTrack(track->getId()), 0);
}

TEST_F(LibraryTest, AppendedClipsTakeTheNextIndexAndAreFoundByIndex) {
  ASSERT_FALSE(redPicture().empty());
  TYXSequenceTrack* track = addSequenceTrack();
  TYXClip* first = imageClip(1000);
  TYXClip* second = imageClip(500);
  ASSERT_EQ(track->appendClip(first), 0);
  ASSERT_EQ(track->appendClip(second), 0);
  EXPECT_EQ(first->getInsertIndex(), 0);
  EXPECT_EQ(second->getInsertIndex(), 1);
  EXPECT_EQ(first->getTrackId(), track->getId());
  EXPECT_EQ(track->clipIndex(second), 1);
  EXPECT_EQ(track->clipCount(), 2);
  EXPECT_EQ(editor_->findClip(static_cast<int32_t>(first->getId())), first);
  EXPECT_EQ(track->clipAt(1), second);
  // With two clips the valid indices are 0 and 1. Both the index one past the end and a negative
  // index give -1 instead of a clip id.
  const int32_t id = track->getId();
  EXPECT_EQ(editor_->clipIdAt(id, 0), static_cast<int32_t>(first->getId()));
  EXPECT_EQ(editor_->clipIdAt(id, 2), -1);
  EXPECT_EQ(editor_->clipIdAt(id, -1), -1);
  EXPECT_EQ(first->getDuration(), 1000);
  // The clips play one after the other, so 1000 + 500 = 1500. The editor, the timeline and the
  // track must agree on it.
  EXPECT_EQ(editor_->mv_trackDuration(id), 1500);
  EXPECT_EQ(timeline_->getDuration(), 1500);
  EXPECT_EQ(track->timelineDuration(), 1500);
}

TEST_F(LibraryTest, RefusedClipStaysWithTheCaller) {
  sdktest::LogCapture log;
  TYXSequenceTrack* track = addSequenceTrack();
  // On the stack on purpose: if the refused clip were still taken over, tearing down the timeline
  // would delete an object that did not come from new.
  TYXClip missing(timeline_);
  missing.setPath("/nonexistent/clip.mp4", 0);
  missing.setInOut(0, 1000);
  EXPECT_EQ(track->appendClip(&missing), -1000);
  EXPECT_TRUE(log.has("track insert clip error, err["));
  EXPECT_EQ(editor_->findClip(static_cast<int32_t>(missing.getId())), nullptr);
  // The index stays at -1, so a refused clip cannot be mistaken for the first one, which has index
  // 0.
  EXPECT_EQ(missing.getInsertIndex(), -1);
  EXPECT_EQ(track->appendClip(nullptr), -1000);
}

TEST_F(LibraryTest, OverlayClipIsPlacedAtTheTimeAsked) {
  TYXOverlayTrack* track = addOverlayTrack(0);
  TYXClip* clip = imageClip(800);
  // An overlay clip may start after a gap, here with nothing before 1500 ms, whereas appended
  // clips follow one another. The time is kept on the clip and in the library, and both are
  // checked.
  ASSERT_EQ(track->insertClipAtTime(clip, 1500), 0);
  EXPECT_EQ(clip->getInsertTime(), 1500);
  mv_clip_config config;
  ASSERT_EQ(mv_clip_get(editor_->timelineHandle(), static_cast<int32_t>(clip->getId()), &config), 0);
  EXPECT_EQ(config.timeline_start, 1500);
  EXPECT_EQ(editor_->mv_clipInsertStartTimeOnTrack(static_cast<int32_t>(clip->getId())), 1500);
  // Moving the clip has to change the clip's insert time and the library's start time together; if
  // one lagged behind, the next update could put the old time back.
  EXPECT_EQ(editor_->mv_trackEditClipInsertTime(track->getId(), static_cast<int32_t>(clip->getId()), 300), 0);
  EXPECT_EQ(clip->getInsertTime(), 300);
  ASSERT_EQ(mv_clip_get(editor_->timelineHandle(), static_cast<int32_t>(clip->getId()), &config), 0);
  EXPECT_EQ(config.timeline_start, 300);
  // An unknown clip gives -1 and not 0, since 0 is a valid start time.
  EXPECT_EQ(editor_->mv_clipInsertStartTimeOnTrack(12345), -1);
}

TEST_F(LibraryTest, OverlayTrackMovesAClipToATime) {
  TYXOverlayTrack* track = addOverlayTrack(0);
  TYXClip* clip = imageClip(1000);
  ASSERT_EQ(track->insertClipAtTime(clip, 100), 0);
  const int32_t id = static_cast<int32_t>(clip->getId());
  EXPECT_EQ(track->moveClipToTime(id, 700), 0);
  EXPECT_EQ(clip->getInsertTime(), 700);
  mv_clip_config config;
  ASSERT_EQ(mv_clip_get(editor_->timelineHandle(), id, &config), 0);
  EXPECT_EQ(config.timeline_start, 700);
  EXPECT_EQ(track->moveClipToTime(12345, 700), -1000);
  // This track was not given a timeline, so there is no editor to ask and the move has to fail
  // with an error code.
  TYXOverlayTrack detached;
  EXPECT_EQ(detached.moveClipToTime(id, 0), -1000);
}

TEST_F(LibraryTest, ClipOnACanvasTrackBecomesTheCanvasClip) {
  TYXOverlayTrack* canvasTrack = addOverlayTrack(2);
  // The level of 10000 comes with type 2; the test does not set it.
  EXPECT_EQ(canvasTrack->getLevel(), 10000);
  auto* canvas = new TYXClip(timeline_);
  // A clip of type 3 gets its source from the editor, so the path here does not have to name an
  // existing file.
  canvas->setPath("pip", 3);
  canvas->setInOut(0, 2000);
  ASSERT_EQ(canvasTrack->insertClipAtTime(canvas, 0), 0);
  // The track and the editor each answer for the canvas clip, so both have to be set by the
  // insert.
  EXPECT_EQ(canvasTrack->canvasClip(), canvas);
  EXPECT_EQ(editor_->canvasClip(), canvas);
  // Removing the clip leaves no dangling canvas behind.
  ASSERT_EQ(canvasTrack->deleteClipById(static_cast<int32_t>(canvas->getId())), 0);
  EXPECT_EQ(editor_->canvasClip(), nullptr);
}

// Follows three clips of 1000 ms. After the move the order a, b, c becomes b, c, a; deleting index
// 0 then removes b, deleting by id removes a, and c is left. After each deletion the editor's map
// must have lost the same clip as the library.
TEST_F(LibraryTest, ClipUpdatesAndDeletionsKeepTheMapInStep) {
  sdktest::LogCapture log;
  TYXSequenceTrack* track = addSequenceTrack();
  TYXClip* a = imageClip(1000);
  TYXClip* b = imageClip(1000);
  TYXClip* c = imageClip(1000);
  ASSERT_EQ(track->appendClip(a), 0);
  ASSERT_EQ(track->appendClip(b), 0);
  ASSERT_EQ(track->appendClip(c), 0);
  // The new range is set on the clip and then passed on with updateClip. The track grows to 1000 +
  // 2500 + 1000 = 4500.
  b->setInOut(0, 2500);
  EXPECT_EQ(track->updateClip(b), 0);
  EXPECT_EQ(editor_->mv_trackDuration(track->getId()), 4500);
  EXPECT_EQ(track->moveClip(0, 2), 0);
  EXPECT_EQ(track->clipAt(2), a);
  // Ids are copied while the clips still exist, because the lookups after the deletions need them.
  const int32_t bId = static_cast<int32_t>(b->getId());
  EXPECT_EQ(track->deleteClipAt(0), 0);
  EXPECT_EQ(editor_->findClip(bId), nullptr);
  const int32_t aId = static_cast<int32_t>(a->getId());
  EXPECT_EQ(track->deleteClipById(aId), 0);
  EXPECT_EQ(editor_->findClip(aId), nullptr);
  EXPECT_EQ(track->clipCount(), 1);
  EXPECT_EQ(track->deleteClipById(aId), -1000);
  EXPECT_TRUE(log.has("track delete clip error, err["));
  EXPECT_EQ(track->deleteClipAt(5), -1000);
  // A removed clip has a duration of 0, and the id is logged so that the failed lookup can be
  // traced.
  EXPECT_EQ(editor_->mv_clipDuration(aId), 0);
  EXPECT_TRUE(log.has("clipId[" + std::to_string(aId) + "]"));
}

TEST_F(LibraryTest, ContentDurationLeavesOutATrailingBlackFiller) {
  // A filler is recognised by its url being equal to this one, not by its pixels: the clips below
  // all show the same red picture. The url has to be set before it is copied to the clips.
  setBlackPictureUrl("https://static.tyx.example/black-for-test.png");
  TYXSequenceTrack* onlyBlack = addSequenceTrack();
  TYXClip* filler = imageClip(1000);
  filler->setUrl(blackPictureUrl().c_str());
  ASSERT_EQ(onlyBlack->appendClip(filler), 0);
  // The filler is the last clip and also the first, so nothing remains.
  EXPECT_EQ(onlyBlack->contentDuration(), 0);

  TYXSequenceTrack* main = addSequenceTrack();
  TYXClip* picture = imageClip(2000);
  TYXClip* tail = imageClip(700);
  tail->setUrl(blackPictureUrl().c_str());
  ASSERT_EQ(main->appendClip(picture), 0);
  ASSERT_EQ(main->appendClip(tail), 0);
  // The track holds 2000 + 700 ms, and the trailing 700 ms filler is left out.
  EXPECT_EQ(main->contentDuration(), 2000);
  TYXSequenceTrack* empty = addSequenceTrack();
  EXPECT_EQ(empty->contentDuration(), 0);
}

TEST_F(LibraryTest, MixEffectGoesOnTracksOnly) {
  sdktest::LogCapture log;
  TYXSequenceTrack* track = addSequenceTrack();
  TYXClip* clip = imageClip(1000);
  ASSERT_EQ(track->appendClip(clip), 0);
  // One effect object is offered to a clip, then to the timeline, then to a track. The first two
  // refuse it without taking ownership, which is why the same pointer can still be handed to the
  // track.
  auto* mix = new TYXEffect(timeline_, "mix");
  mix->setKind(2);
  const int32_t id = static_cast<int32_t>(mix->getId());
  EXPECT_EQ(clip->addEffect(mix), -1000);
  EXPECT_TRUE(log.has("mix effect should add to track"));
  // A refused effect must not be in the map, or a later lookup would return an object the editor
  // does not own.
  EXPECT_EQ(editor_->findEffect(id), nullptr);
  EXPECT_EQ(timeline_->addEffect(mix), -1000);
  EXPECT_EQ(track->addEffect(mix), 0);
  EXPECT_EQ(editor_->findEffect(id), mix);
  EXPECT_EQ(track->updateEffect(mix), 0);
  EXPECT_EQ(track->deleteEffect(id), 0);
  EXPECT_EQ(editor_->findEffect(id), nullptr);
}

TEST_F(LibraryTest, EffectsOfEachLevelAreMappedOnSuccessOnly) {
  sdktest::LogCapture log;
  TYXSequenceTrack* track = addSequenceTrack();
  TYXClip* clip = imageClip(1000);
  ASSERT_EQ(track->appendClip(clip), 0);

  auto* onClip = new TYXEffect(timeline_, "blur");
  onClip->setTimeRange(0, 500);
  ASSERT_EQ(clip->addEffect(onClip), 0);
  EXPECT_EQ(editor_->findEffect(static_cast<int32_t>(onClip->getId())), onClip);
  EXPECT_EQ(clip->editEffect(onClip), 0);

  auto* onTimeline = new TYXEffect(timeline_, "layer_adjust");
  ASSERT_EQ(timeline_->addEffect(onTimeline), 0);
  EXPECT_EQ(timeline_->updateEffect(onTimeline), 0);

  auto* fade = new TYXEffect(timeline_, "audio_fade");
  fade->setKind(1);
  auto* params = new TYXEffectParams;
  // Two values are not clean numbers: " -3x" has a leading space and a trailing letter, and "abc"
  // has no digits. The effect must still be accepted, so such text must not make addEffect fail.
  params->setParam("gainMax", "80");
  params->setParam("gainMin", " -3x");
  params->setParam("transferType", "1");
  params->setParam("curveType", "abc");
  fade->addParams(params);
  EXPECT_TRUE(editor_->isAudioEnvelope(fade));
  ASSERT_EQ(track->addEffect(fade), 0);

  // A clip the library does not know: refused and left to the caller.
  TYXEffect stray(timeline_, "blur");
  EXPECT_EQ(editor_->mv_clipAddEffect(track->getId(), 999, &stray), -1000);
  EXPECT_TRUE(log.has("clip add effect error, err["));
  EXPECT_EQ(editor_->findEffect(static_cast<int32_t>(stray.getId())), nullptr);

  // The id is taken before the delete and used again further down, where the timeline must refuse
  // to delete an effect that is already gone.
  const int32_t clipEffect = static_cast<int32_t>(onClip->getId());
  EXPECT_EQ(clip->deleteEffect(clipEffect), 0);
  EXPECT_EQ(editor_->findEffect(clipEffect), nullptr);
  EXPECT_EQ(timeline_->deleteEffect(static_cast<int32_t>(onTimeline->getId())), 0);
  EXPECT_EQ(timeline_->deleteEffect(clipEffect), -1000);
  EXPECT_TRUE(log.has("timeline delete effect error, err["));
}

TEST_F(LibraryTest, TransitionsAreRecordedInTheTrackTheEditorAndTheLibrary) {
  sdktest::LogCapture log;
  TYXSequenceTrack* track = addSequenceTrack();
  ASSERT_EQ(track->appendClip(imageClip(10000)), 0);
  ASSERT_EQ(track->appendClip(imageClip(10000)), 0);
  // Index 1 is the join between the first and the second clip. The arguments are the index, the
  // duration, the type and an extra value.
  ASSERT_EQ(track->addVideoTransition(1, 1000, 12, 0), 0);
  // This is the live record and not a copy: the editor must return the same pointer, and the
  // update further down is seen through it.
  TYXTransition* record = track->findTransition(1);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->type, 12);
  EXPECT_EQ(record->trackId, track->getId());
  EXPECT_EQ(editor_->findTransition(record->transitionId), record);
  mv_transition_record stored;
  ASSERT_EQ(mv_transition_get(editor_->timelineHandle(), record->transitionId, &stored), 0);
  EXPECT_EQ(stored.duration, 1000);
  EXPECT_EQ(stored.clip_index, 1);
  // During a transition both clips play at once, so the timeline shrinks by its length: 10000 +
  // 10000 - 1000 = 19000.
  EXPECT_EQ(timeline_->getDuration(), 19000);

  // There is no transition at index 3. Updating must fail and must not create one.
  EXPECT_EQ(track->updateVideoTransition(3, 500, 1, 0), -1000);
  EXPECT_TRUE(log.has("[Editor] updateVideoTransition: error, transiton not exist, clipIndex[3]"));
  EXPECT_EQ(track->updateVideoTransition(1, 600, 4, 9), 0);
  EXPECT_EQ(record->type, 4);
  EXPECT_EQ(record->extra, 9);
  ASSERT_EQ(mv_transition_get(editor_->timelineHandle(), record->transitionId, &stored), 0);
  EXPECT_EQ(stored.duration, 600);

  // Copied first because the record must not be read once the transition is deleted, while the
  // lookups below still need its id.
  const int32_t transitionId = record->transitionId;
  EXPECT_EQ(track->deleteVideoTransition(1), 0);
  EXPECT_EQ(track->findTransition(1), nullptr);
  EXPECT_EQ(editor_->findTransition(transitionId), nullptr);
  // A result other than 0 means that the library no longer knows the transition.
  EXPECT_NE(mv_transition_get(editor_->timelineHandle(), transitionId, &stored), 0);
  EXPECT_EQ(track->deleteVideoTransition(1), -1000);
  EXPECT_TRUE(log.has("[Editor] deleteVideoTransition: error, transiton not exist, clipIndex[1]"));
}

TEST_F(LibraryTest, RefusedTransitionStaysOutOfTheEditorMap) {
  TYXSequenceTrack* track = addSequenceTrack();
  ASSERT_EQ(track->appendClip(imageClip(1000)), 0);
  // Index 5 joins no clips.
  EXPECT_EQ(track->addVideoTransition(5, 500, 1, 0), -1000);
  // The track keeps its own record even though the library refused the transition; the editor's
  // map does not get it. Code that walks the track's transitions therefore cannot assume that the
  // library knows each of them.
  ASSERT_NE(track->findTransition(5), nullptr);
  EXPECT_EQ(editor_->findTransition(track->findTransition(5)->transitionId), nullptr);
}

TEST_F(LibraryTest, ClipPositionMovesRangesPastATransition) {
  TYXSequenceTrack* track = addSequenceTrack();
  ASSERT_EQ(track->appendClip(imageClip(10000)), 0);
  ASSERT_EQ(track->appendClip(imageClip(10000)), 0);
  ASSERT_EQ(track->addVideoTransition(1, 1000, 1, 0), 0);
  struct Case {
    int32_t start, end, wantStart, wantEnd;
  };
  // The transition pulls later content forward by its 1000 ms, so a range that starts after it
  // moves by that much: 12000..15000 becomes 11000..14000. In the last case the end becomes 20000,
  // beyond the timeline's 19000, so the result is not clamped.
  const Case cases[] = {
      {12000, 15000, 11000, 14000},  // inside the second clip
      {5000, 6000, 5000, 6000},      // no transition before it
      {0, 3000, 0, 3000},            // start 0 is never moved
      {19500, 21000, 18500, 20000},  // at or after the timeline's end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    // clipPosition changes both values in place, so it is given copies of the table's entries.
    int32_t start = c.start;
    int32_t end = c.end;
    track->clipPosition(nullptr, &start, &end);
    EXPECT_EQ(start, c.wantStart);
    EXPECT_EQ(end, c.wantEnd);
  }
  // Without clips there is no transition to account for, and the start stays as it was.
  TYXSequenceTrack* empty = addSequenceTrack();
  int32_t start = 4000;
  int32_t end = 5000;
  empty->clipPosition(nullptr, &start, &end);
  EXPECT_EQ(start, 4000);
}

TEST_F(LibraryTest, ClipTextAccessByClipId) {
  TYXOverlayTrack* track = addOverlayTrack(0);
  TYXClip* clip = imageClip(3000);
  // Replaces the 0..3000 range from imageClip. A start other than 0 lets the check on clipInOut
  // further down tell a real value from a default.
  clip->setInOut(100, 2100);
  ASSERT_EQ(track->insertClipAtTime(clip, 0), 0);
  int32_t textId = 0;
  // The library side picks the text's id and returns it through the pointer; the calls that follow
  // need it to address this text.
  ASSERT_EQ(clip->addTextDocument("{\"t1\":\"hi\"}", &textId), 0);
  ASSERT_EQ(clip->updateTextDocumentTime(textId, 10, 900), 0);
  const int32_t id = static_cast<int32_t>(clip->getId());
  {
    // The lock is held while the text maps are read. The inner braces release it before
    // setClipTextExtra below works on the same clip.
    auto lock = editor_->lockClipTexts(id);
    EXPECT_TRUE(lock.owns_lock());
    EXPECT_EQ(editor_->clipTextTimes(id).at(static_cast<uint32_t>(textId)).out, 900);
    EXPECT_EQ(editor_->clipTextDocuments(id).at(textId), "{\"t1\":\"hi\"}");
  }
  int32_t in = -1;
  int32_t out = -1;
  EXPECT_EQ(editor_->clipInOut(id, &in, &out), 0);
  EXPECT_EQ(in, 100);
  EXPECT_EQ(out, 2100);
  EXPECT_EQ(editor_->setClipTextExtra(id, textId, 5), 0);
  // For an unknown clip the returned lock owns no mutex, so callers have to test owns_lock()
  // before relying on it. The times come back empty, and clipInOut reports -998 where other calls
  // use -1000.
  EXPECT_FALSE(editor_->lockClipTexts(4242).owns_lock());
  EXPECT_TRUE(editor_->clipTextTimes(4242).empty());
  EXPECT_EQ(editor_->clipInOut(4242, &in, &out), -998);
}

// ---- clip configuration -------------------------------------------------------

TEST_F(LibraryTest, ClipConfigurationFromTheClip) {
  struct Case {
    const char* name;
    int32_t type, in, out, loopMode, loopLength;
    const char* path;
    int32_t kind;
    int64_t length, wantIn, wantOut;
  };
  // A still keeps its length of 4000 - 1000 = 3000, but its in and out become 0, as it has no
  // positions to seek to. A looping clip takes the loop length, 7000, instead of 900 - 200 = 700,
  // and keeps its range. Type 7 is treated as a video, and a null path becomes an empty string.
  const Case cases[] = {
      {"image", 2, 1000, 4000, 0, 0, "/p.png", MV_SOURCE_IMAGE, 3000, 0, 0},
      {"video", 0, 1000, 4000, 0, 0, "/v.mp4", MV_SOURCE_VIDEO, 3000, 1000, 4000},
      {"loop", 0, 200, 900, 1, 7000, "/v.mp4", MV_SOURCE_VIDEO, 7000, 200, 900},
      {"audio", 1, 0, 500, 0, 0, "/a.m4a", MV_SOURCE_AUDIO, 500, 0, 500},
      {"type 4", 4, 0, 10, 0, 0, "/x", MV_SOURCE_OTHER, 10, 0, 10},
      {"type 7", 7, 0, 10, 0, 0, "/x", MV_SOURCE_VIDEO, 10, 0, 10},
      {"no path", 0, 0, 10, 0, 0, nullptr, MV_SOURCE_VIDEO, 10, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TYXClip clip(timeline_);
    clip.setPath(c.path, c.type);
    clip.setInOut(c.in, c.out);
    clip.setLoop(c.loopMode, c.loopLength);
    clip.setVolume(55);
    clip.setSpeed(1.5f);
    clip.setKeepTone(1);
    clip.setVoiceChange(3);
    clip.setInsertTime(250);
    mv_clip_config config;
    // A wrong id is put in beforehand, so the check below proves that it is overwritten with the
    // clip's own.
    config.clip_id = 77;
    EXPECT_EQ(editor_->mv_setClipParams(&config, 9, &clip), &config);
    EXPECT_EQ(config.track_id, 9);
    EXPECT_EQ(config.clip_id, static_cast<int32_t>(clip.getId()));
    EXPECT_EQ(config.source_kind, c.kind);
    EXPECT_EQ(config.length, c.length);
    EXPECT_EQ(config.in, c.wantIn);
    EXPECT_EQ(config.out, c.wantOut);
    EXPECT_EQ(config.loop_mode, c.loopMode);
    // A null path cannot be compared with a string, so the expected value is the empty string.
    EXPECT_EQ(config.path, c.path ? c.path : "");
    EXPECT_EQ(config.url, "");
    EXPECT_EQ(config.insert_time, 250);
    EXPECT_EQ(config.volume, 55);
    EXPECT_FLOAT_EQ(config.speed, 1.5f);
    EXPECT_EQ(config.keep_tone, 1);
    EXPECT_EQ(config.voice_change, 3);
    // Plain files need no source of their own, so the text field and the context stay empty, in
    // contrast to types 3 and 5 in the next test.
    EXPECT_EQ(config.chars[0], '\0');
    EXPECT_EQ(config.source_context, nullptr);
    EXPECT_EQ(config.reserved_1496, 5);
  }
}

TEST_F(LibraryTest, CanvasAndVirtualSourcesAreCompletedByTheLibrary) {
  sdktest::LogCapture log;
  // For these two types the source kind has the same number as the clip type. The editor attaches
  // a context and writes the clip's id as text, which ties the source to the clip it belongs to.
  for (int32_t type : {3, 5}) {
    SCOPED_TRACE(type);
    TYXClip clip(timeline_);
    clip.setPath("canvas", type);
    clip.setInOut(0, 1000);
    mv_clip_config config;
    editor_->mv_setClipParams(&config, 1, &clip);
    EXPECT_EQ(config.source_kind, type);
    EXPECT_NE(config.source_context, nullptr);
    EXPECT_EQ(std::string(config.chars), std::to_string(clip.getId()));
  }
  // One line for each of the two types.
  EXPECT_EQ(log.count("[Editor] mv_setClipParams: set clip source callBack. clip="), 2);
}

// ---- media file information -----------------------------------------------------

TEST(FileInfo, VideoSizeFollowsTheRotation) {
  sdktest::ensureLogging();
  struct Case {
    const char* name;
    const char* rotate;
    int32_t width, height;
  };
  // The stored picture is 96x64 in all four files. A quarter turn, 90 or 270 degrees, swaps the
  // reported width and height; 0 and 180 leave them as they are.
  const Case cases[] = {
      {"rot0.mp4", "0", 96, 64}, {"rot90.mp4", "90", 64, 96}, {"rot180.mp4", "180", 96, 64},
      {"rot270.mp4", "270", 64, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Encoded without rotation and used as input for the tagged copy, so the four files differ in
    // the tag and not in their pixels.
    const std::string plain = sdktest::makeMedia(
        "plain.mp4", {"-f", "lavfi", "-i", "testsrc=s=96x64:r=25:d=1", "-c:v", "libx264", "-preset", "ultrafast",
                      "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(plain.empty());
    // The rotation tag becomes a display matrix only on a stream copy.
    const std::string path = sdktest::makeMedia(
        c.name, {"-i", plain, "-c", "copy", "-metadata:s:v:0", std::string("rotate=") + c.rotate});
    ASSERT_FALSE(path.empty());
    // The result is allocated for the caller, who has to delete it.
    TYXFileInfo* info = getFileInfo(path.c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->hasVideo);
    EXPECT_EQ(info->width, c.width);
    EXPECT_EQ(info->height, c.height);
    // In milliseconds. The tolerance of 80 is two frames at 25 frames a second.
    EXPECT_NEAR(info->duration, 1000, 80);
    EXPECT_EQ(info->frameRate, 25);
    EXPECT_EQ(info->kindFlag, 0);
    delete info;
  }
}

TEST(FileInfo, AudioOnlyFileHasNoVideo) {
  sdktest::ensureLogging();
  const std::string path = sdktest::makeMedia(
      "tone.m4a", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1.5", "-c:a", "aac", "-b:a", "96k"});
  ASSERT_FALSE(path.empty());
  TYXFileInfo* info = getFileInfo(path.c_str());
  ASSERT_NE(info, nullptr);
  EXPECT_FALSE(info->hasVideo);
  // AAC stores sound in blocks of fixed size, so the file can be a little longer than the 1.5 s
  // asked for.
  EXPECT_NEAR(info->duration, 1500, 100);
  EXPECT_GT(info->audioBitrate, 0);
  // The flag is 1 for a file with sound alone and 0 for the videos above.
  EXPECT_EQ(info->kindFlag, 1);
  delete info;
}

TEST(FileInfo, UnreadablePathGivesNullAndOneLine) {
  sdktest::LogCapture log;
  EXPECT_EQ(getFileInfo("/nonexistent/file.mp4"), nullptr);
  // Counted before the call with a null path, so the count covers the unreadable file alone.
  EXPECT_EQ(log.count("[API] getFileInfo: error, ret["), 1);
  EXPECT_TRUE(log.has("path[/nonexistent/file.mp4]"));
  // A null path gives the same null result as a file that cannot be opened, so callers have one
  // failure value to check.
  EXPECT_EQ(getFileInfo(nullptr), nullptr);
}
