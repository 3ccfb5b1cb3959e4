/*
 * Keeps payloads in a process-wide map, by window and ticket, until the receiver takes them, the
 * post fails or the window goes. Posting stores the payload before the message leaves, so the
 * receiver can find it at once. One mutex guards the map, and payloads are freed after it is
 * released, so their destructors may call back into this code.
 */
#include "PostBox.h"

#include <iterator>
#include <map>
#include <mutex>
#include <vector>

namespace postbox {
namespace {

struct Entry {
  UINT msg;
  std::type_index type;
  void* payload;
  detail::Deleter free;
};

struct Box {
  std::mutex m;
  // By window, then by ticket; a window's entries go together when it does.
  std::map<HWND, std::map<WPARAM, Entry>> waiting;
  WPARAM lastTicket = 0;
};

Box& TheBox() {
  static Box* box = new Box;  // posts may still come from threads at exit
  return *box;
}

void FreeAll(const std::vector<Entry>& gone) {
  for (const Entry& e : gone) e.free(e.payload);
}

// Moves the entries of the window into gone (box locked).
void ExtractWindow(Box& box, std::map<HWND, std::map<WPARAM, Entry>>::iterator it,
                   std::vector<Entry>& gone) {
  for (const auto& e : it->second) gone.push_back(e.second);
  box.waiting.erase(it);
}

}  // namespace

namespace detail {

BOOL Post(HWND window, UINT msg, void* payload, Deleter free, std::type_index type,
          LPARAM lParam) {
  DWORD process = 0;
  if (!window || !GetWindowThreadProcessId(window, &process) || process != GetCurrentProcessId()) {
    // The caller has already given up ownership, so the payload must be freed on this early exit
    // too.
    free(payload);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Box& box = TheBox();
  WPARAM ticket = 0;
  std::vector<Entry> gone;
  {
    std::lock_guard<std::mutex> lock(box.m);
    // A window that went without dropping its payloads (or between its drop
    // and its end) left them here.
    for (auto it = box.waiting.begin(); it != box.waiting.end();) {
      // Taken before the extraction, which erases the element that it points to.
      auto next = std::next(it);
      if (it->first != window && !IsWindow(it->first)) ExtractWindow(box, it, gone);
      it = next;
    }
    auto& mine = box.waiting[window];
    // Ticket 0 is never handed out, and after the counter wraps, a number still waiting for this
    // window is skipped.
    do {
      ticket = ++box.lastTicket;
    } while (ticket == 0 || mine.count(ticket));
    mine.emplace(ticket, Entry{msg, type, payload, free});
  }
  FreeAll(gone);
  gone.clear();
  if (PostMessageW(window, msg, ticket, lParam)) return TRUE;
  // Saved at once, because the deleters below may change the last error; it is restored before
  // returning.
  const DWORD error = GetLastError();
  {
    std::lock_guard<std::mutex> lock(box.m);
    auto w = box.waiting.find(window);
    if (w != box.waiting.end()) {
      // Another thread may have dropped the window's entries since the lock was released. Only an
      // entry still present is freed here, which prevents a double free.
      auto e = w->second.find(ticket);
      if (e != w->second.end()) {
        gone.push_back(e->second);
        w->second.erase(e);
      }
      if (w->second.empty()) box.waiting.erase(w);
    }
  }
  FreeAll(gone);
  SetLastError(error);
  return FALSE;
}

void* Take(HWND window, UINT msg, WPARAM ticket, std::type_index type) {
  if (win32::MessageSenderProcessId() != GetCurrentProcessId()) return nullptr;
  Box& box = TheBox();
  std::lock_guard<std::mutex> lock(box.m);
  auto w = box.waiting.find(window);
  if (w == box.waiting.end()) return nullptr;
  auto e = w->second.find(ticket);
  // A mismatch leaves the entry waiting. The type must agree because the caller casts the untyped
  // pointer straight back to its own type.
  if (e == w->second.end() || e->second.msg != msg || e->second.type != type) return nullptr;
  void* payload = e->second.payload;
  w->second.erase(e);
  if (w->second.empty()) box.waiting.erase(w);
  return payload;
}

}  // namespace detail

void Drop(HWND window) {
  Box& box = TheBox();
  std::vector<Entry> gone;
  {
    std::lock_guard<std::mutex> lock(box.m);
    auto w = box.waiting.find(window);
    if (w != box.waiting.end()) ExtractWindow(box, w, gone);
  }
  FreeAll(gone);
}

size_t Waiting() {
  Box& box = TheBox();
  std::lock_guard<std::mutex> lock(box.m);
  size_t count = 0;
  for (const auto& w : box.waiting) count += w.second.size();
  return count;
}

}  // namespace postbox
