// A page served from 127.0.0.1 drives the download, file-pick, drop and
// media-task commands over the real launcher, host and headless chromium:
// downloads from a local HTTP server, file picks answered through the
// layer's scripted dialog answers, drops, real ffmpeg tasks with their
// events, cancel and removal, and a table of hostile calls.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <httplib.h>
#include <set>
#include <thread>

#include "BrowserProcessWnd.h"
#include "ECFFmpegManager.h"
#include "ECHttpDownloader.h"
#include "LocalSettingManager.h"
#include "media_test_support.h"
#include "page_suite.h"

using bridgetest::ProcessesWith;
using bridgetest::TestView;
using pagetest::Compact;
using pagetest::ReadFile;

namespace {

// True for folders as well as files.
bool Exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

// Every path below the folder (recursively), but the browser's profile.
void ListTree(const std::string& folder, const std::string& prefix, std::set<std::string>& out) {
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // The profile folder is left out only at the top level, where the prefix is still empty; a
    // deeper folder of the same name would be listed.
    if (name == "." || name == ".." || (prefix.empty() && name == "appdata")) continue;
    out.insert(prefix + name);
    // The prefix grows with the depth, so a file in dl is listed as dl/blob.bin, relative to the
    // folder the first call was given.
    if (e->d_type == DT_DIR) ListTree(folder + "/" + name, prefix + name + "/", out);
  }
  closedir(d);
}

