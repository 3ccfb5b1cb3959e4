/*
 * Finds the usable part of a monitor, without the taskbar, and places a window in it. One function
 * only reads the area and leaves the caller's rectangle untouched on failure; the other moves the
 * window without changing its size, order or activation.
 */
#include "WorkArea.h"

#include <algorithm>

bool NearestWorkArea(HWND window, RECT* area) {
  WINDOWPLACEMENT placement{};
  // Windows requires the structure size to be set before the call.
  placement.length = sizeof placement;
  if (!area || !GetWindowPlacement(window, &placement)) return false;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromRect(&placement.rcNormalPosition, MONITOR_DEFAULTTONEAREST), &monitor))
    return false;
  *area = monitor.rcWork;
  return true;
}

void CenterOnWorkArea(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT self{};
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor) ||
      !GetWindowRect(window, &self))
    return;
  const RECT& area = monitor.rcWork;
  const LONG w = self.right - self.left, h = self.bottom - self.top;
  LONG x = area.left + ((area.right - area.left) - w) / 2;
  LONG y = area.top + ((area.bottom - area.top) - h) / 2;
  // A 1280 wide window on a 1920 wide area starts at 320. One 2000 wide would start at -40, and
  // the outer max brings it back to the left edge, so the top left corner stays reachable.
  x = std::max(area.left, std::min(x, area.right - w));
  y = std::max(area.top, std::min(y, area.bottom - h));
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
