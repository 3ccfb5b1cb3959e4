// End to end over the real launcher, host and headless chromium: the example
// page, served from 127.0.0.1, exports a small project through the
// application with live progress (the real engine under the export manager),
// cancels a running export, and every process ends at the application's exit.
#include <gtest/gtest.h>

#include <httplib.h>

#include "BrowserProcessWnd.h"
#include "ChildProcessHostManager.h"
#include "ExportManager.h"
#include "LocalSettingManager.h"
#include "media_test_support.h"
#include "page_suite.h"

using bridgetest::ProcessesWith;
using bridgetest::TestView;
using pagetest::Compact;
using pagetest::ReadFile;

namespace {

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// replaced again: "a" to "aa" turns "ab" into "aab" and ends. The pattern must not be empty, since
// an empty one is found at every position and the loop would never finish.
void Replace(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// A JSON string is also a valid script string, so a path with quotes or backslashes can be put
// straight into a script call.
std::string Quoted(const std::string& s) { return Compact(Json::Value(s)); }

class BridgePageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    suite_ = new pagetest::PageSuite;
    mediatest::UseInstallFolder(suite_->Dir().Path());
    // The settings and the served folder are in place before suite_->Start(). The current settings
    // are read first and only two fields changed, so the others keep their values.
    LocalSettings s = LocalSettingManager::GetInstance()->GetSettings();
    s.CachePath = suite_->Dir().Wide("cache\\");
    s.GpuExport = 0;
    LocalSettingManager::GetInstance()->Save(s);
    suite_->Server().set_mount_point("/", TYX_SOURCE_DIR "/examples/desktop");
    pelm_ = suite_->Start();
  }
  static void TearDownTestSuite() {
    // Views go before the export manager and the suite they were opened through. The list is
    // static, so it is emptied by hand; otherwise the views would be destroyed only at program
    // end, after the suite.
    for (auto& v : views_) bridgetest::CloseView(v);
    views_.clear();
    ExportManager::Uninit();
    delete suite_;
    suite_ = nullptr;
  }

  // Page: a view on the example page, loaded and ready.
  static TestView* Page() {
    // A function that returns a value cannot use ASSERT, so a failure is recorded with EXPECT and
    // null is returned; callers assert on the pointer. The view itself stays owned by views_ and
    // is open for later tests.
    views_.push_back(suite_->OpenPage(suite_->Url("/bridge.html?report=1")));
    TestView* v = views_.back().get();
    EXPECT_TRUE(v && v->host);
    if (!v || !v->host) return nullptr;
    EXPECT_EQ(v->ready, 1);
    return v;
  }
  // Project: the fixture over a generated clip of `seconds`; its path.
  std::string Project(const std::string& name, int seconds, const std::string& output) {
    // For 3 seconds the clip is 320 by 180 at 10 frames a second, so 30 frames, and the end mark
    // in the project becomes 3000 ms. The clip is made before the project that names it is
    // written.
    const std::string media = suite_->Path(name + ".mp4");
    EXPECT_EQ(mediatest::Ffmpeg({"-f", "lavfi", "-i",
                                 "testsrc=size=320x180:rate=10:duration=" + std::to_string(seconds),
                                 "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", media}),
              0);
    std::string text = ReadFile(std::string(TYX_FIXTURES_DIR) + "/desktop/export_project.json");
    Replace(text, "@OUTPUT@", output);
    Replace(text, "@MEDIA@", media);
    Replace(text, "@END_MS@", std::to_string(seconds * 1000));
    suite_->Dir().Write(name + ".json", text);
    return suite_->Path(name + ".json");
  }
  static std::vector<Json::Value> Seen(const TestView* v, const std::string& kind) {
    std::vector<Json::Value> out;
    for (const Json::Value& p : v->pageLog)
      if (p["kind"].asString() == kind) out.push_back(p["data"]);
    return out;
  }

  static pagetest::PageSuite* suite_;
  static bool pelm_;
  static std::vector<std::unique_ptr<TestView>> views_;
};
pagetest::PageSuite* BridgePageTest::suite_ = nullptr;
bool BridgePageTest::pelm_ = false;
std::vector<std::unique_ptr<TestView>> BridgePageTest::views_;

