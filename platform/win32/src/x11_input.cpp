// Mouse and keyboard input from the display, focus, activation, capture and
// the cursor.
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>

#include "win32/display.h"
#include "x11_internal.h"

namespace win32 {
namespace x11 {
namespace {

// Turns X pointer, key and focus events into window messages, and keeps the active window, focus,
// capture and cursor in the shared state S(). HandleInputEvent and HandleKeyboardEvent find the
// window of an event, work out target and flags, and post the result. A focus event only queues a
// check; FocusCheck then asks the server who has the focus and brings S() in line through Activate
// and SetFocusTo. State changes are made under the lock of S(), but messages are sent after it is
// released, since handlers may call back in here. The public calls for focus, capture, cursor and
// coordinates work on the same state, and several have a fallback for running without a display.
constexpr UINT kCsDblClks = 0x0008;

// The last press, kept as the possible first half of a double click, in root coordinates. The
// default value matches no press because its window is null.
struct Press {
  HWND hwnd = nullptr;
  int button = 0;
  uint32_t time = 0;
  int x = 0, y = 0;
};

// Reader-thread state of the mouse.
struct Mouse {
  Press last;
  // Indexed by X button number, 1 to 3. A press records whether it hit outside the client area,
  // and the release uses that to decide whether it needs a hit test.
  bool nonClient[4] = {false, false, false, false};
};
Mouse g_mouse;
// Folds a burst of focus events into one queued check.
std::atomic<bool> g_focusCheckPending{false};
// Both halves share one atomic, so a reader on another thread cannot pair the x of one event with
// the y of another.
std::atomic<uint32_t> g_lastPointer{0};  // x in the high half, y in the low one

void SeenAt(int x, int y) {
  // The step through uint16_t stops the sign of a negative y from spilling into x: (5, -1) is
  // stored as 0x0005FFFF, and BackendCursor casts each half back to int16_t.
  g_lastPointer =
      (static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16) | static_cast<uint16_t>(y);
}
POINT g_headlessCursor{0, 0};

// X counts the middle button as 2 and the right one as 3. The state is the one just before the
// event, which is why OnButton corrects it for its own button.
WPARAM KeyFlags(uint16_t state) {
  WPARAM f = 0;
  if (state & XCB_BUTTON_MASK_1) f |= MK_LBUTTON;
  if (state & XCB_BUTTON_MASK_2) f |= MK_MBUTTON;
  if (state & XCB_BUTTON_MASK_3) f |= MK_RBUTTON;
  if (state & XCB_MOD_MASK_SHIFT) f |= MK_SHIFT;
  if (state & XCB_MOD_MASK_CONTROL) f |= MK_CONTROL;
  return f;
}

WPARAM ButtonFlag(int button) {
  return button == 1 ? MK_LBUTTON : button == 2 ? MK_MBUTTON : button == 3 ? MK_RBUTTON : 0;
}

int ButtonVk(int button) {
  return button == 1 ? VK_LBUTTON : button == 2 ? VK_MBUTTON : button == 3 ? VK_RBUTTON : 0;
}

// Message numbers of a button: client down, up, double click; non-client ones
// are these minus WM_MOUSEMOVE - WM_NCMOUSEMOVE.
UINT ClientDown(int button) {
  // The three messages of a button are consecutive, so callers add 1 for up and 2 for double
  // click: 0x0201, 0x0202 and 0x0203 for the left button.
  return button == 1 ? WM_LBUTTONDOWN : button == 3 ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
}
// This is 0x0200 - 0x00A0 = 0x0160, so WM_LBUTTONDOWN 0x0201 becomes WM_NCLBUTTONDOWN 0x00A1.
constexpr UINT kNcOffset = WM_MOUSEMOVE - WM_NCMOUSEMOVE;

LRESULT HitTest(HWND hwnd, int rootX, int rootY) {
  DWORD_PTR r = HTCLIENT;
  // Waits at most 500 ms for the window. A timeout or hung window counts as a client hit, so the
  // input is still delivered.
  if (!SendMessageTimeoutW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(rootX, rootY), SMTO_ABORTIFHUNG, 500,
                           &r))
    return HTCLIENT;
  // Going through int keeps the negative codes negative: HTTRANSPARENT is -1 and HTERROR is -2.
  return static_cast<LRESULT>(static_cast<int>(r));
}

// Target: the window that takes a mouse event at the root point: the event
// window, or its ancestors of this process while the hit test says
// HTTRANSPARENT. Client coordinates are adjusted along.
HWND Target(HWND hwnd, int rootX, int rootY, int* x, int* y, LRESULT* hit) {
  // The depth limit ends the walk even if the parent chain should loop.
  for (int depth = 0; depth < 32; ++depth) {
    *hit = HitTest(hwnd, rootX, rootY);
    if (*hit != HTTRANSPARENT) return hwnd;
    HWND parent = GetParent(hwnd);
    // Only a child window can pass the event up, and only to a parent known here; otherwise null
    // tells the caller to drop it.
    if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) || !parent || !Find(parent, nullptr))
      return nullptr;
    RECT pr;
    // The window rectangle's corner serves as the client origin, as in ScreenToClient. Root point
    // (300, 200) over a parent at (100, 50) gives (200, 150).
    GetWindowRect(parent, &pr);
    *x = rootX - pr.left;
    *y = rootY - pr.top;
    hwnd = parent;
  }
  return nullptr;
}

