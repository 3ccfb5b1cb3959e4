// The FFmpeg task manager and command builder on media made with lavfi,
// through the real ffmpeg and ffprobe of local_deps.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "ECFFmpegManager.h"
#include "FFmpegProxy.h"
#include "FileHelpers.h"
#include "LocalSettingManager.h"
#include "TaskEventSinks.h"
#include "media_test_support.h"
#include "temp_folder.h"

namespace {

// One callback from the task manager. Percent has meaning only in progress reports, result and
// text only in completions.
struct Report {
  bool complete;
  int type;
  DWORD taskId;
  std::string sid;
  int percent;
  int result;
  std::string text;
};

// Collects the reports of all the tasks submitted with its sink, so one page can serve several
// tasks in a test and Completion picks them apart by id.
class Page {
 public:
  Page() : sink(this) {
    sink->onProcessing = &Page::OnProcessing;
    sink->onComplete = &Page::OnComplete;
  }
  HRESULT OnProcessing(int type, DWORD id, const CString& sid, LPCWSTR, void*, LONGLONG total,
                       LONGLONG zero, int percent) {
    // Total and the value after it are fixed at 100 and 0, and only percent moves. Checking inside
    // the handler covers every report.
    EXPECT_EQ(total, 100);
    EXPECT_EQ(zero, 0);
    reports.push_back({false, type, id, win32::Utf16ToUtf8(sid.Str()), percent, 0, ""});
    return 0;
  }
  HRESULT OnComplete(int type, DWORD id, const CString& sid, int result, LPCWSTR text, void*) {
    reports.push_back(
        {true, type, id, win32::Utf16ToUtf8(sid.Str()), 0, result, win32::Utf16ToUtf8(text)});
    return 0;
  }
  // Returns the first completion of the task, or null while there is none. The pointer goes into
  // the vector, so it is good only until another report arrives; read it before running the next
  // task.
  const Report* Completion(DWORD id) const {
    for (const Report& r : reports)
      if (r.complete && r.taskId == id) return &r;
    return nullptr;
  }
  std::vector<Report> reports;
  // Declared after the vector, so it is destroyed first.
  CECHttpUploadEventPtr<Page> sink;
};

// The parse result is ignored: text that isn't JSON leaves a value without streams, and Stream
// then returns null.
Json::Value Probe(const std::string& path) {
  Json::Value v;
  const std::string text = mediatest::Probe(path);
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  std::string err;
  r->parse(text.data(), text.data() + text.size(), &v, &err);
  return v;
}

// The result points into the given probe, so it ends when that value is assigned anew, as the
// longer tests do with p.
const Json::Value* Stream(const Json::Value& probe, const char* type) {
  for (const Json::Value& s : probe["streams"])
    if (s["codec_type"].asString() == type) return &s;
  return nullptr;
}

// ffprobe writes the duration as text, hence the conversion. The value must be present as a
// string, because asCString refuses other types.
double Duration(const Json::Value& probe) {
  return std::atof(probe["format"]["duration"].asCString());
}

// Generated media lives in a folder shared by the suite, while outputs, settings and work files go
// to a folder of each test's own. That way a test can delete or count its files without touching
// the media.
class FFmpegTasksTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { media_ = new TempFolder; }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }
  void SetUp() override {
    mediatest::UseInstallFolder(dir.Path());
    LocalSettings s = LocalSettingManager::GetInstance()->GetSettings();
    s.ExportPath = dir.Wide("work");
    s.CachePath = dir.Wide("cache\\");
    LocalSettingManager::GetInstance()->Save(s);
  }
  // Ends the manager before the test's folder is destroyed, as running tasks write there.
  void TearDown() override { CECFFmpegManager::Uninit(); }

  // Media: the generated file, made on first use (each test runs in a process of its own).
  static CString Media(const std::string& name) {
    const std::string d = media_->Path() + "/";
    // The file's presence serves as the cache. A name without a branch below leaves args empty,
    // and the check on ffmpeg's exit code reports it.
    if (!media_->Exists(name)) {
      std::vector<std::string> args;
      if (name == "clip.mp4")
        args = {"-f",   "lavfi",   "-i",        "testsrc=size=160x120:rate=25:duration=2",
                "-f",   "lavfi",   "-i",        "sine=frequency=440:duration=2",
                "-c:v", "libx264", "-preset",   "ultrafast",
                "-b:v", "400k",    "-pix_fmt",  "yuv420p",
                "-c:a", "aac",     "-shortest", d + name};
      else if (name == "tone.mp3")
        args = {"-f",   "lavfi",      "-i",    "sine=frequency=300:duration=2",
                "-c:a", "libmp3lame", d + name};
      else if (name == "busy.mp4")  // seconds of work for a compression, on any machine
        args = {"-f",    "lavfi",   "-i",       "testsrc2=size=1280x720:rate=25:duration=12",
                "-c:v",  "libx264", "-preset",  "ultrafast",
                "-b:v",  "4M",      "-pix_fmt", "yuv420p",
                d + name};
      else if (name == "long.mp4")
        args = {"-f",       "lavfi",   "-i",      "testsrc=size=160x120:rate=25:duration=8",
                "-c:v",     "libx264", "-preset", "ultrafast",
                "-pix_fmt", "yuv420p", d + name};
      // EXPECT doesn't stop the test, so the path is returned even when the generation failed and
      // the test goes on with a missing input.
      EXPECT_EQ(mediatest::Ffmpeg(args), 0) << name;
    }
    return media_->Wide(name);
  }
  std::string Out(const std::string& name) const { return dir.Path() + "/" + name; }
  CString OutW(const std::string& name) const { return dir.Wide(name); }

  std::shared_ptr<FFmpegTaskData> Data(int type, std::vector<CString> sources,
                                       const std::string& out, const char16_t* sid) {
    auto d = std::make_shared<FFmpegTaskData>();
    d->type = type;
    d->sources = std::move(sources);
    d->outputPath = OutW(out);
    d->sid = sid;
    return d;
  }
  // Run: submits and pumps until the completion; the completion or null.
  const Report* Run(Page& page, const std::shared_ptr<FFmpegTaskData>& d) {
    // The id is known only after Execute, and reports are dispatched by the pump below, so none is
    // missed in between.
    uint32_t id = CECFFmpegManager::GetInstance()->Execute(d, page.sink.get());
    EXPECT_NE(id, 0u);
    // Also dispatches the reports of other tasks on the same page. After 60 seconds without a
    // completion the result is null, so callers assert on it first.
    mediatest::PumpUntil([&] { return page.Completion(id) != nullptr; }, 60000);
    return page.Completion(id);
  }
  // Tells pieces by the task's sid in their path, so each test needs a sid that doesn't occur in
  // the folder names.
  bool WorkFolderHasPieces(const std::string& sid) const {
    std::vector<CString> found;
    FindFilesRecursive(dir.Wide("work\\*.*"), found);
    for (const CString& f : found)
      if (win32::Utf16ToUtf8(f.Str()).find(sid) != std::string::npos) return true;
    return false;
  }

  static TempFolder* media_;
  TempFolder dir;
};
TempFolder* FFmpegTasksTest::media_ = nullptr;

