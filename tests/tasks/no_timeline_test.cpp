// "audio" and "mask" projects: the commands logged and the prepare results.
#include <gtest/gtest.h>

#include "log_capture.h"
#include "media_util.h"
#include "tyxConsumer/tyxNoTimeline.h"
#include "tyxProjectjson/tyx_project_json.h"

namespace {

// The four media files are generated once for the whole suite and the tests only read them, so
// they can run in any order. Each test builds its own project from these paths and reads the
// logged commands back through the helpers here.
class NoTimeline : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = tempFolder("notimeline");
    // A failed ASSERT returns from this function at once, so the files after it are not made.
    ASSERT_TRUE(
        makeMedia("sine=frequency=440:duration=3", {"-c:a", "pcm_s16le"}, folder + "/a.wav"));
    ASSERT_TRUE(
        makeMedia("sine=frequency=220:duration=2", {"-c:a", "pcm_s16le"}, folder + "/b.wav"));
    ASSERT_TRUE(makeMedia("testsrc=size=64x48:rate=25:duration=2",
                          {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-b:v", "200k"},
                          folder + "/clip.mp4"));
    ASSERT_TRUE(makeMedia("color=black:size=64x48:rate=25:duration=1",
                          {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, folder + "/mask.mp4"));
  }
  static void TearDownTestSuite() { removeFolder(folder); }

  // Positions are in milliseconds: 2500 comes out as 2.500000 seconds in a command. originUrl is
  // optional, and where it is given it is used as the media in place of path.
  static TyxClipItem item(const std::string& path, int32_t in, int32_t out,
                          const std::string& originUrl = "") {
    TyxClipItem i;
    i.path = path;
    i.originUrl = originUrl;
    i.sourceIn = in;
    i.sourceOut = out;
    return i;
  }
  // Keeps only what follows "cmds:", in log order and including the blank after it, which is why
  // the expected commands start with a space.
  static std::vector<std::string> commands(const LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& l : log.matching("cmds:")) out.push_back(l.substr(l.find("cmds:") + 5));
    return out;
  }
  // Static because the suite-level set-up has no fixture object, and because gtest makes a new
  // fixture object for each test.
  static std::string folder;
};
std::string NoTimeline::folder;

// Only the start is clamped: -500 becomes 0 while the end stays at 2500 ms. The range is not
// shifted to keep its length, so 2.5 s are read rather than 3 s.
TEST_F(NoTimeline, AudioFragmentStartsAtZeroForNegativeIn) {
  EXPECT_EQ(audioInputFragment(item("/m/x.mp3", -500, 2500)),
            " -ss 0.000000 -to 2.500000 -i /m/x.mp3");
  EXPECT_EQ(audioInputFragment(item("/m/y.mp3", 1250, 4000)),
            " -ss 1.250000 -to 4.000000 -i /m/y.mp3");
}

// Of five items two survive: the empty path, the missing file and the end of -1 are dropped
// without stopping the merge. The inputs are then numbered by what is left, hence [0:0][1:0] and
// n=2. The result is false although a command was logged, so it does not tell whether there were
// usable items.
TEST_F(NoTimeline, AudioProjectLogsOneMergeOfUsableItemsAndStillFails) {
  TyxProjectJson project("p.json", "");
  project.audios = {item(folder + "/a.wav", 0, 3000), item("", 0, 1000),
                    item(folder + "/missing.wav", 0, 1000), item(folder + "/b.wav", 0, -1),
                    item(folder + "/b.wav", 500, 2000)};
  LogCapture log;
  EXPECT_FALSE(prepareAudioWithoutTimeline(project, "/out/all.mp3"));
  auto cmds = commands(log);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0], " -y -ss 0.000000 -to 3.000000 -i " + folder +
                         "/a.wav -ss 0.500000 -to 2.000000 -i " + folder +
                         "/b.wav -filter_complex [0:0][1:0]concat=n=2:v=0:a=1[a] -map [a]  -c:a "
                         "libmp3lame -c:v copy /out/all.mp3");
}

