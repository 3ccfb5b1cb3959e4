// Animated captions and dynamic stickers through whole exports: the decoded
// frames show the layer where and when its motion says.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e_media.h"
#include "e2e_util.h"

namespace {

e2e::SharedMedia* const g_media = e2e::AddSharedMedia([](const e2e::SharedMedia& m) {
  const std::string& w = m.path();
  ASSERT_TRUE(e2e::makeColourClip("red", 3, m.file("red.mp4"), w));
  ASSERT_TRUE(e2e::makeColourClip("lime", 3, m.file("green.mp4"), w, false, "160x90"));
  ASSERT_TRUE(e2e::makeColourPicture("lime", "160x90", m.file("green.png"), w));
  ASSERT_TRUE(e2e::makeColourPicture("yellow", "160x40", m.file("caption.png"), w));
});

std::string media(const std::string& name) { return g_media->file(name); }

using e2e::toText;

// 3 s of red at 320 x 180, 10 fps.
Json::Value redProject() {
  Json::Value p;
  p["templatetype"] = 0;
  p["version"] = "2.0.1";
  p["outputWidth"] = 320;
  p["outputHeight"] = 180;
  p["outputBitrate"] = 800000;
  p["outputFPS"] = 10;
  p["width_surfaceView"] = 320;
  p["height_surfaceView"] = 180;
  p["videoWidth"] = 320;
  p["videoHight"] = 180;
  Json::Value c;
  c["type"] = 0;
  c["path"] = media("red.mp4");
  c["begin_time"] = 0;
  c["end_time"] = 3000;
  c["clipWidth"] = 1;
  c["clipHeight"] = 1;
  c["transform_clip_center_x"] = 0.5;
  c["transform_clip_center_y"] = 0.5;
  p["playlist"].append(c);
  return p;
}

// The layer's motion: entrance, exit and loop codes with half-second entrance and exit.
void setMotion(Json::Value& item, int in, int out, int loop) {
  item["clip_anmia_time_type"] = in;
  item["clip_anmia_type_out"] = out;
  item["clip_anmia_type_loop"] = loop;
  item["clip_anmia_time"] = 0.5;
  item["clip_anmia_time_out"] = 0.5;
}

// A 160 x 40 yellow caption centred on the picture from 0.5 s to 2.5 s.
Json::Value caption(int in, int out, int loop) {
  Json::Value c;
  c["type"] = "com.media.editor.video.data.SubtitleSticker";
  c["local_path"] = media("caption.png");
  c["startTime"] = 500;
  c["endTime"] = 2500;
  c["pngWidth"] = 160;
  c["pngHeight"] = 40;
  c["translateX"] = 0;
  c["translateY"] = 0;
  c["text"] = "abcd";
  setMotion(c, in, out, loop);
  return c;
}

// Four glyphs of 40 x 40 in one row: what a text animation moves.
void addWordBoxes(Json::Value& c) {
  Json::Value effect;
  effect["row"].append(4);
  effect["size"].append(160);
  effect["size"].append(40);
  for (int i = 0; i < 4; ++i) {
    Json::Value box;
    box["x"] = 40 * i;
    box["y"] = 0;
    box["w"] = 40;
    box["h"] = 40;
    effect["data"].append(box);
  }
  c["wordEffect"] = effect;
}

// A quarter-size green dynamic sticker (picture or video) centred from 0.5 s to 2.5 s.
Json::Value dynamicSticker(bool video, int in, int out, int loop) {
  Json::Value s;
  s["type"] = "com.media.editor.video.data.DynamicPipSticker";
  s["sourceType"] = video ? 0 : 1;
  s["path"] = media(video ? "green.mp4" : "green.png");
  s["startTime"] = 500;
  s["endTime"] = 2500;
  s["begin_time"] = 0;
  s["end_time"] = 2000;
  s["clipWidth"] = 0.5;
  s["clipHeight"] = 0.5;
  s["transform_clip_center_x"] = 0.5;
  s["transform_clip_center_y"] = 0.5;
  s["layerIntensity"] = 100;
  setMotion(s, in, out, loop);
  return s;
}

// Any visible share of yellow over the red picture.
bool yellow(const e2e::Rgb& c) { return c.r > 150 && c.g > 50 && c.b < 110; }
bool green(const e2e::Rgb& c) { return c.g > 50 && c.b < 110; }

// The boxes of the layer's colour in every frame of one export (10 fps).
struct Track {
  std::vector<e2e::Frame::Box> boxes;
  std::string err;
  int exitCode = -1;

