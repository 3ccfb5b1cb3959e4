// Monitors and work areas (RandR, _NET_WORKAREA), system metrics and DPI.
#include <xcb/randr.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "win32/display.h"
#include "win32/text.h"
#include "x11_internal.h"

namespace win32 {
namespace x11 {
namespace {

// Answers monitor, work-area, metric and DPI queries from a cached list of the display's monitors.
// The first query, and the first after MonitorsChanged, runs Load under the lock; List then
// returns a copy, so callers use it without the lock. Load puts the primary monitor first and
// leaves at least one entry, which is why callers take front() unchecked. An HMONITOR is a
// position in that list plus one, so after a reload the same handle can name another monitor.
struct Monitor {
  RECT rc;
  RECT work;
  bool primary;
};

// The mutex guards all the fields; valid tells whether list and dpi may be used without another
// Load.
struct Monitors {
  std::mutex m;
  bool valid = false;
  std::vector<Monitor> list;
  UINT dpi = USER_DEFAULT_SCREEN_DPI;
};
Monitors& M() {
  static Monitors* m = new Monitors;
  return *m;
}

// The property starts with x, y, width and height, so 16 bytes are the least that is usable.
// Values 0, 27, 1920, 1053 give the rectangle 0, 27, 1920, 1080. On false, out is left unset.
bool ReadWorkArea(Display* d, RECT* out) {
  xcb_get_property_reply_t* p = xcb_get_property_reply(
      d->c,
      xcb_get_property(d->c, 0, d->screen->root, d->atom.netWorkarea, XCB_ATOM_CARDINAL, 0, 4),
      nullptr);
  bool ok = p && xcb_get_property_value_length(p) >= 16;
  if (ok) {
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(p));
    *out = RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[0] + v[2]),
                static_cast<LONG>(v[1] + v[3])};
  }
  free(p);
  return ok;
}

// Looks for the Xft.dpi entry in the root window's resource text. A missing entry, an unreadable
// number (atof gives 0) or a value outside 48 to 960 leaves the default.
UINT ReadDpi(Display* d) {
  xcb_get_property_reply_t* p =
      xcb_get_property_reply(d->c,
                             xcb_get_property(d->c, 0, d->screen->root, d->atom.resourceManager,
                                              XCB_ATOM_STRING, 0, 16384),
                             nullptr);
  UINT dpi = USER_DEFAULT_SCREEN_DPI;
  if (p && xcb_get_property_value_length(p) > 0) {
    // The copy adds the terminating null that atof needs; the property data has none of its own.
    std::string text(static_cast<const char*>(xcb_get_property_value(p)),
                     static_cast<size_t>(xcb_get_property_value_length(p)));
    size_t at = text.find("Xft.dpi:");
    if (at != std::string::npos) {
      // The 8 skips "Xft.dpi:", and atof skips the blanks after it. A value of 119.6 is rounded to
      // 120 below.
      const double v = std::atof(text.c_str() + at + 8);
      if (v >= 48 && v <= 960) dpi = static_cast<UINT>(v + 0.5);
    }
  }
  free(p);
  return dpi;
}

// The caller holds ms.m. Each path ends with a non-empty list and valid set, so a failed request
// is not retried until MonitorsChanged.
void Load(Monitors& ms) {
  ms.list.clear();
  Display* d = D();
  if (!d) {
    // With no display, a single made-up monitor keeps the queries working.
    ms.list.push_back(Monitor{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1080}, true});
    ms.valid = true;
    return;
  }
  // The request is sent only when the extension is present; the 1 asks for active monitors alone.
  xcb_randr_get_monitors_reply_t* r =
      d->randrEvent ? xcb_randr_get_monitors_reply(
                          d->c, xcb_randr_get_monitors(d->c, d->screen->root, 1), nullptr)
                    : nullptr;
  if (r) {
    for (auto it = xcb_randr_get_monitors_monitors_iterator(r); it.rem;
         xcb_randr_monitor_info_next(&it)) {
      const xcb_randr_monitor_info_t* mi = it.data;
      RECT rc{mi->x, mi->y, mi->x + mi->width, mi->y + mi->height};
      ms.list.push_back(Monitor{rc, rc, mi->primary != 0});
    }
    free(r);
  }
  // Without RandR, or with an empty answer, the whole X screen counts as one monitor.
  if (ms.list.empty()) {
    RECT rc{0, 0, d->screen->width_in_pixels, d->screen->height_in_pixels};
    ms.list.push_back(Monitor{rc, rc, true});
  }
  // Primary first: it is the monitor at the origin of the Windows screen.
  std::stable_sort(ms.list.begin(), ms.list.end(),
                   [](const Monitor& a, const Monitor& b) { return a.primary && !b.primary; });
  // If RandR marked none as primary, the first in its order takes the role.
  ms.list.front().primary = true;
  RECT wa;
  // One area covers the whole desktop, so each monitor gets its share. With an area of 0, 27,
  // 3840, 1080, a monitor at 1920 to 3840 gets 1920, 27, 3840, 1080. A monitor outside the area
  // keeps its full rectangle.
  if (ReadWorkArea(d, &wa)) {
    for (Monitor& m : ms.list) {
      RECT w;
      if (IntersectRect(&w, &m.rc, &wa)) m.work = w;
    }
  }
  ms.dpi = ReadDpi(d);
  ms.valid = true;
}

