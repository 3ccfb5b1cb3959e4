/*
 * Runs a worker thread as a loop over a state that is read and changed under one mutex. RunNow and
 * Stop set the state first and wake the worker second, so a woken worker finds the new value. The
 * work repeats until something moves the state away from run.
 */
#include "thread_base.h"

thread_base::thread_base() = default;

thread_base::~thread_base() { NotifyExit(); }

BOOL thread_base::Start() {
  if (thread_ != nullptr) return TRUE;
  thread_ = CreateThread(nullptr, 0, &thread_base::ThreadProc, this, 0, nullptr);
  return thread_ != nullptr;
}

DWORD thread_base::ThreadProc(LPVOID object) {
  static_cast<thread_base*>(object)->ThreadLoop();
  return 0;
}

void thread_base::ThreadLoop() {
  for (;;) {
    int state = GetState();
    if (state == kRun) {
      _thread_run();
    } else if (state == kIdle) {
      std::unique_lock<std::mutex> lock(mutex_);
      // Testing again under the lock catches a state set since GetState, and a spurious wake-up.
      while (state_ == kIdle) {
        waiting_ = true;
        cond_.wait(lock);
      }
      waiting_ = false;
    } else {
      return;
    }
  }
}

void thread_base::Notify() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (waiting_) {
    waiting_ = false;
    cond_.notify_one();
  }
}

void thread_base::SetState(int state) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = state;
}

int thread_base::GetState() {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

void thread_base::RunNow() {
  SetState(kRun);
  Notify();
}

void thread_base::Stop() {
  SetState(kStop);
  Notify();
  if (thread_ != nullptr) {
    WaitForSingleObject(thread_, stopWait_);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
}
