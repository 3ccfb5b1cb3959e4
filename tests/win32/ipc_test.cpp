// Messages between processes of one session (the helper program is the peer).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "ipc_session.h"
#include "test_session.h"
#include "win32.h"
#include "win32_peer_protocol.h"

namespace {

using namespace peerproto;
using ipctest::PumpUntil;

// LocalProc fills this in and the tests read it after pumping, since answers come back as separate
// messages rather than as return values. One copy serves the whole program, so a test that waits
// on a flag which an earlier test may have set clears it first.
struct Local {
  WPARAM reportCount = 0;
  // Starts at -1 so that an expected 0 can only come from a real report.
  LPARAM reportOutOfOrder = -1;
  bool reported = false;
  bool goAnswered = false;
  WPARAM goOk = 0;
  LPARAM goResult = 0;
  DWORD goSender = 0;
};
Local g_local;

// Answers the peer's messages while this thread pumps or waits inside a send of its own. The two
// answer messages are only stored; kPing, kPong and kAdd return values that the sender checks.
LRESULT LocalProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kReportAnswer:
      g_local.reportCount = wp;
      g_local.reportOutOfOrder = lp;
      g_local.reported = true;
      return 0;
    case kGoAnswer:
      g_local.goAnswered = true;
      // The call takes no argument and concerns the message being handled, so the id has to be
      // taken here and not later in the test.
      g_local.goSender = win32::MessageSenderProcessId();
      g_local.goOk = wp;
      g_local.goResult = lp;
      return 0;
    case kPing:
      // wp carries the window that the nested kPong goes back to.
      return AnswerPing(wp);
    case kPong:
      return 100;
    case kAdd:
      return static_cast<LRESULT>(wp) + lp;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

// The static initializer registers the class and creates the window on the first call, and later
// calls return the same handle. The window belongs to the thread that called first, so that thread
// has to do the pumping. HWND_MESSAGE makes it a message-only window, which is never shown.
HWND LocalWindow() {
  static HWND h = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = LocalProc;
    wc.lpszClassName = u"W32TestLocal";
    RegisterClassExW(&wc);
    HWND w = CreateWindowExW(0, u"W32TestLocal", u"", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr,
                             nullptr);
    // What the helper sends back.
    for (UINT m : {kReportAnswer, kGoAnswer, kPing, kPong, kAdd})
      ChangeWindowMessageFilterEx(w, m, MSGFLT_ALLOW, nullptr);
    return w;
  }();
  return h;
}

TEST(Ipc, SendPostAndDirectoryAcrossProcesses) {
  w32test::Peer peer;
  HWND remote = w32test::StartServing(peer, "serve", "W32PeerServe");
  ASSERT_NE(remote, nullptr);
  // A handle below 2^31 keeps its value when it is cut to 32 bits and widened again, signed or
  // unsigned.
  EXPECT_LT(reinterpret_cast<uintptr_t>(remote), uintptr_t(1) << 31);
  EXPECT_TRUE(IsWindow(remote));
  EXPECT_EQ(FindWindowW(u"W32PeerServe", nullptr), remote);
  // Class names match without regard to case. The title given here, "peer", is also why the title
  // length below is 4.
  EXPECT_EQ(FindWindowW(u"w32peerserve", u"peer"), remote);
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(remote, &pid), 0u);
  EXPECT_EQ(pid, peer.pi.dwProcessId);
  char16_t title[16];
  EXPECT_EQ(GetWindowTextW(remote, title, 16), 4);

  EXPECT_EQ(SendMessageW(remote, kAdd, 40, 2), 42);
  // The receiver knows the sending process from the socket.
  EXPECT_EQ(SendMessageW(remote, kSender, 0, 0), static_cast<LRESULT>(GetCurrentProcessId()));

  // Posted messages arrive in order.
  HWND local = LocalWindow();
  // The peer counts these and checks their sequence numbers. kReport is posted behind them on the
  // same path, so its answer covers all 2000, and it carries our window because a posted message
  // has no return value.
  for (WPARAM i = 0; i < 2000; ++i) ASSERT_TRUE(PostMessageW(remote, kSeq, i, 0));
  PostMessageW(remote, kReport, reinterpret_cast<WPARAM>(local), 0);
  ASSERT_TRUE(PumpUntil([] { return g_local.reported; }));
  EXPECT_EQ(g_local.reportCount, 2000u);
  EXPECT_EQ(g_local.reportOutOfOrder, 0);

  // WM_CLOSE destroys the window and ends the peer's loop.
  PostMessageW(remote, WM_CLOSE, 0, 0);
  // Waiting for the exit first makes the checks below run against a process that is certainly
  // gone.
  EXPECT_EQ(peer.Wait(), 0u);
  EXPECT_FALSE(IsWindow(remote));
  EXPECT_FALSE(PostMessageW(remote, kAdd, 0, 0));
  // A living peer would return 2 here, so 0 shows that nobody handled the message.
  EXPECT_EQ(SendMessageW(remote, kAdd, 1, 1), 0);
}

