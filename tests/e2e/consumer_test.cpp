// The export driver on real timelines of the editor SDK and the editing
// library: what a project becomes (tracks, clips, layers, effects,
// transitions), the output rules, the load's file handling, the text
// renderer callbacks.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "api/tyx_clip.h"
#include "api/tyx_effect.h"
#include "api/tyx_timeline.h"
#include "api/tyx_track.h"
#include "defs/tyx_project_defs.h"
#include "e2e_media.h"
#include "e2e_util.h"
#include "helper/tyx_logger.h"
#include "libmorva.h"
#include "module/codec/render/tyx_web_text.h"
#include "module/tyx_editor.h"
#include "module/tyx_settings.h"
#include "module/tyx_tools.h"
#include "tyxConsumer/tyxClipSource.h"
#include "tyxConsumer/tyxConsumer.h"
#include "tyxConsumer/tyxLayerBuilder.h"
#include "tyxConsumer/tyxLayers.h"
#include "tyxConsumer/tyxOutputSettings.h"
#include "tyxProjectjson/network_cache.h"
#include "tyxProjectjson/tyx_project_json.h"

namespace {

// The initialiser runs before main and hands over a lambda; the tests read paths through media()
// once the files exist. An ASSERT that fails leaves the lambda early, so later files would not be
// made. The lengths matter to the expectations below: red and blue last 2 s, short 0.3 s and the
// tone 1 s.
e2e::SharedMedia* const g_media = e2e::AddSharedMedia([](const e2e::SharedMedia& m) {
  initLogger(1, nullptr);
  const std::string& w = m.path();
  ASSERT_TRUE(e2e::makeColourClip("red", 2, m.file("red.mp4"), w, true));
  ASSERT_TRUE(e2e::makeColourClip("blue", 2, m.file("blue.mp4"), w));
  ASSERT_TRUE(e2e::makeColourClip("lime", 0.3, m.file("short.mp4"), w));
  ASSERT_TRUE(e2e::makeMedia("sine=f=300:r=44100:d=1", {"-c:a", "aac"}, m.file("tone.m4a"), w));
  ASSERT_TRUE(e2e::makeColourPicture("lime", "64x36", m.file("pic.png"), w));
  ASSERT_TRUE(e2e::makeColourPicture("gray", "1280x720", m.file("hd.png"), w));
  ASSERT_TRUE(e2e::makeColourPicture("gray", "1920x1080", m.file("fullhd.png"), w));
});

// Builds a path in the shared folder without checking that the file is there, which lets the
// failure test ask for nothing.mp4.
std::string media(const std::string& name) { return g_media->file(name); }

using e2e::toText;

// Output, surface and video are all 320 x 180 here, so a pixel offset turns into a canvas fraction
// by dividing by 320 or 180. An empty outputPath is filled in later by Built.
Json::Value projectHeader(const std::string& outputPath, const std::string& version = "2.0.1") {
  Json::Value p;
  p["templatetype"] = 0;
  // An empty version leaves the key out altogether, and the build then treats overlays past the
  // main track differently; see OverlaysPastTheMainTrack.
  if (!version.empty()) p["version"] = version;
  p["outputWidth"] = 320;
  p["outputHeight"] = 180;
  p["outputBitrate"] = 400000;
  p["outputFPS"] = 10;
  p["width_surfaceView"] = 320;
  p["height_surfaceView"] = 180;
  p["videoWidth"] = 320;
  p["videoHight"] = 180;
  p["outputPath"] = outputPath;
  return p;
}

// A clip that fills the canvas: width and height 1, centred at 0.5. The begin and end times are in
// milliseconds of the media, and tests overwrite single keys for variants, such as type 1 for a
// still picture.
Json::Value mainClip(const std::string& path, int begin, int end) {
  Json::Value c;
  c["type"] = 0;
  c["path"] = path;
  c["begin_time"] = begin;
  c["end_time"] = end;
  c["clipWidth"] = 1;
  c["clipHeight"] = 1;
  c["transform_clip_center_x"] = 0.5;
  c["transform_clip_center_y"] = 0.5;
  return c;
}

Json::Value pip(const std::string& path, int start, int end) {
  Json::Value s = e2e::pipSticker(path, start, end);
  s["Volume"] = 100;
  return s;
}

// Everything the editor knows of one built timeline.
struct Inspection {
  std::vector<TYXTrack*> tracks;
  std::vector<TYXClip*> clips;
  std::vector<TYXEffect*> effects;

  // Probes ids from zero upwards and keeps what the editor finds, so the vectors are in ascending
  // id order and tracks[0] is the main track in the tests below. An object with an id at or past
  // 64, 256 or 512 would be missed, so a larger project needs higher bounds. The pointers are
  // borrowed and must not be used after the consumer is gone.
  explicit Inspection(TYXEditor* editor) {
    for (int32_t id = 0; id < 64; ++id) {
      if (TYXTrack* t = editor->findTrack(id)) tracks.push_back(t);
    }
    for (int32_t id = 0; id < 256; ++id) {
      if (TYXClip* c = editor->findClip(id)) clips.push_back(c);
    }
    for (int32_t id = 0; id < 512; ++id) {
      if (TYXEffect* e = editor->findEffect(id)) effects.push_back(e);
    }
  }
  // Matches by track id and keeps the ascending clip id order; the result is empty for a track
  // without clips, so callers check the size before indexing.
  std::vector<TYXClip*> clipsOf(const TYXTrack* track) const {
    std::vector<TYXClip*> found;
    for (TYXClip* c : clips) {
      if (c->getTrackId() == track->getId()) found.push_back(c);
    }
    return found;
  }
  std::vector<TYXEffect*> named(const std::string& name) const {
    std::vector<TYXEffect*> found;
    for (TYXEffect* e : effects) {
      // The null test has to come first, because comparing a std::string with a null char pointer
      // is undefined.
      if (e->getName() && name == e->getName()) found.push_back(e);
    }
    return found;
  }
};

// Reads the first parameter set alone. The two marker texts keep an effect with no set apart from
// a set that lacks the key, so a failed comparison shows which of them happened.
std::string param(const TYXEffect* effect, const char* key) {
  const std::list<TYXEffectParams*> sets = effect->copyParams();
  if (sets.empty()) return "<none>";
  const char* value = sets.front()->getParam(key);
  return value ? value : "<absent>";
}

// A project written, loaded and prepared, with the log of both steps.
struct Built {
  // Declared before the consumer because members are destroyed in reverse order: the consumer goes
  // first, while the folder with its project and cache still exists.
  e2e::TempDir dir;
  std::unique_ptr<TyxConsumer> consumer = std::make_unique<TyxConsumer>();
  bool loaded = false;
  bool prepared = false;
  std::string log;