TEST_F(FFmpegTasksTest, ProgressWhileALongerTaskRunsRisesFromFfmpegsOwnOutput) {
  Page page;
  // A larger and longer clip, so ffmpeg reports its time several times before it ends.
  auto busy = Data(FFMPEG_TASK_COMPRESS, {Media("busy.mp4")}, "busy small.mp4", u"busy");
  busy->percent = 50;
  busy->scale = u"640:360";
  const Report* r = Run(page, busy);
  ASSERT_NE(r, nullptr);
  // In this manager a nonzero result is success and 0 is failure, the reverse of the export
  // manager's exit code.
  EXPECT_NE(r->result, 0) << r->text;
  std::vector<int> seen;
  for (const Report& x : page.reports)
    if (!x.complete && x.taskId == r->taskId) seen.push_back(x.percent);
  ASSERT_FALSE(seen.empty());
  // A piece of output without a time report counts as 0.
  EXPECT_GE(*std::min_element(seen.begin(), seen.end()), 0);
  EXPECT_LE(*std::max_element(seen.begin(), seen.end()), 100);
  // Asks for some value above 0 rather than a steady rise, since a chunk without a time drops the
  // percentage back to 0.
  EXPECT_GT(*std::max_element(seen.begin(), seen.end()), 0);
}

