/*
 * Queues tasks and runs them on worker threads, singly or as a pool led by a manager thread. A
 * posted task enters the shared queue, and the manager is signalled if the queue was empty. It
 * hands tasks to idle workers, each of which then pulls more by itself until none is left. A
 * worker's callback reports when it goes idle, which can signal the manager again. Worker and pool
 * state sit in shared structures that their threads also hold, so the state outlives a move or the
 * end of the owning object.
 */
#include "thread/utils_thread.h"

#include <cstdio>
#include <exception>

namespace utilsThread {

// ---- Queue -------------------------------------------------------------------

std::pair<uint64_t, bool> Queue::pushLocked(Task&& task) {
  // Pushes raise the count only under inMutex_, so a concurrent pop can make this number too high
  // but never too low, and the capacity is not exceeded.
  const uint64_t before = count_.load();
  if (capacity_ != 0 && before >= capacity_) return {before, false};
  in_.push_back(std::move(task));
  count_.fetch_add(1);
  return {before, true};
}

std::pair<uint64_t, bool> Queue::push(const Task& task) {
  std::lock_guard<std::mutex> lock(inMutex_);
  return pushLocked(Task(task));
}

std::pair<uint64_t, bool> Queue::push(Task&& task) {
  std::lock_guard<std::mutex> lock(inMutex_);
  return pushLocked(std::move(task));
}

std::pair<uint64_t, bool> Queue::pushAll(TaskList& tasks) {
  std::lock_guard<std::mutex> lock(inMutex_);
  const uint64_t before = count_.load();
  // A batch goes in whole or not at all; when refused, the caller's list is left as it was.
  const uint64_t k = tasks.size();
  if (capacity_ != 0 && before + k >= capacity_) return {before, false};
  in_.splice(in_.end(), tasks);
  count_.fetch_add(k);
  return {before, true};
}

std::optional<Task> Queue::pop() {
  std::lock_guard<std::mutex> outLock(outMutex_);
  if (count_.load() == 0) return std::nullopt;
  if (out_.empty()) {
    std::lock_guard<std::mutex> inLock(inMutex_);
    // The swap takes the whole input list at once and keeps its order. With A, B, C queued, this
    // pop returns A and the next two take B and C without touching inMutex_. The lock order is
    // outMutex_ before inMutex_, as in takeAll().
    out_.swap(in_);
  }
  if (out_.empty()) return std::nullopt;
  count_.fetch_sub(1);
  Task task = std::move(out_.front());
  out_.pop_front();
  return task;
}

bool Queue::takeAll(TaskList& out) {
  std::lock_guard<std::mutex> outLock(outMutex_);
  if (count_.load() == 0) return false;
  // The out list goes first because its tasks are older than those in the in list.
  out.splice(out.end(), out_);
  std::lock_guard<std::mutex> inLock(inMutex_);
  out.splice(out.end(), in_);
  count_.store(0);
  return true;
}

void Queue::clear() {
  TaskList dropped;
  {
    std::scoped_lock lock(outMutex_, inMutex_);
    dropped.splice(dropped.end(), out_);
    dropped.splice(dropped.end(), in_);
    count_.store(0);
  }
  // Destroyed outside the locks: a task's destructor may queue again.
}

// ---- Thread ------------------------------------------------------------------

struct Thread::Structure {
  std::thread thread;
  // Atomic because the worker writes it without stateMutex, which the methods that start, feed,
  // wake or stop it hold.
  std::atomic<int> state{0};
  std::mutex stateMutex;
  std::mutex waitMutex;
  // Guarded by waitMutex.
  bool keepRunning = true;
  std::condition_variable cv;
  std::shared_ptr<Queue> queue;  // guarded by taskMutex
  Task task;                     // guarded by taskMutex
  std::mutex taskMutex;
  StateCallback callback;  // guarded by taskMutex

