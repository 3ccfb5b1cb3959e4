// The host's message-only process window: receives every IPC message,
// routes it by name and runs the watchdog on the application's window.
#pragma once

#include "Application.h"
#include "BaseThreadWnd.h"
#include "ParasHelper.h"

class CRenderProcess;

// Hands "IPC_View_" messages to the views of the process.
class CRenderViewMsg : public CApplicationReference<CRenderProcess> {
 public:
  explicit CRenderViewMsg(CRenderProcess* process) : CApplicationReference(process) {}
  int Dispatch(const CString& name, CParasHelper* message);
};

class CRenderProcessWnd : public CBaseThreadWnd<CRenderProcessWnd>,
                          public CApplicationReference<CRenderProcess> {
 public:
  static constexpr UINT_PTR kWatchdogTimer = 100;
  static constexpr UINT kWatchdogMs = 3000;
  static constexpr DWORD kStyle = 0x56000000;

  explicit CRenderProcessWnd(CRenderProcess* process)
      : CApplicationReference(process), m_viewMsg(process) {}

  // Create: the message-only window on the calling thread.
  HWND Create();
  BOOL DestroyWindow();
  BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                            DWORD mapId) override;
  // OnIPCData: unwraps, routes and frees one received message; -1 without one.
  LRESULT OnIPCData(CParasHelper* message);
  void RouteIPCMessage(const CString& name, CParasHelper* message, LPCWSTR token);
  // OnTimer: the watchdog: ends the process when the application window is gone.
  void OnTimer(UINT_PTR id);

 private:
  CRenderViewMsg m_viewMsg;
};
