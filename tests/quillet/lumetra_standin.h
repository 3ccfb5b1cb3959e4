// A stand-in for the application's side of the browser-process link: its
// channel, a window for the views, the launcher started as the application
// starts it, the messages the host sends, and a local web server for pages.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IPCChannel.h"
#include "ipc_session.h"
#include "process_scan.h"
#include "test_http_server.h"

namespace quillettest {

// One received message: its name and parameter texts (UTF-8).
struct Received {
  std::string name;
  std::vector<std::string> params;
  std::string Param(size_t i) const { return i < params.size() ? params[i] : std::string(); }
};

class LumetraStandIn {
 public:
  // folder: the test's own folder (profile, logs, pages); made by the caller.
  // The programs it starts keep their temporary files in folder/tmp.
  explicit LumetraStandIn(const std::string& folder);
  // Ends the host and every browser process left (none should be).
  ~LumetraStandIn();

  // StartHost: runs Tessara with -ptype:12 -cp:<hostId> -biw:<channel> and the
  // extra switches; true once IPC_ProcessHost_OnInitReady arrived.
  // program: the launcher to run (the build's by default).
  bool StartHost(int hostId, const std::vector<std::string>& extra = {},
                 const std::string& program = TYX_BIN_DIR "/Tessara");
  // Send: the message to the host's channel window (posted); frees it.
  bool Send(CParasHelper* message);
  // CreateView: IPC_Process_CreateView, IPC_View_Mute, IPC_View_Navigate and
  // IPC_View_Show as the application sends them; true once the view is ready.
  bool CreateView(DWORD viewId, const std::string& url, const std::string& context = "{}");
  // WaitFor: the first message (not yet taken) with the name for which match
  // holds, within timeoutMs; taken unless take is false. Null on time-out.
  std::unique_ptr<Received> WaitFor(const std::string& name,
                                    const std::function<bool(const Received&)>& match = nullptr,
                                    DWORD timeoutMs = 20000, bool take = true);
  // Pump: handles this thread's messages for about ms.
  void Pump(DWORD ms);
  // CloseChannel: the application's channel window goes (the host's watchdog sees it).
  void CloseChannel();
  // WaitHostExit: the host's exit code once it ended within timeoutMs, else STILL_ACTIVE.
  DWORD WaitHostExit(DWORD timeoutMs);
  // BrowserProcesses: the chromium processes that use this test's profile.
  std::vector<int> BrowserProcesses() const;

  HWND ViewParent() const { return m_parent; }
  HWND HostWindow() const { return m_hostWindow; }
  DWORD HostPid() const { return m_host.pi.dwProcessId; }
  const std::string& Folder() const { return m_folder; }
  std::vector<Received>& Messages() { return m_received; }

  // Web server on 127.0.0.1 serving files of folder/www; Url("/a.html").
  std::string Url(const std::string& path) const;

 private:
  static LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  TestHttpAnswer ServeFile(const TestHttpRequest& request) const;

  std::string m_folder;
  testsupport::ChildTempFolder m_tmp;
  CIPCChannel m_channel;
  HWND m_owner = nullptr;
  HWND m_parent = nullptr;
  HWND m_hostWindow = nullptr;
  ipctest::Peer m_host;
  std::vector<Received> m_received;
  std::unique_ptr<TestHttpServer> m_web;
};

}  // namespace quillettest
