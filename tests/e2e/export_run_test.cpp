// Whole runs of build/bin/tyx on small projects: the protocol lines, the exit
// code, and the video checked with ffprobe and by decoding frames.
#include <gtest/gtest.h>
#include <json/json.h>

#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "e2e_media.h"
#include "e2e_util.h"

namespace {

// The tests below share this media, so they may read it but must leave it unchanged. The clips
// last 2 s, which is where the 2000 ms ends and the 20-frame counts come from.
e2e::SharedMedia* const g_media = e2e::AddSharedMedia([](const e2e::SharedMedia& m) {
  const std::string& w = m.path();
  ASSERT_TRUE(e2e::makeColourClip("red", 2, m.file("red.mp4"), w, true));
  ASSERT_TRUE(e2e::makeColourClip("blue", 2, m.file("blue.mp4"), w, true));
  // FFmpeg's colour name for pure 0,255,0 is lime; its green is the darker 0,128,0, which would
  // miss the values the tests compare with.
  ASSERT_TRUE(e2e::makeColourClip("lime", 2, m.file("green.mp4"), w));
  ASSERT_TRUE(e2e::makeColourPicture("yellow", "160x40", m.file("caption.png"), w));
});

std::string media(const std::string& name) { return g_media->file(name); }

using e2e::toText;

// Output and preview are both 320 x 180, so one preview pixel is one output pixel. At 10 fps a
// frame count is the length in seconds times ten. An empty outputPath leaves the place to Export
// or to -output.
Json::Value project(const std::string& outputPath) {
  Json::Value p;
  p["templatetype"] = 0;
  p["version"] = "2.0.1";
  p["outputWidth"] = 320;
  p["outputHeight"] = 180;
  p["outputBitrate"] = 600000;
  p["outputFPS"] = 10;
  p["width_surfaceView"] = 320;
  p["height_surfaceView"] = 180;
  p["videoWidth"] = 320;
  p["videoHight"] = 180;
  p["outputPath"] = outputPath;
  return p;
}

// Times are in milliseconds. A transition is set on the later of two clips and overlaps it with
// the one before: two 2000 ms clips with a length of 1000 play for 3000. A negative transition
// leaves both cutTo keys out, so a length alone has no effect.
Json::Value mainClip(const std::string& path, int end, int transition = -1, int length = 0) {
  Json::Value c;
  c["type"] = 0;
  c["path"] = path;
  c["begin_time"] = 0;
  c["end_time"] = end;
  c["clipWidth"] = 1;
  c["clipHeight"] = 1;
  c["transform_clip_center_x"] = 0.5;
  c["transform_clip_center_y"] = 0.5;
  if (transition >= 0) {
    c["cutToType"] = transition;
    c["cutToTime"] = length;
  }
  return c;
}

// One complete run of the program in its own folder. The constructor returns when the run is over,
// so a test checks run.exitCode before it probes `output` or decodes a frame; after a failed run
// there may be no file.
struct Export {
  e2e::TempDir dir;
  e2e::Run run;
  std::string output;

