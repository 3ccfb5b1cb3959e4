// The host's message-only process window: receives every IPC message,
// routes it by name and runs the watchdog on the application's window.
#pragma once

#include <atlbase.h>
#include <atlwin.h>

#include "Application.h"
#include "ParasHelper.h"

class CRenderProcess;

// Hands "IPC_View_" messages to the views of the process.
class CRenderViewMsg : public CApplicationReference<CRenderProcess> {
 public:
  explicit CRenderViewMsg(CRenderProcess* process) : CApplicationReference(process) {}
  int Dispatch(const CString& name, CParasHelper* message);
};

class CRenderProcessWnd : public ATL::CWindowImpl<CRenderProcessWnd, ATL::CWindow, ATL::CControlWinTraits>,
                          public CApplicationReference<CRenderProcess> {
 public:
  static constexpr UINT_PTR kWatchdogTimer = 100;
  static constexpr UINT kWatchdogMs = 3000;
  static constexpr UINT kIPCData = 0x500;
  static constexpr UINT kSendToHost = 0x501;

  explicit CRenderProcessWnd(CRenderProcess* process)
      : CApplicationReference(process), m_viewMsg(process) {}

  BEGIN_MSG_MAP(CRenderProcessWnd)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_TIMER, OnTimerMessage)
    MESSAGE_HANDLER(kIPCData, OnIPCDataMessage)
    MESSAGE_HANDLER(kSendToHost, OnSendToHostMessage)
  END_MSG_MAP()

  // CreateProcessWindow: the message-only window at (0, 0, 1, 1) on the calling thread.
  HWND CreateProcessWindow();
  // OnIPCData: unwraps, routes and frees one received message; -1 without one.
  LRESULT OnIPCData(CParasHelper* message);
  void RouteIPCMessage(const CString& name, CParasHelper* message, LPCWSTR token);
  // OnTimer: the watchdog: ends the process when the application window is gone.
  void OnTimer(UINT_PTR id);

 private:
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTimerMessage(UINT, WPARAM wParam, LPARAM, BOOL&);
  LRESULT OnIPCDataMessage(UINT, WPARAM wParam, LPARAM, BOOL&);
  LRESULT OnSendToHostMessage(UINT, WPARAM wParam, LPARAM, BOOL&);

  CRenderViewMsg m_viewMsg;
};
