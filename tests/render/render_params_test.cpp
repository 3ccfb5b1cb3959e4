/*
 * Fills a library frame record by hand, resolves it against real tracks, clips and effects, and
 * compares the resulting render frame with both. The record names timeline objects by id and
 * points at pixels that the test owns, so the objects are made first and the pixels must outlive
 * their use. Textures belong either to the resolved frame or to someone else, and destroying the
 * frame gives its own ones back; tests therefore choose with care when a frame is reset. The later
 * tests cover placement from keyframes, caption layers and the comparison of two successive
 * frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "module/render/filters/tyx_gl_objects.h"
#include "module/render/tyx_render_utils.h"
#include "render_frame_fixture.h"
#include "render_test_util.h"

namespace {

using render_test::LogCapture;
using render_test::readTexture;
using render_test::RenderFrameTest;
using Bytes = std::vector<uint8_t>;

// Takes ownership of the raw pointer that resolveRenderParams returns. A caller that ignores the
// result destroys the frame at once, and its texture holders with it.
std::unique_ptr<TYXRenderFrame> resolve(TYXEditor* editor, const mv_frame* frame) {
  return std::unique_ptr<TYXRenderFrame>(resolveRenderParams(editor, frame));
}

// Byte i is seed + 29 * i modulo 256: a seed of 7 gives 7, 36, 65 and so on. As 29 is odd, no
// value repeats within 256 bytes, so a plane read from the wrong offset or with a wrong row length
// does not match.
Bytes ramp(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + 29 * i);
  return b;
}

// Channel `c` of each pixel of an RGBA read-back.
Bytes channel(const Bytes& rgba, int c) {
  // Starts at byte c and steps by a whole pixel, so c must be 0 to 3.
  Bytes out;
  for (size_t i = c; i < rgba.size(); i += 4) out.push_back(rgba[i]);
  return out;
}

// A YUV plane as a draw reads it: its picture goes in when first bound.
Bytes drawnPlane(GLuint texture, int w, int h) {
  // Without this call the texture has no picture yet, because the resolve just notes where the
  // plane's pixels are. The pixels must therefore still be alive here.
  TYXGLObjects::fillUpload(texture);
  return readTexture(texture, w, h);
}

TEST_F(RenderFrameTest, YuvPictureOfOddSizeIsUploadedPlaneByPlane) {
  auto* track = addTrack();
  auto* clip = addImageClip(track);
  // Odd sizes round the chroma up: (5 + 1) / 2 = 3 and (3 + 1) / 2 = 2. The buffer holds 15 luma
  // bytes, then 6 for U and 6 for V, 27 in all; rounding down would shift V and cut a column and a
  // row.
  const int w = 5, h = 3, cw = 3, ch = 2;
  Bytes pixels = ramp(w * h + 2 * cw * ch, 7);
  mv_track_entry& e = entry(0, track, clip);
  e.slots[0].picture_kind = MV_PICTURE_YUV420;
  e.slots[0].pixels = pixels.data();
  e.slots[0].width = w;
  e.slots[0].height = h;
  // The record counts quarter turns while the clip frame holds degrees, so 3 becomes 270.
  e.slots[0].rotation = 3;
  e.slots[0].clip_start = 1200;
  e.slots[0].deinterlace = 1;
  frame_->time = 1500;
  auto rf = resolve(editor_, frame_.get());
  ASSERT_EQ(rf->trackFrames.size(), 1u);
  EXPECT_EQ(rf->time, 1500);
  const TYXClipFrame& cf = *rf->trackFrames[0]->clipFrame;
  EXPECT_EQ(cf.clipId, static_cast<int32_t>(clip->getId()));
  EXPECT_EQ(cf.sourceRotation, 270);
  EXPECT_EQ(cf.clip_start_time, 1200);
  EXPECT_TRUE(cf.m_deinterlace);
  EXPECT_EQ(cf.trackLevel, 100);
  EXPECT_EQ(rf->trackFrames[0]->level, 100);
  ASSERT_NE(cf.textureHolder.get(), nullptr);
  EXPECT_EQ(cf.textureHolder->format, 0);
  EXPECT_EQ(cf.textureHolder->width, w);
  EXPECT_EQ(cf.textureHolder->height, h);
  EXPECT_EQ(cf.textureHolder->editor, editor_);
  // The expected planes are cut from the packed buffer: Y is bytes 0 to 14, U 15 to 20 and V 21 to
  // 26.
  const Bytes y(pixels.begin(), pixels.begin() + w * h);
  const Bytes u(pixels.begin() + w * h, pixels.begin() + w * h + cw * ch);
  const Bytes v(pixels.begin() + w * h + cw * ch, pixels.end());
  // A plane has one channel, and its value comes back in the red byte of the RGBA read.
  EXPECT_EQ(channel(drawnPlane(cf.textureHolder->textures[0], w, h), 0), y);
  EXPECT_EQ(channel(drawnPlane(cf.textureHolder->textures[1], cw, ch), 0), u);
  EXPECT_EQ(channel(drawnPlane(cf.textureHolder->textures[2], cw, ch), 0), v);
  // Destroying the frame gives the holder's textures back: the next picture
  // of the same size refills them.
  const GLuint planes[3] = {cf.textureHolder->textures[0], cf.textureHolder->textures[1],
                            cf.textureHolder->textures[2]};
  // Counted just before the reset, so the check sees the three planes of this frame and not spares
  // from earlier work.
  const size_t spares = TYXFilterUtils::spareUploadCount();
  rf.reset();
  EXPECT_EQ(TYXFilterUtils::spareUploadCount(), spares + 3);
  Bytes next = ramp(w * h + 2 * cw * ch, 40);
  // The record keeps a pointer and not the bytes, so pointing it at the new buffer is enough to
  // show another picture in the same slot.
  e.slots[0].pixels = next.data();
  auto again = resolve(editor_, frame_.get());
  const TYXTextureHolder& holder = *again->trackFrames[0]->clipFrame->textureHolder;
  // Compared as sets because the spares may be handed out in another order than they came in.
  EXPECT_EQ(std::set<GLuint>(holder.textures, holder.textures + 3),
            std::set<GLuint>(planes, planes + 3));
  EXPECT_EQ(channel(drawnPlane(holder.textures[0], w, h), 0),
            Bytes(next.begin(), next.begin() + w * h));
  EXPECT_EQ(channel(drawnPlane(holder.textures[2], cw, ch), 0),
            Bytes(next.begin() + w * h + cw * ch, next.end()));
  // Planes never drawn (a frame converted from memory) are left out: the
  // next frame's resolve forgets them, and they are not read once their
  // picture has gone.
  std::unique_ptr<Bytes> gone(new Bytes(ramp(w * h + 2 * cw * ch, 90)));
  e.slots[0].pixels = gone->data();
  // Frees the previous frame's planes first, so the undrawn frame can take textures that already
  // hold an older picture.
  again.reset();
  auto undrawn = resolve(editor_, frame_.get());
  const GLuint undrawnLuma = undrawn->trackFrames[0]->clipFrame->textureHolder->textures[0];
  // From here the undrawn planes refer to freed memory. The record gets a live buffer on the next
  // line, before it is resolved again.
  gone.reset();
  e.slots[0].pixels = pixels.data();
  auto last = resolve(editor_, frame_.get());
  // Filling a plane whose upload was forgotten must do nothing. If the resolve above had kept the
  // entry, this call would read the freed buffer.
  TYXGLObjects::fillUpload(undrawnLuma);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(
      channel(drawnPlane(last->trackFrames[0]->clipFrame->textureHolder->textures[0], w, h), 0), y);
}

// One picture kind with the holder format it must lead to. The clip type matters as well: the same
// layer picture gets a texture on an image clip (2) and none on a canvas clip (3).
struct KindCase {
  const char* name;
  int32_t kind;
  int32_t clipType;
  int32_t format;
  bool texture;  // a texture holding the slot's pixels
};

TEST_F(RenderFrameTest, PictureKindChoosesTheHolderFormat) {
  const KindCase cases[] = {
      {"bgra", MV_PICTURE_BGRA, 2, 1, true},
      {"layer", MV_PICTURE_LAYER, 2, 2, true},
      {"layer on canvas clip", MV_PICTURE_LAYER, 3, 2, false},
  };
  for (const KindCase& c : cases) {
    // The fixture clears the timeline once per test, so each case clears it again to start without
    // the previous case's track and clip.
    timeline_->clear();
    auto* track = addTrack();
    auto* clip = addImageClip(track, c.clipType);
    const Bytes pixels = ramp(3 * 3 * 4, 40);
    mv_track_entry& e = entry(0, track, clip);
    e.slots[0].picture_kind = c.kind;
    e.slots[0].pixels = pixels.data();
    e.slots[0].width = 3;
    e.slots[0].height = 3;
    auto rf = resolve(editor_, frame_.get());
    ASSERT_EQ(rf->trackFrames.size(), 1u) << c.name;
    const TYXTextureHolder* holder = rf->trackFrames[0]->clipFrame->textureHolder.get();
    // The holder must exist even when no texture is made, since the canvas case still has its
    // format checked.
    ASSERT_NE(holder, nullptr) << c.name;
    EXPECT_EQ(holder->format, c.format) << c.name;
    if (c.texture) {
      // Uploaded unchanged: B, G, R, A stay in that order.
      EXPECT_EQ(readTexture(holder->textures[0], 3, 3), pixels) << c.name;
    } else {
      EXPECT_EQ(holder->textures[0], 0u) << c.name;
    }
  }
}

TEST_F(RenderFrameTest, LibraryTextureIsUsedWithoutCopying) {
  auto* track = addTrack();
  auto* clip = addImageClip(track);
  GLuint lent = 0;
  // This reserves a name and nothing more; GL makes it a texture when it is first bound. As the
  // test never binds it, glIsTexture at the end can be true only if the resolve bound it and did
  // not delete it.
  glGenTextures(1, &lent);
  mv_track_entry& e = entry(0, track, clip);
  e.slots[0].picture_kind = MV_PICTURE_TEXTURE;
  e.slots[0].texture = static_cast<int32_t>(lent);
  e.slots[0].not_owned = 1;
  {
    // The inner scope destroys the frame, so the check after it sees what the holder's release did
    // to the lent texture.
    auto rf = resolve(editor_, frame_.get());
    const TYXTextureHolder* holder = rf->trackFrames[0]->clipFrame->textureHolder.get();
    EXPECT_EQ(holder->format, 3);
    EXPECT_EQ(holder->textures[0], lent);
    EXPECT_TRUE(holder->notOwned);
  }
  EXPECT_TRUE(glIsTexture(lent)) << "a lent texture is never deleted here";
  glDeleteTextures(1, &lent);
}

TEST_F(RenderFrameTest, OnlyAnImageClipIsMarkedOnceItsLentTextureIsBound) {
  const struct {
    const char* name;
    int32_t type;
    bool marked;
  } cases[] = {{"image", 2, true}, {"video", 0, false}};
  GLuint lent = 0;
  glGenTextures(1, &lent);
  for (const auto& c : cases) {
    // The cases add tracks to one timeline, but both write entry 0 of the record, so the frame
    // shows just the current case's clip.
    auto* track = addTrack();
    auto* clip = addImageClip(track, c.type);
    EXPECT_FALSE(clip->imageTextureBound()) << c.name;
    mv_track_entry& e = entry(0, track, clip);
    e.slots[0].picture_kind = MV_PICTURE_TEXTURE;
    e.slots[0].texture = static_cast<int32_t>(lent);
    e.slots[0].not_owned = 1;
    // The second round checks that the mark stays on the clip after the first frame is gone. The
    // resolved frame is dropped at once, which is harmless to the texture because the slot says it
    // is not owned.
    for (int frame = 0; frame < 2; ++frame) {
      resolve(editor_, frame_.get());
      EXPECT_EQ(clip->imageTextureBound(), c.marked) << c.name << " frame " << frame;
    }
  }
  glDeleteTextures(1, &lent);
}

TEST_F(RenderFrameTest, MissingTracksClipsAndEffectsAreLoggedAndLeftOut) {
  auto* kept = addTrack();
  auto* keptClip = addImageClip(kept);
  auto* orphan = addTrack();
  addImageClip(orphan);
  auto* effect = addTrackEffect(orphan, "effect_wave");
  // The capture has to exist before the resolve, whose messages are checked below.
  LogCapture log;
  // Three entries fail in three places. The first has a valid track and clip but an unknown
  // effect, so it stays without the effect; the second has an unknown clip and the third an
  // unknown track, so both are dropped. One frame out of three remains.
  mv_track_entry& a = entry(0, kept, keptClip);
  addEffectEntry(a.effects, &a.effect_count, 9999, 0, 100);
  // A track whose clip the editor does not know is dropped with its effects.
  mv_track_entry& b = entry(1, orphan, keptClip);
  b.slots[0].clip_id = 777;
  addEffectEntry(b.effects, &b.effect_count, static_cast<int32_t>(effect->getId()), 0, 100);
  mv_track_entry& c = entry(2, kept, keptClip);
  c.track_id = 555;
  auto rf = resolve(editor_, frame_.get());
  ASSERT_EQ(rf->trackFrames.size(), 1u);
  EXPECT_EQ(rf->trackFrames[0]->trackId, kept->getId());
  EXPECT_TRUE(rf->trackFrames[0]->effectRefs.empty());
  EXPECT_TRUE(log.contains("[Render] resolveRenderParams: effect[9999] not exist"));
  EXPECT_TRUE(log.contains("clip[777] not exist"));
  EXPECT_TRUE(log.contains("track[555] not exist"));
}

TEST_F(RenderFrameTest, EffectReferencesAtEveryLevelKeepTheLowTimeBits) {
  auto* track = addTrack();
  auto* clip = addImageClip(track);
  auto* clipEffect = addClipEffect(clip, "effect_wave");
  auto* trackEffect = addTrackEffect(track, "effect_rgb");
  auto* frameEffect = addTimelineEffect("film");
  mv_track_entry& e = entry(0, track, clip);
  // The end time is wider than 32 bits. The reference keeps the low 32 bits, so (1 << 32) + 1500
  // becomes 1500; clamping would give a different number.
  addEffectEntry(e.slots[0].effects, &e.slots[0].effect_count,
                 static_cast<int32_t>(clipEffect->getId()), 100, (int64_t{1} << 32) + 1500);
  addEffectEntry(e.effects, &e.effect_count, static_cast<int32_t>(trackEffect->getId()), 200, 900);
  addEffectEntry(frame_->effects, &frame_->effect_count, static_cast<int32_t>(frameEffect->getId()),
                 300, 700);
  auto rf = resolve(editor_, frame_.get());
  ASSERT_EQ(rf->trackFrames.size(), 1u);
  const auto& clipRefs = rf->trackFrames[0]->clipFrame->effectRefs;
  ASSERT_EQ(clipRefs.size(), 1u);
  EXPECT_EQ(clipRefs[0].effectId, static_cast<int32_t>(clipEffect->getId()));
  EXPECT_EQ(clipRefs[0].startTime, 100);
  EXPECT_EQ(clipRefs[0].endTime, 1500);
  ASSERT_EQ(rf->trackFrames[0]->effectRefs.size(), 1u);
  EXPECT_EQ(rf->trackFrames[0]->effectRefs[0].startTime, 200);
  ASSERT_EQ(rf->effectRefs.size(), 1u);
  EXPECT_EQ(rf->effectRefs[0].effectId, static_cast<int32_t>(frameEffect->getId()));
  EXPECT_EQ(rf->effectRefs[0].endTime, 700);

  // No tracks: only the frame's own references.
  frame_->track_count = 0;
  auto empty = resolve(editor_, frame_.get());
  EXPECT_TRUE(empty->trackFrames.empty());
  EXPECT_EQ(empty->effectRefs.size(), 1u);
}

TEST_F(RenderFrameTest, CountsOutsideTheRecordAreBounded) {
  auto* track = addTrack();
  auto* clip = addImageClip(track);
  mv_track_entry& e = entry(0, track, clip);
  // One count far too large, one negative and one for the frame itself. None may be used as a loop
  // limit as it stands, and the track must still be resolved.
  e.effect_count = 100000;
  e.slots[0].effect_count = -5;
  frame_->effect_count = 65;
  LogCapture log;
  auto rf = resolve(editor_, frame_.get());
  ASSERT_EQ(rf->trackFrames.size(), 1u);
  EXPECT_TRUE(log.contains("out of range"));
  // Every entry of the record names the track: the count stops at 1000.
  for (int i = 1; i < 1000; ++i) {
    entry(i, track, clip).slots[0].picture_kind = MV_PICTURE_TEXTURE;
  }
  // A count of about a thousand million must stop at 1000, the number of entries filled in. All of
  // them name the same track, and each still gives a track frame of its own, so repeated tracks
  // are not merged.
  frame_->track_count = 1 << 30;
  auto bounded = resolve(editor_, frame_.get());
  EXPECT_EQ(bounded->trackFrames.size(), 1000u);
}

TEST_F(RenderFrameTest, TransitionPartnerIsResolvedFromSlotOne) {
  auto* track = addTrack();
  auto* first = addImageClip(track);
  auto* second = addImageClip(track);
  // Joins the two clips, so slot 0 shows the first and slot 1 the second during the transition.
  // The 7 passed here comes back as transName below.
  ASSERT_EQ(track->addVideoTransition(1, 500, 7, 0), 0);
  TYXTransition* transition = track->findTransition(1);
  ASSERT_NE(transition, nullptr);
  auto* partnerEffect = addClipEffect(second, "effect_glitch");
  mv_track_entry& e = entry(0, track, first);
  mv_clip_slot& s1 = e.slots[1];
  s1.has_transition = 1;
  s1.transition_id = transition->transitionId;
  s1.clip_id = static_cast<int32_t>(second->getId());
  s1.transition_start = 3500;
  // As with effects, the low 32 bits are kept: (7 << 32) + 4000 is read as 4000.
  s1.transition_end = (int64_t{7} << 32) + 4000;
  s1.width = 4;
  s1.height = 2;
  s1.clip_start = 3500;
  addEffectEntry(s1.effects, &s1.effect_count, static_cast<int32_t>(partnerEffect->getId()), 3500,
                 8000);
  frame_->time = 3600;
  auto rf = resolve(editor_, frame_.get());
  ASSERT_EQ(rf->trackFrames.size(), 1u);
  const TYXClipFrame* partner = rf->trackFrames[0]->transClipFrame.get();
  ASSERT_NE(partner, nullptr);
  EXPECT_EQ(partner->clipId, static_cast<int32_t>(second->getId()));
  EXPECT_EQ(partner->transitionId, transition->transitionId);
  EXPECT_EQ(partner->transName, 7);
  EXPECT_EQ(partner->transStart, 3500);
  EXPECT_EQ(partner->transEnd, 4000);
  // The partner's own level stays 0, although the track has level 100, which the clip frame of
  // slot 0 does receive.
  EXPECT_EQ(partner->trackLevel, 0);
  EXPECT_EQ(partner->clip_start_time, 3500);
  ASSERT_EQ(partner->effectRefs.size(), 1u);
  EXPECT_EQ(partner->effectRefs[0].effectId, static_cast<int32_t>(partnerEffect->getId()));

  LogCapture log;
  // An unknown transition drops the partner alone; the track frame with the first clip remains.
  // The message names the partner's clip and not the transition id.
  s1.transition_id = 4242;
  auto missing = resolve(editor_, frame_.get());
  EXPECT_EQ(missing->trackFrames[0]->transClipFrame, nullptr);
  EXPECT_TRUE(log.contains("transition clip[" + std::to_string(second->getId()) + "] not exist"));
}

// --- placement from keyframes ---

TYXRenderInfo* keyframe(int32_t time, float x, uint32_t easing = 0) {
  // Derives the fields from x with different factors, so a value copied into the wrong field or
  // taken from the wrong keyframe shows up. For x = 0.6 the rectangle is 0.6, 0.3, 1.2, 1.8. The
  // object is handed to a clip and not deleted by the tests.
  auto* r = new TYXRenderInfo();
  r->keyframeTime = time;
  r->easing = easing;
  r->renderRect[0] = x;
  r->renderRect[1] = x / 2;
  r->renderRect[2] = 2 * x;
  r->renderRect[3] = 3 * x;
  r->cropRect[1] = x / 4;
  r->viewRect[2] = 1.0f + x;
  r->viewRotation = 100 * x;
  r->renderRotation = -100 * x;
  r->alpha = x;
  // Whole numbers cut from x * 10, so 0.6 gives a bgType of 6 and a blur radius of 7. They show
  // whether a field was taken as it is or interpolated.
  r->bgType = static_cast<int32_t>(x * 10);
  r->bgColor[2] = x;
  r->blurRadius = static_cast<int32_t>(x * 10) + 1;
  r->bgImagePath = "bg" + std::to_string(time);
  // Set on later keyframes alone, which tells a flag copied from the later one from a flag of the
  // keyframe at time 0.
  r->flipX = time > 0 ? 1 : 0;
  r->packedAlpha = time > 0 ? 1 : 0;
  return r;
}

TEST_F(RenderFrameTest, TwoKeyframesInterpolateAlongTheLaterCurve) {
  auto* track = addTrack();
  auto* clip = addImageClip(track);
  clip->setRenderInfo(keyframe(0, 0.2f));
  // The two keyframes have different easing values, so the expected numbers fit only if the curve
  // of the later one is used.
  clip->setRenderInfo(keyframe(1000, 0.6f, 2));  // quadratic in
  mv_track_entry& e = entry(0, track, clip);
  // Keyframe times count from the clip's start: 2250 - 2000 = 250, a quarter of the way from 0 to
  // 1000.
  e.slots[0].clip_start = 2000;
  frame_->time = 2250;  // p = 0.25, e = 0.0625
  auto rf = resolve(editor_, frame_.get());
  const TYXClipFrame& cf = *rf->trackFrames[0]->clipFrame;
  // The eased share of the way, 0.25 squared. The first value becomes 0.2 + 0.4 * 0.0625 = 0.225,
  // and the fourth, three times as large in both keyframes, 0.675.
  const float k = 0.0625f;
  EXPECT_FLOAT_EQ(cf.renderRect[0], 0.2f + 0.4f * k);
  EXPECT_FLOAT_EQ(cf.renderRect[3], 0.6f + 1.2f * k);
  EXPECT_FLOAT_EQ(cf.cropRect[1], 0.05f + 0.1f * k);
  EXPECT_FLOAT_EQ(cf.viewRect[2], 1.2f + 0.4f * k);
  // The angles are a hundred times the other values, so float rounding grows with them and a fixed
  // tolerance replaces the comparison by last digits. The expected angle is 22.5.
  EXPECT_NEAR(cf.viewRotation, 20.0f + 40.0f * k, 1e-4f);
  EXPECT_NEAR(cf.renderRotation, -20.0f - 40.0f * k, 1e-4f);
  EXPECT_FLOAT_EQ(cf.alpha, 0.2f + 0.4f * k);
  // Taken from the later keyframe as they are.
  EXPECT_EQ(cf.bgType, 6);
  EXPECT_FLOAT_EQ(cf.bgColor[2], 0.6f);
  EXPECT_FLOAT_EQ(cf.blurRadius, 7.0f);
  EXPECT_EQ(cf.bgImagePath, "bg1000");
  EXPECT_FLOAT_EQ(cf.flipX, 1.0f);
  EXPECT_FLOAT_EQ(cf.flipY, 0.0f);
  EXPECT_TRUE(cf.packedAlpha);
  EXPECT_FALSE(cf.alphaPicture);
}

// With no keyframe on one side of the time there is nothing to interpolate. Within the clip the
// two cases are at 3000, past the keyframe at 1000, and at 100, ahead of the one at 500; both copy
// the later keyframe.
TEST_F(RenderFrameTest, SingleApplicableKeyframeIsCopied) {
  const struct {
    const char* name;
    int32_t frameTime;
    float wantX;
  } cases[] = {
      {"after the last keyframe", 5000, 0.6f},
      // Before the first keyframe the scan's last keyframe is the one copied.
      {"before the first keyframe", 2100, 0.6f},
  };
  for (const auto& c : cases) {
    timeline_->clear();
    auto* track = addTrack();
    auto* clip = addImageClip(track);
    TYXRenderInfo* early = keyframe(500, 0.2f);
    TYXRenderInfo* late = keyframe(1000, 0.6f);
    // Set on the later keyframe alone, so a true value in the clip frame shows which one was
    // copied.
    late->alphaPicture = 1;
    late->changed = 1;
    early->changed = 1;
    clip->setRenderInfo(early);
    clip->setRenderInfo(late);
    mv_track_entry& e = entry(0, track, clip);
    e.slots[0].clip_start = 2000;
    frame_->time = c.frameTime;
    auto rf = resolve(editor_, frame_.get());
    const TYXClipFrame& cf = *rf->trackFrames[0]->clipFrame;
    EXPECT_FLOAT_EQ(cf.renderRect[0], c.wantX) << c.name;
    EXPECT_FLOAT_EQ(cf.alpha, c.wantX) << c.name;
    EXPECT_TRUE(cf.alphaPicture) << c.name;
    // Resolving clears the mark on the keyframe it copied and leaves the other as it was. Code
    // that relies on the mark must read it before the next resolve.
    EXPECT_EQ(late->changed, 0) << c.name;
    EXPECT_EQ(early->changed, 1) << c.name;
  }
}

// The picture keeps its shape and touches the output on one pair of sides. 1920x1080 in 1080x1920
// takes the full width; its height is 1080 * 1080 / 1920 = 607.5 pixels, and 607.5 / 1920 =
// 0.31640625. A zero height must not reach the division, so it gives 1 by 1.
TEST_F(RenderFrameTest, WithoutKeyframesThePictureFitsTheOutput) {
  const struct {
    int outW, outH, picW, picH;
    float w, h;
  } cases[] = {
      {1080, 1920, 1920, 1080, 1.0f, 0.31640625f},
      {1920, 1080, 1080, 1920, 0.31640625f, 1.0f},
      {8, 4, 8, 4, 1.0f, 1.0f},
      {8, 4, 3, 0, 1.0f, 1.0f},  // a picture without height fills the output
      {8, 4, 0, 0, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    timeline_->clear();
    // Replaces the 8 by 4 output of the fixture. It has to be set before the resolve, as the fit
    // depends on the shape of both output and picture.
    ASSERT_EQ(timeline_->setOutputSize(c.outW, c.outH), 0);
    auto* track = addTrack();
    auto* clip = addImageClip(track);
    mv_track_entry& e = entry(0, track, clip);
    e.slots[0].picture_kind = MV_PICTURE_TEXTURE;  // nothing to upload
    e.slots[0].width = c.picW;
    e.slots[0].height = c.picH;
    auto rf = resolve(editor_, frame_.get());
    const TYXClipFrame& cf = *rf->trackFrames[0]->clipFrame;
    EXPECT_FLOAT_EQ(cf.renderRect[2], c.w) << c.picW << "x" << c.picH;
    EXPECT_FLOAT_EQ(cf.renderRect[3], c.h) << c.picW << "x" << c.picH;
    EXPECT_FLOAT_EQ(cf.renderRect[0], 0.5f);
    EXPECT_FLOAT_EQ(cf.viewRect[2], 1.0f);
    EXPECT_FLOAT_EQ(cf.alpha, 1.0f);
    EXPECT_EQ(cf.bgType, 1);
    EXPECT_FLOAT_EQ(cf.blurRadius, 1.0f);
  }
}

TEST_F(RenderFrameTest, CanvasClipTakesOnlyTheViewOfItsFirstKeyframe) {
  auto* track = addTrack();
  auto* clip = addImageClip(track, 3);
  // The keyframe has 0.3 for the position and the alpha too, so the zeros expected below prove
  // that these were not copied to the canvas.
  clip->setRenderInfo(keyframe(0, 0.3f));
  mv_track_entry& e = entry(0, track, clip);
  e.slots[0].picture_kind = MV_PICTURE_LAYER;
  auto rf = resolve(editor_, frame_.get());
  const TYXClipFrame& cf = *rf->trackFrames[0]->clipFrame;
  EXPECT_FLOAT_EQ(cf.viewRect[2], 1.3f);
  EXPECT_FLOAT_EQ(cf.viewRotation, 30.0f);
  EXPECT_FLOAT_EQ(cf.renderRect[0], 0.0f) << "the rest stays as made";
  EXPECT_FLOAT_EQ(cf.alpha, 0.0f);
}

TEST_F(RenderFrameTest, AlphaPictureOnTheFirstTrackDropsTheSecond) {
  auto* t0 = addTrack();
  auto* c0 = addImageClip(t0);
  TYXRenderInfo* k = keyframe(0, 0.5f);
  // The mark on the first track's keyframe is what removes the second track. The third stays, so
  // the rule reaches one track and not everything above the first.
  k->alphaPicture = 1;
  c0->setRenderInfo(k);
  auto* t1 = addTrack();
  auto* c1 = addImageClip(t1);
  auto* t2 = addTrack();
  auto* c2 = addImageClip(t2);
  entry(0, t0, c0);
  entry(1, t1, c1);
  entry(2, t2, c2);
  auto rf = resolve(editor_, frame_.get());
  ASSERT_EQ(rf->trackFrames.size(), 2u);
  EXPECT_EQ(rf->trackFrames[0]->trackId, t0->getId());
  EXPECT_EQ(rf->trackFrames[1]->trackId, t2->getId());
}

// --- captions ---

class CaptionTest : public RenderFrameTest {
 protected:
  void SetUp() override {
    RenderFrameTest::SetUp();
    // The canvas clip must sit in an overlay track before the captions are added: the insertion
    // makes it the editor's canvas clip, which is checked here because the caption tests build on
    // it.
    canvasTrack_ = addTrack<TYXOverlayTrack>(2);
    canvas_ = new TYXClip(timeline_);
    canvas_->setPath(nullptr, 3);
    canvas_->setInOut(0, 4000);
    ASSERT_EQ(canvasTrack_->insertClipAtTime(canvas_, 0), 0);
    ASSERT_EQ(editor_->canvasClip(), canvas_);
    ASSERT_EQ(canvas_->addTextDocumentWithId("{}", 5), 0);
    // Without a time range a caption is skipped, as document 6 shows further down.
    ASSERT_EQ(canvas_->updateTextDocumentTime(5, 100, 3000), 0);
  }
  // The canvas track's entry with caption item `id` (2x1 RGBA).
  mv_track_entry& canvasEntry(int i, int32_t id, const Bytes& pixels) {
    // Each call appends one caption item, so calling it twice on the same record gives two. The
    // item points at the caller's bytes, 2 * 1 * 4 = 8 of them, which must live until the resolve
    // is done.
    mv_track_entry& e = entry(i, canvasTrack_, canvas_);
    e.slots[0].picture_kind = MV_PICTURE_LAYER;
    mv_caption_item& item = e.slots[0].captions[e.slots[0].caption_count++];
    item.id = id;
    item.pixels = pixels.data();
    item.width = 2;
    item.height = 1;
    return e;
  }
  TYXOverlayTrack* canvasTrack_ = nullptr;
  TYXClip* canvas_ = nullptr;
};

TEST_F(CaptionTest, CaptionItemBecomesTheLayersTexture) {
  const Bytes first = ramp(8, 1), second = ramp(8, 100);
  canvasEntry(0, 5, first);
  LogCapture log;
  auto rf = resolve(editor_, frame_.get());
  EXPECT_EQ(rf->trackFrames.size(), 1u) << "the canvas track itself is drawn";
  // The layer found by the document's id must be the same object that the canvas lists for this
  // frame, not a copy, since its texture is read through it.
  TYXRenderInfo* r = canvas_->findTextRenderInfo(5);
  ASSERT_NE(r, nullptr);
  const auto texts = canvas_->copyFrameTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts.front(), r);
  EXPECT_EQ(r->inUse.load(), 1);
  EXPECT_EQ(r->in, 100);
  EXPECT_EQ(r->out, 3000);
  const GLuint firstTexture = static_cast<GLuint>(r->m_textureId);
  ASSERT_NE(firstTexture, 0u);
  EXPECT_EQ(readTexture(firstTexture, 2, 1), first);

  // The next frame's picture replaces the one this step made.
  frame_.reset(new mv_frame());
  canvasEntry(0, 5, second);
  auto next = resolve(editor_, frame_.get());
  EXPECT_NE(static_cast<GLuint>(r->m_textureId), 0u);
  EXPECT_EQ(readTexture(static_cast<GLuint>(r->m_textureId), 2, 1), second);
  // GL may give a deleted texture's name out again. If the names are equal, the first name now
  // belongs to the new texture and the check would fail for no reason.
  if (static_cast<GLuint>(r->m_textureId) != firstTexture) {
    EXPECT_FALSE(glIsTexture(firstTexture));
  }
  // Still one after two frames, so the list of texts belongs to the frame and does not grow from
  // one to the next.
  EXPECT_EQ(canvas_->frameTextCount(), 1);
  // The texture's name is kept in the layer and not in either frame, so the test deletes it
  // itself.
  glDeleteTextures(1, reinterpret_cast<GLuint*>(&r->m_textureId));
}

TEST_F(CaptionTest, UnusableCaptionItemsAreLoggedAndSkipped) {
  const Bytes pixels = ramp(8, 1);
  ASSERT_EQ(canvas_->addTextDocumentWithId("{}", 6), 0);  // no time range yet
  ASSERT_EQ(canvas_->addTextDocumentWithId("{}", 8), 0);
  ASSERT_EQ(canvas_->updateTextDocumentTime(8, 0, 500), 0);
  // Marks a caption that is otherwise usable, with a valid time range, so the mark alone makes it
  // skipped.
  canvas_->findTextRenderInfo(8)->release_mark.store(1);
  // Three items, three reasons: 42 names no document, 6 has no time range (-1 to -1 in the log)
  // and 8 carries the release mark. Each leaves its own message, and none joins the frame's texts.
  mv_track_entry& e = canvasEntry(0, 42, pixels);
  for (int32_t id : {6, 8}) {
    mv_caption_item& item = e.slots[0].captions[e.slots[0].caption_count++];
    item.id = id;
  }
  LogCapture log;
  auto rf = resolve(editor_, frame_.get());
  EXPECT_TRUE(log.contains("renderInfo == nullptr"));
  EXPECT_TRUE(log.contains("pipStutitle24 renderInfo->in[-1] renderInfo->out[-1] "));
  EXPECT_TRUE(log.contains("release_mark"));
  EXPECT_EQ(canvas_->frameTextCount(), 0);
}

// The picture leaves the track frame and goes to the clip's keyframe, which serves as a layer. The
// record has no entry for the canvas track, yet the canvas lists the layer among its texts.
TEST_F(CaptionTest, CaptionTrackPictureMovesIntoItsLayer) {
  auto* captionTrack = addTrack(4, 300);
  auto* clip = addImageClip(captionTrack);
  auto* layer = keyframe(0, 0.5f);
  layer->in = 0;
  layer->out = 1000;
  clip->setRenderInfo(layer);
  const Bytes pixels = ramp(3 * 3 * 4, 9);
  mv_track_entry& e = entry(0, captionTrack, clip);
  e.slots[0].picture_kind = MV_PICTURE_BGRA;
  e.slots[0].pixels = pixels.data();
  e.slots[0].width = 3;
  e.slots[0].height = 3;
  auto rf = resolve(editor_, frame_.get());
  EXPECT_TRUE(rf->trackFrames.empty()) << "a caption track is drawn through the canvas";
  ASSERT_NE(layer->textureHolder.get(), nullptr);
  EXPECT_EQ(layer->textureHolder->format, 1);
  EXPECT_EQ(readTexture(layer->textureHolder->textures[0], 3, 3), pixels);
  // The order comes from the clip's id and not from the track's level, which is copied separately
  // as 300.
  EXPECT_EQ(layer->zOrder, static_cast<int32_t>(clip->getId()) + 10000);
  EXPECT_EQ(layer->changed, 1) << "set for caption pictures after the placement cleared it";
  EXPECT_EQ(layer->level, 300);
  ASSERT_EQ(canvas_->frameTextCount(), 1);
  EXPECT_EQ(canvas_->copyFrameTexts().front(), layer);
}

// Layers that the library hands one picture share its upload: the later
// holders borrow the first one's textures, which go back once, with it.
TEST_F(RenderFrameTest, OnePictureOnSeveralTracksIsUploadedOnce) {
  struct Case {
    const char* name;
    int32_t kind;
    int w, h;
    size_t bytes;
  };
  // The YUV size is 4 * 2 luma bytes and two chroma planes of 2 * 1, 12 in all; the BGRA one is 3
  // * 2 * 4 = 24.
  const Case cases[] = {{"yuv", MV_PICTURE_YUV420, 4, 2, 4 * 2 + 2 * 2 * 1},
                        {"bgra", MV_PICTURE_BGRA, 3, 2, 3 * 2 * 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    timeline_->clear();
    frame_.reset(new mv_frame());
    const Bytes shared = ramp(c.bytes, 11);
    const Bytes own = ramp(c.bytes, 90);
    for (int i = 0; i < 3; ++i) {
      auto* track = addTrack();
      mv_track_entry& e = entry(i, track, addImageClip(track));
      e.slots[0].picture_kind = c.kind;
      // The first two tracks get the same pixel pointer. The third has a buffer of the same size
      // with other contents, so equal dimensions alone must not lead to sharing.
      e.slots[0].pixels = i == 2 ? own.data() : shared.data();
      e.slots[0].width = c.w;
      e.slots[0].height = c.h;
    }
    auto rf = resolve(editor_, frame_.get());
    ASSERT_EQ(rf->trackFrames.size(), 3u);
    const TYXTextureHolder& first = *rf->trackFrames[0]->clipFrame->textureHolder;
    const TYXTextureHolder& second = *rf->trackFrames[1]->clipFrame->textureHolder;
    const TYXTextureHolder& third = *rf->trackFrames[2]->clipFrame->textureHolder;
    EXPECT_FALSE(first.notOwned);
    // The first holder in track order owns the upload and the second borrows it. The borrower's
    // textures go back with the owner, so the owner must live as long as the borrower is drawn;
    // here one frame holds both.
    EXPECT_TRUE(second.notOwned);
    EXPECT_FALSE(third.notOwned);
    EXPECT_TRUE(std::equal(first.textures, first.textures + 3, second.textures));
    EXPECT_NE(third.textures[0], first.textures[0]);
    EXPECT_EQ(second.format, first.format);
    EXPECT_EQ(second.width, c.w);
    EXPECT_EQ(second.height, c.h);
    const Bytes firstRead = drawnPlane(first.textures[0], c.w, c.h);
    EXPECT_NE(firstRead, drawnPlane(third.textures[0], c.w, c.h));
    const std::set<GLuint> planes(first.textures, first.textures + 3);
    // Counted after the draws and before the reset, so the difference is what this frame returns.
    const size_t spares = TYXFilterUtils::spareUploadCount();
    rf.reset();
    // The owner's planes and the third track's come back as spares, once.
    const size_t planeCount = c.kind == MV_PICTURE_YUV420 ? 3 : 1;
    // Two owners return their planes: 2 * 3 = 6 for YUV and 2 * 1 = 2 for BGRA. If the borrower
    // returned them as well, it would be 9 and 3, and one texture could be handed to two pictures.
    EXPECT_EQ(TYXFilterUtils::spareUploadCount(), spares + 2 * planeCount);
    for (GLuint t : planes) {
      // A BGRA holder uses one texture, and its other two names are 0.
      if (t == 0) continue;
      EXPECT_TRUE(glIsTexture(t)) << "kept as a spare, not deleted twice";
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// --- previous and next frame ---

TEST_F(RenderFrameTest, LibraryTextureShownAgainIsNotHandedBack) {
  auto* track = addTrack();
  auto* clip = addImageClip(track);
  auto* other = addImageClip(track);
  ASSERT_EQ(track->addVideoTransition(1, 500, 3, 0), 0);
  const struct {
    const char* name;
    int32_t nextTexture;
    bool reused;
  } cases[] = {{"same texture", 11, true}, {"another texture", 12, false}};
  for (const auto& c : cases) {
    frame_.reset(new mv_frame());
    mv_track_entry& e = entry(0, track, clip);
    // Both slots show the same texture, so the clip and its transition partner are checked
    // together.
    for (mv_clip_slot* s : {&e.slots[0], &e.slots[1]}) {
      s->picture_kind = MV_PICTURE_TEXTURE;
      s->texture = 11;
    }
    e.slots[1].has_transition = 1;
    e.slots[1].transition_id = track->findTransition(1)->transitionId;
    e.slots[1].clip_id = static_cast<int32_t>(other->getId());
    // The previous frame is resolved before the record is changed and keeps its own texture names,
    // so one record can serve for both frames.
    auto previous = resolve(editor_, frame_.get());
    e.slots[0].texture = c.nextTexture;
    e.slots[1].texture = c.nextTexture;
    auto current = resolve(editor_, frame_.get());
    // Compares the two frames and marks the older one. A texture shown again is still in use by
    // the current frame, so the previous frame must not hand it back to the library when it is
    // destroyed; 11 followed by 12 leaves the mark off.
    markLastRenderFrameUnused(previous.get(), current.get());
    EXPECT_EQ(previous->trackFrames[0]->clipFrame->textureHolder->libraryTextureReused, c.reused)
        << c.name;
    EXPECT_EQ(previous->trackFrames[0]->transClipFrame->textureHolder->libraryTextureReused,
              c.reused)
        << c.name;
    // The mark belongs to the previous frame's holder. On the current one it would keep the
    // texture from being handed back after its last use.
    EXPECT_FALSE(current->trackFrames[0]->clipFrame->textureHolder->libraryTextureReused);
  }
  // Frames without tracks, or with other clips, mark nothing.
  TYXRenderFrame empty;
  markLastRenderFrameUnused(&empty, &empty);
  // There is no previous frame before the first one, so null must be accepted here.
  markLastRenderFrameUnused(nullptr, &empty);
}

}  // namespace
