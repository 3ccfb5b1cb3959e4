// The frame driver: tracks sorted by level and id, transitions and blend
// modes, the read-back handed to the frame callback.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_gl_objects.h"
#include "module/render/tyx_render.h"
#include "module/render/tyx_render_shortcuts.h"
#include "render_test_util.h"
#include "tracks_fixture.h"

namespace tracks_test {
namespace {

// What the frame callback received.
struct Received {
  // The -1 defaults of reserved and time tell a value of 0 sent by the driver from a field that
  // was not written.
  int calls = 0;
  std::vector<uint8_t> pixels;
  const uint8_t* pointer = nullptr;
  int32_t width = 0, height = 0, length = 0, reserved = -1, time = -1;
  void* user = nullptr;
};

void onFrame(uint8_t* pixels, int32_t width, int32_t height, int32_t length, int32_t reserved,
             int32_t time, void* user) {
  auto* received = static_cast<Received*>(user);
  received->calls += 1;
  received->pointer = pixels;
  // The pixels are copied because the driver uses the same buffer again for the next frame. The
  // bare pointer is kept only to compare addresses.
  received->pixels.assign(pixels, pixels + length);
  received->width = width;
  received->height = height;
  received->length = length;
  received->reserved = reserved;
  received->time = time;
  received->user = user;
}

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kGray{128, 128, 128, 255};

class RenderDriverTest : public TracksTest {
 protected:
  void SetUp() override {
    TracksTest::SetUp();
    // The renderer takes the fixture's editor, so it is made after the fixture is set up and
    // destroyed before it is torn down.
    render_.reset(new TYXRender(editor_, false));
    render_->setFrameCallback(onFrame, &received_);
  }
  void TearDown() override {
    render_.reset();
    TracksTest::TearDown();
  }
  // Tests that change the output size replace this renderer and must then register the callback
  // again.
  std::unique_ptr<TYXRender> render_;
  Received received_;
};

// Three tracks handed over out of order: red at level 50; at level 100 a
// blue left half fading (type 12, half way) into green; at level 100 with
// a higher id a gray picture multiplied over both (mix type 2).
TEST_F(RenderDriverTest, ThreeTracksWithLevelsTransitionAndMix) {
  TYXTrack* bottom = addTrack();
  TYXTrack* middle = addTrack();
  TYXTrack* top = addTrack();
  // Middle and top share level 100, so only their ids can order them. Without this check the test
  // would not prove the tie-break.
  ASSERT_LT(middle->getId(), top->getId());
  TYXEffect* multiply = addMixEffect(top, "2", "1.0");
  TYXRenderFrame frame;
  frame.time = 1500;
  frame.trackFrames.push_back(trackFrame(top, 100, clipFrame(solidPicture(kGray))));
  frame.trackFrames.back()->effectRefs.push_back(ref(multiply));
  // The four numbers are the centre and the size as fractions of the frame: centre 0.25 and width
  // 0.5 cover x from 0 to 0.5, the left half.
  frame.trackFrames.push_back(
      trackFrame(middle, 100, clipFrame(solidPicture(kBlue), 0.25f, 0.5f, 0.5f, 1.0f)));
  std::unique_ptr<TYXClipFrame> partner = clipFrame(solidPicture(kGreen));
  // The partner carries the timing of the transition. At 1500 within 1000 to 2000 the progress is
  // 500 / 1000 = 0.5, so both pictures weigh the same.
  partner->transName = 12;
  partner->transStart = 1000;
  partner->transEnd = 2000;
  frame.trackFrames.back()->transClipFrame = std::move(partner);
  frame.trackFrames.push_back(trackFrame(bottom, 50, clipFrame(solidPicture(kRed))));
  render_->processFrame(&frame, "test");
  ASSERT_EQ(received_.calls, 1);
  // Left: (blue + green) / 2, opaque. Right: half green over red. Then times
  // gray 128/255 in every colour channel.
  const std::vector<uint8_t> want = halves({0, 64, 64, 255}, {64, 64, 0, 255});
  EXPECT_PICTURE_NEAR(received_.pixels, want);
  // The driver sorts the caller's own list in place, so after the call index 0 is the lowest
  // track, although it was handed over last.
  EXPECT_EQ(frame.trackFrames[0]->trackId, bottom->getId());
  EXPECT_EQ(frame.trackFrames[2]->trackId, top->getId());
}

TEST_F(RenderDriverTest, FirstTrackGoesOverTheBackgroundColour) {
  // The clip covers the left half only, so the right half shows what the first track was laid
  // over. A cleared black frame there would fail the comparison.
  timeline_->setBackgroundColor(0.0f, 0.0f, 1.0f, 1.0f);
  TYXTrack* track = addTrack();
  TYXRenderFrame frame;
  frame.trackFrames.push_back(
      trackFrame(track, 100, clipFrame(solidPicture(kRed), 0.25f, 0.5f, 0.5f, 1.0f)));
  render_->processFrame(&frame, "test");
  ASSERT_EQ(received_.calls, 1);
  EXPECT_PICTURE_NEAR(received_.pixels, halves(kRed, kBlue));
}

TEST_F(RenderDriverTest, MixTypeOutsideTheModesKeepsTheLowerPicture) {
  TYXTrack* lower = addTrack();
  TYXTrack* upper = addTrack();
  TYXRenderFrame frame;
  frame.trackFrames.push_back(trackFrame(lower, 100, clipFrame(solidPicture(kRed))));
  frame.trackFrames.push_back(trackFrame(upper, 200, clipFrame(solidPicture(kGreen))));
  // Type 99 has no blend mode. Falling back to a normal blend would show the opaque green, so the
  // expected red proves that the upper track adds nothing.
  frame.trackFrames.back()->effectRefs.push_back(ref(addMixEffect(upper, "99", "1.0")));
  render_->processFrame(&frame, "test");
  ASSERT_EQ(received_.calls, 1);
  EXPECT_PICTURE_NEAR(received_.pixels, halves(kRed, kRed));
}

TEST_F(RenderDriverTest, UnknownTrackIsLeftOutAndTheFrameGoesOn) {
  TYXTrack* track = addTrack();
  TYXRenderFrame frame;
  // The unknown track has the higher level and is sorted behind the green one. Its failure
  // therefore comes when a picture already exists, and that picture has to survive it.
  frame.trackFrames.push_back(trackFrame(nullptr, 300, clipFrame(solidPicture(kBlue))));
  frame.trackFrames.push_back(trackFrame(track, 100, clipFrame(solidPicture(kGreen))));
  render_test::LogCapture log;
  render_->processFrame(&frame, "test");
  EXPECT_TRUE(log.contains("trackId:9999"));
  EXPECT_TRUE(log.contains("processFrame-error-curTexture 01"));
  ASSERT_EQ(received_.calls, 1);
  EXPECT_PICTURE_NEAR(received_.pixels, halves(kGreen, kGreen));
}

// A YUV picture of the output size as the library hands it over: three
// planes in one buffer, and the clip frame that shows it one to one.
struct YuvClip {
  // The buffer holds all three planes, and a clip frame's yuvPixels points straight into it. A
  // YuvClip must therefore outlive the processFrame call that reads it.
  std::vector<uint8_t> planes;
  TYXTextureHolder* holder = nullptr;
};

// Builds the same picture twice, as textures for the drawing passes and as bytes for the
// conversion on the CPU, so the two ways can be compared. Different seeds give different pictures.
YuvClip yuvClip(TYXEditor* editor, int w, int h, int seed = 5) {
  YuvClip clip;
  const size_t luma = static_cast<size_t>(w) * h;
  // Each chroma plane has its own reduced width and height, so its size has to come from
  // chromaSize for both sides and not from a quarter of the luma size.
  const size_t chroma = static_cast<size_t>(TYXFilterUtils::chromaSize(w)) *
                        static_cast<size_t>(TYXFilterUtils::chromaSize(h));
  clip.planes = render_test::pattern(static_cast<int>(luma + 2 * chroma), 1, 1, seed);
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  // The u and v pointers lead into clip.planes. They stay valid when the clip is returned, since
  // moving a vector keeps its storage.
  TYXFilterUtils::yuvPlanes(clip.planes.data(), w, h, &u, &v);
  const auto textures = TYXFilterUtils::loadYuvTexture(clip.planes.data(), u, v, w, h);
  clip.holder = new TYXTextureHolder();
  // Format 0 goes with three textures, one per plane; the single RGBA picture further down uses
  // format 2 and only the first slot.
  clip.holder->format = 0;
  std::copy(textures.get(), textures.get() + 3, clip.holder->textures);
  clip.holder->width = w;
  clip.holder->height = h;
  clip.holder->editor = editor;
  return clip;
}

TEST_F(RenderDriverTest, AYuvClipAloneOverTheFrameIsConvertedWithoutADraw) {
  TYXTrack* lower = addTrack();
  TYXTrack* upper = addTrack();
  TYXTrack* top = addTrack();
  // What each frame looks like drawn by the passes (shortcuts off), and
  // whether the picture was converted on the CPU instead.
  const auto render = [&](bool shortcuts, const std::function<void(TYXRenderFrame*)>& change,
                          bool* converted) {
    // Made anew for each frame and kept until the lambda ends, so the planes are still there while
    // the frame is processed.
    const YuvClip clip = yuvClip(editor_, kWidth, kHeight);
    TYXRenderFrame frame;
    auto shown = clipFrame(clip.holder);
    // This pointer is what makes the shortcut possible. The first of the cases below takes it away
    // and expects the passes to draw.
    shown->yuvPixels = clip.planes.data();
    // The background has to be opaque too; with an alpha of 0 the frame is drawn by the passes, as
    // a case below shows.
    shown->bgColor[3] = 1.0f;
    // A plain clip under it, which the opaque picture covers.
    frame.trackFrames.push_back(trackFrame(lower, 50, clipFrame(solidPicture(kRed))));
    frame.trackFrames.push_back(trackFrame(upper, 100, std::move(shown)));
    // The changes address the YUV clip as trackFrames[1], so they must run after both tracks are
    // in the list and before the driver sorts it.
    if (change) change(&frame);
    TYXRenderShortcuts::setEnabled(shortcuts);
    render_test::LogCapture log;
    // The counter adds up over frames, so it starts from zero for the check of exactly one
    // callback below.
    received_.calls = 0;
    render_->processFrame(&frame, "test");
    // The switch is shared by the whole program, so it is turned on again at once; otherwise later
    // frames and tests would run without shortcuts.
    TYXRenderShortcuts::setEnabled(true);
    *converted = log.contains("picture converted without a draw");
    EXPECT_EQ(received_.calls, 1);
    return received_.pixels;
  };
  bool converted = false;
  const std::vector<uint8_t> drawn = render(false, nullptr, &converted);
  EXPECT_FALSE(converted);
  // The comparison is exact, without a tolerance: the conversion on the CPU must give the same
  // bytes as the drawing passes.
  EXPECT_EQ(render(true, nullptr, &converted), drawn);
  EXPECT_TRUE(converted);

  // Anything else on the frame is drawn by the passes.
  const struct {
    const char* name;
    std::function<void(TYXRenderFrame*)> change;
  } drawnCases[] = {
      {"no picture on the CPU",
       [](TYXRenderFrame* f) { f->trackFrames[1]->clipFrame->yuvPixels = nullptr; }},
      {"translucent", [](TYXRenderFrame* f) { f->trackFrames[1]->clipFrame->alpha = 0.5f; }},
      {"moved", [](TYXRenderFrame* f) { f->trackFrames[1]->clipFrame->renderRect[0] = 0.6f; }},
      {"scaled", [](TYXRenderFrame* f) { f->trackFrames[1]->clipFrame->renderRect[2] = 0.5f; }},
      {"turned", [](TYXRenderFrame* f) { f->trackFrames[1]->clipFrame->renderRotation = 90.0f; }},
      {"clear background",
       [](TYXRenderFrame* f) { f->trackFrames[1]->clipFrame->bgColor[3] = 0.0f; }},
      {"a picture over it",
       [this, top](TYXRenderFrame* f) {
         f->trackFrames.push_back(
             trackFrame(top, 200, clipFrame(solidPicture(kBlue), 0.25f, 0.5f, 0.5f, 1.0f)));
       }},
      // Last: the frame effects' stack stays with the renderer.
      {"a frame effect",
       [](TYXRenderFrame* f) {
         // No effect with the id 12345 is made here. The mere reference is enough for the driver
         // to give up the shortcut.
         f->effectRefs.push_back(TYXEffectRef{12345, 0, 4000});
       }},
  };
  for (const auto& c : drawnCases) {
    SCOPED_TRACE(c.name);
    // Each case is compared with its own drawn picture, as the change alters what the frame looks
    // like.
    const std::vector<uint8_t> full = render(false, c.change, &converted);
    EXPECT_EQ(render(true, c.change, &converted), full);
    EXPECT_FALSE(converted);
  }
}

// A table can stand in for an adjustment only if the result depends on nothing but the pixel's
// colour. Saturation and hue meet that; a vignette also depends on where the pixel lies, so it has
// to be drawn.
TEST_F(RenderDriverTest, AColourAdjustmentOfThePixelsAloneGoesThroughItsTable) {
  TYXTrack* track = addTrack();
  const auto adjustment = [&](const char* key, const char* value) {
    auto* effect = new TYXEffect(timeline_, "layer_adjust");
    effect->setTimeRange(0, 4000);
    auto* params = new TYXEffectParams();
    // Contrast is set in each case, so the table has to combine two adjustments and not just one.
    params->setParam("contrast", "20");
    params->setParam(key, value);
    effect->addParams(params);
    EXPECT_EQ(timeline_->addEffect(effect), 0);
    return effect;
  };
  const struct {
    const char* key;
    const char* value;
    bool converted;
  } cases[] = {{"saturation", "-30", true}, {"hue", "40", true}, {"vignette", "50", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const TYXEffect* effect = adjustment(c.key, c.value);
    std::vector<uint8_t> pictures[2];
    // The drawn picture goes to index 0 and the one with shortcuts allowed to index 1. Everything
    // else is built the same way in both rounds.
    for (const bool shortcuts : {false, true}) {
      const YuvClip clip = yuvClip(editor_, kWidth, kHeight);
      auto shown = clipFrame(clip.holder);
      shown->yuvPixels = clip.planes.data();
      shown->bgColor[3] = 1.0f;
      // The effects of earlier cases stay on the timeline, but only those referenced by the clip
      // frame apply, so the cases do not mix.
      shown->effectRefs.push_back(ref(effect));
      TYXRenderFrame frame;
      frame.trackFrames.push_back(trackFrame(track, 100, std::move(shown)));
      TYXRenderShortcuts::setEnabled(shortcuts);
      render_test::LogCapture log;
      render_->processFrame(&frame, "test");
      TYXRenderShortcuts::setEnabled(true);
      // With shortcuts off the message must be missing even for the cases that could be converted.
      EXPECT_EQ(log.contains("picture converted without a draw"), shortcuts && c.converted);
      pictures[shortcuts ? 1 : 0] = received_.pixels;
    }
    EXPECT_EQ(pictures[1], pictures[0]);
  }
}

TEST_F(RenderDriverTest, LayersAndCrossFadesOfAConvertedPictureAreDoneOnTheCpu) {
  // Larger than the fixture's frame, so that the layers' edges and blends
  // fall on many pixels.
  constexpr int kW = 64, kH = 36;
  ASSERT_EQ(timeline_->setOutputSize(kW, kH), 0);
  // The renderer from SetUp was made for the former size, so a new one is built after the change
  // and given the callback again.
  render_.reset(new TYXRender(editor_, false));
  render_->setFrameCallback(onFrame, &received_);
  TYXTrack* base = addTrack();
  std::vector<TYXTrack*> clipTracks;
  // Nine tracks serve the largest case, nine clips. The inset pictures use the same list from
  // index 5 on.
  for (int i = 0; i < 9; ++i) clipTracks.push_back(addTrack());
  // A layer track of one or two layers of a picture of the fixtures.
  const auto layerTrack = [&](int layers) {
    auto* track = addTrack<TYXOverlayTrack>(3);
    auto* clip = new TYXClip(timeline_);
    clip->setPath((std::string(TYX_FIXTURES_DIR) + "/render/rgb_5x3.png").c_str(), 2);
    clip->setInOut(0, 4000);
    EXPECT_EQ(track->insertClipAtTime(clip, 0), 0);
    for (int i = 0; i < layers; ++i) {
      auto* layer = new TYXRenderInfo();
      layer->m_id = 0;
      layer->motionType = 10001;
      layer->changed = 1;
      // Each further layer moves left by 0.1 while being 0.3 wide: the first spans 0.55 to 0.85,
      // the second 0.45 to 0.75. They overlap, so their order matters to the picture.
      layer->renderRect[0] = 0.7f - 0.1f * i;
      layer->renderRect[1] = 0.6f;
      layer->renderRect[2] = 0.3f;
      layer->renderRect[3] = 0.4f;
      EXPECT_EQ(clip->setRenderInfo(layer), 0);
    }
    return std::make_pair(track, clip);
  };
  // Both layer tracks stay on the timeline throughout. A frame shows one of them only when its
  // track frame is added below.
  const auto one = layerTrack(1);
  const auto two = layerTrack(2);
  // The frame: the YUV picture (in memory or not), cross-fading into
  // another with `fade`, `clips` translucent placed clips over it, then
  // `insets` YUV pictures moved and scaled (from memory as well), and the
  // layer track of `layers` layers on top.
  const auto render = [&](bool inMemory, bool fade, int clips, int insets, int layers,
                          render_test::LogCapture* log) {
    // Both pictures are built in each run, but the second one reaches the frame only when fade is
    // set.
    const YuvClip clip = yuvClip(editor_, kW, kH);
    const YuvClip next = yuvClip(editor_, kW, kH, 9);
    TYXRenderFrame frame;
    // Half way through the transition from 1000 to 2000, so both pictures contribute equally and
    // an error in either shows.
    frame.time = 1500;
    auto shown = clipFrame(clip.holder);
    if (inMemory) shown->yuvPixels = clip.planes.data();
    shown->bgColor[3] = 1.0f;
    frame.trackFrames.push_back(trackFrame(base, 100, std::move(shown)));
    auto partner = clipFrame(next.holder);
    if (inMemory) partner->yuvPixels = next.planes.data();
    partner->bgColor[3] = 1.0f;
    partner->transName = 12;
    partner->transStart = 1000;
    partner->transEnd = 2000;
    if (fade) frame.trackFrames.back()->transClipFrame = std::move(partner);
    for (int i = 0; i < clips; ++i) {
      // The red value wraps in the cast from the seventh step on, for example 40 * 7 = 280 becomes
      // 24. The colours still differ from each other, which is all that is needed here.
      const Rgba c{static_cast<uint8_t>(40 * i), 200, static_cast<uint8_t>(250 - 20 * i), 255};
      auto placed =
          clipFrame(solidPicture(c, 3, 3), 0.1f + 0.09f * i, 0.3f + 0.05f * i, 0.2f, 0.3f);
      placed->alpha = 0.6f;
      frame.trackFrames.push_back(trackFrame(clipTracks[i], 200 + i, std::move(placed)));
    }
    std::vector<YuvClip> insetPictures;
    for (int i = 0; i < insets; ++i) {
      // A growing list moves its clips but keeps the storage of their planes, so the yuvPixels
      // pointers of earlier insets remain valid.
      insetPictures.push_back(yuvClip(editor_, 40, 24, 20 + i));
      // The first inset spans 0.575 to 0.925 across and the second 0.175 to 0.525, so they do not
      // touch. Each 40 by 24 picture shrinks to about 22 by 16 pixels, which makes the filtering
      // matter. The second one is also translucent, with alpha 0.75.
      auto inset =
          clipFrame(insetPictures.back().holder, 0.75f - 0.4f * i, 0.3f + 0.3f * i, 0.35f, 0.45f);
      if (inMemory) inset->yuvPixels = insetPictures.back().planes.data();
      inset->alpha = 1.0f - 0.25f * i;
      // Tracks 5 and 6 are free for this, because the cases with insets have at most one placed
      // clip.
      frame.trackFrames.push_back(trackFrame(clipTracks[5 + i], 250 + i, std::move(inset)));
    }
    if (layers > 0) {
      const auto& group = layers == 1 ? one : two;
      auto layerFrame = clipFrame(solidPicture(kGreen, 1, 1));
      // The clip id links the frame to the clip that holds the layers; without it the track would
      // have nothing to place.
      layerFrame->clipId = static_cast<int32_t>(group.second->getId());
      frame.trackFrames.push_back(trackFrame(group.first, 300, std::move(layerFrame)));
    }
    if (inMemory) {
      // The pool's pictures hold an earlier frame's pixels: a layer drawn
      // apart clears what it reads of its own.
      std::vector<GLuint> dirty;
      for (int i = 0; i < 6; ++i) {
        // Taking six pictures one after the other without giving them back forces the pool to hand
        // out six different ones, each then filled with magenta. A layer that forgets to clear
        // would show that colour.
        dirty.push_back(TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, kW, kH));
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
      }
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      // They must be free again before the frame is processed, or the driver could not pick them
      // up and the leftover pixels would go untested.
      for (GLuint t : dirty) TYXFilterUtils::setFboStateOfTexture(t, FboRecord::kFree);
    }
    // Both runs of a case write to the same log, so messages from the first must not count for the
    // second.
    log->clear();
    received_.calls = 0;
    render_->processFrame(&frame, "test");
    EXPECT_EQ(received_.calls, 1);
    return received_.pixels;
  };
  const struct {
    const char* name;
    bool fade;
    int clips, insets, layers;
    bool converted;
  } cases[] = {
      {"a clip", false, 1, 0, 0, true},
      {"a layer track", false, 0, 0, 1, true},
      {"three clips and a layer track", false, 3, 0, 1, true},
      {"a cross-fade", true, 0, 0, 0, true},
      {"a cross-fade under a clip and a layer track", true, 1, 0, 1, true},
      {"two pictures in the picture", false, 0, 2, 0, true},
      {"a cross-fade under a clip, a picture in it and a layer track", true, 1, 1, 1, true},
      {"two layers in one track", false, 1, 0, 2, false},
      {"nine clips", false, 9, 0, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    render_test::LogCapture log;
    // Without the planes in memory every pass is drawn.
    const std::vector<uint8_t> drawn = render(false, c.fade, c.clips, c.insets, c.layers, &log);
    EXPECT_FALSE(log.contains("picture converted"));
    const std::vector<uint8_t> converted = render(true, c.fade, c.clips, c.insets, c.layers, &log);
    // The shorter text is searched for because the message can go on with the number of pictures
    // placed on the CPU.
    EXPECT_EQ(log.contains("picture converted"), c.converted);
    // Without insets the CPU only converts whole pictures, so the bytes must be equal. Scaling an
    // inset is where small differences may come in.
    if (c.insets == 0) {
      EXPECT_EQ(converted, drawn);
      continue;
    }
    // Pictures placed on the CPU: their points may fall on the other side
    // of a filter step now and then.
    EXPECT_TRUE(log.contains("(" + std::to_string(c.insets) + " placed on the CPU)"));
    const render_test::PixelDiff diff = render_test::compareRgba(converted, drawn);
    // A single value may be off by up to 4 steps, but the low mean allows this for a few pixels
    // only.
    EXPECT_LE(diff.worst, 4.0);
    EXPECT_LE(diff.rms, 0.2);
  }
}

TEST_F(RenderDriverTest, EmptyFrameGivesNoCallback) {
  TYXRenderFrame frame;
  render_test::LogCapture log;
  // The second argument names the caller and appears in the log line, which is checked below.
  render_->processFrame(&frame, "onProducerVideoFrameCallback");
  EXPECT_TRUE(log.contains("processFrame-01 from:onProducerVideoFrameCallback"));
  EXPECT_TRUE(
      log.contains("processFrame-incomplete-79 outTexture == 0 frame->trackFrames.size():0"));
  EXPECT_EQ(received_.calls, 0);
  // A null frame is accepted and likewise ends without a callback.
  render_->processFrame(nullptr, "test");
  EXPECT_EQ(received_.calls, 0);
}

TEST_F(RenderDriverTest, CallbackReceivesThePictureItsSizeTimeAndUser) {
  TYXTrack* track = addTrack();
  const uint8_t* first = nullptr;
  for (int32_t time : {40, 80}) {
    TYXRenderFrame frame;
    frame.time = time;
    frame.trackFrames.push_back(trackFrame(track, 100, clipFrame(solidPicture(kGray))));
    render_->processFrame(&frame, "test");
    EXPECT_EQ(received_.width, kWidth);
    EXPECT_EQ(received_.height, kHeight);
    EXPECT_EQ(received_.length, kWidth * kHeight * 4);
    EXPECT_EQ(received_.reserved, 0);
    EXPECT_EQ(received_.time, time);
    EXPECT_EQ(received_.user, &received_);
    // Only the first frame's address is kept, so the check after the loop compares the second
    // frame's buffer with it.
    if (first == nullptr) first = received_.pointer;
  }
  EXPECT_EQ(received_.calls, 2);
  EXPECT_EQ(received_.pointer, first) << "the pixel buffer is reused";
  EXPECT_PICTURE_NEAR(received_.pixels, halves(kGray, kGray));
  // Without a callback there is no output and no read-back.
  render_->setFrameCallback(nullptr, nullptr);
  EXPECT_FALSE(render_->hasOutput());
  TYXRenderFrame frame;
  frame.trackFrames.push_back(trackFrame(track, 100, clipFrame(solidPicture(kGray))));
  render_->processFrame(&frame, "test");
  EXPECT_FALSE(render_->hasOutput());
  EXPECT_EQ(received_.calls, 2);
}

// The callback's rows come bottom row first: a picture whose upper half is
// red arrives with its blue lower half in the first rows of memory.
TEST_F(RenderDriverTest, CallbackRowsStartAtTheBottomOfThePicture) {
  TYXTrack* track = addTrack();
  // Four rows of one pixel from top to bottom: red, red, blue, blue. A picture of one colour could
  // not reveal a flipped read-back.
  const uint8_t column[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  auto* holder = new TYXTextureHolder();
  holder->format = 2;
  holder->textures[0] = TYXFilterUtils::loadImageTextureFromRgba(column, 1, 4);
  holder->width = 1;
  holder->height = 4;
  holder->editor = editor_;
  TYXRenderFrame frame;
  frame.trackFrames.push_back(trackFrame(track, 100, clipFrame(holder)));
  render_->processFrame(&frame, "test");
  ASSERT_EQ(received_.calls, 1);
  std::vector<uint8_t> want;
  for (int row = 0; row < kHeight; ++row) {
    const Rgba c = row < kHeight / 2 ? kBlue : kRed;
    for (int x = 0; x < kWidth; ++x) want.insert(want.end(), {c.r, c.g, c.b, c.a});
  }
  EXPECT_PICTURE_NEAR(received_.pixels, want);
}

TEST_F(RenderDriverTest, FrameLeavesThePoolFreeAndTheRenderMutexUnlocked) {
  TYXTrack* track = addTrack();
  TYXRenderFrame frame;
  frame.trackFrames.push_back(trackFrame(track, 100, clipFrame(solidPicture(kRed))));
  render_->processFrame(&frame, "test");
  // A picture still marked as taken after the frame would be lost to later frames, and the pool
  // would have to grow.
  for (const FboRecord* record : TYXFilterUtils::fboUintList) {
    EXPECT_EQ(record->state, FboRecord::kFree);
  }
  // trylock returns 0 only when it gets the mutex, so it must be unlocked again straight away.
  EXPECT_EQ(pthread_mutex_trylock(editor_->cacheMutex()), 0);
  pthread_mutex_unlock(editor_->cacheMutex());
}

TEST_F(RenderDriverTest, FpsWindowClosesAfterASecondAndAveragesFifteen) {
  // The first call counts a frame without closing a window. That frame carries over into window 0,
  // which therefore reports 2 instead of 1.
  EXPECT_FALSE(render_->updateFps());
  for (uint32_t window = 0; window < 15; ++window) {
    // Setting the start to now keeps the window open during the loop; moving it back two seconds
    // afterwards lets the next call close it without any waiting.
    render_->setFpsWindowStart(currentTimeUs());
    for (uint32_t i = 0; i < window; ++i) EXPECT_FALSE(render_->updateFps());
    render_->setFpsWindowStart(currentTimeUs() - 2000000);
    EXPECT_TRUE(render_->updateFps());
    // The value is the number of frames counted, including the closing call, and is not divided by
    // the elapsed time: window 14 gives 15 although two seconds seem to have passed.
    EXPECT_EQ(render_->fps(), window + 1 + (window == 0 ? 1 : 0));
  }
  // Windows of 2, 2, 3, ..., 15 frames.
  EXPECT_FLOAT_EQ(render_->avgFps(), (2.0f + 119.0f) / 15.0f);
  // The maximum stays within 15 of the average.
  EXPECT_EQ(render_->maxFps(), 15u);
}

// One picture-in-picture layer per track over a red clip, each a pixel of
// its own colour (RGBA and BGRA pictures in turn): every layer lands in its
// cell, and the GL programs of the frame are as many for twenty layers as
// for one, the layers' filters sharing them.
TEST_F(RenderDriverTest, LayerTracksShareTheirProgramsHoweverMany) {
  size_t programsForOne = 0;
  // The count of 1 has to come first, since its number of programs is the measure for the other
  // two.
  for (int count : {1, 6, 20}) {
    SCOPED_TRACE(testing::Message() << count << " layer tracks");
    // The old renderer goes before the timeline is cleared, so it does not outlive the tracks it
    // has drawn. Clearing also means that size and background are set afresh.
    render_.reset();
    timeline_->clear();
    ASSERT_EQ(timeline_->setOutputSize(kWidth, kHeight), 0);
    timeline_->setBackgroundColor(0.0f, 0.0f, 0.0f, 1.0f);
    render_.reset(new TYXRender(editor_, false));
    render_->setFrameCallback(onFrame, &received_);
    received_ = Received();
    TYXRenderFrame frame;
    frame.trackFrames.push_back(trackFrame(addTrack(), 50, clipFrame(solidPicture(kRed))));
    std::vector<uint8_t> want = halves(kRed, kRed);
    for (int i = 0; i < count; ++i) {
      auto* track = addTrack<TYXOverlayTrack>(3);
      auto* clip = new TYXClip(timeline_);
      clip->setPath((std::string(TYX_FIXTURES_DIR) + "/render/rgb_5x3.png").c_str(), 2);
      clip->setInOut(0, 4000);
      ASSERT_EQ(track->insertClipAtTime(clip, 0), 0);
      // Layers fill the frame row by row from the top. The frame needs at least 20 cells, or the
      // last layers would fall outside it and outside the expected picture.
      const int x = i % kWidth, y = i / kWidth;
      auto* layer = new TYXRenderInfo();
      layer->m_id = 0;
      layer->motionType = 10001;
      layer->changed = 1;
      // The rectangle is given by its centre, hence the half: cell 2 is centred at 2.5 / kWidth
      // and is one pixel wide.
      layer->renderRect[0] = (x + 0.5f) / kWidth;
      layer->renderRect[1] = (y + 0.5f) / kHeight;
      layer->renderRect[2] = 1.0f / kWidth;
      layer->renderRect[3] = 1.0f / kHeight;
      ASSERT_EQ(clip->setRenderInfo(layer), 0);
      // No value wraps: the last layer, i = 19, has 190, 41 and 193. Each layer thus has a colour
      // of its own, and one landing in the wrong cell is noticed.
      const Rgba c{static_cast<uint8_t>(10 * i), static_cast<uint8_t>(250 - 11 * i),
                   static_cast<uint8_t>(60 + 7 * i), 255};
      // Even layers use format 2 and odd ones format 1, so both channel orders are in use at once
      // and the filters for both have to be shared.
      std::unique_ptr<TYXClipFrame> cf = clipFrame(solidPicture(c, 1, 1, i % 2 ? 1 : 2));
      cf->clipId = static_cast<int32_t>(clip->getId());
      frame.trackFrames.push_back(trackFrame(track, 100 + i, std::move(cf)));
      // The callback's rows start at the bottom of the picture.
      const size_t at = (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4;
      want[at] = c.r, want[at + 1] = c.g, want[at + 2] = c.b, want[at + 3] = c.a;
    }
    render_->processFrame(&frame, "test");
    ASSERT_EQ(received_.calls, 1);
    EXPECT_PICTURE_NEAR(received_.pixels, want);
    if (count == 1) programsForOne = TYXGLObjects::programCount();
    // Guards the comparison below, which would also hold if no program were counted at all.
    EXPECT_GT(programsForOne, 0u);
    EXPECT_EQ(TYXGLObjects::programCount(), programsForOne);
  }
}

}  // namespace
}  // namespace tracks_test
