/*
 * Turns the host's message objects into the parameter blocks that go over the wire. Each GetParas
 * hands BuildParas the message name, then the view id (or the host id for the process message),
 * then the remaining members. The name and the argument order together are the format, so a member
 * added to a class reaches the other side only once it is also listed here. Swapping two arguments
 * of one type still compiles but changes the message.
 */
#include "ViewHostMessages.h"

using ipcmsg::BuildParas;

// One line a message: its name and its parameters in order.
CParasHelper* IPC_ProcessHost_OnInitReady::GetParas() const {
  // The two reserved slots travel as -1 unless the caller has set them.
  return BuildParas(u"IPC_ProcessHost_OnInitReady", hostId, channelWindow, reserved1, reserved2);
}
CParasHelper* IPC_ViewHost_OnInitViewReady::GetParas() const {
  return BuildParas(u"IPC_ViewHost_OnInitViewReady", viewId, browserWindow);
}
CParasHelper* IPC_ViewHost_OnNavigateError::GetParas() const {
  return BuildParas(u"IPC_ViewHost_OnNavigateError", viewId, dispatch, url, frame, errorCode, cancel);
}
CParasHelper* IPC_ViewHost_OnDocumentComplete::GetParas() const {
  return BuildParas(u"IPC_ViewHost_OnDocumentComplete", viewId, dispatch, url, text, value1, value2);
}
CParasHelper* IPC_ViewHost_OnNewWindow3::GetParas() const {
  // Here cancel comes before flags and url goes last, unlike the navigation error, where url is
  // third and cancel last.
  return BuildParas(u"IPC_ViewHost_OnNewWindow3", viewId, dispatch, cancel, flags, context, url);
}
CParasHelper* IPC_ViewHost_OnUrlChange::GetParas() const {
  return BuildParas(u"IPC_ViewHost_OnUrlChange", viewId, url);
}
CParasHelper* IPC_ViewHost_OnTitleChange::GetParas() const {
  return BuildParas(u"IPC_ViewHost_OnTitleChange", viewId, title);
}
CParasHelper* IPC_ViewHost_OnFullScreen::GetParas() const {
  return BuildParas(u"IPC_ViewHost_OnFullScreen", viewId, fullScreen);
}
CParasHelper* IPC_ViewHost_OnDragEnterFileList::GetParas() const {
  return BuildParas(u"IPC_ViewHost_OnDragEnterFileList", viewId, files);
}
CParasHelper* IPC_ViewHost_WebExternalCloseCurrentTab::GetParas() const {
  return BuildParas(u"IPC_ViewHost_WebExternalCloseCurrentTab", viewId, text);
}
CParasHelper* IPC_View_CallClientMethod::GetParas() const {
  return BuildParas(u"IPC_View_CallClientMethod", viewId, request);
}
CParasHelper* IPC_View_GetClientSize::GetParas() const {
  return BuildParas(u"IPC_View_GetClientSize", viewId, width, height);
}
CParasHelper* IPC_View_RecordPlayHistory::GetParas() const {
  // Strings and integers are mixed: a2 and a3 are the integers, the other six are strings.
  return BuildParas(u"IPC_View_RecordPlayHistory", viewId, a0, a1, a2, a3, a4, a5, a6, a7);
}
CParasHelper* IPC_View_SetWndInfo::GetParas() const {
  return BuildParas(u"IPC_View_SetWndInfo", viewId, a0, a1, a2, a3, a4, a5);
}
CParasHelper* IPC_View_SetPopupTitle::GetParas() const {
  return BuildParas(u"IPC_View_SetPopupTitle", viewId, a0, a1, a2, a3, a4, a5, a6, a7);
}
CParasHelper* IPC_View_CloseClientWnd::GetParas() const {
  // The view id is the whole payload.
  return BuildParas(u"IPC_View_CloseClientWnd", viewId);
}
CParasHelper* IPC_View_SettingPopup::GetParas() const {
  return BuildParas(u"IPC_View_SettingPopup", viewId);
}
