// The clipboard over the CLIPBOARD selection, and global memory blocks.
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "win32/clipboard.h"
#include "win32/kernel.h"
#include "win32/text.h"
#include "x11_internal.h"

namespace win32 {
namespace x11 {
namespace {

// Joins the Win32 clipboard calls to the X CLIPBOARD selection, with global memory blocks as the
// handles. Text set in this process is kept as its block and as UTF-8, which the reader thread
// hands to programs that ask for it. To get another program's text, the calling thread sends a
// request and sleeps in Fetch until the reader thread, in HandleSelectionEvent, has the answer and
// wakes it. The clipboard state sits behind one mutex; the block table has its own, which may be
// taken while the first is held. Setting data needs an open and then an empty on the same thread.
constexpr size_t kMaxForeign = 16u << 20;  // what another program can make us hold

// Sizes of the live blocks by address. A handle is the block's address itself, so this table is
// what tells a valid handle from any other pointer.
struct Blocks {
  std::mutex m;
  std::map<void*, size_t> sizes;
};
Blocks& B() {
  static Blocks* b = new Blocks;
  return *b;
}

struct Clipboard {
  std::mutex m;
  std::condition_variable cv;
  // Thread that has the clipboard open, 0 for none. The calls that change or read data compare it
  // with the calling thread.
  DWORD openTid = 0;
  bool emptiedByUs = false;      // EmptyClipboard was called while open
  std::map<UINT, HGLOBAL> data;  // ours, set while we own it
  // Freed at the next OpenClipboard, not at close, so a handle from GetClipboardData outlives
  // CloseClipboard.
  std::vector<HGLOBAL> fetched;  // blocks made from another program's data
  bool owned = false;            // we own the X selection
  std::string served;            // UTF-8 text offered to other programs
  // A fetch from another program in progress.
  bool fetching = false, fetchDone = false, incr = false;
  xcb_atom_t fetchTarget = 0;
  std::string fetchData;
  bool fetchOk = false;
};
Clipboard& C() {
  static Clipboard* c = new Clipboard;
  return *c;
}

// A zero-length block is still a valid handle; only the copy is skipped.
HGLOBAL BlockOf(const void* bytes, size_t n) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
  if (h && n) std::memcpy(GlobalLock(h), bytes, n);
  if (h) GlobalUnlock(h);
  return h;
}

// Reads up to the first NUL or the end of the block, whichever comes first, so a block without a
// terminator is not overrun. An unknown handle gives an empty string.
std::string BlockText(HGLOBAL h, UINT format) {
  const size_t size = GlobalSize(h);
  const char* p = static_cast<const char*>(GlobalLock(h));
  std::string out;
  if (!p) return out;
  if (format == CF_UNICODETEXT) {
    std::u16string w;
    // Takes whole 2-byte units only: a 5-byte block is read at offsets 0 and 2, and its fifth byte
    // is ignored.
    for (size_t i = 0; i + 1 < size + 1 && i + 2 <= size; i += 2) {
      char16_t c;
      std::memcpy(&c, p + i, 2);
      if (!c) break;
      w += c;
    }
    out = Utf16ToUtf8(w);
  } else {
    out.assign(p, strnlen(p, size));
  }
  GlobalUnlock(h);
  return out;
}

// The block includes the terminator: "abc" takes 4 bytes as CF_TEXT and 8 as CF_UNICODETEXT.
HGLOBAL TextBlock(const std::string& utf8, UINT format) {
  if (format == CF_UNICODETEXT) {
    std::u16string w = Utf8ToUtf16(utf8);
    w.push_back(0);
    return BlockOf(w.data(), w.size() * 2);
  }
  return BlockOf(utf8.c_str(), utf8.size() + 1);
}

// The caller holds the clipboard mutex, here and in ClearOurs.
void FreeFetched(Clipboard& c) {
  for (HGLOBAL h : c.fetched) GlobalFree(h);
  c.fetched.clear();
}

void ClearOurs(Clipboard& c) {
  for (auto& kv : c.data) GlobalFree(kv.second);
  c.data.clear();
  c.served.clear();
}

// Fetch: asks the selection's owner for the target; the reader thread fills
// the answer in. False when none came within 2 s.
bool Fetch(Display* d, xcb_atom_t target, std::string* out) {
  // Must not run on the reader thread, which would then wait for an answer that only it can
  // deliver. The caller must not hold the clipboard mutex either, since it is locked here and is
  // not recursive.
  Clipboard& c = C();
  std::unique_lock<std::mutex> lock(c.m);
  // One fetch at a time, because they would share the same property of the helper window. A second
  // caller fails at once instead of queueing.
  if (c.fetching) return false;
  c.fetching = true;
  c.fetchDone = false;
  c.incr = false;
  c.fetchOk = false;
  c.fetchTarget = target;
  c.fetchData.clear();
  // A late answer to an earlier fetch may still lie in the property; it goes before the new
  // request is made.
  xcb_delete_property(d->c, d->helper, d->atom.win32Selection);
  xcb_convert_selection(d->c, d->helper, d->atom.clipboard, target, d->atom.win32Selection,
                        XCB_CURRENT_TIME);
  xcb_flush(d->c);
  // The wait gives up the mutex, which lets the reader thread store the answer. The predicate
  // covers spurious wakeups.
  const bool done = c.cv.wait_for(lock, std::chrono::seconds(2), [&] { return c.fetchDone; });
  c.fetching = false;
  if (!done || !c.fetchOk) return false;
  *out = std::move(c.fetchData);
  return true;
}

// ReadProperty: the helper's property (deleting it); false when too large.
bool ReadProperty(Display* d, xcb_atom_t* type, std::string* out) {
  xcb_get_property_reply_t* p = xcb_get_property_reply(
      d->c,
      xcb_get_property(d->c, 1, d->helper, d->atom.win32Selection, XCB_GET_PROPERTY_TYPE_ANY, 0,
                       static_cast<uint32_t>(kMaxForeign / 4)),
      nullptr);
  if (!p) return false;
  // The request asks for at most 16 MiB, given in 4-byte units (4194304). Bytes left over mean
  // that the value is larger, and it is refused rather than cut short.
  const bool ok = p->bytes_after == 0;
  *type = p->type;
  const int n = xcb_get_property_value_length(p);
  if (ok && n > 0) out->append(static_cast<const char*>(xcb_get_property_value(p)), n);
  free(p);
  return ok && out->size() <= kMaxForeign;
}

// The caller holds the clipboard mutex. Once fetchDone is set, further events of the same transfer
// are ignored.
void FinishFetch(Clipboard& c, bool ok) {
  c.fetchOk = ok;
  c.fetchDone = true;
  c.cv.notify_all();
}

void Serve(Display* d, xcb_selection_request_event_t* e) {
  Clipboard& c = C();
  // Old requestors may send no property; by convention the target's name then serves as the
  // property.
  xcb_atom_t property = e->property ? e->property : e->target;
  bool answered = false;
  std::string text;
  {
    // Only the text is copied under the lock, so the X requests below run without it.
    std::lock_guard<std::mutex> lock(c.m);
    if (c.owned) text = c.served;
    answered = c.owned;
  }
  // The maximum comes in 4-byte units; 64 bytes are kept back for the request's header. With a
  // maximum of 65535 units the limit is 262076 bytes, and text of that size or more is refused.
  const uint32_t limit = xcb_get_maximum_request_length(d->c) * 4 - 64;
  if (answered) {
    const Atoms& a = d->atom;
    if (e->target == a.targets) {
      const xcb_atom_t targets[] = {a.targets, a.utf8String, XCB_ATOM_STRING, a.text,
                                    a.textPlainUtf8};
      xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, e->requestor, property, XCB_ATOM_ATOM, 32, 5,
                          targets);
    } else if ((e->target == a.utf8String || e->target == a.text || e->target == a.textPlainUtf8) &&
               text.size() < limit) {
      xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, e->requestor, property, e->target, 8,
                          static_cast<uint32_t>(text.size()), text.data());
    } else if (e->target == XCB_ATOM_STRING && text.size() < limit) {
      // Latin-1 for the old target; what it cannot hold becomes '?'.
      std::string latin;
      // Each UTF-16 unit becomes one byte, so the result is never longer than the UTF-8 checked
      // against the limit. U+00E9 becomes the byte E9, the euro sign one '?', and a surrogate pair
      // two.
      for (char16_t ch : Utf8ToUtf16(text)) latin += ch < 256 ? static_cast<char>(ch) : '?';
      xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, e->requestor, property, XCB_ATOM_STRING, 8,
                          static_cast<uint32_t>(latin.size()), latin.data());
    } else {
      answered = false;
    }
  }
  xcb_selection_notify_event_t n{};
  n.response_type = XCB_SELECTION_NOTIFY;
  n.time = e->time;
  n.requestor = e->requestor;
  n.selection = e->selection;
  n.target = e->target;
  // A refusal is also sent, with no property, so that the requestor need not wait for its timeout.
  n.property = answered ? property : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  xcb_send_event(d->c, 0, e->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
  xcb_flush(d->c);
}

}  // namespace

