/*
 * Receives posted IPC messages on the window's thread and passes them on by name prefix. The
 * window message carries only a key in wParam, with which the postbox hands over the object;
 * OnIPCData then owns it, unwraps it and routes it to the process or, through m_viewMsg, to a
 * view. A timer started with the window checks that the application still exists.
 */
#include "RenderProcessWnd.h"

#include <memory>

#include "IPCEnvelope.h"
#include "PostBox.h"
#include "RenderProcess.h"
#include "xLogger.h"

int CRenderViewMsg::Dispatch(const CString& name, CParasHelper* message) {
  return GetApplication()->DispatchViewMessage(name, message);
}

HWND CRenderProcessWnd::CreateProcessWindow() {
  RECT rect{0, 0, 1, 1};
  return Create(HWND_MESSAGE, rect);
}

LRESULT CRenderProcessWnd::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  SetTimer(kWatchdogTimer, kWatchdogMs);
  return 0;
}

LRESULT CRenderProcessWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
  KillTimer(kWatchdogTimer);
  // Messages of the channel this window will not handle any more.
  postbox::Drop(m_hWnd);
  return 0;
}

LRESULT CRenderProcessWnd::OnTimerMessage(UINT, WPARAM wParam, LPARAM, BOOL&) {
  OnTimer(static_cast<UINT_PTR>(wParam));
  return 0;
}

LRESULT CRenderProcessWnd::OnIPCDataMessage(UINT msg, WPARAM wParam, LPARAM, BOOL&) {
  // release() gives up ownership here and OnIPCData takes it again; a null object gives -1.
  return OnIPCData(postbox::Take<CParasHelper>(m_hWnd, msg, wParam).release());
}

LRESULT CRenderProcessWnd::OnSendToHostMessage(UINT msg, WPARAM wParam, LPARAM, BOOL&) {
  GetApplication()->SendToHost(postbox::Take<CParasHelper>(m_hWnd, msg, wParam).release());
  return 0;
}

LRESULT CRenderProcessWnd::OnIPCData(CParasHelper* received) {
  if (!received) return -1;
  std::unique_ptr<CParasHelper> message(received);
  CString name = message->m_name;
  CString token;
  // The request form is tried first and the response form only if that fails. Routing uses the
  // name as it stands after this step.
  if (!UnwrapIPCRequest(name, message, token)) UnwrapIPCResponse(name, message, token);
  RouteIPCMessage(name, message.get(), token);
  return 0;
}

void CRenderProcessWnd::RouteIPCMessage(const CString& name, CParasHelper* message,
                                        LPCWSTR token) {
  if (!message) return;
  // Find(...) == 0 is a prefix test. A name with none of these prefixes is dropped, and OnIPCData
  // still frees the message.
  if (name.Find(u"IPC_Process_") == 0 || name.Find(u"IPC_Loginenrol_") == 0)
    GetApplication()->OnIPCProcessMessage(name, message, token);
  else if (name.Find(u"IPC_View_") == 0)
    m_viewMsg.Dispatch(name, message);
}

void CRenderProcessWnd::OnTimer(UINT_PTR id) {
  if (id != kWatchdogTimer) return;
  HWND application = GetApplication()->GetApplicationWindow();
  // A null handle counts as gone too, so such a process ends at the first tick, about 3 seconds
  // after the window is created.
  if (application && ::IsWindow(application)) return;
  CxLogger::Instance()->Log(
      TESSARA_LOG_TAG,
      u"++++++++++++++++++++++++CRenderProcessWnd::OnTimer time is ok, main process is terminated.");
  // Ends the process at once, without the Shutdown and CefShutdown steps of CRenderProcess::Run.
  TerminateProcess(GetCurrentProcess(), 0);
}
