// SDK objects on their own: effect parameter sets, effects, clip text
// documents, layers and frame texts, texture holders, track levels.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <vector>

#include "api/tyx_clip.h"
#include "api/tyx_effect.h"
#include "api/tyx_timeline.h"
#include "api/tyx_track.h"
#include "module/tyx_editor.h"
#include "sdk_test_support.h"

namespace {

// Reduces layers to their ids in list order, so that a sorting check can compare plain numbers.
std::vector<int32_t> idsOf(const std::list<TYXRenderInfo*>& list) {
  std::vector<int32_t> ids;
  for (const TYXRenderInfo* info : list) ids.push_back(info->m_id);
  return ids;
}

using sdktest::sharedTimeline;

}  // namespace

TEST(EffectParams, DefaultsAndEmptyLookup) {
  TYXEffectParams params;
  EXPECT_EQ(params.getParam("intensity"), nullptr);
  // A null key counts as an ordinary miss, the same as a key that was never set.
  EXPECT_EQ(params.getParam(nullptr), nullptr);
  EXPECT_EQ(params.time, 0);
  EXPECT_EQ(params.value, 0);
  EXPECT_FLOAT_EQ(params.translationX, 0.5f);
  EXPECT_FLOAT_EQ(params.translationY, 0.5f);
  EXPECT_FLOAT_EQ(params.scaleX, 1.0f);
  EXPECT_FLOAT_EQ(params.scaleY, 1.0f);
  EXPECT_FLOAT_EQ(params.rotation, 0.0f);
  EXPECT_TRUE(params.paramMap().empty());
}

// Lookup compares the whole key, including case and trailing blanks, so a prefix such as "intens"
// finds nothing. Setting "intensity" again overwrites the entry at index 0 instead of appending,
// which keeps the size at 2 and "mixType" at index 1.
TEST(EffectParams, KeysAreExactAndASecondSetReplacesInPlace) {
  TYXEffectParams params;
  params.setParam("intensity", "0.5");
  params.setParam("mixType", "3");
  params.setParam("intensity", "0.8");
  EXPECT_STREQ(params.getParam("intensity"), "0.8");
  EXPECT_EQ(params.getParam("Intensity"), nullptr);
  EXPECT_EQ(params.getParam("intens"), nullptr);
  EXPECT_EQ(params.getParam("intensity "), nullptr);
  ASSERT_EQ(params.paramMap().size(), 2u);
  EXPECT_EQ(params.paramMap()[0].first, "intensity");
  EXPECT_EQ(params.paramMap()[1].first, "mixType");
}

TEST(EffectParams, StoresCopiesOfBothTexts) {
  TYXEffectParams params;
  std::string key = "json_path";
  std::string value = "/a/b.json";
  params.setParam(key.c_str(), value.c_str());
  // The new texts have the same length as the old ones, nine characters each, so the strings can
  // be overwritten in their existing buffers. A set that had kept the caller's pointers would then
  // show the x and y characters here.
  key.assign("xxxxxxxxx");
  value.assign("yyyyyyyyy");
  EXPECT_STREQ(params.getParam("json_path"), "/a/b.json");
}

TEST(Effect, ConstructionAndSetters) {
  TYXEffect effect(&sharedTimeline(), "layer_adjust");
  EXPECT_STREQ(effect.getName(), "layer_adjust");
  EXPECT_EQ(effect.getKind(), 0);
  EXPECT_EQ(effect.setKind(2), 0);
  EXPECT_EQ(effect.setTimeRange(100, 900), 0);
  EXPECT_EQ(effect.setRenderFlag(7), 0);
  EXPECT_EQ(effect.getKind(), 2);
  EXPECT_EQ(effect.getStart(), 100);
  EXPECT_EQ(effect.getEnd(), 900);
  EXPECT_EQ(effect.getRenderFlag(), 7);
  EXPECT_TRUE(effect.copyParams().empty());
  auto* a = new TYXEffectParams;
  auto* b = new TYXEffectParams;
  effect.addParams(a);
  effect.addParams(b);
  // Neither the repeated set nor the null one is stored, so the list stays a, b in the order of
  // first adding.
  effect.addParams(a);
  effect.addParams(nullptr);
  EXPECT_EQ(effect.copyParams(), (std::list<TYXEffectParams*>{a, b}));
  TYXEffectParams stranger;
  // Removing a set that was never added has no effect on the list. This one lives on the stack, so
  // the effect must not take it over or free it.
  effect.removeParams(&stranger);
  effect.removeParams(a);
  EXPECT_EQ(effect.copyParams(), (std::list<TYXEffectParams*>{b}));
}

