// Heap payloads posted to windows: taken once by their window, freed when
// nobody will take them.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "BaseWinThread.h"
#include "IPCChannel.h"
#include "PostBox.h"
#include "ipc_session.h"

namespace {

constexpr UINT kPayloadMessage = WM_APP + 7;

// A payload that counts the live copies of itself.
struct Counted {
  static std::atomic<int> live;
  explicit Counted(int v) : value(v) { ++live; }
  ~Counted() { --live; }
  int value;
};
std::atomic<int> Counted::live{0};

struct Other {
  int value = 0;
};

int g_taken = 0;
int g_arrived = 0;

LRESULT TakingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kPayloadMessage) return DefWindowProcW(hwnd, msg, wp, lp);
  ++g_arrived;
  if (postbox::Take<Counted>(hwnd, msg, wp)) ++g_taken;
  return 0;
}

HWND MakeWindow() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TakingProc;
    wc.lpszClassName = u"PostBoxTestWindow";
    return RegisterClassExW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExW(0, u"PostBoxTestWindow", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         nullptr, nullptr);
}

class PostBox : public ::testing::Test {
 protected:
  void SetUp() override {
    g_taken = 0;
    ASSERT_EQ(Counted::live.load(), 0);
    ASSERT_EQ(postbox::Waiting(), 0u);
  }
  void TearDown() override {
    EXPECT_EQ(Counted::live.load(), 0);
    EXPECT_EQ(postbox::Waiting(), 0u);
  }
  static BOOL PostCounted(HWND window, int value) {
    return postbox::Post(window, kPayloadMessage, std::make_unique<Counted>(value));
  }
};

TEST_F(PostBox, ThePayloadReachesItsWindowOnceAndIsFreedThere) {
  HWND window = MakeWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(PostCounted(window, 1));
  ASSERT_TRUE(PostCounted(window, 2));
  EXPECT_EQ(Counted::live.load(), 2);
  ASSERT_TRUE(ipctest::PumpUntil([] { return g_taken == 2; }));
  EXPECT_EQ(Counted::live.load(), 0);
  DestroyWindow(window);
}

TEST_F(PostBox, APayloadWhoseWindowGoesBeforeItPumpsIsFreed) {
  // A window of the thread bases drops its payloads as it goes.
  CMessageWnd based(u"PostBoxTestBased");
  ASSERT_TRUE(based.Create());
  HWND window = based.GetHwnd();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(PostCounted(window, i));
  EXPECT_EQ(Counted::live.load(), 3);
  based.Destroy();
  EXPECT_EQ(Counted::live.load(), 0);
  EXPECT_EQ(postbox::Waiting(), 0u);

  // Any other window's are freed by the next post at the latest.
  HWND plain = MakeWindow();
  HWND next = MakeWindow();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(PostCounted(plain, i));
  ASSERT_TRUE(DestroyWindow(plain));
  ASSERT_TRUE(PostCounted(next, 9));
  EXPECT_EQ(Counted::live.load(), 1);
  ASSERT_TRUE(ipctest::PumpUntil([] { return g_taken == 1; }));
  EXPECT_EQ(Counted::live.load(), 0);
  DestroyWindow(next);
}

TEST_F(PostBox, APayloadThatCannotBePostedIsFreed) {
  HWND gone = MakeWindow();
  ASSERT_TRUE(DestroyWindow(gone));
  ipctest::Peer peer;
  HWND foreign = ipctest::StartReady(peer, {"wire", "keep"});
  ASSERT_NE(foreign, nullptr);
  const struct {
    const char* what;
    HWND window;
  } cases[] = {{"a destroyed window", gone},
               {"no window", nullptr},
               {"a window of another process", foreign}};
  for (const auto& c : cases) {
    EXPECT_FALSE(PostCounted(c.window, 1)) << c.what;
    EXPECT_EQ(Counted::live.load(), 0) << c.what;
    EXPECT_EQ(postbox::Waiting(), 0u) << c.what;
  }
  EXPECT_FALSE(postbox::Post(foreign, kPayloadMessage, std::unique_ptr<Counted>()));
}