  bool hasTask() {
    std::lock_guard<std::mutex> lock(taskMutex);
    return static_cast<bool>(task);
  }
  bool running() {
    std::lock_guard<std::mutex> lock(waitMutex);
    return keepRunning;
  }
};

namespace {

// An exception derived from std::exception is printed and ends only this task, so the worker goes
// on with the next.
void runTask(Task& task) {
  try {
    task();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
}

}  // namespace

Thread::Thread() : s_(std::make_shared<Structure>()) { start(); }

Thread::~Thread() {
  stop();
  std::lock_guard<std::mutex> lock(mutex_);
  s_.reset();
}

// Only the handle moves. The worker thread runs on undisturbed, since it holds the structure and
// not this object; the source is left with a null handle, on which its methods do nothing.
Thread::Thread(Thread&& other) noexcept {
  std::lock_guard<std::mutex> lock(other.mutex_);
  s_ = std::move(other.s_);
}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    std::shared_ptr<Structure> old;
    {
      std::scoped_lock lock(mutex_, other.mutex_);
      old = std::move(s_);
      s_ = std::move(other.s_);
    }
    // Done after both locks are released, as the join may wait for a long task or a full queue.
    stopStructure(old);  // the worker this object held before
  }
  return *this;
}

// Callers work on their own copy, so a concurrent move cannot free the structure under them.
std::shared_ptr<Thread::Structure> Thread::handle() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return s_;
}

bool Thread::start() {
  auto s = handle();
  if (!s) return false;
  std::lock_guard<std::mutex> lock(s->stateMutex);
  if (s->state.load() != 0) return false;
  {
    std::lock_guard<std::mutex> wait(s->waitMutex);
    // Set before the thread exists; after an earlier stop() it is still false, and the new thread
    // would end at once.
    s->keepRunning = true;
  }
  s->thread = std::thread(&Thread::loop, s);
  s->state.store(1);
  return true;
}

bool Thread::attach(std::shared_ptr<Queue> queue, StateCallback callback) {
  if (!queue) return false;
  auto s = handle();
  if (!s) return false;
  std::lock_guard<std::mutex> lock(s->stateMutex);
  const int st = s->state.load();
  if (st != 1 && st != 4) return false;
  {
    std::lock_guard<std::mutex> task(s->taskMutex);
    s->queue = std::move(queue);
    s->callback = std::move(callback);
  }
  s->state.store(4);
  return true;
}

bool Thread::assign(Task task, StateCallback callback) {
  if (!task) return false;
  auto s = handle();
  if (!s) return false;
  std::lock_guard<std::mutex> lock(s->stateMutex);
  const int st = s->state.load();
  if (st != 1 && st != 4) return false;
  // Stored before the task becomes visible: a worker that takes it at once stores 3, which a later
  // store here would overwrite.
  s->state.store(2);
  std::lock_guard<std::mutex> taskLock(s->taskMutex);
  s->callback = std::move(callback);
  s->task = std::move(task);
  return true;
}

bool Thread::wake() {
  auto s = handle();
  if (!s) return false;
  std::lock_guard<std::mutex> lock(s->stateMutex);
  const int st = s->state.load();
  if (st == 4) {
    std::lock_guard<std::mutex> taskLock(s->taskMutex);
    // The loop also ends in state 4 after an assigned task without a queue, so the queue can be
    // null here.
    if (!s->queue) return false;
    std::optional<Task> next = s->queue->pop();
    if (!next) return false;
    s->task = std::move(*next);
    s->state.store(2);
  } else if (st != 2) {
    return false;
  }
  // The worker tests for a task while holding waitMutex, so taking it here keeps the notify from
  // falling between that test and the sleep. taskMutex must be free by now, because the worker
  // locks it inside waitMutex.
  std::lock_guard<std::mutex> wait(s->waitMutex);
  s->cv.notify_one();
  return true;
}

bool Thread::isIdle() const {
  auto s = handle();
  if (!s) return false;
  const int st = s->state.load();
  return st == 1 || st == 4;
}

std::thread::id Thread::id() const {
  auto s = handle();
  if (!s) return std::thread::id();
  std::lock_guard<std::mutex> lock(s->stateMutex);
  return s->thread.get_id();
}

int Thread::state() const {
  auto s = handle();
  return s ? s->state.load() : 0;
}

void Thread::stop() { stopStructure(handle()); }

void Thread::stopStructure(const std::shared_ptr<Structure>& s) {
  if (!s) return;
  // Held through the join, so a start, attach or assign from another thread waits until the worker
  // has ended.
  std::lock_guard<std::mutex> lock(s->stateMutex);
  if (s->state.load() == 0) return;
  releaseWaiters(s->waitMutex, s->keepRunning, s->cv);
  if (s->thread.joinable()) s->thread.join();
  {
    // Cleared only after the join, since the worker reads both until it ends.
    std::lock_guard<std::mutex> taskLock(s->taskMutex);
    s->callback = nullptr;
    s->queue.reset();
  }
  s->state.store(0);
}

