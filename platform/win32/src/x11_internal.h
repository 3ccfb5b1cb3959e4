// Inner parts of the display backend shared by its files: the X connection,
// the visible state of each window, and the event handlers the reader
// thread calls.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "backend.h"
#include "win32/gdi.h"
#include "win32/input.h"
#include "win32/window.h"

namespace win32 {
namespace x11 {

// The backend's own message, posted by the reader thread to a window of this
// process to have work done on its owning thread. It carries no pointer.
constexpr UINT kBackendMessage = 0x0391;
enum BackendWork : WPARAM {
  kWorkConfigure = 1,   // the display moved or sized the window (XWin::heard)
  kWorkFocusCheck = 2,  // the display's focus changed
  kWorkDestroyed = 3,   // the X window went with its parent
  kWorkActivate = 4,    // a click on an inactive top-level window
  kWorkIconic = 5,      // the window manager iconified (lParam 1) or mapped (0) it
};

// The visible side of one window.
struct XWin {
  HWND hwnd = nullptr;
  DWORD tid = 0;
  uint32_t xid = 0;  // 0: no X window (message-only, or no display)
  bool child = false;
  HWND parent = nullptr;
  UINT classStyle = 0;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  bool minimized = false, maximized = false, restoreMaximized = false;
  bool hasNormal = false;
  RECT normal{0, 0, 0, 0};
  bool hasUpdate = false, erase = false, paintPending = false;
  RECT update{0, 0, 0, 0};
  bool trackLeave = false;
  bool acceptFiles = false;
  bool destroying = false;
  RECT told{0, 0, 0, 0};   // the geometry last given to the display
  RECT heard{0, 0, 0, 0};  // the geometry the display last reported
  HICON iconBig = nullptr, iconSmall = nullptr;
};

// Process-wide state of visible windows and input.
struct State {
  std::recursive_mutex m;
  std::unordered_map<HWND, XWin> wins;
  std::unordered_map<uint32_t, HWND> byXid;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  HWND cursorWindow = nullptr;
  HCURSOR cursor = nullptr;
};
State& S();

// Find: a copy of the window's state; false when the backend does not know it.
bool Find(HWND hwnd, XWin* out);
// Update: runs fn on the window's state under the lock; false when unknown.
bool Update(HWND hwnd, const std::function<void(XWin&)>& fn);
// HwndOfXid: the window of this process behind an X window, or null.
HWND HwndOfXid(uint32_t xid);

struct Atoms {
  xcb_atom_t wmProtocols, wmDeleteWindow, wmState, wmChangeState, wmTakeFocus, netWmName, netWmIcon,
      netWmPing, netWmState, netWmStateAbove, netWmStateHidden, netWmStateMaxH, netWmStateMaxV,
      netWmWindowType, netWmWindowTypeNormal, netWmWindowTypeUtility, netWmWindowTypePopupMenu,
      netActiveWindow, netWorkarea, netSupportingWmCheck, motifWmHints, utf8String, win32Hwnd,
      clipboard, targets, incr, text, textPlainUtf8, xdndAware, xdndEnter, xdndPosition, xdndStatus,
      xdndLeave, xdndDrop, xdndFinished, xdndSelection, xdndActionCopy, xdndTypeList, textUriList,
      xdndProxy, win32Accept, manager, trayOpcode, xembedInfo, xembed, traySelection,
      win32Selection, resourceManager, netWmPid;
};

// The X connection of the process, opened at the first need when DISPLAY is
// set; null without a display (then windows keep state only).
struct Display {
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  int screenNumber = 0;
  xcb_visualtype_t* visual = nullptr;
  uint32_t helper = 0;  // an unmapped window for selections and the tray
  Atoms atom{};
  uint8_t xkbEvent = 0;  // first event of the XKB extension (0: none)
  uint8_t randrEvent = 0;
};
Display* D();
// OpenedDisplay: the connection when it is open already, else null (never opens it).
Display* OpenedDisplay();
// Flush: sends what is queued on the connection.
void Flush();
// Intern: an atom by name (cached).
xcb_atom_t Intern(const char* name);
// TopXid: the X window of a top-level window of any process that our X
// window `xid` sits in (itself when top-level).
uint32_t TopXid(uint32_t xid);
// XidOfAny: the X window of a window of any process of the session (from the
// side record the owning process writes), 0 when it has none.
uint32_t XidOfAny(HWND hwnd);
// RootPosition: the X window's position on the screen.
bool RootPosition(uint32_t xid, int* x, int* y);
// Post: posts a message to a local window from the reader thread.
void Post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Event handlers of the reader thread; each returns true when it took the event.
bool HandleWindowEvent(xcb_generic_event_t* ev);
bool HandleInputEvent(xcb_generic_event_t* ev);
bool HandleKeyboardEvent(xcb_generic_event_t* ev);
bool HandleSelectionEvent(xcb_generic_event_t* ev);
bool HandleDndEvent(xcb_generic_event_t* ev);
bool HandleTrayEvent(xcb_generic_event_t* ev);

// Keyboard: set up on the connection; the virtual-key code and the text of a
// key event.
void KeyboardInit(Display* d);
void KeyboardReload();
struct KeyInfo {
  int vk = 0;
  bool extended = false;
  std::u16string text;
};
KeyInfo TranslateKey(uint8_t keycode, uint16_t state, bool press);
// KeyboardEvent: XKB map and state events.
void KeyboardXkbEvent(xcb_generic_event_t* ev);
// SetKeyDown: the process's view of a key's state (GetKeyState).
void SetKeyDown(int vk, bool down);

// Work done on the owning thread (from kBackendMessage).
void OnWork(HWND hwnd, WPARAM kind, LPARAM lp);
void FocusCheck();
void Activate(HWND top, bool byClick);

// Paint: the window's update area grows by the rectangle (null: all); a
// WM_PAINT is posted when none is pending.
void AddUpdate(HWND hwnd, const RECT* rect, bool erase);
// BrushColor: the colour of a brush (a system colour index plus one, or one
// of CreateSolidBrush); false for none.
bool BrushColor(HBRUSH brush, double* r, double* g, double* b);
// IconPixels: the ARGB pixels of an icon (top row first); false for none.
bool IconPixels(HICON icon, int* width, int* height, const uint32_t** pixels);

// Clipboard and drops: the helper window's selection traffic.
void ClipboardInit();
// MonitorsChanged: the RandR configuration changed.
void MonitorsChanged();

// Helpers on rectangles.
inline int Width(const RECT& r) { return r.right - r.left; }
inline int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace x11
}  // namespace win32
