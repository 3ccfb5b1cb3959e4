// End to end over the real launcher, host and headless chromium: the example
// page, served from 127.0.0.1, exports a small project through the
// application with live progress (the real engine under the export manager),
// cancels a running export, and every process ends at the application's exit.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <httplib.h>
#include <sstream>
#include <thread>

#include "BrowserProcessWnd.h"
#include "ChildProcessHostManager.h"
#include "ExportManager.h"
#include "LocalSettingManager.h"
#include "PelmHost.h"
#include "bridge_test_support.h"
#include "media_test_support.h"
#include "temp_folder.h"

using bridgetest::TestView;

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Replace(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// Processes whose command line holds the text.
std::vector<int> ProcessesWith(const std::string& text) {
  std::vector<int> pids;
  DIR* d = opendir("/proc");
  if (!d) return pids;
  while (dirent* e = readdir(d)) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0 || pid == getpid()) continue;
    std::string cmd = ReadText("/proc/" + std::string(e->d_name) + "/cmdline");
    if (cmd.find(text) != std::string::npos && bridgetest::Alive(pid)) pids.push_back(pid);
  }
  closedir(d);
  return pids;
}

std::string Quoted(const std::string& s) {
  Json::Value v(s);
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v);
}

class BridgePageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempFolder;
    mediatest::UseInstallFolder(dir_->Path());
    LocalSettings s = LocalSettingManager::GetInstance()->GetSettings();
    s.CachePath = dir_->Wide("cache\\");
    s.GpuExport = 0;
    LocalSettingManager::GetInstance()->Save(s);
    // The browser's profile lies in the test's folder.
    setenv("XDG_CONFIG_HOME", (dir_->Path() + "/appdata").c_str(), 1);
    server_ = new httplib::Server;
    server_->set_mount_point("/", TYX_SOURCE_DIR "/examples/desktop");
    port_ = server_->bind_to_any_port("127.0.0.1");
    server_thread_ = new std::thread([] { server_->listen_after_bind(); });
    pelm_ = InitPelmUI();
    bridgetest::StartBridge();
    parent_ = new bridgetest::ParentWindow;
  }
  static void TearDownTestSuite() {
    for (auto& v : views_) bridgetest::CloseView(v);
    views_.clear();
    ExportManager::Uninit();
    bridgetest::StopBridge();
    for (int pid : ProcessesWith(dir_->Path())) kill(pid, SIGKILL);
    delete parent_;
    server_->stop();
    server_thread_->join();
    delete server_thread_;
    delete server_;
    delete dir_;
  }

  static std::string PageUrl() {
    return "http://127.0.0.1:" + std::to_string(port_) + "/bridge.html?report=1";
  }
  // Page: a view on the example page, loaded and ready.
  static TestView* Page() {
    views_.push_back(bridgetest::MakeView(parent_->Handle(), PageUrl()));
    TestView* v = views_.back().get();
    EXPECT_TRUE(v && v->host);
    if (!v || !v->host) return nullptr;
    EXPECT_TRUE(bridgetest::Pump([&] { return v->ready == 1; }, 60000));
    return v;
  }
  // Project: the fixture over a generated clip of `seconds`; its path.
  std::string Project(const std::string& name, int seconds, const std::string& output) {
    const std::string media = dir_->Path() + "/" + name + ".mp4";
    EXPECT_EQ(mediatest::Ffmpeg({"-f", "lavfi", "-i",
                                 "testsrc=size=320x180:rate=10:duration=" + std::to_string(seconds),
                                 "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", media}),
              0);
    std::string text = ReadText(std::string(TYX_FIXTURES_DIR) + "/desktop/export_project.json");
    Replace(text, "@OUTPUT@", output);
    Replace(text, "@MEDIA@", media);
    Replace(text, "@END_MS@", std::to_string(seconds * 1000));
    dir_->Write(name + ".json", text);
    return dir_->Path() + "/" + name + ".json";
  }
  static std::vector<Json::Value> Seen(const TestView* v, const std::string& kind) {
    std::vector<Json::Value> out;
    for (const Json::Value& p : v->pageLog)
      if (p["kind"].asString() == kind) out.push_back(p["data"]);
    return out;
  }

  static TempFolder* dir_;
  static httplib::Server* server_;
  static std::thread* server_thread_;
  static int port_;
  static bridgetest::ParentWindow* parent_;
  static bool pelm_;
  static std::vector<std::unique_ptr<TestView>> views_;
};
TempFolder* BridgePageTest::dir_ = nullptr;
httplib::Server* BridgePageTest::server_ = nullptr;
std::thread* BridgePageTest::server_thread_ = nullptr;
int BridgePageTest::port_ = 0;
bridgetest::ParentWindow* BridgePageTest::parent_ = nullptr;
bool BridgePageTest::pelm_ = false;
std::vector<std::unique_ptr<TestView>> BridgePageTest::views_;

