// The channel between two processes (the helper program is the other side).
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "IPCChannel.h"
#include "PostBox.h"
#include "IPCMessages.h"
#include "ipc_session.h"

namespace {

// Start is given this number in every test here, and OwnerProc treats nothing else as a delivery,
// so the two must stay the same.
constexpr UINT kOwnerMessage = 0x1400;

// Plain copies of a delivered message, because the message itself is freed when OwnerProc returns.
struct Received {
  std::u16string name;
  std::vector<std::u16string> params;
};
// Outlives a single test, so a test that counts deliveries must begin with it empty. It grows only
// while the window's thread dispatches messages.
std::vector<Received> g_received;

LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kOwnerMessage) return DefWindowProcW(hwnd, msg, wp, lp);
  // Take hands over ownership, so the message is freed at the end of this call. A null result
  // records nothing.
  std::unique_ptr<CParasHelper> m = postbox::Take<CParasHelper>(hwnd, msg, wp);
  if (!m) return 0;
  Received r{m->m_name.Str(), {}};
  for (int i = 0; i < m->GetParamCount(); ++i) r.params.push_back(m->GetParam(i).Str());
  g_received.push_back(std::move(r));
  return 0;
}

// The class is registered and the window created on the first call, then shared by the tests. It
// is a message-only window and belongs to the thread that made that first call, so the same thread
// has to pump for OwnerProc to run.
HWND OwnerWindow() {
  static HWND h = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = u"IpcTestOwner";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, u"IpcTestOwner", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                           nullptr);
  }();
  return h;
}

class Channel : public ::testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body, so the bodies can count on a running
  // channel.
  void SetUp() override {
    g_received.clear();
    ASSERT_TRUE(channel.Start(OwnerWindow(), kOwnerMessage));
  }
  // Text: the text form of a message.
  static std::u16string Text(const CParasHelper& m) { return m.ToString().Str(); }

  CIPCChannel channel;
};

// The helper sends back what it gets. Order is checked within the posted and within the
// synchronous messages, not between the two kinds.
TEST_F(Channel, PostedAndSynchronousMessagesTravelBothWaysInOrder) {
  ipctest::Peer peer;
  HWND remote = ipctest::StartReady(peer, {"echo", ipctest::HwndText(channel.GetChannelWindow())});
  ASSERT_NE(remote, nullptr);
  // Must come before the first Send: echoes can return at once, and blocks from a process that is
  // not a peer are refused.
  channel.Peers().Add(peer.pi.dwProcessId);

  // 70,000 UTF-16 units make 140,000 bytes, so one message is well over 64 KB. It goes out with
  // messages 0, 50, 100 and 150; the others carry an empty text.
  const std::u16string big(70000, u'\u4e2d');
  constexpr int kPosted = 200, kSync = 20;
  for (int i = 0; i < kPosted; ++i) {
    const std::u16string n = win32::FormatWide(u"%d", i);
    // The closing nullptr ends the parameter list. An empty string does not, so each message has
    // two parameters.
    CParasHelper m(u"Post", 0, n.c_str(), i % 50 == 0 ? big.c_str() : u"", nullptr);
    // The message is destroyed at the end of each pass, so the test relies on a posted Send
    // needing nothing from it after returning.
    ASSERT_NE(channel.Send(remote, &m, TRUE), 0);
  }
  for (int i = 0; i < kSync; ++i) {
    const std::u16string n = win32::FormatWide(u"%d", i);
    // A surrogate pair and a line feed show that the text is neither cut nor converted on the way.
    CParasHelper m(u"SyncCall", 0, n.c_str(), u"\U0001F600 line\nfeed", nullptr);
    EXPECT_EQ(channel.Send(remote, &m, FALSE), 1);
  }
  // Using >= lets a surplus message end the wait too; the exact counts at the end then report it.
  ASSERT_TRUE(ipctest::PumpUntil([] { return g_received.size() >= kPosted + kSync; }));

  // Each counter is the number expected next. After Post 0 and Post 1 it is 2, so a lost, repeated
  // or swapped message fails at the next comparison.
  int posted = 0, sync = 0;
  for (const Received& r : g_received) {
    ASSERT_EQ(r.params.size(), 2u);
    if (r.name == u"Post") {
      EXPECT_EQ(r.params[0], win32::FormatWide(u"%d", posted));
      EXPECT_EQ(r.params[1], posted % 50 == 0 ? big : u"");
      ++posted;
    } else {
      EXPECT_EQ(r.name, u"SyncCall");
      EXPECT_EQ(r.params[0], win32::FormatWide(u"%d", sync));
      EXPECT_EQ(r.params[1], u"\U0001F600 line\nfeed");
      ++sync;
    }
  }
  EXPECT_EQ(posted, kPosted);
  EXPECT_EQ(sync, kSync);

  CParasHelper quit(u"Quit", 0, nullptr);
  channel.Send(remote, &quit, TRUE);
  EXPECT_EQ(peer.Wait(), 0u);
}

