/*
 * Receives what the browser processes send and turns it into calls and window messages inside the
 * application. Creating the window starts the IPC channel and then the host manager. From then on
 * each kIpcRequest message is taken from the post box, unwrapped and routed by name to the page
 * call dispatch, the host manager or a view's window. CreateView works in the other direction: it
 * gets a host from the manager, sends the messages that set up the view and enters its id in the
 * two tables the routing reads. Neither table has a lock, so their use has to stay on one thread.
 */
#include "BrowserProcessWnd.h"

#include "ChildProcessHostManager.h"
#include "CxLogger.h"
#include "IPCDataType.h"
#include "IPCEnvelope.h"
#include "IPCMessageHandlerMgr.h"
#include "IPCMessages.h"
#include "PostBox.h"

namespace {

DWORD NumberParam(const CParasHelper& message, int index) {
  C_DWORD value;
  value.FromString(message.GetParam(index));
  return static_cast<DWORD>(value.Raw());
}

HWND WindowParam(const CParasHelper& message, int index) {
  C_HWND value;
  value.FromString(message.GetParam(index));
  return value.Value();
}

}  // namespace

CBrowserProcessWnd* CBrowserProcessWnd::GetInstance() {
  // The static is only a pointer, so no destructor runs at exit and a launch thread that asks late
  // still finds the object.
  static CBrowserProcessWnd* window = new CBrowserProcessWnd;
  return window;
}

HWND CBrowserProcessWnd::CreateProcessWindow() {
  if (m_hWnd) return m_hWnd;
  RECT rect{0, 0, 1, 1};
  // A child of HWND_MESSAGE is message-only: it is not displayed despite WS_VISIBLE, and it
  // receives no broadcasts.
  return Create(HWND_MESSAGE, rect, nullptr,
                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0);
}

CIPCChannel* CBrowserProcessWnd::GetChannel() {
  if (!m_channel) m_channel.reset(new CIPCChannel);
  return m_channel.get();
}

void CBrowserProcessWnd::CloseChannel() {
  // Stops the channel but keeps the object, so pointers obtained from GetChannel stay valid.
  if (m_channel) m_channel->Stop();
}

LRESULT CBrowserProcessWnd::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  CIPCChannel* channel = GetChannel();
  // A failed start is only logged. Returning 0 lets the window come up all the same, whereas -1
  // would make its creation fail.
  if (!channel->IsConnected() && !channel->Start(m_hWnd, kIpcRequest))
    CXLOG(4, u"IPC channel did not come up");
  CChildProcessHostManager::GetInstance()->Start();
  return 0;
}

LRESULT CBrowserProcessWnd::OnIpcRequestMessage(UINT msg, WPARAM wParam, LPARAM, BOOL&) {
  // release() hands the message to OnIPCRequest, which puts it under a unique_ptr again; a null
  // result is answered with -1.
  return OnIPCRequest(postbox::Take<CParasHelper>(m_hWnd, msg, wParam).release());
}

LRESULT CBrowserProcessWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
  // Messages of the channel this window will not handle any more.
  postbox::Drop(m_hWnd);
  return 0;
}

// A pointer has meaning only in the address space it comes from, so a wParam sent by another
// process is not passed to LocalFree.
LRESULT CBrowserProcessWnd::OnReserved1402(UINT, WPARAM wParam, LPARAM, BOOL&) {
  // Only this process's own posts carry a text to free here.
  if (wParam && win32::MessageSenderProcessId() == GetCurrentProcessId())
    LocalFree(reinterpret_cast<void*>(wParam));
  return 0;
}

LRESULT CBrowserProcessWnd::OnIPCRequest(CParasHelper* received) {
  if (!received) return -1;
  std::unique_ptr<CParasHelper> message(received);
  CString name = message->m_name;
  CString key;
  // The response form is tried only when the request form does not match. Its result is not
  // tested: routing follows in either case.
  if (!UnwrapIPCRequest(name, message, key)) UnwrapIPCResponse(name, message, key);
  ExecuteIPCReceive(name, message.get(), key);
  return 0;
}

void CBrowserProcessWnd::ExecuteIPCReceive(const CString& name, CParasHelper* message,
                                           const CString&) {
  if (!message) return;
  if (name == u"IPC_View_CallClientMethod") {
    const DWORD viewId = NumberParam(*message, 0);
    const CString call = message->GetParam(1);
    CXLOG(1, u"web -> client : NotifyClient : %s", call.GetString());
    CIPCMessageHandlerMgr::GetInstance()->ExecuteMethodCall(viewId, call);
    return;
  }
  // The count must equal the length of the literal, 16 here and 13 for IPC_ViewHost_ below, or the
  // comparison can never be true.
  if (name.Left(16) == u"IPC_ProcessHost_") {
    CChildProcessHostManager::GetInstance()->OnAnnouncement(NumberParam(*message, 0),
                                                           WindowParam(*message, 1));
    return;
  }
  if (name.Left(13) == u"IPC_ViewHost_") RouteViewHost(name, *message);
}

