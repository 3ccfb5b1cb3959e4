// A worker thread with a message-only window of its own, and a second
// message-only window on the thread that started it, so that the two threads
// talk by posting window messages.
#pragma once

#include <atomic>

#include "win32.h"

// A message-only window that routes its messages to a virtual handler.
class CMessageWnd {
 public:
  // The class name is registered by the first window that uses it.
  explicit CMessageWnd(LPCWSTR className);
  virtual ~CMessageWnd() = default;
  // OnMessage: non-zero when handled; the base handles nothing.
  virtual LRESULT OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // Create: makes the window on the calling thread; true when it exists.
  bool Create();
  // Destroy: destroys the window (owner thread only) and forgets it.
  void Destroy();
  HWND GetHwnd() const { return m_hwnd.load(); }

 private:
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  std::atomic<HWND> m_hwnd{nullptr};
  CString m_className;
};

class CBaseWinThread;

// The starting thread's window: every message goes to the owner's OnNotifyMessage.
class CThreadNotifyWnd : public CMessageWnd {
 public:
  CThreadNotifyWnd(LPCWSTR className, CBaseWinThread* owner)
      : CMessageWnd(className), m_owner(owner) {}
  LRESULT OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  CBaseWinThread* m_owner;
};

// The ids of the constructing thread and of the worker thread.
class CDualThreadChecker {
 public:
  CDualThreadChecker() : m_ownerThreadId(GetCurrentThreadId()) {}
  virtual ~CDualThreadChecker() = default;
  DWORD OwnerThreadId() const { return m_ownerThreadId; }
  DWORD WorkerThreadId() const { return m_workerThreadId.load(); }

 protected:
  DWORD m_ownerThreadId;
  std::atomic<DWORD> m_workerThreadId{0};
};

// The worker's own window is this object; the notification window a member.
class CBaseWinThread : public CMessageWnd, public CDualThreadChecker {
 public:
  explicit CBaseWinThread(LPCWSTR className);
  // Closes the thread handle and the events still open.
  ~CBaseWinThread() override;

  // OnMessage: the worker window's messages; the base handles none.
  LRESULT OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  // PumpMessages: handles every queued message; true at once when stopMessage
  // (non-zero) is met, false when the queue is empty.
  virtual bool PumpMessages(UINT stopMessage);
  // Start: makes the notification window, starts the worker and waits until it
  // runs; true when a thread came up.
  virtual bool Start();
  // WaitForExit: asks the worker to stop and waits up to milliseconds, pumping
  // this thread's messages when pump is set; true when the worker ended.
  virtual bool WaitForExit(DWORD milliseconds, bool pump);
  // OnCloseThread: just before the thread handle is closed; does nothing.
  virtual void OnCloseThread();
  // Restart: WaitForExit with the same arguments, then Start.
  virtual void Restart(DWORD milliseconds, bool pump);
  // Resume: resumes the thread when there is one.
  virtual void Resume();
  // OnThreadStarted: on the worker: makes its queue and signals the start.
  virtual void OnThreadStarted();
  // OnInitThread / OnExitThread: on the worker before and after its loop; do nothing.
  virtual void OnInitThread();
  virtual void OnExitThread();
  // OnStopRequested: first step of WaitForExit; does nothing.
  virtual void OnStopRequested(DWORD milliseconds, bool pump);
  // OnStopped: last step of WaitForExit before the notification window goes; does nothing.
  virtual void OnStopped(bool result);
  // PreTranslateMessage: true when the message is taken before dispatch; false.
  virtual bool PreTranslateMessage(MSG* msg);
  // Run: the worker's loop until the stop event; then its window goes.
  virtual void Run(HANDLE stopEvent);
  // OnNotifyMessage: the notification window's messages (starting thread); answers 0.
  virtual LRESULT OnNotifyMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  // IsRunning: the worker's thread function runs.
  bool IsRunning() const { return m_running.load(); }
  // NotifyWindow: the starting thread's window, null outside Start..WaitForExit.
  HWND NotifyWindow() const { return m_notifyWnd.GetHwnd(); }
  HANDLE ThreadHandle() const { return m_hThread; }

 protected:
  HANDLE m_hThread = nullptr;
  HANDLE m_hStarted = nullptr;
  HANDLE m_hStop = nullptr;
  std::atomic<bool> m_running{false};
  CThreadNotifyWnd m_notifyWnd;

 private:
  static unsigned ThreadFunction(void* param);
};
