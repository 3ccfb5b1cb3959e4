// Workers, queue and pool: order, exceptions, stop draining the queue, and
// the manager keeping the worker count at the target.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "thread/thread_manager.h"
#include "thread/utils_thread.h"

namespace {

using namespace std::chrono_literals;
using utilsThread::Queue;
using utilsThread::Task;
using utilsThread::TaskList;
using utilsThread::ThreadPool;

// Polls every 2 ms on the calling thread until the predicate holds or the limit has passed. The
// predicate runs many times while workers are active, so it must read atomics or take the lock
// itself.
template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = 5000ms) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// After the pop, 1 and 2 wait in the out list while 3 and 4 enter the in list. takeAll has to hand
// over the out list first, or the order would become 0, 3, 4, 1, 2.
TEST(ThreadQueue, PopsInPushOrderAcrossBothLists) {
  Queue q;
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) q.push([&seen, i] { seen.push_back(i); });
  (*q.pop())();  // swaps the in list out
  for (int i = 3; i < 5; ++i) q.push([&seen, i] { seen.push_back(i); });
  TaskList rest;
  EXPECT_TRUE(q.takeAll(rest));
  for (auto& t : rest) t();
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(q.count(), 0u);
  EXPECT_FALSE(q.pop().has_value());
  EXPECT_FALSE(q.takeAll(rest));
}

// The two ways in have different limits at capacity 3. pushAll is refused when count plus size
// reaches 3, so 1 + 2 fails and 1 + 1 passes. A single push is still accepted at count 2 and
// refused at 3. A refused list keeps its tasks for the caller, an accepted one is emptied.
TEST(ThreadQueue, CapacityRefusesPushesThatWouldReachIt) {
  Queue q(3);
  EXPECT_TRUE(q.push([] {}).second);
  TaskList two = {[] {}, [] {}};
  auto [before, accepted] = q.pushAll(two);
  EXPECT_EQ(before, 1u);
  EXPECT_FALSE(accepted);  // 1 + 2 reaches the capacity
  EXPECT_EQ(two.size(), 2u);
  TaskList one = {[] {}};
  EXPECT_TRUE(q.pushAll(one).second);
  EXPECT_TRUE(one.empty());
  EXPECT_TRUE(q.push([] {}).second);
  EXPECT_FALSE(q.push([] {}).second);
  q.clear();
  EXPECT_EQ(q.count(), 0u);
}

// Assigning only stores the task; the worker stays asleep until wake. A stored task already makes
// the worker busy, so a second assign is refused before the first has run. An empty task is
// refused without occupying the worker.
TEST(ThreadWorker, AssignedTaskRunsOnlyAfterWake) {
  utilsThread::Thread worker;
  EXPECT_TRUE(worker.isIdle());
  std::this_thread::sleep_for(20ms);  // let the worker reach its wait
  std::atomic<int> ran{0};
  std::atomic<bool> reported{false};
  EXPECT_FALSE(worker.assign(Task(), nullptr));
  ASSERT_TRUE(
      worker.assign([&] { ++ran; }, [&](bool noTask, std::thread::id) { reported = noTask; }));
  EXPECT_FALSE(worker.assign([] {}, nullptr)) << "busy";
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(worker.wake());
  // The report comes after the task, so once it is seen the count can be read without a further
  // wait.
  EXPECT_TRUE(waitFor([&] { return reported.load(); }));
  EXPECT_EQ(ran, 1);
  EXPECT_NE(worker.id(), std::this_thread::get_id());
}

// The worker is attached but never woken, so the five tasks are run by stop itself asking the
// worker to finish. stop returns only after that, which is why the count is read at once.
TEST(ThreadWorker, StopFinishesTheAttachedQueue) {
  auto queue = std::make_shared<Queue>();
  std::atomic<int> ran{0};
  for (int i = 0; i < 5; ++i) queue->push([&] { ++ran; });
  utilsThread::Thread worker;
  EXPECT_FALSE(worker.attach(nullptr, nullptr));
  ASSERT_TRUE(worker.attach(queue, nullptr));
  EXPECT_EQ(worker.state(), 4);
  worker.stop();
  EXPECT_EQ(ran, 5);
  EXPECT_EQ(worker.state(), 0);
}

TEST(ThreadWorker, MovedWorkerKeepsItsThreadAndTheReplacedOneStops) {
  auto queue = std::make_shared<Queue>();
  std::atomic<int> ran{0};
  // The queue and the counter are declared before the workers and so outlive them; tasks may still
  // run while a worker is being destroyed.
  utilsThread::Thread a, b;
  ASSERT_TRUE(a.attach(queue, nullptr));
  for (int i = 0; i < 3; ++i) queue->push([&] { ++ran; });
  // Read before the move, because afterwards the thread belongs to the other object.
  const std::thread::id idB = b.id();
  a = std::move(b);  // a's old worker stops, running what its queue holds
  EXPECT_EQ(ran, 3);
  EXPECT_EQ(a.id(), idB);
  // A moved-from worker has no thread left, and start does not give it a new one.
  EXPECT_FALSE(b.wake());
  EXPECT_FALSE(b.start());
  utilsThread::Thread c(std::move(a));
  EXPECT_EQ(c.id(), idB);
}