void CBrowserProcessWnd::RouteViewHost(const CString& name, const CParasHelper& message) {
  const DWORD viewId = NumberParam(message, 0);
  if (viewId == 0) return;
  auto record = m_views.find(viewId);
  auto window = m_viewWindows.find(viewId);
  // An id that CreateView has not entered finds neither entry, and the branches below then send
  // and store nothing.
  const bool both = record != m_views.end() && window != m_viewWindows.end();
  if (name == u"IPC_ViewHost_OnNavigateError") {
    if (window != m_viewWindows.end()) ::SendMessageW(window->second, kViewNavigateError, viewId, 0);
  } else if (name == u"IPC_ViewHost_OnNewWindow3") {
    // The view window gets a pointer into this local string. SendMessageW returns only after the
    // message is handled, so the text lives long enough, but a receiver that keeps it must copy
    // it.
    const CString url = message.GetParam(5);
    CXLOG(1, u"web -> client : NotifyClient : IPC_ViewHost_OnNewWindow3: %s", url.GetString());
    if (both)
      ::SendMessageW(window->second, kViewNewWindow, viewId,
                     reinterpret_cast<LPARAM>(url.GetString()));
  } else if (name == u"IPC_ViewHost_OnInitViewReady") {
    if (record != m_views.end()) record->second.browserWindow = WindowParam(message, 1);
  } else if (name == u"IPC_ViewHost_OnDocumentComplete") {
    if (both) ::SendMessageW(window->second, kViewDocumentComplete, viewId, 0);
  } else if (name == u"IPC_ViewHost_OnDragEnterFileList") {
    // Here lParam points to the CString object itself, not to its characters as for the new window
    // message.
    const CString files = message.GetParam(1);
    if (both)
      ::SendMessageW(window->second, kViewDragFiles, viewId, reinterpret_cast<LPARAM>(&files));
  }
  // IPC_ViewHost_OnFullScreen, IPC_ViewHost_OnTitleChange and the rest: ignored.
}

double CBrowserProcessWnd::ScreenScale() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  // 96 dots per inch count as scale 1, so 144 gives 1.5; without a usable value the scale is 1.0.
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

// Off-screen rendering takes precedence over the scale switch. An on-screen request with devTools
// 1, the other numbers 0 and scale 1.5 gives "--force-device-scale-factor=1.500000 --enable-f12=1
// --vx-fast-document-complete=0 --vx-kv=109".
CString CBrowserProcessWnd::BuildSwitches(const CreateViewRequest& request, double screenScale) {
  CString switches;
  if (request.offScreen) {
    switches = u"--off-screen-rendering-enabled";
  } else if (screenScale > 1.0) {
    switches.Format(u"--force-device-scale-factor=%f", screenScale);
  }
  if (request.fullCertificateCheck) switches.AppendFormat(u" --full-ckcert=%d", request.fullCertificateCheck);
  if (request.devTools) switches.AppendFormat(u" --enable-f12=%d", request.devTools);
  switches.AppendFormat(u" --vx-fast-document-complete=%d", request.fastDocumentComplete);
  switches.AppendFormat(u" --vx-kv=%d", kRuntimeVersion);
  return switches;
}

CChildProcessHost* CBrowserProcessWnd::CreateView(const CreateViewRequest* request) {
  if (!request) return nullptr;
  BrowserLaunchContext context;
  context.hostId = 0;
  context.channelWindow = GetChannel()->GetChannelWindow();
  const CString switches = BuildSwitches(*request, ScreenScale());
  CChildProcessHost* host =
      CChildProcessHostManager::GetInstance()->LaunchExistProcessHost(context, switches);
  if (!host) return nullptr;
  // The host's id doubles as the view id, which is why Navigate, Close and SendScript of the host
  // can fill in their own id.
  const DWORD viewId = host->id;
  const CString viewContext = request->activable == 0 ? CString(u"{\"activable\":0}") : CString();
  if (!request->offScreen) {
    host->CreateView(viewId, request->parent, request->rect, viewContext);
    IPC_View_Mute mute;
    mute.viewId = viewId;
    mute.mute = request->mute;
    host->SendIPCMessage(mute.GetParas(), TRUE);
    host->Navigate(request->url);
    IPC_View_Show show;
    show.viewId = viewId;
    show.show = FALSE;
    host->SendIPCMessage(show.GetParas(), TRUE);
  } else {
    // The address travels inside the creating message, so no Navigate follows for an off-screen
    // view.
    host->CreateOsrView(viewId, request->parent, request->rect, viewContext, request->url,
                        request->offScreen, 0);
    IPC_View_Mute mute;
    mute.viewId = viewId;
    mute.mute = request->mute;
    host->SendIPCMessage(mute.GetParas(), TRUE);
  }
  // Assignment replaces an older entry of the same id, and browserWindow is null until
  // IPC_ViewHost_OnInitViewReady reports it.
  m_views[viewId] = BrowserViewRecord{viewId, nullptr};
  m_viewWindows[viewId] = request->parent;
  return host;
}

const BrowserViewRecord* CBrowserProcessWnd::FindViewRecord(DWORD viewId) const {
  auto it = m_views.find(viewId);
  return it == m_views.end() ? nullptr : &it->second;
}

HWND CBrowserProcessWnd::FindViewWindow(DWORD viewId) const {
  auto it = m_viewWindows.find(viewId);
  return it == m_viewWindows.end() ? nullptr : it->second;
}
