/*
 * Maps the main loop onto CEF's global functions, with CEF's UI thread as the main thread.
 */
#include "main_message_loop_std.h"

#include "include/cef_app.h"

namespace client {

int MainMessageLoopStd::Run() {
  CefRunMessageLoop();
  // CefRunMessageLoop reports no result, so Run returns 0.
  return 0;
}

void MainMessageLoopStd::Quit() { CefQuitMessageLoop(); }

void MainMessageLoopStd::PostTask(CefRefPtr<CefTask> task) { CefPostTask(TID_UI, task); }

bool MainMessageLoopStd::RunsTasksOnCurrentThread() const { return CefCurrentlyOn(TID_UI); }

// CEF's loop routes dialog messages itself.
void MainMessageLoopStd::SetCurrentModelessDialog(HWND) {}

}  // namespace client