// An effect cannot refuse construction, so failure shows as a null name and a log line. The orphan
// is given a usable name, "blur", and still ends without one because the timeline is missing.
TEST(Effect, BadNameOrTimelineIsLoggedAndLeavesNoName) {
  sdktest::LogCapture log;
  TYXEffect empty(&sharedTimeline(), "");
  EXPECT_EQ(empty.getName(), nullptr);
  EXPECT_TRUE(log.has("[API] TYXEffect: effect name is null"));
  TYXEffect null(&sharedTimeline(), nullptr);
  EXPECT_EQ(null.getName(), nullptr);
  TYXEffect orphan(nullptr, "blur");
  EXPECT_TRUE(log.has("[API] TYXEffect: timeline not exist"));
  EXPECT_EQ(orphan.getName(), nullptr);
  EXPECT_EQ(orphan.editor(), nullptr);
}

TEST(ClipText, EmptyOrNullTextIsRefusedWithoutTakingAnId) {
  sdktest::LogCapture log;
  TYXClip clip(&sharedTimeline());
  int32_t first = 0;
  ASSERT_EQ(clip.addTextDocument("{\"a\":1}", &first), 0);
  // The odd start value shows whether a refused call writes to its output. It must still be -5
  // after both refusals, and the next accepted text gets first + 1, so a refusal uses up no id.
  int32_t id = -5;
  EXPECT_EQ(clip.addTextDocument("", &id), -1000);
  EXPECT_TRUE(log.has("[API] addTextDocument: textJson len <= 0"));
  EXPECT_EQ(clip.addTextDocument(nullptr, &id), -1000);
  EXPECT_TRUE(log.has("[API] addTextDocument: textJson is null"));
  EXPECT_EQ(id, -5);
  int32_t next = 0;
  ASSERT_EQ(clip.addTextDocument("{}", &next), 0);
  EXPECT_EQ(next, first + 1);
}

// The id counter is shared between clips, while lookup is per clip: b's id follows a's directly,
// yet a cannot find it. The first id is only checked to be at least 1, because other tests in the
// process may already have taken some.
TEST(ClipText, IdsAreCountedAcrossClips) {
  TYXClip a(&sharedTimeline());
  TYXClip b(&sharedTimeline());
  int32_t idA = 0;
  int32_t idB = 0;
  ASSERT_EQ(a.addTextDocument("x", &idA), 0);
  ASSERT_EQ(b.addTextDocument("y", &idB), 0);
  EXPECT_GE(idA, 1);
  EXPECT_EQ(idB, idA + 1);
  EXPECT_NE(a.findTextRenderInfo(idA), nullptr);
  EXPECT_EQ(a.findTextRenderInfo(idB), nullptr);
  EXPECT_EQ(a.findTextRenderInfo(idA)->m_id, idA);
}

// Times are kept in two places, on the layer and in the clip's own record. Adding a text under an
// id already in use keeps the layer object with its 100 to 2000 range, but replaces the text and
// sets the record back to 0 and 0. A caller that wants the old range in the record has to set it
// again.
TEST(ClipText, AddWithKnownIdKeepsTheLayerButResetsTheTimes) {
  TYXClip clip(&sharedTimeline());
  ASSERT_EQ(clip.addTextDocumentWithId("first", 42), 0);
  ASSERT_EQ(clip.updateTextDocumentTime(42, 100, 2000), 0);
  TYXRenderInfo* layer = clip.findTextRenderInfo(42);
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(clip.addTextDocumentWithId("second", 42), 0);
  EXPECT_EQ(clip.findTextRenderInfo(42), layer);
  EXPECT_EQ(layer->in, 100);
  EXPECT_EQ(layer->out, 2000);
  const TYXClip::TextTimes times = clip.copyTextTimes();
  ASSERT_EQ(times.count(42u), 1u);
  EXPECT_EQ(times.at(42u).in, 0);
  EXPECT_EQ(times.at(42u).out, 0);
  EXPECT_EQ(clip.copyTextDocuments().at(42), "second");
}

