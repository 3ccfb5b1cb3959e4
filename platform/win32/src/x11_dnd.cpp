// File drops from XDND sources as WM_DROPFILES. The top-level window takes
// the drag; the window under the pointer that accepts files gets the drop,
// also when it belongs to another process (the messages go on to it).
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "win32/shellui.h"
#include "win32/text.h"
#include "x11_internal.h"

// Receives XDND drags on the reader thread and turns a drop of files into a WM_DROPFILES message.
// HandleDndEvent follows one drag from enter through position to leave or drop; a drop asks the
// source for its file list, and the later selection answer completes it. If the window under the
// pointer belongs to another process, the messages are passed to that window and its process
// replies to the source. The drag state has no lock because just the reader thread uses it, while
// drop handles go to other threads and are tracked in a locked set until DragFinish.
struct HDROP__ {
  POINT pt;
  std::vector<std::u16string> files;
};

namespace win32 {
namespace x11 {
namespace {

// Bytes accepted for a file list. A longer list is refused whole, while files past kMaxFiles are
// left off.
constexpr size_t kMaxList = 1u << 20;
constexpr size_t kMaxFiles = 4096;

// Handles given out and not yet finished. Looking a handle up here first keeps the query calls
// from following a pointer that was already freed.
struct Drops {
  std::mutex m;
  std::set<HDROP> live;
};
Drops& Dr() {
  static Drops* d = new Drops;
  return *d;
}

// The drag in progress, as the reader thread follows it.
struct Drag {
  uint32_t source = 0;
  uint32_t top = 0;  // the window the source talks to
  bool uriList = false;
  // At most one of target and forward is set: target for a window of this process, forward for one
  // of another.
  HWND target = nullptr;
  uint32_t forward = 0;  // a window of another process that takes it
  POINT root{0, 0};
  // True from the drop until the source's data arrives; a selection answer outside that time is
  // ignored.
  bool dropping = false;
};
Drag g_drag;

void SendTo(Display* d, uint32_t window, xcb_atom_t type, const uint32_t data[5]) {
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = window;
  ev.type = type;
  for (int i = 0; i < 5; ++i) ev.data.data32[i] = data[i];
  // With an empty event mask the server delivers to the client that created the window.
  xcb_send_event(d->c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
  xcb_flush(d->c);
}

// DragAcceptFiles writes 0 when it turns drops off, so the property's mere presence is not enough.
bool Accepts(Display* d, uint32_t xid) {
  xcb_get_property_reply_t* p = xcb_get_property_reply(
      d->c, xcb_get_property(d->c, 0, xid, d->atom.win32Accept, XCB_ATOM_CARDINAL, 0, 1), nullptr);
  bool yes = p && xcb_get_property_value_length(p) == 4 &&
             *static_cast<uint32_t*>(xcb_get_property_value(p)) != 0;
  free(p);
  return yes;
}

// AcceptingWindow: the deepest window at the root point, under `from`, that
// accepts files (or one of its ancestors up to `from`).
uint32_t AcceptingWindow(Display* d, uint32_t from, int x, int y) {
  std::vector<uint32_t> chain{from};
  uint32_t cur = from;
  // Each step asks which child of cur holds the point and goes down into it, at most 32 levels.
  for (int depth = 0; depth < 32; ++depth) {
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        d->c,
        xcb_translate_coordinates(d->c, d->screen->root, cur, static_cast<int16_t>(x),
                                  static_cast<int16_t>(y)),
        nullptr);
    const uint32_t child = t ? t->child : 0;
    free(t);
    if (!child) break;
    chain.push_back(child);
    cur = child;
  }
  // Searches from the inside out: in a chain of window, panel and button where window and panel
  // accept, the panel gets the drop.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (Accepts(d, *it)) return *it;
  return 0;
}

void Status(Display* d, bool accept) {
  // The second word is 3 for yes and 2 for no. Bit 1 with an empty rectangle asks for a position
  // message on every move, which is needed because the accepting child can change anywhere.
  const uint32_t data[5] = {g_drag.top, (accept ? 1u : 0u) | 2u, 0, 0,
                            accept ? d->atom.xdndActionCopy : 0u};
  SendTo(d, g_drag.source, d->atom.xdndStatus, data);
}

// Uses the source stored in g_drag, so it has to come before Reset.
void Finished(Display* d, bool accepted) {
  const uint32_t data[5] = {g_drag.top, accepted ? 1u : 0u, accepted ? d->atom.xdndActionCopy : 0u,
                            0, 0};
  SendTo(d, g_drag.source, d->atom.xdndFinished, data);
}

void Forward(Display* d, const xcb_client_message_event_t* e, uint32_t to) {
  xcb_client_message_event_t copy = *e;
  // Only the addressed window changes. The source's id in the data stays, so the receiver can
  // reply to the source directly.
  copy.window = to;
  xcb_send_event(d->c, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&copy));
  xcb_flush(d->c);
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Paths: the local files of a text/uri-list.
std::vector<std::u16string> Paths(const std::string& list) {
  std::vector<std::u16string> out;
  char host[256] = {};
  // The last byte is left out of the size, so the name is terminated even when it is cut.
  gethostname(host, sizeof host - 1);
  size_t pos = 0;
  while (pos < list.size() && out.size() < kMaxFiles) {
    size_t end = list.find('\n', pos);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#' || line.compare(0, 7, "file://") != 0) continue;
    std::string rest = line.substr(7);
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) continue;
    const std::string authority = rest.substr(0, slash);
    if (!authority.empty() && authority != "localhost" && authority != host) continue;
    std::string path;
    bool bad = false;
    for (size_t i = slash; i < rest.size(); ++i) {
      // Only a percent sign with two hex digits after it is decoded; otherwise it is kept as it
      // stands, as in "50%.txt".
      if (rest[i] == '%' && i + 2 < rest.size() + 0 && Hex(rest[i + 1]) >= 0 &&
          Hex(rest[i + 2]) >= 0) {
        const char c = static_cast<char>(Hex(rest[i + 1]) * 16 + Hex(rest[i + 2]));
        // A decoded NUL would end the name early for code that reads it as a C string, so the
        // whole entry is dropped.
        if (c == 0) bad = true;
        path += c;
        i += 2;
      } else {
        path += rest[i];
      }
    }
    if (!bad && IsValidUtf8(path)) out.push_back(Utf8ToUtf16(path));
  }
  return out;
}

void Reset() { g_drag = Drag{}; }

}  // namespace

bool HandleDndEvent(xcb_generic_event_t* ev) {
  Display* d = D();
  const Atoms& a = d->atom;
  const uint8_t type = ev->response_type & 0x7f;
  if (type == XCB_SELECTION_NOTIFY) {
    auto* e = reinterpret_cast<xcb_selection_notify_event_t*>(ev);
    if (e->selection != a.xdndSelection) return false;
    // Still claimed when no drop is waiting, so no other handler sees it.
    if (!g_drag.dropping) return true;
    std::string list;
    if (e->property != XCB_ATOM_NONE) {
      xcb_get_property_reply_t* p =
          xcb_get_property_reply(d->c,
                                 xcb_get_property(d->c, 1, e->requestor, e->property,
                                                  XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxList / 4),
                                 nullptr);
      // An incremental answer or one that was cut leaves the list empty, and the drop is then
      // reported as refused.
      if (p && p->bytes_after == 0 && p->type != a.incr)
        list.assign(static_cast<const char*>(xcb_get_property_value(p)),
                    static_cast<size_t>(xcb_get_property_value_length(p)));
      free(p);
    }
    auto files = Paths(list);
    // The window may have been destroyed since the last position message.
    const bool ok = !files.empty() && g_drag.target && Find(g_drag.target, nullptr);
    if (ok) {
      auto* drop = new HDROP__;
      drop->files = std::move(files);
      RECT r{0, 0, 0, 0};
      GetWindowRect(g_drag.target, &r);
      // Relative to the window's top left corner: a pointer at 500,300 over a window at 450,280
      // gives 50,20.
      drop->pt = POINT{g_drag.root.x - r.left, g_drag.root.y - r.top};
      {
        std::lock_guard<std::mutex> lock(Dr().m);
        // Has to come before the post: the receiving thread may query the handle as soon as the
        // message is queued.
        Dr().live.insert(drop);
      }
      // Once posted, the drop belongs to the receiver, which frees it with DragFinish. If the post
      // fails it is freed here.
      if (!PostMessageW(g_drag.target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0))
        DragFinish(drop);
    }
    // The source waits for this message, so it is sent for a failed drop as well.
    Finished(d, ok);
    Reset();
    return true;
  }
  if (type != XCB_CLIENT_MESSAGE) return false;
  auto* e = reinterpret_cast<xcb_client_message_event_t*>(ev);
  if (e->format != 32) return false;
  const uint32_t* l = e->data.data32;
  if (e->type == a.xdndEnter) {
    // Clears what an earlier drag left behind if it ended without a leave or a drop.
    Reset();
    g_drag.source = l[0];
    g_drag.top = TopXid(e->window);
    // Bit 0 says that the source has more than three types and lists them in a property on its
    // window; otherwise they are in the last three words.
    if (l[1] & 1) {
      xcb_get_property_reply_t* p = xcb_get_property_reply(
          d->c, xcb_get_property(d->c, 0, l[0], a.xdndTypeList, XCB_ATOM_ATOM, 0, 256), nullptr);
      if (p) {
        const auto* types = static_cast<const uint32_t*>(xcb_get_property_value(p));
        for (int i = 0; i < xcb_get_property_value_length(p) / 4; ++i)
          if (types[i] == a.textUriList) g_drag.uriList = true;
      }
      free(p);
    } else {
      g_drag.uriList = l[2] == a.textUriList || l[3] == a.textUriList || l[4] == a.textUriList;
    }
    return true;
  }
  if (e->type == a.xdndPosition) {
    if (l[0] != g_drag.source) return true;
    // The pointer's root position is packed into one word: 0x01F4012C is x 500 and y 300.
    g_drag.root = POINT{static_cast<LONG>(l[2] >> 16), static_cast<LONG>(l[2] & 0xffff)};
    const uint32_t at =
        g_drag.uriList ? AcceptingWindow(d, e->window, g_drag.root.x, g_drag.root.y) : 0;
    HWND local = at ? HwndOfXid(at) : nullptr;
    if (at && !local) {
      // Another process's window: it answers the source itself.
      if (g_drag.forward != at) {
        // Moving between two foreign windows ends the drag for the first before the second hears
        // of it.
        if (g_drag.forward) {
          const uint32_t leave[5] = {g_drag.source, 0, 0, 0, 0};
          SendTo(d, g_drag.forward, a.xdndLeave, leave);
        }
        // Version 5 sits in the top byte and bit 0 is clear, so the one type given here is the
        // whole list. It is sent once per window, since an enter resets the receiver's drag state.
        const uint32_t enter[5] = {g_drag.source, 5u << 24, a.textUriList, 0, 0};
        SendTo(d, at, a.xdndEnter, enter);
        g_drag.forward = at;
      }
      g_drag.target = nullptr;
      Forward(d, e, at);
      return true;
    }
    // The pointer has come back to a window of this process, or to none that accepts; the foreign
    // window must stop showing the drag.
    if (g_drag.forward) {
      const uint32_t leave[5] = {g_drag.source, 0, 0, 0, 0};
      SendTo(d, g_drag.forward, a.xdndLeave, leave);
      g_drag.forward = 0;
    }
    g_drag.target = local;
    Status(d, local != nullptr);
    return true;
  }
  if (e->type == a.xdndLeave) {
    if (g_drag.forward) Forward(d, e, g_drag.forward);
    Reset();
    return true;
  }
  if (e->type == a.xdndDrop) {
    // A drop from a source other than the current one is ignored.
    if (l[0] != g_drag.source) return true;
    if (g_drag.forward) {
      Forward(d, e, g_drag.forward);
      Reset();
      return true;
    }
    if (!g_drag.target) {
      Finished(d, false);
      Reset();
      return true;
    }
    g_drag.dropping = true;
    xcb_delete_property(d->c, e->window, a.xdndSelection);
    // The answer comes later as a selection event, so g_drag is kept until then. The drop's own
    // timestamp is passed on because the source may use it to tell which drag is meant.
    xcb_convert_selection(d->c, e->window, a.xdndSelection, a.textUriList, a.xdndSelection, l[2]);
    xcb_flush(d->c);
    return true;
  }
  return false;
}

}  // namespace x11
}  // namespace win32

