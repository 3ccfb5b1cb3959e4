// The notification-area icon: an XEmbed window docked into the system tray.
#include <cairo-xcb.h>
#include <cairo.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "win32/shellui.h"
#include "x11_internal.h"

namespace win32 {
namespace x11 {
namespace {

// Keeps the process's notification icons as small X windows that the tray manager embeds.
// Shell_NotifyIconW adds, changes and removes entries in one shared list; HandleTrayEvent looks up
// the window of an incoming X event there, then paints the icon or posts the program's callback
// message. The mutex guards the list, and the event path works on a copy of the entry so that
// drawing and posting happen unlocked. When a new tray announces itself, the list is emptied and
// the top-level windows are told.
constexpr uint32_t kRequestDock = 0;
constexpr int kIconSize = 24;

struct Icon {
  HWND hwnd = nullptr;
  UINT id = 0;
  UINT callback = 0;
  HICON icon = nullptr;
  uint32_t xid = 0;
};

struct Tray {
  std::mutex m;
  std::vector<Icon> icons;
  // These three fields remember the previous button press so that HandleTrayEvent can tell a
  // double click. An xid of 0 matches no window and means there is no press to pair with.
  uint32_t lastClickTime = 0;
  int lastClickButton = 0;
  uint32_t lastClickXid = 0;
};
Tray& T() {
  // Allocated once and never deleted, so a thread still handling events while the process exits
  // finds the list and its mutex intact.
  static Tray* t = new Tray;
  return *t;
}

uint32_t Manager(Display* d) {
  xcb_get_selection_owner_reply_t* r = xcb_get_selection_owner_reply(
      d->c, xcb_get_selection_owner(d->c, d->atom.traySelection), nullptr);
  uint32_t owner = r ? r->owner : 0;
  free(r);
  return owner;
}

void Draw(Display* d, const Icon& icon) {
  // The size is asked for on each draw because the tray may have resized the window since Dock
  // made it 24 by 24.
  xcb_get_geometry_reply_t* g =
      xcb_get_geometry_reply(d->c, xcb_get_geometry(d->c, icon.xid), nullptr);
  if (!g || !d->visual) {
    free(g);
    return;
  }
  const int w = g->width, h = g->height;
  free(g);
  cairo_surface_t* s = cairo_xcb_surface_create(d->c, icon.xid, d->visual, w, h);
  cairo_t* cr = cairo_create(s);
  int iw = 0, ih = 0;
  const uint32_t* px = nullptr;
  if (IconPixels(icon.icon, &iw, &ih, &px)) {
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, iw, ih);
    unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    for (int y = 0; y < ih; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
      for (int x = 0; x < iw; ++x) {
        const uint32_t p = px[y * iw + x], a = p >> 24;
        // Cairo's ARGB32 wants colour multiplied by alpha, and the icon's pixels are not. Adding
        // 127 rounds to nearest: colour 200 at alpha 128 gives 25727 / 255 = 100.
        auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
        row[x] =
            (a << 24) | (pre((p >> 16) & 0xff) << 16) | (pre((p >> 8) & 0xff) << 8) | pre(p & 0xff);
      }
    }
    // Cairo must be told that the pixels were written directly before the image is used as a
    // source.
    cairo_surface_mark_dirty(img);
    cairo_scale(cr, static_cast<double>(w) / iw, static_cast<double>(h) / ih);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(img);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
  xcb_flush(d->c);
}

bool Dock(Display* d, Icon& icon) {
  const uint32_t manager = Manager(d);
  if (!manager) return false;
  icon.xid = xcb_generate_id(d->c);
  // Values follow the order of their mask bits. The parent-relative background lets the tray's own
  // background show through transparent icon pixels.
  const uint32_t values[2] = {XCB_BACK_PIXMAP_PARENT_RELATIVE,
                              XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                  XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(d->c, XCB_COPY_FROM_PARENT, icon.xid, d->screen->root, 0, 0, kIconSize,
                    kIconSize, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, d->screen->root_visual,
                    XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
  // Set before the dock request, so the manager finds it when it takes the window. The window is
  // not mapped here; the mapped flag asks the manager to do that.
  const uint32_t info[2] = {0, 1};  // XEmbed version 0, mapped
  xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, icon.xid, d->atom.xembedInfo, d->atom.xembedInfo,
                      32, 2, info);
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = manager;
  ev.type = d->atom.trayOpcode;
  ev.data.data32[0] = XCB_CURRENT_TIME;
  ev.data.data32[1] = kRequestDock;
  ev.data.data32[2] = icon.xid;
  xcb_send_event(d->c, 0, manager, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
  xcb_flush(d->c);
  return true;
}

void Undock(Display* d, Icon& icon) {
  if (icon.xid) xcb_destroy_window(d->c, icon.xid);
  icon.xid = 0;
  xcb_flush(d->c);
}

// A new tray: old icons are gone with the old one; every top-level window of
// the process hears "TaskbarCreated" and adds its icon again.
void TrayAppeared(Display* d) {
  {
    std::lock_guard<std::mutex> lock(T().m);
    for (Icon& i : T().icons) Undock(d, i);
    T().icons.clear();
  }
  const UINT msg = RegisterWindowMessageW(u"TaskbarCreated");
  // Handles are collected first and posted to after the lock is released. Children and windows
  // without an X window are passed over.
  std::vector<HWND> tops;
  {
    std::lock_guard<std::recursive_mutex> lock(S().m);
    for (auto& kv : S().wins)
      if (kv.second.xid && !kv.second.child) tops.push_back(kv.first);
  }
  for (HWND h : tops) PostMessageW(h, msg, 0, 0);
}

}  // namespace

bool HandleTrayEvent(xcb_generic_event_t* ev) {
  Display* d = D();
  const uint8_t type = ev->response_type & 0x7f;
  if (type == XCB_CLIENT_MESSAGE) {
    auto* e = reinterpret_cast<xcb_client_message_event_t*>(ev);
    if (e->type != d->atom.manager || e->data.data32[1] != d->atom.traySelection) return false;
    TrayAppeared(d);
    return true;
  }
  if (type != XCB_EXPOSE && type != XCB_BUTTON_PRESS && type != XCB_BUTTON_RELEASE) return false;
  const uint32_t window = type == XCB_EXPOSE
                              ? reinterpret_cast<xcb_expose_event_t*>(ev)->window
                              : reinterpret_cast<xcb_button_press_event_t*>(ev)->event;
  Icon icon;
  {
    std::lock_guard<std::mutex> lock(T().m);
    bool found = false;
    for (const Icon& i : T().icons)
      if (i.xid == window) icon = i, found = true;
    if (!found) return false;
  }
  if (type == XCB_EXPOSE) {
    Draw(d, icon);
    return true;
  }
  auto* b = reinterpret_cast<xcb_button_press_event_t*>(ev);
  const bool press = type == XCB_BUTTON_PRESS;
  if (b->detail != 1 && b->detail != 3) return true;
  UINT mouse = b->detail == 1 ? (press ? WM_LBUTTONDOWN : WM_LBUTTONUP)
                              : (press ? WM_RBUTTONDOWN : WM_RBUTTONUP);
  if (press) {
    Tray& t = T();
    // Server times are unsigned, so the difference stays right when the clock wraps. With a limit
    // of 500, presses of the same button at 1000 and 1300 count as a double click.
    const bool dbl = t.lastClickXid == window && t.lastClickButton == b->detail &&
                     b->time - t.lastClickTime <= GetDoubleClickTime();
    if (dbl) mouse += 2;  // the double-click message of the button
    // Cleared after a double click, so a third quick press starts a new pair.
    t.lastClickXid = dbl ? 0 : window;
    t.lastClickButton = b->detail;
    t.lastClickTime = b->time;
  }
  if (icon.callback) PostMessageW(icon.hwnd, icon.callback, icon.id, static_cast<LPARAM>(mouse));
  if (!press && b->detail == 3 && icon.callback)
    PostMessageW(icon.hwnd, icon.callback, icon.id, static_cast<LPARAM>(WM_CONTEXTMENU));
  return true;
}

}  // namespace x11
}  // namespace win32

BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data) {
  using win32::x11::Icon;
  if (!data || !IsWindow(data->hWnd)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  win32::x11::Display* d = win32::x11::D();
  auto& t = win32::x11::T();
  std::lock_guard<std::mutex> lock(t.m);
  // An entry is identified by window and id together, so one window can own several icons.
  auto it = t.icons.begin();
  while (it != t.icons.end() && !(it->hwnd == data->hWnd && it->id == data->uID)) ++it;
  switch (message) {
    case NIM_ADD: {
      if (it != t.icons.end() || !d) return FALSE;
      Icon icon;
      icon.hwnd = data->hWnd;
      icon.id = data->uID;
      if (data->uFlags & NIF_MESSAGE) icon.callback = data->uCallbackMessage;
      if (data->uFlags & NIF_ICON) icon.icon = data->hIcon;
      if (!win32::x11::Dock(d, icon)) return FALSE;
      t.icons.push_back(icon);
      return TRUE;
    }
    case NIM_MODIFY:
      if (it == t.icons.end()) return FALSE;
      if (data->uFlags & NIF_MESSAGE) it->callback = data->uCallbackMessage;
      if (data->uFlags & NIF_ICON) {
        it->icon = data->hIcon;
        if (d && it->xid) {
          // A zero width and height reach to the edges of the window, and the 1 asks for an Expose
          // event, so HandleTrayEvent redraws with the handle just stored.
          xcb_clear_area(d->c, 1, it->xid, 0, 0, 0, 0);
          xcb_flush(d->c);
        }
      }
      return TRUE;
    case NIM_DELETE:
      if (it == t.icons.end()) return FALSE;
      if (d) win32::x11::Undock(d, *it);
      t.icons.erase(it);
      return TRUE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}