// The peer has its window but does not yet read its posted messages, so a sent message has to be
// handled ahead of posts that arrived earlier.
TEST(Ipc, SentMessageOvertakesPostedOnesInPeer) {
  w32test::Peer peer;
  HWND remote = w32test::StartServing(peer, "overtake", "W32PeerOvertake");
  ASSERT_NE(remote, nullptr);
  for (WPARAM i = 0; i < 5; ++i) PostMessageW(remote, kSeq, i, 0);
  // Without this pause a count of 0 could merely mean that the posts had not arrived yet.
  Sleep(50);  // the posts are queued at the peer, which does not read them yet
  EXPECT_EQ(SendMessageW(remote, kCountSeq, 0, 0), 0);
  // The peer's loop now runs: the posts follow, in order.
  g_local.reported = false;
  // The flag was cleared before this post; a value left by an earlier test would end the wait at
  // once, with old counts.
  PostMessageW(remote, kReport, reinterpret_cast<WPARAM>(LocalWindow()), 0);
  ASSERT_TRUE(PumpUntil([] { return g_local.reported; }));
  EXPECT_EQ(g_local.reportCount, 5u);
  EXPECT_EQ(g_local.reportOutOfOrder, 0);
}

// Both sides wait in a send at the same time, which only works if a waiting thread goes on
// handling messages sent to it.
TEST(Ipc, ProcessesSendingToEachOtherAtOnceFinish) {
  w32test::Peer peer;
  HWND remote = w32test::StartServing(peer, "serve", "W32PeerCross");
  ASSERT_NE(remote, nullptr);
  HWND local = LocalWindow();
  g_local.goAnswered = false;
  // The peer sends kPing to us while we send kPing to it; each handler sends
  // kPong back before answering.
  PostMessageW(remote, kGo, reinterpret_cast<WPARAM>(local), 0);
  DWORD_PTR r = 0;
  // The limit of 5 s turns a deadlock into a failed test instead of a hang. SMTO_NORMAL lets this
  // thread serve the peer's sends while it waits.
  ASSERT_TRUE(SendMessageTimeoutW(remote, kPing, reinterpret_cast<WPARAM>(local), 0, SMTO_NORMAL,
                                  5000, &r));
  // LocalProc answers the nested kPong with 100, and the ping is expected to return one more. The
  // peer's own ping to us must give the same 101.
  EXPECT_EQ(r, 101u);
  ASSERT_TRUE(PumpUntil([] { return g_local.goAnswered; }));
  EXPECT_EQ(g_local.goOk, 1u);
  EXPECT_EQ(g_local.goResult, 101);
  EXPECT_EQ(g_local.goSender, peer.pi.dwProcessId);  // a posted message knows its sender too
}

// The peer answers with a hash of the bytes it received, so equal hashes mean that the whole block
// crossed the process boundary. A tag other than 2024 is answered with -1.
TEST(Ipc, CopyDataPayloadIsCopied) {
  w32test::Peer peer;
  HWND remote = w32test::StartServing(peer, "serve", "W32PeerCopy");
  ASSERT_NE(remote, nullptr);
  struct Case {
    std::u16string text;
    ULONG_PTR tag;
  } cases[] = {
      {u"/enablef12 -debug", 2024}, {u"", 2024}, {std::u16string(100000, u'x'), 2024}, {u"x", 7}};
  for (const auto& c : cases) {
    // cbData counts bytes, including the terminator: 100000 characters make (100000 + 1) * 2 =
    // 200002 bytes.
    COPYDATASTRUCT cds{c.tag, static_cast<DWORD>((c.text.size() + 1) * 2),
                       const_cast<char16_t*>(c.text.c_str())};
    DWORD_PTR r = 0;
    ASSERT_TRUE(SendMessageTimeoutW(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                                    SMTO_ABORTIFHUNG, 3000, &r));
    LRESULT want = c.tag == 2024 ? Fnv(c.text.c_str(), cds.cbData) : -1;
    EXPECT_EQ(static_cast<LRESULT>(r), want) << c.text.size();
  }
  // A block with no data and a null pointer is still a valid message, and differs from a text that
  // has only a terminator.
  COPYDATASTRUCT none{2024, 0, nullptr};
  DWORD_PTR r = 0;
  EXPECT_TRUE(
      SendMessageTimeoutW(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&none), 0, 3000, &r));
  EXPECT_EQ(static_cast<LRESULT>(r), Fnv(nullptr, 0));
  // WM_COPYDATA carries a pointer that is good only during the call, so posting it is refused with
  // its own error code.
  EXPECT_FALSE(PostMessageW(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&none)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
}