  // The frame shown at `seconds`.
  const e2e::Frame::Box& at(double seconds) const {
    static const e2e::Frame::Box none;
    const size_t i = static_cast<size_t>(seconds * 10 + 0.5);
    return i < boxes.size() ? boxes[i] : none;
  }
  std::string describe() const {
    std::string text;
    char line[160];
    for (size_t i = 0; i < boxes.size(); ++i) {
      const e2e::Frame::Box& b = boxes[i];
      std::snprintf(line, sizeof line, "t=%.1f box=(%.3f %.3f %.3f %.3f) share=%.4f\n", i / 10.0,
                    b.left, b.top, b.right, b.bottom, b.share);
      text += line;
    }
    return text;
  }
};

template <typename Match>
Track exportAndTrack(const Json::Value& sticker, Match match) {
  e2e::TempDir dir;
  Json::Value p = redProject();
  p["outputPath"] = dir.file("video.mp4");
  p["stickerlist"].append(sticker);
  const std::string path = dir.write("project.json", toText(p));
  const e2e::Run run = e2e::run({std::string(TYX_BIN_DIR) + "/tyx", "-json", path, "-cache",
                                 dir.file("cache"), "-log", "2"},
                                dir.path());
  Track track;
  track.exitCode = run.exitCode;
  track.err = run.err;
  for (const e2e::Frame& frame : e2e::allFrames(dir.file("video.mp4"), 320, 180, dir.path())) {
    track.boxes.push_back(frame.box(match));
  }
  return track;
}

// 30 frames; present in the middle where the layer sits, absent before its
// start and after its end.
void expectShownOnlyInItsTime(const Track& t, double share, double cx, double cy) {
  ASSERT_EQ(t.boxes.size(), 30u);
  for (double s : {0.0, 0.4, 2.6, 2.9}) EXPECT_EQ(t.at(s).share, 0.0) << s;
  const e2e::Frame::Box& middle = t.at(1.5);
  EXPECT_NEAR(middle.share, share, share * 0.25);
  EXPECT_NEAR(middle.centreX(), cx, 0.03);
  EXPECT_NEAR(middle.centreY(), cy, 0.03);
}

enum class Change { kMoves, kResizes, kAppears, kAny };

// Some frame of the entrance (0.5 to 1 s) and of the exit (2 to 2.5 s)
// differs from the layer at rest as `change` says.
void expectChange(const Track& t, Change change, bool exitToo = true) {
  const e2e::Frame::Box& rest = t.at(1.5);
  auto differs = [&](const e2e::Frame::Box& b) {
    switch (change) {
      case Change::kMoves:
        return b.share > 0 && (std::abs(b.centreX() - rest.centreX()) > 0.03 ||
                               std::abs(b.centreY() - rest.centreY()) > 0.03);
      case Change::kResizes:
        return b.share > 0 && std::abs(b.share - rest.share) > rest.share * 0.2;
      case Change::kAppears:
        return b.share < rest.share * 0.9;
      case Change::kAny:
        return std::abs(b.share - rest.share) > rest.share * 0.05 ||
               std::abs(b.centreX() - rest.centreX()) > 0.03 ||
               std::abs(b.centreY() - rest.centreY()) > 0.03;
    }
    return false;
  };
  auto anyIn = [&](double from, double to) {
    for (double s = from; s < to + 0.01; s += 0.1) {
      if (differs(t.at(s))) return true;
    }
    return false;
  };
  EXPECT_TRUE(anyIn(0.5, 1.0)) << "entrance";
  if (exitToo) {
    EXPECT_TRUE(anyIn(2.0, 2.5)) << "exit";
  }
}

}  // namespace

