/*
 * Keeps the hosts by id and takes each from launch through a live channel window to exit. A view's
 * request returns a known host, shares the window of a live one, or starts a process. A started
 * process needs two events, which may come in either order: the start report brings its process
 * id, the announcement its window, and the window is accepted when that id owns it. An exit then
 * reaches the ended host and those sharing its window.
 */
#include "ChildProcessHostManager.h"

#include "BrowserProcessWnd.h"
#include "CxLogger.h"

CChildProcessHostManager* CChildProcessHostManager::GetInstance() {
  static CChildProcessHostManager manager;
  return &manager;
}

CChildProcessHostManager::CChildProcessHostManager() : CProcessMonitor(u"__MsgWnd__") {}

CChildProcessHost* CChildProcessHostManager::CreateProcessHostInstance(DWORD hostId) {
  // The counter starts at 100 and is raised first, so the first generated id is 101.
  if (hostId == 0) hostId = ++m_counter;
  auto* host = new CChildProcessHost(hostId, this);
  m_hosts[hostId] = host;
  return host;
}

CChildProcessHost* CChildProcessHostManager::FindHost(DWORD hostId) const {
  auto it = m_hosts.find(hostId);
  return it == m_hosts.end() ? nullptr : it->second;
}

CChildProcessHost* CChildProcessHostManager::LaunchExistProcessHost(
    const BrowserLaunchContext& context, const CString& switches) {
  if (context.hostId != 0) {
    if (CChildProcessHost* host = FindHost(context.hostId)) return host;
  }
  for (const auto& entry : m_hosts) {
    CChildProcessHost* running = entry.second;
    if (!running || running->processType != CChildProcessHost::kBrowserProcessType) continue;
    // A host still starting has no window yet, so a view requested meanwhile gets a process of its
    // own.
    if (!running->peerWindow || !IsWindow(running->peerWindow)) continue;
    CChildProcessHost* host = CreateProcessHostInstance(0);
    // The sharing host copies the window but not the process record, so the wait in TerminateAll
    // skips it.
    host->peerWindow = running->peerWindow;
    return host;
  }
  CChildProcessHost* host = CreateProcessHostInstance(context.hostId);
  host->LaunchProcess(context.channelWindow, switches);
  return host;
}

void CChildProcessHostManager::OnProcessStart(const PROCESS_INFORMATION* info, DWORD id) {
  CChildProcessHost* host = FindHost(id);
  if (!host || !info) return;
  host->process = *info;
  if (!info->hProcess) {
    // The launch failed: nothing will announce itself or end; tell the views now.
    OnProcessExit(nullptr, id);
    return;
  }
  CXLOG(2, u"browser process %u of host %u started", info->dwProcessId, id);
  // The process may announce itself before this report arrives. The held window goes through
  // OnAnnouncement again, now that there is a process id to compare with its owner.
  auto held = m_heldAnnouncements.find(id);
  if (held != m_heldAnnouncements.end()) {
    const HWND window = held->second;
    m_heldAnnouncements.erase(held);
    OnAnnouncement(id, window);
  }
}

void CChildProcessHostManager::OnAnnouncement(DWORD hostId, HWND window) {
  CChildProcessHost* host = FindHost(hostId);
  if (!host) return;
  if (host->launched && host->process.dwProcessId == 0 && !host->exited) {
    m_heldAnnouncements[hostId] = window;
    return;
  }
  DWORD owner = 0;
  if (!window || !GetWindowThreadProcessId(window, &owner) || owner == 0 ||
      owner != host->process.dwProcessId) {
    CXLOG(4, u"announcement of host %u from another process ignored", hostId);
    return;
  }
  Accept(host, window);
}

void CChildProcessHostManager::Accept(CChildProcessHost* host, HWND window) {
  // Set before the flush, which posts the queue only to a live peer window.
  host->peerWindow = window;
  host->FlushPendingMessages();
  host->OnInitReady(host->id, -1, -1);
}

void CChildProcessHostManager::OnProcessExit(HANDLE process, DWORD id) {
  CChildProcessHost* ended = FindHost(id);
  if (ended) {
    CXLOG(4, u"browser process %u of host %u ended", ended->process.dwProcessId, id);
    if (ended->process.dwProcessId)
      CBrowserProcessWnd::GetInstance()->GetChannel()->Peers().Remove(ended->process.dwProcessId);
    ended->OnProcessEnd(id);
    if (ended->processType == CChildProcessHost::kBrowserProcessType) {
      const HWND peer = ended->peerWindow;
      for (const auto& entry : m_hosts) {
        CChildProcessHost* host = entry.second;
        if (!host) continue;
        // A host that never announced itself shares nothing: only the ended one.
        if (host == ended || (peer && host->peerWindow == peer)) host->OnProcessExit(process, id);
      }
    }
  }
  // Erased after the loop, which still needs the ended host's entry.
  m_heldAnnouncements.erase(id);
  m_hosts.erase(id);
}

bool CChildProcessHostManager::TerminateAll() {
  // Counts timed-out waits only. With five hung processes, three take 1000 ms each and are
  // terminated; the budget of 3000 is then reached and the other two are terminated without a
  // wait.
  DWORD budget = 0;
  while (!m_hosts.empty()) {
    auto first = m_hosts.begin();
    CChildProcessHost* host = first->second;
    m_hosts.erase(first);
    HANDLE process = host ? host->process.hProcess : nullptr;
    if (process) {
      const DWORD wait = WaitForSingleObject(process, kWaitEachMs);
      if (wait == WAIT_ABANDONED_0) {
        TerminateProcess(process, 0xFFFFFFFF);
      } else if (wait == WAIT_TIMEOUT) {
        TerminateProcess(process, 0xFFFFFFFF);
        budget += kWaitEachMs;
      }
    }
    if (budget >= kBudgetMs) {
      for (const auto& entry : m_hosts) {
        if (entry.second && entry.second->process.hProcess)
          TerminateProcess(entry.second->process.hProcess, 0xFFFFFFFF);
      }
      m_hosts.clear();
      break;
    }
  }
  return true;
}
