// Classes and windows of this process (queues are window_queue.cpp's,
// sending and posting window_send.cpp's, timers window_timer.cpp's, the
// server for other processes window_server.cpp's).
#include "win32/window.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "backend.h"
#include "message_filter.h"
#include "messaging.h"
#include "win32/kernel.h"
#include "win32/text.h"
#include "window_directory.h"

namespace win32 {
namespace messaging {

// Keeps this process's classes and windows in one shared Process object and runs the window calls
// on it. Creating a window copies its class data into a WindowObj, enters it in the map, publishes
// a record for other processes, tells the backend and then calls the window procedure; destroying
// takes this apart again. Queries try the local map first, and several go on to the published
// records. The process lock guards the maps and a window's own lock its title, rectangle and
// parent; where both are held, the process lock comes first. Procedures run with neither held.
std::string LowerKey(const std::u16string& s) {
  return win32::Utf16ToUtf8(win32::detail::FoldAscii(s));
}

Process& P() {
  static Process* p = new Process;  // outlives thread-local and static destructors
  return *p;
}

// The shared pointer keeps the object alive after the lock is released, even if another thread
// takes the window out of the map meanwhile.
std::shared_ptr<WindowObj> FindLocal(HWND hwnd) {
  auto& p = P();
  std::lock_guard<std::mutex> lock(p.m);
  auto it = p.windows.find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)));
  return it == p.windows.end() ? nullptr : it->second;
}

// Callers must not hold w.m, which is taken here and cannot be locked twice by one thread. Call it
// again after a change of title or parent, or other processes keep seeing the old values.
void PublishWindow(WindowObj& w) {
  detail::WindowRecord r;
  r.pid = getpid();
  r.startTime = win32::detail::OwnStartTime();
  r.tid = w.queue->tid;
  {
    std::lock_guard<std::mutex> lock(w.m);
    r.messageOnly = w.messageOnly;
    // A message-only window never counts as a child. FindWindowExW uses this flag to keep other
    // processes' children out of a top-level search.
    r.child = !w.messageOnly && w.parent;
    r.className = w.className;
    r.title = w.title;
  }
  win32::detail::WriteWindowRecord(w.handle, r);
}

// Null for a handle that is not a window of this process.
std::shared_ptr<ThreadQueue> WindowQueue(uint32_t hwnd) {
  auto& p = P();
  std::lock_guard<std::mutex> lock(p.m);
  auto it = p.windows.find(hwnd);
  return it == p.windows.end() ? nullptr : it->second->queue;
}

std::shared_ptr<ThreadQueue> ThreadQueueOf(DWORD tid) {
  auto& p = P();
  std::lock_guard<std::mutex> lock(p.m);
  auto it = p.queues.find(tid);
  return it == p.queues.end() ? nullptr : it->second;
}

}  // namespace messaging
}  // namespace win32

using namespace win32::messaging;
using win32::detail::WindowRecord;

