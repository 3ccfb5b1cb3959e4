// The message sink of the task managers.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "MessageCallbackSink.h"
#include "PostBox.h"
#include "TaskManagerParts.h"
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

// A record posted by a worker: taken once by the handler, and freed when the
// sink goes first (an application ending while a task still reports).
struct Record {
  static int alive;
  int value;
  explicit Record(int v) : value(v) { ++alive; }
  ~Record() { --alive; }
};
int Record::alive = 0;

class RecordManager {
 public:
  RecordManager() : sink(this) { sink.Register(0x1082, &RecordManager::OnSinkMessage); }
  LRESULT OnSinkMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    const std::unique_ptr<Record> record = TakePostedRecord<Record>(hwnd, message, 0x1082, wParam);
    taken.push_back(record ? record->value : -1);
    // The same ticket again, or one for another message, takes nothing.
    if (TakePostedRecord<Record>(hwnd, message, 0x1082, wParam) ||
        TakePostedRecord<Record>(hwnd, message, 0x1083, wParam))
      taken.push_back(-2);
    return 0;
  }
  std::vector<int> taken;
  CMessageCallbackSink<RecordManager> sink;
};

TEST(MessageCallbackSink, PostedRecordsAreTakenOnceOrFreedWithTheSink) {
  {
    RecordManager m;
    std::thread worker(
        [&] { EXPECT_TRUE(m.sink.PostRecord(0x1082, std::make_unique<Record>(5), 1)); });
    worker.join();
    ASSERT_TRUE(mediatest::PumpUntil([&] { return !m.taken.empty(); }, 2000));
    EXPECT_EQ(m.taken, std::vector<int>{5});
    EXPECT_EQ(Record::alive, 0);
  }
  {
    RecordManager m;
    std::thread worker([&] {
      for (int i = 0; i < 3; ++i) m.sink.PostRecord(0x1082, std::make_unique<Record>(i), 1);
    });
    worker.join();
    EXPECT_EQ(Record::alive, 3);
    m.sink.DestroySinkWindow();  // before the queue was pumped
    EXPECT_EQ(Record::alive, 0);
    // A sink without its window refuses, and the record is freed at once.
    EXPECT_FALSE(m.sink.PostRecord(0x1082, std::make_unique<Record>(9), 1));
    EXPECT_EQ(Record::alive, 0);
  }
  EXPECT_EQ(postbox::Waiting(), 0u);
}

}  // namespace