TEST_F(FFmpegTasksTest, EverySingleCommandTypeMakesTheExpectedMedia) {
  Page page;
  // cut
  auto cut = Data(FFMPEG_TASK_CUT, {Media("clip.mp4")}, "cut result.mp4", u"cut");
  cut->startTime = u"0";
  // From 0 to 1 gives a clip of one second; the tolerance leaves room for whole frames and
  // container rounding.
  cut->endTime = u"1";
  const Report* r = Run(page, cut);
  ASSERT_NE(r, nullptr);
  EXPECT_NE(r->result, 0) << r->text;
  EXPECT_EQ(r->text, Out("cut result.mp4"));
  Json::Value p = Probe(Out("cut result.mp4"));
  ASSERT_NE(Stream(p, "video"), nullptr);
  EXPECT_EQ((*Stream(p, "video"))["codec_name"].asString(), "h264");
  // The source runs at 25 frames per second, so 24 shows that the cut encodes anew and sets its
  // own rate.
  EXPECT_EQ((*Stream(p, "video"))["r_frame_rate"].asString(), "24/1");
  EXPECT_NEAR(Duration(p), 1.0, 0.15);
  // progress from ffmpeg's own output, within 0..100 (a task this short may
  // finish within one read of its output: ProgressWhileALongerTaskRuns sees it rise)
  for (const Report& x : page.reports) {
    if (x.complete || x.taskId != r->taskId) continue;
    EXPECT_GE(x.percent, 0);
    EXPECT_LE(x.percent, 100);
  }

  // audio to mp3
  const Report* a =
      Run(page, Data(FFMPEG_TASK_GET_AUDIO, {Media("clip.mp4")}, "sound.mp3", u"mp3"));
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a->result, 0) << a->text;
  p = Probe(Out("sound.mp3"));
  EXPECT_EQ(Stream(p, "video"), nullptr);
  ASSERT_NE(Stream(p, "audio"), nullptr);
  EXPECT_EQ((*Stream(p, "audio"))["codec_name"].asString(), "mp3");
  EXPECT_EQ((*Stream(p, "audio"))["sample_rate"].asString(), "44100");
  // The sine source is mono, so two channels show that the command asks for stereo.
  EXPECT_EQ((*Stream(p, "audio"))["channels"].asInt(), 2);

  // compress to half the bit rate and a smaller size
  auto small = Data(FFMPEG_TASK_COMPRESS, {Media("clip.mp4")}, "small.mp4", u"compress");
  // Only the new size is checked below; the bit rate of the result isn't measured.
  small->percent = 50;
  small->scale = u"80:60";
  const Report* c = Run(page, small);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->result, 0) << c->text;
  p = Probe(Out("small.mp4"));
  ASSERT_NE(Stream(p, "video"), nullptr);
  EXPECT_EQ((*Stream(p, "video"))["width"].asInt(), 80);
  EXPECT_EQ((*Stream(p, "video"))["height"].asInt(), 60);
  ASSERT_NE(Stream(p, "audio"), nullptr);

  // two rectangles blurred out
  auto logo = Data(FFMPEG_TASK_DELOGO, {Media("clip.mp4")}, "delogo.mp4", u"delogo");
  // Rectangles are left, top, right, bottom, not width and height: the first covers 50 by 30
  // pixels, the second 40 by 40.
  logo->rects = {{10, 10, 60, 40}, {80, 60, 120, 100}};
  const Report* l = Run(page, logo);
  ASSERT_NE(l, nullptr);
  EXPECT_NE(l->result, 0) << l->text;
  p = Probe(Out("delogo.mp4"));
  ASSERT_NE(Stream(p, "video"), nullptr);
  EXPECT_EQ((*Stream(p, "video"))["width"].asInt(), 160);

  // mask merged as alpha into a webm; the mask file is consumed
  dir.Write("mask copy.mp4", "");
  // The task deletes its mask, so it gets a copy and the shared clip survives. FALSE lets the copy
  // replace the empty file written just before.
  ASSERT_TRUE(CopyFileW(Media("clip.mp4"), OutW("mask copy.mp4"), FALSE));
  auto webm = Data(FFMPEG_TASK_WEBM_COMBINE, {Media("clip.mp4")}, "alpha.webm", u"webm");
  webm->maskPath = OutW("mask copy.mp4");
  const Report* w = Run(page, webm);
  ASSERT_NE(w, nullptr);
  EXPECT_NE(w->result, 0) << w->text;
  p = Probe(Out("alpha.webm"));
  ASSERT_NE(Stream(p, "video"), nullptr);
  EXPECT_EQ((*Stream(p, "video"))["codec_name"].asString(), "vp8");
  // The VP8 stream itself doesn't show the transparency; this tag marks that an alpha layer comes
  // with it.
  EXPECT_EQ((*Stream(p, "video"))["tags"]["alpha_mode"].asString(), "1");
  ASSERT_NE(Stream(p, "audio"), nullptr);
  EXPECT_EQ((*Stream(p, "audio"))["codec_name"].asString(), "opus");
  EXPECT_FALSE(dir.Exists("mask copy.mp4"));

  // conversion to mp4
  const Report* m = Run(page, Data(FFMPEG_TASK_TO_MP4, {OutW("alpha.webm")}, "back.mp4", u"mp4"));
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->result, 0) << m->text;
  p = Probe(Out("back.mp4"));
  ASSERT_NE(Stream(p, "video"), nullptr);
  EXPECT_EQ((*Stream(p, "video"))["codec_name"].asString(), "h264");
  EXPECT_NEAR(Duration(p), 2.0, 0.2);
}