void MaybeActivateOnClick(HWND hwnd) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  if (!top || !Find(top, nullptr)) return;
  if (GetWindowLongPtrW(top, GWL_EXSTYLE) & WS_EX_NOACTIVATE) return;
  // Activation is posted rather than run here, so input handling does not wait for the activation
  // handlers.
  if (S().active != top) Post(top, kBackendMessage, kWorkActivate, 0);
}

void OnButton(xcb_button_press_event_t* e, bool press) {
  HWND hwnd = HwndOfXid(e->event);
  if (!hwnd) return;
  const int button = e->detail;
  const int rootX = e->root_x, rootY = e->root_y;
  SeenAt(rootX, rootY);
  int x = e->event_x, y = e->event_y;
  // X reports wheel steps as presses of buttons 4 to 7: up, down, left, right. Each step also has
  // a release, which is dropped so that it counts once. Wheel messages carry root coordinates.
  if (button >= 4 && button <= 7) {
    if (!press) return;
    const short delta = (button == 4 || button == 7) ? WHEEL_DELTA : -WHEEL_DELTA;
    const UINT msg = button <= 5 ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL;
    Post(hwnd, msg, MAKEWPARAM(KeyFlags(e->state), delta), MAKELPARAM(rootX, rootY));
    return;
  }
  if (button < 1 || button > 3) return;
  SetKeyDown(ButtonVk(button), press);
  WPARAM flags = KeyFlags(e->state);
  // The X state predates the event, so a press adds its own button and a release removes it: a
  // lone left press reports MK_LBUTTON, its release 0.
  flags = press ? (flags | ButtonFlag(button)) : (flags & ~ButtonFlag(button));
  const HWND capture = S().capture;
  LRESULT hit = HTCLIENT;
  if (capture == hwnd) {
    // Captured input is client input, without hit tests.
  } else if (!press && !g_mouse.nonClient[button]) {
    // The release of a client press is client input wherever it happens.
  } else {
    hwnd = Target(hwnd, rootX, rootY, &x, &y, &hit);
    if (!hwnd) return;
  }
  const UINT down = ClientDown(button);
  if (press) {
    XWin w;
    Find(hwnd, &w);
    Press& last = g_mouse.last;
    // The second press may lie up to half the double click width from the first, on either side
    // and on both axes.
    const int slop = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
    // Needs the class style, the same window and button, and both limits. The times are unsigned,
    // so the difference stays right when the server's millisecond counter wraps.
    const bool dbl = (w.classStyle & kCsDblClks) && last.hwnd == hwnd && last.button == button &&
                     e->time - last.time <= GetDoubleClickTime() &&
                     std::abs(last.x - rootX) <= slop && std::abs(last.y - rootY) <= slop;
    if (dbl) {
      // Forgetting the pair makes a third quick press an ordinary one: down, double click, down.
      last = Press{};
    } else {
      last = Press{hwnd, button, e->time, rootX, rootY};
    }
    // Posted ahead of the button message, so that activation is queued before the click.
    MaybeActivateOnClick(hwnd);
    const UINT msg = dbl ? down + 2 : down;
    g_mouse.nonClient[button] = hit != HTCLIENT;
    if (hit == HTCLIENT) {
      Post(hwnd, msg, flags, MAKELPARAM(x, y));
    } else if (hit != HTNOWHERE && hit != HTERROR) {
      // Non-client messages carry the hit code in wParam and screen coordinates, not key flags and
      // client ones.
      Post(hwnd, msg - kNcOffset, static_cast<WPARAM>(hit), MAKELPARAM(rootX, rootY));
    }
    return;
  }
  if (hit == HTCLIENT) {
    Post(hwnd, down + 1, flags, MAKELPARAM(x, y));
  } else if (hit != HTNOWHERE && hit != HTERROR) {
    Post(hwnd, down + 1 - kNcOffset, static_cast<WPARAM>(hit), MAKELPARAM(rootX, rootY));
  }
  g_mouse.nonClient[button] = false;
}