// The helper prints each block it receives as one line: the word block, its name, the sending
// window, a handle, the size in bytes, the file mode and then the text.
TEST_F(Channel, BlocksCarryTheHeaderAndNamesOnTheWire) {
  ipctest::Peer peer;
  HWND remote = ipctest::StartReady(peer, {"wire", "close"});
  ASSERT_NE(remote, nullptr);
  IPC_View_Navigate nav;
  nav.viewId = 101;
  // The space in the URL ends up in the message text, so the text spans more than one word of the
  // helper's line.
  nav.url = u"https://example.invalid/a b";
  std::unique_ptr<CParasHelper> m(nav.GetParas());
  const std::string text = win32::Utf16ToUtf8(Text(*m));
  // The minus signs are optional because both numbers are printed as signed 32-bit values.
  const std::regex name("SELVANE_IPC_FILE_-?[0-9]+_-?[0-9]+");

  // The same message goes out posted and then synchronously; both ways must give the same layout.
  for (BOOL posted : {TRUE, FALSE}) {
    EXPECT_EQ(channel.Send(remote, m.get(), posted), 1);
    const std::string line = peer.ReadLine();
    const std::vector<std::string> w = ipctest::Words(line);
    ASSERT_GE(w.size(), 7u) << line;
    EXPECT_EQ(w[0], "block");
    EXPECT_TRUE(std::regex_match(w[1], name)) << w[1];
    EXPECT_EQ(w[2], ipctest::HwndText(channel.GetChannelWindow()));
    EXPECT_NE(w[3], "0");
    // Two bytes for each UTF-16 unit plus two more, so a text of 10 units would give 22.
    EXPECT_EQ(w[4], std::to_string(Text(*m).size() * 2 + 2));
    EXPECT_EQ(w[5], "600");  // readable by the user only
    // Steps past six spaces to the start of the seventh field. Taking w[6] would lose what follows
    // the space in the URL.
    size_t at = 0;
    for (int i = 0; i < 6; ++i) at = line.find(' ', at) + 1;
    EXPECT_EQ(line.substr(at), text);
    // The close notice closes the block.
    const std::u16string block = win32::Utf8ToUtf16(w[1]);
    EXPECT_TRUE(ipctest::PumpUntil([&] { return !ipctest::ShmExists(block); }, 3000));
  }
}

