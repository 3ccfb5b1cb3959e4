// The browser process's main message loop, reachable process-wide.
#pragma once

#include "include/base/cef_callback.h"
#include "include/cef_task.h"

namespace client {

class MainMessageLoop {
 public:
  // Get: the single loop, null when none exists.
  static MainMessageLoop* Get();

  // Run: runs until Quit; returns the loop's result.
  virtual int Run() = 0;
  // Quit: ends Run.
  virtual void Quit() = 0;
  // PostTask: runs the task on the main thread (any thread may post).
  virtual void PostTask(CefRefPtr<CefTask> task) = 0;
  // RunsTasksOnCurrentThread: true on the main thread.
  virtual bool RunsTasksOnCurrentThread() const = 0;
  // SetCurrentModelessDialog: the dialog whose messages the loop routes.
  virtual void SetCurrentModelessDialog(HWND hWndDialog) = 0;
  virtual ~MainMessageLoop();

  // PostClosure: PostTask of the closure.
  void PostClosure(base::OnceClosure closure);

 protected:
  MainMessageLoop();

 private:
  DISALLOW_COPY_AND_ASSIGN(MainMessageLoop);
};

}  // namespace client