void OnMotion(xcb_motion_notify_event_t* e) {
  HWND hwnd = HwndOfXid(e->event);
  if (!hwnd) return;
  const WPARAM flags = KeyFlags(e->state);
  SeenAt(e->root_x, e->root_y);
  int x = e->event_x, y = e->event_y;
  // During capture, or a drag begun in the client area, motion goes to the event's window without
  // a hit test or WM_SETCURSOR.
  if (S().capture == hwnd ||
      (e->state & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3))) {
    if (S().capture == hwnd || !g_mouse.nonClient[1]) {
      Post(hwnd, WM_MOUSEMOVE, flags, MAKELPARAM(x, y));
      return;
    }
  }
  LRESULT hit = HTCLIENT;
  hwnd = Target(hwnd, e->root_x, e->root_y, &x, &y, &hit);
  if (!hwnd) return;
  {
    // Set before WM_SETCURSOR goes out, because SetCursor called from the handler applies to this
    // window.
    std::lock_guard<std::recursive_mutex> lock(S().m);
    S().cursorWindow = hwnd;
  }
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                      MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE), SMTO_ABORTIFHUNG, 500,
                      &ignored);
  if (hit == HTCLIENT) {
    Post(hwnd, WM_MOUSEMOVE, flags, MAKELPARAM(x, y));
  } else if (hit != HTNOWHERE && hit != HTERROR) {
    Post(hwnd, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), MAKELPARAM(e->root_x, e->root_y));
  }
}

void OnCrossing(xcb_enter_notify_event_t* e, bool enter) {
  // Grabs cause crossing events with other modes. Skipping them keeps SetCapture and
  // ReleaseCapture from looking like the mouse leaving.
  if (e->mode != XCB_NOTIFY_MODE_NORMAL) return;
  SeenAt(e->root_x, e->root_y);
  HWND hwnd = HwndOfXid(e->event);
  if (!hwnd) return;
  if (enter) {
    std::lock_guard<std::recursive_mutex> lock(S().m);
    S().cursorWindow = hwnd;
    return;
  }
  bool leave = false;
  // Leave tracking is one-shot: the flag is read and cleared in one update, and TrackMouseEvent
  // must arm it again.
  Update(hwnd, [&](XWin& w) {
    leave = w.trackLeave;
    w.trackLeave = false;
  });
  if (leave) Post(hwnd, WM_MOUSELEAVE, 0, 0);
}

void RequestFocusCheck(HWND hwnd) {
  // exchange returns the previous value, so only the caller that finds it false posts.
  if (!g_focusCheckPending.exchange(true)) Post(hwnd, kBackendMessage, kWorkFocusCheck, 0);
}