  // Takes the project by value so that the output path can be filled in without touching the
  // caller's copy. A test can therefore build the same project twice, and each build gets its own
  // temporary folder.
  explicit Built(Json::Value project) {
    if (project["outputPath"].asString().empty())
      project["outputPath"] = dir.file("out/result.mp4");
    const std::string path = dir.write("project.json", toText(project));
    // The black filler is made in the media cache, never fetched.
    consumer->setCacheDir(dir.file("cache"));
    // Googletest allows one stderr capture at a time, so this one is closed before the constructor
    // returns and tests can open their own afterwards.
    testing::internal::CaptureStderr();
    loaded = consumer->load(path, "");
    // A project that failed to load is not prepared, so prepared implies loaded.
    prepared = loaded && consumer->prepare();
    log = testing::internal::GetCapturedStderr();
  }
  // Needs a timeline. The pointer is null for a mask project and after release(), so those tests
  // look at timeline() instead of calling this.
  TYXEditor* editor() const { return consumer->timeline()->editor(); }
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST(OutputRules, EncoderIdsByExactName) {
  // The match is case-sensitive: h264_nvenc gives 5, while H264_NVENC falls to 1 like the other
  // unlisted names.
  const std::vector<std::pair<std::string, int32_t>> cases = {{"h264_nvenc", 5}, {"h264_qsv", 8},
                                                              {"h264_amf", 9},   {"H264_NVENC", 1},
                                                              {"", 1},           {"libx264", 1}};
  for (const auto& c : cases) EXPECT_EQ(encoderIdForName(c.first), c.second) << c.first;
}

TEST(OutputRules, BusinessProfileByLengthAndSize) {
  struct Case {
    int64_t duration;
    int32_t width;
    int32_t height;
    TyxBusinessProfile expected;
  };
  // The rows sit on the edges of the rules. At 1920 x 1080, 20000 ms still gives the first profile
  // and 20001 ms the next. 1080 x 1080 counts as the large size, 1079 x 1079 does not, and 1080 x
  // 1920 shows that portrait is judged like landscape.
  const std::vector<Case> cases = {
      {20000, 1920, 1080, {140, 25, 30}}, {20001, 1920, 1080, {160, 20, 34}},
      {20000, 1080, 1080, {140, 25, 30}}, {35000, 1080, 1080, {160, 20, 35}},
      {60000, 1280, 720, {140, 25, 32}},  {45000, 1280, 720, {140, 25, 30}},
      {60000, 1080, 1920, {160, 20, 36}}, {60000, 720, 1280, {140, 25, 32}},
      {25000, 1280, 720, {120, 25, 28}},  {1000, 1079, 1079, {120, 25, 28}},
  };
  for (const Case& c : cases) {
    const TyxBusinessProfile p = businessProfile(c.duration, c.width, c.height);
    EXPECT_EQ(p.gop, c.expected.gop) << c.duration << " " << c.width;
    EXPECT_EQ(p.fps, c.expected.fps) << c.duration << " " << c.width;
    EXPECT_EQ(p.quality, c.expected.quality) << c.duration << " " << c.width;
  }
}

TEST(OutputRules, CutModeOutputFromTheMedia) {
  TyxProjectHeader header;
  TYXFileInfo info;
  // Odd sizes on purpose: the output becomes 1920 x 1080, while the video size keeps the real 1921
  // x 1081 of the media.
  info.width = 1921;
  info.height = 1081;
  info.bitrate = 1000000;
  info.audioBitrate = 204800;
  info.frameRate = 30;
  applyCutModeOutput(header, info);
  EXPECT_EQ(header.outputWidth, 1920);
  EXPECT_EQ(header.outputHeight, 1080);
  EXPECT_EQ(header.surfaceWidth, 1920);
  EXPECT_EQ(header.videoWidth, 1921);
  EXPECT_EQ(header.videoHeight, 1081);
  // An audio bitrate of exactly 204800 adds 131072 to the video bitrate, giving 1131072.
  EXPECT_EQ(header.outputBitrate, 1000000 + 131072);
  EXPECT_EQ(header.outputFps, 30);

  info.width = 1920;
  // One above the previous value crosses the step, and the added share becomes 233472. The header
  // is reused from the first call, so this also shows that the total is computed afresh: 1233472,
  // with nothing left over from before.
  info.audioBitrate = 204801;
  applyCutModeOutput(header, info);
  EXPECT_EQ(header.outputWidth, 1920);
  EXPECT_EQ(header.outputHeight, 1081);
  EXPECT_EQ(header.outputBitrate, 1000000 + 233472);
}

TEST(LayerRules, ColourTexts) {
  // The result holds alpha, blue, green, red from the high byte down, the reverse of the text's
  // colour order. #FF8000 has red FF, green 80 and blue 00, which gives FF 00 80 FF with full
  // alpha. With eight digits the first pair is the alpha, as the next line shows.
  EXPECT_EQ(parseColourText("#FF8000", ""), 0xFF0080FFu);
  EXPECT_EQ(parseColourText("#80FF8000", ""), 0x800080FFu);
  EXPECT_EQ(parseColourText("", ""), 0xFF29313Du);
  // A text that is no hex colour falls back to the second argument. Its blue of 10 lands in the
  // second-highest byte, hence 0xFF100000.
  EXPECT_EQ(parseColourText("red", "#000010"), 0xFF100000u);
}

TEST(LayerRules, FitInsideKeepsTheAspect) {
  // At 16:9 a width of 100 needs a height of 56.25, which comes out as 56; the next line is the
  // same with the sides swapped.
  EXPECT_EQ(fitInside(100, 100, 16, 9, false), (std::array<float, 2>{100.0f, 56.0f}));
  EXPECT_EQ(fitInside(100, 100, 9, 16, false), (std::array<float, 2>{56.0f, 100.0f}));
  // With the last argument true the box comes back unchanged, although 50 is not the 16:9 height
  // for 100.
  EXPECT_EQ(fitInside(100, 50, 16, 9, true), (std::array<float, 2>{100.0f, 50.0f}));
}

// Keyframes of the entrance and exit types, on a base layer at (0.5, 0.5)
// of 0.4 x 0.2 turned by 10 degrees, for a 2 s item with a 0.5 s entrance.
TEST(LayerRules, EntranceAndExitKeyframesByType) {
  TYXRenderInfo base;
  // Only the width and height of the rectangle are set; the centre of (0.5, 0.5) comes from the
  // defaults of TYXRenderInfo. The background values further down are there to prove that the
  // keyframe layers copy them.
  base.renderRect[2] = 0.4f;
  base.renderRect[3] = 0.2f;
  base.renderRotation = 10.0f;
  base.bgType = 2;
  base.blurRadius = 7;
  // One expected keyframe, with its time in milliseconds from the start of the item, not of the
  // timeline.
  struct Key {
    int32_t time;
    float alpha, x, y, w, h, rotation;
  };
  struct Case {
    const char* kind;
    int32_t in, out, loop;
    std::vector<Key> keys;  // empty: no keyframe layers
  };
  // A plain copy of the base layer at time 0, expected where a keyframe slot carries no movement.
  const Key still{0, 1, 0.5f, 0.5f, 0.4f, 0.2f, 10};
  // The 0.5 s entrance puts the keys at 0 and 500, and the exit mirrors it at 2000 - 500 = 1500
  // and 2000. Type 2 moves by one layer width: x starts at 0.5 - 0.4 = 0.1 and ends at 0.9. Type 4
  // turns by 90 degrees: 10 + 90 = 100 at first, 10 - 90 = -80 at last. Type 5 starts at a quarter
  // of the size, 0.4 / 4 = 0.1, and ends at double, 0.8. Alpha goes 0, 1, 1, 0 in each.
  const std::vector<Case> cases = {
      {"clip", 2, -1, -1,
       {{0, 0, 0.1f, 0.5f, 0.4f, 0.2f, 10}, {500, 1, 0.5f, 0.5f, 0.4f, 0.2f, 10},
        {1500, 1, 0.5f, 0.5f, 0.4f, 0.2f, 10}, {2000, 0, 0.9f, 0.5f, 0.4f, 0.2f, 10}}},
      {"clip", 3, -1, -1,
       {{0, 0, 0.5f, 0.75f, 0.4f, 0.2f, 10}, {500, 1, 0.5f, 0.5f, 0.4f, 0.2f, 10},
        {1500, 1, 0.5f, 0.5f, 0.4f, 0.2f, 10}, {2000, 0, 0.5f, 0.25f, 0.4f, 0.2f, 10}}},
      {"clip", 4, -1, -1,
       {{0, 0, 0.5f, 0.5f, 0.4f, 0.2f, 100}, {500, 1, 0.5f, 0.5f, 0.4f, 0.2f, 10},
        {1500, 1, 0.5f, 0.5f, 0.4f, 0.2f, 10}, {2000, 0, 0.5f, 0.5f, 0.4f, 0.2f, -80}}},
      {"PIPVideoSticker", 5, -1, -1,
       {{0, 0, 0.5f, 0.5f, 0.1f, 0.05f, 10}, {500, 1, 0.5f, 0.5f, 0.4f, 0.2f, 10},
        {1500, 1, 0.5f, 0.5f, 0.4f, 0.2f, 10}, {2000, 0, 0.5f, 0.5f, 0.8f, 0.4f, 10}}},
      // 6 to 10: the entrance of 1 to 5 alone; the last two stay copies.
      {"clip", 7, -1, -1,
       {{0, 0, 0.1f, 0.5f, 0.4f, 0.2f, 10}, {500, 1, 0.5f, 0.5f, 0.4f, 0.2f, 10}, still, still}},
      // A loop or exit alone gives four plain copies.
      {"clip", 0, 1, -1, {still, still, still, still}},
      {"clip", -1, -1, -1, {}},
      {"clip", 0, 0, 0, {}},
      {"clip", 11, -1, -1, {}},
      {"DynamicPipSticker", 2, -1, -1, {}},
      {"SubtitleSticker", 100, -1, -1, {}},
  };
  for (const Case& c : cases) {
    TyxClipItem item;
    item.kind = c.kind;
    // A start other than 0 makes the test fail if timeline times leak into the keyframes: the last
    // key must be 2000, not 3000.
    item.timelineStart = 1000;
    item.timelineEnd = 3000;
    item.detail.animInType = c.in;
    item.detail.animOutType = c.out;
    item.detail.animLoopType = c.loop;
    item.detail.animInTime = 0.5;
    item.detail.rotateDeg = 10;
    const std::vector<std::unique_ptr<TYXRenderInfo>> layers = entranceExitLayersFor(item, base);
    // Has to be an ASSERT, since the loop below indexes the expected keys by the number of layers
    // returned.
    ASSERT_EQ(layers.size(), c.keys.size()) << c.kind << " " << c.in;
    for (size_t i = 0; i < layers.size(); ++i) {
      const TYXRenderInfo& got = *layers[i];
      const Key& want = c.keys[i];
      // Names the kind, entrance type and key index, because one loop covers the whole table and
      // the bare values would not tell which row failed.
      const std::string where = std::string(c.kind) + " " + std::to_string(c.in) + " key " +
                                std::to_string(i);
      EXPECT_EQ(got.keyframeTime, want.time) << where;
      EXPECT_FLOAT_EQ(got.alpha, want.alpha) << where;
      EXPECT_FLOAT_EQ(got.renderRect[0], want.x) << where;
      EXPECT_FLOAT_EQ(got.renderRect[1], want.y) << where;
      EXPECT_FLOAT_EQ(got.renderRect[2], want.w) << where;
      EXPECT_FLOAT_EQ(got.renderRect[3], want.h) << where;
      EXPECT_FLOAT_EQ(got.renderRotation, want.rotation) << where;
      // The background comes from the base layer.
      EXPECT_EQ(got.bgType, 2) << where;
      EXPECT_EQ(got.blurRadius, 7) << where;
    }
  }
}

TEST(Driver, ClipSourceChoice) {
  TyxProjectHeader header;
  header.outputWidth = 1920;
  header.outputHeight = 1080;
  struct Case {
    int32_t type;
    std::string path, origin, alt, expected;
  };
  // For type 0 the original replaces the path when it is a local file that suits the 1920 x 1080
  // output: fullhd.png does, hd.png and the web address do not. Where the original would be taken
  // and an alternative is given, the alternative wins. An empty path stays empty whatever the
  // original is. Type 2 takes the 1280 x 720 original even at this output size.
  const std::vector<Case> cases = {
      {0, "a.mp4", "", "alt.mp4", "a.mp4"},
      {0, "a.mp4", media("fullhd.png"), "alt.mp4", "alt.mp4"},
      {0, "", media("fullhd.png"), "", ""},
      {0, "a.mp4", "https://host/x.mp4", "", "a.mp4"},
      {2, "a.png", media("hd.png"), "", media("hd.png")},
      {0, "a.mp4", media("hd.png"), "", "a.mp4"},
      {0, "a.mp4", media("fullhd.png"), "", media("fullhd.png")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseClipSource(&header, c.type, c.path, c.origin, c.alt), c.expected) << c.origin;
  }
  // With the output height down to 720 the same original is no longer preferred, and the clip's
  // own path is used.
  header.outputHeight = 720;
  EXPECT_EQ(chooseClipSource(&header, 0, "a.mp4", media("fullhd.png"), ""), "a.mp4");
  // A driver without a project has no output size to prefer the original for.
  TyxConsumer consumer;
  // Type 0 falls back to the path because its choice depends on the output size; type 2 does not,
  // so the next line still gets the original.
  EXPECT_EQ(consumer.selectClipSource(0, "a.mp4", media("fullhd.png"), ""), "a.mp4");
  EXPECT_EQ(consumer.selectClipSource(2, "a.png", media("hd.png"), ""), media("hd.png"));
}

TEST(Driver, CaptionPicturesMustBeReady) {
  TyxProjectHeader header;
  TyxClipItem caption;
  caption.kind = "SubtitleSticker";
  caption.detail.isText = true;
  caption.detail.textContent = "hello";
  caption.detail.pngWidth = 100;
  caption.detail.pngHeight = 20;
  testing::internal::CaptureStderr();
  // The header has no sizes yet, so a caption that is complete in itself is refused for the view.
  EXPECT_FALSE(captionPicturesReady(header, {caption}));
  EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(), "drop text, view size <= 0."));