// ---- classes ---------------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& p = P();
  std::lock_guard<std::mutex> lock(p.m);
  // The folded name serves as the key only; the name as the caller wrote it is kept in ClassInfo
  // and passed on to the windows.
  std::string key = LowerKey(wc->lpszClassName);
  if (p.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  ClassInfo ci{*wc, wc->lpszClassName};
  // The caller's string may not outlive this call, so the pointer is dropped and the copy in
  // ClassInfo stands for it.
  ci.wc.lpszClassName = nullptr;
  p.classes[key] = ci;
  // The mask keeps the sum within 16 bits: the first class gives 0xC001, and no value goes above
  // 0xFFFF.
  return static_cast<ATOM>(0xC000 + (p.classes.size() & 0x3FFF));
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.hInstance = wc->hInstance;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  if (!className) return FALSE;
  auto& p = P();
  std::lock_guard<std::mutex> lock(p.m);
  std::string key = LowerKey(className);
  // The scan and the erase share one hold of the lock that CreateWindowExW also takes to look up
  // the class and enter its window, so no new window can slip in between.
  for (auto& w : p.windows) {
    if (LowerKey(w.second->className) == key) {
      SetLastError(1412);  // ERROR_CLASS_HAS_WINDOWS
      return FALSE;
    }
  }
  if (!p.classes.erase(key)) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* wc) {
  if (!className || !wc) return FALSE;
  auto& p = P();
  std::lock_guard<std::mutex> lock(p.m);
  auto it = p.classes.find(LowerKey(className));
  if (it == p.classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *wc = it->second.wc;
  // The stored struct has a null name, so the caller's own pointer is put in; it lasts as long as
  // the caller's string does.
  wc->lpszClassName = className;
  return TRUE;
}

// ---- windows ---------------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  if (!className) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The creating thread's queue becomes the window's queue, and DestroyWindow later insists on the
  // same one.
  auto q = MyQueue();
  auto w = std::make_shared<WindowObj>();
  win32::detail::BackendWindow visible;
  {
    auto& p = P();
    std::lock_guard<std::mutex> lock(p.m);
    auto it = p.classes.find(LowerKey(className));
    if (it == p.classes.end()) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return nullptr;
    }
    w->className = it->second.name;
    w->proc = it->second.wc.lpfnWndProc;
    w->handle = win32::detail::AllocateWindowHandle();
    w->instance = instance;
    w->style = style;
    w->exStyle = exStyle;
    w->messageOnly = parent == HWND_MESSAGE;
    w->parent = parent == HWND_MESSAGE ? nullptr : parent;
    // CW_USEDEFAULT in x or in width decides for its pair: y or height is then ignored and both
    // become 0.
    if (x == CW_USEDEFAULT) x = 0, y = 0;
    if (width == CW_USEDEFAULT) width = 0, height = 0;
    w->rect = RECT{x, y, x + width, y + height};
    w->title = windowName ? windowName : u"";
    w->id = reinterpret_cast<LONG_PTR>(menu);
    w->queue = q;
    // From here other threads can find the window by its handle, before its procedure has seen a
    // message.
    p.windows[w->handle] = w;
    // Copied while the lock is held, because the iterator points into the shared class map.
    visible.classStyle = it->second.wc.style;
    visible.cursor = it->second.wc.hCursor;
    visible.background = it->second.wc.hbrBackground;
  }
  // Done after the process lock is released, as are the backend and procedure calls below, since
  // these may come back into functions that take it.
  PublishWindow(*w);
  HWND h = ToHwnd(w->handle);
  visible.hwnd = h;
  visible.parent = w->parent;
  visible.messageOnly = w->messageOnly;
  visible.style = style;
  visible.exStyle = exStyle;
  visible.rect = w->rect;
  visible.title = w->title;
  visible.className = w->className;
  // The backend learns of the window before its first message, so the procedure can already make
  // calls that reach the backend, such as SetWindowTextW.
  win32::detail::BackendCreated(visible);
  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  // Position and size are the adjusted ones, so the procedure sees 0 where CW_USEDEFAULT was
  // given. The parent is passed on as the caller gave it, HWND_MESSAGE included.
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // WM_NCCREATE refuses with 0 and WM_CREATE with -1. After a refused WM_NCCREATE, WM_CREATE is
  // not sent.
  if (!CallProc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      CallProc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    // Set after DestroyWindow, because the clean-up can change the last error itself.
    SetLastError(1400);
    return nullptr;
  }
  return h;
}