// Entrance/exit pairs and the caption presets on a caption picture.
TEST(AnimatedCaption, EntranceAndExitPairsAreDrawn) {
  struct Case {
    const char* name;
    int in, out, loop;
    Change change;
  };
  const std::vector<Case> cases = {
      {"print", 11, 12, 0, Change::kAppears},   {"slide left", 13, 14, 0, Change::kMoves},
      {"slide up", 17, 18, 0, Change::kMoves},  {"zoom in", 25, 26, 0, Change::kResizes},
      {"preset 2", 2, 0, 0, Change::kMoves},    {"erase", 49, 50, 0, Change::kAppears},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Track t = exportAndTrack(caption(c.in, c.out, c.loop), yellow);
    ASSERT_EQ(t.exitCode, 0) << t.err;
    SCOPED_TRACE(t.describe());
    expectShownOnlyInItsTime(t, 0.5 * 40.0 / 180.0, 0.5, 0.5);
    expectChange(t, c.change);
  }
}

// A loop motion keeps the caption on screen for its whole time.
TEST(AnimatedCaption, LoopMotionIsDrawn) {
  const Track t = exportAndTrack(caption(0, 0, 2), yellow);
  ASSERT_EQ(t.exitCode, 0) << t.err;
  SCOPED_TRACE(t.describe());
  ASSERT_EQ(t.boxes.size(), 30u);
  for (double s : {0.0, 0.4, 2.6, 2.9}) EXPECT_EQ(t.at(s).share, 0.0) << s;
  for (double s = 0.6; s < 2.45; s += 0.1) EXPECT_GT(t.at(s).share, 0.02) << s;
}

// The ten text animations move the caption's letters.
TEST(AnimatedCaption, TextAnimationsAreDrawn) {
  for (int code : {1000, 1001, 1003, 1005, 1007, 1009, 1011, 1013, 1551, 1555}) {
    SCOPED_TRACE(code);
    Json::Value c = caption(code + 100, 0, 0);
    addWordBoxes(c);
    const Track t = exportAndTrack(c, yellow);
    ASSERT_EQ(t.exitCode, 0) << t.err;
    SCOPED_TRACE(t.describe());
    ASSERT_EQ(t.boxes.size(), 30u);
    for (double s : {0.0, 0.4, 2.6, 2.9}) EXPECT_EQ(t.at(s).share, 0.0) << s;
    EXPECT_GT(t.at(1.5).share, 0.0);
    // Every one but the still one (1000) changes the letters while it enters.
    if (code != 1000) expectChange(t, Change::kAny, false);
  }
}

// Print writes the letters from the left, one after another.
TEST(AnimatedCaption, PrintShowsTheLettersFromTheLeft) {
  Json::Value c = caption(1101, 0, 0);
  addWordBoxes(c);
  const Track t = exportAndTrack(c, yellow);
  ASSERT_EQ(t.exitCode, 0) << t.err;
  SCOPED_TRACE(t.describe());
  const e2e::Frame::Box& rest = t.at(1.5);
  const e2e::Frame::Box& early = t.at(0.6);
  EXPECT_GT(early.share, 0.0);
  EXPECT_NEAR(early.left, rest.left, 0.01);
  EXPECT_LT(early.right, rest.right - 0.1);
  EXPECT_LT(t.at(0.6).right, t.at(0.7).right);
  EXPECT_LT(t.at(0.7).right, t.at(0.8).right);
}

TEST(DynamicSticker, PictureAndVideoWithEntranceAndExit) {
  struct Case {
    const char* name;
    bool video;
    int in, out, loop;
    Change change;
  };
  const std::vector<Case> cases = {
      {"picture, slide right", false, 15, 16, 0, Change::kMoves},
      {"picture, zoom in", false, 25, 26, 0, Change::kResizes},
      {"video, slide down", true, 19, 20, 0, Change::kMoves},
      {"video, print", true, 11, 12, 0, Change::kAppears},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Track t = exportAndTrack(dynamicSticker(c.video, c.in, c.out, c.loop), green);
    ASSERT_EQ(t.exitCode, 0) << t.err;
    SCOPED_TRACE(t.describe());
    expectShownOnlyInItsTime(t, 0.25, 0.5, 0.5);
    expectChange(t, c.change);
  }
}