  // Setting these three sizes is enough to get past the view check, so what follows depends on the
  // caption alone.
  header.videoWidth = header.videoHeight = header.surfaceWidth = 320;
  EXPECT_TRUE(captionPicturesReady(header, {caption}));
  // Nothing to draw counts as ready, so a project without captions is not held up.
  EXPECT_TRUE(captionPicturesReady(header, {}));
  caption.detail.pngHeight = 0;
  testing::internal::CaptureStderr();
  // The caption is passed twice, and both messages below are expected in the log of this single
  // call.
  EXPECT_FALSE(captionPicturesReady(header, {caption, caption}));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(contains(log, "Subtitle image not ready"));
  EXPECT_TRUE(contains(log, "Subtitle image canvas < 0"));
  // A caption with no text needs no picture, so the missing height no longer matters.
  caption.detail.textContent.clear();
  EXPECT_TRUE(captionPicturesReady(header, {caption}));
}

TEST(Build, MainClipsFollowEachOtherWithTransitions) {
  Json::Value p = projectHeader("");
  p["playlist"].append(mainClip(media("red.mp4"), 0, 2000));
  Json::Value second = mainClip(media("blue.mp4"), 0, 1500);
  second["cutToType"] = 1;
  // Longer than the clips allow. The shorter neighbour lasts 1500 ms, and the transition is
  // expected at half of that, 750.
  second["cutToTime"] = 1000;
  p["playlist"].append(second);
  // At 300 ms this clip is too short for a transition. The request is dropped while the clip
  // itself stays.
  Json::Value third = mainClip(media("short.mp4"), 0, 300);
  third["cutToType"] = 1;
  third["cutToTime"] = 1000;
  p["playlist"].append(third);
  Built b(p);
  ASSERT_TRUE(b.prepared) << b.log;
  // The three comparisons together prove that the lines exist and are in order: find() gives npos,
  // the largest value, for a missing line, so a missing first or second line fails its LT, and the
  // last check covers the third.
  const size_t oneThird = b.log.find("preProgress:0.333333\n");
  const size_t twoThirds = b.log.find("preProgress:0.666667\n");
  const size_t whole = b.log.find("preProgress:1.000000\n");
  EXPECT_LT(oneThird, twoThirds);
  EXPECT_LT(twoThirds, whole);
  EXPECT_NE(whole, std::string::npos);
  TYXSequenceTrack* main = b.consumer->mainTrack();
  ASSERT_EQ(main->clipCount(), 3);
  ASSERT_NE(main->findTransition(1), nullptr);
  // Transitions are looked up by the index of the clip they lead into, so 1 lies between the first
  // and second clips.
  EXPECT_EQ(main->findTransition(1)->duration, 750);
  EXPECT_EQ(main->findTransition(2), nullptr);
  // A transition overlaps its two clips, so its 750 ms count once: 3800 - 750 = 3050.
  EXPECT_EQ(main->timelineDuration(), 2000 + 1500 + 300 - 750);
  EXPECT_EQ(Inspection(b.editor()).tracks.size(), 1u);
}