// Runs on the reader thread. True means the event is used up; false lets Route offer it to the
// next handler.
bool HandleSelectionEvent(xcb_generic_event_t* ev) {
  Display* d = D();
  Clipboard& c = C();
  // The top bit marks events made with SendEvent, as selection answers are; it is masked off to
  // get the type.
  switch (ev->response_type & 0x7f) {
    case XCB_SELECTION_REQUEST: {
      auto* e = reinterpret_cast<xcb_selection_request_event_t*>(ev);
      if (e->selection != d->atom.clipboard) return false;
      Serve(d, e);
      return true;
    }
    case XCB_SELECTION_CLEAR: {
      auto* e = reinterpret_cast<xcb_selection_clear_event_t*>(ev);
      if (e->selection != d->atom.clipboard) return false;
      std::lock_guard<std::mutex> lock(c.m);
      c.owned = false;
      // While a thread has the clipboard open the blocks stay, since GetClipboardData may have
      // handed it one of them.
      if (!c.openTid) ClearOurs(c);
      return true;
    }
    case XCB_SELECTION_NOTIFY: {
      auto* e = reinterpret_cast<xcb_selection_notify_event_t*>(ev);
      if (e->requestor != d->helper || e->selection != d->atom.clipboard) return false;
      std::lock_guard<std::mutex> lock(c.m);
      // An answer that comes after the 2 s are over finds no fetch and is dropped.
      if (!c.fetching || c.fetchDone) return true;
      if (e->property == XCB_ATOM_NONE) {
        FinishFetch(c, false);
        return true;
      }
      xcb_atom_t type = 0;
      std::string data;
      if (!ReadProperty(d, &type, &data)) {
        FinishFetch(c, false);
      } else if (type == d->atom.incr) {
        c.incr = true;  // the pieces come as property changes
      } else {
        c.fetchData = std::move(data);
        FinishFetch(c, true);
      }
      return true;
    }
    // The pieces of an incremental transfer. Reading a piece deletes the property, which is the
    // owner's signal to write the next; an empty piece ends the transfer.
    case XCB_PROPERTY_NOTIFY: {
      auto* e = reinterpret_cast<xcb_property_notify_event_t*>(ev);
      if (e->window != d->helper || e->atom != d->atom.win32Selection ||
          e->state != XCB_PROPERTY_NEW_VALUE)
        return e->window == d->helper;
      std::lock_guard<std::mutex> lock(c.m);
      // The property change that announces the transfer comes before its selection answer, while
      // incr is still false, and is skipped here.
      if (!c.fetching || !c.incr || c.fetchDone) return true;
      xcb_atom_t type = 0;
      std::string piece;
      // The cap holds for the sum of the pieces, not just for each one.
      if (!ReadProperty(d, &type, &piece) || c.fetchData.size() + piece.size() > kMaxForeign) {
        FinishFetch(c, false);
      } else if (piece.empty()) {
        FinishFetch(c, true);
      } else {
        c.fetchData += piece;
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace x11
}  // namespace win32

using win32::x11::C;

// Zero bytes still allocate one, so the handle is unique and not null, while the recorded size
// stays 0.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  void* p =
      (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto& b = win32::x11::B();
  std::lock_guard<std::mutex> lock(b.m);
  b.sizes[p] = bytes;
  return p;
}

LPVOID GlobalLock(HGLOBAL memory) {
  auto& b = win32::x11::B();
  std::lock_guard<std::mutex> lock(b.m);
  return b.sizes.count(memory) ? memory : nullptr;
}

BOOL GlobalUnlock(HGLOBAL memory) {
  SetLastError(NO_ERROR);
  return FALSE;  // never locked more than once: the block stays where it is
}

// 0 stands both for an empty block and for a handle that is not in the table; SetClipboardData
// turns down both.
SIZE_T GlobalSize(HGLOBAL memory) {
  auto& b = win32::x11::B();
  std::lock_guard<std::mutex> lock(b.m);
  auto it = b.sizes.find(memory);
  return it == b.sizes.end() ? 0 : it->second;
}

// Null means success, as in Win32; a handle not in the table comes back unchanged with the error
// set.
HGLOBAL GlobalFree(HGLOBAL memory) {
  if (!memory) return nullptr;
  auto& b = win32::x11::B();
  std::lock_guard<std::mutex> lock(b.m);
  if (!b.sizes.erase(memory)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
  }
  std::free(memory);
  return nullptr;
}

// The thread that already has the clipboard open may open it again, but must then empty it again
// before it can set data.
BOOL OpenClipboard(HWND) {
  auto& c = C();
  std::lock_guard<std::mutex> lock(c.m);
  const DWORD me = GetCurrentThreadId();
  if (c.openTid && c.openTid != me) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  c.openTid = me;
  c.emptiedByUs = false;
  win32::x11::FreeFetched(c);
  return TRUE;
}

BOOL CloseClipboard() {
  auto& c = C();
  std::lock_guard<std::mutex> lock(c.m);
  if (c.openTid != GetCurrentThreadId()) {
    SetLastError(1418);  // ERROR_CLIPBOARD_NOT_OPEN
    return FALSE;
  }
  c.openTid = 0;
  return TRUE;
}

BOOL EmptyClipboard() {
  auto& c = C();
  std::lock_guard<std::mutex> lock(c.m);
  if (c.openTid != GetCurrentThreadId()) {
    SetLastError(1418);
    return FALSE;
  }
  win32::x11::ClearOurs(c);
  c.emptiedByUs = true;
  // Set even without a display, so the clipboard still works within the process.
  c.owned = true;
  if (win32::x11::Display* d = win32::x11::D()) {
    xcb_set_selection_owner(d->c, d->helper, d->atom.clipboard, XCB_CURRENT_TIME);
    xcb_flush(d->c);
  }
  return TRUE;
}

// On success the clipboard owns the block and frees it later; on failure it stays with the caller.
HANDLE SetClipboardData(UINT format, HANDLE memory) {
  auto& c = C();
  std::lock_guard<std::mutex> lock(c.m);
  if (c.openTid != GetCurrentThreadId() || !c.emptiedByUs) {
    SetLastError(1418);
    return nullptr;
  }
  if ((format != CF_TEXT && format != CF_UNICODETEXT) || !memory || !GlobalSize(memory)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto it = c.data.find(format);
  // Setting the same handle again must not free the block that is about to be stored.
  if (it != c.data.end() && it->second != memory) GlobalFree(it->second);
  c.data[format] = memory;
  // The format set last decides the text that other programs get.
  c.served = win32::x11::BlockText(memory, format);
  return memory;
}

HANDLE GetClipboardData(UINT format) {
  auto& c = C();
  std::unique_lock<std::mutex> lock(c.m);
  if (c.openTid != GetCurrentThreadId()) {
    SetLastError(1418);
    return nullptr;
  }
  if (format != CF_TEXT && format != CF_UNICODETEXT) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  win32::x11::Display* d = win32::x11::D();
  std::string text;
  if (c.owned || !d) {
    auto it = c.data.find(format);
    // Our own block goes out directly and still belongs to the clipboard; the caller must not free
    // it.
    if (it != c.data.end()) return it->second;
    if (c.served.empty() && c.data.empty()) return nullptr;
    text = c.served;  // the other text format, converted
  } else {
    // Fetch locks this mutex itself. An owner that never answers costs up to 4 s here, 2 for each
    // target.
    lock.unlock();
    bool got = win32::x11::Fetch(d, d->atom.utf8String, &text) ||
               win32::x11::Fetch(d, XCB_ATOM_STRING, &text);
    lock.lock();
    if (!got) return nullptr;
  }
  HGLOBAL h = win32::x11::TextBlock(text, format);
  // Each call that converts or fetches adds a block, and all of them last until the next open.
  if (h) c.fetched.push_back(h);
  return h;
}

// Needs no open clipboard. Either text format counts as available when the other is there, because
// GetClipboardData converts.
BOOL IsClipboardFormatAvailable(UINT format) {
  if (format != CF_TEXT && format != CF_UNICODETEXT) return FALSE;
  auto& c = C();
  {
    std::lock_guard<std::mutex> lock(c.m);
    if (c.owned) return c.data.empty() ? FALSE : TRUE;
  }
  win32::x11::Display* d = win32::x11::D();
  if (!d) return FALSE;
  std::string targets;
  if (!win32::x11::Fetch(d, d->atom.targets, &targets)) return FALSE;
  // The answer is an array of 4-byte atoms: 12 bytes are read at offsets 0, 4 and 8, and a short
  // tail is ignored.
  for (size_t i = 0; i + 4 <= targets.size(); i += 4) {
    uint32_t a;
    std::memcpy(&a, targets.data() + i, 4);
    if (a == d->atom.utf8String || a == XCB_ATOM_STRING) return TRUE;
  }
  return FALSE;
}