// All four calls answer -998 for an id the clip does not hold, which differs from the -1000 given
// for bad text. The second half runs two of them on a real id to show that the change is then
// stored.
TEST(ClipText, UpdatesOnUnknownIdsReportUnknownId) {
  TYXClip clip(&sharedTimeline());
  EXPECT_EQ(clip.updateTextDocument("x", 9999), -998);
  EXPECT_EQ(clip.updateTextDocumentTime(9999, 0, 10), -998);
  EXPECT_EQ(clip.removeTextDocument(9999), -998);
  EXPECT_EQ(clip.setTextExtra(9999, 1), -998);
  int32_t id = 0;
  ASSERT_EQ(clip.addTextDocument("a", &id), 0);
  EXPECT_EQ(clip.updateTextDocument("b", id), 0);
  EXPECT_EQ(clip.copyTextDocuments().at(id), "b");
  EXPECT_EQ(clip.setTextExtra(id, 3), 0);
  EXPECT_EQ(clip.copyTextTimes().at(static_cast<uint32_t>(id)).extra, 3);
}

// Removal happens in two stages. First the layer leaves the lookup and the low bit of its release
// mark is set; then a purge may free it, but only once no frame uses it. This lets a layer be
// removed while a frame still holds a pointer to it.
TEST(ClipText, RemovedLayerWaitsUntilNoFrameUsesIt) {
  TYXClip clip(&sharedTimeline());
  int32_t busy = 0;
  int32_t idle = 0;
  ASSERT_EQ(clip.addTextDocument("busy", &busy), 0);
  ASSERT_EQ(clip.addTextDocument("idle", &idle), 0);
  TYXRenderInfo* busyLayer = clip.findTextRenderInfo(busy);
  // The count is raised by hand to stand for a frame that is using the layer, and releasing the
  // frame texts brings it back to 0. The idle layer gets no such count, so the first purge need
  // not keep it.
  busyLayer->inUse.store(1);
  clip.pushFrameText(busyLayer);
  ASSERT_EQ(clip.removeTextDocument(busy), 0);
  ASSERT_EQ(clip.removeTextDocument(idle), 0);
  EXPECT_EQ(clip.findTextRenderInfo(busy), nullptr);
  EXPECT_EQ(busyLayer->release_mark.load() & 1, 1);
  EXPECT_TRUE(clip.copyTextDocuments().empty());
  clip.purgeReleasedTexts();
  // Still in the frame: kept; its texture can still be set.
  clip.setReleasedTextTexture(busy, 77);
  EXPECT_EQ(busyLayer->m_textureId, 77);
  clip.releaseFrameTexts();
  EXPECT_EQ(busyLayer->inUse.load(), 0);
  EXPECT_EQ(clip.frameTextCount(), 0);
  // The layer is now both marked and unused, so this purge may free it; busyLayer must not be read
  // afterwards.
  clip.purgeReleasedTexts();
}

// The id decides how a layer is stored. Ids 0 and -1, the latter being the default, go to the
// placement list, where adding the same pointer twice keeps one entry. The layers with id 5 are
// found as text layers instead and do not appear in that list.
TEST(ClipLayers, PlacementLayersAppendAndTextLayersInheritTheirTimes) {
  sdktest::LogCapture log;
  TYXClip clip(&sharedTimeline());
  EXPECT_EQ(clip.setRenderInfo(nullptr), -1000);
  EXPECT_TRUE(log.has("[API] setRenderInfo: renderInfo is nullptr"));
  auto* base = new TYXRenderInfo;
  base->m_id = 0;
  auto* key = new TYXRenderInfo;
  EXPECT_EQ(clip.setRenderInfo(base), 0);
  EXPECT_EQ(clip.setRenderInfo(key), 0);
  EXPECT_EQ(clip.setRenderInfo(key), 0);
  EXPECT_EQ(clip.copyRenderInfos(), (std::list<TYXRenderInfo*>{base, key}));

  auto* old = new TYXRenderInfo;
  old->m_id = 5;
  old->in = 300;
  old->out = 1300;
  ASSERT_EQ(clip.setRenderInfo(old), 0);
  auto* replacement = new TYXRenderInfo;
  replacement->m_id = 5;
  // A second layer with id 5 takes the place of the first and inherits its range: its own -1 and
  // -1 become 300 and 1300. The old pointer is not used after this call.
  ASSERT_EQ(clip.setRenderInfo(replacement), 0);
  EXPECT_EQ(clip.findTextRenderInfo(5), replacement);
  EXPECT_EQ(replacement->in, 300);
  EXPECT_EQ(replacement->out, 1300);

  EXPECT_EQ(clip.removeRenderInfo(key), 0);
  EXPECT_EQ(clip.copyRenderInfos(), (std::list<TYXRenderInfo*>{base}));
  TYXRenderInfo stranger;
  // Removing an unknown layer still returns 0, so the result does not tell whether anything was
  // removed.
  EXPECT_EQ(clip.removeRenderInfo(&stranger), 0);
}