void Thread::releaseWaiters(std::mutex& mutex, bool& flag, std::condition_variable& cv) {
  std::unique_lock<std::mutex> lock(mutex);
  // A flag that is already clear means an earlier call did the work, so repeated calls do nothing.
  if (!flag) return;
  flag = false;
  lock.unlock();
  cv.notify_all();
}

void Thread::loop(std::shared_ptr<Structure> s) {
  const std::thread::id self = std::this_thread::get_id();
  for (;;) {
    {
      std::unique_lock<std::mutex> wait(s->waitMutex);
      // Sleeps until a task is set or the worker is told to stop. A task set before the stop still
      // runs, because the flag is looked at only when no task is found.
      s->cv.wait(wait, [&] { return !s->keepRunning || s->hasTask(); });
    }
    Task task;
    std::shared_ptr<Queue> queue;
    {
      std::lock_guard<std::mutex> lock(s->taskMutex);
      task = std::move(s->task);
      // A moved-from std::function has an unspecified value, and hasTask() tests this one, so it
      // is emptied explicitly.
      s->task = nullptr;
      queue = s->queue;
    }
    if (!task) {
      if (s->running()) continue;
      // Stopping: what is still queued runs before the thread ends.
      while (queue) {
        std::optional<Task> next = queue->pop();
        if (!next) break;
        s->state.store(3);
        runTask(*next);
      }
      return;
    }
    s->state.store(3);
    runTask(task);
    // Frees what the task captured before the worker reports itself idle.
    task = nullptr;

    bool pulled = false;
    if (queue) {
      if (std::optional<Task> next = queue->pop()) {
        std::lock_guard<std::mutex> lock(s->taskMutex);
        // A pulled task goes through the same slot as an assigned one, so the next wait returns at
        // once.
        s->task = std::move(*next);
        s->state.store(2);
        pulled = true;
      }
    }
    StateCallback callback;
    {
      std::lock_guard<std::mutex> lock(s->taskMutex);
      callback = s->callback;
    }
    // Must come before the callback: the pool's callback can wake the manager, which passes over a
    // worker that is not idle yet.
    if (!pulled) s->state.store(4);
    if (callback) callback(!pulled, self);
  }
}

// ---- ThreadPool --------------------------------------------------------------

struct ThreadPool::Structure {
  std::list<Thread> workers;  // touched by create and then only by the manager
  std::shared_ptr<Queue> queue = std::make_shared<Queue>(0);
  StateCallback workerCallback;
  std::thread manager;
  std::mutex managerMutex;
  bool keepRunning = true;
  std::condition_variable cv;
  std::atomic<uint64_t> target{0};
  std::atomic<uint64_t> current{0};
  // Raised by the worker callback and lowered by the manager as it hands out tasks or removes
  // workers.
  std::atomic<uint64_t> idle{0};

  // The brief lock makes the notify fall outside the manager's step from testing hasWork() to
  // sleeping, so a change to the atomic counts is not missed.
  void signal() {
    { std::lock_guard<std::mutex> lock(managerMutex); }
    cv.notify_one();
  }
  void addWorkers(uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
      Thread worker;
      worker.attach(queue, workerCallback);
      workers.push_back(std::move(worker));
    }
  }
  // Growing waits for queued tasks, shrinking for an idle worker. With 2 of 4 wanted workers, none
  // idle and 5 tasks queued there is work; with an empty queue there is none until the current
  // count exceeds the target.
  bool hasWork() const {
    const uint64_t queued = queue->count();
    return (idle.load() > 0 && (queued > 0 || current.load() > target.load())) ||
           (queued > 0 && current.load() < target.load());
  }
};

ThreadPool::ThreadPool(int unused, size_t threads) : s_(std::make_shared<Structure>()) {
  (void)unused;
  create(s_, threads);
}

ThreadPool::~ThreadPool() { stop(); }

ThreadPool::Handle ThreadPool::handle() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return s_;
}

void ThreadPool::create(const Handle& s, size_t count) {
  // The structure stores this callback, so a shared pointer in it would keep the structure alive
  // forever.
  std::weak_ptr<Structure> weak = s;
  s->workerCallback = [weak](bool noTaskPulled, std::thread::id) {
    if (!noTaskPulled) return;
    if (Handle pool = weak.lock()) {
      // Only the step from no idle worker to one needs a signal; with more idle, the manager has
      // already been told.
      if (pool->idle.fetch_add(1) == 0) pool->signal();
    }
  };
  if (count == 0) count = 1;
  s->addWorkers(count);
  s->target.store(count);
  s->current.store(count);
  s->idle.store(count);
  // Started last, so that the manager finds the workers and counts complete.
  s->manager = std::thread(&ThreadPool::loop, s);
}

