// Visible windows: the X window behind each window record, show states,
// placement, the update area and the default processing of the messages
// the backend owns.
#include <unistd.h>
#include <xcb/xcb_icccm.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "internal.h"
#include "win32/display.h"
#include "win32/kernel.h"
#include "win32/process.h"
#include "win32/shellui.h"
#include "win32/text.h"
#include "x11_internal.h"

namespace win32 {
namespace x11 {
namespace {

// Ties window handles to X windows and keeps the two in step in both directions. Calls from the
// program pass through the Backend functions and the show-state helpers, which update the window
// record and send X requests. Events from the server enter at HandleWindowEvent, which mostly
// posts work items that BackendDispatch later hands to OnWork. Records live in the shared state;
// Find gives a copy and Update changes the original. The rectangle last agreed with the server,
// told, stops a change from one side being echoed back by the other.
std::string SideRecordPath(HWND hwnd) {
  return win32::detail::SessionPath("xwin/" + std::to_string(reinterpret_cast<uintptr_t>(hwnd)));
}

// Writes a temporary file and renames it over the record, so a reader finds either the old content
// or the new one, not half a number. The inner scope closes the stream before the rename;
// otherwise the text could still sit in its buffer.
void WriteSideRecord(HWND hwnd, uint32_t xid) {
  const std::string path = SideRecordPath(hwnd);
  const std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::trunc);
    f << xid << '\n';
  }
  rename(tmp.c_str(), path.c_str());
}

bool WindowManagerPresent(Display* d) {
  xcb_get_property_reply_t* p =
      xcb_get_property_reply(d->c,
                             xcb_get_property(d->c, 0, d->screen->root,
                                              d->atom.netSupportingWmCheck, XCB_ATOM_WINDOW, 0, 1),
                             nullptr);
  bool present = p && xcb_get_property_value_length(p) == 4;
  free(p);
  return present;
}

// Sets both the EWMH title and the older WM_NAME, for managers that read just one of them. The
// length counts UTF-8 bytes, so a lone é counts as 2.
void SetTitle(Display* d, uint32_t xid, const std::u16string& title) {
  const std::string utf8 = Utf16ToUtf8(title);
  xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, xid, d->atom.netWmName, d->atom.utf8String, 8,
                      static_cast<uint32_t>(utf8.size()), utf8.data());
  xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, xid, XCB_ATOM_WM_NAME, d->atom.utf8String, 8,
                      static_cast<uint32_t>(utf8.size()), utf8.data());
}

// Writes the state property, which a manager reads when the window is first mapped, and also sends
// the request it expects for a window already mapped. Child windows are skipped because a manager
// does not handle them.
void SetAbove(Display* d, const XWin& w, bool above) {
  if (w.child) return;
  xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, w.xid, d->atom.netWmState, XCB_ATOM_ATOM, 32,
                      above ? 1 : 0, &d->atom.netWmStateAbove);
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = w.xid;
  ev.type = d->atom.netWmState;
  ev.data.data32[0] = above ? 1 : 0;
  ev.data.data32[1] = d->atom.netWmStateAbove;
  ev.data.data32[3] = 1;
  xcb_send_event(d->c, 0, d->screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
}