TEST(Build, MediaShorterThanTheClipLoopsUnlessCutMode) {
  Json::Value p = projectHeader("");
  // The clip asks for 5000 ms of a 2 s file. The out point is pulled back to the 2000 ms that
  // exist, and the wanted length is kept as the loop length.
  p["playlist"].append(mainClip(media("blue.mp4"), 0, 5000));
  Built looped(p);
  ASSERT_TRUE(looped.prepared) << looped.log;
  TYXClip* clip = looped.consumer->mainTrack()->clipAt(0);
  EXPECT_EQ(clip->getOut(), 2000);
  EXPECT_EQ(clip->getLoopMode(), 2);
  EXPECT_EQ(clip->getLoopLength(), 5000);
  EXPECT_TRUE(contains(looped.log, "clip in or out time need changed."));

  // The output path in p is still empty, because Built worked on its own copy; this second build
  // therefore writes to a folder of its own.
  p["draft_source"] = "cutMode";
  Built cut(p);
  ASSERT_TRUE(cut.prepared) << cut.log;
  clip = cut.consumer->mainTrack()->clipAt(0);
  EXPECT_EQ(clip->getOut(), 2000);
  EXPECT_EQ(clip->getLoopMode(), 0);
}

TEST(Build, AudioOfTheMainPlaylistPlaysAfterTheClipsBeforeIt) {
  Json::Value p = projectHeader("");
  p["playlist"].append(mainClip(media("red.mp4"), 0, 2000));
  // Listed as type 0 like a video, but the file holds sound alone. The build notices this and
  // moves the clip to an audio track, at the 2000 ms where the clips before it end.
  p["playlist"].append(mainClip(media("tone.m4a"), 0, 1000));
  Built b(p);
  ASSERT_TRUE(b.prepared) << b.log;
  EXPECT_TRUE(contains(b.log, "change file type for clip."));
  const Inspection view(b.editor());
  ASSERT_EQ(view.tracks.size(), 2u);
  const TYXTrack* audio = view.tracks[1];
  EXPECT_EQ(audio->getType(), 1);
  ASSERT_EQ(view.clipsOf(audio).size(), 1u);
  EXPECT_EQ(view.clipsOf(audio)[0]->getInsertTime(), 2000);
  // The main track reaches the end of the audio with the black filler.
  EXPECT_TRUE(b.consumer->blackClipAdded());
  // The filler covers the last second, 2000 + 1000 = 3000, while contentDuration leaves it out.
  // Code that must stop with the real picture has to use the latter.
  EXPECT_EQ(b.consumer->mainTrack()->timelineDuration(), 3000);
  EXPECT_EQ(b.consumer->mainTrack()->contentDuration(), 2000);
}

TEST(Build, OverlaysPastTheMainTrack) {
  struct Case {
    const char* version;
    int32_t pipOut;
    int32_t mainDuration;
    bool filler;
  };
  // The overlay runs from 1000 to 3000 over a 2000 ms main track. Without a version it is cut at
  // the main track's end, leaving 2000 - 1000 = 1000 ms. With 2.0.1 it keeps its full 2000 ms, and
  // the filler stretches the main track to 3000.
  for (const Case& c : {Case{"", 1000, 2000, false}, Case{"2.0.1", 2000, 3000, true}}) {
    SCOPED_TRACE(c.version);
    Json::Value p = projectHeader("", c.version);
    p["playlist"].append(mainClip(media("red.mp4"), 0, 2000));
    p["stickerlist"].append(pip(media("blue.mp4"), 1000, 3000));
    Built b(p);
    ASSERT_TRUE(b.prepared) << b.log;
    const Inspection view(b.editor());
    ASSERT_EQ(view.tracks.size(), 2u);
    const std::vector<TYXClip*> clips = view.clipsOf(view.tracks[1]);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]->getInsertTime(), 1000);
    EXPECT_EQ(clips[0]->getOut(), c.pipOut);
    EXPECT_EQ(b.consumer->blackClipAdded(), c.filler);
    EXPECT_EQ(b.consumer->mainTrack()->timelineDuration(), c.mainDuration);
  }
}

TEST(Build, WatermarkPictureIsAddedTwiceOnTop) {
  Json::Value p = projectHeader("");
  p["playlist"].append(mainClip(media("red.mp4"), 0, 2000));
  Json::Value mark = pip(media("pic.png"), 0, 2000);
  mark["sourceType"] = 1;
  // The mark comes before the blue overlay in the list, so a single copy would lie under it. The
  // expected tracks are main, mark, blue and the mark again.
  mark["watermark"] = 1;
  p["stickerlist"].append(mark);
  p["stickerlist"].append(pip(media("blue.mp4"), 0, 1000));
  Built b(p);
  ASSERT_TRUE(b.prepared) << b.log;
  const Inspection view(b.editor());
  ASSERT_EQ(view.tracks.size(), 4u);
  const TYXClip* first = view.clipsOf(view.tracks[1])[0];
  const TYXClip* last = view.clipsOf(view.tracks[3])[0];
  // Compares the path texts, not the pointers, since the two clips are separate objects.
  EXPECT_STREQ(first->getPath(), last->getPath());
  EXPECT_EQ(last->getOut(), 2000);
}