std::vector<Monitor> List() {
  Monitors& ms = M();
  std::lock_guard<std::mutex> lock(ms.m);
  if (!ms.valid) Load(ms);
  return ms.list;
}

// The added one keeps the first monitor's handle from being null.
HMONITOR Handle(size_t index) {
  return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(index + 1));
}

// Squared distance in pixels, 0 inside. Right and bottom are exclusive, hence the + 1: with right
// at 1920, x = 1919 gives 0 and x = 1920 gives 1.
long Distance(const RECT& r, POINT p) {
  const long dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
  const long dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

// The monitor with the largest overlap wins; on a tie the earlier one stays, which favours the
// primary. An empty rectangle overlaps nothing, so callers widen it to one pixel first.
HMONITOR FromRect(const RECT& r, DWORD flags) {
  const auto list = List();
  long best = -1;
  size_t bestIndex = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    RECT in;
    if (IntersectRect(&in, &list[i].rc, &r)) {
      const long area = static_cast<long>(Width(in)) * Height(in);
      if (area > best) best = area, bestIndex = i;
    }
  }
  if (best >= 0) return Handle(bestIndex);
  // Reached only without overlap. Any flag other than these two selects the monitor nearest to the
  // rectangle's centre.
  if (flags == MONITOR_DEFAULTTONULL) return nullptr;
  if (flags == MONITOR_DEFAULTTOPRIMARY) return Handle(0);
  const POINT c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  long nearest = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    const long dist = Distance(list[i].rc, c);
    if (nearest < 0 || dist < nearest) nearest = dist, bestIndex = i;
  }
  return Handle(bestIndex);
}

}  // namespace

// Only marks the cache stale; the next List does the reading. Copies already handed out do not
// change.
void MonitorsChanged() {
  Monitors& ms = M();
  std::lock_guard<std::mutex> lock(ms.m);
  ms.valid = false;
}

}  // namespace x11
}  // namespace win32

using win32::x11::List;

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT r;
  // For a window without a rectangle, the fallback is the monitor holding the point 0, 0, or the
  // primary one if none does.
  if (!GetWindowRect(hwnd, &r))
    return flags == MONITOR_DEFAULTTONULL ? nullptr
                                          : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (r.right <= r.left) r.right = r.left + 1;
  if (r.bottom <= r.top) r.bottom = r.top + 1;
  return win32::x11::FromRect(r, flags);
}