// Creates the X window for a record and sets w.xid; the caller stores the record and flushes. For
// a child whose parent has no X window, xid stays 0, and later calls test for that before touching
// the display. Mapping comes last so that a window manager sees title, type and hints when it
// first handles the window.
void CreateXWindow(Display* d, const win32::detail::BackendWindow& info, XWin& w) {
  uint32_t parentX = d->screen->root;
  if (w.child) {
    parentX = XidOfAny(info.parent);
    if (!parentX) return;  // a child of a window that is not shown anywhere
  }
  w.xid = xcb_generate_id(d->c);
  const RECT& r = info.rect;
  uint32_t mask = XCB_CW_BIT_GRAVITY | XCB_CW_EVENT_MASK;
  // X reads the values in the order of the mask bits: background pixel, bit gravity, event mask.
  // The background must therefore be pushed first when there is one.
  std::vector<uint32_t> values;
  double cr, cg, cb;
  if (BrushColor(info.background, &cr, &cg, &cb)) {
    mask |= XCB_CW_BACK_PIXEL;
    values.push_back((static_cast<uint32_t>(cr * 255 + 0.5) << 16) |
                     (static_cast<uint32_t>(cg * 255 + 0.5) << 8) |
                     static_cast<uint32_t>(cb * 255 + 0.5));
  }
  // North-west gravity keeps the old pixels at the top left on a resize, so the server need expose
  // just the part that was added.
  values.push_back(XCB_GRAVITY_NORTH_WEST);
  values.push_back(
      XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE |
      XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
      XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
      XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW);
  // X refuses a window of zero width or height, so an empty rectangle gets 1 by 1.
  const int width = Width(r) > 0 ? Width(r) : 1, height = Height(r) > 0 ? Height(r) : 1;
  xcb_create_window(d->c, XCB_COPY_FROM_PARENT, w.xid, parentX, static_cast<int16_t>(r.left),
                    static_cast<int16_t>(r.top), static_cast<uint16_t>(width),
                    static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    d->screen->root_visual, mask, values.data());
  w.told = r;
  const uint32_t handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.hwnd));
  xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, w.xid, d->atom.win32Hwnd, XCB_ATOM_CARDINAL, 32,
                      1, &handle);
  if (!w.child) {
    // Announcing WM_DELETE_WINDOW makes a close request arrive as a client message; without it a
    // manager may cut the whole connection.
    const xcb_atom_t protocols[] = {d->atom.wmDeleteWindow, d->atom.netWmPing};
    xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, w.xid, d->atom.wmProtocols, XCB_ATOM_ATOM, 32,
                        2, protocols);
    const std::string cls = Utf16ToUtf8(info.className);
    // WM_CLASS is two strings, instance and class, each ended by a zero byte: class Edit gives 10
    // bytes.
    std::string wmClass = cls + '\0' + cls + '\0';
    xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, w.xid, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(wmClass.size()), wmClass.data());
    const uint32_t pid = static_cast<uint32_t>(getpid());
    xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, w.xid, d->atom.netWmPid, XCB_ATOM_CARDINAL, 32,
                        1, &pid);
    // The window is placed where the program says, not where a manager likes.
    xcb_size_hints_t hints{};
    xcb_icccm_size_hints_set_position(&hints, 1, r.left, r.top);
    xcb_icccm_size_hints_set_size(&hints, 1, width, height);
    xcb_icccm_set_wm_normal_hints(d->c, w.xid, &hints);
    // No caption: the program draws its own frame (or none).
    if (!(info.style & WS_CAPTION)) {
      const uint32_t motif[5] = {2, 0, 0, 0, 0};  // decorations: none
      xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, w.xid, d->atom.motifWmHints,
                          d->atom.motifWmHints, 32, 5, motif);
    }
    xcb_atom_t type = d->atom.netWmWindowTypeNormal;
    if (info.exStyle & WS_EX_TOOLWINDOW)
      type = (info.exStyle & WS_EX_NOACTIVATE) ? d->atom.netWmWindowTypePopupMenu
                                               : d->atom.netWmWindowTypeUtility;
    xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, w.xid, d->atom.netWmWindowType, XCB_ATOM_ATOM,
                        32, 1, &type);
    if (info.parent) {
      if (uint32_t owner = XidOfAny(info.parent))
        xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, w.xid, XCB_ATOM_WM_TRANSIENT_FOR,
                            XCB_ATOM_WINDOW, 32, 1, &owner);
    }
    if (info.exStyle & WS_EX_TOPMOST) SetAbove(d, w, true);
  }
  SetTitle(d, w.xid, info.title);
  WriteSideRecord(info.hwnd, w.xid);
  if (info.style & WS_VISIBLE) xcb_map_window(d->c, w.xid);
}

LONG_PTR Style(HWND hwnd) { return GetWindowLongPtrW(hwnd, GWL_STYLE); }

void SetStyleBits(HWND hwnd, DWORD add, DWORD remove) {
  const DWORD style = static_cast<DWORD>(Style(hwnd));
  const DWORD next = (style | add) & ~remove;
  if (next != style) SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(next));
}