  explicit Export(Json::Value p, const std::vector<std::string>& extra = {}) {
    output = dir.file("out/video.mp4");
    // `output` is the temporary path in either case, and frame() reads from it, so a project whose
    // frames are to be checked leaves outputPath empty.
    if (p["outputPath"].asString().empty()) p["outputPath"] = output;
    const std::string path = dir.write("project.json", toText(p));
    std::vector<std::string> argv = {
        std::string(TYX_BIN_DIR) + "/tyx", "-json", path, "-cache", dir.file("cache"), "-log", "2"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    run = e2e::run(argv, dir.path());
  }
  // Trailing newlines go first, or the search would find the one that ends the text and return
  // nothing: "a\nexit code:0\n" gives "exit code:0". Text of a single line comes back whole.
  std::string lastErrLine() const {
    std::string text = run.err;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t at = text.rfind('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
  }
  e2e::Frame frame(double seconds) const {
    return e2e::Frame(output, seconds, 320, 180, dir.path());
  }
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST(Export, ClipsWithACrossfadeAndTheirSound) {
  Json::Value p = project("");
  p["playlist"].append(mainClip(media("red.mp4"), 2000));
  // Type 12 for 1000 ms makes the clips overlap from 1.0 s to 2.0 s. The samples below at 0.3 s,
  // 1.5 s and 2.7 s fall before, halfway through and after that overlap.
  p["playlist"].append(mainClip(media("blue.mp4"), 2000, 12, 1000));
  Export e(p);
  ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
  EXPECT_EQ(e.lastErrLine(), "exit code:0");
  EXPECT_TRUE(contains(e.run.out, "status:0"));
  EXPECT_TRUE(contains(e.run.out, "progress:100.000000"));
  EXPECT_TRUE(contains(e.run.err, "preProgress:1.000000"));

  const std::string streams = e2e::probeStreams(e.output, e.dir.path());
  EXPECT_EQ(e2e::probeValue(streams, "video", "width"), "320");
  EXPECT_EQ(e2e::probeValue(streams, "video", "height"), "180");
  // 2 s + 2 s less the 1 s crossfade, at 10 fps.
  EXPECT_EQ(e2e::probeValue(streams, "video", "nb_read_frames"), "30");
  // The sound has to shrink with the picture: laid end to end without the overlap it would last 4
  // s. The margin leaves room for audio coded in blocks.
  EXPECT_NEAR(std::atof(e2e::probeValue(streams, "audio", "duration").c_str()), 3.0, 0.1);

  const e2e::Rgb start = e.frame(0.3).at(0.5, 0.5);
  EXPECT_TRUE(e2e::near(start, 255, 0, 0)) << e2e::describe(start);
  const e2e::Rgb middle = e.frame(1.5).at(0.5, 0.5);
  // Half red and half blue is about 128, 0, 128. The margin is wide since one frame step of 0.1 s
  // moves an even mix over 1 s by about 25 levels.
  EXPECT_TRUE(e2e::near(middle, 128, 0, 128, 60)) << e2e::describe(middle);
  const e2e::Rgb end = e.frame(2.7).at(0.5, 0.5);
  EXPECT_TRUE(e2e::near(end, 0, 0, 255)) << e2e::describe(end);
}

TEST(Export, PictureInPictureAndCaptionPicture) {
  Json::Value p = project("");
  p["playlist"].append(mainClip(media("red.mp4"), 2000));
  // The green clip shows from 0.5 s and the caption from 1.0 s, both until 2.0 s, so the samples
  // at 0.2, 0.8 and 1.5 s see neither, the first alone, and both.
  Json::Value pip = e2e::pipSticker(media("green.mp4"), 500, 2000);
  p["stickerlist"].append(pip);
  Json::Value caption;
  caption["type"] = "com.media.editor.video.data.SubtitleSticker";
  caption["local_path"] = media("caption.png");
  caption["startTime"] = 1000;
  caption["endTime"] = 2000;
  caption["pngWidth"] = 160;
  caption["pngHeight"] = 40;
  caption["translateX"] = 80;
  caption["translateY"] = 0;
  caption["text"] = "hello";
  p["stickerlist"].append(caption);
  Export e(p);
  ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
  EXPECT_EQ(e2e::probeValue(e2e::probeStreams(e.output, e.dir.path()), "video", "nb_read_frames"),
            "20");

  const e2e::Frame before = e.frame(0.2);
  EXPECT_TRUE(e2e::near(before.at(0.25, 0.25), 255, 0, 0)) << e2e::describe(before.at(0.25, 0.25));
  const e2e::Frame during = e.frame(0.8);
  EXPECT_TRUE(e2e::near(during.at(0.25, 0.25), 0, 255, 0)) << e2e::describe(during.at(0.25, 0.25));
  EXPECT_TRUE(e2e::near(during.at(0.75, 0.75), 255, 0, 0)) << e2e::describe(during.at(0.75, 0.75));
  EXPECT_TRUE(e2e::near(during.at(0.75, 0.5), 255, 0, 0)) << e2e::describe(during.at(0.75, 0.5));
  // The caption: 160 x 40 of the 320 x 180 preview, centred 80 px right of the middle.
  const e2e::Frame captioned = e.frame(1.5);
  EXPECT_TRUE(e2e::near(captioned.at(0.75, 0.5), 255, 255, 0))
      << e2e::describe(captioned.at(0.75, 0.5));
  // The caption covers rows 70 to 110, and 0.85 is row 153, so red here shows that it was not
  // stretched down the frame.
  EXPECT_TRUE(e2e::near(captioned.at(0.75, 0.85), 255, 0, 0))
      << e2e::describe(captioned.at(0.75, 0.85));
  EXPECT_TRUE(e2e::near(captioned.at(0.25, 0.25), 0, 255, 0))
      << e2e::describe(captioned.at(0.25, 0.25));
}

TEST(Export, MissingMediaIsLeftOut) {
  Json::Value p = project("");
  p["playlist"].append(mainClip(media("red.mp4"), 2000));
  p["playlist"].append(mainClip(media("absent.mp4"), 2000));
  Export e(p);
  ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
  EXPECT_TRUE(contains(e.run.err, "tyxClip create failed, path=" + media("absent.mp4")));
  // The absent clip takes no time on the track: a gap of its length would give 40 frames.
  EXPECT_EQ(e2e::probeValue(e2e::probeStreams(e.output, e.dir.path()), "video", "nb_read_frames"),
            "20");
}

// Exit code 1 stands for a project that does not load and 2 for one that loads but has nothing to
// run.
TEST(Export, ProjectsThatCannotRun) {
  struct Case {
    const char* name;
    std::string text;
    int exitCode;
    const char* line;
  };
  Json::Value absent = project("");
  absent["playlist"].append(mainClip(media("absent.mp4"), 2000));
  const std::vector<Case> cases = {
      {"malformed project", "{\"templatetype\": 0, \"playlist\": [", 1, "json load failed!"},
      {"no output settings", "{\"templatetype\": 0}", 1, "json load failed!"},
      {"only missing media", "", 2, "json data run failed!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::TempDir dir;
    // An old file at the output path survives a project that cannot run,
    // and no folder is made for an output that is never written.
    const std::string kept = dir.write("kept.mp4", "old");
    const std::string path = dir.write("project.json", c.text.empty() ? toText(absent) : c.text);
    for (const std::string& output : {kept, dir.file("new/video.mp4")}) {
      const e2e::Run run = e2e::run({std::string(TYX_BIN_DIR) + "/tyx", "-json", path, "-output",
                                     output, "-cache", dir.file("cache"), "-log", "2"},
                                    dir.path());
      EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
      EXPECT_TRUE(contains(run.err, c.line)) << run.err;
      EXPECT_TRUE(contains(run.err, "exit code:" + std::to_string(c.exitCode)));
    }
    if (c.exitCode == 1) {
      EXPECT_EQ(e2e::readFile(kept), "old");
      EXPECT_FALSE(std::filesystem::exists(dir.file("new")));
    }
  }
}

// What stands at the output path is replaced only by a finished export, and
// nothing else is ever changed through it.
TEST(ExportOutput, ReplacedOnlyByAFinishedExport) {
  Json::Value p = project("");
  p["playlist"].append(mainClip(media("red.mp4"), 2000));
  e2e::TempDir dir;
  const std::string target = dir.write("precious.txt", "precious");
  const std::string link = dir.file("link.mp4");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const std::string projectPath = dir.write("project.json", toText(p));
  auto runTo = [&](const std::string& output) {
    return e2e::run({std::string(TYX_BIN_DIR) + "/tyx", "-json", projectPath, "-output", output,
                     "-cache", dir.file("cache"), "-log", "2"},
                    dir.path());
  };
  const e2e::Run linked = runTo(link);
  ASSERT_EQ(linked.exitCode, 0) << linked.err;
  // The video takes the link's own place. Following the link would have overwritten precious.txt.
  EXPECT_EQ(e2e::readFile(target), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(e2e::probeValue(e2e::probeStreams(link, dir.path()), "video", "nb_read_frames"), "20");

  // An output that is one of the project's inputs is refused before anything is read.
  const auto size = std::filesystem::file_size(media("red.mp4"));
  const e2e::Run input = runTo(media("red.mp4"));
  EXPECT_EQ(input.exitCode, 1);
  EXPECT_TRUE(contains(input.err, "it is an input of the project")) << input.err;
  EXPECT_EQ(std::filesystem::file_size(media("red.mp4")), size);
  // Linux's /dev/full fails each write with a no-space error, so the exact refusal line tells a
  // check on the path from a write that went wrong.
  const e2e::Run device = runTo("/dev/full");
  EXPECT_EQ(device.exitCode, 1);
  EXPECT_TRUE(contains(device.err, "output refused: /dev/full: it is a device")) << device.err;
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

TEST(ExportOutput, SignalsDiscardTheExportAndKeepTheOldOutput) {
  // Long enough to be interrupted while it runs.
  e2e::TempDir dir;
  const std::string longClip = dir.file("long.mp4");
  ASSERT_TRUE(e2e::makeColourClip("red", 60, longClip, dir.path()));
  Json::Value p = project("");
  p["playlist"].append(mainClip(longClip, 60000));
  const std::string projectPath = dir.write("project.json", toText(p));
  ::mkdir(dir.file("out").c_str(), 0700);
  const std::string output = dir.write("out/video.mp4", "old");
  // The same old file serves all three rounds, since each has to leave it in place. The expected
  // codes are 128 plus the signal's number: 143 for SIGTERM, 130 for SIGINT, 129 for SIGHUP.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    e2e::Child child({std::string(TYX_BIN_DIR) + "/tyx", "-json", projectPath, "-output", output,
                      "-cache", dir.file("cache"), "-log", "2"},
                     dir.path());
    ASSERT_GT(child.pid(), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for a progress line so that the signal arrives during the export, not during start-up.
    // The deadline ends the wait for a child that never reports, and the assertion after the loop
    // then fails the test.
    while (!contains(child.out(), "progress:") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(contains(child.out(), "progress:"));
    ::kill(child.pid(), signal);
    const e2e::Run r = child.finish();
    EXPECT_EQ(r.exitCode, 128 + signal) << r.err;
    EXPECT_TRUE(contains(r.err, "interrupted by signal " + std::to_string(signal))) << r.err;
    EXPECT_TRUE(contains(r.err, "exit code:" + std::to_string(128 + signal))) << r.err;
    EXPECT_EQ(e2e::readFile(output), "old");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("out"))) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"video.mp4"});
  }
}

// A source whose reads fail part-way (a failing disk or share) fails the
// export with a line naming it; the old output stays.
TEST(ExportOutput, SourceReadErrorsFailTheExport) {
  e2e::TempDir dir;
  // The read shim compares this text with what /proc/self/fd gives for an open file, so it has to
  // be the resolved path, without symbolic links.
  const std::string source = dir.file("source.mp4");
  // Busy pictures with the index first, so that only reading on fails.
  ASSERT_TRUE(e2e::makeMedia("testsrc2=s=320x180:r=10:d=6",
                             {"-c:v", "libx264", "-preset", "ultrafast", "-movflags", "+faststart"},
                             source, dir.path()));
  // Reads that start at or past this offset fail. For a file of 1000 bytes a read at 499 still
  // goes through whole and one at 500 fails, so the clip can be opened before the errors begin.
  const std::string half = std::to_string(std::filesystem::file_size(source) / 2);
  Json::Value p = project("");
  p["playlist"].append(mainClip(source, 6000));
  const std::string projectPath = dir.write("project.json", toText(p));
  const std::string output = dir.write("video.mp4", "old");
  for (int code : {EIO, EACCES}) {
    SCOPED_TRACE(code);
    ::setenv("LD_PRELOAD", TYX_READ_FAILURE_SHIM, 1);
    ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
    ::setenv("TYX_TEST_FAIL_PATH", source.c_str(), 1);
    ::setenv("TYX_TEST_FAIL_AFTER", half.c_str(), 1);
    ::setenv("TYX_TEST_FAIL_ERRNO", std::to_string(code).c_str(), 1);
    // The child inherits the variables set above, which is how the shim and its settings reach it.
    // The ASan option lets a sanitized build start although another library is loaded ahead of its
    // runtime.
    const e2e::Run r = e2e::run({std::string(TYX_BIN_DIR) + "/tyx", "-json", projectPath,
                                 "-output", output, "-cache", dir.file("cache"), "-log", "2"},
                                dir.path());
    // Cleared before the checks, or programs started later from this process would load the shim
    // too.
    for (const char* name : {"LD_PRELOAD", "ASAN_OPTIONS", "TYX_TEST_FAIL_PATH",
                             "TYX_TEST_FAIL_AFTER", "TYX_TEST_FAIL_ERRNO"}) {
      ::unsetenv(name);
    }
    EXPECT_NE(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "read error in '" + source + "'")) << r.err;
    EXPECT_FALSE(contains(r.out, "status:0"));
    EXPECT_EQ(e2e::readFile(output), "old");
  }
}

// An overlay past the main clips lengthens the main track with the black
// filler the engine makes itself, with no network.
TEST(Export, BlackFillerLengthensTheMainTrackOffline) {
  Json::Value p = project("");
  p["playlist"].append(mainClip(media("red.mp4"), 2000));
  // Shown from 1 s to 3 s while the main clip ends at 2 s, so the last second has no main picture
  // of its own: 3 s in all, or 30 frames.
  Json::Value pip = e2e::pipSticker(media("green.mp4"), 1000, 3000);
  pip["begin_time"] = 0;
  pip["end_time"] = 2000;
  p["stickerlist"].append(pip);
  Export e(p);
  ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
  EXPECT_FALSE(contains(e.run.err, "timeline add blackClip failed")) << e.run.err;
  EXPECT_EQ(e2e::probeValue(e2e::probeStreams(e.output, e.dir.path()), "video", "nb_read_frames"),
            "30");
  const e2e::Frame late = e.frame(2.5);
  EXPECT_TRUE(e2e::near(late.at(0.75, 0.75), 0, 0, 0)) << e2e::describe(late.at(0.75, 0.75));
  EXPECT_TRUE(e2e::near(late.at(0.25, 0.25), 0, 255, 0)) << e2e::describe(late.at(0.25, 0.25));
  EXPECT_TRUE(std::filesystem::exists(e.dir.file("cache/black_filler.png")));
}

namespace {

// Counts of "open <url>" and "info <url>" lines the open-count shim wrote.
struct OpenCounts {
  std::map<std::string, int> opens;
  std::map<std::string, int> infoReads;