TEST_F(FFmpegTasksTest, JoinsCutPiecesAndLeavesNoPieceBehind) {
  Page page;
  // Sources stay empty for a join; the inputs and their time ranges come from combineItems.
  auto video = Data(FFMPEG_TASK_VIDEO_COMBINE, std::vector<CString>(), "joined.mp4", u"join video");
  // Three pieces of one second each, hence the 3.0 below. The clip has sound and the long one has
  // none, so the join must also cope with a mixture.
  video->combineItems = {{Media("clip.mp4"), u"", u"0", u"1"},
                         {Media("clip.mp4"), u"", u"0.5", u"1.5"},
                         {Media("long.mp4"), u"", u"2", u"3"}};
  const Report* v = Run(page, video);
  ASSERT_NE(v, nullptr);
  // Shows only the last 1500 characters of a long message. The test on the size keeps the unsigned
  // subtraction from wrapping: 2000 characters start at 500, 800 start at 0.
  EXPECT_NE(v->result, 0) << v->text.substr(v->text.size() > 1500 ? v->text.size() - 1500 : 0);
  Json::Value p = Probe(Out("joined.mp4"));
  ASSERT_NE(Stream(p, "video"), nullptr);
  EXPECT_NEAR(Duration(p), 3.0, 0.4);
  EXPECT_FALSE(WorkFolderHasPieces("join video"));

  auto audio = Data(FFMPEG_TASK_AUDIO_COMBINE, std::vector<CString>(), "joined.mp3", u"join audio");
  // One second of an mp3 and half a second of a video's sound give 1.5 seconds, so a video can be
  // a source for an audio join.
  audio->combineItems = {{Media("tone.mp3"), u"", u"0", u"1"},
                         {Media("clip.mp4"), u"", u"0", u"0.5"}};
  const Report* a = Run(page, audio);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a->result, 0) << a->text;
  p = Probe(Out("joined.mp3"));
  ASSERT_NE(Stream(p, "audio"), nullptr);
  EXPECT_NEAR(Duration(p), 1.5, 0.2);
  EXPECT_FALSE(WorkFolderHasPieces("join audio"));
}

