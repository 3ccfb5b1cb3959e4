// Every browser-process host of the application: decides whether a new view
// starts a browser process or shares an announced one, records starts and
// ends reported by the monitor thread, and ends the processes at exit.
#pragma once

#include <map>

#include "ChildProcessHost.h"
#include "ProcessMonitor.h"

// What the browser-process window hands over when a view needs a host.
struct BrowserLaunchContext {
  DWORD hostId = 0;              // 0 asks for a new id
  HWND channelWindow = nullptr;  // the launcher's "biw"
};

class CChildProcessHostManager : public CProcessMonitor {
 public:
  // Time limits of TerminateAll.
  static constexpr DWORD kWaitEachMs = 1000;
  static constexpr DWORD kBudgetMs = 3000;

  // GetInstance: the one manager, made on first use.
  static CChildProcessHostManager* GetInstance();

  // CreateProcessHostInstance: a new host under the id (0: the next id) in the map.
  CChildProcessHost* CreateProcessHostInstance(DWORD hostId);
  // LaunchExistProcessHost: the host for a new view; shares an announced
  // process or starts one; null only when no host could be made.
  CChildProcessHost* LaunchExistProcessHost(const BrowserLaunchContext& context,
                                            const CString& switches);
  // OnProcessStart: a launch thread's start report (UI thread); copies the record.
  void OnProcessStart(const PROCESS_INFORMATION* info, DWORD id) override;
  // OnProcessExit: a watched process ended (UI thread); tells every host it served.
  void OnProcessExit(HANDLE process, DWORD id) override;
  // TerminateAll: waits for or ends every host's process within the budget; true.
  bool TerminateAll();
  // FindHost: the host of the id, or null.
  CChildProcessHost* FindHost(DWORD hostId) const;
  // Hosts: the host map (not owning), ascending ids.
  const std::map<DWORD, CChildProcessHost*>& Hosts() const { return m_hosts; }

  // OnAnnouncement: IPC_ProcessHost_OnInitReady of the host with its channel
  // window; taken when the window belongs to the process the host started
  // (held until the start report when that has not arrived yet).
  void OnAnnouncement(DWORD hostId, HWND window);

 private:
  CChildProcessHostManager();
  void Accept(CChildProcessHost* host, HWND window);

  std::map<DWORD, CChildProcessHost*> m_hosts;
  std::map<DWORD, HWND> m_heldAnnouncements;
  DWORD m_counter = 100;
};
