// Which messages of another process reach this one's windows and threads.
#pragma once

#include "win32/window.h"

namespace win32 {
namespace detail {

// ForeignMessageAllowed: true when a message posted or sent by another process
// reaches the window (null: a thread message): WM_NULL, registered messages
// and what ChangeWindowMessageFilter(Ex) allowed; never a message whose
// parameters are pointers by definition (WM_COPYDATA is the caller's: a sent
// one arrives copied, a posted one never).
bool ForeignMessageAllowed(HWND hwnd, UINT msg);
// ForgetMessageFilter: drops the window's own filter (at its destruction).
void ForgetMessageFilter(HWND hwnd);

}  // namespace detail
}  // namespace win32