// One page and one server are shared by all tests of the suite, and the page's log and the folder
// are not cleared in between. Callback names, task ids and output names therefore have to differ
// from test to test, or a wait may find the answer of an earlier one.
class PageCommandsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Comes first, because P and Url below go through this object.
    suite_ = new pagetest::PageSuite;
    dir_ = &suite_->Dir();
    // Downloads and the dialogs' answers live in the test's folder.
    setenv("HOME", dir_->Path().c_str(), 1);
    // The dialogs' log appears beside this file as answers.txt.log.
    setenv("WIN32_DIALOG_ANSWERS", P("answers.txt").c_str(), 1);
    mediatest::UseInstallFolder(dir_->Path());
    dir_->MakeFolder("cache");
    dir_->MakeFolder("export");
    dir_->MakeFolder("dl");
    dir_->MakeFolder("media");
    // The settings are read, changed and saved as a whole, so fields not named here keep their
    // values. Bare output names of the media tasks are resolved against these two folders.
    LocalSettings s = LocalSettingManager::GetInstance()->GetSettings();
    s.CachePath = dir_->Wide("cache");
    s.ExportPath = dir_->Wide("export");
    s.GpuExport = 0;
    LocalSettingManager::GetInstance()->Save(s);
    // Needs the media folder made above and the install folder set, as it runs ffmpeg.
    MakeMedia();
    mediatest::LoadNetLibrary();

    httplib::Server& server = suite_->Server();
    server.set_mount_point("/", PAGECMDS_PAGE_DIR);
    // The folder must exist by now: httplib refuses to mount a directory it can't find.
    server.set_mount_point("/files", P("media"));
    server.Get("/json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{\"answer\": 42, \"list\": [1, 2]}", "application/json");
    });
    // A download that succeeds but whose body does not parse as JSON.
    server.Get("/text", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("not json at all", "text/plain");
    });
    // Holding the answer back for 1.5 seconds keeps the merge task waiting long enough for its
    // status to be asked.
    server.Get("/slow/mask.mp4", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.set_content(ReadFile(P("media/mask.mp4")), "video/mp4");
    });
    suite_->Start();
    view_ = suite_->OpenPage(Url("/pagecmds.html"));
    // Nothing can be asserted usefully for a single test here; SetUp checks the same pointers and
    // fails each test with a message.
    if (!view_ || !view_->host) return;
    // The page's bridge may come up a moment after the load: ask until it answers.
    for (int i = 0; i < 40 && view_->pageLog.empty(); ++i) {
      // Up to 40 tries of 500 ms each, about 20 seconds. An answer to this call is what fills the
      // log, and a log that stays empty makes SetUp fail.
      view_->host->SendScript(u"run('GetTaskStatus', {id: 'ping'}, 'ping');");
      bridgetest::Pump([] { return !view_->pageLog.empty(); }, 500);
    }
  }
  static void TearDownTestSuite() {
    // The view goes first, while the managers serving its commands still exist, and the suite with
    // its server and folder goes last. The folder pointer refers into the suite and must not
    // outlive it.
    bridgetest::CloseView(view_);
    CECFFmpegManager::Uninit();
    CECHttpDownloader::Uninit();
    delete suite_;
    suite_ = nullptr;
    dir_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(view_ && view_->host && view_->ready == 1 && !view_->pageLog.empty())
        << "the page did not load";
  }

  static void MakeMedia() {
    const std::string m = P("media/");
    mediatest::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=24:duration=3", "-f",
                       "lavfi", "-i", "sine=frequency=440:duration=3", "-c:v", "libx264", "-preset",
                       "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", m + "clip.mp4"});
    mediatest::Ffmpeg({"-f", "lavfi", "-i", "color=c=white:size=320x180:rate=24:duration=3", "-c:v",
                       "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", m + "mask.mp4"});
    std::string bytes(300000, '\0');
    // The pattern i * 7 alone repeats every 256 bytes; the slowly growing i / 251 shifts it, so a
    // block written at the wrong place changes the content. Byte 0 is 0, while byte 256 is 1.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    dir_->Write("media/blob.bin", bytes);
    // The content doesn't matter, as the download tests only compare bytes.
    dir_->Write("media/a.png", "not really a picture");
  }

  static std::string Url(const std::string& path) { return suite_->Url(path); }
  static std::string P(const std::string& relative) { return suite_->Path(relative); }

  // Run: the page calls the command; its answer goes to `callback` when given.
  void Run(const std::string& method, const Json::Value& params, const std::string& callback = "") {
    // Each argument is written as JSON, which quotes and escapes it, so paths with quotes or
    // backslashes reach the page as plain values and can't break the script.
    const std::string script = "run(" + Compact(Json::Value(method)) + ", " + Compact(params) +
                               ", " + Compact(Json::Value(callback)) + ");";
    view_->host->SendScript(CString(win32::Utf8ToUtf16(script)));
  }
  // Hands the page a raw call text, for calls that Run can't build, such as broken JSON or
  // parameters that are not an object.
  void RunText(const std::string& text) {
    view_->host->SendScript(
        CString(win32::Utf8ToUtf16("runText(" + Compact(Json::Value(text)) + ");")));
  }
  // Copies out the data of all log entries of one kind, oldest first. The page logs answers as
  // answer:<callback> and events as event:<name>.
  static std::vector<Json::Value> Seen(const std::string& kind) {
    std::vector<Json::Value> out;
    for (const Json::Value& p : view_->pageLog)
      if (p["kind"].asString() == kind) out.push_back(p["data"]);
    return out;
  }
  // Answer: waits for the one answer under the callback name.
  static Json::Value Answer(const std::string& callback, unsigned ms = 20000) {
    // Pumping lets messages run while waiting. On a timeout the result is a null value; if several
    // answers came under the name, the last one counts.
    bridgetest::Pump([&] { return !Seen("answer:" + callback).empty(); }, ms);
    const auto seen = Seen("answer:" + callback);
    return seen.empty() ? Json::Value() : seen.back();
  }
  // Events of all tasks share one log, so they are told apart by the task id given in the call.
  static std::vector<Json::Value> TaskEvents(const std::string& name, const std::string& taskid) {
    std::vector<Json::Value> out;
    for (const Json::Value& e : Seen("event:" + name))
      if (e["taskid"].asString() == taskid) out.push_back(e);
    return out;
  }
  // The wait is longer than for an answer, since the event comes only after ffmpeg has done its
  // work.
  static Json::Value Completion(const std::string& taskid, unsigned ms = 60000) {
    bridgetest::Pump([&] { return !TaskEvents("taskComplete", taskid).empty(); }, ms);
    const auto seen = TaskEvents("taskComplete", taskid);
    return seen.empty() ? Json::Value() : seen.back();
  }
  // Replaces the whole script, so unused answers of an earlier test can't be taken by this one's
  // dialogs.
  static void Answers(const std::string& lines) {
    std::ofstream(P("answers.txt"), std::ios::trunc) << lines;
  }

  static pagetest::PageSuite* suite_;
  // Not owned: the folder is a part of the suite.
  static TempFolder* dir_;
  static std::unique_ptr<TestView> view_;
};
pagetest::PageSuite* PageCommandsTest::suite_ = nullptr;
TempFolder* PageCommandsTest::dir_ = nullptr;
std::unique_ptr<TestView> PageCommandsTest::view_;