TEST_F(NoTimeline, AudioProjectWithoutUsableItemsLogsNothing) {
  TyxProjectJson project("p.json", "");
  project.audios = {item(folder + "/missing.wav", 0, 1000)};
  LogCapture log;
  EXPECT_FALSE(prepareAudioWithoutTimeline(project, "/out/all.mp3"));
  EXPECT_TRUE(commands(log).empty());
}

// The clip with neither path nor origin url is skipped and the third is read from its origin url,
// so three clips give two commands. A missing mask changes the result to false but does not
// suppress the commands; they are logged with an empty mask name.
TEST_F(NoTimeline, MaskProjectLogsOneCommandPerClip) {
  struct Case {
    const char* name;
    std::list<TyxClipItem> pips;
    bool expected;
  } cases[] = {
      {"with mask", {item("", 0, 0), item(folder + "/mask.mp4", 0, 1000)}, true},
      {"mask from origin url", {item("", 0, 0, folder + "/mask.mp4")}, true},
      {"without mask", {item("", 0, 0)}, false},
  };
  for (const auto& c : cases) {
    TyxProjectJson project("p.json", "");
    project.pips = c.pips;
    project.clips = {item(folder + "/clip.mp4", 0, 2000), item("", 0, 0),
                     item("/ignored.mp4", 0, 0, folder + "/clip.mp4")};
    LogCapture log;
    EXPECT_EQ(prepareMaskWithoutTimeline(project, "/out/o.webm"), c.expected) << c.name;
    auto cmds = commands(log);
    ASSERT_EQ(cmds.size(), 2u) << c.name;
    const std::string mask = c.expected ? folder + "/mask.mp4" : "";
    // Only the inputs are compared, up to the filter graph, so the graph can change without
    // breaking this check.
    EXPECT_EQ(cmds[0].substr(0, cmds[0].find("-filter_complex")),
              " -y -i " + mask + " -i " + folder + "/clip.mp4 ")
        << c.name;
    EXPECT_NE(cmds[0].find("  /out/o.webm"), std::string::npos);
  }
}

// A clip without any path is skipped, but one whose file cannot be read ends the loop: the first
// clip logs its command, the second stops the run, and the valid third one is never reached.
TEST_F(NoTimeline, MaskProjectStopsAtAClipWithoutMediaFacts) {
  TyxProjectJson project("p.json", "");
  project.pips = {item(folder + "/mask.mp4", 0, 1000)};
  project.clips = {item(folder + "/clip.mp4", 0, 2000), item(folder + "/missing.mp4", 0, 1000),
                   item(folder + "/clip.mp4", 0, 2000)};
  LogCapture log;
  EXPECT_FALSE(prepareMaskWithoutTimeline(project, "/out/o.webm"));
  EXPECT_EQ(commands(log).size(), 1u);
}

// The mask lasts 1 s and the clip 2 s, so both are cut to about 1000 ms and both start at 0; the
// given starts of 300 and 100 are discarded. The output is twice as wide as either medium, 2 * 64
// = 128, with the height left at 48.
TEST_F(NoTimeline, MaskLayoutFitsItemsToTheShortestMedia) {
  TyxProjectJson project("p.json", "");
  project.pips = {item(folder + "/mask.mp4", 300, 900)};
  project.clips = {item(folder + "/clip.mp4", 100, 2000)};
  ASSERT_TRUE(prepareMaskLayoutWithoutTimeline(project));
  const TyxClipItem& clip = project.clips.front();
  const TyxClipItem& pip = project.pips.front();
  // The 50 ms leave room for one frame more or less, which is 40 ms at 25 fps.
  EXPECT_NEAR(clip.sourceOut, 1000, 50);  // the mask is the shorter
  EXPECT_EQ(clip.sourceIn, 0);
  EXPECT_EQ(pip.sourceOut, pip.timelineEnd);
  EXPECT_EQ(pip.sourceIn, 0);
  EXPECT_EQ(project.header.outputWidth, 128);
  EXPECT_EQ(project.header.outputHeight, 48);
  EXPECT_EQ(project.header.outputFps, 25);
}

}  // namespace
