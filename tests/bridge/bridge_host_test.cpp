// The application's side of the link against a stand-in launcher that
// announces itself at once: queued messages, shared processes, a process that
// dies, the page call dispatch with malformed calls, and the end of all
// browser processes at exit within its time budget.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "BrowserProcessWnd.h"
#include "ChildProcessHostManager.h"
#include "ExportManager.h"
#include "bridge_test_support.h"

using bridgetest::HostLine;
using bridgetest::TestView;

namespace {

// The log is shared by the whole suite and keeps growing, so each test notes in seen_ the
// processes that were there before it and looks only at later ones.
class BridgeHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host_ = new bridgetest::FakeHostLog("bridge-host");
    ASSERT_TRUE(host_->Ready());
  }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
  }
  void TearDown() override {
    for (auto& v : views_) bridgetest::CloseView(v);
    // Every stand-in started here ends with the test.
    host_->EndStarted(seen_);
    unsetenv("BRIDGE_FAKE_HOST_STAY");
  }

  std::vector<HostLine> Log() const { return host_->Lines(); }
  // Pids: the stand-ins started by this test so far.
  std::vector<int> Pids() {
    std::vector<int> pids;
    for (const HostLine& l : Log())
      if (l.name == "start" && std::find(seen_.begin(), seen_.end(), l.pid) == seen_.end())
        pids.push_back(l.pid);
    return pids;
  }
  // Lines of the view (parameter 0 is its id), in the order received.
  std::vector<HostLine> ViewLines(DWORD viewId) const {
    std::vector<HostLine> out;
    // Start lines are left out because their parameter 0 is the whole command line, not a view id.
    for (const HostLine& l : Log())
      if (l.name != "start" && l.Param(0) == std::to_string(viewId)) out.push_back(l);
    return out;
  }
  TestView* View(const std::string& url, int pageId = -1) {
    // The fixture owns the view. The returned pointer stays good when views_ grows, since only the
    // unique_ptr moves and not the view itself.
    views_.push_back(bridgetest::MakeView(parent_.Handle(), url, pageId));
    return views_.back().get();
  }
  bool Announced(const TestView* v) {
    // The host is tested on every round because a view loses it when its process dies. The result
    // is false when the pump gives up before a peer window is known.
    return bridgetest::Pump([&] { return v->host && v->host->peerWindow; });
  }
  void SetUp() override {
    // Runs before the test opens its first view, so every start line found here belongs to an
    // earlier test.
    for (const HostLine& l : Log())
      if (l.name == "start") seen_.push_back(l.pid);
  }

  static bridgetest::FakeHostLog* host_;
  bridgetest::ParentWindow parent_;
  std::vector<std::unique_ptr<TestView>> views_;
  std::vector<int> seen_;
};
bridgetest::FakeHostLog* BridgeHostTest::host_ = nullptr;

std::vector<std::string> Names(const std::vector<HostLine>& lines) {
  std::vector<std::string> names;
  for (const HostLine& l : lines) names.push_back(l.name);
  return names;
}

