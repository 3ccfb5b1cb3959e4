// The application's one invisible window for everything that comes from the
// browser processes: it owns the IPC channel, starts the host manager, routes
// received messages to hosts, the page call dispatch and the view windows,
// and creates views in browser processes.
#pragma once

#include <map>
#include <memory>

#include "ChildProcessHost.h"
#include "IPCChannel.h"
#include "atlwin.h"

// What a view asks for when it creates its browser control.
struct CreateViewRequest {
  CString url;
  RECT rect{};  // in the parent's client coordinates
  HWND parent = nullptr;
  int offScreen = 0;
  int mute = 0;
  int activable = 0;
  int fastDocumentComplete = 0;
  int fullCertificateCheck = 0;
  int devTools = 0;
};

// The browser's own window inside a view window, as the browser process reports it.
struct BrowserViewRecord {
  DWORD viewId = 0;
  HWND browserWindow = nullptr;
};

class CBrowserProcessWnd
    : public ATL::CWindowImpl<CBrowserProcessWnd, ATL::CWindow, ATL::CNullTraits> {
 public:
  // The channel's owner message, and the view notifications sent to view windows.
  enum : UINT {
    kIpcRequest = 0x1400,
    kReserved1401 = 0x1401,
    kReserved1402 = 0x1402,
    kViewNavigateError = 0x8402,
    kViewNewWindow = 0x8403,
    kViewDocumentComplete = 0x8404,
    kViewDragFiles = 0x8412,
  };
  // The runtime version the launcher derives its names from.
  static constexpr int kRuntimeVersion = 109;

  DECLARE_WND_CLASS_EX(u"HalvoSelvane_MainProcess_Window_F0FC7FBC-62F5-4b0d-BE58-6430D5A021A6",
                       CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)

  BEGIN_MSG_MAP(CBrowserProcessWnd)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(kIpcRequest, OnIpcRequestMessage)
    MESSAGE_HANDLER(kReserved1401, OnReserved1401)
    MESSAGE_HANDLER(kReserved1402, OnReserved1402)
  END_MSG_MAP()

  // GetInstance: the one object, made on first use, never freed.
  static CBrowserProcessWnd* GetInstance();

  // CreateProcessWindow: the message-only window (start-up); null on failure.
  HWND CreateProcessWindow();
  // GetChannel: the application's channel, made on first use (owned).
  CIPCChannel* GetChannel();
  // CloseChannel: the channel window goes; its thread is awaited up to 1000 ms.
  void CloseChannel();

  // OnIPCRequest: one received message, owned from now on; 0, or -1 for null.
  LRESULT OnIPCRequest(CParasHelper* message);
  // ExecuteIPCReceive: routes a received message by its name.
  void ExecuteIPCReceive(const CString& name, CParasHelper* message, const CString& requestKey);
  // CreateView: a view in a browser process; its host, or null.
  CChildProcessHost* CreateView(const CreateViewRequest* request);
  // BuildSwitches: the browser switches of a request.
  static CString BuildSwitches(const CreateViewRequest& request, double screenScale);
  // ScreenScale: the screen's horizontal dots per inch over 96.
  static double ScreenScale();

  // FindViewRecord / FindViewWindow: the tables' entries, or null.
  const BrowserViewRecord* FindViewRecord(DWORD viewId) const;
  HWND FindViewWindow(DWORD viewId) const;

 private:
  CBrowserProcessWnd() = default;
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    return 0;
  }
  LRESULT OnIpcRequestMessage(UINT, WPARAM wParam, LPARAM, BOOL&);
  LRESULT OnReserved1401(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
  LRESULT OnReserved1402(UINT, WPARAM wParam, LPARAM, BOOL&);
  void RouteViewHost(const CString& name, const CParasHelper& message);

  std::unique_ptr<CIPCChannel> m_channel;
  std::map<DWORD, BrowserViewRecord> m_views;
  std::map<DWORD, HWND> m_viewWindows;
};
