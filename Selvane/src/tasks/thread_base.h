// The worker-thread base of the shell's background tasks and the statistics
// sender: one thread that runs the work while the state says run, waits while
// it says idle, and ends on stop.
#pragma once

#include <condition_variable>
#include <mutex>

#include "win32.h"

class thread_base {
 public:
  enum State { kRun = 0, kIdle = 1, kStop = 3 };

  // No thread yet; state idle, stop wait 3000 ms.
  thread_base();
  // Wakes a waiting worker; does not wait for it (owners call Stop first).
  virtual ~thread_base();
  thread_base(const thread_base&) = delete;
  thread_base& operator=(const thread_base&) = delete;

  // ThreadLoop: runs _thread_run while the state is run, waits while idle,
  // returns on any other state.
  virtual void ThreadLoop();
  // _thread_run: the work, once per pass of the loop.
  virtual void _thread_run() = 0;

  // Start: starts the worker thread (it waits, idle); TRUE when it runs.
  BOOL Start();
  // Notify: wakes the worker when it waits. Any thread.
  void Notify();
  // NotifyExit: the same wake-up, used by the destructor.
  void NotifyExit() { Notify(); }
  // Stop: state stop, wake, wait up to the stop wait for the thread, close its handle.
  void Stop();

  // SetState / GetState: under the waiter's mutex.
  void SetState(int state);
  int GetState();
  // RunNow: state run, then Notify (how an owner starts the work).
  void RunNow();

  static DWORD ThreadProc(LPVOID object);

 protected:
  HANDLE thread_ = nullptr;
  DWORD stopWait_ = 3000;

 private:
  bool waiting_ = false;
  std::condition_variable cond_;
  std::mutex mutex_;
  int state_ = kIdle;
};