void SendNetActive(Display* d, uint32_t xid) {
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = xid;
  ev.type = d->atom.netActiveWindow;
  ev.data.data32[0] = 1;  // from an application
  ev.data.data32[1] = XCB_CURRENT_TIME;
  // A request to the window manager goes to the root window with the substructure masks, which is
  // how the manager gets to see it.
  xcb_send_event(d->c, 0, d->screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
}

bool Viewable(Display* d, uint32_t xid) {
  xcb_get_window_attributes_reply_t* a =
      xcb_get_window_attributes_reply(d->c, xcb_get_window_attributes(d->c, xid), nullptr);
  // A missing reply, as for a window already destroyed, counts as not viewable.
  bool v = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  free(a);
  return v;
}

void FocusDisplay(HWND hwnd) {
  Display* d = D();
  XWin w;
  // X answers a focus request for a window that is not viewable with an error, hence the check
  // first.
  if (!d || !Find(hwnd, &w) || !w.xid || !Viewable(d, w.xid)) return;
  xcb_set_input_focus(d->c, XCB_INPUT_FOCUS_PARENT, w.xid, XCB_CURRENT_TIME);
  xcb_flush(d->c);
}

void Raise(HWND hwnd) {
  Display* d = D();
  XWin w;
  if (!d || !Find(hwnd, &w) || !w.xid) return;
  const uint32_t mode = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(d->c, w.xid, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
  xcb_flush(d->c);
}

// SetFocusTo: the focus moves; tellDisplay gives the display's focus along.
HWND SetFocusTo(HWND hwnd, bool tellDisplay) {
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> lock(S().m);
    old = S().focus;
    if (old == hwnd) return old;
    // Stored before the messages, so a handler that calls GetFocus sees the new window.
    S().focus = hwnd;
  }
  if (old && Find(old, nullptr)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // The WM_KILLFOCUS handler may have moved the focus again. Then the nested call has sent its own
  // WM_SETFOCUS, and this one is skipped.
  if (hwnd && S().focus == hwnd) {
    if (tellDisplay) FocusDisplay(hwnd);
    SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  return old;
}

// Returns 0 when the query fails or nothing has the focus, and 1 when the focus follows the
// pointer. Callers treat neither as a window.
uint32_t DisplayFocus(Display* d) {
  xcb_get_input_focus_reply_t* f =
      xcb_get_input_focus_reply(d->c, xcb_get_input_focus(d->c), nullptr);
  uint32_t xid = f ? f->focus : 0;
  free(f);
  return xid;
}

// LocalAncestor: the window of this process that the X window is, or sits in.
HWND LocalAncestor(Display* d, uint32_t xid) {
  // Each step up costs a round trip to the server. The walk ends at the root, after 64 levels, or
  // at the first window known here.
  for (int depth = 0; depth < 64 && xid > 1; ++depth) {
    if (HWND h = HwndOfXid(xid)) return h;
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(d->c, xcb_query_tree(d->c, xid), nullptr);
    if (!t) return nullptr;
    const uint32_t parent = t->parent;
    free(t);
    if (parent == d->screen->root) return nullptr;
    xid = parent;
  }
  return nullptr;
}

}  // namespace

bool HandleInputEvent(xcb_generic_event_t* ev) {
  // The mask removes the top bit, which X sets on events sent by other clients. True means that
  // this kind of event belongs here, even if it was dropped; false leaves it to the caller.
  switch (ev->response_type & 0x7f) {
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
      OnButton(reinterpret_cast<xcb_button_press_event_t*>(ev),
               (ev->response_type & 0x7f) == XCB_BUTTON_PRESS);
      return true;
    case XCB_MOTION_NOTIFY:
      OnMotion(reinterpret_cast<xcb_motion_notify_event_t*>(ev));
      return true;
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY:
      OnCrossing(reinterpret_cast<xcb_enter_notify_event_t*>(ev),
                 (ev->response_type & 0x7f) == XCB_ENTER_NOTIFY);
      return true;
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
      auto* e = reinterpret_cast<xcb_focus_in_event_t*>(ev);
      if (e->detail == XCB_NOTIFY_DETAIL_POINTER) return true;
      // Keyboard grabs move the focus only for a while, so they must not set off focus messages.
      if (e->mode == XCB_NOTIFY_MODE_GRAB || e->mode == XCB_NOTIFY_MODE_UNGRAB) return true;
      // The event only prompts a check: by the time that runs, the focus may have moved on.
      if (HWND hwnd = HwndOfXid(e->event)) RequestFocusCheck(hwnd);
      return true;
    }
    default:
      return false;
  }
}

bool HandleKeyboardEvent(xcb_generic_event_t* ev) {
  const uint8_t type = ev->response_type & 0x7f;
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
  auto* e = reinterpret_cast<xcb_key_press_event_t*>(ev);
  HWND hwnd = HwndOfXid(e->event);
  if (!hwnd) return true;
  const bool press = type == XCB_KEY_PRESS;
  KeyInfo key = TranslateKey(e->detail, e->state, press);
  // Must be read before SetKeyDown changes it; it tells auto-repeat from a first press.
  const bool wasDown = key.vk && (GetKeyState(key.vk) & 0x8000);
  if (key.vk) {
    SetKeyDown(key.vk, press);
    // The general code and the sided one are both kept. Left and right codes are neighbours, so an
    // extended VK_CONTROL marks VK_LCONTROL + 1, which is VK_RCONTROL.
    if (key.vk == VK_SHIFT || key.vk == VK_CONTROL || key.vk == VK_MENU) {
      const int side = key.extended ? 1 : 0;
      SetKeyDown((key.vk == VK_SHIFT     ? VK_LSHIFT
                  : key.vk == VK_CONTROL ? VK_LCONTROL
                                         : VK_LMENU) +
                     side,
                 press);
    }
  }
  // The state leaves out the key of this very event, so pressing Alt has to be added by hand. On
  // its release the state still includes it.
  const bool alt = (e->state & XCB_MOD_MASK_1) != 0 || (key.vk == VK_MENU && press);
  // Low word: repeat count 1. Bits 16 to 23: the scan code, which is the X keycode less 8. Keycode
  // 38 gives 30, so lp starts as 0x001E0001.
  LPARAM lp = 1 | (static_cast<LPARAM>((e->detail - 8) & 0xFF) << 16);
  if (key.extended) lp |= 1L << 24;
  if (alt) lp |= 1L << 29;
  // Bit 30 says the key was down before, which holds for auto-repeat and for a release; bit 31
  // marks the release.
  if (!press || wasDown) lp |= 1L << 30;
  if (!press) lp |= static_cast<LPARAM>(1u << 31);
  const bool sys = alt || key.vk == VK_F1 + 9;  // F10 is a system key
  if (key.vk) {
    UINT msg = press ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    Post(hwnd, msg, static_cast<WPARAM>(key.vk), static_cast<LPARAM>(static_cast<uint32_t>(lp)));
  }
  // One message per UTF-16 unit, so a character outside the basic plane arrives as two.
  for (char16_t unit : key.text)
    Post(hwnd, alt ? WM_SYSCHAR : WM_CHAR, unit, static_cast<LPARAM>(static_cast<uint32_t>(lp)));
  return true;
}

void FocusCheck() {
  // Cleared before the server is asked, so a focus event that comes in meanwhile queues another
  // check.
  g_focusCheckPending = false;
  Display* d = D();
  if (!d) return;
  const uint32_t xid = DisplayFocus(d);
  HWND exact = HwndOfXid(xid);
  HWND inside = exact ? exact : LocalAncestor(d, xid);
  if (exact) {
    HWND top = GetAncestor(exact, GA_ROOT);
    if (top && top != S().active) Activate(top, false);
    // Comes after Activate, which may have given the focus to the top window itself. The display
    // already has this focus and need not be told.
    SetFocusTo(exact, false);
    return;
  }
  SetFocusTo(nullptr, false);
  // If the focus sits in a foreign X window embedded in one of ours, our window stays active and
  // only loses the focus.
  if (!inside && S().active) Activate(nullptr, false);
}

void Activate(HWND top, bool byClick) {
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> lock(S().m);
    old = S().active;
    S().active = top;
  }
  // For a window that is already active no WM_ACTIVATE is sent, but it is still raised and given
  // the display's focus.
  if (old != top) {
    if (old && Find(old, nullptr))
      SendMessageW(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
    if (top)
      SendMessageW(top, WM_ACTIVATE, byClick ? WA_CLICKACTIVE : WA_ACTIVE,
                   reinterpret_cast<LPARAM>(old));
  }
  if (!top) return;
  Raise(top);
  if (Display* d = D()) {
    XWin w;
    if (Find(top, &w) && w.xid) SendNetActive(d, w.xid);
    // Read after WM_ACTIVATE, whose handler may have set the focus. A focus already inside the
    // window is kept and only passed to the display; otherwise the window takes it.
    HWND focus = S().focus;
    if (!focus || (focus != top && !IsChild(top, focus))) {
      SetFocusTo(top, true);
    } else {
      FocusDisplay(focus);
    }
  }
}

}  // namespace x11
}  // namespace win32