TEST_F(PageCommandsTest, DownloadWritesTheFileAndNeverOverAnother) {
  Json::Value p(Json::objectValue);
  p["url"] = Url("/files/blob.bin");
  p["path"] = P("dl/blob.bin");
  p["openpath"] = 0;
  Run("downloadFile", p, "dl1");
  const Json::Value a = Answer("dl1");
  EXPECT_EQ(a["code"].asInt(), 0) << a;
  EXPECT_EQ(a["name"].asString(), "blob.bin");
  EXPECT_EQ(a["path"].asString(), P("dl/blob.bin"));
  EXPECT_EQ(a["url"].asString(), Url("/files/blob.bin"));
  // Compared inside a true check, so that a failure does not print 300000 raw bytes.
  EXPECT_TRUE(ReadFile(P("dl/blob.bin")) == ReadFile(P("media/blob.bin")));

  // The same path again: the first free variant, the first file untouched.
  dir_->Write("dl/blob.bin", "mine");
  Run("downloadFile", p, "dl2");
  const Json::Value b = Answer("dl2");
  EXPECT_EQ(b["code"].asInt(), 0) << b;
  // The number goes before the extension, and both path and name in the answer tell the file
  // really written, not the one asked for.
  EXPECT_EQ(b["path"].asString(), P("dl/blob (2).bin"));
  EXPECT_EQ(b["name"].asString(), "blob (2).bin");
  EXPECT_EQ(ReadFile(P("dl/blob.bin")), "mine");
  EXPECT_TRUE(ReadFile(P("dl/blob (2).bin")) == ReadFile(P("media/blob.bin")));
}

TEST_F(PageCommandsTest, FailedDownloadAnswersCodeTwoAndLeavesNoFile) {
  Json::Value p(Json::objectValue);
  // Nothing of this name is in the served folder, so the server answers with an error. The answer
  // still carries the path asked for, while no empty or partial file may stay behind.
  p["url"] = Url("/files/none.bin");
  p["path"] = P("dl/none.bin");
  p["openpath"] = 0;
  Run("downloadFile", p, "dl404");
  const Json::Value a = Answer("dl404");
  EXPECT_EQ(a["code"].asInt(), 2) << a;
  EXPECT_EQ(a["path"].asString(), P("dl/none.bin"));
  EXPECT_FALSE(Exists(P("dl/none.bin")));
}

TEST_F(PageCommandsTest, DownloadIntoMemoryAnswersTheJson) {
  Json::Value p(Json::objectValue);
  p["url"] = Url("/json");
  // An empty path asks for the content itself: the body is parsed and comes back under data.
  p["path"] = "";
  Run("downloadFile", p, "mem1");
  const Json::Value a = Answer("mem1");
  EXPECT_EQ(a["code"].asInt(), 0) << a;
  EXPECT_EQ(a["data"]["answer"].asInt(), 42);
  p["url"] = Url("/text");
  Run("downloadFile", p, "mem2");
  const Json::Value b = Answer("mem2");
  // The transfer worked but the body is no JSON, which has its own code, apart from the 2 of a
  // failed download.
  EXPECT_EQ(b["code"].asInt(), 3) << b;
  EXPECT_FALSE(b.isMember("data"));
}