// SyncMap: the X window is mapped exactly when the window is visible and
// not minimised (a window manager iconifies instead).
void SyncMap(HWND hwnd) {
  Display* d = D();
  XWin w;
  if (!d || !Find(hwnd, &w) || !w.xid) return;
  const bool visible = (Style(hwnd) & WS_VISIBLE) != 0;
  // Mapping comes first because a manager iconifies a window it manages; the WM_CHANGE_STATE
  // message then asks for it. With no manager, a minimised window falls through to the unmap
  // below, as nothing else would hide it.
  if (visible && w.minimized && !w.child && WindowManagerPresent(d)) {
    xcb_map_window(d->c, w.xid);
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w.xid;
    ev.type = d->atom.wmChangeState;
    ev.data.data32[0] = XCB_ICCCM_WM_STATE_ICONIC;
    xcb_send_event(d->c, 0, d->screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
  } else if (visible && !w.minimized) {
    xcb_map_window(d->c, w.xid);
  } else {
    xcb_unmap_window(d->c, w.xid);
    if (!w.child) {
      // A window manager forgets a withdrawn window only when told.
      xcb_unmap_notify_event_t ev{};
      ev.response_type = XCB_UNMAP_NOTIFY;
      ev.event = d->screen->root;
      ev.window = w.xid;
      xcb_send_event(d->c, 0, d->screen->root,
                     XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                     reinterpret_cast<const char*>(&ev));
    }
  }
  xcb_flush(d->c);
}

// When the bit already has the wanted value, no WM_SHOWWINDOW is sent, but the mapping is still
// brought in line.
void SetVisible(HWND hwnd, bool visible) {
  const bool was = (Style(hwnd) & WS_VISIBLE) != 0;
  if (was == visible) {
    SyncMap(hwnd);
    return;
  }
  SetStyleBits(hwnd, visible ? WS_VISIBLE : 0, visible ? 0 : WS_VISIBLE);
  SendMessageW(hwnd, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
}

RECT StoredRect(HWND hwnd) {
  RECT r{0, 0, 0, 0};
  GetWindowRect(hwnd, &r);
  return r;
}

// Place: moves the window to r and makes sure WM_SIZE tells the new state.
void Place(HWND hwnd, const RECT& r, int sizeKind) {
  RECT before = StoredRect(hwnd);
  SetWindowPos(hwnd, nullptr, r.left, r.top, Width(r), Height(r), SWP_NOZORDER | SWP_NOACTIVATE);
  // An unchanged size gives SetWindowPos no size change to report, so the new state is sent from
  // here. A window that already fills the work area still learns this way that it was maximised.
  if (Width(before) == Width(r) && Height(before) == Height(r))
    SendMessageW(hwnd, WM_SIZE, static_cast<WPARAM>(sizeKind), MAKELONG(Width(r), Height(r)));
}

RECT WorkAreaOf(HWND hwnd) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
  return mi.rcWork;
}

bool IsTopLevel(HWND hwnd) { return !(Style(hwnd) & WS_CHILD); }

bool MayActivate(HWND hwnd) {
  return IsTopLevel(hwnd) && !(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
}

// tellDisplay is false when the window manager has already iconified the window, so that it is not
// asked again. The record changes before SyncMap, which reads it afresh. Minimising does not touch
// the stored rectangle.
void Minimize(HWND hwnd, bool tellDisplay) {
  XWin w;
  if (!Find(hwnd, &w) || w.minimized) return;
  Update(hwnd, [&](XWin& x) {
    // The normal rectangle of a maximised window was saved by Maximize and must not be replaced
    // with the maximised one. maximized itself stays set, and restoreMaximized decides where
    // Restore returns to.
    if (!x.maximized) x.normal = StoredRect(hwnd), x.hasNormal = true;
    x.restoreMaximized = x.maximized;
    x.minimized = true;
  });
  SetStyleBits(hwnd, WS_MINIMIZE, WS_MAXIMIZE);
  if (tellDisplay) SyncMap(hwnd);
  if (S().active == hwnd) Activate(nullptr, false);
  SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
}

void Maximize(HWND hwnd) {
  XWin w;
  if (!Find(hwnd, &w)) return;
  if (w.minimized) {
    Update(hwnd, [](XWin& x) { x.minimized = false; });
    SetStyleBits(hwnd, 0, WS_MINIMIZE);
  }
  // w still holds the state from before this call, so a window minimised while maximised counts as
  // maximised here and keeps its saved normal rectangle.
  if (!w.maximized || w.minimized) {
    Update(hwnd, [&](XWin& x) {
      if (!w.maximized) x.normal = StoredRect(hwnd), x.hasNormal = true;
      x.maximized = true;
    });
    SetStyleBits(hwnd, WS_MAXIMIZE, 0);
    Place(hwnd, IsTopLevel(hwnd) ? WorkAreaOf(hwnd) : StoredRect(hwnd), SIZE_MAXIMIZED);
  }
  SyncMap(hwnd);
}

// Undoes one step at a time: a window minimised while maximised becomes maximised again, and a
// second call brings it to its normal rectangle.
void Restore(HWND hwnd, bool tellDisplay) {
  XWin w;
  if (!Find(hwnd, &w)) return;
  if (w.minimized) {
    Update(hwnd, [](XWin& x) { x.minimized = false; });
    SetStyleBits(hwnd, w.restoreMaximized ? WS_MAXIMIZE : 0, WS_MINIMIZE);
    if (tellDisplay) SyncMap(hwnd);
    const RECT r = StoredRect(hwnd);
    if (w.restoreMaximized) {
      SendMessageW(hwnd, WM_SIZE, SIZE_MAXIMIZED, MAKELONG(Width(r), Height(r)));
    } else if (w.hasNormal) {
      Place(hwnd, w.normal, SIZE_RESTORED);
    }
    return;
  }
  if (w.maximized) {
    Update(hwnd, [](XWin& x) { x.maximized = false; });
    SetStyleBits(hwnd, 0, WS_MAXIMIZE);
    Place(hwnd, w.hasNormal ? w.normal : StoredRect(hwnd), SIZE_RESTORED);
  }
}

// MoveSizeLoop: the user drags the window by its caption or a border until
// the left button comes up (Escape puts it back).
void MoveSizeLoop(HWND hwnd, int hit) {
  if (!IsTopLevel(hwnd) || IsZoomed(hwnd) || IsIconic(hwnd)) return;
  POINT start;
  if (!GetCursorPos(&start)) return;
  const RECT r0 = StoredRect(hwnd);
  MINMAXINFO mmi{};
  mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
  mmi.ptMaxTrackSize = POINT{32767, 32767};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  SetCapture(hwnd);
  // The button may be up already when a quick click reached us late.
  if (D() && !(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) {
    ReleaseCapture();
    return;
  }
  SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  for (;;) {
    MSG m;
    BOOL got = GetMessageW(&m, nullptr, 0, 0);
    // WM_QUIT was taken from the queue by this inner loop, so it is posted again for the program's
    // own loop to end on.
    if (got == 0) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (got < 0) break;
    if (m.message == WM_MOUSEMOVE && m.hwnd == hwnd) {
      POINT p;
      if (!GetCursorPos(&p)) continue;
      // Each step is computed from the starting rectangle and not from the last one, so clamping
      // in one step does not carry into the next.
      const int dx = p.x - start.x, dy = p.y - start.y;
      RECT r = r0;
      if (hit == HTCAPTION) {
        OffsetRect(&r, dx, dy);
      } else {
        if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) r.left += dx;
        if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) r.right += dx;
        if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) r.top += dy;
        if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) r.bottom += dy;
        const LONG minW = mmi.ptMinTrackSize.x, minH = mmi.ptMinTrackSize.y;
        const LONG maxW = mmi.ptMaxTrackSize.x, maxH = mmi.ptMaxTrackSize.y;
        // The edge being dragged gives way and the opposite one stays. Dragging the left edge of
        // 100..400 by 250 gives 350..400; with a minimum of 120 the left edge goes back to 280.
        if (Width(r) < minW)
          (r.left != r0.left ? r.left = r.right - minW : r.right = r.left + minW);
        if (Height(r) < minH) (r.top != r0.top ? r.top = r.bottom - minH : r.bottom = r.top + minH);
        if (Width(r) > maxW)
          (r.left != r0.left ? r.left = r.right - maxW : r.right = r.left + maxW);
        if (Height(r) > maxH) (r.top != r0.top ? r.top = r.bottom - maxH : r.bottom = r.top + maxH);
      }
      SetWindowPos(hwnd, nullptr, r.left, r.top, Width(r), Height(r),
                   SWP_NOZORDER | SWP_NOACTIVATE);
      continue;
    }
    if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) break;
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
      SetWindowPos(hwnd, nullptr, r0.left, r0.top, Width(r0), Height(r0),
                   SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
    // A handler may have destroyed the window or moved the capture elsewhere; the drag ends then.
    if (!IsWindow(hwnd) || GetCapture() != hwnd) break;
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  if (IsWindow(hwnd)) SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

// Supplies the default answer to WM_NCHITTEST. Only a sizable top-level window in its normal state
// has borders here. HTCAPTION is never returned, so a program that draws its own caption has to
// report it.
LRESULT DefaultHitTest(HWND hwnd, LPARAM lp) {
  const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  RECT r = StoredRect(hwnd);
  if (!PtInRect(&r, p)) return HTNOWHERE;
  const LONG_PTR style = Style(hwnd);
  if ((style & WS_CHILD) || !(style & WS_THICKFRAME) || (style & (WS_MAXIMIZE | WS_MINIMIZE)))
    return HTCLIENT;
  const int b = GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
  const bool left = p.x < r.left + b, right = p.x >= r.right - b;
  const bool top = p.y < r.top + b, bottom = p.y >= r.bottom - b;
  // Corners come before edges, because a point in a corner also lies in two edge strips. With b at
  // 8 and a large window at 100,100, the point 103,105 is HTTOPLEFT, while 103,300 is HTLEFT.
  if (top && left) return HTTOPLEFT;
  if (top && right) return HTTOPRIGHT;
  if (bottom && left) return HTBOTTOMLEFT;
  if (bottom && right) return HTBOTTOMRIGHT;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  if (top) return HTTOP;
  if (bottom) return HTBOTTOM;
  return HTCLIENT;
}

LPCWSTR CursorForHit(int hit) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT:
      return IDC_SIZEWE;
    case HTTOP:
    case HTBOTTOM:
      return IDC_SIZENS;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
      return IDC_SIZENWSE;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
      return IDC_SIZENESW;
    default:
      return IDC_ARROW;
  }
}

