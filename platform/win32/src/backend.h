// What the window code tells the display backend, and asks of it. The
// backend keeps the visible side of each window (its X window, show state,
// update area, input state); the window code keeps the record and the
// geometry and calls these at the points named.
#pragma once

#include <string>

#include "win32/base.h"
#include "win32/window.h"

namespace win32 {
namespace detail {

struct BackendWindow {
  HWND hwnd = nullptr;
  HWND parent = nullptr;  // parent or owner, any process
  bool messageOnly = false;
  DWORD style = 0, exStyle = 0;
  RECT rect{0, 0, 0, 0};  // as given: screen for top-level, parent-client for a child
  std::u16string title;
  std::u16string className;
  UINT classStyle = 0;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
};

// BackendCreated: a window record exists, before WM_NCCREATE.
void BackendCreated(const BackendWindow& info);
// BackendDestroyed: after WM_NCDESTROY (or when its thread ended).
void BackendDestroyed(HWND hwnd);
// BackendPlaced: after SetWindowPos changed the record (rect as stored).
void BackendPlaced(HWND hwnd, HWND after, const RECT& rect, UINT flags);
// BackendTitled: after the title changed.
void BackendTitled(HWND hwnd, const std::u16string& title);
// BackendReparented: after SetParent recorded the new parent.
void BackendReparented(HWND hwnd, HWND parent);
// BackendStyled: after GWL_STYLE or GWL_EXSTYLE changed.
void BackendStyled(HWND hwnd);
// BackendDispatch: messages of the backend itself, taken before the window
// procedure; true when handled (result in *result).
bool BackendDispatch(const MSG* msg, LRESULT* result);
// BackendDefWindowProc: default processing of the messages the window code
// leaves to the backend (everything but its own few).
LRESULT BackendDefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// BackendCursor: where the pointer was last seen on the screen (MSG.pt).
POINT BackendCursor();
// BackendToScreen: a child's stored rectangle in screen coordinates.
void BackendToScreen(HWND hwnd, RECT* rect);

}  // namespace detail
}  // namespace win32