BOOL DestroyWindow(HWND hwnd) {
  auto w = FindLocal(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Only the thread whose queue the window was created with may destroy it.
  if (w->queue != t_state.queue) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A procedure may call DestroyWindow again while it handles WM_DESTROY; the flag ends such a
  // nested call at once instead of starting over.
  if (w->destroying) return TRUE;
  w->destroying = true;
  w->style &= ~WS_VISIBLE;
  CallProc(w, WM_DESTROY, 0, 0);
  // Children are collected under the locks but destroyed after them, since each nested call takes
  // the process lock again. With A holding B and B holding C, WM_DESTROY goes to A, B, C and
  // WM_NCDESTROY to C, B, A.
  std::vector<HWND> children;
  {
    auto& p = P();
    std::lock_guard<std::mutex> lock(p.m);
    for (auto& c : p.windows) {
      std::lock_guard<std::mutex> wl(c.second->m);
      // Another thread's children are left out, because the nested call would refuse them anyway.
      if (c.second->parent == hwnd && c.second->queue == w->queue)
        children.push_back(ToHwnd(c.first));
    }
  }
  for (HWND c : children) DestroyWindow(c);
  CallProc(w, WM_NCDESTROY, 0, 0);
  {
    auto& p = P();
    std::lock_guard<std::mutex> lock(p.m);
    // Taken out of the map only after WM_NCDESTROY, so the procedure can use the handle up to its
    // last message. The local w still keeps the object alive for the lines below.
    p.windows.erase(w->handle);
  }
  win32::detail::RemoveWindowRecord(w->handle);
  win32::detail::ForgetMessageFilter(hwnd);
  win32::detail::BackendDestroyed(hwnd);
  RemoveWindowTraffic(w->queue, hwnd);
  return TRUE;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      // A non-zero answer lets CreateWindowExW go on; 0 would end the creation.
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETTEXT:
      return SetWindowTextW(hwnd, reinterpret_cast<LPCWSTR>(lParam));
    case WM_GETTEXT:
      return GetWindowTextW(hwnd, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return GetWindowTextLengthW(hwnd);
    default:
      return win32::detail::BackendDefWindowProc(hwnd, msg, wParam, lParam);
  }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

BOOL IsWindow(HWND hwnd) {
  if (FindLocal(hwnd)) return TRUE;
  WindowRecord rw;
  return win32::detail::LookupRemoteWindow(FromHwnd(hwnd), rw) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  if (auto w = FindLocal(hwnd)) {
    if (processId) *processId = GetCurrentProcessId();
    return w->queue->tid;
  }
  WindowRecord rw;
  // On failure processId is left untouched, so callers must check the returned thread id first.
  if (!win32::detail::LookupRemoteWindow(FromHwnd(hwnd), rw)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId) *processId = static_cast<DWORD>(rw.pid);
  return rw.tid;
}

HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
  // HWND_MESSAGE searches the message-only windows, null the top-level ones, and any other handle
  // the children of that window.
  const bool messageOnly = parent == HWND_MESSAGE;
  if (parent && !messageOnly) {
    // Children of a window of this process.
    auto& p = P();
    std::lock_guard<std::mutex> lock(p.m);
    std::vector<uint32_t> ids;
    for (auto& w : p.windows) {
      std::lock_guard<std::mutex> wl(w.second->m);
      if (w.second->parent == parent) ids.push_back(w.first);
    }
    // Sorted because a search resumes by number: with ids 5, 9 and 12 and childAfter 9, only 12 is
    // looked at. A loop that passes in its last result so meets each match once.
    std::sort(ids.begin(), ids.end());
    for (uint32_t id : ids) {
      // Only the number is compared, so the search can go on even if childAfter has been destroyed
      // since.
      if (childAfter && id <= FromHwnd(childAfter)) continue;
      auto& w = p.windows[id];
      std::lock_guard<std::mutex> wl(w->m);
      if (className && LowerKey(w->className) != LowerKey(className)) continue;
      if (windowName && w->title != windowName) continue;
      return ToHwnd(id);
    }
    return nullptr;
  }
  // Resuming after childAfter relies on these ids coming in ascending order.
  for (uint32_t id : win32::detail::RecordedWindows()) {
    if (childAfter && id <= FromHwnd(childAfter)) continue;
    WindowRecord rw;
    // A window of this process is judged by its live object, others by their published record.
    if (auto w = FindLocal(ToHwnd(id))) {
      std::lock_guard<std::mutex> lock(w->m);
      rw.messageOnly = w->messageOnly;
      rw.className = w->className;
      rw.title = w->title;
      if (w->parent && !w->messageOnly) continue;  // children are not top-level
    } else if (!win32::detail::LookupRemoteWindow(id, rw) || rw.child) {
      continue;
    }
    // An ordinary search never returns a message-only window, nor the other way round.
    if (rw.messageOnly != messageOnly) continue;
    if (className && LowerKey(rw.className) != LowerKey(className)) continue;
    if (windowName && rw.title != windowName) continue;
    return ToHwnd(id);
  }
  return nullptr;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  return FindWindowExW(nullptr, nullptr, className, windowName);
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  auto w = FindLocal(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  // Cleared first because 0 can also be a genuine old value; the last error is what tells a
  // failure apart.
  SetLastError(0);
  switch (index) {
    case GWLP_USERDATA:
      old = w->userData.exchange(value);
      break;
    case GWLP_WNDPROC:
      // The old procedure goes back to the caller, who can hand on messages to it through
      // CallWindowProcW.
      old = reinterpret_cast<LONG_PTR>(w->proc.exchange(reinterpret_cast<WNDPROC>(value)));
      break;
    case GWL_STYLE:
      old = w->style.exchange(static_cast<DWORD>(value));
      // Told after the exchange, so a backend that asks for the style already gets the new one.
      win32::detail::BackendStyled(hwnd);
      break;
    case GWL_EXSTYLE:
      old = w->exStyle.exchange(static_cast<DWORD>(value));
      win32::detail::BackendStyled(hwnd);
      break;
    case GWLP_ID:
      old = w->id.exchange(value);
      break;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance.exchange(reinterpret_cast<HINSTANCE>(value)));
      break;
    default:
      SetLastError(1413);
      return 0;  // ERROR_INVALID_INDEX
  }
  return old;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  auto w = FindLocal(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_USERDATA:
      return w->userData;
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc.load());
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style.load());
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->exStyle.load());
    case GWLP_ID:
      return w->id;
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance.load());
    case GWLP_HWNDPARENT: {
      // The other values are atomics and can be read directly; the parent is a plain member and
      // needs the lock.
      std::lock_guard<std::mutex> lock(w->m);
      return reinterpret_cast<LONG_PTR>(w->parent);
    }
    default:
      SetLastError(1413);
      return 0;
  }
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  // The value is cut to 32 bits on the way out, so pointers such as a window procedure need the
  // Ptr form on a 64-bit system.
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}
LONG GetWindowLongW(HWND hwnd, int index) {
  return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}