namespace win32 {
namespace detail {
// Answers from the last event seen, without a round trip to the server, unlike GetCursorPos.
POINT BackendCursor() {
  if (!x11::OpenedDisplay()) return x11::g_headlessCursor;
  const uint32_t v = x11::g_lastPointer.load();
  return POINT{static_cast<int16_t>(v >> 16), static_cast<int16_t>(v & 0xffff)};
}
}  // namespace detail
}  // namespace win32

using win32::x11::D;
using win32::x11::Find;
using win32::x11::S;
using win32::x11::XWin;

BOOL BringWindowToTop(HWND hwnd) {
  if (!Find(hwnd, nullptr)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  win32::x11::Raise(hwnd);
  // A child or hidden window is only raised; a visible top-level one is activated too.
  if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) && IsWindowVisible(hwnd))
    win32::x11::Activate(hwnd, false);
  return TRUE;
}

BOOL SetForegroundWindow(HWND hwnd) {
  // For a window not known here nothing is moved, and the result only says whether it exists.
  if (!Find(hwnd, nullptr)) return IsWindow(hwnd);
  HWND top = GetAncestor(hwnd, GA_ROOT);
  win32::x11::Activate(top ? top : hwnd, false);
  return TRUE;
}

// Asks the display rather than S(), so a window of another process can be found: the handle is
// read from a property on the top-level X window.
HWND GetForegroundWindow() {
  win32::x11::Display* d = D();
  if (!d) return S().active;
  const uint32_t focus = win32::x11::DisplayFocus(d);
  if (focus <= 1) return nullptr;
  const uint32_t top = win32::x11::TopXid(focus);
  xcb_get_property_reply_t* p = xcb_get_property_reply(
      d->c, xcb_get_property(d->c, 0, top, d->atom.win32Hwnd, XCB_ATOM_CARDINAL, 0, 1), nullptr);
  HWND h = nullptr;
  // A missing property has length 0, which leaves the result null.
  if (p && xcb_get_property_value_length(p) == 4)
    h = reinterpret_cast<HWND>(
        static_cast<uintptr_t>(*static_cast<uint32_t*>(xcb_get_property_value(p))));
  free(p);
  return h;
}