// Two processes can only talk through registered messages if the same name gives both the same
// number, whichever of them registers it first.
TEST(Ipc, RegisteredNumbersEqualInTwoProcesses) {
  const char* names[] = {"WM_SELVANE_IPC_MESSAGE_START", "WM_SELVANE_IPC_MESSAGE_CLOSE",
                         "w32t other"};
  // The peer registers first for one name, we do for the others.
  std::string theirs = w32test::Run({"atom", "WM_SELVANE_IPC_MESSAGE_CLOSE"});
  for (const char* n : names) {
    UINT mine = RegisterWindowMessageW(CString(n));
    // The helper prints the number and a newline, hence the added "\n".
    EXPECT_EQ(w32test::Run({"atom", n}), std::to_string(mine) + "\n") << n;
  }
  // The lower-case spelling must give the number that the peer got for the upper-case one.
  EXPECT_EQ(theirs, std::to_string(RegisterWindowMessageW(u"wm_selvane_ipc_message_close")) + "\n");
}

// The peer stays alive but never handles anything, so only the time limit or the hung check can
// end a send.
TEST(Ipc, PeerThatNeverReadsCannotBlockATimedSend) {
  w32test::Peer peer;
  HWND remote = w32test::StartServing(peer, "stuck", "W32PeerStuck");
  ASSERT_NE(remote, nullptr);
  ULONGLONG t0 = GetTickCount64();
  DWORD_PTR r = 0;
  EXPECT_EQ(SendMessageTimeoutW(remote, kAdd, 1, 1, SMTO_ABORTIFHUNG, 150, &r), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  // The bound is far above the 150 ms limit to allow for a busy machine.
  EXPECT_LT(GetTickCount64() - t0, 2000u);
  // Once the peer has not looked at its queue for 5 s it counts as hung.
  Sleep(5200);
  t0 = GetTickCount64();
  // The limit is now 3000 ms, yet the send must return within 1000 ms: SMTO_ABORTIFHUNG gives up
  // early on a hung receiver.
  EXPECT_EQ(SendMessageTimeoutW(remote, kAdd, 1, 1, SMTO_ABORTIFHUNG, 3000, &r), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_LT(GetTickCount64() - t0, 1000u);
  // Posting never blocks either.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(PostMessageW(remote, kSeq, i, 0));
}

// kDie ends the peer inside its handler, with exit code 3. SendMessageW has no time limit, so it
// can only return by noticing the death, and then gives 0.
TEST(Ipc, PeerDyingInTheMiddleOfASendReleasesTheSender) {
  w32test::Peer peer;
  HWND remote = w32test::StartServing(peer, "serve", "W32PeerDie");
  ASSERT_NE(remote, nullptr);
  ULONGLONG t0 = GetTickCount64();
  EXPECT_EQ(SendMessageW(remote, kDie, 0, 0), 0);
  EXPECT_LT(GetTickCount64() - t0, 3000u);
  EXPECT_EQ(peer.Wait(), 3u);
  EXPECT_FALSE(IsWindow(remote));
  DWORD_PTR r = 0;
  EXPECT_EQ(SendMessageTimeoutW(remote, kAdd, 0, 0, 0, 100, &r), 0);
  // With the process gone the error names the window, not the timeout, although a limit of 100 ms
  // was given.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(Ipc, CrashedPeerLeavesNothingThatBreaksTheNextStart) {
  w32test::Peer peer;
  HWND remote = w32test::StartServing(peer, "crash", "W32PeerCrash");
  ASSERT_NE(remote, nullptr);
  // This line comes once the peer has made its named objects, so the checks below really meet
  // leftovers.
  EXPECT_EQ(peer.ReadLine(), "objects 1 1");
  peer.Wait();
  // Its window, socket, mapping and mutex records remain on disk but count as dead.
  EXPECT_FALSE(IsWindow(remote));
  EXPECT_EQ(FindWindowW(u"W32PeerCrash", nullptr), nullptr);
  EXPECT_EQ(GetWindowThreadProcessId(remote, nullptr), 0u);
  EXPECT_FALSE(PostMessageW(remote, kAdd, 0, 0));
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"W32CrashMap"), nullptr);
  HANDLE m =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, u"W32CrashMap");
  ASSERT_NE(m, nullptr);
  // 0 rather than ERROR_ALREADY_EXISTS shows that a new mapping was made and the dead peer's one
  // was not reopened.
  EXPECT_EQ(GetLastError(), 0u);
  CloseHandle(m);
  HANDLE x = CreateMutexW(nullptr, TRUE, u"crash-mutex");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  CloseHandle(x);
  // A new peer with the same class starts cleanly.
  w32test::Peer next;
  HWND again = w32test::StartServing(next, "serve", "W32PeerCrash");
  ASSERT_NE(again, nullptr);
  // The dead peer's window had the same class name, so the lookup has to skip its record and find
  // the new one.
  EXPECT_EQ(FindWindowW(u"W32PeerCrash", nullptr), again);
  EXPECT_EQ(SendMessageW(again, kAdd, 2, 2), 4);
}