  explicit OpenCounts(const std::string& log) {
    std::istringstream in(e2e::readFile(log));
    std::string what, url;
    // The first word is the kind and the rest of the line the URL, so a path with spaces stays in
    // one piece.
    while (in >> what && std::getline(in >> std::ws, url)) {
      ++(what == "open" ? opens : infoReads)[url];
    }
  }
  static int of(const std::map<std::string, int>& table, const std::string& path) {
    auto it = table.find("file:" + path);
    return it == table.end() ? 0 : it->second;
  }
};

// Runs the export of `p` with the opens of its media written to a log.
OpenCounts countedExport(const Json::Value& p, const e2e::TempDir& logDir, e2e::Run* run) {
  const std::string log = logDir.file("opens.log");
  ::setenv("LD_PRELOAD", TYX_OPEN_COUNT_SHIM, 1);
  ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
  ::setenv("TYX_TEST_OPEN_LOG", log.c_str(), 1);
  // The run happens in this constructor, so it has to stand between setting the variables and
  // clearing them. They are cleared before the probe below so that its own opens cannot be added
  // to the log.
  Export e(p);
  for (const char* name : {"LD_PRELOAD", "ASAN_OPTIONS", "TYX_TEST_OPEN_LOG"}) ::unsetenv(name);
  *run = e.run;
  if (e.run.exitCode == 0) {
    // Both projects given to this function are made to come out 5 s long. A failed run skips the
    // check and leaves the exit code for the caller to assert.
    EXPECT_EQ(e2e::probeValue(e2e::probeStreams(e.output, e.dir.path()), "video", "nb_read_frames"),
              "50");
  }
  return OpenCounts(log);
}

Json::Value captionAt(int start) {
  Json::Value caption;
  caption["type"] = "com.media.editor.video.data.SubtitleSticker";
  caption["local_path"] = media("caption.png");
  caption["startTime"] = start;
  caption["endTime"] = start + 1000;
  caption["pngWidth"] = 160;
  caption["pngHeight"] = 40;
  caption["text"] = "hello";
  return caption;
}

}  // namespace

// One file as three main clips and a picture-in-picture, one picture as two
// captions: from the project's load to the last frame each is probed once,
// and opened again only by the readers that decode it.
TEST(ExportMedia, EachFileIsProbedOnceHoweverOftenItIsUsed) {
  Json::Value p = project("");
  p["playlist"].append(mainClip(media("red.mp4"), 2000));
  // 2 s + 2 s less the 1 s crossfade + 2 s makes the 5 s that countedExport() expects.
  p["playlist"].append(mainClip(media("red.mp4"), 2000, 12, 1000));
  p["playlist"].append(mainClip(media("red.mp4"), 2000));
  Json::Value pip = e2e::pipSticker(media("red.mp4"), 500, 2000);
  p["stickerlist"].append(pip);
  p["stickerlist"].append(captionAt(1000));
  p["stickerlist"].append(captionAt(3000));
  e2e::TempDir logDir;
  e2e::Run run;
  const OpenCounts counts = countedExport(p, logDir, &run);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* name : {"red.mp4", "caption.png"}) {
    SCOPED_TRACE(name);
    // One read of the stream facts means one probe; at least two opens show that a reader opened
    // the file besides it, so the log covers decoding too.
    EXPECT_EQ(OpenCounts::of(counts.infoReads, media(name)), 1);
    EXPECT_GE(OpenCounts::of(counts.opens, media(name)), 2);
  }
  // At most a picture reader and a sound reader per use besides the probe.
  EXPECT_LE(OpenCounts::of(counts.opens, media("red.mp4")), 1 + 2 * 4);
  EXPECT_LE(OpenCounts::of(counts.opens, media("caption.png")), 1 + 2);
}

