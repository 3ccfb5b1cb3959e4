// The export manager running the real engine (build/bin/tyx through
// local_deps) on a small project, results pumped on this thread.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "ExportManager.h"
#include "LocalSettingManager.h"
#include "TaskEventSinks.h"
#include "media_test_support.h"
#include "temp_folder.h"

namespace {

// Progress and completion share one list, so a test can check their order against each other.
// Fields that belong to the other kind stay at 0 or empty.
struct Event {
  bool complete;
  DWORD taskId;
  float progress;
  int result, success;
  std::string path;
  DWORD thread;
};

// Records the export events in order of arrival through the sink, which is built from this
// object's address. The handlers check nothing themselves.
class Page {
 public:
  Page() : sink(this) {
    sink->onProcessing = &Page::OnExportProcessing;
    sink->onComplete = &Page::OnExportProcessComplete;
  }
  HRESULT OnExportProcessing(DWORD id, float p) {
    events.push_back({false, id, p, 0, 0, "", GetCurrentThreadId()});
    return 0;
  }
  HRESULT OnExportProcessComplete(DWORD id, int result, int success, LPCWSTR path, void*) {
    events.push_back(
        {true, id, 0, result, success, win32::Utf16ToUtf8(path), GetCurrentThreadId()});
    return 0;
  }
  size_t Completions() const {
    size_t n = 0;
    // Adds the bool as 0 or 1, so the sum is the number of completions.
    for (const Event& e : events) n += e.complete;
    return n;
  }
  std::vector<Event> events;
  // Declared last, so it is destroyed before the list its handlers write to.
  CECExportEventPtr<Page> sink;
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The search goes on behind the inserted text, so a replacement that contains the pattern isn't
// replaced again: "a" to "aa" turns "aba" into "aabaa". The pattern must not be empty, since an
// empty one matches at every position and the loop wouldn't end.
void Replace(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

class ExportManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::UseInstallFolder(dir.Path());
    LocalSettings s = LocalSettingManager::GetInstance()->GetSettings();
    // The path ends in two backslashes on purpose; the command test checks that they are trimmed.
    s.CachePath = dir.Wide("cache\\\\");
    // Keeps hardware encoding off, so the exports don't depend on the machine's graphics card.
    s.GpuExport = 0;
    LocalSettingManager::GetInstance()->Save(s);
  }
  // Ends the manager while the temporary folder still exists, since the engine works on files in
  // it.
  void TearDown() override { ExportManager::Uninit(); }

  // A project from the fixture over a generated clip of `seconds`.
  CString Project(const std::string& name, double seconds, const std::string& output,
                  bool makeMedia = true) {
    const std::string media = dir.Path() + "/" + name + ".mp4";
    // With makeMedia false the project still names the clip, but the file doesn't exist.
    if (makeMedia) {
      EXPECT_EQ(mediatest::Ffmpeg(
                    {"-f", "lavfi", "-i",
                     "testsrc=size=320x180:rate=10:duration=" + std::to_string(seconds), "-c:v",
                     "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", media}),
                0);
    }
    std::string text = ReadText(std::string(TYX_FIXTURES_DIR) + "/desktop/export_project.json");
    Replace(text, "@OUTPUT@", output);
    Replace(text, "@MEDIA@", media);
    // The end time is written as whole milliseconds: 3 seconds become "3000".
    Replace(text, "@END_MS@", std::to_string(static_cast<int>(seconds * 1000)));
    dir.Write(name + ".json", text);
    return dir.Wide(name + ".json");
  }
  std::shared_ptr<ExportConfig> Config(const CString& project, const std::string& output) {
    auto c = std::make_shared<ExportConfig>();
    c->projectPath = project;
    c->outputPath = CString(win32::Utf8ToUtf16(output));
    return c;
  }
  TempFolder dir;
};

TEST_F(ExportManagerTest, ExportsAProjectWithProgressInOrderThenCompletion) {
  const std::string output = dir.Path() + "/out video.mp4";
  Page page;
  ExportManager* m = ExportManager::GetInstance();
  uint32_t id = m->AddTask(Config(Project("clip", 3, output), output), page.sink.get());
  ASSERT_EQ(id, 1u);
  ASSERT_TRUE(mediatest::PumpUntil([&] { return page.Completions() == 1; }, 60000));
  ASSERT_GE(page.events.size(), 2u);
  float last = -1;
  // Stops one short of the end, so every event but the last must be progress. Together with the
  // check on the last one this proves that nothing follows the completion.
  for (size_t i = 0; i + 1 < page.events.size(); ++i) {
    const Event& e = page.events[i];
    EXPECT_FALSE(e.complete);
    EXPECT_EQ(e.taskId, id);
    EXPECT_EQ(e.thread, GetCurrentThreadId());
    EXPECT_GE(e.progress, last);
    // Progress comes in whole percents. The cast to int and back leaves 37 alone but would turn
    // 37.9 into 37 and fail.
    EXPECT_EQ(e.progress, static_cast<float>(static_cast<int>(e.progress)));
    last = e.progress;
  }
  EXPECT_EQ(last, 100.0f);
  const Event& done = page.events.back();
  EXPECT_TRUE(done.complete);
  // Here 0 is the good result, the engine's exit code, while success is 1.
  EXPECT_EQ(done.result, 0);
  EXPECT_EQ(done.success, 1);
  EXPECT_EQ(done.path, output);
  EXPECT_EQ(done.thread, GetCurrentThreadId());
  // A finished task can still be looked up, with state 100, but no longer counts as active.
  EXPECT_EQ(m->FindTask(id)->state, 100);
  EXPECT_EQ(m->GetActiveTaskCount(), 0);
  const std::string probe = mediatest::Probe(output);
  EXPECT_NE(probe.find("\"codec_type\": \"video\""), std::string::npos) << probe;
  EXPECT_NE(probe.find("\"width\": 320"), std::string::npos);
}

// Three different causes end alike: result -1, success 0 and state 101. The comparison by index
// also requires the completions to arrive in the order in which the tasks were added.
TEST_F(ExportManagerTest, FailingExportsEndWithMinusOne) {
  Page page;
  ExportManager* m = ExportManager::GetInstance();
  // The engine runs but its media is missing: no output file.
  const std::string out1 = dir.Path() + "/missing-media.mp4";
  uint32_t a = m->AddTask(Config(Project("nomedia", 1, out1, false), out1), page.sink.get());
  // No project file at all: no engine runs.
  const std::string out2 = dir.Path() + "/no-project.mp4";
  uint32_t b = m->AddTask(Config(dir.Wide("absent.json"), out2), page.sink.get());
  // A path with a quote is refused before the engine.
  const std::string out3 = dir.Path() + "/quoted.mp4";
  // The file exists, so the refusal can't come from a missing project.
  dir.Write("with\"quote.json", "{}");
  uint32_t c = m->AddTask(Config(dir.Wide("with\"quote.json"), out3), page.sink.get());
  ASSERT_TRUE(mediatest::PumpUntil([&] { return page.Completions() == 3; }, 60000));
  std::vector<Event> done;
  for (const Event& e : page.events)
    if (e.complete) done.push_back(e);
  ASSERT_EQ(done.size(), 3u);
  const uint32_t ids[] = {a, b, c};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(done[i].taskId, ids[i]);
    EXPECT_EQ(done[i].result, -1);
    EXPECT_EQ(done[i].success, 0);
    EXPECT_EQ(m->FindTask(ids[i])->state, 101);
  }
}