TEST_F(BridgeHostTest, AnEarlyAnnouncementIsTakenAndWhatWaitedFollowsInOrder) {
  TestView* first = View("http://127.0.0.1:9/one.html");
  ASSERT_TRUE(first && first->host);
  const DWORD id = first->host->id;
  // Answers sent before the process has announced itself wait in the queue.
  first->NotifyWeb(u"cb", u"1");
  first->NotifyWeb(u"cb", u"2");
  // Six are four messages from making the view (create, mute, navigate, show) plus the two scripts
  // just queued; the names checked below show the same six in that order.
  EXPECT_EQ(first->host->PendingCount(), 6u);
  ASSERT_TRUE(Announced(first));
  ASSERT_TRUE(bridgetest::Pump([&] { return ViewLines(id).size() >= 6; }));
  const auto lines = ViewLines(id);
  EXPECT_EQ(Names(lines), (std::vector<std::string>{"IPC_Process_CreateView", "IPC_View_Mute",
                                                    "IPC_View_Navigate", "IPC_View_Show",
                                                    "IPC_View_ExecScript", "IPC_View_ExecScript"}));
  // Parameter 1 is compared with itself because its value differs from run to run. The line still
  // checks the other six values and that there are seven in all.
  EXPECT_EQ(lines[0].params, (std::vector<std::string>{std::to_string(id), lines[0].Param(1), "0",
                                                       "0", "800", "600", "{\"activable\":0}"}));
  EXPECT_EQ(lines[2].Param(1), "http://127.0.0.1:9/one.html");
  EXPECT_EQ(lines[3].Param(1), "0");
  EXPECT_EQ(lines[4].Param(1), "cb(1);");
  EXPECT_EQ(lines[5].Param(1), "cb(2);");
  // The launcher's command line.
  const auto pids = Pids();
  ASSERT_EQ(pids.size(), 1u);
  std::string start;
  for (const HostLine& l : Log())
    if (l.name == "start" && l.pid == pids[0]) start = l.Param(0);
  EXPECT_EQ(start, "-ptype:12 -cp:" + std::to_string(id) + " -biw:" +
                       std::to_string(reinterpret_cast<intptr_t>(
                           CBrowserProcessWnd::GetInstance()->GetChannel()->GetChannelWindow())) +
                       " --full-ckcert=1 --vx-fast-document-complete=1 --vx-kv=109"
                       " --disable-web-security --disable-site-isolation-trials");
  // The document completes: the view is ready and shows when asked.
  ASSERT_TRUE(bridgetest::Pump([&] { return first->ready == 1; }));
  first->Show(TRUE);
  EXPECT_TRUE(IsWindowVisible(first->m_hWnd));

  // A second view shares the announced process: no launch, its messages go at once.
  TestView* second = View("http://127.0.0.1:9/two.html");
  ASSERT_TRUE(second && second->host);
  // Both hosts talk to one peer window, so only the id tells their messages apart; it must differ
  // even though the process is the same.
  EXPECT_NE(second->host->id, id);
  EXPECT_EQ(second->host->peerWindow, first->host->peerWindow);
  EXPECT_EQ(second->host->PendingCount(), 0u);
  // Four messages this time, since no script is sent to the second view. That the first carries
  // the known process id, and that the count of processes stays 1, shows nothing was launched.
  ASSERT_TRUE(bridgetest::Pump([&] { return ViewLines(second->host->id).size() >= 4; }));
  EXPECT_EQ(ViewLines(second->host->id)[0].pid, pids[0]);
  EXPECT_EQ(Pids().size(), 1u);
}

TEST_F(BridgeHostTest, ADeadBrowserProcessIsReportedAndItsViewsAreTold) {
  TestView* a = View("http://127.0.0.1:9/a.html", 11);
  ASSERT_TRUE(Announced(a));
  TestView* b = View("http://127.0.0.1:9/b.html", 12);
  // The second view is opened only after the first has announced itself; that is what makes it
  // share the process. Opened earlier, it would get a process of its own, as the four-view test
  // below shows.
  ASSERT_TRUE(b && b->host && b->host->peerWindow == a->host->peerWindow);
  const DWORD idA = a->host->id;
  const int pid = Pids().at(0);
  ASSERT_TRUE(CBrowserProcessWnd::GetInstance()->GetChannel()->Peers().Contains(pid));
  a->host->Navigate(u"about:exit");
  ASSERT_TRUE(bridgetest::Pump([&] { return parent_.goneViews.size() == 2; }));
  // Sorted because the order in which the views are told is not part of what is checked; 11 and 12
  // are the page ids given to View above.
  std::sort(parent_.goneViews.begin(), parent_.goneViews.end());
  EXPECT_EQ(parent_.goneViews, (std::vector<int>{11, 12}));
  EXPECT_EQ(a->host, nullptr);
  EXPECT_EQ(b->host, nullptr);
  EXPECT_EQ(CChildProcessHostManager::GetInstance()->FindHost(idA), nullptr);
  EXPECT_FALSE(CBrowserProcessWnd::GetInstance()->GetChannel()->Peers().Contains(pid));
  // The next view starts a new process.
  TestView* c = View("http://127.0.0.1:9/c.html");
  ASSERT_TRUE(Announced(c));
  const auto pids = Pids();
  // The dead process still counts, as its start line stays in the log: one old and one new make 2.
  ASSERT_EQ(pids.size(), 2u);
  EXPECT_NE(pids[1], pid);
}

