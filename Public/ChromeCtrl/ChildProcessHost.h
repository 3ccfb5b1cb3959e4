// The application's handle on the browser process that serves one view: it
// starts the launcher or shares an announced process, queues messages until
// the process has announced its channel window, and sends answers to the
// page as script.
#pragma once

#include <deque>
#include <map>

#include "ParasHelper.h"

class CChildProcessHostManager;

// Receives a host's process-exit notification.
class IChildProcessExitListener {
 public:
  virtual ~IChildProcessExitListener() = default;
  // OnChildProcessExit: the browser process serving the host has ended (UI thread).
  virtual void OnChildProcessExit(HANDLE process, DWORD hostId) = 0;
};

class CChildProcessHost {
 public:
  // The launcher key "ptype" of the browser process.
  static constexpr int kBrowserProcessType = 12;

  CChildProcessHost(DWORD id, CChildProcessHostManager* manager);
  // Releases the pending queue.
  virtual ~CChildProcessHost();

  // OnProcessExit: sets the exited flag and tells the exit listener.
  virtual void OnProcessExit(HANDLE process, DWORD hostId);
  // LaunchProcess: builds the launcher's command line and starts the launch
  // thread; does not wait for the process. True.
  virtual bool LaunchProcess(HWND channelWindow, const CString& switches);
  // CreateView: IPC_Process_CreateView with the rectangle as left, top, width, height.
  virtual void CreateView(DWORD viewId, HWND parent, const RECT& rect, const CString& context);
  // FlushStore: IPC_Process_FlushStore (0), synchronously.
  virtual void FlushStore();
  // The catalogue's other senders; none is called by the application.
  virtual void CreateView3(DWORD viewId, HWND parent, const RECT& rect, const CString& context,
                           const CString& text);
  virtual void CreateOsrView(DWORD viewId, HWND parent, const RECT& rect, const CString& context,
                             const CString& url, BOOL offScreen, BOOL flag);
  virtual void RefreshView();
  virtual void ChangeNetBusConnectState(BOOL a, BOOL b);
  virtual void NetBusOnRecv(const CString& text);
  virtual void OnChangeLoginState(BOOL a, const CString& text, BOOL b);
  virtual void OnChangeEnrolState(int number, const CString& a, const CString& b, const CString& c);
  virtual void EnableBossKey(BOOL flag);
  virtual void AppGameDownloadBegin(const CString& text, int a, int b, int c);
  virtual void AppGameDownloadEnd(const CString& text, int a, int b, int c);
  virtual void Reserved() {}
  virtual void ThemeDownloadBegin(const CString& text, int a, int b, int c);
  virtual void ThemeDownloadProgress(const CString& text, int a, int b, int c);
  virtual void ThemeDownloadEnd(const CString& text, int a, int b, int c);
  virtual void LmLanUpdateSucc(const CString& text);
  // OnInitReady: the browser process has announced itself; does nothing.
  virtual void OnInitReady(DWORD hostId, int a, int b) {}
  // OnProcessEnd: this host's own process has ended; does nothing.
  virtual void OnProcessEnd(DWORD hostId) {}

  // SendIPCMessage: takes the message; sent (posted or synchronously) when the
  // peer window is live, else queued (dropped once the process has ended).
  void SendIPCMessage(CParasHelper* message, BOOL posted);
  // FlushPendingMessages: posts the queue in order once the peer window is live.
  void FlushPendingMessages();
  // Navigate: IPC_View_Navigate (id, url, 0), posted; true.
  bool Navigate(const CString& url);
  // Close: IPC_View_Close (id), posted; shown becomes 0; true.
  bool Close();
  // NotifyWeb: the script "%s(%s);" as IPC_View_ExecScript; 0.
  int NotifyWeb(const CString& callbackName, const CString& text);
  // NotifyWeb: the script "%s({k:v,...});" of the map; 0.
  int NotifyWeb(const CString& callbackName, const std::map<CString, int>& values);
  // SendScript: the script as IPC_View_ExecScript (id, script, 1), posted.
  void SendScript(const CString& script);

  // BuildCommandLine: the launcher's command line for this host.
  CString BuildCommandLine(const CString& launcher, HWND channelWindow,
                           const CString& switches) const;
  // LauncherPath: "Tessara.exe" in the application's folder.
  static CString LauncherPath();
  // LaunchThreadProc: starts the process of a launch record (which it frees).
  static DWORD LaunchThreadProc(LPVOID param);

  DWORD id;
  int processType = kBrowserProcessType;
  HWND peerWindow = nullptr;
  PROCESS_INFORMATION process{};
  CChildProcessHostManager* manager;
  bool exited = false;
  bool launched = false;  // this host started its own process
  IChildProcessExitListener* exitListener = nullptr;
  int shown = 0;

  size_t PendingCount() const { return m_pending.size(); }

 private:
  bool PeerIsLive() const;

  std::deque<CParasHelper*> m_pending;
};