TEST_F(FFmpegTasksTest, FailuresLeaveNoOutputAndCarryTheirText) {
  Page page;
  const Report* missing =
      Run(page, Data(FFMPEG_TASK_TO_MP4, {OutW("no such input.mp4")}, "from-nothing.mp4", u"m1"));
  // A failure is reported as a completion too. Null would mean that no completion came within the
  // wait.
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->result, 0);
  EXPECT_FALSE(missing->text.empty());
  EXPECT_FALSE(dir.Exists("from-nothing.mp4"));

  auto unwritable = Data(FFMPEG_TASK_TO_MP4, {Media("clip.mp4")}, "x.mp4", u"m2");
  unwritable->outputPath = u"/nonexistent-folder/x.mp4";
  const Report* u = Run(page, unwritable);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->result, 0);

  // Two sources for a single-source type: nothing runs.
  const Report* two =
      Run(page, Data(FFMPEG_TASK_CUT, {Media("clip.mp4"), Media("clip.mp4")}, "two.mp4", u"m3"));
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->result, 0);
  EXPECT_FALSE(dir.Exists("two.mp4"));

  // The encoder probe finds no adapter here and fails without running ffmpeg.
  auto probe = std::make_shared<FFmpegTaskData>();
  probe->type = FFMPEG_TASK_HW_ENCODER_TEST;
  // This task has no sources, output or sid, yet it is accepted and completes like the others.
  const Report* hw = Run(page, probe);
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(hw->result, 0);
  // The listener receives the task type as a plain number, so the enumerator's value is part of
  // what it relies on.
  EXPECT_EQ(hw->type, 12);
}

TEST_F(FFmpegTasksTest, RemovingARunningTaskStopsFfmpegAndReportsNothing) {
  Page page;
  CECFFmpegManager* m = CECFFmpegManager::GetInstance();
  auto slow = Data(FFMPEG_TASK_COMPRESS, {Media("long.mp4")}, "stopped.mp4", u"slow one");
  // Enlarging every frame makes the encoding slow enough to be removed while it runs.
  slow->scale = u"1280:960";
  uint32_t id = m->Execute(slow, page.sink.get());
  ASSERT_NE(id, 0u);
  FFmpegTaskData copy;
  int state = 0;
  // Waiting for the output file as well as the table entry shows that ffmpeg itself has started
  // writing, not only that a worker took the task.
  ASSERT_TRUE(mediatest::PumpUntil(
      [&] { return m->FindTaskBySid(u"slow one", copy, state) && dir.Exists("stopped.mp4"); },
      20000));
  // State 2 is a running task. The lookup fills both the copy and the state through its reference
  // parameters.
  EXPECT_EQ(state, 2);
  EXPECT_EQ(copy.taskId, id);
  // A second task with the id of a started one is refused.
  EXPECT_EQ(m->Execute(Data(FFMPEG_TASK_TO_MP4, {Media("clip.mp4")}, "dup.mp4", u"slow one"),
                       page.sink.get()),
            0u);
  EXPECT_TRUE(m->RemoveTask(id));
  // The first removal takes the task out of the table, so the second finds nothing and returns
  // false.
  EXPECT_FALSE(m->RemoveTask(id));
  mediatest::PumpUntil([] { return false; }, 1500);
  EXPECT_EQ(page.Completion(id), nullptr);
  // The partial output goes with the task, and the listener hears nothing about a removal.
  EXPECT_FALSE(dir.Exists("stopped.mp4"));
  EXPECT_FALSE(m->HasTaskWithSid(u"slow one"));
}