TEST(Build, StickerEffects) {
  Json::Value p = projectHeader("");
  p["playlist"].append(mainClip(media("red.mp4"), 0, 2000));
  Json::Value mosaic;
  mosaic["type"] = "com.media.editor.video.data.MosaicSticker";
  mosaic["startTime"] = 100;
  mosaic["endTime"] = 900;
  mosaic["transform_clip_center_x"] = 0.5;
  mosaic["transform_clip_center_y"] = 0.5;
  // The size is a fraction of the canvas around the centre: 0.5 - 0.1 = 0.4 and 0.6 for left and
  // right, 0.5 - 0.05 = 0.45 and 0.55 for top and bottom.
  mosaic["clipWidth"] = 0.2;
  mosaic["clipHeight"] = 0.1;
  p["stickerlist"].append(mosaic);
  Json::Value unnamed;
  unnamed["type"] = "com.media.editor.video.data.EffectSticker";
  unnamed["startTime"] = 0;
  unnamed["endTime"] = 500;
  p["stickerlist"].append(unnamed);
  Json::Value framed;
  framed["type"] = "com.media.editor.video.data.EffectSticker";
  framed["startTime"] = 1500;
  // Deliberately 500 ms past the 2000 ms main clip, so that the end of the content and the end of
  // the timeline differ below.
  framed["endTime"] = 2500;
  framed["frame_effect"]["effect"] = "movit.Glow";
  framed["frame_effect"]["dbIntensity"] = 0.5;
  Json::Value play;
  play["item"] = 0;
  // The effect is looked up below as effect_soul: the part before the dot is dropped and the rest
  // is in lower case.
  play["filter"]["name"] = "movit.Effect_Soul";
  framed["frame_effect"]["effectProjectBean"]["play_list"].append(play);
  Json::Value picture;
  picture["item"] = 0;
  picture["path"] = media("blue.mp4");
  picture["attachment_align"]["name"] = "center";
  // Type and intensity are texts here and reach the mix effect unchanged, as 3 and 60. The overlay
  // in PictureInPictureBlendAndMotion gives a number instead, and its 80 becomes 0.800000.
  picture["layer_blend"]["type"] = "3";
  picture["layer_blend"]["intensity"] = "60";
  framed["frame_effect"]["effectProjectBean"]["pipList"].append(picture);
  // append() stores a copy, so the sticker has to be complete before this line; later changes to
  // framed would not reach the project.
  p["stickerlist"].append(framed);
  Built b(p);
  ASSERT_TRUE(b.prepared) << b.log;
  const Inspection view(b.editor());

  const std::vector<TYXEffect*> pixelation = view.named("pixelation");
  ASSERT_EQ(pixelation.size(), 1u);
  EXPECT_EQ(param(pixelation[0], "left"), "0.400000");
  EXPECT_EQ(param(pixelation[0], "right"), "0.600000");
  EXPECT_EQ(param(pixelation[0], "top"), "0.450000");
  EXPECT_EQ(param(pixelation[0], "bottom"), "0.550000");
  EXPECT_EQ(pixelation[0]->getStart(), 100);
  EXPECT_EQ(pixelation[0]->getEnd(), 900);

  // The sticker without a name is logged and left out.
  EXPECT_TRUE(contains(b.log, "effect without name skipped"));
  for (const TYXEffect* e : view.effects)
    EXPECT_NE(std::string(e->getName() ? e->getName() : "-"), "");

  // The frame effect runs to the end of the content; the filler reaches its end.
  const std::vector<TYXEffect*> soul = view.named("effect_soul");
  ASSERT_EQ(soul.size(), 1u);
  EXPECT_EQ(param(soul[0], "intensity"), "1");
  EXPECT_EQ(soul[0]->getStart(), 1500);
  // The sticker asks for 2500, but the effect stops with the content at 2000. The timeline itself
  // still reaches 2500 through the filler.
  EXPECT_EQ(soul[0]->getEnd(), 2000);
  EXPECT_EQ(b.consumer->mainTrack()->timelineDuration(), 2500);

  const std::vector<TYXEffect*> mix = view.named("mix");
  ASSERT_EQ(mix.size(), 1u);
  EXPECT_EQ(mix[0]->getKind(), 2);
  EXPECT_EQ(param(mix[0], "intensity"), "60");
  EXPECT_EQ(param(mix[0], "mixType"), "3");
  // The frame picture plays at the sticker's time.
  ASSERT_EQ(view.tracks.size(), 2u);
  const std::vector<TYXClip*> pictures = view.clipsOf(view.tracks[1]);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0]->getInsertTime(), 1500);
  // The picture follows the effect's cut range, 2000 - 1500 = 500, not the 1000 ms the sticker
  // asks for.
  EXPECT_EQ(pictures[0]->getLoopLength(), 500);
}

TEST(Build, ClipLayersAndEffects) {
  Json::Value p = projectHeader("");
  Json::Value clip = mainClip(media("red.mp4"), 0, 2000);
  clip["bgColor"] = "#FF8000";
  // The text 3 turns on both mirror directions, checked as flipX and flipY below.
  clip["mirrorDirection"] = "3";
  clip["mAngle"] = 30;
  clip["clip_anmia_time_type"] = 2;
  clip["clip_anmia_time"] = 0.5;
  // Fade lengths count frames of 40 ms: 25 gives 1000 ms from the start, and 10 gives 400 ms, so
  // the fade-out begins at 2000 - 400 = 1600.
  clip["fadeInTime"] = 25;
  clip["fadeOutTime"] = 10;
  // The adjustments are JSON inside a JSON string, which is why the quotes are escaped. The values
  // are scaled on the way to the effect: contrast 0.5 becomes 5 and hue 1 becomes 36.
  clip["frame_adjust1"] = "{\"CONTRAST\": 0.5, \"HUE\": 1}";
  p["playlist"].append(clip);
  Built b(p);
  ASSERT_TRUE(b.prepared) << b.log;
  const std::list<TYXRenderInfo*> layers = b.consumer->mainTrack()->clipAt(0)->copyRenderInfos();
  // The base layer plus four keyframe layers. The base comes first, and the code below skips it
  // with std::next.
  ASSERT_EQ(layers.size(), 5u);
  const TYXRenderInfo* base = layers.front();
  EXPECT_FLOAT_EQ(base->bgColor[0], 1.0f);
  EXPECT_NEAR(base->bgColor[1], 128.0f / 255.0f, 1e-6);
  EXPECT_FLOAT_EQ(base->bgColor[2], 0.0f);
  EXPECT_FLOAT_EQ(base->bgColor[3], 255.0f);
  EXPECT_EQ(base->flipX, 1);
  EXPECT_EQ(base->flipY, 1);
  EXPECT_FLOAT_EQ(base->renderRotation, 30.0f);
  EXPECT_FLOAT_EQ(base->renderRect[2], 1.0f);
  // Slide across: in from the left, out to the right.
  const std::vector<const TYXRenderInfo*> keys(std::next(layers.begin()), layers.end());
  const int32_t times[4] = {0, 500, 1500, 2000};
  // The clip is one canvas wide, so sliding by its own width starts at 0.5 - 1 = -0.5 and ends at
  // 1.5, just outside the canvas on either side.
  const float xs[4] = {-0.5f, 0.5f, 0.5f, 1.5f};
  const float alphas[4] = {0, 1, 1, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(keys[static_cast<size_t>(i)]->keyframeTime, times[i]) << i;
    EXPECT_FLOAT_EQ(keys[static_cast<size_t>(i)]->renderRect[0], xs[i]) << i;
    EXPECT_FLOAT_EQ(keys[static_cast<size_t>(i)]->alpha, alphas[i]) << i;
  }

  const Inspection view(b.editor());
  const std::vector<TYXEffect*> fades = view.named("audio");
  // The fade-in comes first because named() keeps the ascending id order, which the two index
  // checks below rely on.
  ASSERT_EQ(fades.size(), 2u);
  EXPECT_EQ(fades[0]->getStart(), 0);
  EXPECT_EQ(fades[0]->getEnd(), 1000);
  EXPECT_EQ(param(fades[0], "transferType"), "1");
  EXPECT_EQ(fades[1]->getStart(), 1600);
  EXPECT_EQ(fades[1]->getEnd(), 2000);
  EXPECT_EQ(param(fades[1], "transferType"), "2");
  const std::vector<TYXEffect*> adjust = view.named("layer_adjust");
  ASSERT_EQ(adjust.size(), 1u);
  EXPECT_EQ(adjust[0]->getStart(), 1990);
  EXPECT_EQ(adjust[0]->getEnd(), 2000);
  EXPECT_EQ(param(adjust[0], "contrast"), "5.000000");
  EXPECT_EQ(param(adjust[0], "hue"), "36.000000");
}

