// File drops and the notification-area icon.
//
// Drops: a window that accepts files (DragAcceptFiles, or WS_EX_ACCEPTFILES)
// receives WM_DROPFILES for files dropped on it by an XDND source, also when
// the window is a child inside another process's top-level window. The
// dropped list holds local paths only, at most 4096 entries and 1 MiB.
//
// The icon: an XEmbed icon docked into the system tray
// (_NET_SYSTEM_TRAY_S<screen>). NIM_ADD fails while there is no tray; when a
// tray appears, every top-level window of the process receives the
// registered message "TaskbarCreated". Clicks on the icon post the callback
// message with wParam the icon id and lParam the mouse message.
#pragma once

#include "win32/base.h"
#include "win32/window.h"

struct HDROP__;
typedef HDROP__* HDROP;

#define WM_DROPFILES 0x0233u

// DragAcceptFiles: starts or stops taking drops on the window.
void DragAcceptFiles(HWND hwnd, BOOL accept);
// DragQueryFileW: index 0xFFFFFFFF gives the count; else copies path `index`
// (cut to cch - 1 units) and returns its length; a null buffer gives the
// length alone.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT cch);
// DragQueryPoint: the drop point in the window's client coordinates.
BOOL DragQueryPoint(HDROP drop, POINT* point);
// DragFinish: frees the list of a WM_DROPFILES.
void DragFinish(HDROP drop);

#define NIM_ADD 0x00000000u
#define NIM_MODIFY 0x00000001u
#define NIM_DELETE 0x00000002u
#define NIF_MESSAGE 0x00000001u
#define NIF_ICON 0x00000002u
#define NIF_TIP 0x00000004u
#define NIF_INFO 0x00000010u

struct NOTIFYICONDATAW {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  WCHAR szInfo[256];
  union {
    UINT uTimeout;
    UINT uVersion;
  };
  WCHAR szInfoTitle[64];
  DWORD dwInfoFlags;
  BYTE guidItem[16];
  HICON hBalloonIcon;
};
typedef NOTIFYICONDATAW* PNOTIFYICONDATAW;

// Shell_NotifyIconW: NIM_ADD docks a new icon (FALSE when the id is in use or
// no tray is there), NIM_MODIFY changes its picture or tip, NIM_DELETE
// removes it (FALSE for an unknown id).
BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data);