TEST_F(FFmpegTasksTest, PendingCountsQueuedAndRunningTasksButNotFinishedOrRemovedOnes) {
  Page page;
  CECFFmpegManager* m = CECFFmpegManager::GetInstance();
  // A success (100) and a failure (101) stay in the table and are not pending.
  const Report* done =
      Run(page, Data(FFMPEG_TASK_TO_MP4, {Media("clip.mp4")}, "done.mp4", u"done"));
  ASSERT_NE(done, nullptr);
  EXPECT_NE(done->result, 0);
  const Report* failed =
      Run(page, Data(FFMPEG_TASK_TO_MP4, {dir.Wide("missing.mp4")}, "no.mp4", u"failed"));
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->result, 0);
  // Finished tasks stay in the table whether they succeeded or failed, so the total is 2 while
  // nothing is pending.
  EXPECT_EQ(m->TaskCount(), 2u);
  EXPECT_EQ(m->PendingTaskCount(), 0u);

  // Four slow ones for three workers: three run, one waits in the queue.
  std::vector<uint32_t> ids;
  for (int i = 0; i < 4; ++i) {
    auto slow = Data(FFMPEG_TASK_COMPRESS, {Media("long.mp4")}, "slow" + std::to_string(i) + ".mp4",
                     win32::Utf8ToUtf16("slow" + std::to_string(i)).c_str());
    slow->scale = u"1280:960";
    ids.push_back(m->Execute(slow, page.sink.get()));
    ASSERT_NE(ids.back(), 0u);
  }
  EXPECT_EQ(m->PendingTaskCount(), 4u);
  // Counts the slow tasks in state 2. One that is no longer in the table fails the lookup and
  // isn't counted.
  const auto running = [&] {
    int n = 0;
    for (int i = 0; i < 4; ++i) {
      FFmpegTaskData copy;
      int state = 0;
      if (m->FindTaskBySid(win32::Utf8ToUtf16("slow" + std::to_string(i)).c_str(), copy, state) &&
          state == 2)
        ++n;
    }
    return n;
  };
  ASSERT_TRUE(mediatest::PumpUntil([&] { return running() == 3; }, 20000));
  // The three running and the one waiting are all pending; with the two finished tasks the table
  // holds 6.
  EXPECT_EQ(m->PendingTaskCount(), 4u);
  EXPECT_EQ(m->TaskCount(), 6u);
  // A removed task is gone from the count; the waiting one takes its worker.
  ASSERT_TRUE(m->RemoveTask(ids[0]));
  EXPECT_EQ(m->PendingTaskCount(), 3u);
  // Task 0 is gone, so a count of 3 can only be tasks 1, 2 and 3: the freed worker has taken up
  // the waiting one.
  EXPECT_TRUE(mediatest::PumpUntil([&] { return running() == 3; }, 20000));
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_TRUE(m->RemoveTask(ids[i]));
  EXPECT_EQ(m->PendingTaskCount(), 0u);
  EXPECT_EQ(m->TaskCount(), 2u);
}

TEST_F(FFmpegTasksTest, ExitStopsRunningTasksWithinTheWait) {
  Page page;
  auto slow = Data(FFMPEG_TASK_COMPRESS, {Media("long.mp4")}, "at exit.mp4", u"exit");
  slow->scale = u"1280:960";
  CECFFmpegManager::GetInstance()->Execute(slow, page.sink.get());
  // The output file is the sign that ffmpeg runs, so the shutdown below meets a live process.
  ASSERT_TRUE(mediatest::PumpUntil([&] { return dir.Exists("at exit.mp4"); }, 20000));
  auto t0 = std::chrono::steady_clock::now();
  CECFFmpegManager::Uninit();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
  mediatest::PumpUntil([] { return false; }, 300);
  // Progress may have come in before the shutdown, but a completion must not be the last thing
  // reported.
  EXPECT_TRUE(page.reports.empty() || !page.reports.back().complete);
  EXPECT_FALSE(dir.Exists("at exit.mp4"));
}

