// The X connection of the process and its reader thread: events are routed
// to the handlers of the backend, which post messages into the owning
// threads' queues.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/randr.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "internal.h"
#include "x11_internal.h"

namespace win32 {
namespace x11 {

// Holds the process's X connection and the table of its windows, and turns X events into calls of
// the backend's handlers. The first call of D opens the display, interns the atoms, makes the
// hidden helper window and starts one detached reader thread, which runs until the connection
// fails. That thread passes each event through Route, while other threads send requests on the
// same connection. The window table is shared between them under a recursive mutex, through Find
// and Update. The remaining functions answer questions about windows by asking the X server.
State& S() {
  static State* s = new State;  // outlives the threads that still post
  return *s;
}

// Hands out a copy, so the caller works on it without the lock and its changes do not reach the
// table; those go through Update. A null out just tests whether the window exists.
bool Find(HWND hwnd, XWin* out) {
  auto& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.m);
  auto it = s.wins.find(hwnd);
  if (it == s.wins.end()) return false;
  if (out) *out = it->second;
  return true;
}

// The function runs with the lock held. It may call back into Find or Update, as the mutex is
// recursive, but must not keep the reference after it returns.
bool Update(HWND hwnd, const std::function<void(XWin&)>& fn) {
  auto& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.m);
  auto it = s.wins.find(hwnd);
  if (it == s.wins.end()) return false;
  fn(it->second);
  return true;
}

// Null also means that the X window is not one of this process, which the drop code uses to spot
// windows of others.
HWND HwndOfXid(uint32_t xid) {
  auto& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.m);
  auto it = s.byXid.find(xid);
  return it == s.byXid.end() ? nullptr : it->second;
}

void Post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { PostMessageW(hwnd, msg, wp, lp); }

namespace {

std::mutex g_internMutex;

// Each event goes to the first handler that claims it. Window events come last because that
// handler gets whatever is left.
void Route(Display* d, xcb_generic_event_t* ev) {
  const uint8_t type = ev->response_type & 0x7f;
  if (type == 0) return;  // errors of requests nobody checks: windows gone meanwhile
  // Extension event numbers are given out by the server at run time; 0 means the extension is
  // missing and must not match.
  if (d->xkbEvent && type == d->xkbEvent) {
    KeyboardXkbEvent(ev);
    return;
  }
  if (d->randrEvent && type == d->randrEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY) {
    MonitorsChanged();
    return;
  }
  if (type == XCB_MAPPING_NOTIFY) {
    KeyboardReload();
    return;
  }
  if (HandleTrayEvent(ev) || HandleDndEvent(ev) || HandleSelectionEvent(ev) ||
      HandleKeyboardEvent(ev) || HandleInputEvent(ev))
    return;
  HandleWindowEvent(ev);
}

// 0 for anything but a motion; no window has that id.
uint32_t MotionWindow(xcb_generic_event_t* ev) {
  if ((ev->response_type & 0x7f) != XCB_MOTION_NOTIFY) return 0;
  return reinterpret_cast<xcb_motion_notify_event_t*>(ev)->event;
}

// Looks one event ahead. For motions A1, A2 over one window and then a button press, A1 is freed,
// A2 is routed and the press is held for the next round, so the order of different events is kept.
void ReaderLoop(Display* d) {
  xcb_generic_event_t* held = nullptr;
  for (;;) {
    xcb_generic_event_t* ev = held ? held : xcb_wait_for_event(d->c);
    held = nullptr;
    if (!ev) return;  // the display went away: windows keep their state
    // Only the last of a run of motions over one window matters.
    if (uint32_t w = MotionWindow(ev)) {
      // Takes only events already read from the socket, so a lone motion is not delayed.
      while (xcb_generic_event_t* next = xcb_poll_for_queued_event(d->c)) {
        if (MotionWindow(next) == w) {
          free(ev);
          ev = next;
          continue;
        }
        held = next;
        break;
      }
    }
    Route(d, ev);
    free(ev);
  }
}

// Null when the root's visual is not in the list of allowed depths.
xcb_visualtype_t* FindVisual(xcb_screen_t* screen) {
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == screen->root_visual) return v.data;
    }
  }
  return nullptr;
}