// These defaults matter to other calls. An id of -1 makes a new layer a placement layer when it is
// handed to a clip, and in and out of -1 are what a replaced text layer's range overwrites.
TEST(ClipLayers, DefaultsOfANewLayer) {
  TYXRenderInfo info;
  EXPECT_EQ(info.bgType, 1);
  EXPECT_EQ(info.blurRadius, 1);
  EXPECT_FLOAT_EQ(info.renderRect[0], 0.5f);
  EXPECT_FLOAT_EQ(info.renderRect[2], 1.0f);
  EXPECT_FLOAT_EQ(info.viewRect[3], 1.0f);
  EXPECT_FLOAT_EQ(info.alpha, 1.0f);
  EXPECT_EQ(info.in, -1);
  EXPECT_EQ(info.out, -1);
  EXPECT_EQ(info.m_id, -1);
  EXPECT_FLOAT_EQ(info.stickerValue, 1.0f);
  EXPECT_EQ(info.textureHolder.get(), nullptr);
}

// The lower zOrder comes first and the id breaks ties: c (1, 8), b (1, 9), a (2, 7) gives 8, 9, 7,
// although a was pushed first and has the smallest id.
TEST(ClipFrameTexts, SortByZOrderThenId) {
  TYXClip clip(&sharedTimeline());
  // These layers are on the stack and are destroyed before the clip. The frame list must therefore
  // only borrow its entries, and it is emptied by the release below before they go.
  TYXRenderInfo a, b, c;
  a.zOrder = 2;
  a.m_id = 7;
  b.zOrder = 1;
  b.m_id = 9;
  c.zOrder = 1;
  c.m_id = 8;
  clip.pushFrameText(&a);
  clip.pushFrameText(&b);
  clip.pushFrameText(&c);
  EXPECT_EQ(clip.frameTextListSize(), 3);
  clip.sortFrameTexts();
  EXPECT_EQ(idsOf(clip.copyFrameTexts()), (std::vector<int32_t>{8, 9, 7}));
  a.inUse.store(1);
  b.inUse.store(1);
  clip.releaseFrameTexts();
  EXPECT_EQ(a.inUse.load(), 0);
  EXPECT_EQ(b.inUse.load(), 0);
  EXPECT_EQ(clip.frameTextCount(), 0);
}

TEST(ClipFields, DefaultsAndSetters) {
  sdktest::LogCapture log;
  TYXClip clip(&sharedTimeline());
  EXPECT_EQ(clip.getPath(), nullptr);
  EXPECT_EQ(clip.getUrl(), nullptr);
  EXPECT_EQ(clip.getTrackId(), -1);
  EXPECT_EQ(clip.getInsertIndex(), -1);
  EXPECT_FLOAT_EQ(clip.getSpeed(), 1.0f);
  EXPECT_EQ(clip.getVolume(), 100);
  EXPECT_EQ(clip.setPath("/m/a.mp4", 0), 0);
  EXPECT_EQ(clip.setUrl("https://host/a.mp4"), 0);
  EXPECT_EQ(clip.setInOut(10, 20), 0);
  EXPECT_EQ(clip.setLoop(1, 7000), 0);
  EXPECT_EQ(clip.setSpareValue(4), 0);
  EXPECT_STREQ(clip.getPath(), "/m/a.mp4");
  EXPECT_STREQ(clip.getUrl(), "https://host/a.mp4");
  EXPECT_EQ(clip.getLoopLength(), 7000);
  EXPECT_EQ(clip.getSpareValue(), 4);
  EXPECT_EQ(clip.setSubtitleInfo(""), -1000);
  EXPECT_TRUE(log.has("info len <= 0"));
  EXPECT_EQ(clip.setSubtitleInfo(nullptr), -1000);
  EXPECT_TRUE(log.has("info is null"));
  EXPECT_EQ(clip.setSubtitleInfo("s"), 0);
  EXPECT_STREQ(clip.getSubtitleInfo(), "s");
  TYXClip orphan(nullptr);
  EXPECT_TRUE(log.has("[API] TYXClip: timeline not exist"));
  // The id is unsigned, so the -1 for a clip without a timeline reads as the largest 32-bit value.
  EXPECT_EQ(orphan.getId(), static_cast<uint32_t>(-1));
}

