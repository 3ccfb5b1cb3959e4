// The parts of Lumetra's start-up and shutdown that other parts of the shell
// provide: the unelevated relaunch, the skinned UI, the statistics, the
// browser-process window, the main window and the task managers. The
// start-up calls them in its order; a program (or a test) plugs in its own.
#pragma once

#include "win32.h"

class IStartupParts {
 public:
  virtual ~IStartupParts() = default;

  // LowrunExe: true when this process goes on; false when it has started its
  // unelevated copy and must end.
  virtual bool LowrunExe() = 0;
  // InitPelmUI: starts the skinned-UI library with its theme; false when it cannot.
  virtual bool InitPelmUI() = 0;
  // RecordAppStart: the usage-statistics event "app_start_c" with the value 3.
  virtual void RecordAppStart() = 0;
  // CreateBrowserProcessWindow: the message-only browser-process window,
  // whose creation starts the IPC channel and monitor threads.
  virtual void CreateBrowserProcessWindow() = 0;
  // CreateMainWindow: constructs the main window object and creates its
  // window of class "HalvoSelvaneMainWnd"; null (object already destroyed) on failure.
  virtual HWND CreateMainWindow() = 0;
  // ShowMainWindow: the main window's own show operation with SW_SHOW.
  virtual void ShowMainWindow(HWND window) = 0;

  // Shutdown after the message loop, called in this order.
  // CloseIpcChannel: closes the browser-process window's channel (waits up to 1000 ms).
  virtual void CloseIpcChannel() = 0;
  // EndBrowserProcesses: ends the browser processes, then stops the monitor thread.
  virtual void EndBrowserProcesses() = 0;
  // DestroyBrowserProcessWindow: destroys the browser-process window.
  virtual void DestroyBrowserProcessWindow() = 0;
  // StopMediaTasks, StopDownloader, StopExports: shut the task managers down
  // when they exist (running processes end; pools wait up to 1200 ms).
  virtual void StopMediaTasks() = 0;
  virtual void StopDownloader() = 0;
  virtual void StopExports() = 0;
  // DestroyMainWindow: frees the main window object (last).
  virtual void DestroyMainWindow() = 0;
};

// SetStartupParts: the parts the start-up uses from now on (not owned);
// null brings back the program's own.
void SetStartupParts(IStartupParts* parts);
// GetStartupParts: the parts in use.
IStartupParts& GetStartupParts();