HMONITOR MonitorFromPoint(POINT p, DWORD flags) {
  // A one-pixel rectangle stands for the point, so x = 1920 falls on the monitor that starts
  // there, not on one that ends there.
  RECT r{p.x, p.y, p.x + 1, p.y + 1};
  return win32::x11::FromRect(r, flags);
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
  if (!rect) return nullptr;
  RECT r = *rect;
  if (r.right <= r.left) r.right = r.left + 1;
  if (r.bottom <= r.top) r.bottom = r.top + 1;
  return win32::x11::FromRect(r, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  const auto list = List();
  const uintptr_t index = reinterpret_cast<uintptr_t>(monitor);
  // A null handle becomes index 0 and fails, as does a handle past the end of a list that has
  // shrunk. The info pointer is tested before its cbSize is read.
  if (!info || index < 1 || index > list.size() ||
      (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto& m = list[index - 1];
  info->rcMonitor = m.rc;
  info->rcWork = m.work;
  info->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
  // The size set by the caller is the only sign that the longer structure, with room for the name,
  // was passed.
  if (info->cbSize == sizeof(MONITORINFOEXW)) {
    auto* ex = static_cast<MONITORINFOEXW*>(info);
    const std::u16string name = u"\\\\.\\DISPLAY" + win32::Utf8ToUtf16(std::to_string(index));
    std::memset(ex->szDevice, 0, sizeof ex->szDevice);
    // The length is in UTF-16 units, doubled to bytes. Capping it at CCHDEVICENAME - 1 leaves a
    // final null from the memset. Handle 2 is named \\.\DISPLAY2.
    std::memcpy(ex->szDevice, name.data(), std::min<size_t>(name.size(), CCHDEVICENAME - 1) * 2);
  }
  return TRUE;
}

// A null value fails without setting the last error; an action not handled here sets it.
BOOL SystemParametersInfoW(UINT action, UINT, PVOID value, UINT) {
  switch (action) {
    case SPI_GETWORKAREA:
      if (!value) return FALSE;
      *static_cast<RECT*>(value) = List().front().work;
      return TRUE;
    case SPI_GETWHEELSCROLLLINES:
      if (!value) return FALSE;
      *static_cast<UINT*>(value) = 3;
      return TRUE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

int GetSystemMetrics(int index) {
  const auto list = List();
  const RECT& primary = list.front().rc;
  const RECT& work = list.front().work;
  // Grows to the box around all monitors. A primary at 1280 to 3200 beside one at 0 to 1280 gives
  // a left edge of 0 and a width of 3200.
  RECT all = primary;
  for (const auto& m : list) {
    all.left = std::min(all.left, m.rc.left);
    all.top = std::min(all.top, m.rc.top);
    all.right = std::max(all.right, m.rc.right);
    all.bottom = std::max(all.bottom, m.rc.bottom);
  }
  switch (index) {
    case SM_CXSCREEN:
      return primary.right - primary.left;
    case SM_CYSCREEN:
      return primary.bottom - primary.top;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 17;
    case SM_CYCAPTION:
      return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CYMENU:
      return 20;
    case SM_CXFULLSCREEN:
      return work.right - work.left;
    case SM_CYFULLSCREEN:
      // The 23 is the SM_CYCAPTION value above and must change with it; a work height of 1053
      // gives 1030.
      return work.bottom - work.top - 23;
    case SM_CXMIN:
      return 136;
    case SM_CYMIN:
      return 39;
    case SM_CXFRAME:
    case SM_CYFRAME:
    case SM_CXPADDEDBORDER:
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXMAXIMIZED:
      return work.right - work.left;
    case SM_CYMAXIMIZED:
      return work.bottom - work.top;
    case SM_XVIRTUALSCREEN:
      return all.left;
    case SM_YVIRTUALSCREEN:
      return all.top;
    case SM_CXVIRTUALSCREEN:
      return all.right - all.left;
    case SM_CYVIRTUALSCREEN:
      return all.bottom - all.top;
    case SM_CMONITORS:
      return static_cast<int>(list.size());
    default:
      return 0;
  }
}

UINT GetDpiForSystem() {
  // Called for its effect of filling the cache. It must come before the lock below, because it
  // takes the same non-recursive mutex.
  List();
  auto& ms = win32::x11::M();
  std::lock_guard<std::mutex> lock(ms.m);
  return ms.dpi;
}

// All windows share the system DPI, whichever monitor they are on; 0 marks an invalid handle.
UINT GetDpiForWindow(HWND hwnd) { return IsWindow(hwnd) ? GetDpiForSystem() : 0; }

int GetDeviceCaps(HDC, int index) {
  return index == LOGPIXELSX || index == LOGPIXELSY ? static_cast<int>(GetDpiForSystem()) : 0;
}

namespace {
// Only remembered for IsProcessDPIAware; the DPI and metric functions here do not consult it.
std::atomic<bool> g_dpiAware{false};
}

BOOL SetProcessDPIAware() {
  g_dpiAware = true;
  return TRUE;
}

BOOL IsProcessDPIAware() { return g_dpiAware ? TRUE : FALSE; }
