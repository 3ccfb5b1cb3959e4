// Windows and messages: classes, procedures, user data, message-only windows,
// per-thread queues, timers, registered messages and WM_COPYDATA, within a
// process and across the processes of a session.
//
// A window handle is a number below 2^31, unique in the session. A sent
// message waits for its answer while the sending thread keeps handling
// messages sent to it. Nothing is drawn: a window is its state and geometry.
#pragma once

#include "win32/base.h"

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

struct POINT {
  LONG x;
  LONG y;
};
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;

// MSG: lPrivate carries the sending process id (0 for this process).
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
  DWORD lPrivate;
};
typedef MSG* LPMSG;

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};
struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

// WM_COPYDATA's record; the receiver gets its own copy of the data.
struct COPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  PVOID lpData;
};
typedef COPYDATASTRUCT* PCOPYDATASTRUCT;

#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<intptr_t>(-3)))
#define HWND_BROADCAST (reinterpret_cast<HWND>(static_cast<intptr_t>(0xffff)))
#define HWND_TOP (reinterpret_cast<HWND>(static_cast<intptr_t>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<intptr_t>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-2)))

#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_ACTIVATE 0x0006u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_ENABLE 0x000Au
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_ERASEBKGND 0x0014u
#define WM_SHOWWINDOW 0x0018u
#define WM_WINDOWPOSCHANGING 0x0046u
#define WM_WINDOWPOSCHANGED 0x0047u
#define WM_COPYDATA 0x004Au
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u
#define WM_TIMER 0x0113u
#define WM_USER 0x0400u
#define WM_APP 0x8000u

#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_CAPTION 0x00C00000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW 0x00CF0000u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_APPWINDOW 0x00040000u
#define CW_USEDEFAULT (static_cast<int>(0x80000000u))

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWNA 8
#define SW_RESTORE 9

#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOACTIVATE 0x0010u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u

#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWLP_USERDATA (-21)

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u

#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_HOTKEY 0x0080u
#define QS_ALLPOSTMESSAGE 0x0100u
#define QS_INPUT 0x0407u
#define QS_ALLEVENTS 0x04BFu
#define QS_ALLINPUT 0x04FFu
#define MWMO_INPUTAVAILABLE 0x0004u

#define SMTO_NORMAL 0x0000u
#define SMTO_BLOCK 0x0001u
#define SMTO_ABORTIFHUNG 0x0002u
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008u

// Classes are per process; names compare without case. RegisterClass*
// returns 0 with ERROR_CLASS_ALREADY_EXISTS for a name already registered.
ATOM RegisterClassExW(const WNDCLASSEXW* wc);
ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* wc);

// CreateWindowExW: sends WM_NCCREATE and WM_CREATE (lParam: CREATESTRUCTW);
// null when the class is unknown or WM_CREATE answered -1. Parent HWND_MESSAGE
// makes a message-only window. The window belongs to the calling thread.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
// DestroyWindow: owner thread only; sends WM_DESTROY and WM_NCDESTROY, destroys
// child windows of this process, drops its timers and queued messages.
BOOL DestroyWindow(HWND hwnd);
// DefWindowProcW: WM_CLOSE destroys the window, WM_NCCREATE answers TRUE,
// WM_SETTEXT/WM_GETTEXT work on the title; everything else answers 0.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// IsWindow / GetWindowThreadProcessId: work for windows of any process of the
// session; a window whose process died is gone.
BOOL IsWindow(HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
// FindWindowW: top-level windows (not message-only) by class and/or title, any
// process. FindWindowExW with parent HWND_MESSAGE searches message-only ones.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName);

// Window state of this process's windows (remote windows: title only, its
// first 8192 units).
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);
LONG GetWindowLongW(HWND hwnd, int index);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL IsWindowVisible(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
// SetParent: records the parent (which may be a window of another process); returns the old one.
HWND SetParent(HWND child, HWND parent);
HWND GetParent(HWND hwnd);
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int cch);
int GetWindowTextLengthW(HWND hwnd);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetDesktopWindow();
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);

