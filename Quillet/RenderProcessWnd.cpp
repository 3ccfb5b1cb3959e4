#include "RenderProcessWnd.h"

#include <memory>

#include "IPCEnvelope.h"
#include "RenderProcess.h"
#include "xLogger.h"

int CRenderViewMsg::Dispatch(const CString& name, CParasHelper* message) {
  return GetApplication()->DispatchViewMessage(name, message);
}

HWND CRenderProcessWnd::Create() {
  RECT rect{0, 0, 1, 1};
  return CreateThreadWindow(HWND_MESSAGE, rect, kStyle, 0);
}

BOOL CRenderProcessWnd::DestroyWindow() {
  HWND hwnd = GetWindow();
  return hwnd ? ::DestroyWindow(hwnd) : FALSE;
}

BOOL CRenderProcessWnd::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM,
                                             LRESULT& result, DWORD) {
  switch (msg) {
    case WM_CREATE:
      SetTimer(hwnd, kWatchdogTimer, kWatchdogMs, nullptr);
      result = 0;
      return TRUE;
    case WM_DESTROY:
      KillTimer(hwnd, kWatchdogTimer);
      result = 0;
      return TRUE;
    case WM_TIMER:
      OnTimer(static_cast<UINT_PTR>(wParam));
      result = 0;
      return TRUE;
    case CRenderProcess::kIPCData:
      result = OnIPCData(reinterpret_cast<CParasHelper*>(wParam));
      return TRUE;
    case CRenderProcess::kSendToHost:
      GetApplication()->SendToHost(reinterpret_cast<CParasHelper*>(wParam));
      result = 0;
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT CRenderProcessWnd::OnIPCData(CParasHelper* received) {
  if (!received) return -1;
  std::unique_ptr<CParasHelper> message(received);
  CString name = message->m_name;
  CString token;
  if (!UnwrapIPCRequest(name, message, token)) UnwrapIPCResponse(name, message, token);
  RouteIPCMessage(name, message.get(), token);
  return 0;
}

void CRenderProcessWnd::RouteIPCMessage(const CString& name, CParasHelper* message,
                                        LPCWSTR token) {
  if (!message) return;
  if (name.Find(u"IPC_Process_") == 0 || name.Find(u"IPC_Loginenrol_") == 0)
    GetApplication()->OnIPCProcessMessage(name, message, token);
  else if (name.Find(u"IPC_View_") == 0)
    m_viewMsg.Dispatch(name, message);
}

void CRenderProcessWnd::OnTimer(UINT_PTR id) {
  if (id != kWatchdogTimer) return;
  HWND application = GetApplication()->GetApplicationWindow();
  if (application && IsWindow(application)) return;
  CxLogger::Instance()->Log(
      TESSARA_LOG_TAG,
      u"++++++++++++++++++++++++CRenderProcessWnd::OnTimer time is ok, main process is terminated.");
  TerminateProcess(GetCurrentProcess(), 0);
}
