// The messages the host sends to the application, one class a message, named
// like it; members are its parameters in wire order (the view id first).
// GetParas returns a new message (id 0) that SendToHost sends and frees.
#pragma once

#include "IPCDataType.h"
#include "IPCMessages.h"

// The numeric forms that appear only in these messages, always 0.
typedef C_LONG C_LPDISPATCH;
// Only another spelling of C_LONG, not a type of its own: an overload cannot tell C_LPBOOL,
// C_LPDISPATCH and C_LONG apart.
typedef C_LONG C_LPBOOL;

// Opens a message class and leaves its body open in the public section, so the lines up to
// HOST_MESSAGE_END become public members. GetParas is only declared here; a new message also needs
// its definition in the .cpp file, or calls to it fail to link.
#define HOST_MESSAGE_BEGIN(Name) \
  class Name {                   \
   public:                       \
    virtual ~Name() = default;   \
    CParasHelper* GetParas() const;

#define HOST_MESSAGE_END() \
  }                        \
  ;

// The argument list in GetParas, not this declaration order, decides what is sent, so keep the two
// in step when a member is added or moved.
HOST_MESSAGE_BEGIN(IPC_ProcessHost_OnInitReady)
C_DWORD hostId;
C_HWND channelWindow;
// Starts at -1, so a sender that fills in only the id and the window still sends a defined value.
C_int reserved1{-1};
C_int reserved2{-1};
HOST_MESSAGE_END()

HOST_MESSAGE_BEGIN(IPC_ViewHost_OnInitViewReady)
C_DWORD viewId;
C_HWND browserWindow;
HOST_MESSAGE_END()

HOST_MESSAGE_BEGIN(IPC_ViewHost_OnNavigateError)
C_DWORD viewId;
C_LPDISPATCH dispatch;
C_LPCTSTR url;
C_LPCTSTR frame;
C_int errorCode;
C_LPBOOL cancel;
HOST_MESSAGE_END()

HOST_MESSAGE_BEGIN(IPC_ViewHost_OnDocumentComplete)
C_DWORD viewId;
C_LPDISPATCH dispatch;
C_LPCTSTR url;
C_LPCTSTR text;
C_DWORD value1;
C_DWORD value2;
HOST_MESSAGE_END()

HOST_MESSAGE_BEGIN(IPC_ViewHost_OnNewWindow3)
C_DWORD viewId;
// Spelled C_LONG here, which is the same type as the C_LPDISPATCH used above.
C_LONG dispatch;
C_LPBOOL cancel;
C_DWORD flags;
C_LPCTSTR context;
C_LPCTSTR url;
HOST_MESSAGE_END()

HOST_MESSAGE_BEGIN(IPC_ViewHost_OnUrlChange)
C_DWORD viewId;
C_LPCTSTR url;
HOST_MESSAGE_END()

HOST_MESSAGE_BEGIN(IPC_ViewHost_OnTitleChange)
C_DWORD viewId;
C_LPCTSTR title;
HOST_MESSAGE_END()

HOST_MESSAGE_BEGIN(IPC_ViewHost_OnFullScreen)
C_DWORD viewId;
C_BOOL fullScreen;
HOST_MESSAGE_END()

HOST_MESSAGE_BEGIN(IPC_ViewHost_OnDragEnterFileList)
C_DWORD viewId;
C_LPCTSTR files;
HOST_MESSAGE_END()

HOST_MESSAGE_BEGIN(IPC_ViewHost_WebExternalCloseCurrentTab)
C_DWORD viewId;
C_CString text;
HOST_MESSAGE_END()

HOST_MESSAGE_BEGIN(IPC_View_CallClientMethod)
C_DWORD viewId;
C_CString request;
HOST_MESSAGE_END()

HOST_MESSAGE_BEGIN(IPC_View_GetClientSize)
C_DWORD viewId;
C_int width;
C_int height;
HOST_MESSAGE_END()

HOST_MESSAGE_BEGIN(IPC_View_RecordPlayHistory)
C_DWORD viewId;
// The names give positions only: a0 and a1 are strings, a2 and a3 integers, a4 to a7 strings.
C_CString a0;
C_CString a1;
C_int a2;
C_int a3;
C_CString a4;
C_CString a5;
C_CString a6;
C_CString a7;
HOST_MESSAGE_END()

HOST_MESSAGE_BEGIN(IPC_View_SetWndInfo)
C_DWORD viewId;
C_int a0;
C_int a1;
C_int a2;
C_int a3;
C_int a4;
C_int a5;
HOST_MESSAGE_END()

HOST_MESSAGE_BEGIN(IPC_View_SetPopupTitle)
C_DWORD viewId;
// The strings are a0, a2 and a5; the other five are integers.
C_CString a0;
C_int a1;
C_CString a2;
C_int a3;
C_int a4;
C_CString a5;
C_int a6;
C_int a7;
HOST_MESSAGE_END()

HOST_MESSAGE_BEGIN(IPC_View_CloseClientWnd)
C_DWORD viewId;
HOST_MESSAGE_END()

HOST_MESSAGE_BEGIN(IPC_View_SettingPopup)
C_DWORD viewId;
HOST_MESSAGE_END()

#undef HOST_MESSAGE_BEGIN
#undef HOST_MESSAGE_END
