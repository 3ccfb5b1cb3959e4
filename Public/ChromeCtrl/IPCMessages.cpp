/*
 * Generates one GetParas body per message class, each turning the members into texts and packing
 * them, in the listed order, into a new message whose name is the class name. Since the message
 * carries only a name and positions, the class names and argument orders below form the wire
 * format.
 */
#include "IPCMessages.h"

// One line a message: the class name is the message name.
#define IPC_MESSAGE_PARAS(cls, ...) \
  CParasHelper* cls::GetParas() const { return ipcmsg::BuildParas(_T(#cls), __VA_ARGS__); }

// Adding, dropping or moving an argument shifts the index under which a receiver finds the others:
// here viewId is parameter 0, parent 1 and context 6. The order of the members in the class has no
// effect on this.
IPC_MESSAGE_PARAS(IPC_Process_CreateView, viewId, parent, left, top, width, height, context)
IPC_MESSAGE_PARAS(IPC_Process_FlushStore, value)
IPC_MESSAGE_PARAS(IPC_View_Mute, viewId, mute)
IPC_MESSAGE_PARAS(IPC_View_Navigate, viewId, url, flag)
IPC_MESSAGE_PARAS(IPC_View_Show, viewId, show)
IPC_MESSAGE_PARAS(IPC_View_ChangeSize, viewId, left, top, width, height)
IPC_MESSAGE_PARAS(IPC_View_ShowDevTools, viewId, window, left, top, width, height)
IPC_MESSAGE_PARAS(IPC_View_ExecScript, viewId, script, number)
IPC_MESSAGE_PARAS(IPC_View_Close, viewId)
IPC_MESSAGE_PARAS(IPC_Process_CreateView3, viewId, parent, left, top, width, height, context, text)
IPC_MESSAGE_PARAS(IPC_Process_CreateOsrView, viewId, parent, left, top, width, height, context, url,
                  offscreen, flag)
IPC_MESSAGE_PARAS(IPC_Process_RefreshView, value)
IPC_MESSAGE_PARAS(IPC_Process_EnableBossKey, enable)
IPC_MESSAGE_PARAS(IPC_Process_AppGameDownloadBegin, text, value1, value2, value3)
IPC_MESSAGE_PARAS(IPC_Process_AppGameDownloadEnd, text, value1, value2, value3)
IPC_MESSAGE_PARAS(IPC_NetBus_ChangeNetBusConnectState, flag1, flag2)
IPC_MESSAGE_PARAS(IPC_NetBus_NetBusOnRecv, text)
IPC_MESSAGE_PARAS(IPC_Loginenrol_OnChangeLoginState, flag1, text, flag2)
IPC_MESSAGE_PARAS(IPC_Loginenrol_OnChangeEnrolState, value, text1, text2, text3)
IPC_MESSAGE_PARAS(IPC_Theme_DownloadBegin, text, value1, value2, value3)
IPC_MESSAGE_PARAS(IPC_Theme_DownloadProgress, text, value1, value2, value3)
IPC_MESSAGE_PARAS(IPC_Theme_DownloadEnd, text, value1, value2, value3)
IPC_MESSAGE_PARAS(IPC_LmLAN_UPDATESUCC, text)