TEST_F(BridgePageTest, ThePageExportsTheProjectWithLiveProgress) {
  TestView* page = Page();
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->host->launched);
  // The view's window carries its skinned layout.
  ASSERT_TRUE(pelm_);
  EXPECT_TRUE(page->HasLayout());
  const std::string output = suite_->Path("small-export.mp4");
  const std::string project = Project("small", 3, output);
  page->host->SendScript(CString(win32::Utf8ToUtf16("startExport(" + Quoted(project) + ", " +
                                                    Quoted(output) + ");")));
  ASSERT_TRUE(bridgetest::Pump([&] { return !Seen(page, "event:exportComplete").empty(); }, 90000));
  // A condition that is never true simply keeps messages flowing for 300 ms, so a second
  // completion or a late progress report would be in the log before the counts are checked.
  bridgetest::Pump([] { return false; }, 300);

  const auto answers = Seen(page, "answer:ExportProject");
  ASSERT_EQ(answers.size(), 1u);
  const std::string task = answers[0]["taskid"].asString();
  EXPECT_EQ(answers[0]["code"].asInt(), 0);
  EXPECT_EQ(answers[0]["src"].asString(), "");
  EXPECT_NE(task, "0");
  const auto progress = Seen(page, "event:exportProgress");
  ASSERT_FALSE(progress.empty());
  // Starting at -1 lets a first report of 0 pass. Equal neighbours are allowed; only a step back
  // fails.
  double last = -1;
  for (const Json::Value& p : progress) {
    EXPECT_EQ(p["taskid"].asString(), task);
    EXPECT_GE(p["progress"].asDouble(), last);
    last = p["progress"].asDouble();
  }
  const auto done = Seen(page, "event:exportComplete");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0]["taskid"].asString(), task);
  EXPECT_EQ(done[0]["success"].asInt(), 1);
  EXPECT_EQ(done[0]["errno"].asInt(), 0);
  EXPECT_EQ(done[0]["dst"].asString(), output);
  const std::string probe = mediatest::Probe(output);
  EXPECT_NE(probe.find("\"codec_type\": \"video\""), std::string::npos) << probe;

  // A second view shares the announced browser process: only the first host launched.
  TestView* second = Page();
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->host->launched);
  EXPECT_EQ(second->host->peerWindow, page->host->peerWindow);
  EXPECT_NE(second->host->id, page->host->id);
}

TEST_F(BridgePageTest, CancelExportStopsTheRunningEngine) {
  // Uses the page left open by the test before it, or opens one when this test runs alone. An old
  // page already has exports in its log, which is why everything below counts from before.
  TestView* page = views_.empty() ? Page() : views_.front().get();
  ASSERT_TRUE(page);
  const size_t before = page->pageLog.size();
  const std::string output = suite_->Path("long-export.mp4");
  // A clip of 60 seconds keeps the engine busy long enough for the cancel to arrive while it still
  // works; the 3-second one might be done by then.
  const std::string project = Project("long", 60, output);
  page->host->SendScript(CString(win32::Utf8ToUtf16("startExport(" + Quoted(project) + ", " +
                                                    Quoted(output) + ");")));
  auto seenSince = [&](const std::string& kind) {
    std::vector<Json::Value> out;
    for (size_t i = before; i < page->pageLog.size(); ++i)
      if (page->pageLog[i]["kind"].asString() == kind) out.push_back(page->pageLog[i]["data"]);
    return out;
  };
  // The first progress report proves that the engine is running, so the cancel below stops real
  // work and not a task that has yet to start.
  ASSERT_TRUE(bridgetest::Pump([&] { return !seenSince("event:exportProgress").empty(); }, 60000))
      << page->pageLog.size();
  ASSERT_FALSE(ProcessesWith(project).empty());
  const std::string task = seenSince("answer:ExportProject").at(0)["taskid"].asString();
  page->host->SendScript(u"cancelExport();");
  ASSERT_TRUE(bridgetest::Pump([&] { return !seenSince("answer:CancelExport").empty(); }));
  const Json::Value answer = seenSince("answer:CancelExport")[0];
  EXPECT_EQ(answer["code"].asInt(), 0);
  EXPECT_EQ(answer["taskid"].asString(), task);
  EXPECT_EQ(answer["src"].asString(), "bridge-page");
  // The cancel is answered without a promise that the process is gone already, so its end is
  // awaited for up to 5 seconds.
  EXPECT_TRUE(bridgetest::Pump([&] { return ProcessesWith(project).empty(); }, 5000));
  EXPECT_EQ(ExportManager::GetInstance()->GetActiveTaskCount(), 0);
  // No report follows a cancelled export.
  const size_t heard = seenSince("event:exportProgress").size();
  bridgetest::Pump([] { return false; }, 1500);
  EXPECT_TRUE(seenSince("event:exportComplete").empty());
  EXPECT_EQ(seenSince("event:exportProgress").size(), heard);
}

// Stops the bridge for good, so it has to stay the last test of the suite; tests run in the order
// they are written.
TEST_F(BridgePageTest, TheExitPathEndsEveryBrowserProcessWithinItsBudget) {
  if (views_.empty()) {
    ASSERT_TRUE(Page());
  }
  // Guards the check at the end: without a browser process running on the suite's data folder now,
  // finding none later would prove nothing.
  ASSERT_FALSE(ProcessesWith(suite_->Path("appdata")).empty());
  const ULONGLONG begin = GetTickCount64();
  bridgetest::StopBridge();
  EXPECT_EQ(CBrowserProcessWnd::GetInstance()->m_hWnd, nullptr);
  const ULONGLONG took = GetTickCount64() - begin;
  // Adds 1000 ms and another 500 ms of slack to the manager's own budget for ending the processes.
  EXPECT_LE(took, 1000u + CChildProcessHostManager::kBudgetMs + 500u);
  EXPECT_TRUE(bridgetest::Pump([&] { return ProcessesWith(suite_->Path("appdata")).empty(); }, 5000));
  // Processes of that name may run for other reasons, so they are tolerated as long as none refers
  // to this suite's folder.
  EXPECT_TRUE(ProcessesWith("Tessara").empty() || ProcessesWith(suite_->Dir().Path()).empty());
}

}  // namespace
