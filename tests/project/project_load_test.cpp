/*
 * Loads project fixtures from start to finish and checks the resulting model. Each row of the
 * table names a file, the expected result of load(), log fragments and an optional check of the
 * header and the item lists. One loop runs every row with a fresh project, cache folder and log
 * capture, so rows do not affect each other. Separate tests cover path encoding, repeated loads on
 * one object, and what copied items share.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <list>
#include <string>

#include "project_test_util.h"
#include "tyxProjectjson/tyx_project_json.h"

namespace {

// Reaches an element of a std::list by walking from its start. EXPECT_LT reports an index past the
// end but does not stop, so the index is then clamped to the last element. The list must hold at
// least one element, because size() - 1 wraps around on an empty one.
template <typename T>
const T& at(const std::list<T>& list, size_t i) {
  EXPECT_LT(i, list.size());
  return *std::next(list.begin(), static_cast<long>(std::min(i, list.size() - 1)));
}

bool has(const std::string& log, const std::string& line) {
  return log.find(line) != std::string::npos;
}

// One row of the table; the expected values belong to the named fixture, so the two must be
// changed together.
struct ProjectCase {
  const char* file;
  bool loads;
  // Fragments that must occur somewhere in the captured log; neither their order nor additional
  // lines are checked.
  std::vector<const char*> logLines;
  // Called after load() whatever it returned, so a row that expects failure can still inspect the
  // header. A null function skips the step.
  std::function<void(const TyxProjectJson&)> check;
};

const ProjectCase kCases[] = {
    {"header_full.json",
     true,
     {"start load json path:"},
     [](const TyxProjectJson& p) {
       const TyxProjectHeader& h = p.header;
       EXPECT_EQ(h.surfaceWidth, 360);
       EXPECT_EQ(h.surfaceHeight, 640);
       EXPECT_EQ(h.videoWidth, 1080);
       EXPECT_EQ(h.videoHeight, 1920);
       EXPECT_EQ(h.outputWidth, 1080);
       EXPECT_EQ(h.outputHeight, 1920);
       EXPECT_EQ(h.outputBitrate, 4000000);
       EXPECT_EQ(h.outputAudioBitrate, 128000);
       EXPECT_EQ(h.outputSampleRate, 48000);
       EXPECT_EQ(h.outputFps, 30);
       EXPECT_EQ(h.isBusiness, 1);
       EXPECT_EQ(h.legacyVersion, 1);
       EXPECT_FALSE(h.addCover);
       EXPECT_EQ(h.outputPath, "/tmp/out.mp4");
       EXPECT_EQ(h.draftSource, "web");
     }},
    {"header_types.json",
     true,
     {},
     [](const TyxProjectJson& p) {
       const TyxProjectHeader& h = p.header;
       EXPECT_EQ(h.outputWidth, 1280);
       EXPECT_EQ(h.outputHeight, 720);
       EXPECT_EQ(h.outputBitrate, 1);
       EXPECT_EQ(h.outputFps, 25);
       EXPECT_EQ(h.outputAudioBitrate, 1000);
       EXPECT_EQ(h.outputSampleRate, 44100);
       EXPECT_EQ(h.isBusiness, 0);
       EXPECT_EQ(h.legacyVersion, 0);
       EXPECT_EQ(h.videoHeight, 480);
     }},
    {"header_no_template.json",
     false,
     {"output info incorrect value."},
     [](const TyxProjectJson& p) {
       // The failed load leaves these fields at zero instead of half filled.
       EXPECT_EQ(p.header.outputWidth, 0);
       EXPECT_EQ(p.header.legacyVersion, 0);
     }},
    {"header_no_template_cutmode.json",
     true,
     {},
     [](const TyxProjectJson& p) {
       // The load succeeds although the output fields stay at zero; draftSource is read all the
       // same.
       const TyxProjectHeader& h = p.header;
       EXPECT_EQ(h.outputWidth, 0);
       EXPECT_EQ(h.outputAudioBitrate, 0);
       EXPECT_EQ(h.outputSampleRate, 0);
       EXPECT_EQ(h.legacyVersion, 0);
       EXPECT_FALSE(h.addCover);
       EXPECT_EQ(h.draftSource, "cutMode");
     }},
    {"header_negative_template.json",
     true,
     {},
     [](const TyxProjectJson& p) {
       EXPECT_EQ(p.header.outputWidth, 0);
       EXPECT_FALSE(p.header.addCover);
       EXPECT_EQ(p.header.draftSource, "mask");
     }},
    {"header_overflow.json", false, {"json header error."}, nullptr},
    {"wrapped_array.json",
     true,
     {},
     [](const TyxProjectJson& p) { EXPECT_EQ(p.header.outputPath, "inner"); }},
    {"content_text.json",
     true,
     {},
     [](const TyxProjectJson& p) {
       // Both values must come from the project held in the content text, not from the object
       // around it.
       EXPECT_EQ(p.header.outputPath, "from content");
       EXPECT_EQ(p.header.outputWidth, 640);
     }},
    {"content_number.json",
     true,
     {},
     [](const TyxProjectJson& p) { EXPECT_EQ(p.header.outputPath, "root itself"); }},
    {"content_broken.json",
     false,
     {"json parse 2 error, try to remove translation", "json 1 error. "},
     nullptr},
    {"escape_retry.json",
     true,
     {"json parse 1 error, try to remove translation"},
     [](const TyxProjectJson& p) { EXPECT_EQ(p.header.outputPath, "say \"hi\""); }},
    {"broken.json",
     false,
     {"json parse 1 error, try to remove translation", "json 1 error. "},
     nullptr},
    {"no_such_file.json", false, {"json 1 error. "}, nullptr},
    {"root_text.json", false, {"json 1 error. the project is not a JSON object"}, nullptr},
    {"root_empty_array.json", false, {"json 1 error. the project is not a JSON object"}, nullptr},
    {"playlist.json",
     true,
     {"startTime or endTime illegal.", "No access url.", "playlist element 11 is not an object",
      "playlist element 12 skipped: "},
     [](const TyxProjectJson& p) {
       // Bad elements are logged and skipped without failing the load, so the eight clips are
       // fewer than the elements, whose positions run to at least 12. A failed ASSERT leaves only
       // this lambda, and the loop goes on with the next file.
       ASSERT_EQ(p.clips.size(), 8u);
       const TyxClipItem& origin = at(p.clips, 0);
       EXPECT_EQ(origin.index, 0);
       EXPECT_EQ(origin.kind, "clip");
       EXPECT_EQ(origin.path, "/m/origin.mp4");
       EXPECT_EQ(origin.originUrl, "/m/origin.mp4");
       EXPECT_EQ(origin.mediaType, 0);
       // The source window runs from 100 to 2100, well inside the original duration of 5000, so no
       // cap applies.
       EXPECT_EQ(origin.sourceIn, 100);
       EXPECT_EQ(origin.sourceOut, 2100);
       EXPECT_EQ(origin.originalDuration, 5000);
       EXPECT_EQ(origin.originName, "o.mp4");
       EXPECT_TRUE(origin.isLoop);
       EXPECT_EQ(origin.timelineStart, 0);
       EXPECT_EQ(origin.loopMode, -1);
       EXPECT_EQ(origin.detail.kind, "clip");
       // A still picture has mediaType 2 and an original duration of 40, which texts and picture
       // stickers share below.
       const TyxClipItem& picture = at(p.clips, 1);
       EXPECT_EQ(picture.index, 1);
       EXPECT_EQ(picture.mediaType, 2);
       EXPECT_EQ(picture.originalDuration, 40);
       // A GIF is handled like video, with mediaType 0, and keeps its own duration of 777 instead
       // of the 40 of a still.
       const TyxClipItem& gif = at(p.clips, 2);
       EXPECT_EQ(gif.mediaType, 0);
       EXPECT_EQ(gif.originalDuration, 777);
       EXPECT_FALSE(gif.isLoop);
       EXPECT_EQ(at(p.clips, 3).mediaType, 2);  // ".gif" alone is no GIF
       const TyxClipItem& local = at(p.clips, 4);
       // Written as escaped UTF-8 bytes, the expected path does not depend on the encoding of this
       // source. The dot also ends the last hex escape.
       EXPECT_EQ(local.path, "/m/\xE6\x9C\xAC\xE5\x9C\xB0.mp4");
       EXPECT_EQ(local.maskPath, "/m/mask.png");
       EXPECT_EQ(at(p.clips, 5).mediaType, -1);
       EXPECT_EQ(at(p.clips, 6).detail.leftAlpha, 1);
       EXPECT_EQ(at(p.clips, 4).detail.leftAlpha, 0);
       // Fields are read one by one, so a poor value costs only itself: volume ends at 100, the
       // value also expected in defaults.json, while speed keeps its 1.5.
       const ProjectClip& mistyped = at(p.clips, 7).detail;
       EXPECT_EQ(mistyped.volume, 100);
       EXPECT_DOUBLE_EQ(mistyped.speed, 1.5);
       EXPECT_EQ(mistyped.angle, 0.0);
       EXPECT_EQ(mistyped.bgType, 7);
       EXPECT_EQ(mistyped.frameWidth, 12);
     }},
    {"stickers.json",
     true,
     {"No access url.", "path or startTime or endTime illegal."},
     [](const TyxProjectJson& p) {
       // Entries are sorted by kind into pips, texts and stickers, so the positions used below
       // count within one list and not within the JSON.
       ASSERT_EQ(p.pips.size(), 4u);
       const TyxClipItem& pip = at(p.pips, 0);
       EXPECT_EQ(pip.kind, "PIPVideoSticker");
       EXPECT_EQ(pip.originUrl, "/m/p.mp4");
       EXPECT_EQ(pip.maskPath, "/m/mask.png");
       // The timeline length of 3000 covers 6000 of source, from 500 to 6500, the same result as a
       // dbSpeed of 2.0 in the first TimeRange case.
       EXPECT_EQ(pip.sourceIn, 500);
       EXPECT_EQ(pip.sourceOut, 6500);
       EXPECT_EQ(pip.timelineStart, 1000);
       EXPECT_EQ(pip.timelineEnd, 4000);
       EXPECT_EQ(pip.level, 0);
       EXPECT_FALSE(pip.isLoop);
       EXPECT_EQ(pip.detail.kind, "PIPVideoSticker");
       // The source end of 1000 lies far beyond the GIF's own duration of 30. The end is not
       // capped for so short a source, and isLoop is set.
       const TyxClipItem& gif = at(p.pips, 1);
       EXPECT_EQ(gif.mediaType, 0);
       EXPECT_EQ(gif.originalDuration, 30);
       EXPECT_TRUE(gif.isLoop);
       EXPECT_EQ(gif.sourceOut, 1000);
       const TyxClipItem& dynamic = at(p.pips, 2);
       EXPECT_EQ(dynamic.kind, "DynamicPipSticker");
       EXPECT_EQ(dynamic.path, "/m/d.png");
       EXPECT_EQ(dynamic.mediaType, 2);
       EXPECT_EQ(dynamic.originalDuration, 40);
       // The 40 of a still does not limit the item either: the source range reaches 10000 and
       // loopMode is 1, where a playlist clip has -1.
       EXPECT_EQ(dynamic.loopMode, 1);
       EXPECT_EQ(dynamic.sourceIn, 0);
       EXPECT_EQ(dynamic.sourceOut, 10000);
       EXPECT_TRUE(dynamic.maskPath.empty());
       const TyxClipItem& alpha = at(p.pips, 3);
       EXPECT_TRUE(alpha.isLoop);
       EXPECT_EQ(alpha.detail.leftAlpha, 1);

       // Each text is stored twice, in the list and in textItems, and the order must match in
       // both.
       ASSERT_EQ(p.texts.size(), 2u);
       ASSERT_EQ(p.textItems.size(), 2u);
       const TyxClipItem& first = at(p.texts, 0);
       // Levels run on across the lists: the first text lies one above the picture sticker before
       // it, and the second text one above the first.
       EXPECT_EQ(first.level, dynamic.level + 1);
       EXPECT_GE(dynamic.level, 1);
       // A text without a picture file is kept with an empty path, yet gets the media type and
       // duration of a still.
       EXPECT_EQ(first.path, "");
       EXPECT_EQ(first.mediaType, 2);
       EXPECT_EQ(first.originalDuration, 40);
       EXPECT_EQ(first.detail.kind, "imageText");
       EXPECT_EQ(first.detail.text, "first");
       const TyxClipItem& second = at(p.texts, 1);
       EXPECT_EQ(second.path, "/m/cap.png");
       EXPECT_TRUE(second.isLoop);
       EXPECT_EQ(second.level, first.level + 1);
       EXPECT_EQ(p.textItems[0].detail.text, "first");
       EXPECT_EQ(p.textItems[1].path, "/m/cap.png");

       ASSERT_EQ(p.stickers.size(), 4u);
       const TyxStickerItem& mosaic = at(p.stickers, 0);
       EXPECT_EQ(mosaic.stickerName, "MosaicSticker");
       EXPECT_EQ(mosaic.effectName, "pixelation");
       EXPECT_EQ(mosaic.detail.kind, "MosaicSticker");
       EXPECT_DOUBLE_EQ(mosaic.detail.clipLeft, 0.1);
       EXPECT_EQ(mosaic.sourceIn, 0);
       EXPECT_EQ(mosaic.sourceOut, 1000);
       const TyxStickerItem& effect = at(p.stickers, 1);
       EXPECT_EQ(effect.stickerName, "EffectSticker");
       EXPECT_EQ(effect.specialImage, "/m/s.png");
       // This has to be an ASSERT, since the lines below dereference the pointer.
       ASSERT_TRUE(effect.frameEffect);
       EXPECT_EQ(effect.effectName, "glow");
       EXPECT_DOUBLE_EQ(effect.frameEffect->intensity, 0.5);
       ASSERT_EQ(effect.frameEffect->playItems.size(), 2u);
       EXPECT_EQ(at(effect.frameEffect->playItems, 0).item, 2);
       EXPECT_EQ(at(effect.frameEffect->playItems, 0).filterName, "blur");
       // An entry with item -1 and no filter name still takes its place in the list, so positions
       // stay aligned.
       EXPECT_EQ(at(effect.frameEffect->playItems, 1).item, -1);
       EXPECT_EQ(at(effect.frameEffect->playItems, 1).filterName, "");
       ASSERT_EQ(effect.frameEffect->effectItems.size(), 2u);
       const TyxEffectItem& e0 = at(effect.frameEffect->effectItems, 0);
       EXPECT_EQ(e0.mediaPath, "/m/e.png");
       EXPECT_EQ(e0.alignName, "movit.center");
       // The blend type and intensity are held as text, so they are compared with "0" and "100"
       // rather than numbers.
       EXPECT_EQ(e0.blendType, "0");
       EXPECT_EQ(e0.blendIntensity, "100");
       EXPECT_EQ(e0.item, 1);
       EXPECT_TRUE(e0.loop);
       EXPECT_EQ(e0.clipHeight, 100);
       EXPECT_EQ(e0.clipWidth, 200);
       const TyxEffectItem& e1 = at(effect.frameEffect->effectItems, 1);
       EXPECT_EQ(e1.blendType, "3");
       EXPECT_EQ(e1.blendIntensity, "100");
       EXPECT_EQ(e1.clipWidth, -1);
       // A sticker without a frame effect is kept with a null pointer, so code that uses
       // frameEffect must test it first.
       const TyxStickerItem& noEffect = at(p.stickers, 2);
       EXPECT_FALSE(noEffect.frameEffect);
       EXPECT_EQ(noEffect.effectName, "");
       // Here a missing time range does not drop the sticker; it stays in the list with both times
       // at 0.
       const TyxStickerItem& untimed = at(p.stickers, 3);
       EXPECT_EQ(untimed.timelineStart, 0);
       EXPECT_EQ(untimed.timelineEnd, 0);
     }},
    {"cover.json",
     true,
     {},
     [](const TyxProjectJson& p) {
       // Cover clips go in front of the playlist, which moves the main clip to index 2.
       ASSERT_EQ(p.clips.size(), 3u);
       EXPECT_EQ(at(p.clips, 0).path, "/m/c1.mp4");
       EXPECT_EQ(at(p.clips, 2).path, "/m/main.mp4");
       EXPECT_EQ(at(p.clips, 2).index, 2);
       ASSERT_EQ(p.stickers.size(), 2u);
       EXPECT_EQ(at(p.stickers, 0).timelineStart, 1000);  // cover sticker
       // Items of the main part are moved back by the cover's length, while the cover's own
       // sticker stays at 1000. With a cover of 5000, a start of 1000 becomes 6000.
       EXPECT_EQ(at(p.stickers, 1).timelineStart, 6000);
       EXPECT_EQ(at(p.stickers, 1).timelineEnd, 7000);
       ASSERT_EQ(p.audios.size(), 1u);
       EXPECT_EQ(at(p.audios, 0).timelineStart, 5000);
       EXPECT_EQ(at(p.audios, 0).timelineEnd, 9000);
       // Only timeline positions move. The source end equals the length, 9000 - 5000 = 4000.
       EXPECT_EQ(at(p.audios, 0).sourceOut, 4000);
     }},
    {"cover_off.json",
     true,
     {},
     [](const TyxProjectJson& p) {
       // With the cover off, neither its clips nor its sticker are added, and the remaining
       // sticker keeps its start of 1000 unshifted.
       ASSERT_EQ(p.clips.size(), 1u);
       ASSERT_EQ(p.stickers.size(), 1u);
       EXPECT_EQ(at(p.stickers, 0).timelineStart, 1000);
     }},
    {"defaults.json",
     true,
     {"No access url."},
     [](const TyxProjectJson& p) {
       // Playlist clips default to full volume and use -1 for animation types that are not set.
       const ProjectClip& clip = at(p.clips, 0).detail;
       EXPECT_EQ(clip.volume, 100);
       EXPECT_EQ(clip.speed, 1.0);
       EXPECT_EQ(clip.dbSpeed, 1.0);
       EXPECT_EQ(clip.animInType, -1);
       EXPECT_EQ(clip.animOutType, -1);
       EXPECT_EQ(clip.animLoopType, -1);
       EXPECT_EQ(clip.inflexionType, -1);
       EXPECT_EQ(clip.bgType, -1);
       EXPECT_EQ(clip.cutToType, -1);
       EXPECT_EQ(clip.bgColor, "");
       EXPECT_FALSE(clip.frameAdjust);
       // The same fields have other defaults for picture-in-picture items: volume and the three
       // animation types are 0, so the two kinds cannot share one set of defaults.
       const ProjectClip& pip = at(p.pips, 0).detail;
       EXPECT_EQ(pip.volume, 0);
       EXPECT_EQ(pip.animInType, 0);
       EXPECT_EQ(pip.animOutType, 0);
       EXPECT_EQ(pip.animLoopType, 0);
       ASSERT_EQ(p.audios.size(), 1u);
       const TyxClipItem& audio = at(p.audios, 0);
       EXPECT_EQ(audio.kind, "audioClip");
       EXPECT_EQ(audio.mediaType, 1);
       // The item has a kind but its detail does not, so code that looks at detail.kind cannot
       // recognise audio by it.
       EXPECT_EQ(audio.detail.kind, "");
       EXPECT_EQ(audio.detail.volume, 100);
       EXPECT_EQ(audio.originUrl, "");
       const ProjectClip& text = at(p.texts, 0).detail;
       EXPECT_TRUE(text.isText);
       EXPECT_EQ(text.text, "");
       EXPECT_EQ(text.textContent, "");
     }},
    {"mistyped.json",
     true,
     {"playlist is not an array, skipped.", "stickerlist element 0 is not an object, skipped.",
      "stickerlist element 1 is not an object, skipped.", "stickerlist element 2 skipped: "},
     [](const TyxProjectJson& p) {
       // A playlist of the wrong type is skipped as a whole, and the remaining lists are still
       // read.
       EXPECT_TRUE(p.clips.empty());
       ASSERT_EQ(p.texts.size(), 1u);
       EXPECT_EQ(at(p.texts, 0).detail.fontSize, 12);
       ASSERT_EQ(p.audios.size(), 1u);
       EXPECT_EQ(at(p.audios, 0).detail.volume, 70);
       // A speed of zero is kept as read and not replaced by the default of 1.0, so users of
       // dbSpeed must expect it.
       EXPECT_EQ(at(p.audios, 0).detail.dbSpeed, 0.0);
     }},
};

// SCOPED_TRACE adds the file name to each failure, which is needed because all rows share the same
// assertions.
TEST(ProjectLoad, FixtureTable) {
  for (const ProjectCase& c : kCases) {
    SCOPED_TRACE(c.file);
    TempDir cache;
    TyxProjectJson project(fixture(c.file), cache.path() + "/fonts/");
    // The folder must be set before load(), since cache paths are built from it while items are
    // read.
    project.cacheDir = cache.path();
    LogCapture log;
    EXPECT_EQ(project.load(), c.loads);
    const std::string text = log.text();
    for (const char* line : c.logLines) EXPECT_TRUE(has(text, line)) << line << "\n" << text;
    if (c.check) c.check(project);
    // No fixture may lead to a download, which keeps the table independent of any network.
    EXPECT_FALSE(project.httpClient);
  }
}

// The GBK file is written under the very bytes passed to the project, so the second load fails
// because of how the path is handled and not because the file is absent.
TEST(ProjectLoad, ProjectPathsAreUtf8) {
  TempDir dir;
  const std::string content = readWhole(fixture("header_full.json"));
  // "项目.json" in UTF-8 and in GBK.
  const std::string utf8 = dir.write("\xE9\xA1\xB9\xE7\x9B\xAE.json", content);
  const std::string gbk = dir.write("\xCF\xEE\xC4\xBF.json", content);
  {
    TyxProjectJson project(utf8, dir.path() + "/");
    EXPECT_TRUE(project.load());
    EXPECT_EQ(project.header.outputWidth, 1080);
  }
  {
    TyxProjectJson project(gbk, dir.path() + "/");
    LogCapture log;
    EXPECT_FALSE(project.load());
    EXPECT_TRUE(has(log.text(), "json 1 error. "));
  }
}

// load() does not empty the lists first: three clips become six, and the index runs on to 5.
// Reusing an object therefore needs clear() in between, which empties the lists but leaves the
// header, here still with a width of 640.
TEST(ProjectLoad, SecondLoadAppendsAgain) {
  TyxProjectJson project(fixture("cover.json"), "/tmp/");
  ASSERT_TRUE(project.load());
  ASSERT_TRUE(project.load());
  EXPECT_EQ(project.clips.size(), 6u);
  EXPECT_EQ(at(project.clips, 5).index, 5);
  project.clear();
  EXPECT_TRUE(project.clips.empty());
  EXPECT_TRUE(project.stickers.empty());
  EXPECT_TRUE(project.audios.empty());
  EXPECT_EQ(project.header.outputWidth, 640);
}

// Copying an item duplicates its detail but only shares the frame effect, so a change made through
// one copy's effect shows in all of them.
TEST(ProjectModel, CopiesCarryTheirDetailAndShareEffects) {
  TyxProjectJson project(fixture("stickers.json"), "/tmp/");
  ASSERT_TRUE(project.load());
  const TyxStickerItem original = at(project.stickers, 1);
  TyxStickerItem copy = original;
  EXPECT_EQ(copy.frameEffect.get(), original.frameEffect.get());
  // The three owners are the element in the list, original, which is itself a copy, and copy.
  EXPECT_EQ(original.frameEffect.use_count(), 3);

  TyxClipItem text = at(project.texts, 0);
  // Both a container and a string are changed, to show that neither is shared with the item in the
  // list.
  text.detail.wordRows.push_back(1);
  text.detail.text = "changed";
  EXPECT_EQ(at(project.texts, 0).detail.text, "first");
  EXPECT_TRUE(at(project.texts, 0).detail.wordRows.empty());
}

}  // namespace