TEST_F(PostBox, OnlyTheRightWindowMessageAndTypeTakeAPayload) {
  HWND window = MakeWindow();
  HWND other = MakeWindow();
  ASSERT_TRUE(PostCounted(window, 5));
  // The ticket is the message's wParam: read it from the queue.
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, window, kPayloadMessage, kPayloadMessage, PM_REMOVE));
  const WPARAM ticket = msg.wParam;
  EXPECT_EQ(postbox::Take<Counted>(other, kPayloadMessage, ticket), nullptr);
  EXPECT_EQ(postbox::Take<Counted>(window, kPayloadMessage + 1, ticket), nullptr);
  EXPECT_EQ(postbox::Take<Other>(window, kPayloadMessage, ticket), nullptr);
  EXPECT_EQ(postbox::Take<Counted>(window, kPayloadMessage, ticket + 1), nullptr);
  EXPECT_EQ(Counted::live.load(), 1);
  std::unique_ptr<Counted> taken = postbox::Take<Counted>(window, kPayloadMessage, ticket);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->value, 5);
  EXPECT_EQ(postbox::Take<Counted>(window, kPayloadMessage, ticket), nullptr) << "taken twice";
  taken.reset();
  DestroyWindow(window);
  DestroyWindow(other);
}

// Another process that learnt a ticket gets nothing with it: the layer's
// filter keeps its post out, and a window that lets the message in still
// gives the payload only to posts of its own process.
TEST_F(PostBox, ATicketPostedByAnotherProcessTakesNothing) {
  for (bool allowed : {false, true}) {
    g_arrived = 0;
    HWND window = MakeWindow();
    if (allowed) {
      ASSERT_TRUE(ChangeWindowMessageFilterEx(window, kPayloadMessage, MSGFLT_ALLOW, nullptr));
    }
    ASSERT_TRUE(PostCounted(window, 3));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, window, kPayloadMessage, kPayloadMessage, PM_REMOVE));
    ipctest::Peer poster;
    ASSERT_TRUE(ipctest::Start(poster, {"post", ipctest::HwndText(window),
                                        std::to_string(kPayloadMessage),
                                        std::to_string(msg.wParam), "0"}));
    EXPECT_EQ(poster.ReadLine(), "posted 1");
    EXPECT_EQ(poster.Wait(), 0u);
    ipctest::PumpUntil([] { return g_arrived > 0; }, 300);
    EXPECT_EQ(g_arrived, allowed ? 1 : 0);
    EXPECT_EQ(g_taken, 0) << "allowed " << allowed;
    EXPECT_EQ(Counted::live.load(), 1);
    EXPECT_NE(postbox::Take<Counted>(window, kPayloadMessage, msg.wParam), nullptr);
    DestroyWindow(window);
  }
}

// Posts from another thread while the window goes: whatever was posted is
// taken or freed, at the latest by the next post.
TEST_F(PostBox, PostsRacingTheWindowsEndLeaveNothingBehind) {
  for (int round = 0; round < 20; ++round) {
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    std::thread poster([window] {
      for (int i = 0; PostCounted(window, i); ++i) {
      }
    });
    ipctest::PumpUntil([] { return g_taken > 0; }, 1000);
    DestroyWindow(window);
    postbox::Drop(window);
    poster.join();
    HWND next = MakeWindow();
    ASSERT_TRUE(PostCounted(next, 0));
    ASSERT_TRUE(ipctest::PumpUntil([] { return postbox::Waiting() == 0; }));
    EXPECT_EQ(Counted::live.load(), 0) << "round " << round;
    DestroyWindow(next);
  }
}

// The channel's owner window goes before it handled what the channel gave it.
TEST_F(PostBox, ReceivedMessagesOfAnOwnerThatWentAreFreed) {
  constexpr UINT kOwnerMessage = 0x1400;
  CMessageWnd ownerWindow(u"PostBoxTestOwner");
  ASSERT_TRUE(ownerWindow.Create());
  const HWND owner = ownerWindow.GetHwnd();
  CIPCChannel sender, receiver;
  ASSERT_TRUE(sender.Start(owner, kOwnerMessage));
  ASSERT_TRUE(receiver.Start(owner, kOwnerMessage));
  receiver.Peers().Add(GetCurrentProcessId());
  CParasHelper m(u"IPC_View_Show", 0, u"1", u"1", nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(sender.Send(receiver.GetChannelWindow(), &m, FALSE), 1);
  // Delivered to the owner's queue, never pumped.
  EXPECT_EQ(postbox::Waiting(), 3u);
  ownerWindow.Destroy();
  EXPECT_EQ(postbox::Waiting(), 0u);
  // Nothing more is delivered to the window that went.
  ASSERT_EQ(sender.Send(receiver.GetChannelWindow(), &m, FALSE), 1);
  EXPECT_EQ(postbox::Waiting(), 0u);
}

}  // namespace
