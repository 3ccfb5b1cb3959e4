// The message filter between processes: what a process allowed for itself
// and for each of its windows.
#include "message_filter.h"

#include <unistd.h>

#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

// Both containers list messages let in, so a message found in neither is blocked. `m` guards both.
struct Filters {
  std::mutex m;
  std::unordered_set<UINT> process;
  std::unordered_map<uintptr_t, std::unordered_set<UINT>> windows;
};

Filters& F() {
  static Filters* f = new Filters;  // outlives static destructors
  return *f;
}

uintptr_t Key(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }

// Messages whose parameters point into the sender's memory by definition.
bool CarriesPointer(UINT msg) {
  switch (msg) {
    case WM_CREATE:
    case WM_NCCREATE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
      return true;
    default:
      return false;
  }
}

// A zero thread id means the window is unknown, which counts as not own.
bool IsOwnWindow(HWND hwnd) {
  DWORD pid = 0;
  return GetWindowThreadProcessId(hwnd, &pid) != 0 && pid == static_cast<DWORD>(getpid());
}

}  // namespace

namespace win32 {
namespace detail {

// The order matters: pointer-carrying messages are refused before the lists are read, so allowing
// WM_SETTEXT through either call changes nothing here.
bool ForeignMessageAllowed(HWND hwnd, UINT msg) {
  if (msg == WM_NULL) return true;
  if (CarriesPointer(msg)) return false;
  if (msg >= 0xC000 && msg <= 0xFFFF) return true;
  auto& f = F();
  std::lock_guard<std::mutex> lock(f.m);
  if (f.process.count(msg)) return true;
  // A thread message has no window, so only the process-wide list can let it in.
  if (!hwnd) return false;
  auto it = f.windows.find(Key(hwnd));
  return it != f.windows.end() && it->second.count(msg) != 0;
}

// Without this, a later window given the same handle value would inherit the old list.
void ForgetMessageFilter(HWND hwnd) {
  auto& f = F();
  std::lock_guard<std::mutex> lock(f.m);
  f.windows.erase(Key(hwnd));
}

}  // namespace detail
}  // namespace win32

BOOL ChangeWindowMessageFilter(UINT message, DWORD flag) {
  if (flag != MSGFLT_ADD && flag != MSGFLT_REMOVE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& f = F();
  std::lock_guard<std::mutex> lock(f.m);
  if (flag == MSGFLT_ADD) {
    // Adding twice or removing an absent message changes nothing and still returns TRUE.
    f.process.insert(message);
  } else {
    f.process.erase(message);
  }
  return TRUE;
}

BOOL ChangeWindowMessageFilterEx(HWND hwnd, UINT message, DWORD action,
                                 PCHANGEFILTERSTRUCT status) {
  if ((action != MSGFLT_RESET && action != MSGFLT_ALLOW && action != MSGFLT_DISALLOW) ||
      (status && status->cbSize != sizeof(CHANGEFILTERSTRUCT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Tested before ownership, so a dead handle and another process's window give different error
  // codes.
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!IsOwnWindow(hwnd)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  DWORD ext = MSGFLTINFO_NONE;
  {
    auto& f = F();
    std::lock_guard<std::mutex> lock(f.m);
    if (action == MSGFLT_RESET) {
      // Only the window's own list goes; process-wide permissions still apply to it.
      f.windows.erase(Key(hwnd));
    } else if (action == MSGFLT_ALLOW) {
      // The window's set is made on its first allow; a failed insert means the message was already
      // there.
      if (!f.windows[Key(hwnd)].insert(message).second) ext = MSGFLTINFO_ALREADYALLOWED_FORWND;
    } else {
      // Looks up with find, since operator[] would leave an empty set behind.
      auto it = f.windows.find(Key(hwnd));
      if (it == f.windows.end() || it->second.erase(message) == 0)
        ext = MSGFLTINFO_ALREADYDISALLOWED_FORWND;
      // Comes last to override the line above: the message still gets in through the process-wide
      // list.
      if (f.process.count(message)) ext = MSGFLTINFO_ALLOWED_HIGHER;
    }
  }
  if (status) status->ExtStatus = ext;
  return TRUE;
}
