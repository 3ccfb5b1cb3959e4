// The messages that the application sends to a browser process, one class a
// message, named like it; members are its parameters in order. GetParas
// returns a new message (id 0) that the caller owns.
#pragma once

#include "IPCDataType.h"
#include "ParasHelper.h"

namespace ipcmsg {
// BuildParas: a new message of the name and id 0 with each parameter's text, in order.
template <typename... P>
CParasHelper* BuildParas(LPCTSTR name, const P&... params) {
  auto* paras = new CParasHelper();
  paras->m_name = name;
  (paras->AddParam(params.ToString()), ...);
  return paras;
}
}  // namespace ipcmsg

// IPC_Process_CreateView: creates a view in the browser process.
class IPC_Process_CreateView {
 public:
  virtual ~IPC_Process_CreateView() = default;
  CParasHelper* GetParas() const;
  C_DWORD viewId;
  C_HWND parent;
  C_int left;
  C_int top;
  C_int width;
  C_int height;
  C_CString context;
};

// IPC_Process_FlushStore: flushes the browser process's stores (the number is 0).
class IPC_Process_FlushStore {
 public:
  virtual ~IPC_Process_FlushStore() = default;
  CParasHelper* GetParas() const;
  C_DWORD value;
};

// IPC_View_Mute: mutes or unmutes a view.
class IPC_View_Mute {
 public:
  virtual ~IPC_View_Mute() = default;
  CParasHelper* GetParas() const;
  C_DWORD viewId;
  C_BOOL mute;
};

// IPC_View_Navigate: loads a URL in a view (the flag is always 0).
class IPC_View_Navigate {
 public:
  virtual ~IPC_View_Navigate() = default;
  CParasHelper* GetParas() const;
  C_DWORD viewId;
  C_CString url;
  C_BOOL flag;
};

// IPC_View_Show: shows (1) or hides (0) a view.
class IPC_View_Show {
 public:
  virtual ~IPC_View_Show() = default;
  CParasHelper* GetParas() const;
  C_DWORD viewId;
  C_BOOL show;
};

// IPC_View_ChangeSize: resizes a view (left and top are always 0).
class IPC_View_ChangeSize {
 public:
  virtual ~IPC_View_ChangeSize() = default;
  CParasHelper* GetParas() const;
  C_DWORD viewId;
  C_int left;
  C_int top;
  C_int width;
  C_int height;
};

// IPC_View_ShowDevTools: opens the developer tools of a view.
class IPC_View_ShowDevTools {
 public:
  virtual ~IPC_View_ShowDevTools() = default;
  CParasHelper* GetParas() const;
  C_DWORD viewId;
  C_HWND window;
  C_int left;
  C_int top;
  C_int width;
  C_int height;
};

// IPC_View_ExecScript: runs a script in the view's main frame (the number is 1).
class IPC_View_ExecScript {
 public:
  virtual ~IPC_View_ExecScript() = default;
  CParasHelper* GetParas() const;
  C_DWORD viewId;
  C_CString script;
  C_int number;
};

// IPC_View_Close: closes a view.
class IPC_View_Close {
 public:
  virtual ~IPC_View_Close() = default;
  CParasHelper* GetParas() const;
  C_DWORD viewId;
};

// IPC_Process_CreateView3: defined, not sent.
class IPC_Process_CreateView3 {
 public:
  virtual ~IPC_Process_CreateView3() = default;
  CParasHelper* GetParas() const;
  C_DWORD viewId;
  C_HWND parent;
  C_int left;
  C_int top;
  C_int width;
  C_int height;
  C_CString context;
  C_CString text;
};

// IPC_Process_CreateOsrView: defined, not sent: off-screen views are never requested.
class IPC_Process_CreateOsrView {
 public:
  virtual ~IPC_Process_CreateOsrView() = default;
  CParasHelper* GetParas() const;
  C_DWORD viewId;
  C_HWND parent;
  C_int left;
  C_int top;
  C_int width;
  C_int height;
  C_CString context;
  C_CString url;
  C_BOOL offscreen;
  C_BOOL flag;
};