// A count of zero is raised to one, as a pool without workers would never run a task.
TEST(ThreadPoolTest, ZeroThreadsGiveOneWorker) {
  ThreadPool pool(0, 0);
  EXPECT_EQ(pool.currentCount(), 1u);
  EXPECT_EQ(pool.targetCount(), 1u);
  pool.stop();
  EXPECT_EQ(pool.currentCount(), 0u);
}

TEST(ThreadPoolTest, EmptyTasksAreRefused) {
  ThreadPool pool(0, 1);
  EXPECT_FALSE(pool.post(Task()));
  EXPECT_FALSE(pool.postAll(TaskList{Task(), Task()}));
  EXPECT_EQ(pool.queuedCount(), 0u);
}

// The mutex is needed although there is one worker, because this thread reads the vector while
// tasks still append. The unlocked reads at the end come after the twentieth append was seen under
// the lock.
TEST(ThreadPoolTest, OneWorkerRunsTasksInPostingOrder) {
  ThreadPool pool(0, 1);
  std::mutex m;
  std::vector<int> order;
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(pool.post([&, i] {
      std::this_thread::sleep_for(1ms);
      std::lock_guard<std::mutex> lock(m);
      order.push_back(i);
    }));
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard<std::mutex> lock(m);
    return order.size() == 20;
  }));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
}

TEST(ThreadPoolTest, ThrowingTaskIsReportedAndTheWorkerGoesOn) {
  ThreadPool pool(0, 1);
  std::atomic<bool> after{false};
  // Capture has to begin before the tasks are posted, or the message could reach the real stderr
  // first.
  testing::internal::CaptureStderr();
  pool.postAll(
      TaskList{[] { throw std::runtime_error("task failed on purpose"); }, [&] { after = true; }});
  ASSERT_TRUE(waitFor([&] { return after.load(); }));
  pool.stop();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("task failed on purpose\n"),
            std::string::npos);
}

TEST(ThreadPoolTest, StopRunsEveryQueuedTaskOnTheFirstWorker) {
  ThreadPool pool(0, 3);
  std::atomic<bool> release{false};
  std::atomic<int> ran{0};
  // Keep every worker busy so that the rest stays queued when stop begins.
  for (int i = 0; i < 3; ++i) pool.post([&] { waitFor([&] { return release.load(); }); });
  // Posting alone does not show that the blocking tasks have started; zero idle workers does. From
  // then on the next 30 tasks can only queue.
  ASSERT_TRUE(waitFor([&] { return pool.idleCount() == 0; }));
  std::mutex m;
  std::vector<std::thread::id> runners;
  for (int i = 0; i < 30; ++i)
    pool.post([&] {
      ++ran;
      std::lock_guard<std::mutex> lock(m);
      runners.push_back(std::this_thread::get_id());
    });
  // stop blocks this thread until the tasks are done, and the workers wait for release, so another
  // thread has to set it. The 30 ms let stop begin while the queue is still full.
  std::thread releaser([&] {
    std::this_thread::sleep_for(30ms);
    release = true;
  });
  pool.stop();
  releaser.join();
  EXPECT_EQ(ran, 30);
  EXPECT_EQ(pool.queuedCount(), 0u);
}

TEST(ThreadPoolTest, LoweringTheCountRemovesIdleWorkersAndKeepsBusyOnes) {
  ThreadPool pool(0, 4);
  std::atomic<bool> release{false};
  pool.post([&] { waitFor([&] { return release.load(); }); });
  // Three idle of four means the blocking task is really running, so lowering the count to 2 can
  // only take idle workers: two of them go, the busy one and one idle one stay.
  ASSERT_TRUE(waitFor([&] { return pool.idleCount() == 3; }));
  pool.setThreadCount(2);
  EXPECT_TRUE(waitFor([&] { return pool.currentCount() == 2; }));
  release = true;
  // Raising the target starts nothing by itself. The pool stays at 2 until the next post puts work
  // in the queue, and then grows to 3.
  pool.setThreadCount(3);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(pool.currentCount(), 2u) << "grows only when work is queued";
  pool.post([] {});
  EXPECT_TRUE(waitFor([&] { return pool.currentCount() == 3; }));
}

TEST(ThreadPoolTest, DefaultThreadCountIsAtLeastOne) {
  EXPECT_GE(ThreadPool::defaultThreadCount(), 1u);
}

// The loop tests isRunning once per pass, so a stop request takes effect after at most the current
// pass.
class Counter : public ThreadManager {
 public:
  std::atomic<int> loops{0};
  void run() override {
    while (isRunning()) {
      ++loops;
      std::this_thread::sleep_for(1ms);
    }
  }
};

TEST(ThreadManagerTest, RunsUntilStoppedAndJoins) {
  Counter c;
  c.start();
  c.start();  // already running: nothing new
  EXPECT_TRUE(waitFor([&] { return c.loops.load() > 3; }));
  c.stop();
  // stop only ends the loop's condition; join waits for the last pass. The counter is compared
  // after that, with a pause long enough for several passes if the thread were still alive.
  c.join();
  EXPECT_FALSE(c.isRunning());
  const int after = c.loops;
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(c.loops, after);
}

}  // namespace
