// The thread bases and the process monitor.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "PostBox.h"
#include "ProcessMonitor.h"
#include "ipc_session.h"

namespace {

struct Exit {
  HANDLE process;
  DWORD id;
};

// Keeps each report in plain vectors without a lock. That works because the handlers run on the
// owner's thread, which OnProcessExit checks, and the tests read the vectors from that same
// thread, so a test sees a report once it has pumped messages.
class RecordingMonitor : public CProcessMonitor {
 public:
  RecordingMonitor() : CProcessMonitor(u"__MsgWnd__") {}
  void OnProcessStart(const PROCESS_INFORMATION* info, DWORD id) override {
    starts.push_back({info->dwProcessId, id});
  }
  void OnProcessExit(HANDLE process, DWORD id) override {
    exits.push_back({process, id});
    EXPECT_EQ(GetCurrentThreadId(), OwnerThreadId());
  }
  std::vector<std::pair<DWORD, DWORD>> starts;
  std::vector<Exit> exits;
};

class Monitor : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(monitor.Start()); }
  void TearDown() override { EXPECT_TRUE(monitor.WaitForExit(5000, false)); }
  // Watch: tells the monitor's worker about the process.
  void Watch(HANDLE process, DWORD id) {
    // Posted, not sent: Watch returns before the worker has seen the handle, so tests have to pump
    // until the report comes. The worker gets the bare handle value, which must stay open while it
    // is watched.
    ASSERT_TRUE(PostMessageW(monitor.GetHwnd(), CProcessMonitor::kProcessStart,
                             reinterpret_cast<WPARAM>(process), id));
  }
  RecordingMonitor monitor;
};

TEST_F(Monitor, SeesAChildExit) {
  ipctest::Peer child;
  ASSERT_TRUE(ipctest::Start(child, {"exit", "7", "150"}));
  Watch(child.pi.hProcess, 101);
  ASSERT_TRUE(ipctest::PumpUntil([&] { return !monitor.exits.empty(); }));
  EXPECT_EQ(monitor.exits[0].process, child.pi.hProcess);
  EXPECT_EQ(monitor.exits[0].id, 101u);
  // A running process would give STILL_ACTIVE here, so 7 shows that the report came after the real
  // end of the process.
  EXPECT_EQ(child.Wait(0), 7u);
}

TEST_F(Monitor, ProcessThatEndedBeforeItsAnnouncementIsReported) {
  ipctest::Peer child;
  ASSERT_TRUE(ipctest::Start(child, {"exit", "0", "0"}));
  ASSERT_EQ(child.Wait(), 0u);
  Watch(child.pi.hProcess, 5);
  ASSERT_TRUE(ipctest::PumpUntil([&] { return !monitor.exits.empty(); }));
  EXPECT_EQ(monitor.exits[0].id, 5u);
}

TEST_F(Monitor, ProcessAnnouncedTwiceIsReportedOnce) {
  ipctest::Peer child;
  ASSERT_TRUE(ipctest::Start(child, {"exit", "0", "200"}));
  Watch(child.pi.hProcess, 1);
  Watch(child.pi.hProcess, 2);
  Watch(nullptr, 3);  // a failed launch is not watched
  ASSERT_TRUE(ipctest::PumpUntil([&] { return !monitor.exits.empty(); }));
  // The condition is never true, so this pumps for the full 300 ms and gives a second report the
  // time to show up.
  ipctest::PumpUntil([] { return false; }, 300);
  ASSERT_EQ(monitor.exits.size(), 1u);
  // The first announcement keeps its id: the second one, with id 2, neither adds an entry nor
  // replaces it.
  EXPECT_EQ(monitor.exits[0].id, 1u);
}

TEST_F(Monitor, RemovedProcessIsNoLongerReported) {
  ipctest::Peer gone, other;
  ASSERT_TRUE(ipctest::Start(gone, {"exit", "0", "100"}));
  ASSERT_TRUE(ipctest::Start(other, {"exit", "0", "300"}));
  Watch(gone.pi.hProcess, 1);
  Watch(other.pi.hProcess, 2);
  // One thread's posts to one window keep their order, so the removal is handled after both
  // announcements. It has to arrive before the process ends, or the exit would be reported first.
  ASSERT_TRUE(PostMessageW(monitor.GetHwnd(), CProcessMonitor::kProcessExit,
                           reinterpret_cast<WPARAM>(gone.pi.hProcess), 0));
  // 2025 for a handle that is not listed changes nothing.
  ASSERT_TRUE(PostMessageW(monitor.GetHwnd(), CProcessMonitor::kProcessExit,
                           reinterpret_cast<WPARAM>(uintptr_t(0x7777)), 0));
  ASSERT_TRUE(ipctest::PumpUntil([&] { return !monitor.exits.empty(); }));
  ipctest::PumpUntil([] { return false; }, 200);
  ASSERT_EQ(monitor.exits.size(), 1u);
  EXPECT_EQ(monitor.exits[0].id, 2u);
  // Shows that the removed process did end, so the missing report is due to its removal and not to
  // a process still running.
  EXPECT_EQ(gone.Wait(0), 0u);
}

TEST_F(Monitor, WatchesAtMostOneWaitOfHandles) {
  // Any waitable handle stands in for a process here.
  std::vector<HANDLE> events;
  // The bound is inclusive, so one handle more than the limit is announced: with a limit of 4 the
  // ids would be 0 to 4, and 4 the one refused.
  for (size_t i = 0; i <= CProcessMonitor::kMaxWatched; ++i) {
    events.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Watch(events.back(), static_cast<DWORD>(i));
  }
  SetEvent(events.back());  // the one too many was not listed
  ipctest::PumpUntil([&] { return !monitor.exits.empty(); }, 200);
  EXPECT_TRUE(monitor.exits.empty());
  SetEvent(events[3]);
  ASSERT_TRUE(ipctest::PumpUntil([&] { return !monitor.exits.empty(); }));
  EXPECT_EQ(monitor.exits[0].id, 3u);
  for (HANDLE e : events) CloseHandle(e);
}