// IPC_Process_RefreshView: defined, not sent.
class IPC_Process_RefreshView {
 public:
  virtual ~IPC_Process_RefreshView() = default;
  CParasHelper* GetParas() const;
  C_DWORD value;
};

// IPC_Process_EnableBossKey: defined, not sent.
class IPC_Process_EnableBossKey {
 public:
  virtual ~IPC_Process_EnableBossKey() = default;
  CParasHelper* GetParas() const;
  C_BOOL enable;
};

// IPC_Process_AppGameDownloadBegin: defined, not sent.
class IPC_Process_AppGameDownloadBegin {
 public:
  virtual ~IPC_Process_AppGameDownloadBegin() = default;
  CParasHelper* GetParas() const;
  C_LPCTSTR text;
  C_int value1;
  C_int value2;
  C_int value3;
};

// IPC_Process_AppGameDownloadEnd: defined, not sent.
class IPC_Process_AppGameDownloadEnd {
 public:
  virtual ~IPC_Process_AppGameDownloadEnd() = default;
  CParasHelper* GetParas() const;
  C_LPCTSTR text;
  C_int value1;
  C_int value2;
  C_int value3;
};

// IPC_NetBus_ChangeNetBusConnectState: defined, not sent.
class IPC_NetBus_ChangeNetBusConnectState {
 public:
  virtual ~IPC_NetBus_ChangeNetBusConnectState() = default;
  CParasHelper* GetParas() const;
  C_BOOL flag1;
  C_BOOL flag2;
};

// IPC_NetBus_NetBusOnRecv: defined, not sent.
class IPC_NetBus_NetBusOnRecv {
 public:
  virtual ~IPC_NetBus_NetBusOnRecv() = default;
  CParasHelper* GetParas() const;
  C_CString text;
};

// IPC_Loginenrol_OnChangeLoginState: defined, not sent.
class IPC_Loginenrol_OnChangeLoginState {
 public:
  virtual ~IPC_Loginenrol_OnChangeLoginState() = default;
  CParasHelper* GetParas() const;
  C_BOOL flag1;
  C_CString text;
  C_BOOL flag2;
};

// IPC_Loginenrol_OnChangeEnrolState: defined, not sent.
class IPC_Loginenrol_OnChangeEnrolState {
 public:
  virtual ~IPC_Loginenrol_OnChangeEnrolState() = default;
  CParasHelper* GetParas() const;
  C_int value;
  C_CString text1;
  C_CString text2;
  C_CString text3;
};

// IPC_Theme_DownloadBegin: defined, not sent.
class IPC_Theme_DownloadBegin {
 public:
  virtual ~IPC_Theme_DownloadBegin() = default;
  CParasHelper* GetParas() const;
  C_LPCTSTR text;
  C_int value1;
  C_int value2;
  C_int value3;
};

// IPC_Theme_DownloadProgress: defined, not sent.
class IPC_Theme_DownloadProgress {
 public:
  virtual ~IPC_Theme_DownloadProgress() = default;
  CParasHelper* GetParas() const;
  C_LPCTSTR text;
  C_int value1;
  C_int value2;
  C_int value3;
};

// IPC_Theme_DownloadEnd: defined, not sent.
class IPC_Theme_DownloadEnd {
 public:
  virtual ~IPC_Theme_DownloadEnd() = default;
  CParasHelper* GetParas() const;
  C_LPCTSTR text;
  C_int value1;
  C_int value2;
  C_int value3;
};

// IPC_LmLAN_UPDATESUCC: defined, not sent.
class IPC_LmLAN_UPDATESUCC {
 public:
  virtual ~IPC_LmLAN_UPDATESUCC() = default;
  CParasHelper* GetParas() const;
  C_LPCTSTR text;
};