void SetIconProperty(HWND hwnd, HICON icon) {
  Display* d = D();
  XWin w;
  if (!d || !Find(hwnd, &w) || !w.xid || w.child) return;
  int width = 0, height = 0;
  const uint32_t* pixels = nullptr;
  if (!IconPixels(icon, &width, &height, &pixels)) {
    xcb_delete_property(d->c, w.xid, d->atom.netWmIcon);
  } else {
    std::vector<uint32_t> data;
    // The property is width, height and then the pixels row by row, so a 16 by 16 icon takes 258
    // values.
    data.reserve(2 + static_cast<size_t>(width) * height);
    data.push_back(static_cast<uint32_t>(width));
    data.push_back(static_cast<uint32_t>(height));
    data.insert(data.end(), pixels, pixels + static_cast<size_t>(width) * height);
    xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, w.xid, d->atom.netWmIcon, XCB_ATOM_CARDINAL,
                        32, static_cast<uint32_t>(data.size()), data.data());
  }
  xcb_flush(d->c);
}

bool GeometryOf(Display* d, const XWin& w, RECT* out) {
  xcb_get_geometry_reply_t* g =
      xcb_get_geometry_reply(d->c, xcb_get_geometry(d->c, w.xid), nullptr);
  if (!g) return false;
  int x = g->x, y = g->y;
  const int width = g->width, height = g->height;
  free(g);
  // X gives positions relative to the X parent, which for a managed top-level window is usually
  // the manager's frame. Top-level windows are therefore translated to the root, while children
  // keep parent coordinates.
  if (!w.child && !RootPosition(w.xid, &x, &y)) return false;
  *out = RECT{x, y, x + width, y + height};
  return true;
}

}  // namespace

