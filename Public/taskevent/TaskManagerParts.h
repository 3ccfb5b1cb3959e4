// What the task managers share: the one instance made on first use, the
// worker of a manager's thread pool, and the table of tasks by numeric id.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "PostBox.h"
#include "win32.h"

// CTaskManagerInstance: the process's one manager of type T (T befriends it).
template <class T>
class CTaskManagerInstance {
 public:
  // Get: the manager, made by the first call (on the UI thread).
  static T* Get() {
    if (instance_ == nullptr) instance_ = new T;
    return instance_;
  }
  // Peek: the manager, or null when none was made; never makes one.
  static T* Peek() { return instance_; }
  // Free: deletes the manager when there is one and forgets it.
  static void Free() {
    delete instance_;
    instance_ = nullptr;
  }

 private:
  static inline T* instance_ = nullptr;
};

// CTaskPoolWorker: the worker type of a manager's pool (the pool's parameter
// is the manager): each request, a task id, runs Run on a pool thread.
template <class Manager, void (Manager::*Run)(uint32_t)>
class CTaskPoolWorker {
 public:
  typedef DWORD_PTR RequestType;
  BOOL Initialize(void*) { return TRUE; }
  void Execute(RequestType taskId, void* manager, OVERLAPPED*) {
    (static_cast<Manager*>(manager)->*Run)(static_cast<uint32_t>(taskId));
  }
  void Terminate(void*) {}
};

// CTaskTable: a manager's tasks by id, ids counting from 1. Lock() guards
// the map and whatever the manager keeps in its task records.
template <class Info>
class CTaskTable {
 public:
  typedef std::map<uint32_t, std::shared_ptr<Info>> Map;

  CTaskTable() { InitializeCriticalSection(&lock_); }
  ~CTaskTable() { DeleteCriticalSection(&lock_); }
  CTaskTable(const CTaskTable&) = delete;
  CTaskTable& operator=(const CTaskTable&) = delete;

  // Add: stores the task under the next id; that id.
  uint32_t Add(std::shared_ptr<Info> task) {
    EnterCriticalSection(&lock_);
    const uint32_t id = ++counter_;
    tasks_[id] = std::move(task);
    LeaveCriticalSection(&lock_);
    return id;
  }
  // Find: the task with the id, or null.
  std::shared_ptr<Info> Find(uint32_t id) {
    std::shared_ptr<Info> found;
    EnterCriticalSection(&lock_);
    auto it = tasks_.find(id);
    if (it != tasks_.end()) found = it->second;
    LeaveCriticalSection(&lock_);
    return found;
  }
  // Count: the tasks in the table.
  size_t Count() {
    EnterCriticalSection(&lock_);
    const size_t n = tasks_.size();
    LeaveCriticalSection(&lock_);
    return n;
  }
  CRITICAL_SECTION* Lock() { return &lock_; }
  // Tasks: the map itself; only while holding Lock().
  Map& Tasks() { return tasks_; }

 private:
  CRITICAL_SECTION lock_;
  Map tasks_;
  uint32_t counter_ = 0;
};

// TakePostedRecord: the record a worker posted to the sink's window with a
// progress message (PostRecord: its ticket in wParam), owned by the caller;
// null for any other message or a ticket that is not the window's.
template <class Record>
std::unique_ptr<Record> TakePostedRecord(HWND window, UINT message, UINT progressMessage,
                                         WPARAM wParam) {
  return message == progressMessage ? postbox::Take<Record>(window, message, wParam) : nullptr;
}