TEST_F(PageCommandsTest, FileDownModeSavesIntoDownloadsUnderTheUrlsName) {
  // The log is shared, so silence is shown by its length staying the same rather than by its being
  // empty.
  const size_t before = view_->pageLog.size();
  Json::Value p(Json::objectValue);
  // The saved name comes from the address without its query: a.png, and neither a.png?x=1 nor the
  // tmp-a.bin of the path.
  p["url"] = Url("/files/a.png?x=1");
  p["path"] = P("dl/tmp-a.bin");
  p["openpath"] = 0;
  Run("downloadFile", p, "_FILE_DOWN_");
  ASSERT_TRUE(bridgetest::Pump([] { return Exists(P("Downloads/a.png")); }, 20000));
  EXPECT_EQ(ReadFile(P("Downloads/a.png")), "not really a picture");
  EXPECT_FALSE(Exists(P("dl/tmp-a.bin")));
  // The same mode, this time asked for by a parameter in lower case while the callback is empty.
  // The name is taken by now, so the second file gets a number.
  p["callbackName"] = "_file_down_";
  Run("downloadFile", p, "");
  ASSERT_TRUE(bridgetest::Pump([] { return Exists(P("Downloads/a (2).png")); }, 20000));
  // The condition never holds, so this just runs messages for 300 ms and gives an unwanted answer
  // the time to arrive.
  bridgetest::Pump([] { return false; }, 300);
  EXPECT_EQ(view_->pageLog.size(), before);  // no answer in this mode
}

TEST_F(PageCommandsTest, OpenLocalFileAnswersThePicks) {
  // Three answers for the three calls below: one file, two files separated by a tab, and an empty
  // line for a cancelled dialog.
  Answers(P("media/clip.mp4") + "\n" + P("media/clip.mp4") + "\t" + P("media/blob.bin") + "\n\n");
  Json::Value p(Json::objectValue);
  p["accept"] = "*.mp4;*.bin";
  Run("OpenLocalFile", p, "pick1");
  const Json::Value one = Answer("pick1");
  ASSERT_EQ(one["filelist"].size(), 1u) << one;
  EXPECT_EQ(one["code"].asInt(), 0);
  EXPECT_EQ(one["filelist"][0]["file"].asString(), P("media/clip.mp4"));
  struct stat st{};
  stat(P("media/clip.mp4").c_str(), &st);
  // Sizes travel as decimal text, not as JSON numbers.
  EXPECT_EQ(one["filelist"][0]["filesize"].asString(), std::to_string(st.st_size));
  // The media information is a JSON text inside the JSON answer, so it has to be parsed a second
  // time.
  ASSERT_TRUE(one["filelist"][0]["info"].isString());
  Json::Value info;
  ASSERT_TRUE(Json::Reader().parse(one["filelist"][0]["info"].asString(), info));
  EXPECT_TRUE(info.isObject());
  const std::string log = ReadFile(P("answers.txt.log"));
  // The accept text becomes a single filter entry that shows the patterns as given and matches
  // them in either case.
  EXPECT_NE(log.find("--file-filter=自定义文件(*.mp4;*.bin) | *.[mM][pP]4 *.[bB][iI][nN]"),
            std::string::npos)
      << log;

  // The accept filter set above stays in the parameters; only the multiple flag is added.
  p["isMultiple"] = 1;
  Run("OpenLocalFile", p, "pick2");
  const Json::Value two = Answer("pick2");
  ASSERT_EQ(two["filelist"].size(), 2u) << two;
  EXPECT_EQ(two["filelist"][1]["file"].asString(), P("media/blob.bin"));
  EXPECT_EQ(two["filelist"][1]["filesize"].asString(), "300000");

  Run("OpenLocalFile", p, "pick3");
  const Json::Value none = Answer("pick3");
  EXPECT_EQ(none["code"].asInt(), 0) << none;
  // A cancelled dialog is no error: the code stays 0 and the list is present but null. The member
  // has to be checked separately, because reading a missing member gives null as well.
  EXPECT_TRUE(none.isMember("filelist"));
  EXPECT_TRUE(none["filelist"].isNull());
}

TEST_F(PageCommandsTest, DroppedFilesReachThePage) {
  // Paths are joined with a bar and the list also ends with one. The missing file must be dropped,
  // and the empty piece after the last bar must not become an entry. The message carries the
  // address of this local string, which is fine because SendMessageW returns only after the window
  // has handled it.
  const CString files(win32::Utf8ToUtf16(P("media/clip.mp4") + "|" + P("media") + "|" +
                                         P("media/missing.mp4") + "|"));
  ::SendMessageW(view_->m_hWnd, CBrowserProcessWnd::kViewDragFiles, 0,
                 reinterpret_cast<LPARAM>(&files));
  ASSERT_TRUE(bridgetest::Pump([] { return !Seen("event:dropFile").empty(); }));
  const Json::Value e = Seen("event:dropFile").back();
  EXPECT_EQ(e["code"].asInt(), 0);
  ASSERT_EQ(e["filelist"].size(), 2u) << e;
  EXPECT_EQ(e["filelist"][0]["file"].asString(), P("media/clip.mp4"));
  EXPECT_EQ(e["filelist"][1]["file"].asString(), P("media"));
  // A folder is passed on like a file, with size 0.
  EXPECT_EQ(e["filelist"][1]["filesize"].asString(), "0");
}