TEST(Build, PictureInPictureBlendAndMotion) {
  struct Case {
    int combine;
    int intensity;
    bool mix;
    float stickerValue;
  };
  // A mix effect is expected when the blend type is not 0 or the intensity is below 100. The
  // layer's own stickerValue carries the 0.8 when the blend type is 0; with type 3 it stays 1 and
  // the mix effect alone holds the strength.
  for (const Case& c :
       {Case{3, 80, true, 1.0f}, Case{0, 80, true, 0.8f}, Case{0, 100, false, 1.0f}}) {
    // Gives the rows distinct trace numbers: 3080, 80 and 100.
    SCOPED_TRACE(c.combine * 1000 + c.intensity);
    Json::Value p = projectHeader("");
    p["playlist"].append(mainClip(media("red.mp4"), 0, 2000));
    Json::Value overlay = pip(media("blue.mp4"), 0, 1000);
    overlay["layerCombine"] = c.combine;
    overlay["layerIntensity"] = c.intensity;
    p["stickerlist"].append(overlay);
    Built b(p);
    ASSERT_TRUE(b.prepared) << b.log;
    const Inspection view(b.editor());
    const std::vector<TYXEffect*> mix = view.named("mix");
    ASSERT_EQ(mix.size(), c.mix ? 1u : 0u);
    if (c.mix) {
      EXPECT_EQ(param(mix[0], "intensity"), "0.800000");
      EXPECT_EQ(param(mix[0], "mixType"), std::to_string(c.combine));
    }
    const TYXRenderInfo* base = view.clipsOf(view.tracks[1])[0]->copyRenderInfos().front();
    EXPECT_FLOAT_EQ(base->stickerValue, c.stickerValue);
    EXPECT_FLOAT_EQ(base->renderRect[0], 0.25f);
    EXPECT_FLOAT_EQ(base->renderRect[2], 0.5f);
  }

  Json::Value p = projectHeader("");
  p["playlist"].append(mainClip(media("red.mp4"), 0, 2000));
  Json::Value dynamic = pip(media("pic.png"), 200, 1200);
  dynamic["type"] = "com.media.editor.video.data.DynamicPipSticker";
  dynamic["sourceType"] = 1;
  // The entrance type and the loop type differ so that the checks below can tell them apart. Both
  // are passed on with 10000 added: the loop 3 arrives as motionType 10003 and the entrance 1 as
  // 10001 in m_motionTypes[1].
  dynamic["clip_anmia_time_type"] = 1;
  dynamic["clip_anmia_type_loop"] = 3;
  dynamic["clip_anmia_time"] = 0.25;
  p["stickerlist"].append(dynamic);
  Built b(p);
  ASSERT_TRUE(b.prepared) << b.log;
  const Inspection view(b.editor());
  // Caption canvas first, then the dynamic picture's own track.
  ASSERT_EQ(view.tracks.size(), 3u);
  EXPECT_EQ(view.tracks[1]->getType(), 2);
  EXPECT_EQ(view.tracks[2]->getType(), 4);
  const std::list<TYXRenderInfo*> layers = view.clipsOf(view.tracks[2])[0]->copyRenderInfos();
  // A dynamic sticker gets no keyframe layers; its movement is described by the motion fields of
  // this one layer.
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers.front()->motionType, 10003);
  EXPECT_EQ(layers.front()->m_motionTypes[0], 0);
  EXPECT_EQ(layers.front()->m_motionTypes[1], 10001);
  // The 0.25 s entrance in milliseconds. The in and out checked next are times on the timeline,
  // 200 and 1200, not counted from the sticker's start.
  EXPECT_EQ(layers.front()->m_times[2], 250);
  EXPECT_EQ(layers.front()->in, 200);
  EXPECT_EQ(layers.front()->out, 1200);
}

TEST(Build, FailuresOfTheWholeBuild) {
  Json::Value webm = projectHeader("");
  webm["playlist"].append(mainClip(media("red.mp4"), 0, 2000));
  // Not empty, so Built leaves it alone. Loading accepts the name, and the refusal comes in
  // prepare(), before a clip reaches the main track.
  webm["outputPath"] = "result.webm";
  Built refused(webm);
  EXPECT_TRUE(refused.loaded);
  EXPECT_FALSE(refused.prepared);
  EXPECT_TRUE(contains(refused.log, "webm output is not supported"));
  EXPECT_TRUE(contains(refused.log, "serialise_multitrack failed"));
  EXPECT_EQ(refused.consumer->mainTrack()->clipCount(), 0);

  Json::Value missing = projectHeader("");
  missing["playlist"].append(mainClip(media("nothing.mp4"), 0, 2000));
  Built empty(missing);
  // One media file that cannot be opened does not fail the build: the clip is logged and left out,
  // and the timeline stays empty. The empty timeline then shows in start(), which returns 0.
  ASSERT_TRUE(empty.prepared) << empty.log;
  EXPECT_TRUE(contains(empty.log, "TyxConsumer::create_clip open url failed."));
  EXPECT_TRUE(contains(empty.log, "tyxClip create failed, path=" + media("nothing.mp4")));
  // Starts at -1 so that the 0 checked below must have been written by start().
  int32_t duration = -1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(empty.consumer->start(&duration), 0);
  EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(), "timeline duration < 0"));
  EXPECT_EQ(duration, 0);
  empty.consumer->release();
  // The second call checks that release() may be repeated, and the timeline pointer must be null
  // afterwards.
  empty.consumer->release();
  EXPECT_EQ(empty.consumer->timeline(), nullptr);
}

TEST(Load, OutputPathIsCheckedAndTheOldOutputKept) {
  e2e::TempDir dir;
  Json::Value good = projectHeader("");
  good["playlist"].append(mainClip(media("red.mp4"), 0, 2000));
  const std::string goodPath = dir.write("good.json", toText(good));
  // Cut off in the middle, so that parsing fails. It is paired below with an existing output, to
  // show that a failed load leaves that file alone.
  const std::string brokenPath = dir.write("broken.json", "{\"templatetype\": 0, ");
  std::filesystem::create_directories(dir.file("old"));
  const std::string folder = dir.file("old/folder.mp4");
  // A folder with a video file's name, so the refusal must come from what the path is and not from
  // how it is spelled.
  std::filesystem::create_directories(folder);
  const std::string fifo = dir.file("old/fifo.mp4");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string kept = dir.write("old/out.mp4", "old");
  const std::string linkToInput = dir.file("old/link.mp4");
  // A path that differs from the input's in text but leads to the same file; a plain comparison of
  // strings would miss it and the input could be overwritten.
  std::filesystem::create_symlink(media("red.mp4"), linkToInput);

  struct Case {
    const char* name;
    std::string project;
    std::string output;
    bool loads;
    const char* line;
  };
  // A null line means that no refusal is expected in the log. This includes the broken project,
  // which fails before its output matters.
  const std::vector<Case> cases = {
      {"an old output stays until the export replaces it", goodPath, kept, true, nullptr},
      {"a new output's folders are made", goodPath, dir.file("new/deeper/out.mp4"), true, nullptr},
      {"a folder", goodPath, folder, false, "it is a folder"},
      {"a fifo", goodPath, fifo, false, "it is a fifo"},
      {"a device", goodPath, "/dev/null", false, "it is a device"},
      {"an input", goodPath, media("red.mp4"), false, "it is an input of the project"},
      {"a link to an input", goodPath, linkToInput, false, "it is an input of the project"},
      {"the project file", goodPath, goodPath, false, "it is an input of the project"},
      {"a project that does not load", brokenPath, kept, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TyxConsumer consumer;
    testing::internal::CaptureStderr();
    EXPECT_EQ(consumer.load(c.project, c.output), c.loads);
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.line != nullptr) {
      EXPECT_TRUE(contains(log, "output refused: " + c.output + ": " + c.line)) << log;
    }
    // The requested path is remembered even when the load fails, so a caller can still report it.
    EXPECT_EQ(consumer.outputPath(), c.output);
  }
  // Checked after the whole table, so the content has survived both a successful load and a failed
  // one: loading does not touch an existing output.
  EXPECT_EQ(e2e::readFile(kept), "old");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  // The folders are made by load() itself, before an export has run.
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("new/deeper")));
  // The input was offered as the output twice, directly and through the link. Its size shows that
  // neither attempt emptied it.
  EXPECT_GT(std::filesystem::file_size(media("red.mp4")), 1000u);
  EXPECT_TRUE(std::filesystem::exists("/dev/null"));

  TyxConsumer consumer;
  // The project's path is empty and none is passed to load(), so there is nowhere to write and the
  // load has to fail.
  const std::string noOutput = dir.write("none.json", toText(projectHeader("")));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(consumer.load(noOutput, ""));
  EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(), "Output file path empty!"));
}