TEST_F(ExportManagerTest, CancelAllTerminatesTheEngineAndReportsNothingFurther) {
  Page page;
  ExportManager* m = ExportManager::GetInstance();
  const std::string out = dir.Path() + "/long export.mp4";
  // A 60 second clip keeps the engine busy long enough to be cancelled while it runs.
  const CString project = Project("long", 60, out);
  uint32_t first = m->AddTask(Config(project, out), page.sink.get());
  m->AddTask(Config(project, dir.Path() + "/q1.mp4"), page.sink.get());
  m->AddTask(Config(project, dir.Path() + "/q2.mp4"), page.sink.get());
  // The first event shows that the engine has started, so the process handle read next belongs to
  // a live task.
  ASSERT_TRUE(mediatest::PumpUntil([&] { return !page.events.empty(); }, 30000));
  HANDLE engine = m->FindTask(first)->process;
  ASSERT_NE(engine, nullptr);
  // The pid is taken before CancelAll because the handle belongs to the task, which is gone
  // afterwards.
  const DWORD pid = GetProcessId(engine);
  // One running task and two queued ones all count as active.
  EXPECT_EQ(m->GetActiveTaskCount(), 3);
  m->CancelAll();
  // The engine ends at once.
  HANDLE watch = OpenProcess(SYNCHRONIZE, FALSE, pid);
  // A null handle can mean that the process has already gone, so there is nothing left to wait
  // for.
  if (watch != nullptr) {
    EXPECT_EQ(WaitForSingleObject(watch, 2000), WAIT_OBJECT_0);
    CloseHandle(watch);
  }
  EXPECT_EQ(m->GetActiveTaskCount(), 0);
  // Cancelled tasks leave the table altogether, unlike finished and failed ones, which stay with
  // state 100 or 101.
  EXPECT_EQ(m->FindTask(first), nullptr);
  const size_t seen = page.events.size();
  // Pumps for the full 1.5 seconds so that messages already posted would show up as new events.
  mediatest::PumpUntil([] { return false; }, 1500);
  EXPECT_EQ(page.events.size(), seen);
  EXPECT_EQ(page.Completions(), 0u);
}

TEST_F(ExportManagerTest, ExitWithARunningEngineEndsItWithinTheWait) {
  Page page;
  const std::string out = dir.Path() + "/at exit.mp4";
  ExportManager::GetInstance()->AddTask(Config(Project("exit", 60, out), out), page.sink.get());
  ASSERT_TRUE(mediatest::PumpUntil([&] { return !page.events.empty(); }, 30000));
  auto t0 = std::chrono::steady_clock::now();
  // TearDown calls Uninit a second time, so it has to cope with a manager that has already ended.
  ExportManager::Uninit();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
  const size_t seen = page.events.size();
  mediatest::PumpUntil([] { return false; }, 300);
  EXPECT_EQ(page.events.size(), seen);
}

