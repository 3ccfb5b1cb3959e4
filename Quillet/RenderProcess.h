// The host's process object: runs the CEF process of its type and, in the
// browser process, holds the IPC link to the application and the views.
#pragma once

#include <map>
#include <memory>

#include "Application.h"
#include "IPCChannel.h"
#include "ParasHelper.h"
#include "RenderProcessWnd.h"
#include "include/cef_base.h"

class CRenderView;
class CChromeAppBrowser;

class CRenderProcess : public CApplication {
 public:
  // The owner message of received IPC messages and of sends handed to the window.
  static constexpr UINT kIPCData = 0x500;
  static constexpr UINT kSendToHost = 0x501;
  // The channel thread's start wait: rounds of a few milliseconds.
  static constexpr int kStartRounds = 100;
  static constexpr DWORD kStartRoundMs = 5;

  // Parses the command line; starts nothing.
  CRenderProcess(HINSTANCE instance, LPCWSTR commandLine, int show);
  // Releases the browser application, the views still open and the channel.
  ~CRenderProcess() override;

  // Run: the CEF process of the "type" switch; see the launcher's host entry.
  int Run(LPCWSTR commandLine, int show) override;
  // StartIPC: the process window, the channel and the announcement; always true.
  bool StartIPC() override;
  // Shutdown: closes the channel and destroys the process window.
  int Shutdown() override;
  int OnIPCProcessMessage(const CString& name, void* message, LPCWSTR token) override;

  // SendToHost: posts the message to the application's channel window and frees it.
  void SendToHost(CParasHelper* message);
  // GetHostId: the "cp" parameter.
  CString GetHostId() const { return GetParameter(u"cp"); }
  // DispatchViewMessage: hands an "IPC_View_" message to the view its parameter 0 names.
  int DispatchViewMessage(const CString& name, CParasHelper* message);
  // FindViewByBrowserId: the last view (by id) whose browser has that id, or null.
  CRenderView* FindViewByBrowserId(int browserId) const;
  // OpenView: re-attaches an open view or creates a new one with its browser.
  void OpenView(DWORD viewId, HWND parent, const RECT& rect, const CString& context,
                const CString& url, BOOL offscreen);
  // RemoveView: takes the view out of the map; the caller destroys it.
  std::unique_ptr<CRenderView> RemoveView(DWORD viewId);
  void OnIPCFlushStore();

  HWND GetApplicationWindow() const { return m_applicationWindow; }
  CChromeAppBrowser* GetBrowserApp() const;
  CIPCChannel& Channel() { return *m_channel; }
  const std::map<DWORD, std::unique_ptr<CRenderView>>& Views() const { return m_views; }

 private:
  int m_processType = 0;
  std::unique_ptr<CIPCChannel> m_channel;
  HWND m_applicationWindow = nullptr;
  CRenderProcessWnd m_window;
  std::map<DWORD, std::unique_ptr<CRenderView>> m_views;
  CefRefPtr<CChromeAppBrowser> m_browserApp;
};