TEST(TextRenderer, ReadsAnswerWithoutPictures) {
  // Just an address that is not null; the callback's null check is what the first call below
  // tests.
  int context = 0;
  TYXTextRequest request;
  request.count = 4;
  // A repeat and a zero are included on purpose. Two log lines are expected for the four entries,
  // for 3 and 7; the second 3 and the 0 add none.
  const int32_t ids[4] = {3, 3, 0, 7};
  for (int i = 0; i < 4; ++i) request.entries[i].id = ids[i];
  testing::internal::CaptureStderr();
  EXPECT_EQ(TyxConsumer::onTextRead("1", nullptr, &request), nullptr);
  EXPECT_EQ(TyxConsumer::onTextRead("1", &context, nullptr), nullptr);
  TYXTextRequest none;
  EXPECT_EQ(TyxConsumer::onTextRead("1", &context, &none), nullptr);
  TYXTextFrame* answer = TyxConsumer::onTextRead("1", &context, &request);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->count, 0);
  ASSERT_NE(answer->ref, nullptr);
  // The answer arrives with one reference, held by the caller. The counter is freed before the
  // frame because the frame holds the pointer to it.
  EXPECT_EQ(*answer->ref, 1);
  std::free(answer->ref);
  std::free(answer);
  size_t lines = 0;
  // Counts the message by searching again from one character past the last hit, until find()
  // returns npos.
  for (size_t at = log.find("why get null imageData."); at != std::string::npos;
       at = log.find("why get null imageData.", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 2u);
  EXPECT_EQ(TyxConsumer::onTextOpen(), 0);
  EXPECT_EQ(TyxConsumer::onTextSeek(), 0);
}

namespace {

int g_renders = 0;

// A renderer that draws every requested text as one entry.
TYXTextFrame* countingRenderer(const char*, void*, TYXTextRequest* request) {
  ++g_renders;
  // calloc leaves the fields that are not set below at zero.
  TYXTextFrame* frame = static_cast<TYXTextFrame*>(std::calloc(1, sizeof(TYXTextFrame)));
  frame->ref = static_cast<TYXTextFrameRef*>(std::malloc(sizeof(TYXTextFrameRef)));
  *frame->ref = 1;
  frame->count = request->count;
  for (int32_t i = 0; i < request->count; ++i) {
    frame->entries[i].id = request->entries[i].id;
    frame->entries[i].zOrder = i;
    // Gives the entries distinct values that are not zero: 100, 101 and so on.
    frame->entries[i].value1 = 100 + static_cast<uint64_t>(i);
  }
  return frame;
}

}  // namespace

TEST(WebText, FramesShareOnePictureSetUntilTheTextsChange) {
  TYXTimeline timeline;
  TYXOverlayTrack* track = new TYXOverlayTrack();
  track->setTimeline(&timeline);
  ASSERT_EQ(timeline.addTrack(track), 0);
  TYXClip* clip = new TYXClip(&timeline);
  clip->setPath("texts", 5);
  clip->setInOut(0, 3000);
  ASSERT_EQ(track->insertClipAtTime(clip, 0), 0);
  int32_t text = -1;
  ASSERT_EQ(clip->addTextDocument("{\"t1\":\"a\"}", &text), 0);
  // The text covers 0 to 2000 of a 3000 ms clip, which leaves a stretch without text for the
  // checks near the end.
  clip->updateTextDocumentTime(text, 0, 2000);

  TYXWebText source(timeline.editor());
  // The counter is global, so it is reset here to keep the counts below independent of earlier
  // use.
  g_renders = 0;
  source.setCallbacks(TyxConsumer::onTextOpen, countingRenderer, TyxConsumer::onTextSeek,
                      TyxConsumer::onTextClose, TyxConsumer::onTextFree);
  const std::string id = std::to_string(clip->getId());
  // At 25 frames a second a frame lasts 40 ms, so the two reads after the seek to 1000 are
  // expected at 1000 and 1040.
  int32_t rate = 25;
  ASSERT_EQ(text_open(&source, id.c_str(), &rate), 0);
  EXPECT_EQ(text_seek(&source, id.c_str(), 1000), 0);

  auto frames = std::make_unique<mv_vs_frame[]>(3);
  int32_t got = 0;
  int32_t end = 0;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(text_read(&source, id.c_str(), nullptr, &frames[i], &got, &end), 0);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(frames[i].kind, 8);
    EXPECT_EQ(frames[i].count, 1);
    EXPECT_EQ(frames[i].time, 1000 + 40 * i);
  }
  // Two frames were read but the renderer ran once: the second read reused the pictures of the
  // first.
  EXPECT_EQ(g_renders, 1);
  ASSERT_NE(frames[0].ref, nullptr);
  EXPECT_EQ(frames[0].ref, frames[1].ref);
  // Two frames and the source itself hold the set, which makes 3. Releasing one frame brings it to
  // 2, read through the other frame because the released one must not be used.
  EXPECT_EQ(*static_cast<TYXTextFrameRef*>(frames[0].ref), 3);
  text_release_frame(&source, nullptr, &frames[0]);
  EXPECT_EQ(*static_cast<TYXTextFrameRef*>(frames[1].ref), 2);

  // Changing the text makes the stored pictures stale, so the next read renders again and gets a
  // different counter. The old set lives on until frames[1], which still holds it, is released.
  clip->updateTextDocument("{\"t1\":\"b\"}", text);
  ASSERT_EQ(text_read(&source, id.c_str(), nullptr, &frames[2], &got, &end), 0);
  EXPECT_EQ(g_renders, 2);
  EXPECT_NE(frames[2].ref, frames[1].ref);
  text_release_frame(&source, nullptr, &frames[1]);
  text_release_frame(&source, nullptr, &frames[2]);

  // Past the text's range: no pictures; at the clip's end: the source ends.
  mv_vs_frame empty{};
  text_seek(&source, id.c_str(), 2500);
  // Cleared before the read so that the 1 below must come from this call. A frame is still
  // delivered where no text is shown, with kind 0.
  got = 0;
  ASSERT_EQ(text_read(&source, id.c_str(), nullptr, &empty, &got, &end), 0);
  EXPECT_EQ(got, 1);
  EXPECT_EQ(empty.kind, 0);
  text_seek(&source, id.c_str(), 3000);
  end = 0;
  ASSERT_EQ(text_read(&source, id.c_str(), nullptr, &empty, &got, &end), 0);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(end, 1);
  // A missing source is an error, -1, not an end of stream.
  EXPECT_EQ(text_read(nullptr, id.c_str(), nullptr, &empty, &got, &end), -1);
}

