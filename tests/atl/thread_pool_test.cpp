// CThreadPool: work distribution over the completion port, the Worker's
// Initialize/Execute/Terminate on each thread, resizing, and shutdown with a
// time-out that terminates a stuck worker.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "atlutil.h"

namespace {

// What the workers of a test report; passed as the worker parameter.
struct Board {
  // Guards the map and the two multisets; the atomics are used without it.
  std::mutex m;
  std::map<int, DWORD> ranOn;        // request -> thread
  // A multiset rather than a set, so that a second Initialize on the same thread would show up as
  // a count of 2.
  std::multiset<DWORD> initialized;  // threads
  std::multiset<DWORD> terminated;   // threads
  std::atomic<int> destroyed{0};
  // Raised on entry to Execute and lowered only at its normal end, so a worker terminated in
  // between leaves it raised.
  std::atomic<int> running{0};
  HANDLE block = nullptr;  // requests of value -1 wait on it
  bool failInitialize = false;
  HANDLE holdInitialize = nullptr;  // Initialize waits on it when set
};

class TestWorker {
 public:
  typedef int RequestType;
  // board_ is null until Initialize has run, so a worker that never got that far is not counted.
  ~TestWorker() {
    if (board_) ++board_->destroyed;
  }
  BOOL Initialize(void* param) {
    board_ = static_cast<Board*>(param);
    // The wait comes before the lock: a held thread keeps nobody else from the board and does not
    // appear in initialized.
    if (board_->holdInitialize) WaitForSingleObject(board_->holdInitialize, INFINITE);
    std::lock_guard<std::mutex> lock(board_->m);
    // Recorded before the result is chosen, so a thread that is told to fail is listed too.
    board_->initialized.insert(GetCurrentThreadId());
    return board_->failInitialize ? FALSE : TRUE;
  }
  void Execute(int request, void* param, OVERLAPPED* overlapped) {
    // The pool must pass Execute the same parameter it passed to Initialize.
    EXPECT_EQ(param, board_);
    EXPECT_EQ(overlapped, nullptr);
    ++board_->running;
    if (request == -1) {
      // Such a request is never entered in ranOn; it stays here until the event is set or the
      // thread is ended.
      WaitForSingleObject(board_->block, INFINITE);
    } else {
      // The pause, taken outside the lock, keeps this worker busy so that the other threads get a
      // share of the queue.
      Sleep(5);
      std::lock_guard<std::mutex> lock(board_->m);
      EXPECT_EQ(board_->ranOn.count(request), 0u) << "request " << request << " ran twice";
      board_->ranOn[request] = GetCurrentThreadId();
    }
    --board_->running;
  }
  void Terminate(void* param) {
    std::lock_guard<std::mutex> lock(board_->m);
    board_->terminated.insert(GetCurrentThreadId());
  }

 private:
  Board* board_ = nullptr;
};

// Polls every 2 ms. The condition is tested before the clock, so one that already holds succeeds
// whatever the limit; on time-out the result is false and the caller decides how serious that is.
bool WaitUntil(const std::function<bool()>& done, DWORD ms = 5000) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    Sleep(2);
  }
  return true;
}

// Looks for the thread's directory under /proc, which works because thread ids here are the
// kernel's task ids.
bool ThreadExists(DWORD tid) {
  struct stat st;
  return stat(("/proc/self/task/" + std::to_string(tid)).c_str(), &st) == 0;
}

TEST(ThreadPool, DistributesRequestsOverItsThreads) {
  Board board;
  CThreadPool<TestWorker> pool;
  EXPECT_FALSE(pool.QueueRequest(1)) << "before Initialize";
  ASSERT_EQ(pool.Initialize(&board, 3), S_OK);
  EXPECT_EQ(pool.GetNumThreads(), 3);
  EXPECT_NE(pool.GetQueueHandle(), nullptr);
  // A running pool refuses a second start; the requests below still go to the first three threads.
  EXPECT_EQ(pool.Initialize(&board, 3), E_UNEXPECTED);
  const int kRequests = 60;
  for (int i = 1; i <= kRequests; ++i) ASSERT_TRUE(pool.QueueRequest(i));
  // ranOn has one entry per request value, so it reaches 60 only when every request has run.
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(board.m);
    return board.ranOn.size() == static_cast<size_t>(kRequests);
  }));
  std::set<DWORD> threads;
  for (auto& r : board.ranOn) threads.insert(r.second);
  // More than one is all that can be asked, since the completion port decides which waiting thread
  // gets a request.
  EXPECT_GT(threads.size(), 1u) << "the work was spread";
  for (DWORD t : threads) EXPECT_EQ(board.initialized.count(t), 1u);
  pool.Shutdown();
  EXPECT_EQ(pool.GetQueueHandle(), nullptr);
  EXPECT_EQ(pool.GetNumThreads(), 0);
  // Equal multisets mean that each Terminate ran on the very thread that had run Initialize, and
  // as often.
  EXPECT_EQ(board.initialized, board.terminated) << "each thread ends its own worker";
  EXPECT_EQ(board.terminated.size(), 3u);
  EXPECT_EQ(board.destroyed.load(), 3);
  // Polled, because a thread may stay visible to the system for a moment after it has finished its
  // work.
  for (DWORD t : board.initialized) EXPECT_TRUE(WaitUntil([t] { return !ThreadExists(t); }, 2000));
}

