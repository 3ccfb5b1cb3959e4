// The host window's side: the library takes over the window's procedure
// and handles painting and the mouse, handing every message on.
#include <map>

#include "control.h"

#include "win32/gdi.h"
#include "win32/input.h"

namespace pelm {
namespace {

struct Hooked {
  Window* window;
  WNDPROC previous;
};
std::map<HWND, Hooked>& Hosts() {
  static std::map<HWND, Hooked> hosts;
  return hosts;
}

int X(LPARAM l) { return static_cast<short>(LOWORD(l)); }
int Y(LPARAM l) { return static_cast<short>(HIWORD(l)); }

LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto it = Hosts().find(hwnd);
  if (it == Hosts().end()) return DefWindowProcW(hwnd, msg, wParam, lParam);
  Window* w = it->second.window;
  const WNDPROC previous = it->second.previous;
  if (!w) {
    if (msg == WM_NCDESTROY) Hosts().erase(it);
    return CallWindowProcW(previous, hwnd, msg, wParam, lParam);
  }
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (_cairo* cr = win32::DcCairo(dc)) w->Draw(cr);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(hwnd, &p);
        if (LPCWSTR id = w->CursorAt(p.x, p.y)) {
          ::SetCursor(LoadCursorW(nullptr, id));
          return TRUE;
        }
      }
      break;
    case WM_SIZE:
      w->Resize(LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_TIMER:
      if (wParam != kToolTipTimer) break;
      w->TipDue();
      return 0;
    case WM_MOUSEMOVE: {
      TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
      TrackMouseEvent(&t);
      w->AddRef();
      w->MouseMove(X(lParam), Y(lParam));
      w->Release();
      break;
    }
    case WM_MOUSELEAVE:
      w->AddRef();
      w->MouseLeave();
      w->Release();
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:  // a host with double clicks: the second press is a press too
      w->ButtonDown(X(lParam), Y(lParam));
      break;
    case WM_LBUTTONUP: {
      // The click's handler may end the window: keep what this needs.
      w->AddRef();
      w->ButtonUp(X(lParam), Y(lParam));
      w->Release();
      break;
    }
    case WM_NCDESTROY: {
      w->HostGone();
      Hosts().erase(hwnd);
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      return CallWindowProcW(previous, hwnd, msg, wParam, lParam);
    }
    default:
      break;
  }
  return CallWindowProcW(previous, hwnd, msg, wParam, lParam);
}

}  // namespace

void AttachHost(Window* window) {
  HWND hwnd = window->host();
  if (!hwnd || !IsWindow(hwnd)) return;
  auto it = Hosts().find(hwnd);
  if (it != Hosts().end()) {
    // A second layout on one host replaces the first one's input.
    if (it->second.window) it->second.window->HostGone();
    it->second.window = window;
    InvalidateRect(hwnd, nullptr, FALSE);
    return;
  }
  WNDPROC previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
  Hosts()[hwnd] = Hooked{window, previous};
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostProc));
  InvalidateRect(hwnd, nullptr, FALSE);
}

void DetachHost(Window* window) {
  for (auto it = Hosts().begin(); it != Hosts().end(); ++it) {
    if (it->second.window != window) continue;
    HWND hwnd = it->first;
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)) == &HostProc) {
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.previous));
      Hosts().erase(it);
    } else {
      // Somebody took the procedure over after us: ours stays in the chain
      // and only hands messages on from now.
      it->second.window = nullptr;
    }
    return;
  }
}

}  // namespace pelm