// Release chooses how many names to delete by format: three for 0, one for 1 or 2, none for 3. A
// holder marked notOwned, or one without an editor, deletes nothing. All GL calls here need the
// editor's context to be current on this thread.
TEST(TextureHolder, ReleaseDeletesByFormat) {
  TYXEditor* editor = sharedTimeline().editor();
  ASSERT_TRUE(editor->useContext());
  auto makeTextures = [](GLuint* names, int count) {
    glGenTextures(count, names);
    for (int i = 0; i < count; ++i) {
      // A generated name only becomes a texture once it is bound. Without this, glIsTexture would
      // answer false and every texture would be counted as deleted.
      glBindTexture(GL_TEXTURE_2D, names[i]);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
  };
  struct Case {
    int32_t format;
    int made;
    bool notOwned;
    bool withEditor;
    int deleted;  // how many of the made textures are gone afterwards
  };
  const Case cases[] = {
      {0, 3, false, true, 3}, {1, 1, false, true, 1}, {2, 1, false, true, 1}, {2, 0, false, true, 0},
      {3, 1, false, true, 0}, {0, 3, true, true, 0},  {1, 1, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " made " << c.made);
    TYXTextureHolder holder;
    holder.format = c.format;
    holder.notOwned = c.notOwned;
    holder.editor = c.withEditor ? editor : nullptr;
    makeTextures(holder.textures, c.made);
    holder.release();
    int gone = 0;
    for (int i = 0; i < c.made; ++i) gone += glIsTexture(holder.textures[i]) ? 0 : 1;
    EXPECT_EQ(gone, c.deleted);
    for (int i = 0; i < c.made; ++i) {
      // Textures that release rightly left alone are deleted here, so no case leaves any behind.
      if (glIsTexture(holder.textures[i])) glDeleteTextures(1, &holder.textures[i]);
    }
  }
  // Covers the whole table, including the format 2 case where no texture was made: releasing an
  // empty holder must not raise a GL error either.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  editor->unbindContext();
}

TEST(TrackFields, LevelsTypesAndDefaults) {
  TYXOverlayTrack track;
  EXPECT_EQ(track.getLevel(), 0);
  EXPECT_FLOAT_EQ(track.getVolume(), 1.0f);
  EXPECT_EQ(track.getLibraryLevel(), 100);
  EXPECT_EQ(track.trackType(), 1);
  // Type 2 fixes an overlay track's level at 10000. A later setLevel(50) still returns 0, but the
  // level read back does not change, so success here does not mean the value took effect.
  track.setType(2);
  EXPECT_EQ(track.getLevel(), 10000);
  EXPECT_EQ(track.setLevel(50), 0);
  EXPECT_EQ(track.getLevel(), 10000);

  TYXSequenceTrack sequence;
  EXPECT_EQ(sequence.trackType(), 0);
  sequence.setLevel(50);
  // On a sequence track the type has no such influence: the level of 50 set before it remains.
  sequence.setType(4);
  EXPECT_EQ(sequence.getLevel(), 50);
}

// Without a timeline the track keeps the id -1 and refuses clips, but its queries still answer
// with -1 or null. Since the append is refused, the stack clip stays with the test.
TEST(TrackFields, TrackWithoutTimelineKeepsNoId) {
  sdktest::LogCapture log;
  TYXSequenceTrack track;
  track.setTimeline(nullptr);
  EXPECT_TRUE(log.has("[API] setTimeline: timeline not exist"));
  EXPECT_EQ(track.getId(), -1);
  TYXClip clip(&sharedTimeline());
  EXPECT_EQ(track.clipIndex(&clip), -1);
  EXPECT_EQ(track.clipAt(0), nullptr);
  EXPECT_EQ(track.appendClip(&clip), -1000);
  EXPECT_EQ(track.deleteVideoTransition(1), -1000);
  EXPECT_TRUE(log.has("error, transiton not exist, clipIndex[1]"));
}