// A broken file is looked at again at each use and fails each time with the
// lines it always gave; the rest of the project is exported.
TEST(ExportMedia, ABrokenFileFailsAtEachUseAsBefore) {
  e2e::TempDir dir;
  // 4096 equal bytes with no container header: the file exists and can be read, but FFmpeg finds
  // no format in it.
  const std::string junk = dir.write("junk.mp4", std::string(4096, '\x5a'));
  Json::Value p = project("");
  p["playlist"].append(mainClip(junk, 2000));
  p["playlist"].append(mainClip(media("red.mp4"), 2000));
  p["playlist"].append(mainClip(junk, 2000));
  p["playlist"].append(mainClip(media("red.mp4"), 2000));
  // Red twice and blue cut to half its length give the 5 s countedExport() expects; the junk clips
  // add none.
  p["playlist"].append(mainClip(media("blue.mp4"), 1000));
  e2e::Run run;
  const OpenCounts counts = countedExport(p, dir, &run);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string line =
      "probe: cannot open '" + junk + "': Invalid data found when processing input";
  size_t seen = 0;
  for (size_t at = run.err.find(line); at != std::string::npos; at = run.err.find(line, at + 1)) {
    ++seen;
  }
  EXPECT_EQ(seen, 2u) << run.err;
  EXPECT_TRUE(contains(run.err, "getFileInfo: error, ret[-5] path[" + junk + "]"));
  EXPECT_TRUE(contains(run.err, "tyxClip create failed, path=" + junk));
  // One failed open for each use and no reader after it, while red.mp4, also used twice, has its
  // facts read once.
  EXPECT_EQ(OpenCounts::of(counts.opens, junk), 2);
  EXPECT_EQ(OpenCounts::of(counts.infoReads, media("red.mp4")), 1);
}