// Collects the dirty area as one bounding rectangle: 0,0,10,10 and 90,90,100,100 together give
// 0,0,100,100. A null rect means the whole client area.
void AddUpdate(HWND hwnd, const RECT* rect, bool erase) {
  RECT full{0, 0, 0, 0};
  if (!rect) {
    GetClientRect(hwnd, &full);
    rect = &full;
  }
  bool post = false;
  Update(hwnd, [&](XWin& w) {
    if (!w.hasUpdate) {
      w.update = *rect;
    } else {
      w.update.left = std::min(w.update.left, rect->left);
      w.update.top = std::min(w.update.top, rect->top);
      w.update.right = std::max(w.update.right, rect->right);
      w.update.bottom = std::max(w.update.bottom, rect->bottom);
    }
    // An empty rectangle leaves nothing to paint. paintPending allows one posted WM_PAINT at a
    // time until BackendDispatch clears it; without an X window nothing is posted.
    w.hasUpdate = w.update.right > w.update.left && w.update.bottom > w.update.top;
    w.erase = w.erase || erase;
    if (w.hasUpdate && w.xid && !w.paintPending) post = w.paintPending = true;
  });
  if (post) PostMessageW(hwnd, WM_PAINT, 0, 0);
}

// Carries out the work items that HandleWindowEvent posts once the window's queue is dispatched,
// so that moving, minimising or destroying a window happens there and not inside the event
// handler.
void OnWork(HWND hwnd, WPARAM kind, LPARAM lp) {
  switch (kind) {
    case kWorkConfigure: {
      Display* d = D();
      XWin w;
      RECT now;
      if (!d || !Find(hwnd, &w) || !w.xid || !GeometryOf(d, w, &now)) return;
      // The geometry is read now and not taken from the event, so of several queued items the
      // first brings the window up to date and the rest stop here.
      if (std::memcmp(&now, &w.told, sizeof now) == 0) return;
      // Set before SetWindowPos, so that BackendPlaced finds the rectangle already known and sends
      // no request back to the server.
      Update(hwnd, [&](XWin& x) { x.told = now; });
      SetWindowPos(hwnd, nullptr, now.left, now.top, Width(now), Height(now),
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return;
    }
    case kWorkFocusCheck:
      FocusCheck();
      return;
    case kWorkDestroyed:
      DestroyWindow(hwnd);
      return;
    case kWorkActivate:
      Activate(hwnd, true);
      return;
    case kWorkIconic:
      if (lp) {
        Minimize(hwnd, false);
      } else if (IsIconic(hwnd)) {
        Restore(hwnd, false);
      }
      return;
    default:
      return;
  }
}

bool HandleWindowEvent(xcb_generic_event_t* ev) {
  Display* d = D();
  switch (ev->response_type & 0x7f) {
    case XCB_EXPOSE: {
      auto* e = reinterpret_cast<xcb_expose_event_t*>(ev);
      HWND hwnd = HwndOfXid(e->window);
      if (!hwnd) return false;
      RECT r{e->x, e->y, e->x + e->width, e->y + e->height};
      AddUpdate(hwnd, &r, true);
      return true;
    }
    case XCB_CONFIGURE_NOTIFY: {
      auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(ev);
      if (e->event != e->window) return false;
      HWND hwnd = HwndOfXid(e->window);
      XWin w;
      if (!hwnd || !Find(hwnd, &w)) return false;
      RECT r{e->x, e->y, e->x + e->width, e->y + e->height};
      // A synthetic event, marked by bit 0x80, already carries root coordinates under the ICCCM. A
      // real one is relative to the X parent, so the root position is asked for.
      if (!w.child && !(e->response_type & 0x80)) {
        int x = 0, y = 0;
        if (RootPosition(e->window, &x, &y)) r = RECT{x, y, x + e->width, y + e->height};
      }
      if (std::memcmp(&r, &w.told, sizeof r) != 0) {
        Update(hwnd, [&](XWin& x) { x.heard = r; });
        Post(hwnd, kBackendMessage, kWorkConfigure, 0);
      }
      return true;
    }
    case XCB_DESTROY_NOTIFY: {
      auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(ev);
      HWND hwnd = HwndOfXid(e->window);
      XWin w;
      // With destroying set, the end of the window is already under way and no further
      // DestroyWindow is posted.
      if (hwnd && Find(hwnd, &w) && !w.destroying) Post(hwnd, kBackendMessage, kWorkDestroyed, 0);
      return hwnd != nullptr;
    }
    case XCB_PROPERTY_NOTIFY: {
      auto* e = reinterpret_cast<xcb_property_notify_event_t*>(ev);
      if (e->window == d->screen->root && e->atom == d->atom.netWorkarea) {
        MonitorsChanged();
        return true;
      }
      if (e->atom != d->atom.wmState) return false;
      HWND hwnd = HwndOfXid(e->window);
      if (!hwnd) return false;
      xcb_get_property_reply_t* p = xcb_get_property_reply(
          d->c, xcb_get_property(d->c, 0, e->window, d->atom.wmState, d->atom.wmState, 0, 2),
          nullptr);
      if (p && xcb_get_property_value_length(p) >= 4) {
        const uint32_t state = *static_cast<uint32_t*>(xcb_get_property_value(p));
        XWin w;
        // A value that agrees with the record brings no news, and a withdrawn window has been
        // hidden, not restored, so neither is posted.
        if (Find(hwnd, &w) && (state == XCB_ICCCM_WM_STATE_ICONIC) != w.minimized &&
            state != XCB_ICCCM_WM_STATE_WITHDRAWN)
          Post(hwnd, kBackendMessage, kWorkIconic, state == XCB_ICCCM_WM_STATE_ICONIC);
      }
      free(p);
      return true;
    }
    case XCB_CLIENT_MESSAGE: {
      auto* e = reinterpret_cast<xcb_client_message_event_t*>(ev);
      if (e->type != d->atom.wmProtocols) return false;
      HWND hwnd = HwndOfXid(e->window);
      if (!hwnd) return false;
      if (e->data.data32[0] == d->atom.wmDeleteWindow) {
        // Goes through WM_SYSCOMMAND, so the program can intercept it; the default processing
        // turns it into WM_CLOSE.
        Post(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      } else if (e->data.data32[0] == d->atom.netWmPing) {
        xcb_client_message_event_t reply = *e;
        // The ping protocol wants the same message back, addressed to the root window. It is
        // answered here and does not wait for the window's queue.
        reply.window = d->screen->root;
        xcb_send_event(d->c, 0, d->screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&reply));
        xcb_flush(d->c);
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace x11

namespace detail {

void BackendCreated(const BackendWindow& info) {
  x11::XWin w;
  w.hwnd = info.hwnd;
  w.tid = GetCurrentThreadId();
  // WS_CHILD without a parent is treated as top-level.
  w.child = (info.style & WS_CHILD) != 0 && info.parent;
  w.parent = info.parent;
  w.classStyle = info.classStyle;
  w.cursor = info.cursor;
  w.background = info.background;
  w.acceptFiles = (info.exStyle & WS_EX_ACCEPTFILES) != 0;
  // A message-only window still gets a record, but its xid stays 0 and nothing is sent to the
  // display for it.
  x11::Display* d = info.messageOnly ? nullptr : x11::D();
  if (d) x11::CreateXWindow(d, info, w);
  auto& s = x11::S();
  {
    // The record and its xid are stored before the final flush, so that events caused by requests
    // still queued can find their window.
    std::lock_guard<std::recursive_mutex> lock(s.m);
    s.wins[info.hwnd] = w;
    if (w.xid) s.byXid[w.xid] = info.hwnd;
  }
  if (w.acceptFiles) DragAcceptFiles(info.hwnd, TRUE);
  if (d) xcb_flush(d->c);
}

// The record goes first, under the lock, along with the shared focus, active, cursor and capture
// references to the handle. With its xid entry gone too, the DestroyNotify that follows leads to
// no second DestroyWindow. A repeated call ends at the lookup.
void BackendDestroyed(HWND hwnd) {
  x11::XWin w;
  auto& s = x11::S();
  {
    std::lock_guard<std::recursive_mutex> lock(s.m);
    auto it = s.wins.find(hwnd);
    if (it == s.wins.end()) return;
    w = it->second;
    s.wins.erase(it);
    if (w.xid) s.byXid.erase(w.xid);
    if (s.focus == hwnd) s.focus = nullptr;
    if (s.active == hwnd) s.active = nullptr;
    if (s.cursorWindow == hwnd) s.cursorWindow = nullptr;
    if (s.capture == hwnd) {
      s.capture = nullptr;
      if (x11::Display* d = x11::D()) xcb_ungrab_pointer(d->c, XCB_CURRENT_TIME);
    }
  }
  if (!w.xid) return;
  // A nonzero xid implies a display, since BackendCreated makes an X window only when D() gives
  // one.
  x11::Display* d = x11::D();
  unlink(x11::SideRecordPath(hwnd).c_str());
  xcb_destroy_window(d->c, w.xid);
  xcb_flush(d->c);
}

// Passes a placement on to the server. A rectangle equal to told is not sent, which ends the round
// trip for a change that came from the server through OnWork. Stacking is handled separately and
// can change even when the rectangle does not.
void BackendPlaced(HWND hwnd, HWND after, const RECT& rect, UINT flags) {
  x11::Display* d = x11::D();
  x11::XWin w;
  if (!d || !x11::Find(hwnd, &w) || !w.xid) return;
  if (std::memcmp(&rect, &w.told, sizeof rect) != 0) {
    const uint32_t values[4] = {
        static_cast<uint32_t>(rect.left), static_cast<uint32_t>(rect.top),
        static_cast<uint32_t>(x11::Width(rect) > 0 ? x11::Width(rect) : 1),
        static_cast<uint32_t>(x11::Height(rect) > 0 ? x11::Height(rect) : 1)};
    xcb_configure_window(d->c, w.xid,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    const bool sized =
        x11::Width(rect) != x11::Width(w.told) || x11::Height(rect) != x11::Height(w.told);
    x11::Update(hwnd, [&](x11::XWin& x) { x.told = rect; });
    // CS_HREDRAW | CS_VREDRAW: a new size repaints all of the window.
    if (sized && (w.classStyle & 0x0003)) x11::AddUpdate(hwnd, nullptr, true);
  }
  if (!(flags & SWP_NOZORDER)) {
    if (after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
      const bool top = after == HWND_TOPMOST;
      const LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
      SetWindowLongPtrW(hwnd, GWL_EXSTYLE, top ? (ex | WS_EX_TOPMOST) : (ex & ~WS_EX_TOPMOST));
      x11::SetAbove(d, w, top);
    }
    if (after == HWND_BOTTOM) {
      const uint32_t mode = XCB_STACK_MODE_BELOW;
      xcb_configure_window(d->c, w.xid, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
      const uint32_t mode = XCB_STACK_MODE_ABOVE;
      xcb_configure_window(d->c, w.xid, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    } else if (uint32_t sibling = x11::XidOfAny(after)) {
      // Win32 places the window behind after, which in X is stacking below that sibling. A handle
      // without an X window leaves the order alone.
      const uint32_t values[2] = {sibling, XCB_STACK_MODE_BELOW};
      xcb_configure_window(d->c, w.xid, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                           values);
    }
  }
  xcb_flush(d->c);
}

void BackendTitled(HWND hwnd, const std::u16string& title) {
  x11::Display* d = x11::D();
  x11::XWin w;
  if (!d || !x11::Find(hwnd, &w) || !w.xid) return;
  x11::SetTitle(d, w.xid, title);
  xcb_flush(d->c);
}

void BackendReparented(HWND hwnd, HWND parent) {
  x11::Display* d = x11::D();
  x11::XWin w;
  if (!x11::Find(hwnd, &w)) return;
  const bool child = parent && parent != HWND_MESSAGE && (x11::Style(hwnd) & WS_CHILD);
  // The record takes the new parent even when there is no X window to move. HWND_MESSAGE is stored
  // as no parent.
  x11::Update(hwnd, [&](x11::XWin& x) {
    x.parent = parent == HWND_MESSAGE ? nullptr : parent;
    x.child = child;
  });
  if (!d || !w.xid) return;
  const uint32_t to = child ? x11::XidOfAny(parent) : d->screen->root;
  if (!to) return;
  RECT r{0, 0, 0, 0};
  GetWindowRect(hwnd, &r);
  if (child) {
    POINT p{r.left, r.top};
    ScreenToClient(parent, &p);
    // Children are placed in parent coordinates: screen rectangle 150,120,250,170 under a parent
    // whose client area starts at 100,100 becomes 50,20,150,70.
    r = RECT{p.x, p.y, p.x + x11::Width(r), p.y + x11::Height(r)};
  }
  xcb_reparent_window(d->c, w.xid, to, static_cast<int16_t>(r.left), static_cast<int16_t>(r.top));
  x11::Update(hwnd, [&](x11::XWin& x) { x.told = r; });
  xcb_flush(d->c);
}

void BackendStyled(HWND hwnd) {
  x11::XWin w;
  if (x11::Find(hwnd, &w) && w.xid) x11::SyncMap(hwnd);
}

// Returns true for a message consumed here and false for one the window procedure should still
// get.
bool BackendDispatch(const MSG* msg, LRESULT* result) {
  if (!msg || !msg->hwnd) return false;
  if (msg->message == x11::kBackendMessage) {
    // Only the reader thread of this process posts it.
    if (msg->lPrivate && msg->lPrivate != GetCurrentProcessId()) return true;
    x11::OnWork(msg->hwnd, msg->wParam, msg->lParam);
    *result = 0;
    return true;
  }
  if (msg->message == WM_PAINT) {
    x11::XWin w;
    if (!x11::Find(msg->hwnd, &w)) return false;
    // Cleared before the window procedure runs, so an area invalidated during painting can post a
    // new WM_PAINT. If UpdateWindow has already had the area painted, the queued message finds no
    // update and ends here.
    x11::Update(msg->hwnd, [](x11::XWin& x) { x.paintPending = false; });
    if (!w.hasUpdate) {
      *result = 0;
      return true;
    }
  }
  return false;
}

LRESULT BackendDefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // A window that does not paint still has to validate its area, which this pair does without
      // drawing.
      if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      x11::XWin w;
      if (!x11::Find(hwnd, &w) || !w.background) return 0;
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, w.background);
      return 1;
    }
    case WM_NCHITTEST:
      return x11::DefaultHitTest(hwnd, lp);
    case WM_SETCURSOR: {
      // The parent is asked first and can settle the cursor by answering TRUE. Its own default
      // processing does the same, so the question climbs through the chain of parents.
      HWND parent = GetParent(hwnd);
      if ((x11::Style(hwnd) & WS_CHILD) && parent && x11::Find(parent, nullptr) &&
          SendMessageW(parent, WM_SETCURSOR, wp, lp))
        return TRUE;
      const int hit = static_cast<short>(LOWORD(lp));
      if (hit == HTCLIENT) {
        x11::XWin w;
        if (x11::Find(hwnd, &w) && w.cursor) SetCursor(w.cursor);
        return w.cursor ? TRUE : FALSE;
      }
      SetCursor(LoadCursorW(nullptr, x11::CursorForHit(hit)));
      return TRUE;
    }
    case WM_NCLBUTTONDOWN:
      // HTLEFT to HTBOTTOMRIGHT are consecutive values for the eight borders. The message does not
      // return until the drag is over.
      if (wp == HTCAPTION || (wp >= HTLEFT && wp <= HTBOTTOMRIGHT))
        x11::MoveSizeLoop(hwnd, static_cast<int>(wp));
      return 0;
    case WM_NCLBUTTONDBLCLK:
      if (wp == HTCAPTION)
        SendMessageW(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lp);
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits itself, so 0xF032 still counts as SC_MAXIMIZE, 0xF030.
      switch (wp & 0xFFF0) {
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          return 0;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          return 0;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          return 0;
        case SC_CLOSE:
          SendMessageW(hwnd, WM_CLOSE, 0, 0);
          return 0;
        default:
          return 0;
      }
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE && !IsIconic(hwnd)) {
        HWND focus = GetFocus();
        // Focus already on the window or inside it is left where it is.
        if (!focus || (focus != hwnd && !IsChild(hwnd, focus))) SetFocus(hwnd);
      }
      return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_CONTEXTMENU: {
      // Climbs parent by parent until a window handles the message; at a top-level window it ends
      // with 0.
      HWND parent = GetParent(hwnd);
      if ((x11::Style(hwnd) & WS_CHILD) && parent && x11::Find(parent, nullptr))
        return SendMessageW(parent, msg, wp, lp);
      return 0;
    }
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case WM_SETICON: {
      HICON old = nullptr;
      x11::Update(hwnd, [&](x11::XWin& w) {
        HICON& slot = wp == ICON_BIG ? w.iconBig : w.iconSmall;
        old = slot;
        slot = reinterpret_cast<HICON>(lp);
      });
      x11::XWin w;
      // The display gets the big icon when there is one, whichever of the two was just set.
      if (x11::Find(hwnd, &w)) x11::SetIconProperty(hwnd, w.iconBig ? w.iconBig : w.iconSmall);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: {
      x11::XWin w;
      if (!x11::Find(hwnd, &w)) return 0;
      return reinterpret_cast<LRESULT>(wp == ICON_BIG ? w.iconBig : w.iconSmall);
    }
    default:
      return 0;
  }
}

// With an X window, the server's position is used and just the size of rect counts. Otherwise rect
// is taken as relative to the parent's window rectangle: 10,10,20,20 under a parent at 100,50
// becomes 110,60,120,70.
void BackendToScreen(HWND hwnd, RECT* rect) {
  const int w = x11::Width(*rect), h = x11::Height(*rect);
  int x = 0, y = 0;
  if (uint32_t xid = x11::XidOfAny(hwnd)) {
    if (x11::RootPosition(xid, &x, &y)) {
      *rect = RECT{x, y, x + w, y + h};
      return;
    }
  }
  HWND parent = GetParent(hwnd);
  RECT pr;
  if (parent && GetWindowRect(parent, &pr)) OffsetRect(rect, pr.left, pr.top);
}

}  // namespace detail
}  // namespace win32

// ---- show states and placement ---------------------------------------------

using win32::x11::Find;
using win32::x11::XWin;

// The result tells whether the window was visible before the call, not whether the call worked.
BOOL ShowWindow(HWND hwnd, int cmd) {
  if (!Find(hwnd, nullptr)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const bool was = (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
  bool activate = false;
  switch (cmd) {
    case SW_HIDE:
      win32::x11::SetVisible(hwnd, false);
      if (win32::x11::S().active == hwnd) win32::x11::Activate(nullptr, false);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      // Made visible first, because SyncMap iconifies a minimised window only when WS_VISIBLE is
      // set.
      win32::x11::SetVisible(hwnd, true);
      win32::x11::Minimize(hwnd, true);
      break;
    case SW_SHOWMAXIMIZED:
      win32::x11::SetVisible(hwnd, true);
      win32::x11::Maximize(hwnd);
      activate = true;
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      // Restored before it is shown, so that a hidden minimised window is not iconified once more
      // on the way.
      win32::x11::Restore(hwnd, true);
      win32::x11::SetVisible(hwnd, true);
      activate = true;
      break;
    case SW_SHOW:
      win32::x11::SetVisible(hwnd, true);
      activate = true;
      break;
    default:  // SW_SHOWNA, SW_SHOWNOACTIVATE
      win32::x11::SetVisible(hwnd, true);
      break;
  }
  if (activate && win32::x11::MayActivate(hwnd) && !IsIconic(hwnd))
    win32::x11::Activate(hwnd, false);
  return was ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  return (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE;
}
BOOL IsZoomed(HWND hwnd) {
  return (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  XWin w;
  if (!placement || !Find(hwnd, &w)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT r{0, 0, 0, 0};
  GetWindowRect(hwnd, &r);
  placement->length = sizeof *placement;
  placement->flags = w.minimized && w.restoreMaximized ? 2u : 0u;  // WPF_RESTORETOMAXIMIZED
  placement->showCmd =
      w.minimized ? SW_SHOWMINIMIZED : (w.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  // Hidden wins over minimised and maximised, so those states then show just in flags and the
  // style bits.
  if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE)) placement->showCmd = SW_HIDE;
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  placement->rcNormalPosition = (w.minimized || w.maximized) && w.hasNormal ? w.normal : r;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  if (!placement || !Find(hwnd, nullptr)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const RECT& n = placement->rcNormalPosition;
  XWin w;
  Find(hwnd, &w);
  // A minimised or maximised window is not moved; the rectangle is kept for a later Restore. This
  // comes before ShowWindow, which may be that restore.
  if (w.minimized || w.maximized) {
    win32::x11::Update(hwnd, [&](XWin& x) {
      x.normal = n;
      x.hasNormal = true;
    });
  } else {
    SetWindowPos(hwnd, nullptr, n.left, n.top, n.right - n.left, n.bottom - n.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(hwnd, static_cast<int>(placement->showCmd));
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  // No window means success with nothing queued.
  if (!hwnd) return TRUE;
  if (!Find(hwnd, nullptr)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  win32::x11::AddUpdate(hwnd, rect, erase != FALSE);
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  XWin w;
  if (!Find(hwnd, &w)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Sent directly and not posted, so the painting is done when this returns. With nothing to
  // update the call still succeeds.
  if (w.hasUpdate && w.xid) SendMessageW(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}
