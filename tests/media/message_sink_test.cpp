// The message sink of the task managers.
#include <gtest/gtest.h>

#include <thread>

#include "MessageCallbackSink.h"
#include "media_test_support.h"

namespace {

struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD thread;
};

template <int N>
class Manager {
 public:
  Manager() : sink(this) {
    sink.Register(0x1080, &Manager::OnSinkMessage);
    sink.Register(0x1081, &Manager::OnSinkMessage);
  }
  LRESULT OnSinkMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back({message, wParam, lParam, GetCurrentThreadId()});
    return 7;
  }
  std::vector<Seen> seen;
  CMessageCallbackSink<Manager> sink;
};

TEST(MessageCallbackSink, WorkerPostsRunTheHandlerOnTheSinksThread) {
  Manager<0> m;
  ASSERT_NE(m.sink.GetHwnd(), nullptr);
  EXPECT_FALSE(IsWindowVisible(m.sink.GetHwnd()));
  std::thread worker([&] {
    m.sink.Post(0x1081, 45, 3);
    m.sink.Post(0x1080, static_cast<WPARAM>(-1), 3);
  });
  worker.join();
  ASSERT_TRUE(mediatest::PumpUntil([&] { return m.seen.size() == 2; }, 2000));
  EXPECT_EQ(m.seen[0].message, 0x1081u);
  EXPECT_EQ(m.seen[0].wParam, 45u);
  EXPECT_EQ(m.seen[0].lParam, 3);
  EXPECT_EQ(static_cast<int>(m.seen[1].wParam), -1);
  EXPECT_EQ(m.seen[1].thread, GetCurrentThreadId());
}

TEST(MessageCallbackSink, MessageWithoutHandlerAnswersZero) {
  Manager<0> m;
  EXPECT_EQ(SendMessageW(m.sink.GetHwnd(), 0x1080, 0, 1), 7);
  EXPECT_EQ(SendMessageW(m.sink.GetHwnd(), 0x1234, 0, 1), 0);
  EXPECT_EQ(SendMessageW(m.sink.GetHwnd(), WM_USER, 0, 1), 0);
}

TEST(MessageCallbackSink, TwoSinksMadeInOneTickBothWork) {
  Manager<1> a;
  Manager<2> b;  // same tick as a, most likely: the class is found registered
  ASSERT_NE(a.sink.GetHwnd(), nullptr);
  ASSERT_NE(b.sink.GetHwnd(), nullptr);
  EXPECT_EQ(SendMessageW(a.sink.GetHwnd(), 0x1081, 1, 1), 7);
  EXPECT_EQ(SendMessageW(b.sink.GetHwnd(), 0x1081, 2, 2), 7);
  ASSERT_EQ(a.seen.size(), 1u);
  ASSERT_EQ(b.seen.size(), 1u);
  EXPECT_EQ(b.seen[0].wParam, 2u);
}

TEST(MessageCallbackSink, ResultPostedAfterTheHandlersWereClearedRunsNothing) {
  Manager<0> m;
  m.sink.Post(0x1080, 0, 9);
  m.sink.ClearHandlers();
  mediatest::PumpUntil([] { return false; }, 50);
  EXPECT_TRUE(m.seen.empty());
}

}  // namespace