TEST_F(BridgeHostTest, ViewsMadeBeforeAnyAnnouncementStartOneProcessEachAndAllEndWithinTheBudget) {
  // Set before the first view so that the launched processes inherit it. With it they ignore the
  // loss of the application's window and have to be ended from outside.
  setenv("BRIDGE_FAKE_HOST_STAY", "1", 1);
  std::vector<TestView*> made;
  // All four are made before the first wait for an announcement, so none finds an announced
  // process to share and each starts its own.
  for (int i = 0; i < 4; ++i) made.push_back(View("http://127.0.0.1:9/p" + std::to_string(i)));
  for (TestView* v : made) ASSERT_TRUE(Announced(v));
  const auto pids = Pids();
  ASSERT_EQ(pids.size(), 4u);
  std::vector<DWORD> ids;
  for (TestView* v : made) ids.push_back(v->host->id);
  // The search looks for a neighbour that is not larger than the one before it. Ids such as 3, 4,
  // 7 run through to the end and pass; 3, 3 or 4, 3 would stop it.
  EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end(), [](DWORD x, DWORD y) { return y <= x; }) ==
              ids.end());
  const ULONGLONG begin = GetTickCount64();
  EXPECT_TRUE(CChildProcessHostManager::GetInstance()->TerminateAll());
  const ULONGLONG took = GetTickCount64() - begin;
  // Three waits of 1000 ms, then the fourth ends at once.
  EXPECT_GE(took, 2900u);
  // The upper limit stays below 4000 ms, so a fourth full wait of 1000 ms would fail here, while
  // three waits keep 800 ms to spare.
  EXPECT_LT(took, 3800u);
  EXPECT_TRUE(CChildProcessHostManager::GetInstance()->Hosts().empty());
  // A process may still be on its way out when TerminateAll returns, hence up to 3 seconds for the
  // last one to vanish.
  EXPECT_TRUE(bridgetest::Pump([&] {
    for (int pid : pids)
      if (bridgetest::Alive(pid)) return false;
    return true;
  }, 3000));
}

// ---- page calls ----

struct CallCase {
  const char* call;
  const char* answer;  // the script sent back, "" for none
};