void InternAll(Display* d) {
  struct Name {
    xcb_atom_t* slot;
    const char* name;
  };
  Atoms& a = d->atom;
  const Name names[] = {
      {&a.wmProtocols, "WM_PROTOCOLS"},
      {&a.wmDeleteWindow, "WM_DELETE_WINDOW"},
      {&a.wmState, "WM_STATE"},
      {&a.wmChangeState, "WM_CHANGE_STATE"},
      {&a.wmTakeFocus, "WM_TAKE_FOCUS"},
      {&a.netWmName, "_NET_WM_NAME"},
      {&a.netWmIcon, "_NET_WM_ICON"},
      {&a.netWmPing, "_NET_WM_PING"},
      {&a.netWmState, "_NET_WM_STATE"},
      {&a.netWmStateAbove, "_NET_WM_STATE_ABOVE"},
      {&a.netWmStateHidden, "_NET_WM_STATE_HIDDEN"},
      {&a.netWmStateMaxH, "_NET_WM_STATE_MAXIMIZED_HORZ"},
      {&a.netWmStateMaxV, "_NET_WM_STATE_MAXIMIZED_VERT"},
      {&a.netWmWindowType, "_NET_WM_WINDOW_TYPE"},
      {&a.netWmWindowTypeNormal, "_NET_WM_WINDOW_TYPE_NORMAL"},
      {&a.netWmWindowTypeUtility, "_NET_WM_WINDOW_TYPE_UTILITY"},
      {&a.netWmWindowTypePopupMenu, "_NET_WM_WINDOW_TYPE_POPUP_MENU"},
      {&a.netActiveWindow, "_NET_ACTIVE_WINDOW"},
      {&a.netWorkarea, "_NET_WORKAREA"},
      {&a.netSupportingWmCheck, "_NET_SUPPORTING_WM_CHECK"},
      {&a.motifWmHints, "_MOTIF_WM_HINTS"},
      {&a.utf8String, "UTF8_STRING"},
      {&a.win32Hwnd, "_WIN32_HWND"},
      {&a.clipboard, "CLIPBOARD"},
      {&a.targets, "TARGETS"},
      {&a.incr, "INCR"},
      {&a.text, "TEXT"},
      {&a.textPlainUtf8, "text/plain;charset=utf-8"},
      {&a.xdndAware, "XdndAware"},
      {&a.xdndEnter, "XdndEnter"},
      {&a.xdndPosition, "XdndPosition"},
      {&a.xdndStatus, "XdndStatus"},
      {&a.xdndLeave, "XdndLeave"},
      {&a.xdndDrop, "XdndDrop"},
      {&a.xdndFinished, "XdndFinished"},
      {&a.xdndSelection, "XdndSelection"},
      {&a.xdndActionCopy, "XdndActionCopy"},
      {&a.xdndTypeList, "XdndTypeList"},
      {&a.textUriList, "text/uri-list"},
      {&a.xdndProxy, "XdndProxy"},
      {&a.win32Accept, "_WIN32_ACCEPTFILES"},
      {&a.manager, "MANAGER"},
      {&a.trayOpcode, "_NET_SYSTEM_TRAY_OPCODE"},
      {&a.xembedInfo, "_XEMBED_INFO"},
      {&a.xembed, "_XEMBED"},
      {&a.traySelection, nullptr},
      {&a.win32Selection, "_WIN32_SELECTION"},
      {&a.resourceManager, "RESOURCE_MANAGER"},
      {&a.netWmPid, "_NET_WM_PID"},
  };
  const std::string tray = "_NET_SYSTEM_TRAY_S" + std::to_string(d->screenNumber);
  std::vector<xcb_intern_atom_cookie_t> cookies;
  // All requests go out before the first reply is awaited, which costs about one round trip
  // instead of one per atom. The cookies keep the order of the names, so index i fits both.
  for (const Name& n : names) {
    // The tray's selection is named by screen, such as _NET_SYSTEM_TRAY_S0 for the first; the null
    // name in the table marks its place.
    const char* s = n.name ? n.name : tray.c_str();
    cookies.push_back(xcb_intern_atom(d->c, 0, static_cast<uint16_t>(strlen(s)), s));
  }
  for (size_t i = 0; i < cookies.size(); ++i) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(d->c, cookies[i], nullptr);
    *names[i].slot = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(r);
  }
}

// Runs inside the initialization of D's static, so what it calls must use the display passed to
// it: calling D() from here would enter that initialization again.
Display* Open() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(name, &screenNumber);
  if (!c || xcb_connection_has_error(c)) {
    // A failed connection is still an object that has to be disconnected.
    if (c) xcb_disconnect(c);
    return nullptr;
  }
  // Programs started by this process must not inherit the connection.
  fcntl(xcb_get_file_descriptor(c), F_SETFD, FD_CLOEXEC);
  auto* d = new Display;
  d->c = c;
  d->screenNumber = screenNumber;
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  // The connection gives the screen as a number; its data is found by stepping that far through
  // the list of roots.
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  d->screen = it.data;
  d->visual = FindVisual(d->screen);
  InternAll(d);
  d->helper = xcb_generate_id(c);
  // Property changes have to be selected on the helper, or the pieces of an incremental clipboard
  // transfer would go unnoticed.
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, d->helper, d->screen->root, -10, -10, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, d->screen->root_visual, XCB_CW_EVENT_MASK,
                    &mask);
  // The root tells of tray managers and of monitor changes.
  const uint32_t rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  // The mask replaces what this client selected on the root before. Code that needs more root
  // events must add them here, or it switches these off.
  xcb_change_window_attributes(c, d->screen->root, XCB_CW_EVENT_MASK, &rootMask);
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
  if (randr && randr->present) {
    d->randrEvent = randr->first_event;
    xcb_randr_select_input(c, d->screen->root, XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE);
  }
  KeyboardInit(d);
  // Requests are buffered; without the flush the helper window might not exist yet when the caller
  // goes on.
  xcb_flush(c);
  return d;
}

}  // namespace