HWND SetActiveWindow(HWND hwnd) {
  HWND old = S().active;
  if (hwnd && !Find(hwnd, nullptr)) return nullptr;
  win32::x11::Activate(hwnd, false);
  return old;
}

HWND GetActiveWindow() { return S().active; }

HWND SetFocus(HWND hwnd) {
  if (hwnd && !Find(hwnd, nullptr)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (hwnd) {
    HWND top = GetAncestor(hwnd, GA_ROOT);
    // Activation is written out here because Activate would also hand out the focus.
    if (top && top != S().active && Find(top, nullptr)) {
      // Activation first; its default handling must not move the focus elsewhere.
      HWND before;
      {
        std::lock_guard<std::recursive_mutex> lock(S().m);
        before = S().focus;
        // Claimed early, so a WM_ACTIVATE handler that asks for the focus already finds this
        // window.
        S().focus = hwnd;
      }
      HWND old = S().active;
      S().active = top;
      if (old && Find(old, nullptr))
        SendMessageW(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
      SendMessageW(top, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
      win32::x11::Raise(top);
      std::lock_guard<std::recursive_mutex> lock(S().m);
      // The old value goes back so that SetFocusTo sees a change and sends its messages; with hwnd
      // left in place it would return at once. A focus set by a handler meanwhile is not
      // overwritten.
      if (S().focus == hwnd) S().focus = before;
    }
  }
  return win32::x11::SetFocusTo(hwnd, true);
}

HWND GetFocus() { return S().focus; }

// Nothing to join: S() keeps one focus and one active window for the threads together.
BOOL AttachThreadInput(DWORD, DWORD, BOOL) { return TRUE; }

HWND SetCapture(HWND hwnd) {
  XWin w;
  if (!Find(hwnd, &w)) return nullptr;
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> lock(S().m);
    old = S().capture;
    S().capture = hwnd;
  }
  if (win32::x11::Display* d = D()) {
    if (w.xid) {
      const uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                            XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                            XCB_EVENT_MASK_LEAVE_WINDOW;
      // With owner events off, pointer events from anywhere arrive for this X window in its own
      // coordinates. That is why OnButton and OnMotion can compare the event window with
      // S().capture.
      xcb_grab_pointer_reply_t* r = xcb_grab_pointer_reply(
          d->c,
          xcb_grab_pointer(d->c, 0, w.xid, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                           XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME),
          nullptr);
      free(r);
    }
  }
  // Sent once the new capture is in place; taking it again for the same window sends nothing.
  if (old && old != hwnd && Find(old, nullptr))
    SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> lock(S().m);
    old = S().capture;
    S().capture = nullptr;
  }
  if (win32::x11::Display* d = D()) {
    xcb_ungrab_pointer(d->c, XCB_CURRENT_TIME);
    xcb_flush(d->c);
  }
  if (old && Find(old, nullptr)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return S().capture; }

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
  if (!track || track->cbSize < sizeof(TRACKMOUSEEVENT) || !Find(track->hwndTrack, nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HWND hwnd = track->hwndTrack;
  if (!(track->dwFlags & TME_LEAVE)) return TRUE;
  const bool on = !(track->dwFlags & TME_CANCEL);
  // Armed before the pointer is queried, so a leave that happens in between is not missed.
  win32::x11::Update(hwnd, [&](XWin& w) { w.trackLeave = on; });
  if (!on) return TRUE;
  // A pointer already outside gets its leave at once.
  win32::x11::Display* d = D();
  XWin w;
  if (!d || !Find(hwnd, &w) || !w.xid) return TRUE;
  xcb_query_pointer_reply_t* p =
      xcb_query_pointer_reply(d->c, xcb_query_pointer(d->c, w.xid), nullptr);
  RECT r;
  GetClientRect(hwnd, &r);
  // A failed query counts as outside. The flag is then cleared again, since the posted message
  // uses up this request.
  const bool inside = p && p->same_screen && p->win_x >= 0 && p->win_y >= 0 && p->win_x < r.right &&
                      p->win_y < r.bottom;
  free(p);
  if (!inside) {
    win32::x11::Update(hwnd, [&](XWin& x) { x.trackLeave = false; });
    PostMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
  }
  return TRUE;
}

// Mouse buttons are asked from the server, other keys come from the tracked state. Only the high
// bit is reported, not whether the key was pressed since the last call.
SHORT GetAsyncKeyState(int virtKey) {
  win32::x11::Display* d = D();
  if (d && (virtKey == VK_LBUTTON || virtKey == VK_RBUTTON || virtKey == VK_MBUTTON)) {
    xcb_query_pointer_reply_t* p =
        xcb_query_pointer_reply(d->c, xcb_query_pointer(d->c, d->screen->root), nullptr);
    const uint16_t mask = p ? p->mask : 0;
    free(p);
    const uint16_t bit = virtKey == VK_LBUTTON   ? XCB_BUTTON_MASK_1
                         : virtKey == VK_RBUTTON ? XCB_BUTTON_MASK_3
                                                 : XCB_BUTTON_MASK_2;
    return static_cast<SHORT>((mask & bit) ? 0x8000 : 0);
  }
  return static_cast<SHORT>(GetKeyState(virtKey) & 0x8000);
}

// In milliseconds, the unit of X event times, which OnButton compares with it.
UINT GetDoubleClickTime() { return 500; }

// ---- the cursor ------------------------------------------------------------

namespace {

// Glyphs of the standard cursor font for the system cursors.
int CursorGlyph(uintptr_t id) {
  switch (id) {
    case 32513:
      return 152;  // text
    case 32514:
      return 150;  // watch
    case 32515:
      return 34;  // crosshair
    case 32642:
    case 32643:
      return 52;  // both diagonals: fleur stands in
    case 32644:
      return 108;  // horizontal double arrow
    case 32645:
      return 116;  // vertical double arrow
    case 32646:
      return 52;  // fleur
    case 32648:
      return 88;  // X cursor
    case 32649:
      return 60;  // hand
    default:
      return 68;  // left pointer
  }
}

uint32_t XCursor(win32::x11::Display* d, uintptr_t id) {
  static std::mutex m;
  static std::map<int, uint32_t>* cache = new std::map<int, uint32_t>;
  std::lock_guard<std::mutex> lock(m);
  // The cache is keyed by glyph, not id, so 32642, 32643 and 32646 share one X cursor. Entries are
  // kept for the life of the process.
  const int glyph = CursorGlyph(id);
  auto it = cache->find(glyph);
  if (it != cache->end()) return it->second;
  uint32_t font = xcb_generate_id(d->c);
  xcb_open_font(d->c, font, 6, "cursor");
  uint32_t cursor = xcb_generate_id(d->c);
  // In the cursor font the glyph after each shape is its mask. The colours are black on white.
  xcb_create_glyph_cursor(d->c, cursor, font, font, static_cast<uint16_t>(glyph),
                          static_cast<uint16_t>(glyph + 1), 0, 0, 0, 0xffff, 0xffff, 0xffff);
  xcb_close_font(d->c, font);
  (*cache)[glyph] = cursor;
  return cursor;
}

}  // namespace

// A cursor handle is the resource id itself, which XCursor turns into a glyph later. A null or
// string name gives 32512, the arrow.
HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  if (!name || !IS_INTRESOURCE(name))
    return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(32512));
  return reinterpret_cast<HCURSOR>(reinterpret_cast<uintptr_t>(name));
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old;
  HWND over;
  {
    std::lock_guard<std::recursive_mutex> lock(S().m);
    old = S().cursor;
    S().cursor = cursor;
    over = S().cursorWindow;
  }
  win32::x11::Display* d = D();
  XWin w;
  // The cursor is an attribute of the X window the pointer was last seen in. A null handle sets
  // none, which X takes as the parent's cursor.
  if (d && over && Find(over, &w) && w.xid) {
    const uint32_t value = cursor ? XCursor(d, reinterpret_cast<uintptr_t>(cursor))
                                  : static_cast<uint32_t>(XCB_CURSOR_NONE);
    xcb_change_window_attributes(d->c, w.xid, XCB_CW_CURSOR, &value);
    xcb_flush(d->c);
  }
  return old;
}

HCURSOR GetCursor() { return S().cursor; }

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  win32::x11::Display* d = D();
  if (!d) {
    *point = win32::x11::g_headlessCursor;
    return TRUE;
  }
  xcb_query_pointer_reply_t* p =
      xcb_query_pointer_reply(d->c, xcb_query_pointer(d->c, d->screen->root), nullptr);
  if (!p) return FALSE;
  *point = POINT{p->root_x, p->root_y};
  free(p);
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  win32::x11::Display* d = D();
  if (!d) {
    win32::x11::g_headlessCursor = POINT{x, y};
    return TRUE;
  }
  // With no source window the move is unconditional, and the position is relative to the root.
  xcb_warp_pointer(d->c, XCB_WINDOW_NONE, d->screen->root, 0, 0, 0, 0, static_cast<int16_t>(x),
                   static_cast<int16_t>(y));
  xcb_flush(d->c);
  return TRUE;
}