TEST(ThreadPool, ResizesAndCountsPerProcessor) {
  Board board;
  CThreadPool<TestWorker> pool;
  ASSERT_EQ(pool.Initialize(&board, 2), S_OK);
  EXPECT_EQ(pool.SetSize(4), S_OK);
  EXPECT_EQ(pool.GetNumThreads(), 4);
  EXPECT_EQ(pool.SetSize(1), S_OK);
  int n = 0;
  EXPECT_EQ(pool.GetSize(&n), S_OK);
  EXPECT_EQ(n, 1);
  {
    std::lock_guard<std::mutex> lock(board.m);
    // Going from 4 threads to 1 retires three, and their Terminate calls are already recorded when
    // SetSize returns.
    EXPECT_EQ(board.terminated.size(), 3u);
  }
  SYSTEM_INFO si{};
  GetNativeSystemInfo(&si);
  // -1 asks for one thread per processor, not for a fixed number.
  EXPECT_EQ(pool.SetSize(-1), S_OK);
  EXPECT_EQ(pool.GetNumThreads(), static_cast<int>(si.dwNumberOfProcessors));
  DWORD ms = 0;
  EXPECT_EQ(pool.GetTimeout(&ms), S_OK);
  EXPECT_EQ(ms, static_cast<DWORD>(ATLS_DEFAULT_THREADPOOLSHUTDOWNTIMEOUT));
  pool.Shutdown();
  EXPECT_EQ(pool.SetSize(2), E_UNEXPECTED);
}

TEST(ThreadPool, StuckWorkerIsTerminatedAfterTheWait) {
  Board board;
  // Manual reset, not signalled and never set by this test, so the worker that waits on it can
  // only be ended from outside.
  board.block = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CThreadPool<TestWorker> pool;
  ASSERT_EQ(pool.Initialize(&board, 2), S_OK);
  ASSERT_TRUE(pool.QueueRequest(-1));
  // Shutdown must not begin before the request is being executed, or there would be no stuck
  // worker to terminate.
  ASSERT_TRUE(WaitUntil([&] { return board.running.load() == 1; }));
  DWORD stuck = 0;
  // The ids are noted while both workers live; the stuck one is found later as the id without a
  // Terminate record.
  std::set<DWORD> all(board.initialized.begin(), board.initialized.end());
  ASSERT_EQ(all.size(), 2u);
  const ULONGLONG t0 = GetTickCount64();
  pool.Shutdown(300);
  const ULONGLONG took = GetTickCount64() - t0;
  EXPECT_LT(took, 3000u);
  EXPECT_GE(took, 300u) << "the stuck worker had its wait";
  {
    std::lock_guard<std::mutex> lock(board.m);
    EXPECT_EQ(board.terminated.size(), 1u) << "only the free worker ended normally";
    for (DWORD t : all)
      if (!board.terminated.count(t)) stuck = t;
  }
  ASSERT_NE(stuck, 0u);
  EXPECT_TRUE(WaitUntil([&] { return !ThreadExists(stuck); }, 2000));
  EXPECT_EQ(board.destroyed.load(), 2) << "the stuck worker's stack was unwound";
  EXPECT_EQ(board.running.load(), 1) << "its request never finished";
  // Closed only after the thread that waited on the event is gone.
  CloseHandle(board.block);
}

TEST(ThreadPool, FailedStartLeavesThePoolEmpty) {
  {
    Board board;
    board.failInitialize = true;
    CThreadPool<TestWorker> pool;
    // Initialize reports the workers' failure and gives the port back, so the pool then refuses
    // requests as if it had never been started.
    EXPECT_EQ(pool.Initialize(&board, 2), E_FAIL);
    EXPECT_EQ(pool.GetQueueHandle(), nullptr);
    EXPECT_EQ(pool.GetNumThreads(), 0);
    EXPECT_FALSE(pool.QueueRequest(3));
    EXPECT_TRUE(board.terminated.empty()) << "no Terminate without Initialize";
  }
  {
    // A thread that does not report within the timeout fails the start.
    Board board;
    board.holdInitialize = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CThreadPool<TestWorker> pool;
    // Set before Initialize, which uses it as the limit for the threads to report; 100 ms keeps
    // the test short.
    pool.SetTimeout(100);
    EXPECT_EQ(pool.Initialize(&board, 1), HRESULT_FROM_WIN32(ERROR_TIMEOUT));
    EXPECT_EQ(pool.GetQueueHandle(), nullptr);
    EXPECT_TRUE(board.initialized.empty());
    CloseHandle(board.holdInitialize);
  }
}

// Requests may be pointers; a foreign completion port can be handed in.
struct Job {
  // Atomic because the worker thread raises it while the test thread polls it.
  std::atomic<int> done{0};
};
class PointerWorker {
 public:
  typedef Job* RequestType;
  BOOL Initialize(void*) { return TRUE; }
  void Execute(Job* job, void*, OVERLAPPED*) { ++job->done; }
  void Terminate(void*) {}
};

TEST(ThreadPool, PointerRequestsAndAGivenPort) {
  // INVALID_HANDLE_VALUE without an existing port creates a new port that is tied to no file.
  HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  ASSERT_NE(port, nullptr);
  CThreadPool<PointerWorker> pool;
  ASSERT_EQ(pool.Initialize(nullptr, 1, 0, port), S_OK);
  EXPECT_EQ(pool.GetQueueHandle(), port);
  Job job;
  // The same pointer is queued five times. The pool does not delete it, and job stays in scope
  // until all five runs have been seen.
  for (int i = 0; i < 5; ++i) pool.QueueRequest(&job);
  EXPECT_TRUE(WaitUntil([&] { return job.done.load() == 5; }));
  pool.Shutdown();
}

}  // namespace