TEST_F(BridgePageTest, ThePageExportsTheProjectWithLiveProgress) {
  TestView* page = Page();
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->host->launched);
  // The view's window carries its skinned layout.
  ASSERT_TRUE(pelm_);
  EXPECT_TRUE(page->HasLayout());
  const std::string output = dir_->Path() + "/small-export.mp4";
  const std::string project = Project("small", 3, output);
  page->host->SendScript(CString(win32::Utf8ToUtf16("startExport(" + Quoted(project) + ", " +
                                                    Quoted(output) + ");")));
  ASSERT_TRUE(bridgetest::Pump([&] { return !Seen(page, "event:exportComplete").empty(); }, 90000));
  bridgetest::Pump([] { return false; }, 300);

  const auto answers = Seen(page, "answer:ExportProject");
  ASSERT_EQ(answers.size(), 1u);
  const std::string task = answers[0]["taskid"].asString();
  EXPECT_EQ(answers[0]["code"].asInt(), 0);
  EXPECT_EQ(answers[0]["src"].asString(), "");
  EXPECT_NE(task, "0");
  const auto progress = Seen(page, "event:exportProgress");
  ASSERT_FALSE(progress.empty());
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
  TestView* page = views_.empty() ? Page() : views_.front().get();
  ASSERT_TRUE(page);
  const size_t before = page->pageLog.size();
  const std::string output = dir_->Path() + "/long-export.mp4";
  const std::string project = Project("long", 60, output);
  page->host->SendScript(CString(win32::Utf8ToUtf16("startExport(" + Quoted(project) + ", " +
                                                    Quoted(output) + ");")));
  auto seenSince = [&](const std::string& kind) {
    std::vector<Json::Value> out;
    for (size_t i = before; i < page->pageLog.size(); ++i)
      if (page->pageLog[i]["kind"].asString() == kind) out.push_back(page->pageLog[i]["data"]);
    return out;
  };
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
  EXPECT_TRUE(bridgetest::Pump([&] { return ProcessesWith(project).empty(); }, 5000));
  EXPECT_EQ(ExportManager::GetInstance()->GetActiveTaskCount(), 0);
  // No report follows a cancelled export.
  const size_t heard = seenSince("event:exportProgress").size();
  bridgetest::Pump([] { return false; }, 1500);
  EXPECT_TRUE(seenSince("event:exportComplete").empty());
  EXPECT_EQ(seenSince("event:exportProgress").size(), heard);
}

TEST_F(BridgePageTest, TheExitPathEndsEveryBrowserProcessWithinItsBudget) {
  if (views_.empty()) {
    ASSERT_TRUE(Page());
  }
  ASSERT_FALSE(ProcessesWith(dir_->Path() + "/appdata").empty());
  const ULONGLONG begin = GetTickCount64();
  bridgetest::StopBridge();
  EXPECT_EQ(CBrowserProcessWnd::GetInstance()->m_hWnd, nullptr);
  const ULONGLONG took = GetTickCount64() - begin;
  EXPECT_LE(took, 1000u + CChildProcessHostManager::kBudgetMs + 500u);
  EXPECT_TRUE(bridgetest::Pump([&] { return ProcessesWith(dir_->Path() + "/appdata").empty(); }, 5000));
  EXPECT_TRUE(ProcessesWith("Tessara").empty() || ProcessesWith(dir_->Path()).empty());
}

}  // namespace