// Keeps three records in step: the window table, the extended style and the X property that other
// processes read. Handles of other processes are ignored.
void DragAcceptFiles(HWND hwnd, BOOL accept) {
  win32::x11::XWin w;
  if (!win32::x11::Find(hwnd, &w)) return;
  win32::x11::Update(hwnd, [&](win32::x11::XWin& x) { x.acceptFiles = accept != FALSE; });
  const LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  const LONG_PTR next =
      accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~static_cast<LONG_PTR>(WS_EX_ACCEPTFILES));
  // Set only on a real change, which spares the window needless style messages.
  if (next != ex) SetWindowLongPtrW(hwnd, GWL_EXSTYLE, next);
  win32::x11::Display* d = win32::x11::D();
  if (!d || !w.xid) return;
  const uint32_t on = accept ? 1 : 0;
  xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, w.xid, d->atom.win32Accept, XCB_ATOM_CARDINAL,
                      32, 1, &on);
  // Sources look for the drop-aware mark on the top-level window.
  if (accept) {
    const uint32_t version = 5;
    xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, win32::x11::TopXid(w.xid), d->atom.xdndAware,
                        XCB_ATOM_ATOM, 32, 1, &version);
  }
  xcb_flush(d->c);
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT cch) {
  {
    std::lock_guard<std::mutex> lock(win32::x11::Dr().m);
    if (!win32::x11::Dr().live.count(drop)) return 0;
  }
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->files.size());
  if (index >= drop->files.size()) return 0;
  const std::u16string& f = drop->files[index];
  // The length leaves out the terminator, so the caller's buffer needs one unit more.
  if (!buffer) return static_cast<UINT>(f.size());
  if (cch == 0) return 0;
  // A longer name is cut to leave room for the terminator: "/tmp/a" with cch 4 gives "/tm" and
  // returns 3.
  const size_t n = std::min<size_t>(f.size(), cch - 1);
  std::memcpy(buffer, f.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return static_cast<UINT>(n);
}

// The point is copied under the lock, so a DragFinish on another thread cannot free the drop in
// between.
BOOL DragQueryPoint(HDROP drop, POINT* point) {
  std::lock_guard<std::mutex> lock(win32::x11::Dr().m);
  if (!point || !win32::x11::Dr().live.count(drop)) return FALSE;
  *point = drop->pt;
  return TRUE;
}

void DragFinish(HDROP drop) {
  {
    std::lock_guard<std::mutex> lock(win32::x11::Dr().m);
    // Whoever removes the handle from the set deletes the drop, so a second call with it, or an
    // unknown handle, does nothing.
    if (!win32::x11::Dr().live.erase(drop)) return;
  }
  delete drop;
}