TEST_F(Channel, BlockWithoutCloseNoticeGoesWithItsPeer) {
  ipctest::Peer peer;
  HWND remote = ipctest::StartReady(peer, {"wire", "keep"});
  ASSERT_NE(remote, nullptr);
  CParasHelper m(u"IPC_View_Close", 0, u"101", nullptr);
  ASSERT_EQ(channel.Send(remote, &m, TRUE), 1);
  const std::vector<std::string> w = ipctest::Words(peer.ReadLine());
  ASSERT_GE(w.size(), 2u);
  const std::u16string block = win32::Utf8ToUtf16(w[1]);
  // One full sweep period plus 300 ms, so a sweep has passed while the helper still holds its
  // block without a notice.
  Sleep(CIPCChannel::kOrphanSweepMs + 300);
  EXPECT_TRUE(ipctest::ShmExists(block)) << "closed while its peer lives";
  TerminateProcess(peer.pi.hProcess, 9);
  WaitForSingleObject(peer.pi.hProcess, 5000);
  // The process may end just after a sweep, so the wait allows several periods.
  EXPECT_TRUE(ipctest::PumpUntil([&] { return !ipctest::ShmExists(block); },
                                 3 * CIPCChannel::kOrphanSweepMs));
}

// Here the helper writes the block itself and reports whether the channel answered with a close
// notice. The same message is sent by a stranger and then by a registered peer.
TEST_F(Channel, OnlyBlocksOfPeerProcessesAreTaken) {
  // A counter low half of 2^31 or more names the block with a negative number.
  struct Case {
    bool peer;
    // As a signed 32-bit number 3000000000 is 3000000000 - 4294967296 = -1294967296. The two cases
    // use different values so that their block names differ.
    const char* low;
    const char* expect;
  } cases[] = {{false, "3000000000", "no close"}, {true, "3000000001", "closed"}};
  const std::u16string text =
      CParasHelper(u"IPC_View_CallClientMethod", 0, u"101", u"{\"method\":\"x\"}", nullptr)
          .ToString()
          .Str();
  for (const Case& c : cases) {
    g_received.clear();
    ipctest::Peer writer;
    ASSERT_TRUE(ipctest::Start(writer, {"write", ipctest::HwndText(channel.GetChannelWindow()),
                                        c.low, "7", win32::Utf16ToUtf8(text)}));
    if (c.peer) channel.Peers().Add(writer.pi.dwProcessId);
    std::string line;
    // Reads in slices of 5 ms, so window messages are still dispatched while the helper has
    // printed nothing.
    ASSERT_TRUE(ipctest::PumpUntil([&] {
      line += writer.ReadLine(5);
      return !line.empty();
    }));
    EXPECT_EQ(line, c.expect);
    // The result is ignored because the checks below decide. For the stranger this is just a 200
    // ms chance for a wrong delivery to show up.
    ipctest::PumpUntil([] { return !g_received.empty(); }, c.peer ? 3000 : 200);
    if (c.peer) {
      ASSERT_EQ(g_received.size(), 1u);
      EXPECT_EQ(g_received[0].name, u"IPC_View_CallClientMethod");
      EXPECT_EQ(g_received[0].params, (std::vector<std::u16string>{u"101", u"{\"method\":\"x\"}"}));
    } else {
      EXPECT_TRUE(g_received.empty());
    }
    EXPECT_EQ(writer.Wait(), 0u);
  }
}

TEST_F(Channel, ReceivedTextStaysWithinItsBlock) {
  const std::u16string text =
      CParasHelper(u"IPC_ViewHost_OnNavigateError", 0, u"101", nullptr).ToString().Str();
  // The last helper argument is the size claimed for the block. 17 bytes hold eight whole UTF-16
  // units, which are the six REST digits and the two of NAMELEN, so no name is left to read. Such
  // a message is still delivered, but empty.
  struct Case {
    const char* bytes;
    const char16_t* name;
    size_t params;
  } cases[] = {
      {"4294967295", u"IPC_ViewHost_OnNavigateError", 1},  // claims more than the block holds
      {"17", u"", 0},  // cut after the first two fields: an empty message
  };
  int n = 0;
  for (const Case& c : cases) {
    g_received.clear();
    ipctest::Peer writer;
    // The number grows with each case, 100 and then 101, so the blocks get different names.
    ASSERT_TRUE(ipctest::Start(
        writer, {"write", ipctest::HwndText(channel.GetChannelWindow()), std::to_string(100 + n++),
                 "9", win32::Utf16ToUtf8(text), c.bytes}));
    channel.Peers().Add(writer.pi.dwProcessId);
    ASSERT_TRUE(ipctest::PumpUntil([] { return !g_received.empty(); }));
    EXPECT_EQ(g_received[0].name, c.name) << c.bytes;
    EXPECT_EQ(g_received[0].params.size(), c.params) << c.bytes;
    EXPECT_EQ(writer.ReadLine(), "closed");
  }
}

