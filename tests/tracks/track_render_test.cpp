// The track renderer: the drawing path by track type, group tracks,
// transition progress and filter reuse, caption entrance and exit timing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "module/render/filters/transition/tyx_transition_filter.h"
#include "module/render/filters/tyx_base_motion.h"
#include "module/render/filters/tyx_group_filter.h"
#include "module/render/tyx_track_render.h"
#include "render_test_util.h"
#include "tracks_fixture.h"

namespace tracks_test {
namespace {

class TrackRenderTest : public TracksTest {
 protected:
  void SetUp() override {
    TracksTest::SetUp();
    // The renderer is made after the fixture's editor and destroyed before it. It is told its size
    // here, since these tests call it directly and not through the frame driver.
    renderer_.reset(new TYXTrackRender(editor_));
    renderer_->setOutputSize(kWidth, kHeight);
  }
  void TearDown() override {
    renderer_.reset();
    TracksTest::TearDown();
  }
  // A clip at the start of overlay `track` (editor-owned) of source `type`.
  TYXClip* addClip(TYXTrack* track, int32_t type) {
    auto* clip = new TYXClip(timeline_);
    clip->setPath((std::string(TYX_FIXTURES_DIR) + "/render/rgb_5x3.png").c_str(), type);
    clip->setInOut(0, 4000);
    EXPECT_EQ(track->insertClipAtTime(clip, 0), 0);
    return clip;
  }
  // A placement layer (id below 1) of the clip, clip-owned, motion code 10001.
  TYXRenderInfo* addLayer(TYXClip* clip, int32_t id, GLuint texture) {
    // A texture of 0 gives the layer no picture of its own, so it shows the one from the track's
    // frame. The clip owns the layer; the returned pointer is for adjusting it while the clip
    // lives.
    auto* info = new TYXRenderInfo();
    info->m_id = id;
    info->motionType = 10001;
    info->m_textureId = static_cast<int32_t>(texture);
    info->changed = 1;
    EXPECT_EQ(clip->setRenderInfo(info), 0);
    return info;
  }
  std::unique_ptr<TYXTrackRender> renderer_;
};

TEST_F(TrackRenderTest, TransitionProgressIsClampedAndNeverNaN) {
  struct Case {
    int32_t time, start, end;
    float progress;
  };
  // Inside the span the value is the elapsed share: (1250 - 1000) / 1000 = 0.25. When start and
  // end are equal the division would be 0 / 0 at 1000, so the result becomes a step: 0 before that
  // time and 1 from it on.
  const Case cases[] = {{1250, 1000, 2000, 0.25f}, {800, 1000, 2000, 0.0f},
                        {2300, 1000, 2000, 1.0f},  {1000, 1000, 1000, 1.0f},
                        {1001, 1000, 1000, 1.0f},  {999, 1000, 1000, 0.0f}};
  for (const Case& c : cases) {
    const float p = TYXTrackRender::transitionProgress(c.time, c.start, c.end);
    EXPECT_FALSE(std::isnan(p));
    EXPECT_FLOAT_EQ(p, c.progress) << c.time << " in " << c.start << ".." << c.end;
  }
}

TEST_F(TrackRenderTest, TransitionFilterIsRebuiltOnlyForANewType) {
  // No pictures are needed, because the test looks only at which filter the renderer holds
  // afterwards.
  std::unique_ptr<TYXClipFrame> partner = clipFrame(nullptr);
  partner->transStart = 0;
  partner->transEnd = 1000;
  struct Step {
    int32_t type;
    bool rebuilt;
  };
  // The repeated types, 12 and 75, must keep the filter; each change to another type needs a new
  // one.
  const Step steps[] = {{12, true}, {12, false}, {3, true}, {75, true}, {75, false}};
  TYXTransitionFilter* previous = nullptr;
  for (const Step& step : steps) {
    partner->transName = step.type;
    renderer_->processTransition(0, 0, partner.get(), 500);
    TYXTransitionFilter* now = renderer_->transitionFilter();
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->isBuiltFor(step.type));
    // Only the reuse is checked by address. A rebuilt filter may be given the memory of the one
    // just freed, so an equal address would prove nothing there; isBuiltFor covers that case.
    if (!step.rebuilt) {
      EXPECT_EQ(now, previous) << step.type;
    }
    previous = now;
  }
}

TEST_F(TrackRenderTest, PathByTrackType) {
  // Neither a type 4 track nor a type 2 track without its canvas clip has anything to show. They
  // return kTYXNothingToDraw, which is distinct from the 0 returned for a track that cannot be
  // found.
  TYXTrack* subtitle = addTrack<TYXOverlayTrack>(4);
  TYXTrack* canvasWithoutClip = addTrack<TYXOverlayTrack>(2);
  TYXTrack* normal = addTrack();
  std::unique_ptr<TYXTrackFrame> frame = trackFrame(subtitle, 100, clipFrame(nullptr));
  EXPECT_EQ(renderer_->processFrame(frame.get(), 0, 0), kTYXNothingToDraw);
  frame = trackFrame(canvasWithoutClip, 100, clipFrame(nullptr));
  EXPECT_EQ(renderer_->processFrame(frame.get(), 0, 0), kTYXNothingToDraw);
  render_test::LogCapture log;
  frame = trackFrame(nullptr, 100, clipFrame(nullptr));
  // The third argument is the track's position in the frame and serves to identify it in the log.
  EXPECT_EQ(renderer_->processFrame(frame.get(), 0, 3), 0u);
  EXPECT_TRUE(log.contains("trackId:9999 index:3"));
  frame = trackFrame(normal, 100, clipFrame(solidPicture({0, 0, 255, 255})));
  const GLuint texture = renderer_->processFrame(frame.get(), 0, 0);
  // Both special results have to be ruled out before the value may be read as a texture.
  ASSERT_GT(texture, 0u);
  ASSERT_NE(texture, kTYXNothingToDraw);
  EXPECT_PICTURE_NEAR(render_test::readTexture(texture, kWidth, kHeight),
                      halves({0, 0, 255, 255}, {0, 0, 255, 255}));
}

// A layer track: the first layer shows the frame's picture (B, G, R, A
// order), the second its
// own texture in the right half, laid over it premultiplied.
TEST_F(TrackRenderTest, LayerTrackCompositesItsLayers) {
  TYXTrack* track = addTrack<TYXOverlayTrack>(3);
  TYXClip* clip = addClip(track, 2);
  TYXRenderInfo* base = addLayer(clip, 0, 0);
  // The blue is already multiplied by its alpha of 128. Laid over opaque red it leaves 255 * (1 -
  // 128 / 255) = 127 of the red and adds 128 blue, as expected in the right half below.
  TYXTextureHolder* half = solidPicture({0, 0, 128, 128});
  // The layer stores only the texture's number, so the holder remains with the test and must live
  // until the last frame has been drawn.
  TYXRenderInfo* over = addLayer(clip, -1, half->textures[0]);
  // Centre 0.75 and width 0.5 cover the right half; the vertical values stay at their defaults.
  over->renderRect[0] = 0.75f;
  over->renderRect[2] = 0.5f;
  std::unique_ptr<TYXClipFrame> cf = clipFrame(solidPicture({255, 0, 0, 255}, 2, 2, 1));
  cf->clipId = static_cast<int32_t>(clip->getId());
  std::unique_ptr<TYXTrackFrame> frame = trackFrame(track, 100, std::move(cf));
  const GLuint texture = renderer_->processFrame(frame.get(), 0, 0);
  ASSERT_GT(texture, 0u);
  ASSERT_NE(texture, kTYXNothingToDraw);
  EXPECT_PICTURE_NEAR(render_test::readTexture(texture, kWidth, kHeight),
                      halves({255, 0, 0, 255}, {127, 0, 128, 255}));
  EXPECT_EQ(base->textureHolder.get(), nullptr) << "the layer only borrowed the frame's picture";
  // The next frame's picture replaces it, though the layer is unchanged; the
  // earlier frame is gone by then, as the producer releases it.
  std::unique_ptr<TYXClipFrame> next = clipFrame(solidPicture({0, 255, 0, 255}, 2, 2, 1));
  next->clipId = static_cast<int32_t>(clip->getId());
  frame = trackFrame(track, 100, std::move(next));
  const GLuint second = renderer_->processFrame(frame.get(), 40, 0);
  ASSERT_GT(second, 0u);
  EXPECT_PICTURE_NEAR(render_test::readTexture(second, kWidth, kHeight),
                      halves({0, 255, 0, 255}, {0, 127, 128, 255}));
  ASSERT_NE(renderer_->groupFilter(), nullptr);
  // Two hosts after two frames: each layer keeps its own, and the second frame adds none.
  EXPECT_EQ(renderer_->groupFilter()->hosts().size(), 2u);
  half->release();
  delete half;
}

TEST_F(TrackRenderTest, GroupWithoutDrawableLayerAddsNothing) {
  TYXTrack* track = addTrack<TYXOverlayTrack>(3);
  TYXClip* clip = addClip(track, 2);
  TYXRenderInfo* caption = addLayer(clip, 0, 0);
  caption->motionType = 500;  // a caption layer without its picture is refused
  std::unique_ptr<TYXClipFrame> cf = clipFrame(nullptr);
  cf->clipId = static_cast<int32_t>(clip->getId());
  // The reference is there to show that the clip's effects are skipped. Had the group yielded a
  // picture, an effect stack would have been made for it.
  cf->effectRefs.push_back(TYXEffectRef{12345, 0, 4000});
  std::unique_ptr<TYXTrackFrame> frame = trackFrame(track, 100, std::move(cf));
  EXPECT_EQ(renderer_->processFrame(frame.get(), 0, 0), kTYXNothingToDraw);
  EXPECT_EQ(renderer_->clipFilterStack(), nullptr) << "no picture reached the clip's effects";
  // A clip with no layers at all draws nothing either.
  TYXClip* empty = addClip(track, 2);
  // The same track frame is pointed at another clip, so only the missing layers differ from the
  // call before.
  frame->clipFrame->clipId = static_cast<int32_t>(empty->getId());
  EXPECT_EQ(renderer_->processFrame(frame.get(), 0, 0), kTYXNothingToDraw);
}

// A canvas track whose canvas clip is a caption source draws the frame's
// text layers, each with its current entrance or exit motion (codes that no
// controller animates, so the layer shows still and opaque).
TEST_F(TrackRenderTest, CanvasTrackDrawsTheFrameTextsWithTheirMotions) {
  auto* track = addTrack<TYXOverlayTrack>(2);
  // The test owns the canvas clip and the track merely points to it, so it must outlive the calls
  // below.
  std::unique_ptr<TYXClip> canvas(new TYXClip(timeline_));
  canvas->setPath("#canvas", 3);
  track->setCanvasClip(canvas.get());
  TYXTextureHolder* blue = solidPicture({0, 0, 255, 255});
  auto* text = new TYXRenderInfo();
  text->m_id = 7;
  text->m_textureId = static_cast<int32_t>(blue->textures[0]);
  text->renderRect[0] = 0.75f;
  text->renderRect[2] = 0.5f;
  // The first value switches the timing on, followed by the entrance and the exit motion. m_times
  // holds begin, end and the lengths of entrance and exit, and m_motionTimes receives the times of
  // the current motion.
  text->m_motionTypes.reset(new int32_t[3]{1, 901, 902});
  text->m_times.reset(new int32_t[4]{0, 2000, 500, 500});
  text->m_motionTimes.reset(new int32_t[4]{0, 0, 0, 0});
  text->wordIndices.reset(new int32_t[3]{1, 1, 0});
  text->wordRects.reset(new float[4]{0, 0, 1, 1});
  canvas->pushFrameText(text);
  std::unique_ptr<TYXTrackFrame> frame = trackFrame(track, 10000, clipFrame(nullptr));
  // At 250 the entrance, which lasts until 0 + 500, is still running, so the host has motion 901.
  // At 1000 it is over and 902 takes its place.
  const GLuint entering = renderer_->processFrame(frame.get(), 250, 0);
  ASSERT_GT(entering, 0u);
  ASSERT_NE(entering, kTYXNothingToDraw);
  EXPECT_PICTURE_NEAR(render_test::readTexture(entering, kWidth, kHeight),
                      halves({0, 0, 0, 0}, {0, 0, 255, 255}));
  ASSERT_EQ(renderer_->groupFilter()->hosts().size(), 1u);
  EXPECT_EQ(renderer_->groupFilter()->hosts()[0]->motionType(), 901);
  EXPECT_GT(renderer_->processFrame(frame.get(), 1000, 0), 0u);
  EXPECT_EQ(renderer_->groupFilter()->hosts()[0]->motionType(), 902);
  // This empties the canvas clip's list without deleting the layer, which is why the test deletes
  // it below.
  canvas->releaseFrameTexts();
  EXPECT_EQ(renderer_->processFrame(frame.get(), 1040, 0), kTYXNothingToDraw);
  delete text;
  blue->release();
  delete blue;
}

TEST_F(TrackRenderTest, CaptionLayersTakeTheirEntranceThenTheirExit) {
  TYXRenderInfo layer;
  layer.m_id = 3;
  layer.motionType = 77;
  layer.m_motionTypes.reset(new int32_t[3]{1, 1011, 1012});
  layer.m_times.reset(new int32_t[4]{1000, 3000, 500, 400});
  layer.m_motionTimes.reset(new int32_t[4]{0, 0, 0, 0});
  struct Case {
    int32_t time, type, duration, begin, end;
  };
  // The entrance runs from 1000 to 1000 + 500, both ends included, and the exit takes over at 1501
  // and stays even after the end. The row at 900 has to come first: all rows share one layer, and
  // its own type 77 is lost once a motion has been written to it.
  const Case cases[] = {{900, 77, 0, 0, 0},
                        {1000, 1011, 500, 1000, 1500},
                        {1500, 1011, 500, 1000, 1500},
                        {1501, 1012, 400, 1500, 3000},
                        {3000, 1012, 400, 1500, 3000},
                        {3100, 1012, 400, 1500, 3000}};
  for (const Case& c : cases) {
    renderer_->calSubtitleInfo({&layer}, c.time);
    EXPECT_EQ(layer.motionType, c.type) << c.time;
    // The three times are the length of the motion followed by the begin and end of its span. For
    // the exit the span starts where the entrance ended, at 1500, and not 400 before the end.
    EXPECT_EQ(layer.m_motionTimes[0], c.duration) << c.time;
    EXPECT_EQ(layer.m_motionTimes[1], c.begin) << c.time;
    EXPECT_EQ(layer.m_motionTimes[2], c.end) << c.time;
  }
  layer.m_motionTypes[0] = 0;  // not timed: nothing changes
  renderer_->calSubtitleInfo({&layer}, 1200);
  EXPECT_EQ(layer.motionType, 1012);
  TYXRenderInfo missing;
  render_test::LogCapture log;
  // A null entry and a layer without motion types are each logged and skipped, so one bad layer
  // does not stop the others in the list.
  renderer_->calSubtitleInfo({nullptr, &missing}, 1200);
  EXPECT_TRUE(log.contains("=========calSubtitleInfo======renderinfo==nullptr"));
  EXPECT_TRUE(log.contains("=========calSubtitleInfo======m_motionTypes==nullptr"));
}

TEST_F(TrackRenderTest, TrackEffectsWithoutReferencesPassThePicture) {
  TYXTrackFrame frame;
  // 42 is no real texture. Getting it back unchanged shows that nothing was drawn, and no effect
  // stack is created for a frame without references.
  EXPECT_EQ(renderer_->processTrackEffects(42u, &frame, 0), 42u);
  EXPECT_EQ(renderer_->trackFilterStack(), nullptr);
}

}  // namespace
}  // namespace tracks_test
