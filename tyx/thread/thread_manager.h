// Base for an object that owns one thread running its run().
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class ThreadManager {
 public:
  virtual ~ThreadManager();
  // Starts run() on a new owned thread unless running. A previous thread
  // must have been joined or detached first.
  virtual void start();
  // The thread body; expected to poll isRunning().
  virtual void run() = 0;
  // Asks run() to end.
  virtual void stop();
  // Joins the owned thread when it is joinable.
  virtual void join();
  // Detaches the owned thread when there is one.
  virtual void detach();
  // Whether start() ran and stop() did not since.
  virtual bool isRunning() const;

 private:
  std::atomic<bool> running_{false};
  std::mutex startMutex_;
  std::thread thread_;
};
