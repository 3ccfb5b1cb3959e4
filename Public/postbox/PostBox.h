// Heap payloads handed to a window of this process with a posted message.
// The payload waits here, not in the queue: the message carries a ticket in
// wParam, the receiver takes the payload by it, and a payload nobody will
// take (the post failed, the window went first) is freed.
#pragma once

#include <memory>
#include <typeindex>

#include "win32.h"

namespace postbox {

namespace detail {
using Deleter = void (*)(void*);
BOOL Post(HWND window, UINT msg, void* payload, Deleter free, std::type_index type, LPARAM lParam);
void* Take(HWND window, UINT msg, WPARAM ticket, std::type_index type);
}  // namespace detail

// Post: posts msg to a window of this process with the payload's ticket in
// wParam. TRUE when posted; FALSE, with the payload freed, when the window is
// gone, belongs to another process or its queue refused the post.
template <class T>
BOOL Post(HWND window, UINT msg, std::unique_ptr<T> payload, LPARAM lParam = 0) {
  if (!payload) return FALSE;
  return detail::Post(
      window, msg, payload.release(), [](void* p) { delete static_cast<T*>(p); },
      std::type_index(typeid(T)), lParam);
}

// Take: on the receiving window, the payload of a ticket posted to it as msg
// by this process, owned by the caller from now on; null for a ticket that is
// unknown, already taken, of another window, message or type, or sent by
// another process.
template <class T>
std::unique_ptr<T> Take(HWND window, UINT msg, WPARAM ticket) {
  return std::unique_ptr<T>(
      static_cast<T*>(detail::Take(window, msg, ticket, std::type_index(typeid(T)))));
}

// Drop: frees the payloads still waiting for the window (its WM_DESTROY).
void Drop(HWND window);

// Waiting: how many payloads wait to be taken.
size_t Waiting();

}  // namespace postbox
