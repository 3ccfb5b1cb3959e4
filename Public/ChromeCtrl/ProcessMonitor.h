// Watches child processes on a worker thread: a started process is announced
// by message 2024, its end is reported to the starting thread by 2025.
#pragma once

#include <utility>
#include <vector>

#include "BaseWinThread.h"

// What a browser launch hands to its launch thread.
struct CLaunchParam {
  DWORD hostId = 0;
  HWND monitorWindow = nullptr;
  HWND notifyWindow = nullptr;
  CString commandLine;
};

class CProcessMonitor : public CBaseWinThread {
 public:
  // Messages: 2024 a process started, 2025 a process ended (or stop watching
  // it), 2026 set an event of a watched process.
  static constexpr UINT kProcessStart = 2024;
  static constexpr UINT kProcessExit = 2025;
  static constexpr UINT kSignalEvent = 2026;
  // The stop event and the watched handles must fit one wait.
  static constexpr size_t kMaxWatched = 62;

  explicit CProcessMonitor(LPCWSTR className) : CBaseWinThread(className) {}

  // OnMessage: 2024, 2025 and 2026 on the worker's window; answers 0.
  LRESULT OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Run: waits on the stop event, the watched processes and the queue.
  void Run(HANDLE stopEvent) override;
  // OnNotifyMessage: 2024 (its record, posted through postbox::Post, is taken
  // and freed after OnProcessStart) and 2025; answers 0.
  LRESULT OnNotifyMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

  // OnProcessStart: on the starting thread when a start is reported; does nothing.
  virtual void OnProcessStart(const PROCESS_INFORMATION* info, DWORD id);
  // OnProcessExit: on the starting thread when a watched process ended; does nothing.
  virtual void OnProcessExit(HANDLE process, DWORD id);
  // AddProcess: watches the handle (worker only); a null, listed or 63rd handle is not added.
  virtual void AddProcess(HANDLE process, DWORD id);
  // RemoveProcess: stops watching the first pair with the handle (worker only).
  virtual void RemoveProcess(HANDLE process);
  // SignalProcessEvent: sets the event, a handle of the watched process with that id.
  virtual void SignalProcessEvent(DWORD id, HANDLE event);

 private:
  std::vector<std::pair<HANDLE, DWORD>> m_watched;
};