// Calls BuildCmd directly and starts no engine. Of the three cases only the one with GpuExport 1
// and a named codec gets -vcodec; either condition alone isn't enough.
TEST_F(ExportManagerTest, CommandQuotesEveryPathAndAddsTheEncoderOnlyWithHardwareExport) {
  dir.Write("p.json", "{}");
  auto task = std::make_shared<ExportTaskInfo>();
  task->config = Config(dir.Wide("p.json"), dir.Path() + "/o.mp4");
  const struct {
    int gpu;
    const char16_t* codec;
    const char16_t* tail;
  } cases[] = {
      {1, u"h264_nvenc", u" -log 2 -vcodec h264_nvenc"},
      {1, u"", u" -log 2 "},
      {0, u"h264_qsv", u" -log 2 "},
  };
  for (const auto& c : cases) {
    LocalSettings s = LocalSettingManager::GetInstance()->GetSettings();
    s.GpuExport = c.gpu;
    s.CodecName = c.codec;
    LocalSettingManager::GetInstance()->Save(s);
    const CString cmd = ExportManager::GetInstance()->BuildCmd(task);
    SCOPED_TRACE(win32::Utf16ToUtf8(cmd.Str()));
    const CString tail(c.tail);
    ASSERT_GE(cmd.GetLength(), tail.GetLength());
    // Compares the end of the command, so nothing may follow the log level or the encoder.
    EXPECT_EQ(cmd.Right(tail.GetLength()), tail);
    // The cache folder's trailing backslashes are gone, so its quote closes it.
    EXPECT_GE(cmd.Find(CString(u" -cache \"") + dir.Wide("cache") + u"\" -log 2"), 0);
    EXPECT_GE(cmd.Find(CString(u"-json \"") + dir.Wide("p.json") + u"\""), 0);
    // Splits the line by the rules a Windows program uses, which shows that the quoted project
    // path arrives as one argument without its quotes.
    const auto argv = win32::SplitCommandLine(cmd.Str());
    ASSERT_GE(argv.size(), 9u);
    EXPECT_EQ(argv[1], u"-json");
    EXPECT_EQ(argv[2], dir.Wide("p.json").Str());
  }
}

TEST(ExportManagerParts, ProgressIsTheLastValueOfAChunk) {
  const struct {
    const char* chunk;
    bool posts;
    int percent;
  } cases[] = {
      {"progress:12.500000\nprogress:37.900000\n", true, 37},
      {"progress:45.000000\r\n", true, 45},
      {"status:0\nprogress:", false, 0},
      {"preProgress:1.000000\n", false, 0},
      {"progress:abc\n", false, 0},
      {"nothing here", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chunk);
    // The value is compared only where a report is expected, so a chunk without one may leave it
    // at -7.
    int p = -7;
    EXPECT_EQ(exportmanager::ProgressPercent(c.chunk, &p), c.posts);
    if (c.posts) {
      EXPECT_EQ(p, c.percent);
    }
  }
}

// The last exit code in the output wins, so 0 followed by 3 gives 3. It counts only if the file
// exists and has content: exit code 0 with an empty or absent file still gives -1, as does output
// without a complete exit code.
TEST(ExportManagerParts, ResultIsTheLastExitCodeWithANonEmptyFile) {
  TempFolder dir;
  dir.Write("full.mp4", "data");
  dir.Write("empty.mp4", "");
  const CString full = dir.Wide("full.mp4"), empty = dir.Wide("empty.mp4"),
                none = dir.Wide("none.mp4");
  const struct {
    std::string output;
    CString file;
    int result;
  } cases[] = {
      {"progress:100.000000\nstatus:0\nexit code:0\n", full, 0},
      {"status:0\r\nexit code:0\r\n", full, 0},
      {"exit code:2\n", full, 2},
      {"exit code:0\nexit code:3\n", full, 3},
      {"progress:10.000000\n", full, -1},
      {"exit code:0\n", empty, -1},
      {"exit code:0\n", none, -1},
      {"", full, -1},
      {"exit code:", full, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(ExportManager::GetExportResult(c.output, c.file), c.result);
  }
}

// Removes all backslashes at the end, not just one, and leaves other paths alone. A trailing
// backslash would otherwise escape the closing quote in the command line.
TEST(ExportManagerParts, CacheFolderLosesItsTrailingBackslashes) {
  EXPECT_EQ(exportmanager::TrimTrailingBackslashes(u"C:\\cache\\\\"), CString(u"C:\\cache"));
  EXPECT_EQ(exportmanager::TrimTrailingBackslashes(u"/tmp/c"), CString(u"/tmp/c"));
  EXPECT_EQ(exportmanager::TrimTrailingBackslashes(u"\\\\"), CString(u""));
}

}  // namespace