TEST(FFmpegCommandParts, PathsStayOneArgumentThatFfmpegReadsAsAPath) {
  TempFolder dir;
  LocalSettings s = LocalSettingManager::GetInstance()->GetSettings();
  s.ExportPath = dir.Wide("work");
  LocalSettingManager::GetInstance()->Save(s);
  // Every proxy below gets a pointer to this lock, so it is initialized before the first one and
  // deleted after the last is gone.
  CRITICAL_SECTION lock;
  InitializeCriticalSection(&lock);
  // A space with quotes, a leading dash, a backslash before a quote and a backslash at the end. In
  // the last case a plain closing quote would be escaped and the following arguments swallowed.
  const std::u16string awkward[] = {u"/tmp/a b/c \"d\".mp4", u"-y.mp4", u"/tmp/x\\\"y.mp4",
                                    u"/tmp/end\\"};
  for (const std::u16string& path : awkward) {
    SCOPED_TRACE(win32::Utf16ToUtf8(path));
    FFmpegTaskData d;
    d.type = FFMPEG_TASK_TO_MP4;
    d.sources = {CString(path)};
    d.outputPath = CString(path + u".out.mp4");
    FFmpegProxy proxy(d, &lock);
    // Splitting the built line again must give back the paths that went in, which tests the
    // quoting without running ffmpeg.
    const auto argv = win32::SplitCommandLine(proxy.BuildCmd().Str());
    ASSERT_EQ(argv.size(), 9u);
    // The program gets the path with the system's separators.
    std::u16string expected = (path[0] == u'-' ? u"file:" : u"") + path;
    // A leading dash would be read as an option, so "-y.mp4" is expected as "file:-y.mp4".
    // Backslashes become slashes, even one in front of a quote.
    for (auto& ch : expected)
      if (ch == u'\\') ch = u'/';
    EXPECT_EQ(argv[1], u"-i");
    EXPECT_EQ(argv[2], expected);
    EXPECT_EQ(argv[8], expected + u".out.mp4");
  }
  FFmpegTaskData two;
  two.type = FFMPEG_TASK_CUT;
  two.sources = {u"/a.mp4", u"/b.mp4"};
  // An empty command is how BuildCmd refuses a task, here because a cut takes exactly one source.
  EXPECT_TRUE(FFmpegProxy(two, &lock).BuildCmd().IsEmpty());

  FFmpegTaskData logo;
  logo.type = FFMPEG_TASK_DELOGO;
  logo.sources = {u"/a.mp4"};
  logo.outputPath = u"/o.mp4";
  logo.rects = {{1, 2, 11, 22}, {5, 6, 7, 8}};
  auto argv = win32::SplitCommandLine(FFmpegProxy(logo, &lock).BuildCmd().Str());
  ASSERT_EQ(argv.size(), 7u);
  // Width and height are differences of the edges: 11 - 1 = 10 and 22 - 2 = 20. Several rectangles
  // become one filter chain, separated by commas.
  EXPECT_EQ(argv[5], u"delogo=x=1:y=2:w=10:h=20,delogo=x=5:y=6:w=2:h=2");

  FFmpegTaskData scale;
  scale.type = FFMPEG_TASK_COMPRESS;
  scale.sources = {u"/a.mp4"};
  scale.outputPath = u"/o.mp4";
  scale.scale = u"320:-1,drawtext=text=x";  // would add a filter: refused
  EXPECT_TRUE(FFmpegProxy(scale, &lock).BuildCmd().IsEmpty());
  // Expressions on the input size stay allowed; -2 lets ffmpeg choose a height that keeps the
  // proportions and is even.
  scale.scale = u"iw/2:-2";
  EXPECT_FALSE(FFmpegProxy(scale, &lock).BuildCmd().IsEmpty());
  scale.scale = u"";
  // With neither a percentage nor a scale the video is still encoded anew and the sound is copied
  // as it is.
  scale.percent = 0;
  EXPECT_GE(FFmpegProxy(scale, &lock).BuildCmd().Find(u"-c:v libx264 -c:a copy"), 0);
  DeleteCriticalSection(&lock);
}