// Queues. GetMessageW: handles sent messages, then returns posted ones in
// order, then WM_QUIT, then due timers; 0 for WM_QUIT, -1 on bad arguments.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
// DispatchMessageW: calls the window procedure; a WM_TIMER with a non-zero
// lParam calls the procedure of that timer in the calling thread's own timer
// list (never lParam itself), or nothing when the thread has no such timer.
LRESULT DispatchMessageW(const MSG* msg);
BOOL WaitMessage();
// PostMessageW: FALSE with ERROR_INVALID_WINDOW_HANDLE for a window that does
// not exist, ERROR_MESSAGE_SYNC_ONLY for WM_COPYDATA, ERROR_NOT_ENOUGH_QUOTA
// when the queue holds 10000 messages. A null hwnd posts to the calling thread.
// A post to another process succeeds once written; the receiver drops what
// its filter refuses or its full queue cannot take.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// PostThreadMessageW: to a thread of any process of the session that has a queue.
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// SendMessageW: the window procedure's answer; 0 when the window is gone or its
// process died while handling it.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// SendMessageTimeoutW: non-zero on success with the answer in *result; 0 with
// ERROR_TIMEOUT, ERROR_INVALID_WINDOW_HANDLE, ERROR_ACCESS_DENIED (refused by
// the filter of another process) or ERROR_NOT_ENOUGH_QUOTA (the thread has
// 1000 sent messages waiting, or a WM_COPYDATA to another process holds more
// than 4 MiB, or the receiver's input caps are reached). SMTO_BLOCK stops the handling of
// other sent messages while waiting; SMTO_ABORTIFHUNG fails at once (ERROR_TIMEOUT)
// when the owning thread is not waiting for input and has not looked at its
// queue for 5 s.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeout, DWORD_PTR* result);
void PostQuitMessage(int exitCode);
// InSendMessage: TRUE while handling a message sent from another thread.
BOOL InSendMessage();

// MsgWaitForMultipleObjects: as WaitForMultipleObjects, plus WAIT_OBJECT_0 +
// count when the calling thread's queue has a message (posted, sent, quit or a
// due timer) of the wake mask.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask);
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds,
                                  DWORD wakeMask, DWORD flags);

// Timers of the calling thread; periods below 10 ms become 10 ms. SetTimer with
// a null hwnd returns a new id.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// RegisterWindowMessageW: 0xC000..0xFFFF, the same number for the same name
// (compared without case, at most 255 units) in every process of the session.
UINT RegisterWindowMessageW(LPCWSTR name);

// The message filter. From another process a window receives only WM_NULL,
// registered messages (0xC000..0xFFFF) and the messages its process allowed
// for itself or for the window; others are dropped (a send fails with
// ERROR_ACCESS_DENIED). Messages whose parameters are pointers (WM_SETTEXT,
// WM_GETTEXT, WM_CREATE, WM_NCCREATE, WM_WINDOWPOS*) never pass, allowed or
// not: only WM_COPYDATA's data is copied across, and only when sent.
#define MSGFLT_ADD 1u
#define MSGFLT_REMOVE 2u
#define MSGFLT_RESET 0u
#define MSGFLT_ALLOW 1u
#define MSGFLT_DISALLOW 2u
#define MSGFLTINFO_NONE 0u
#define MSGFLTINFO_ALREADYALLOWED_FORWND 1u
#define MSGFLTINFO_ALREADYDISALLOWED_FORWND 2u
#define MSGFLTINFO_ALLOWED_HIGHER 3u

struct CHANGEFILTERSTRUCT {
  DWORD cbSize;
  DWORD ExtStatus;
};
typedef CHANGEFILTERSTRUCT* PCHANGEFILTERSTRUCT;

// ChangeWindowMessageFilter: MSGFLT_ADD allows the message from other
// processes for every window and thread of this process, MSGFLT_REMOVE takes
// that back.
BOOL ChangeWindowMessageFilter(UINT message, DWORD flag);
// ChangeWindowMessageFilterEx: for one window of this process: MSGFLT_ALLOW,
// MSGFLT_DISALLOW (a process-wide allowance still holds: ExtStatus
// MSGFLTINFO_ALLOWED_HIGHER), MSGFLT_RESET (the window's own list is
// emptied). ERROR_ACCESS_DENIED for a window of another process; status is
// optional, its cbSize must be set.
BOOL ChangeWindowMessageFilterEx(HWND hwnd, UINT message, DWORD action, PCHANGEFILTERSTRUCT status);

namespace win32 {
// MessageSenderProcessId: the process that posted or sent the message being
// handled on this thread (known from the socket peer), or this process's id.
DWORD MessageSenderProcessId();
}  // namespace win32