// The peer prints "tid " and its thread id, which is enough to post to it without a window. It
// then prints the number and wParam of the message it got.
TEST(Ipc, ThreadMessageToAnotherProcess) {
  w32test::Peer peer;
  ASSERT_TRUE(w32test::Start(peer, {"thread-queue"}));
  std::string line = peer.ReadLine();
  ASSERT_EQ(line.compare(0, 4, "tid "), 0);
  DWORD tid = static_cast<DWORD>(std::stoul(line.substr(4)));
  EXPECT_TRUE(PostThreadMessageW(tid, WM_USER + 9, 99, 0));
  EXPECT_EQ(peer.ReadLine(), "got " + std::to_string(WM_USER + 9) + " 99");
}

}  // namespace

namespace {

TEST(Ipc, BlocksLeftByADeadProcessAreSweptAway) {
  w32test::Peer peer;
  HWND remote = w32test::StartServing(peer, "crash", "W32PeerSweep");
  ASSERT_NE(remote, nullptr);
  ASSERT_EQ(peer.ReadLine(), "objects 1 1");
  // The sweep removes only what dead processes left, so the peer must have ended first.
  peer.Wait();
  // The name is joined on without a separator, so it has to begin with a slash itself.
  const std::string left = "/dev/shm" + win32::SharedMemoryName(u"W32CrashMap");
  EXPECT_EQ(access(left.c_str(), F_OK), 0);
  // A held block survives the sweep; the dead peer's one does not.
  HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, u"W32Held");
  ASSERT_NE(m, nullptr);
  win32::SweepDeadObjects();
  EXPECT_NE(access(left.c_str(), F_OK), 0);
  EXPECT_EQ(access(("/dev/shm" + win32::SharedMemoryName(u"W32Held")).c_str(), F_OK), 0);
  CloseHandle(m);
  // Closing the last handle removes the block at once, without a sweep.
  EXPECT_NE(access(("/dev/shm" + win32::SharedMemoryName(u"W32Held")).c_str(), F_OK), 0);
}

}  // namespace

namespace {

// Three peers each send to our window while we send to all of them in turn. Our handle goes to
// them as decimal text on the command line.
TEST(Ipc, SeveralProcessesSendingToEachOtherAtOnce) {
  HWND local = LocalWindow();
  const std::string target = std::to_string(reinterpret_cast<uintptr_t>(local));
  constexpr int kPeers = 3;
  w32test::Peer peers[kPeers];
  HWND remote[kPeers];
  for (int i = 0; i < kPeers; ++i) {
    ASSERT_TRUE(
        w32test::Start(peers[i], {"hammer", "W32PeerHammer" + std::to_string(i), target, "300"}));
  }
  // All peers are started before any "ready" line is read, so their sending phases overlap.
  for (int i = 0; i < kPeers; ++i) {
    std::string line = peers[i].ReadLine();
    ASSERT_EQ(line.compare(0, 6, "ready "), 0);
    remote[i] = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoul(line.substr(6))));
  }
  // Our sends cross theirs; each side handles the other's while it waits.
  int bad = 0;
  // 300 rounds over 3 peers make 900 sends, and round j must return j + 2. Failures are counted
  // instead of asserted, so that this thread goes on serving the other peers after one of them.
  for (int j = 0; j < 300; ++j) {
    for (int i = 0; i < kPeers; ++i) {
      DWORD_PTR r = 0;
      if (!SendMessageTimeoutW(remote[i], kAdd, static_cast<WPARAM>(j), 2, SMTO_NORMAL, 10000,
                               &r) ||
          r != static_cast<DWORD_PTR>(j + 2)) {
        ++bad;
      }
    }
  }
  EXPECT_EQ(bad, 0);
  for (int i = 0; i < kPeers; ++i) {
    // Serve the peer until it has finished its own sends.
    std::string line;
    // An empty line means nothing has been printed yet. The read is kept short because the peer
    // may be waiting for our window to answer, which needs the pump.
    ASSERT_TRUE(PumpUntil([&] {
      line = peers[i].ReadLine(1);
      return !line.empty();
    }));
    EXPECT_EQ(line, "done 0");
    // The window is closed only after "done", when the peer has no sends of its own left.
    PostMessageW(remote[i], WM_CLOSE, 0, 0);
    EXPECT_EQ(peers[i].Wait(), 0u);
  }
}

}  // namespace
