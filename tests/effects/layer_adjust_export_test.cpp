// The colour adjustment of a main clip through a whole export: the driver
// builds "layer_adjust" over the clip's last fadeOutTime milliseconds.
#include <gtest/gtest.h>

#include <string>

#include "e2e_util.h"

namespace {

// Builds a project with one 2000 ms clip and no stickers or audio. The adjustment is itself JSON
// stored as a string inside the project, hence the escaping. Only quotes are escaped, so the texts
// passed in must not contain backslashes.
std::string projectText(const std::string& clip, const std::string& out,
                        const std::string& adjust) {
  std::string escaped;
  for (char c : adjust) {
    // Turns {"FADE":50} into {\"FADE\":50}.
    if (c == '"') escaped += '\\';
    escaped += c;
  }
  return R"({"templatetype": 0, "version": "2.0.1", "outputWidth": 320, "outputHeight": 180,
  "outputBitrate": 600000, "outputFPS": 10, "width_surfaceView": 320, "height_surfaceView": 180,
  "videoWidth": 320, "videoHight": 180, "outputPath": ")" +
         out + R"(",
  "playlist": [{"type": 0, "path": ")" +
         clip + R"(", "begin_time": 0, "end_time": 2000,
    "clipWidth": 1, "clipHeight": 1, "transform_clip_center_x": 0.5,
    "transform_clip_center_y": 0.5, "fadeOutTime": 1000, "frame_adjust1": ")" +
         escaped + R"("}],
  "stickerlist": [], "audioList": []})";
}

TEST(LayerAdjustExport, AdjustmentShowsOverTheClipsLastFadeOutTime) {
  const struct {
    // The blue clip is 51, 102, 204. Half brightness gives about 25, 51, 102, and without
    // saturation all channels meet at its brightness, near 98.
    const char* adjust;  // the project's own values (the driver scales them)
    e2e::Rgb after;
  } cases[] = {
      {R"({"CONTRAST":0,"SATURATION":-10})", {97, 97, 97}},   // saturation -100: grey
      {R"({"CONTRAST":0,"BRIGHTNESS":-10})", {25, 51, 102}},  // brightness -100: half
      {R"({"CONTRAST":0,"FADE":50})", {255, 255, 255}},       // fade 500: white
  };
  e2e::TempDir dir;
  const std::string clip = dir.file("blue.mp4");
  ASSERT_TRUE(e2e::makeColourClip("0x3366cc", 2, clip, dir.path()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.adjust);
    const std::string out = dir.file("out.mp4");
    const std::string project = dir.write("project.json", projectText(clip, out, c.adjust));
    const e2e::Run run = e2e::run({std::string(TYX_BIN_DIR) + "/tyx", "-json", project, "-log_path",
                                   dir.file("tyx.log"), "-cache", dir.file("cache"), "-log", "3"},
                                  dir.path());
    // Fatal, since without a finished export there are no frames to read.
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The clip ends at 2000 ms and fadeOutTime is 1000, so the adjustment starts at 1 s; the two
    // frames sit half a second before and after that point.
    const e2e::Frame before(out, 0.5, 320, 180, dir.path());
    const e2e::Frame after(out, 1.5, 320, 180, dir.path());
    ASSERT_TRUE(before.valid() && after.valid());
    // The margin of 6 levels leaves room for the loss in video coding.
    EXPECT_TRUE(e2e::near(before.at(0.5, 0.5), 51, 102, 204, 6))
        << e2e::describe(before.at(0.5, 0.5));
    EXPECT_TRUE(e2e::near(after.at(0.5, 0.5), c.after.r, c.after.g, c.after.b, 6))
        << e2e::describe(after.at(0.5, 0.5));
  }
}

}  // namespace