TEST_F(PageCommandsTest, MediaTasksRunWithProgressAndCompletion) {
  const std::string clip = P("media/clip.mp4");
  dir_->Write("export/cut.mp4", "taken");  // the cut must not overwrite it
  // One call with the output file it should lead to. The id is added to the parameters later, in
  // the loop that starts the tasks.
  struct Task {
    const char* method;
    const char* id;
    Json::Value params;
    std::string output;  // the expected output
  };
  Json::Value cut(Json::objectValue);
  cut["src"] = clip;
  // A bare name lands in the export folder. Since that name is taken, the expected output is cut
  // (2).mp4.
  cut["dst"] = "cut.mp4";
  cut["starttime"] = "00:00:00.5";
  cut["endtime"] = "2";
  Json::Value compress(Json::objectValue);
  compress["src"] = clip;
  compress["dst"] = "small.mp4";
  // In an ffmpeg scale, -2 derives the height from the width and keeps it even: 320 x 180 becomes
  // 160 x 90.
  compress["scale"] = "160:-2";
  compress["percent"] = "70";
  Json::Value audio(Json::objectValue);
  audio["src"] = clip;
  // The audio task takes a full path for its output, unlike its neighbours with their bare names.
  audio["dst"] = P("dl/sound.mp3");
  Json::Value mark(Json::objectValue);
  mark["src"] = clip;
  mark["dst"] = "clean.mp4";
  // The list is a JSON text inside a string. The 7 is not a rectangle, and the task must succeed
  // in spite of it.
  mark["rectlist"] = "[{\"x\": 10, \"y\": 20, \"width\": 100, \"height\": 50}, 7]";
  Json::Value combine(Json::objectValue);
  combine["dst"] = "joined.mp4";
  // Two pieces of the same 3 second clip, from 0 to 1 and from 1 to 2.5.
  combine["srclist"] = "[{\"src\": \"" + clip + "\", \"starttime\": \"0\", \"endtime\": \"1\"}, {\"src\": \"" +
                       clip + "\", \"starttime\": \"1\", \"endtime\": \"2.5\"}]";
  Json::Value mp4(Json::objectValue);
  mp4["src"] = P("media/mask.mp4");
  // Also a bare name, but this command writes to the cache folder, not to the export folder.
  mp4["dst"] = "converted.mp4";
  std::vector<Task> tasks = {
      {"MediaCut", "cut1", cut, P("export/cut (2).mp4")},
      {"MediaCompress", "small1", compress, P("export/small.mp4")},
      {"MediaGetAudio", "audio1", audio, P("dl/sound.mp3")},
      {"MediaAddWaterMark", "mark1", mark, P("export/clean.mp4")},
      {"MediaCombine", "join1", combine, P("export/joined.mp4")},
      {"MediaToMp4", "mp41", mp4, P("cache/converted.mp4")},
  };
  // All six tasks are started before the first is waited for, so they have to get along with each
  // other, and each event must reach the right id.
  for (Task& t : tasks) {
    t.params["id"] = t.id;
    Run(t.method, t.params, std::string("a_") + t.id);
  }
  for (const Task& t : tasks) {
    // This answer only says that the task was accepted; whether it worked is told by the
    // completion event below.
    const Json::Value a = Answer(std::string("a_") + t.id);
    EXPECT_EQ(a["code"].asInt(), 0) << t.method << a;
    EXPECT_EQ(a["taskid"].asString(), t.id) << t.method;
  }
  // A short task may end before it reports any progress, so the test asks for at least one task
  // with progress events, not for all of them.
  size_t withProgress = 0;
  for (const Task& t : tasks) {
    const Json::Value done = Completion(t.id);
    EXPECT_EQ(done["success"].asInt(), 1) << t.method << done;
    EXPECT_EQ(done["dst"].asString(), t.output) << t.method;
    EXPECT_FALSE(done.isMember("errmsg")) << t.method;
    EXPECT_NE(done["nativeid"].asString(), "0");
    const std::string probe = mediatest::Probe(t.output);
    // The probe prints codec_type for a stream it can read, so an empty or broken output fails
    // here even if the event claims success.
    EXPECT_NE(probe.find("codec_type"), std::string::npos) << t.method << probe;
    const auto progress = TaskEvents("transcodeProgress", t.id);
    if (!progress.empty()) ++withProgress;
    for (const Json::Value& e : progress) {
      // The native id must be the same in the progress and completion events of a task.
      EXPECT_EQ(e["nativeid"].asString(), done["nativeid"].asString());
      EXPECT_GE(e["progress"].asInt(), 0);
      EXPECT_LE(e["progress"].asInt(), 100);
    }
  }
  EXPECT_GT(withProgress, 0u);
  EXPECT_EQ(ReadFile(P("export/cut.mp4")), "taken");
  EXPECT_NE(mediatest::Probe(P("export/small.mp4")).find("\"width\": 160"), std::string::npos);

  // A finished task reports 100 and its output until it is deleted.
  Json::Value q(Json::objectValue);
  q["id"] = "cut1";
  Run("GetTaskStatus", q, "st_cut1");
  const Json::Value st = Answer("st_cut1");
  EXPECT_EQ(st["status"].asInt(), 100) << st;
  EXPECT_EQ(st["dst"].asString(), P("export/cut (2).mp4"));
  Run("DeleteTask", q, "del_cut1");
  EXPECT_EQ(Answer("del_cut1")["code"].asInt(), 0);
  Run("GetTaskStatus", q, "st_cut1b");
  const Json::Value gone = Answer("st_cut1b");
  // After the deletion the id reports status 0 and no output any more; the file itself is not
  // checked here.
  EXPECT_EQ(gone["status"].asInt(), 0) << gone;
  EXPECT_FALSE(gone.isMember("dst"));
}

