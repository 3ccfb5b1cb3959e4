/*
 * Runs a worker thread that owns a message-only window and keeps a second such window on the
 * thread that starts it. Start creates the events and the notification window, launches
 * ThreadFunction and blocks until the worker reports itself. Run then alternates between waiting
 * and pumping until WaitForExit signals the stop event. A window belongs to the thread that
 * created it, so the worker creates and destroys its own, and the starting thread does the same
 * for the notification window.
 */
#include "BaseWinThread.h"

#include "IPCLog.h"
#include "PostBox.h"

CMessageWnd::CMessageWnd(LPCWSTR className) : m_className(className) {}

LRESULT CMessageWnd::OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return 0; }

bool CMessageWnd::Create() {
  if (GetHwnd()) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &CMessageWnd::WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = m_className.GetString();
  RegisterClassExW(&wc);  // a second object of the class finds it registered
  HWND hwnd = CreateWindowExW(0, m_className.GetString(), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                              nullptr, wc.hInstance, nullptr);
  if (!hwnd) return false;
  // The object is attached only after creation, so messages sent during CreateWindowExW find no
  // object and get default processing.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_hwnd.store(hwnd);
  return true;
}

void CMessageWnd::Destroy() {
  // The exchange lets one caller through; a repeated Destroy sees null and returns. Detaching the
  // object before DestroyWindow keeps the closing messages away from OnMessage.
  HWND hwnd = m_hwnd.exchange(nullptr);
  if (!hwnd) return;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  DestroyWindow(hwnd);
}

LRESULT CMessageWnd::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Payloads posted to the window that it will never handle now.
  if (msg == WM_NCDESTROY) postbox::Drop(hwnd);
  auto* self = reinterpret_cast<CMessageWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // A handler's non-zero answer is reduced to 1, so a sender cannot get another value back; zero
  // leads to default processing.
  if (self && self->OnMessage(hwnd, msg, wParam, lParam)) return 1;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CThreadNotifyWnd::OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return m_owner ? m_owner->OnNotifyMessage(hwnd, msg, wParam, lParam) : 0;
}

CBaseWinThread::CBaseWinThread(LPCWSTR className)
    : CMessageWnd(className), m_notifyWnd(className, this) {}

CBaseWinThread::~CBaseWinThread() {
  for (HANDLE* h : {&m_hThread, &m_hStarted, &m_hStop}) {
    if (*h) CloseHandle(*h);
    *h = nullptr;
  }
}

LRESULT CBaseWinThread::OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return 0; }

bool CBaseWinThread::PumpMessages(UINT stopMessage) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The stop message is removed but not dispatched, and whatever is queued behind it stays
    // there. Zero switches this test off.
    if (stopMessage && msg.message == stopMessage) return true;
    if (!PreTranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return false;
}

bool CBaseWinThread::Start() {
  m_running.store(false);
  m_workerThreadId.store(0);
  m_hThread = nullptr;
  m_hStarted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_hStop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Created before the worker, so that code on the worker can already post to NotifyWindow().
  m_notifyWnd.Create();
  unsigned id = 0;
  m_hThread = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, &CBaseWinThread::ThreadFunction, this, 0, &id));
  if (!m_hThread) {
    // Nothing would ever signal the start: do not wait for it.
    ipclog::Write(u"worker thread could not be created, error %u", GetLastError());
    return false;
  }
  m_workerThreadId.store(id);
  // There is no time-out: an override of OnThreadStarted has to signal m_hStarted, or this call
  // never returns.
  WaitForSingleObject(m_hStarted, INFINITE);
  return id != 0;
}

unsigned CBaseWinThread::ThreadFunction(void* param) {
  auto* self = static_cast<CBaseWinThread*>(param);
  self->m_running.store(true);
  self->Create();
  self->OnThreadStarted();
  self->OnInitThread();
  self->Run(self->m_hStop);
  self->OnExitThread();
  self->m_running.store(false);
  return 0;
}

bool CBaseWinThread::WaitForExit(DWORD milliseconds, bool pump) {
  OnStopRequested(milliseconds, pump);
  if (m_hThread) SetThreadPriority(m_hThread, THREAD_PRIORITY_ABOVE_NORMAL);
  if (m_hStop) SetEvent(m_hStop);
  bool result = false;
  if (m_hThread && !pump) {
    result = WaitForSingleObject(m_hThread, milliseconds) == WAIT_OBJECT_0;
  } else if (m_hThread) {
    for (;;) {
      const DWORD r = MsgWaitForMultipleObjects(1, &m_hThread, FALSE, milliseconds, QS_ALLINPUT);
      if (r == WAIT_OBJECT_0) {
        result = true;
        break;
      }
      if (r != WAIT_OBJECT_0 + 1) break;  // time-out or a failed wait
      MSG msg;
      // The queue can be empty here although the wait reported input: a sent message is delivered
      // inside PeekMessageW and never returned by it.
      if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) continue;
      if (msg.message == WM_QUIT) break;  // consumed: the caller's loop does not see it
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (m_hThread) {
    OnCloseThread();
    CloseHandle(m_hThread);
  }
  m_hThread = nullptr;
  m_workerThreadId.store(0);
  for (HANDLE* h : {&m_hStarted, &m_hStop}) {
    if (*h) CloseHandle(*h);
    *h = nullptr;
  }
  OnStopped(result);
  // DestroyWindow works only on the creating thread, so WaitForExit belongs on the thread that
  // called Start.
  m_notifyWnd.Destroy();
  return result;
}

void CBaseWinThread::OnCloseThread() {}

void CBaseWinThread::Restart(DWORD milliseconds, bool pump) {
  WaitForExit(milliseconds, pump);
  Start();
}

void CBaseWinThread::Resume() {
  if (m_hThread) ResumeThread(m_hThread);
}

void CBaseWinThread::OnThreadStarted() {
  MSG msg;
  // Peeking makes the system create the thread's message queue before the signal goes out.
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  SetEvent(m_hStarted);
}

void CBaseWinThread::OnInitThread() {}

void CBaseWinThread::OnExitThread() {}

void CBaseWinThread::OnStopRequested(DWORD milliseconds, bool pump) {}

void CBaseWinThread::OnStopped(bool result) {}

bool CBaseWinThread::PreTranslateMessage(MSG* msg) { return false; }

void CBaseWinThread::Run(HANDLE stopEvent) {
  for (;;) {
    const DWORD r = MsgWaitForMultipleObjects(1, &stopEvent, FALSE, INFINITE, QS_ALLINPUT);
    if (r != WAIT_OBJECT_0 + 1) break;  // the stop event or a failed wait
    // Empties the queue on every wake, because the wait reports only input that is new since the
    // last look.
    PumpMessages(0);
  }
  Destroy();
}

LRESULT CBaseWinThread::OnNotifyMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return 0;
}