// ---- coordinates -----------------------------------------------------------

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  RECT r;
  if (!point || !GetWindowRect(hwnd, &r)) return FALSE;
  point->x -= r.left;
  point->y -= r.top;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  RECT r;
  if (!point || !GetWindowRect(hwnd, &r)) return FALSE;
  point->x += r.left;
  point->y += r.top;
  return TRUE;
}

// A null window stands for the screen, with its origin at (0, 0). Mapping from a window at (100,
// 50) to one at (30, 20) adds (70, 30), and the same offset is returned packed, x in the low word.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  RECT a{0, 0, 0, 0}, b{0, 0, 0, 0};
  if ((from && !GetWindowRect(from, &a)) || (to && !GetWindowRect(to, &b))) return 0;
  const int dx = a.left - b.left, dy = a.top - b.top;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

HWND WindowFromPoint(POINT point) {
  win32::x11::Display* d = D();
  if (!d) return nullptr;
  // Down the X tree from the root to the deepest window at the point.
  uint32_t xid = d->screen->root, found = 0;
  for (int depth = 0; depth < 64; ++depth) {
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        d->c,
        xcb_translate_coordinates(d->c, d->screen->root, xid, static_cast<int16_t>(point.x),
                                  static_cast<int16_t>(point.y)),
        nullptr);
    const uint32_t child = t ? t->child : 0;
    free(t);
    if (!child) break;
    xid = child;
    // Window manager frames and other unknown windows are stepped through; found keeps the deepest
    // one with a handle.
    if (win32::x11::HwndOfXid(xid)) found = xid;
  }
  return found ? win32::x11::HwndOfXid(found) : nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  if (!IsWindow(hwnd)) return nullptr;
  if (flags == GA_PARENT) return GetParent(hwnd);
  HWND cur = hwnd;
  for (int depth = 0; depth < 64; ++depth) {
    HWND parent = GetParent(cur);
    const bool child = (GetWindowLongPtrW(cur, GWL_STYLE) & WS_CHILD) != 0;
    // GA_ROOT stops at the first window that is not a child, while other flags go on through
    // owners. A parent not known here ends both walks.
    if (!parent || (!child && flags == GA_ROOT) || !Find(parent, nullptr)) break;
    cur = parent;
  }
  return cur;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  HWND cur = hwnd;
  for (int depth = 0; depth < 64 && cur; ++depth) {
    // Stops at the first non-child window, so an owned popup is not a child of its owner. Stepping
    // up before comparing keeps a window from being its own child.
    if (!(GetWindowLongPtrW(cur, GWL_STYLE) & WS_CHILD)) return FALSE;
    cur = GetParent(cur);
    if (cur == parent) return TRUE;
  }
  return FALSE;
}

// The right and bottom edges are outside: {0, 0, 10, 10} contains (9, 9) but not (10, 10).
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
         a->bottom == b->bottom;
}

BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  // Built in a local first, so out may be the same rectangle as a or b. Rectangles that merely
  // touch count as empty.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (r.left >= r.right || r.top >= r.bottom) {
    *out = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *out = r;
  return TRUE;
}