TEST_F(PageCommandsTest, WebmMergeWaitsForItsMaskDownload) {
  Json::Value p(Json::objectValue);
  p["src"] = P("media/clip.mp4");
  p["dst"] = "merged.webm";
  p["id"] = "webm1";
  // The mask is fetched under the name in the address, without the query, and is stored in the
  // export folder as mask.mp4 for the time of the merge.
  p["maskfile"] = Url("/slow/mask.mp4?v=1");
  Run("MediaWebmCombine", p, "a_webm1");
  Json::Value q(Json::objectValue);
  q["id"] = "webm1";
  // Sent right behind the start, without waiting for its answer, so that it arrives while the
  // server still holds the mask back. A later call could find the merge already running.
  Run("GetTaskStatus", q, "st_webm1");
  EXPECT_EQ(Answer("a_webm1")["code"].asInt(), 0);
  const Json::Value waiting = Answer("st_webm1");
  // Status 2 while the mask is on its way; the output path is not reported yet.
  EXPECT_EQ(waiting["status"].asInt(), 2) << waiting;
  EXPECT_FALSE(waiting.isMember("dst"));
  // The time has to cover the delayed download as well as the encoding.
  const Json::Value done = Completion("webm1", 90000);
  EXPECT_EQ(done["success"].asInt(), 1) << done;
  EXPECT_EQ(done["dst"].asString(), P("export/merged.webm"));
  const std::string probe = mediatest::Probe(P("export/merged.webm"));
  // The clip is H.264, so finding VP8 shows that the output was really encoded anew.
  EXPECT_NE(probe.find("vp8"), std::string::npos) << probe;
  EXPECT_FALSE(Exists(P("export/mask.mp4")));  // the mask goes once merged
}

