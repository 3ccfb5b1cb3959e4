/*
 * Runs a subclass's run() on one owned thread, with an atomic flag that both bars a second start
 * and tells the body to end.
 */
#include "thread/thread_manager.h"

ThreadManager::~ThreadManager() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

void ThreadManager::start() {
  if (running_) return;
  std::lock_guard<std::mutex> lock(startMutex_);
  // Tested again because another caller may have started the thread while this one waited for the
  // lock.
  if (running_) return;
  running_ = true;
  thread_ = std::thread([this] { run(); });
}

void ThreadManager::stop() { running_ = false; }

void ThreadManager::join() {
  if (thread_.joinable()) thread_.join();
}

void ThreadManager::detach() {
  if (thread_.joinable()) thread_.detach();
}

bool ThreadManager::isRunning() const { return running_; }