BOOL IsWindowVisible(HWND hwnd) {
  auto w = FindLocal(hwnd);
  return w && (w->style & WS_VISIBLE) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto w = FindLocal(hwnd);
  if (!w) return FALSE;
  // The result tells the earlier state, not success: TRUE means the window was disabled before.
  bool wasDisabled = !w->enabled;
  w->enabled = enable != FALSE;
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  auto w = FindLocal(hwnd);
  return w && w->enabled ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  auto w = FindLocal(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT r;
  bool moved = false, sized = false;
  {
    std::lock_guard<std::mutex> lock(w->m);
    r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
      // Right and bottom shift by the same distance, which must be taken before left and top are
      // overwritten. A rectangle of 10,10,110,60 moved to 30,20 becomes 30,20,130,70.
      r.right += x - r.left;
      r.bottom += y - r.top;
      r.left = x;
      r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
      // Comes after the move, so the size counts from the new corner: with left at 30, a cx of 200
      // puts right at 230.
      r.right = r.left + cx;
      r.bottom = r.top + cy;
    }
    // Compared with the old rectangle before it is replaced, so WM_MOVE and WM_SIZE follow real
    // changes only; setting the same place again sends neither.
    moved = r.left != w->rect.left || r.top != w->rect.top;
    sized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
            (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
    w->rect = r;
  }
  // The lock is released by now, since the procedure may call back into this window; the local r
  // still holds the values just stored.
  win32::detail::BackendPlaced(hwnd, after, r, flags);
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  if (moved) CallProc(w, WM_MOVE, 0, MAKELONG(r.left, r.top));
  // A maximised window tells so with each size (SIZE_MAXIMIZED).
  if (sized)
    CallProc(w, WM_SIZE, (w->style & 0x01000000u) ? 2 : 0,
             MAKELONG(r.right - r.left, r.bottom - r.top));
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  // SWP_NOZORDER makes the null second argument count for nothing; without it, null would mean the
  // top of the stacking order.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  auto w = FindLocal(hwnd);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool child = false;
  {
    std::lock_guard<std::mutex> lock(w->m);
    *rect = w->rect;
    // Both conditions are needed: a popup can have a parent too, but its rectangle is already in
    // screen coordinates.
    child = w->parent && (w->style & WS_CHILD);
  }
  // A child's place is its parent's on screen plus its own (the lock is not held).
  if (child) win32::detail::BackendToScreen(hwnd, rect);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  auto w = FindLocal(hwnd);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The client area is taken as the whole window with its corner at 0,0, so 30,20,130,70 gives
  // 0,0,100,50.
  std::lock_guard<std::mutex> lock(w->m);
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

HWND SetParent(HWND child, HWND parent) {
  auto w = FindLocal(child);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // IsWindow also accepts windows of other processes, so the new parent need not be local.
  if (parent && parent != HWND_MESSAGE && !IsWindow(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND old = nullptr;
  {
    std::lock_guard<std::mutex> lock(w->m);
    // Read before the fields are overwritten. A message-only window stores a null parent, so
    // HWND_MESSAGE is reported for it instead.
    old = w->messageOnly ? HWND_MESSAGE : w->parent;
    w->messageOnly = parent == HWND_MESSAGE;
    w->parent = parent == HWND_MESSAGE ? nullptr : parent;
  }
  // The record carries the child and message-only flags, and without a new one other processes
  // would go on searching by the old ones.
  PublishWindow(*w);
  win32::detail::BackendReparented(child, parent);
  // Null means failure to the caller, so a window that had no parent reports the desktop instead.
  return old ? old : GetDesktopWindow();
}

HWND GetParent(HWND hwnd) {
  auto w = FindLocal(hwnd);
  if (!w) return nullptr;
  std::lock_guard<std::mutex> lock(w->m);
  return w->parent;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  auto w = FindLocal(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(w->m);
    // A null text counts as an empty title.
    w->title = text ? text : u"";
  }
  PublishWindow(*w);
  win32::detail::BackendTitled(hwnd, text ? text : u"");
  return TRUE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int cch) {
  if (!buffer || cch <= 0) return 0;
  std::u16string title;
  if (auto w = FindLocal(hwnd)) {
    std::lock_guard<std::mutex> lock(w->m);
    title = w->title;
  } else {
    WindowRecord rw;
    if (!win32::detail::LookupRemoteWindow(FromHwnd(hwnd), rw)) {
      buffer[0] = 0;
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    title = rw.title;
  }
  // One place is kept for the terminator: with cch 5 the title "Window" is cut to "Wind" and 4 is
  // returned. The check at the top rules out cch 0, for which the subtraction would wrap to a huge
  // size.
  size_t n = std::min(title.size(), static_cast<size_t>(cch - 1));
  std::memcpy(buffer, title.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return static_cast<int>(n);
}

int GetWindowTextLengthW(HWND hwnd) {
  if (auto w = FindLocal(hwnd)) {
    std::lock_guard<std::mutex> lock(w->m);
    // Counted in UTF-16 units without the terminator, so a buffer for GetWindowTextW needs one
    // more.
    return static_cast<int>(w->title.size());
  }
  WindowRecord rw;
  return win32::detail::LookupRemoteWindow(FromHwnd(hwnd), rw) ? static_cast<int>(rw.title.size())
                                                               : 0;
}

// A constant handle that works out to 0x10000; SetParent returns it for a window that had no
// parent.
HWND GetDesktopWindow() { return ToHwnd(0x10010 - 0x10); }
