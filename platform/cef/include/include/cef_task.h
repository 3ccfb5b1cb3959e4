// Tasks posted to CEF's threads.
//
// Here every thread id names the thread that called CefInitialize (the UI
// thread): work posted to TID_IO, TID_FILE_* or TID_RENDERER runs there too.
#pragma once

#include <cstdint>

#include "include/cef_base.h"

class CefTask : public virtual CefBaseRefCounted {
 public:
  // Execute: runs on the thread the task was posted to.
  virtual void Execute() = 0;
};

// CefCurrentlyOn: true when called on the thread of that id.
bool CefCurrentlyOn(cef_thread_id_t threadId);
// CefPostTask: queues the task (the queue keeps a reference); false before
// CefInitialize or after CefShutdown.
bool CefPostTask(cef_thread_id_t threadId, CefRefPtr<CefTask> task);
// CefPostDelayedTask: as CefPostTask, run after delay_ms milliseconds.
bool CefPostDelayedTask(cef_thread_id_t threadId, CefRefPtr<CefTask> task, int64_t delay_ms);

class CefTaskRunner : public virtual CefBaseRefCounted {
 public:
  // GetForCurrentThread / GetForThread: the runner of that thread, or null.
  static CefRefPtr<CefTaskRunner> GetForCurrentThread();
  static CefRefPtr<CefTaskRunner> GetForThread(cef_thread_id_t threadId);
  virtual bool IsSame(CefRefPtr<CefTaskRunner> that) = 0;
  virtual bool BelongsToCurrentThread() = 0;
  virtual bool BelongsToThread(cef_thread_id_t threadId) = 0;
  virtual bool PostTask(CefRefPtr<CefTask> task) = 0;
  virtual bool PostDelayedTask(CefRefPtr<CefTask> task, int64_t delay_ms) = 0;
};