TEST_F(PageCommandsTest, DeleteTaskStopsARunningTask) {
  // Forty seconds of video, so that the compression is still running when it is deleted. The other
  // clips last 3 seconds and might be finished by then.
  ASSERT_EQ(mediatest::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=24:duration=40",
                               "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                               P("media/long.mp4")}),
            0);
  Json::Value p(Json::objectValue);
  p["src"] = P("media/long.mp4");
  p["dst"] = "long-small.mp4";
  p["scale"] = "320:180";
  p["id"] = "long1";
  Run("MediaCompress", p, "a_long1");
  EXPECT_EQ(Answer("a_long1")["code"].asInt(), 0);
  // The first progress event shows that ffmpeg is at work. Deleting earlier might only remove a
  // task that has not started.
  ASSERT_TRUE(bridgetest::Pump([] { return !TaskEvents("transcodeProgress", "long1").empty(); },
                               30000));
  // The process is found by its output path, which no other task uses. This check gives meaning to
  // the later one that finds no process.
  ASSERT_FALSE(ProcessesWith(P("export/long-small.mp4")).empty());
  Json::Value q(Json::objectValue);
  q["id"] = "long1";
  Run("DeleteTask", q, "del_long1");
  const Json::Value a = Answer("del_long1");
  EXPECT_EQ(a["code"].asInt(), 0);
  EXPECT_EQ(a["taskid"].asString(), "long1");
  // The answer may come before the process has ended, so it gets up to 5 seconds to go away.
  EXPECT_TRUE(bridgetest::Pump([] { return ProcessesWith(P("export/long-small.mp4")).empty(); }, 5000));
  // A completion event sent late would arrive in this time; a deleted task must not report one,
  // and its partial output must be gone.
  bridgetest::Pump([] { return false; }, 1500);
  EXPECT_TRUE(TaskEvents("taskComplete", "long1").empty());
  EXPECT_FALSE(Exists(P("export/long-small.mp4")));
  Run("GetTaskStatus", q, "st_long1");
  EXPECT_EQ(Answer("st_long1")["status"].asInt(), 0);
}