TEST(FFmpegCommandParts, ProgressComesFromDurationAndTimeReports) {
  // Carried from one case to the next, as between the chunks of a real run, so the order of the
  // cases matters.
  int64_t duration = 0;
  const struct {
    const char* chunk;
    int percent;
    int64_t duration;
  } cases[] = {
      {"frame=  1 size=  0kB time=00:00:10.00 bitrate=1k", 0, 0},  // before any duration
      {"  Duration: 00:01:40.05, start: 0.000000, bitrate: 1000 kb/s", 0, 100},
      {"frame=  9 fps=0 size=  1kB time=00:00:25.00 bitrate=1k speed=1x", 25, 100},
      {"size=1kB time=00:00:30.00 bitrate=1k\rsize=2kB time=00:00:50.00 bitrate=1k", 30, 100},
      {"size=9kB time=00:03:00.00 bitrate=1k", 100, 100},
      {"nothing of interest", 0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chunk);
    EXPECT_EQ(ffmpegmanager::ProgressOfChunk(c.chunk, &duration), c.percent);
    EXPECT_EQ(duration, c.duration);
  }
}

TEST(FFmpegCommandParts, EncoderWordsOncePerKindInAdapterOrder) {
  CString encoders;
  ffmpegmanager::AppendEncoderWords(
      {{"NV card", 0}, {"Intel card", 2}, {"second NV", 0}, {"AMD card", 1}}, encoders);
  // The second adapter of kind 0 adds no word and neither does the one of kind 1. Each word brings
  // a space on both sides, hence the two spaces in the middle.
  EXPECT_EQ(encoders, CString(u" nvenc  h264_qsv "));
  EXPECT_EQ(ffmpegmanager::VendorClass(0x10DE), 0);
  EXPECT_EQ(ffmpegmanager::VendorClass(0x1022), 1);
  EXPECT_EQ(ffmpegmanager::VendorClass(0x8087), 2);
  EXPECT_EQ(ffmpegmanager::VendorClass(0x1414), -1);
  std::vector<GpuAdapterInfo> none;
  EXPECT_EQ(CECFFmpegManager::GetInstance()->DetectGpuEncoder(none), -1);
  // A plain TEST has no TearDown, so the manager created by GetInstance is ended here.
  CECFFmpegManager::Uninit();
}

// The bit rate may be a string or a number and the stream type may be in capitals; the audio
// stream's 128000 is passed over. Text that isn't JSON, or has no video stream, gives 0.
TEST(FFmpegCommandParts, ProbeTextHelpers) {
  EXPECT_EQ(
      ffmpegproxy::VideoBitRateOf(
          R"({"streams":[{"codec_type":"audio","bit_rate":"128000"},{"codec_type":"VIDEO","bit_rate":"4000000"}]})"),
      4000000u);
  EXPECT_EQ(ffmpegproxy::VideoBitRateOf(R"({"streams":[{"codec_type":"video","bit_rate":5000}]})"),
            5000u);
  EXPECT_EQ(ffmpegproxy::VideoBitRateOf("not json"), 0u);
  EXPECT_EQ(ffmpegproxy::VideoBitRateOf(R"({"streams":[{"codec_type":"audio"}]})"), 0u);
  // The member goes together with its comma, so the remaining text is still valid JSON.
  EXPECT_EQ(ffmpegproxy::CutFilenameMember("{\"filename\": \"/a b.mp4\", \"nb\": 1}"),
            "{ \"nb\": 1}");
  // Separators and colons become underscores, so the name can't lead into another folder. Dots
  // stay, except that ".." on its own would name the parent folder and becomes "_".
  EXPECT_EQ(ffmpegproxy::FileStem(u"../x/y:z"), CString(u".._x_y_z"));
  EXPECT_EQ(ffmpegproxy::FileStem(u".."), CString(u"_"));
}

}  // namespace