namespace {
std::atomic<Display*> g_opened{nullptr};
}

// The static makes one thread open the display while others wait, the new reader thread included
// if it gets here early. A failed open is remembered: D stays null and is not tried again.
Display* D() {
  static Display* d = [] {
    Display* opened = Open();
    if (opened) std::thread(ReaderLoop, opened).detach();
    g_opened = opened;
    return opened;
  }();
  return d;
}

// Unlike D, never opens the display; null until D has done so.
Display* OpenedDisplay() { return g_opened.load(); }

void Flush() {
  if (Display* d = D()) xcb_flush(d->c);
}

xcb_atom_t Intern(const char* name) {
  Display* d = D();
  if (!d) return XCB_ATOM_NONE;
  // Held across the round trip too, so two threads asking for the same name send one request.
  std::lock_guard<std::mutex> lock(g_internMutex);
  static std::unordered_map<std::string, xcb_atom_t>* cache =
      new std::unordered_map<std::string, xcb_atom_t>;
  auto it = cache->find(name);
  // An atom keeps its value as long as the server runs, so entries need no expiry.
  if (it != cache->end()) return it->second;
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
      d->c, xcb_intern_atom(d->c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
  xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  free(r);
  (*cache)[name] = a;
  return a;
}

// Asks where the window's own point 0,0 lies on the root. On failure, such as a window that is
// gone, x and y are left untouched.
bool RootPosition(uint32_t xid, int* x, int* y) {
  Display* d = D();
  if (!d || !xid) return false;
  xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
      d->c, xcb_translate_coordinates(d->c, xid, d->screen->root, 0, 0), nullptr);
  if (!r) return false;
  *x = r->dst_x;
  *y = r->dst_y;
  free(r);
  return true;
}

uint32_t TopXid(uint32_t xid) {
  Display* d = D();
  if (!d) return 0;
  // Walk up to the root; the highest window carrying a window handle is the
  // top-level one (a window manager's frame carries none).
  uint32_t best = xid, cur = xid;
  // With a control inside a top-level window inside a frame, best moves from the control to the
  // top-level window, then stays there as the frame has no handle property. If a query fails
  // midway, the best so far is returned. The depth bound ends the walk should the tree change
  // underneath it.
  for (int depth = 0; depth < 64 && cur; ++depth) {
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(d->c, xcb_query_tree(d->c, cur), nullptr);
    if (!t) break;
    uint32_t parent = t->parent;
    free(t);
    if (parent == d->screen->root || parent == XCB_WINDOW_NONE) break;
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        d->c, xcb_get_property(d->c, 0, parent, d->atom.win32Hwnd, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    if (p && xcb_get_property_value_length(p) == 4) best = parent;
    free(p);
    cur = parent;
  }
  return best;
}

// For a window of another process the session directory maps the handle to its X id, in a file
// named by the handle in decimal: 0x10010 is looked up as xwin/65552.
uint32_t XidOfAny(HWND hwnd) {
  XWin w;
  if (Find(hwnd, &w)) return w.xid;
  Display* d = D();
  if (!d) return 0;
  const uintptr_t h = reinterpret_cast<uintptr_t>(hwnd);
  std::ifstream f(win32::detail::SessionDir() + "/xwin/" + std::to_string(h));
  unsigned long xid = 0;
  // The file is written elsewhere, so an unreadable number, 0 or one beyond 32 bits counts as no
  // window.
  if (!(f >> xid) || xid == 0 || xid > 0xFFFFFFFFul) return 0;
  // The X window must still say that it is this window.
  xcb_get_property_reply_t* p =
      xcb_get_property_reply(d->c,
                             xcb_get_property(d->c, 0, static_cast<uint32_t>(xid),
                                              d->atom.win32Hwnd, XCB_ATOM_CARDINAL, 0, 1),
                             nullptr);
  // The file may be stale and the id reused by another window; the property has to hold this very
  // handle.
  bool ok = p && xcb_get_property_value_length(p) == 4 &&
            *static_cast<uint32_t*>(xcb_get_property_value(p)) == h;
  free(p);
  return ok ? static_cast<uint32_t>(xid) : 0;
}

}  // namespace x11
}  // namespace win32