TEST_F(PageCommandsTest, HostileCallsAreRefusedAndTouchNothing) {
  std::set<std::string> before;
  // The tree is taken before any call, so whatever earlier tests made is not counted against this
  // one.
  ListTree(dir_->Path(), "", before);
  const std::string clip = P("media/clip.mp4");
  const std::string huge(100000, 'x');
  struct Case {
    const char* what;
    const char* method;
    Json::Value params;
    int code;  // the answer's code; -1: no answer at all
  };
  // All task cases share the id bad, so a single look at the completion events below covers every
  // one of them.
  auto task = [&](const std::string& src, const std::string& dst) {
    Json::Value v(Json::objectValue);
    v["src"] = src;
    v["dst"] = dst;
    v["id"] = "bad";
    return v;
  };
  // The parameters are taken by value, so each case changes its own copy.
  auto with = [](Json::Value v, const char* name, const Json::Value& value) {
    v[name] = value;
    return v;
  };
  auto download = [&](const std::string& url, const std::string& path) {
    Json::Value v(Json::objectValue);
    v["url"] = url;
    v["path"] = path;
    v["openpath"] = 0;
    return v;
  };
  // The last part of this address would become the mask's file name, and here it is the parent
  // folder.
  Json::Value webm = with(task(clip, "w.webm"), "maskfile", Url("/files/.."));
  // Refused media tasks answer 1 and refused downloads 2. An id or an address that is not a text
  // gets no answer at all. The last entry must stay one without an answer and the entry before it
  // one that answers, since the wait below picks its callback by position.
  std::vector<Case> cases = {
      {"output above the work folder", "MediaCut", task(clip, "../escape.mp4"), 1},
      {"output in a sub-folder", "MediaCut", task(clip, "sub/escape.mp4"), 1},
      {"output with a backslash", "MediaCompress", task(clip, "..\\escape.mp4"), 1},
      {"output that is a dot", "MediaCut", task(clip, ".."), 1},
      {"output too long", "MediaCut", task(clip, huge + ".mp4"), 1},
      {"output not a text", "MediaCut", with(task(clip, ""), "dst", Json::Value(Json::arrayValue)), 1},
      {"source like an option", "MediaCut", task("-i", "x.mp4"), 1},
      {"relative source", "MediaToMp4", task("media/clip.mp4", "x.mp4"), 1},
      {"source with a quote", "MediaCut", task(P("media/a\" -y \"b.mp4"), "x.mp4"), 1},
      {"source climbing up", "MediaCut", task(P("media/../media/clip.mp4"), "x.mp4"), 1},
      {"time with an option", "MediaCut", with(task(clip, "x.mp4"), "starttime", "1 -y"), 1},
      {"time with letters", "MediaGetAudio", with(task(clip, P("dl/x.mp3")), "endtime", "5s"), 1},
      {"scale with a filter", "MediaCompress",
       with(task(clip, "x.mp4"), "scale", "1:2,drawtext=text=x"), 1},
      {"relative audio output", "MediaGetAudio", task(clip, "x.mp3"), 1},
      {"audio output climbing up", "MediaGetAudio", task(clip, P("dl/../x.mp3")), 1},
      {"mp4 output above the cache", "MediaToMp4", task(clip, "../../x.mp4"), 1},
      {"mask named ..", "MediaWebmCombine", webm, 1},
      {"mask from a local file", "MediaWebmCombine",
       with(task(clip, "w.webm"), "maskfile", "file:///etc/hostname"), 1},
      {"piece climbing up", "MediaCombine",
       with(task("", "j.mp4"), "srclist", "[{\"src\": \"../x.mp4\"}]"), 1},
      {"piece time with an option", "MediaCombine",
       with(task("", "j.mp4"), "srclist",
            "[{\"src\": \"" + clip + "\", \"starttime\": \"0 -f\", \"endtime\": \"1\"}]"),
       1},
      {"task id not a text", "MediaCut",
       with(task(clip, "../x.mp4"), "id", Json::Value(Json::objectValue)), -1},
      {"relative download path", "downloadFile", download(Url("/files/blob.bin"), "rel.bin"), 2},
      {"download path climbing up", "downloadFile",
       download(Url("/files/blob.bin"), P("dl/../x.bin")), 2},
      {"download of a local file", "downloadFile", download("file:///etc/hostname", P("dl/h.txt")), 2},
      {"download of a local file into memory", "downloadFile", download("file:///etc/hostname", ""), 2},
      {"download address too long", "downloadFile",
       download(Url("/files/" + huge), P("dl/long.bin")), 2},
      {"download address not a text", "downloadFile",
       with(download("", P("dl/x.bin")), "url", Json::Value(Json::objectValue)), -1},
  };
  // The callback carries the index of the case, so h0 belongs to the first one and an answer can't
  // be credited to another.
  for (size_t i = 0; i < cases.size(); ++i)
    Run(cases[i].method, cases[i].params, "h" + std::to_string(i));
  // Call texts that are not commands at all, and parameters that are no object.
  RunText("not json");
  // Parameters that are an array or a plain text, where the commands expect an object. No callback
  // is given, so their effect could only show in the files compared below.
  RunText("{\"method\": \"MediaCut\", \"params\": [1, 2]}");
  RunText("{\"method\": \"downloadFile\", \"params\": \"x\"}");
  // Answers arrive in order: wait for the last one that answers.
  Answer("h" + std::to_string(cases.size() - 2));
  // The last answer does not prove that nothing else is going on: this leaves time for a second
  // answer, a completion event or a file made late.
  bridgetest::Pump([] { return false; }, 1500);
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto seen = Seen("answer:h" + std::to_string(i));
    if (cases[i].code < 0) {
      EXPECT_TRUE(seen.empty()) << cases[i].what;
      continue;
    }
    // Exactly one answer: none would be a lost call, two a call handled twice.
    ASSERT_EQ(seen.size(), 1u) << cases[i].what;
    EXPECT_EQ(seen[0]["code"].asInt(), cases[i].code) << cases[i].what << seen[0];
  }
  EXPECT_TRUE(TaskEvents("taskComplete", "bad").empty());
  std::set<std::string> after;
  ListTree(dir_->Path(), "", after);
  for (const std::string& f : after) {
    // Comparing rfind at position 0 with 0 tests how the name starts. The dialogs' files and the
    // browser's own data may change at any time and are not caused by the calls.
    if (before.count(f) || f.rfind("answers.txt", 0) == 0 || f.rfind("User Data", 0) == 0) continue;
    ADD_FAILURE() << "made " << f;
  }
  // Lies outside the listed folder, where the comparison can't see it. A single step up from the
  // export folder would end inside the folder and be reported above.
  EXPECT_FALSE(Exists(dir_->Path() + "/../escape.mp4"));
}

}  // namespace