TEST_F(Channel, SynchronousSendToAHungPeerGivesUp) {
  ipctest::Peer peer;
  HWND remote = ipctest::StartReady(peer, {"hang"});
  ASSERT_NE(remote, nullptr);
  CParasHelper m(u"IPC_Process_FlushStore", 0, u"0", nullptr);
  const ULONGLONG t0 = GetTickCount64();
  EXPECT_EQ(channel.Send(remote, &m, FALSE), 0);
  const ULONGLONG took = GetTickCount64() - t0;
  // The lower bound allows 50 ms for coarse clock ticks, the upper one two seconds for a busy
  // machine.
  EXPECT_GE(took, CIPCChannel::kSyncSendTimeoutMs - 50);
  EXPECT_LT(took, CIPCChannel::kSyncSendTimeoutMs + 2000);
}

TEST_F(Channel, SynchronousSendToAPeerThatDiesIsLost) {
  ipctest::Peer peer;
  HWND remote = ipctest::StartReady(peer, {"die"});
  ASSERT_NE(remote, nullptr);
  CParasHelper m(u"IPC_View_Show", 0, u"101", u"1", nullptr);
  const ULONGLONG t0 = GetTickCount64();
  EXPECT_EQ(channel.Send(remote, &m, FALSE), 0);
  // Finishing under the timeout shows that the helper's death ended the wait, not the clock.
  EXPECT_LT(GetTickCount64() - t0, CIPCChannel::kSyncSendTimeoutMs);
  EXPECT_EQ(peer.Wait(), 3u);
  // Later messages to the gone window are lost as well, without waiting.
  EXPECT_EQ(channel.Send(remote, &m, FALSE), 0);
}

// Each message is posted by a separate process straight to the channel's window. None may stop the
// channel or reach the owner.
TEST_F(Channel, MessagesOfAnotherProcessLeaveTheChannelRunning) {
  const HWND window = channel.GetChannelWindow();
  // The channel's own messages carry addresses; the others would end it.
  struct Case {
    UINT msg;
    const char* wParam;
    const char* lParam;
  } cases[] = {{WM_CLOSE, "0", "0"},
               {WM_QUIT, "0", "0"},
               {WM_DESTROY, "0", "0"},
               {CIPCChannel::kBlockText, "64", "0x1234"},
               {CIPCChannel::kSendPosted, "0x1234", "0"},
               {WM_TIMER, "1", "0x1234"}};
  for (const Case& c : cases) {
    ipctest::Peer poster;
    ASSERT_TRUE(ipctest::Start(
        poster, {"post", ipctest::HwndText(window), std::to_string(c.msg), c.wParam, c.lParam}));
    // The post itself must succeed; otherwise the channel would pass without having been tested.
    EXPECT_EQ(poster.ReadLine(), "posted 1") << c.msg;
    EXPECT_EQ(poster.Wait(), 0u);
  }
  // A condition that is never true turns PumpUntil into a 200 ms pause that still dispatches
  // messages.
  ipctest::PumpUntil([] { return false; }, 200);
  EXPECT_TRUE(channel.IsConnected());
  // The same handle shows that the window survived and was not replaced by a new one.
  EXPECT_EQ(channel.GetChannelWindow(), window);
  EXPECT_TRUE(g_received.empty());
  // And it still carries messages.
  ipctest::Peer peer;
  HWND remote = ipctest::StartReady(peer, {"wire", "close"});
  ASSERT_NE(remote, nullptr);
  CParasHelper m(u"IPC_View_Show", 0, u"101", u"1", nullptr);
  EXPECT_EQ(channel.Send(remote, &m, FALSE), 1);
  EXPECT_EQ(ipctest::Words(peer.ReadLine()).at(0), "block");
}