TEST_F(Monitor, StartReportReachesTheOwnerThread) {
  // The same message number means two things: the worker window takes a process handle in wParam,
  // while the notify window takes a posted record, hence postbox::Post here and PostMessageW in
  // Watch. In the record 4242 is dwProcessId; 102 travels beside it as the id.
  ASSERT_TRUE(postbox::Post(monitor.NotifyWindow(), CProcessMonitor::kProcessStart,
                            std::make_unique<PROCESS_INFORMATION>(
                                PROCESS_INFORMATION{nullptr, nullptr, 4242, 0}),
                            102));
  ASSERT_TRUE(ipctest::PumpUntil([&] { return !monitor.starts.empty(); }));
  EXPECT_EQ(monitor.starts[0], (std::pair<DWORD, DWORD>{4242, 102}));
}

TEST(MonitorFromOutside, AnnouncementsOfAnotherProcessNeverArrive) {
  ipctest::Peer peer;
  ASSERT_TRUE(ipctest::Start(peer, {"monitor"}));
  const std::vector<std::string> w = ipctest::Words(peer.ReadLine());
  ASSERT_EQ(w.size(), 3u);
  ASSERT_EQ(w[0], "ready");
  const HWND worker = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoul(w[1])));
  const HWND notify = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoul(w[2])));
  // A start report whose wParam is freed as a record, a handle to wait on,
  // a handle to drop, an event to set, and a close: all with values of nobody's.
  struct Case {
    HWND to;
    UINT msg;
  } cases[] = {{notify, CProcessMonitor::kProcessStart},
               {worker, CProcessMonitor::kProcessStart},
               {worker, CProcessMonitor::kProcessExit},
               {worker, CProcessMonitor::kSignalEvent},
               {notify, WM_CLOSE},
               {worker, WM_CLOSE}};
  for (const Case& c : cases) EXPECT_TRUE(PostMessageW(c.to, c.msg, 0x1234, 7)) << c.msg;
  Sleep(300);
  EXPECT_EQ(peer.Wait(0), static_cast<DWORD>(STILL_ACTIVE));
  // Both windows still answer (a registered message passes the filter).
  const UINT ping = RegisterWindowMessageW(u"IpcTest.Ping");
  for (HWND h : {worker, notify}) {
    DWORD_PTR r = 0;
    EXPECT_NE(SendMessageTimeoutW(h, ping, 0, 0, SMTO_NORMAL, 3000, &r), 0);
  }
}

// A worker that takes a while to wind down.
class SlowThread : public CBaseWinThread {
 public:
  SlowThread() : CBaseWinThread(u"__MsgWnd__") {}
  // Longer than the 20 ms and 150 ms limits used below, and far shorter than 5000 ms, so each test
  // knows on which side of its limit the worker falls.
  void OnExitThread() override { Sleep(300); }
  void OnStopped(bool result) override { stopped = result ? 1 : 0; }
  // Stays -1 until OnStopped is called, then holds its result as 0 or 1.
  int stopped = -1;
};

TEST(BaseWinThread, WaitForExitEndsTheWorker) {
  SlowThread t;
  ASSERT_TRUE(t.Start());
  EXPECT_TRUE(t.IsRunning());
  EXPECT_NE(t.WorkerThreadId(), 0u);
  EXPECT_NE(t.NotifyWindow(), nullptr);
  EXPECT_NE(t.GetHwnd(), nullptr);
  EXPECT_TRUE(t.WaitForExit(5000, true));
  EXPECT_EQ(t.stopped, 1);
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(t.NotifyWindow(), nullptr);
  EXPECT_EQ(t.GetHwnd(), nullptr);
  EXPECT_FALSE(t.WaitForExit(100, false));  // nothing left to wait for
}

int g_ticks = 0;
void Tick(HWND, UINT, UINT_PTR, DWORD) { ++g_ticks; }

TEST(BaseWinThread, EachMessageRestartsAPumpingWait) {
  SlowThread t;
  ASSERT_TRUE(t.Start());
  g_ticks = 0;
  // A timer without a window posts to this thread's queue, and Tick runs when that message is
  // dispatched, so the ticks count pumped messages.
  const UINT_PTR timer = SetTimer(nullptr, 0, 40, &Tick);
  // The worker needs 300 ms to end; messages every 40 ms keep the 150 ms wait going.
  EXPECT_TRUE(t.WaitForExit(150, true));
  KillTimer(nullptr, timer);
  // The fourth tick comes at about 160 ms, past the 150 ms limit, so more than three ticks show
  // that the wait was extended.
  EXPECT_GT(g_ticks, 3);
}

TEST(BaseWinThread, PumpingWaitEndsAtQuitAndConsumesIt) {
  SlowThread t;
  ASSERT_TRUE(t.Start());
  PostQuitMessage(0);
  EXPECT_FALSE(t.WaitForExit(5000, true));
  EXPECT_EQ(t.stopped, 0);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  while (t.IsRunning()) Sleep(10);  // the worker still uses the object
  Sleep(20);
}

TEST(BaseWinThread, WaitWithoutPumpTimesOutOnASlowWorker) {
  SlowThread t;
  ASSERT_TRUE(t.Start());
  EXPECT_FALSE(t.WaitForExit(20, false));
  while (t.IsRunning()) Sleep(10);
  Sleep(20);
}

}  // namespace
