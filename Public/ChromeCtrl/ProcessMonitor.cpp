/*
 * Runs a worker loop that waits on a stop event, the watched process handles and the thread's
 * message queue at once. Messages to the worker's window add or drop handles or set an event. A
 * process that ends is dropped from the list and reported by a message posted to the notify
 * window, where OnNotifyMessage calls the overridable hooks. The watched list has no lock, so it
 * must be touched on the worker only.
 */
#include "ProcessMonitor.h"

#include <algorithm>

#include "IPCLog.h"
#include "PostBox.h"

LRESULT CProcessMonitor::OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kProcessStart:
      AddProcess(reinterpret_cast<HANDLE>(wParam), static_cast<DWORD>(lParam));
      break;
    case kProcessExit:
      RemoveProcess(reinterpret_cast<HANDLE>(wParam));
      break;
    case kSignalEvent:
      SignalProcessEvent(static_cast<DWORD>(wParam), reinterpret_cast<HANDLE>(lParam));
      break;
    default:
      break;
  }
  return 0;
}

void CProcessMonitor::Run(HANDLE stopEvent) {
  for (;;) {
    // Rebuilt on each pass, because pumped messages and ended processes change the list.
    std::vector<HANDLE> handles{stopEvent};
    for (const auto& w : m_watched) handles.push_back(w.first);
    const DWORD count = static_cast<DWORD>(handles.size());
    const DWORD r = MsgWaitForMultipleObjects(count, handles.data(), FALSE, INFINITE, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0 + count) {
      PumpMessages(0);
      continue;
    }
    if (r <= WAIT_OBJECT_0 || r >= WAIT_OBJECT_0 + count) {
      if (r != WAIT_OBJECT_0)
        ipclog::Write(u"process monitor wait failed, error %u", GetLastError());
      break;
    }
    // Slot 0 is the stop event, so a result of WAIT_OBJECT_0 + 2 means m_watched[1]. The pair is
    // removed before the next wait, since an ended process stays signalled and would wake the loop
    // again at once.
    const auto ended = m_watched[r - WAIT_OBJECT_0 - 1];
    m_watched.erase(m_watched.begin() + (r - WAIT_OBJECT_0 - 1));
    if (HWND notify = NotifyWindow())
      PostMessageW(notify, kProcessExit, reinterpret_cast<WPARAM>(ended.first), ended.second);
  }
  Destroy();
}

LRESULT CProcessMonitor::OnNotifyMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kProcessStart) {
    const auto info = postbox::Take<PROCESS_INFORMATION>(hwnd, msg, wParam);
    OnProcessStart(info.get(), static_cast<DWORD>(lParam));
  } else if (msg == kProcessExit) {
    OnProcessExit(reinterpret_cast<HANDLE>(wParam), static_cast<DWORD>(lParam));
  }
  return 0;
}

void CProcessMonitor::OnProcessStart(const PROCESS_INFORMATION* info, DWORD id) {}

void CProcessMonitor::OnProcessExit(HANDLE process, DWORD id) {}

void CProcessMonitor::AddProcess(HANDLE process, DWORD id) {
  if (!process) return;
  auto same = [process](const std::pair<HANDLE, DWORD>& w) { return w.first == process; };
  if (std::any_of(m_watched.begin(), m_watched.end(), same)) return;
  // 62 processes and the stop event make 63 handles, the most that MsgWaitForMultipleObjects
  // accepts.
  if (m_watched.size() >= kMaxWatched) {
    ipclog::Write(u"process %u not watched: %u processes are watched already", id,
                  static_cast<unsigned>(kMaxWatched));
    return;
  }
  m_watched.emplace_back(process, id);
}

void CProcessMonitor::RemoveProcess(HANDLE process) {
  auto it =
      std::find_if(m_watched.begin(), m_watched.end(),
                   [process](const std::pair<HANDLE, DWORD>& w) { return w.first == process; });
  if (it != m_watched.end()) m_watched.erase(it);
}

void CProcessMonitor::SignalProcessEvent(DWORD id, HANDLE event) {
  auto it = std::find_if(m_watched.begin(), m_watched.end(),
                         [id](const std::pair<HANDLE, DWORD>& w) { return w.second == id; });
  if (it == m_watched.end()) return;
  HANDLE local = nullptr;
  // The event handle has meaning only in the watched process, so it is duplicated into this one
  // before it can be set; the process handle needs the PROCESS_DUP_HANDLE right.
  if (!DuplicateHandle(it->first, event, GetCurrentProcess(), &local, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    ipclog::Write(u"event of process %u could not be taken over, error %u", id, GetLastError());
    return;
  }
  SetEvent(local);
  CloseHandle(local);
}