TEST_F(Channel, CloseNoticeOfAnotherProcessThanThePeerIsIgnored) {
  ipctest::Peer peer;
  HWND remote = ipctest::StartReady(peer, {"wire", "keep"});
  ASSERT_NE(remote, nullptr);
  CParasHelper m(u"IPC_View_Close", 0, u"101", nullptr);
  ASSERT_EQ(channel.Send(remote, &m, TRUE), 1);
  const std::vector<std::string> w = ipctest::Words(peer.ReadLine());
  // Four words are needed because w[3], the handle, is used below.
  ASSERT_GE(w.size(), 4u);
  const std::u16string block = win32::Utf8ToUtf16(w[1]);
  // A third process sends the notice the peer never sent, with the right handle.
  ipctest::Peer other;
  ASSERT_TRUE(ipctest::Start(other, {"post", ipctest::HwndText(channel.GetChannelWindow()),
                                     std::to_string(CIPCChannel::CloseMessage()), w[3], "0"}));
  EXPECT_EQ(other.ReadLine(), "posted 1");
  ipctest::PumpUntil([] { return false; }, 300);
  // The peer is still running here, which matters: the block of a dead peer would be swept away
  // anyway.
  EXPECT_TRUE(ipctest::ShmExists(block)) << "closed on a stranger's notice";
}

// Does without the fixture because it needs a channel that has not been started.
TEST(ChannelLifecycle, NothingIsSentWhileNotConnected) {
  CIPCChannel channel;
  CParasHelper m(u"IPC_View_Show", 0, u"1", u"1", nullptr);
  EXPECT_FALSE(channel.IsConnected());
  // The target window is valid, so the 0 comes from the channel's state.
  EXPECT_EQ(channel.Send(OwnerWindow(), &m, TRUE), 0);
  ASSERT_TRUE(channel.Start(OwnerWindow(), kOwnerMessage));
  EXPECT_TRUE(channel.IsConnected());
  EXPECT_NE(channel.GetChannelWindow(), nullptr);
  EXPECT_EQ(channel.Send(OwnerWindow(), nullptr, TRUE), 0);
  channel.Stop();
  EXPECT_FALSE(channel.IsConnected());
  EXPECT_EQ(channel.GetThreadHandle(), nullptr);
  EXPECT_EQ(channel.Send(OwnerWindow(), &m, TRUE), 0);
  // A stopped channel starts again.
  ASSERT_TRUE(channel.Start(OwnerWindow(), kOwnerMessage));
  EXPECT_TRUE(channel.IsConnected());
}

// Even the own process is a stranger until its id is added to the receiving channel's peers.
TEST(ChannelLifecycle, TwoChannelsOfOneProcessTalkOnceTheyArePeers) {
  g_received.clear();
  CIPCChannel a, b;
  ASSERT_TRUE(a.Start(OwnerWindow(), kOwnerMessage));
  ASSERT_TRUE(b.Start(OwnerWindow(), kOwnerMessage));
  CParasHelper m(u"IPC_View_Show", 0, u"1", u"1", nullptr);
  // A result of 1 means the other channel answered, not that it accepted the message.
  EXPECT_EQ(a.Send(b.GetChannelWindow(), &m, FALSE), 1);  // taken in, but refused unread
  ipctest::PumpUntil([] { return !g_received.empty(); }, 200);
  EXPECT_TRUE(g_received.empty());
  b.Peers().Add(GetCurrentProcessId());
  EXPECT_EQ(a.Send(b.GetChannelWindow(), &m, FALSE), 1);
  EXPECT_EQ(a.Send(b.GetChannelWindow(), &m, TRUE), 1);
  // Exactly two: the message refused earlier must not turn up after the process becomes a peer.
  EXPECT_TRUE(ipctest::PumpUntil([] { return g_received.size() == 2; }));
}

}  // namespace