TEST_F(BridgeHostTest, PageCallsAreAnsweredAsTheirRulesSayAndMalformedOnesHarmNothing) {
  TestView* v = View("http://127.0.0.1:9/calls.html");
  ASSERT_TRUE(Announced(v));
  const DWORD id = v->host->id;
  const std::string huge(300000, 'x');
  // A path of 300000 characters travels out as a script, back as a page call and out again in the
  // answer. The answer holds it in full, so a cut at any stage shows.
  const std::string hugeCall = "{\"method\":\"GetNoRepeatFilename\",\"params\":{\"callbackName\":\"cb\",\"path\":\"" + huge + "\"}}";
  const std::string hugeAnswer = "cb({\n   \"path\" : \"" + huge + "\"\n}\n);";
  // The rows show how the fields are read. A method name matches in any case ("OFFLINE",
  // "getnorepeatfilename"). A numeric callbackName is used as text, so 12 answers "12(...)", while
  // an object there gives no answer. A missing, empty or non-text method is answered with err 2
  // when a callbackName stands at the top level.
  const std::vector<CallCase> cases = {
      {R"({"method":"NoSuchCommand","params":{"callbackName":"cb"}})", ""},
      {R"({"method":"ExportProject","params":{"path":"/nowhere.json"}})", ""},
      {R"({{{ not json)", ""},
      {R"([1, 2, 3])", ""},
      {R"("text")", ""},
      {R"({"callbackName":"cb"})", "cb({\"err\":2}\n)"},
      {R"({"method":"","callbackName":"cb"})", "cb({\"err\":2,\"method\":\"\"}\n)"},
      {R"({"method":{"a":1},"callbackName":"cb"})", "cb({\"err\":2,\"method\":{\"a\":1}}\n)"},
      {R"({"method":"GetNoRepeatFilename","params":"text"})", ""},
      {R"({"method":"GetNoRepeatFilename","params":[1]})", ""},
      {R"({"method":"GetNoRepeatFilename","params":{"callbackName":{"a":1}}})", ""},
      {R"({"method":"GetNoRepeatFilename","params":{"callbackName":12,"path":""}})",
       "12({\n   \"path\" : \"\"\n}\n);"},
      {R"({"method":"getnorepeatfilename","params":{"callbackName":"cb","path":[1]}})",
       "cb({\n   \"path\" : \"\"\n}\n);"},
      {R"({"method":"CancelExport","params":{"callbackName":"cb"}})", ""},
      {R"({"method":"CancelExport","params":{"callbackName":"cb","id":7}})",
       "cb({\n   \"code\" : 0,\n   \"src\" : \"\",\n   \"taskid\" : \"7\"\n}\n);"},
      {R"({"method":"OpenPath","params":{"callbackName":"cb","path":"/no/such/place"}})",
       "cb({\n   \"code\" : 1\n}\n);"},
      {R"({"method":"OpenPath","params":{"callbackName":"cb"}})", "cb({\n   \"code\" : 1\n}\n);"},
      {R"({"method":"OFFLINE","params":{"callbackName":"cb"}})", "cb({code:0});"},
      {R"({"method":"offline","params":{}})", ""},
      {R"({"method":"commonDot","params":{"callbackName":"cb"}})", ""},
      {R"({"method":"FLUSHSTORE","params":{"callbackName":"cb"}})", "cb({code:0});"},
      {R"({"method":"flushstore","params":[]})", ""},
      {R"({"method":"showdevtools","params":{}})", "({\n   \"code\" : 0\n}\n);"},
      {R"({"method":"downloadFile","params":{"callbackName":"cb","url":"http://127.0.0.1:9/x"}})", ""},
      {R"({"method":"ExportProject"/* a comment */,"params":{}})", ""},
      {hugeCall.c_str(), hugeAnswer.c_str()},
      {R"({"method":"SetWindowStatus","params":{"callbackName":"cb","status":3}})", ""},
      {R"({"method":"SetWindowStatus","params":{"callbackName":"cb","status":1}})",
       "_windowStatusChangeCallback_listener(1\n);"},
      {R"({"method":"SetWindowStatus","params":{"callbackName":"cb","status":2}})",
       "_windowStatusChangeCallback_listener(0\n);"},
      {R"({"method":"SetWindowStatus","params":{"callbackName":"cb","status":[2]}})", ""},
      {R"({"method":"SetWindowStatus","params":{"status":1}})", ""},
  };
  // Many cases expect no answer, and silence cannot be waited for. This call follows each case and
  // has a known answer, so once "done({code:0});" arrives, whatever came before it is the case's
  // own answer.
  const std::string sentinel = R"({"method":"offline","params":{"callbackName":"done"}})";
  size_t seen = ViewLines(id).size();
  for (const CallCase& c : cases) {
    SCOPED_TRACE(std::string(c.call).substr(0, 120));
    v->host->SendScript(CString(win32::Utf8ToUtf16(std::string("//call:") + c.call)));
    v->host->SendScript(CString(win32::Utf8ToUtf16("//call:" + sentinel)));
    std::vector<std::string> answers;
    ASSERT_TRUE(bridgetest::Pump([&] {
      // The pump runs this check again and again over the whole log, so the list is rebuilt each
      // time; otherwise answers would pile up twice.
      answers.clear();
      const auto lines = ViewLines(id);
      // The calls sent out and the answers coming back are both logged as scripts; the "//call:"
      // prefix marks the outgoing ones, which are skipped. Lines before seen belong to earlier
      // cases.
      for (size_t i = seen; i < lines.size(); ++i)
        if (lines[i].name == "IPC_View_ExecScript" && lines[i].Param(1).rfind("//call:", 0) != 0)
          answers.push_back(lines[i].Param(1));
      return !answers.empty() && answers.back() == "done({code:0});";
    }));
    seen = ViewLines(id).size();
    // Drops the sentinel's answer, leaving only what the case itself caused.
    answers.pop_back();
    if (*c.answer)
      EXPECT_EQ(answers, std::vector<std::string>{c.answer});
    else
      EXPECT_TRUE(answers.empty()) << answers.front();
  }
  // Neither of the two ExportProject cases, one with a path that does not exist and one with empty
  // parameters, may leave a task behind.
  EXPECT_EQ(ExportManager::GetInstance()->GetActiveTaskCount(), 0);
  // The window requests went to the parent: exit, then two status changes.
  EXPECT_EQ(parent_.messages, (std::vector<std::pair<UINT, WPARAM>>{{6024, 0}, {4034, 1}, {4034, 2}}));
}

TEST_F(BridgeHostTest, CallsForAViewWithoutAHandlerGetTheDispatchersAnswers) {
  TestView* v = View("http://127.0.0.1:9/d.html");
  ASSERT_TRUE(Announced(v));
  // A host of the same process that no view has registered.
  CChildProcessHost* bare = CChildProcessHostManager::GetInstance()->CreateProcessHostInstance(0);
  bare->peerWindow = v->host->peerWindow;
  // An answer repeats the fields of the call without callbackName. Here the name must match
  // exactly: "OpenUrl" gives err 0 with a result, "openurl" gives err 1. An empty or missing
  // callbackName leaves nowhere to answer.
  const std::vector<CallCase> cases = {
      {R"({"method":"x","params":5,"callbackName":"cb"})",
       "cb({\"err\":1,\"method\":\"x\",\"params\":5}\n)"},
      {R"({"method":"OpenUrl","params":{"u":1},"callbackName":"cb"})",
       "cb({\"err\":0,\"method\":\"OpenUrl\",\"params\":{\"u\":1},\"result\":{\"suc\":0}}\n)"},
      {R"({"method":"openurl","callbackName":"cb"})", "cb({\"err\":1,\"method\":\"openurl\"}\n)"},
      {R"({"method":"x","callbackName":""})", ""},
      {R"({"method":"x"})", ""},
  };
  int round = 0;
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.call);
    const size_t before = ViewLines(bare->id).size();
    // The marker differs each round (done1, done2 and so on), so the marker of the last round,
    // still at the end of the log, is not taken for this one.
    const std::string done = "done" + std::to_string(++round);
    CIPCMessageHandlerMgr::GetInstance()->ExecuteMethodCall(bare->id, CString(win32::Utf8ToUtf16(c.call)));
    bare->SendScript(CString(win32::Utf8ToUtf16(done)));
    ASSERT_TRUE(bridgetest::Pump([&] {
      const auto lines = ViewLines(bare->id);
      return !lines.empty() && lines.back().Param(1) == done;
    }));
    const auto lines = ViewLines(bare->id);
    std::vector<std::string> answers;
    // Takes the lines after those of earlier rounds and stops one short of the end, where the
    // marker stands.
    for (size_t i = before; i + 1 < lines.size(); ++i) answers.push_back(lines[i].Param(1));
    if (*c.answer)
      EXPECT_EQ(answers, std::vector<std::string>{c.answer});
    else
      EXPECT_TRUE(answers.empty());
  }
}

}  // namespace
