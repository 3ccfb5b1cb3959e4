// Worker threads, a task queue and a pool of workers kept at a target size
// by a manager thread. A task is a callable without arguments or result.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace utilsThread {

using Task = std::function<void()>;
using TaskList = std::list<Task>;
// Called on the worker thread after each task: (no task pulled, worker's id).
using StateCallback = std::function<void(bool noTaskPulled, std::thread::id worker)>;

// Two-list queue: producers append to the in list, consumers take from the
// out list, which is refilled by swapping when empty. Capacity 0: unbounded.
class Queue {
 public:
  explicit Queue(uint64_t capacity = 0) : capacity_(capacity) {}

  // Appends one task; returns (count before, accepted).
  std::pair<uint64_t, bool> push(const Task& task);
  std::pair<uint64_t, bool> push(Task&& task);
  // Moves all of `tasks` to the end (the list is left empty when accepted);
  // returns (count before, accepted).
  std::pair<uint64_t, bool> pushAll(TaskList& tasks);
  // Removes and returns the first task; none when empty.
  std::optional<Task> pop();
  // Moves every task to the end of `out`; false when the queue was empty.
  bool takeAll(TaskList& out);
  // Destroys every queued task.
  void clear();
  // Tasks in both lists.
  uint64_t count() const { return count_.load(); }

 private:
  std::pair<uint64_t, bool> pushLocked(Task&& task);

  const uint64_t capacity_;
  std::atomic<uint64_t> count_{0};
  std::mutex inMutex_;
  TaskList in_;
  std::mutex outMutex_;
  TaskList out_;
};

// A worker thread that runs one task at a time and, attached to a queue,
// pulls further tasks from it. States: 0 not started, 1 waiting without
// work, 2 task set, 3 running, 4 idle and attached.
class Thread {
 public:
  struct Structure;

  // Makes the worker and starts it.
  Thread();
  // Stops (finishing the current task and, when attached, the queue) and joins.
  ~Thread();
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the worker thread in state 0; true when it started.
  bool start();
  // Attaches an idle worker to `queue` (state 4); false for an empty handle
  // or a busy worker. Does not wake it.
  bool attach(std::shared_ptr<Queue> queue, StateCallback callback);
  // Gives an idle worker `task` (state 2); false for an empty task or a busy
  // worker. Does not wake it.
  bool assign(Task task, StateCallback callback);
  // Wakes a worker with a task set, or an attached idle one when it could
  // pull a task from its queue; true when woken.
  bool wake();
  // State 1 or 4.
  bool isIdle() const;
  // The worker thread's id.
  std::thread::id id() const;
  // Ends the worker and joins it; drops the callback and the queue.
  void stop();
  // The raw state, for inspection.
  int state() const;

  // The worker thread's body.
  static void loop(std::shared_ptr<Structure> s);
  // stop() on a structure handle (null does nothing).
  static void stopStructure(const std::shared_ptr<Structure>& s);
  // Under `mutex`, when `flag` is set: clears it and wakes every sleeper.
  static void releaseWaiters(std::mutex& mutex, bool& flag, std::condition_variable& cv);

 private:
  std::shared_ptr<Structure> handle() const;

  mutable std::mutex mutex_;
  std::shared_ptr<Structure> s_;
};

// Workers over one queue; a manager thread keeps the number of workers at
// the target and hands queued tasks to idle workers.
class ThreadPool {
 public:
  struct Structure;
  using Handle = std::shared_ptr<Structure>;

  // `unused` is not read; `threads` workers (0 gives 1).
  ThreadPool(int unused, size_t threads);
  // Stops the pool when stop() has not run.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues a task; false for an empty task or a refused push.
  bool post(const Task& task);
  bool post(Task&& task);
  // Queues every non-empty task of the list; false when none is left.
  bool postAll(const TaskList& tasks);
  bool postAll(TaskList&& tasks);
  // Moves every queued task to `out`; false when none was queued.
  bool takeAll(TaskList& out);
  // Drops every queued task.
  void clear();
  // Sets the wanted number of workers; 0 is ignored.
  void setThreadCount(size_t n);
  uint64_t targetCount() const;
  uint64_t currentCount() const;
  uint64_t idleCount() const;
  uint64_t queuedCount() const;
  // Ends the manager, which runs what is still queued and stops every worker.
  void stop();
  // The number of processors, at least 1.
  static size_t defaultThreadCount();

  // The same operations on a structure handle.
  static void create(const Handle& s, size_t count);
  static bool post(const Handle& s, Task&& task);
  static bool postAll(const Handle& s, TaskList&& tasks);
  static void setThreadCount(const Handle& s, size_t n, bool signal);
  static void stop(const Handle& s);
  // The manager thread's body.
  static void loop(Handle s);

 private:
  Handle handle() const;

  mutable std::mutex mutex_;
  Handle s_;
};

}  // namespace utilsThread