bool ThreadPool::post(const Handle& s, Task&& task) {
  if (!s || !task) return false;
  auto [before, accepted] = s->queue->push(std::move(task));
  if (accepted && before == 0) s->signal();
  return accepted;
}

bool ThreadPool::postAll(const Handle& s, TaskList&& tasks) {
  if (!s) return false;
  // An empty task would put a worker in state 2 with nothing for its wait to find, so such tasks
  // are removed first.
  tasks.remove_if([](const Task& t) { return !t; });
  if (tasks.empty()) return false;
  auto [before, accepted] = s->queue->pushAll(tasks);
  if (accepted && before == 0) s->signal();
  return accepted;
}

void ThreadPool::setThreadCount(const Handle& s, size_t n, bool signal) {
  if (!s || n == 0) return;
  if (s->target.exchange(n) != n && signal) s->signal();
}

void ThreadPool::stop(const Handle& s) {
  if (!s) return;
  Thread::releaseWaiters(s->managerMutex, s->keepRunning, s->cv);
  // A thread cannot join itself, so a call made on the manager thread skips the join.
  if (s->manager.joinable() && s->manager.get_id() != std::this_thread::get_id()) s->manager.join();
  s->target.store(0);
  s->current.store(0);
  s->idle.store(0);
}

void ThreadPool::loop(Handle s) {
  std::unique_lock<std::mutex> lock(s->managerMutex);
  s->cv.wait(lock, [&] { return !s->keepRunning || s->hasWork(); });
  while (s->keepRunning) {
    // Released while workers are handled, because their callbacks lock it in signal().
    lock.unlock();
    uint64_t surplus = 0;
    const uint64_t target = s->target.load(), current = s->current.load();
    if (current < target) {
      s->addWorkers(target - current);
      s->current.fetch_add(target - current);
      s->idle.fetch_add(target - current);
    } else {
      surplus = current - target;
    }
    for (auto it = s->workers.begin(); it != s->workers.end() && s->idle.load() > 0;) {
      if (!it->isIdle()) {
        ++it;
        continue;
      }
      // A failed wake on an idle worker means it found no task, so surplus workers go only once
      // the queue has run dry. With 4 workers and a target of 2, up to 2 are erased in one pass.
      if (it->wake()) {
        s->idle.fetch_sub(1);
        ++it;
      } else if (surplus > 0) {
        it = s->workers.erase(it);  // stops and joins the worker
        s->idle.fetch_sub(1);
        s->current.fetch_sub(1);
        --surplus;
      } else {
        ++it;
      }
    }
    lock.lock();
    s->cv.wait(lock, [&] { return !s->keepRunning || s->hasWork(); });
  }
  // Each worker removed below first runs what is still queued and is then joined; its callback may
  // need this mutex meanwhile.
  lock.unlock();
  while (!s->workers.empty()) s->workers.pop_front();
}

bool ThreadPool::post(const Task& task) { return post(handle(), Task(task)); }
bool ThreadPool::post(Task&& task) { return post(handle(), std::move(task)); }
bool ThreadPool::postAll(const TaskList& tasks) { return postAll(handle(), TaskList(tasks)); }
bool ThreadPool::postAll(TaskList&& tasks) { return postAll(handle(), std::move(tasks)); }

bool ThreadPool::takeAll(TaskList& out) {
  auto s = handle();
  return s && s->queue->takeAll(out);
}

void ThreadPool::clear() {
  if (auto s = handle()) s->queue->clear();
}

void ThreadPool::setThreadCount(size_t n) { setThreadCount(handle(), n, true); }
uint64_t ThreadPool::targetCount() const {
  auto s = handle();
  return s ? s->target.load() : 0;
}
uint64_t ThreadPool::currentCount() const {
  auto s = handle();
  return s ? s->current.load() : 0;
}
uint64_t ThreadPool::idleCount() const {
  auto s = handle();
  return s ? s->idle.load() : 0;
}
uint64_t ThreadPool::queuedCount() const {
  auto s = handle();
  return s ? s->queue->count() : 0;
}
void ThreadPool::stop() { stop(handle()); }

size_t ThreadPool::defaultThreadCount() {
  // The standard lets this return 0 when the number is not known.
  unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

}  // namespace utilsThread