TEST(Build, CaptionsAsTextDocumentsOfTheCanvasClip) {
  Json::Value p = projectHeader("");
  p["playlist"].append(mainClip(media("red.mp4"), 0, 2000));
  Built b(p);
  ASSERT_TRUE(b.prepared) << b.log;
  TyxClipItem caption;
  caption.kind = "SubtitleSticker";
  caption.timelineStart = 500;
  caption.timelineEnd = 1500;
  caption.level = 7;
  caption.detail.isText = true;
  caption.detail.textContent = "hi";
  caption.detail.pngWidth = 160;
  caption.detail.pngHeight = 40;
  // The offset is in pixels from the canvas centre: 0.5 + 80 / 320 = 0.75. The width follows the
  // same scale, 160 / 320 = 0.5.
  caption.detail.translateX = 80;
  TyxClipItem unsized = caption;
  // A copy that differs only in the missing height. It is dropped with a log line, so the call
  // returns 1 for two items.
  unsized.detail.pngHeight = 0;
  std::list<TyxClipItem> items = {caption, unsized};
  testing::internal::CaptureStderr();
  EXPECT_EQ(b.consumer->serialiseCanvasTexts(items), 1);
  EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(), "text size info < 0. drop this."));

  TYXClip* canvas = b.consumer->captionCanvasClip();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->getType(), 3);
  // Held to the end of the test, so the documents, times and layer read below belong to one state
  // of the clip.
  auto lock = canvas->lockTexts();
  const TYXClip::TextDocuments documents = canvas->copyTextDocuments();
  ASSERT_EQ(documents.size(), 1u);
  const int32_t id = documents.begin()->first;
  EXPECT_TRUE(contains(documents.begin()->second, "\"t1\" : \"hi\""));
  const TYXClip::TextTimes times = canvas->copyTextTimes();
  EXPECT_EQ(times.at(static_cast<uint32_t>(id)).in, 500);
  EXPECT_EQ(times.at(static_cast<uint32_t>(id)).out, 1500);
  const TYXRenderInfo* layer = canvas->findTextRenderInfo(id);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->zOrder, 7);
  EXPECT_FLOAT_EQ(layer->renderRect[0], 0.75f);
  EXPECT_FLOAT_EQ(layer->renderRect[2], 0.5f);
  EXPECT_EQ(layer->in, 500);
  EXPECT_EQ(layer->out, 1500);
}

TEST(Driver, KindsWithoutATimeline) {
  struct Case {
    const char* kind;
    bool prepared;
    int started;
  };
  // Mask is prepared without a timeline and start() returns 3; audio fails in prepare(). The names
  // are case-sensitive, so Mask with a capital is built as an ordinary project with a timeline.
  // The 1 in that row marks this alone, as start() is not called for it.
  for (const Case& c : {Case{"mask", true, 3}, Case{"audio", false, 3}, Case{"Mask", true, 1}}) {
    SCOPED_TRACE(c.kind);
    Json::Value p = projectHeader("");
    p["draft_source"] = c.kind;
    p["playlist"].append(mainClip(media("red.mp4"), 0, 2000));
    p["stickerlist"].append(pip(media("blue.mp4"), 0, 1000));
    Json::Value audio;
    audio["type"] = 0;
    audio["filePath"] = media("tone.m4a");
    audio["startTime"] = 0;
    audio["endTime"] = 1000;
    p["audioList"].append(audio);
    Built b(p);
    EXPECT_EQ(b.prepared, c.prepared) << b.log;
    if (!c.prepared) continue;
    EXPECT_EQ(b.consumer->timeline() != nullptr, c.started == 1);
    if (c.started == 3) {
      int32_t duration = 0;
      testing::internal::CaptureStderr();
      EXPECT_EQ(b.consumer->start(&duration), 3);
      EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(), "ffmpeg done!"));
    }
  }
}

// Absurd times never overflow: sums saturate, or the element that would pass
// the 32-bit range is skipped with the readers' line.
TEST(Build, AbsurdTimesSaturateOrSkip) {
  Json::Value longMain = projectHeader("");
  // A still picture may last as long as asked, so this one fills the 32-bit range alone. The 2000
  // ms clip after it can no longer fit and is skipped, while the build goes on.
  Json::Value still = mainClip(media("pic.png"), 0, 2147483647);
  still["type"] = 1;
  longMain["playlist"].append(still);
  longMain["playlist"].append(mainClip(media("red.mp4"), 0, 2000));
  Built main(longMain);
  ASSERT_TRUE(main.prepared) << main.log;
  EXPECT_TRUE(contains(main.log, "skipped: the main track would pass 2147483647 ms")) << main.log;

  Json::Value extremes = projectHeader("");
  Json::Value clip = mainClip(media("red.mp4"), 0, 2000);
  clip["fadeInTime"] = 2147483647;
  clip["fadeOutTime"] = 2147483647;
  clip["clip_anmia_time_type"] = 1;
  // Far outside the range of an integer. Converting such a double directly is undefined in C++, so
  // the value must be limited before the conversion.
  clip["clip_anmia_time"] = 1e300;
  extremes["playlist"].append(clip);
  // Starts 647 ms before the largest 32-bit time, so adding even a short length to its start would
  // overflow without saturation.
  Json::Value overlay = pip(media("blue.mp4"), 2147483000, 2147483647);
  overlay["clip_anmia_time_type"] = 2;
  overlay["clip_anmia_time"] = -1e300;
  overlay["fadeOutTime"] = -2147483647;
  extremes["stickerlist"].append(overlay);
  Json::Value dynamic = pip(media("pic.png"), 0, 2147483647);
  dynamic["type"] = "com.media.editor.video.data.DynamicPipSticker";
  dynamic["sourceType"] = 1;
  dynamic["clip_anmia_time_type"] = 13;
  dynamic["clip_anmia_time"] = 1e300;
  dynamic["clip_anmia_time_out"] = 1e300;
  dynamic["clip_anmia_speed"] = 1e300;
  extremes["stickerlist"].append(dynamic);
  Built built(extremes);
  ASSERT_TRUE(built.prepared) << built.log;
  const Inspection view(built.editor());
  for (const TYXClip* c : view.clips) {
    for (const TYXRenderInfo* layer : c->copyRenderInfos()) {
      // Entrance and exit times stay within the layer's time.
      if (layer->m_times != nullptr) {
        // The first two entries are the layer's start and end, so their difference is the longest
        // entrance or exit that fits. The 1e300 seconds asked for above must have been cut down to
        // it.
        EXPECT_LE(layer->m_times[2], layer->m_times[1] - layer->m_times[0]);
        EXPECT_LE(layer->m_times[3], layer->m_times[1] - layer->m_times[0]);
      }
    }
  }
}

TEST(Track, ClipPositionSaturates) {
  Json::Value p = projectHeader("");
  p["playlist"].append(mainClip(media("red.mp4"), 0, 2000));
  Json::Value second = mainClip(media("blue.mp4"), 0, 2000);
  second["cutToType"] = 12;
  // Half of either 2000 ms clip, so the transition is used in full and clip positions shift by
  // 1000.
  second["cutToTime"] = 1000;
  p["playlist"].append(second);
  Built b(p);
  ASSERT_TRUE(b.prepared) << b.log;
  // Written as a subtraction because 2147483648 does not fit an int, so the smallest value cannot
  // be spelled directly.
  int32_t start = -2147483647 - 1;
  int32_t end = 2147483647;
  b.consumer->mainTrack()->clipPosition(nullptr, &start, &end);
  // Moving the smallest value back by 1000 would wrap round to a large positive time; it has to
  // stay where it is.
  EXPECT_EQ(start, -2147483647 - 1);
  start = 2147483647;
  end = -2147483647 - 1;
  b.consumer->mainTrack()->clipPosition(nullptr, &start, &end);
  // From the largest value there is room, so the full 1000 is taken off, while the end, now the
  // smallest value, stays put.
  EXPECT_EQ(start, 2147483647 - 1000);
  EXPECT_EQ(end, -2147483647 - 1);
}
