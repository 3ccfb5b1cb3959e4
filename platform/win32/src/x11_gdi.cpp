// Device contexts over cairo, brushes, system colours and icons.
#include <cairo-xcb.h>
#include <cairo.h>

#include <mutex>
#include <set>
#include <vector>

#include "win32/display.h"
#include "win32/text.h"
#include "icon_resources.h"
#include "x11_internal.h"

namespace win32 {
namespace x11 {
namespace {

// Backs device contexts, brushes and icons with small heap objects whose addresses serve as the
// handles, and draws through cairo. O() holds the sets of live objects, and a handle from a caller
// is looked up there before its object is used; system brushes sit in a static table instead. A
// repaint runs from BeginPaint, which clips to the update area and opens a cairo group, through
// drawing by FillRect or users of DcCairo, to EndPaint, which puts the group on the window and
// frees the context. GetDC and ReleaseDC do the same without a group, so their drawing goes
// straight to the surface. Icons are stored as straight-alpha pixels, whether they come from raw
// bytes or a PNG file.
struct DcObj {
  HWND hwnd = nullptr;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  // True while a cairo group from BeginPaint is open. FreeDc must pop it, and ReleaseDC refuses
  // such a context.
  bool group = false;
};

struct BrushObj {
  double r = 0, g = 0, b = 0;
};

// argb holds width * height entries without row padding, so pixel (x, y) is at y * width + x.
struct IconObj {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;  // not premultiplied, top row first
};

// Being in a set is what makes a handle valid. The mutex guards the sets, not a context in use:
// AsDc lets go of it before returning, so one thread must not free a context another still draws
// with.
struct Objects {
  std::mutex m;
  std::set<DcObj*> dcs;
  std::set<BrushObj*> brushes;
  std::set<IconObj*> icons;
};
Objects& O() {
  // Allocated once and not deleted, so the sets and the mutex remain usable while other statics
  // are destroyed at exit.
  static Objects* o = new Objects;
  return *o;
}

// Indexed directly by the system colour index: GetSysColor(5) gives RGB(255, 255, 255).
const COLORREF kSysColors[31] = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
    RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
    RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),
    RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),
    RGB(215, 228, 242), RGB(0, 120, 215),   RGB(240, 240, 240)};

// These are not in O().brushes, so DeleteObject returns FALSE for them and leaves them intact.
BrushObj g_sysBrushes[31];

void ColorOf(COLORREF c, double* r, double* g, double* b) {
  *r = GetRValue(c) / 255.0;
  *g = GetGValue(c) / 255.0;
  *b = GetBValue(c) / 255.0;
}

// The pointer is only compared with the set here, not followed, so a null or unknown handle gives
// nullptr.
DcObj* AsDc(HDC hdc) {
  auto* dc = reinterpret_cast<DcObj*>(hdc);
  std::lock_guard<std::mutex> lock(O().m);
  return O().dcs.count(dc) ? dc : nullptr;
}

HDC MakeDc(HWND hwnd) {
  RECT client{0, 0, 1, 1};
  if (hwnd) GetClientRect(hwnd, &client);
  // An empty client area, or no window, still yields a 1 x 1 surface.
  const int w = Width(client) > 0 ? Width(client) : 1, h = Height(client) > 0 ? Height(client) : 1;
  auto* dc = new DcObj;
  dc->hwnd = hwnd;
  Display* d = D();
  XWin win;
  // Without a display, a visual or an X window the drawing goes to a memory image, so callers get
  // a working cairo context either way.
  if (d && d->visual && hwnd && Find(hwnd, &win) && win.xid) {
    dc->surface = cairo_xcb_surface_create(d->c, win.xid, d->visual, w, h);
  } else {
    dc->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  }
  dc->cr = cairo_create(dc->surface);
  std::lock_guard<std::mutex> lock(O().m);
  O().dcs.insert(dc);
  return reinterpret_cast<HDC>(dc);
}

void FreeDc(DcObj* dc) {
  {
    // The handle leaves the set first, so AsDc stops finding it before the object is torn down.
    std::lock_guard<std::mutex> lock(O().m);
    O().dcs.erase(dc);
  }
  // Popping the group restores the state before the push, with the clip of BeginPaint still in
  // force, so the finished repaint reaches the surface in one step and only inside the update
  // area.
  if (dc->group) {
    cairo_pop_group_to_source(dc->cr);
    cairo_paint(dc->cr);
  }
  cairo_surface_flush(dc->surface);
  cairo_destroy(dc->cr);
  cairo_surface_destroy(dc->surface);
  delete dc;
  Flush();
}

IconObj* AsIcon(HICON icon) {
  auto* i = reinterpret_cast<IconObj*>(icon);
  std::lock_guard<std::mutex> lock(O().m);
  return O().icons.count(i) ? i : nullptr;
}

HICON AddIcon(IconObj* icon) {
  std::lock_guard<std::mutex> lock(O().m);
  O().icons.insert(icon);
  return reinterpret_cast<HICON>(icon);
}

}  // namespace

// A brush handle comes in three forms: a system colour index plus one, a pointer into
// g_sysBrushes, or a brush from CreateSolidBrush. The small numbers must be tested first since
// they are not pointers; 6 reads kSysColors[5], white.
bool BrushColor(HBRUSH brush, double* r, double* g, double* b) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(brush);
  if (v >= 1 && v <= 31) {
    ColorOf(kSysColors[v - 1], r, g, b);
    return true;
  }
  auto* o = reinterpret_cast<BrushObj*>(brush);
  if (o >= g_sysBrushes && o < g_sysBrushes + 31) {
    *r = o->r, *g = o->g, *b = o->b;
    return true;
  }
  // Held over both the lookup and the copy, so DeleteObject cannot free the brush in between.
  std::lock_guard<std::mutex> lock(O().m);
  if (!O().brushes.count(o)) return false;
  *r = o->r, *g = o->g, *b = o->b;
  return true;
}

// The pixels stay owned by the icon: the pointer is good only until DestroyIcon.
bool IconPixels(HICON icon, int* width, int* height, const uint32_t** pixels) {
  IconObj* i = AsIcon(icon);
  if (!i) return false;
  *width = i->width;
  *height = i->height;
  *pixels = i->argb.data();
  return true;
}

}  // namespace x11

_cairo* DcCairo(HDC hdc) {
  x11::DcObj* dc = x11::AsDc(hdc);
  return dc ? dc->cr : nullptr;
}

}  // namespace win32

using win32::x11::Find;
using win32::x11::XWin;

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  XWin w;
  if (!paint || !Find(hwnd, &w)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  RECT client{0, 0, 0, 0}, area{0, 0, 0, 0};
  GetClientRect(hwnd, &client);
  // With no pending update the area stays empty, and the clip below then keeps out all drawing.
  if (w.hasUpdate) IntersectRect(&area, &w.update, &client);
  // Cleared before WM_ERASEBKGND goes out, so that an invalidation made by the handler counts as a
  // new one. The copy in w keeps the old flags for the rest of this call.
  win32::x11::Update(hwnd, [](XWin& x) {
    x.hasUpdate = false;
    x.erase = false;
  });
  HDC hdc = win32::x11::MakeDc(hwnd);
  auto* dc = reinterpret_cast<win32::x11::DcObj*>(hdc);
  // The clip has to come before the group is pushed, or popping the group would drop it.
  cairo_rectangle(dc->cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
  cairo_clip(dc->cr);
  cairo_push_group(dc->cr);
  dc->group = true;
  *paint = PAINTSTRUCT{};
  paint->hdc = hdc;
  paint->rcPaint = area;
  paint->fErase = FALSE;
  // The background is drawn into the open group as well. A zero answer means the handler did not
  // erase, and fErase passes that job to the painter.
  if (w.erase && SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0)
    paint->fErase = TRUE;
  return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  win32::x11::DcObj* dc = win32::x11::AsDc(paint->hdc);
  if (!dc) return FALSE;
  win32::x11::FreeDc(dc);
  return TRUE;
}

// A null window is accepted and gets a 1 x 1 memory image.
HDC GetDC(HWND hwnd) {
  if (hwnd && !Find(hwnd, nullptr)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return win32::x11::MakeDc(hwnd);
}

int ReleaseDC(HWND, HDC hdc) {
  win32::x11::DcObj* dc = win32::x11::AsDc(hdc);
  if (!dc || dc->group) return 0;
  win32::x11::FreeDc(dc);
  return 1;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  return win32::x11::Update(
             hwnd,
             [&](XWin& w) {
               // Only a rectangle covering the whole update area clears it. With an update of (10,
               // 10, 50, 50), (0, 0, 100, 100) clears it while (0, 0, 30, 100) changes nothing.
               if (!rect || (rect->left <= w.update.left && rect->top <= w.update.top &&
                             rect->right >= w.update.right && rect->bottom >= w.update.bottom)) {
                 w.hasUpdate = false;
                 w.erase = false;
               }
             })
             ? TRUE
             : FALSE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  XWin w;
  if (!Find(hwnd, &w)) return FALSE;
  if (rect) *rect = w.hasUpdate ? w.update : RECT{0, 0, 0, 0};
  return w.hasUpdate ? TRUE : FALSE;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto* b = new win32::x11::BrushObj;
  win32::x11::ColorOf(color, &b->r, &b->g, &b->b);
  std::lock_guard<std::mutex> lock(win32::x11::O().m);
  win32::x11::O().brushes.insert(b);
  return reinterpret_cast<HBRUSH>(b);
}

BOOL DeleteObject(HGDIOBJ object) {
  auto* b = static_cast<win32::x11::BrushObj*>(object);
  std::lock_guard<std::mutex> lock(win32::x11::O().m);
  // Erasing by address comes before any access to the object, so null, system brushes and handles
  // of other kinds return FALSE here.
  if (!win32::x11::O().brushes.erase(b)) return FALSE;
  delete b;
  return TRUE;
}

DWORD GetSysColor(int index) {
  return index >= 0 && index < 31 ? win32::x11::kSysColors[index] : 0;
}

// The handle points at a shared table entry, whose colour is filled in on each call.
HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= 31) return nullptr;
  win32::x11::BrushObj& b = win32::x11::g_sysBrushes[index];
  win32::x11::ColorOf(win32::x11::kSysColors[index], &b.r, &b.g, &b.b);
  return reinterpret_cast<HBRUSH>(&b);
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  win32::x11::DcObj* dc = win32::x11::AsDc(hdc);
  double r, g, b;
  if (!dc || !rect || !win32::x11::BrushColor(brush, &r, &g, &b)) return 0;
  // Save and restore keep the brush colour from remaining as the source for later drawing through
  // DcCairo.
  cairo_save(dc->cr);
  cairo_set_source_rgb(dc->cr, r, g, b);
  cairo_rectangle(dc->cr, rect->left, rect->top, rect->right - rect->left,
                  rect->bottom - rect->top);
  cairo_fill(dc->cr);
  cairo_restore(dc->cr);
  return 1;
}

HICON CreateIcon(HINSTANCE, int width, int height, BYTE planes, BYTE bitsPixel, const BYTE*,
                 const BYTE* xorBits) {
  // Only one plane of 32 bits is taken, and the AND mask is ignored: transparency comes from the
  // alpha byte.
  if (width <= 0 || height <= 0 || width > 1024 || height > 1024 || planes != 1 ||
      bitsPixel != 32 || !xorBits) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* icon = new win32::x11::IconObj;
  icon->width = width;
  icon->height = height;
  icon->argb.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < icon->argb.size(); ++i) {
    const BYTE* p = xorBits + i * 4;
    // Bytes arrive as blue, green, red, alpha: 215, 120, 0, 255 becomes 0xFF0078D7.
    icon->argb[i] = (static_cast<uint32_t>(p[3]) << 24) | (static_cast<uint32_t>(p[2]) << 16) |
                    (static_cast<uint32_t>(p[1]) << 8) | p[0];
  }
  return win32::x11::AddIcon(icon);
}

// Serves integer icon resources of a module and PNG files named by path. The requested size is
// ignored, so a file keeps its own.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int, int, UINT flags) {
  if (instance && name && IS_INTRESOURCE(name) && type == IMAGE_ICON && !(flags & LR_LOADFROMFILE))
    return win32::LoadIconResource(instance, LOWORD(reinterpret_cast<ULONG_PTR>(name)),
                                   (flags & LR_SHARED) != 0);
  if (!name || IS_INTRESOURCE(name) || !(flags & LR_LOADFROMFILE) || type != IMAGE_ICON) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  cairo_surface_t* png = cairo_image_surface_create_from_png(win32::Utf16ToUtf8(name).c_str());
  // On failure cairo returns an error surface, not null, so the status decides, and the surface is
  // still destroyed.
  if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(png);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // A PNG may load in another pixel format. Painting it over with the SOURCE operator gives ARGB32
  // words, alpha included, for the loop below.
  cairo_surface_t* img = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(png), cairo_image_surface_get_height(png));
  cairo_t* cr = cairo_create(img);
  cairo_set_source_surface(cr, png, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(png);
  cairo_surface_flush(img);
  auto* icon = new win32::x11::IconObj;
  icon->width = cairo_image_surface_get_width(img);
  icon->height = cairo_image_surface_get_height(img);
  const int stride = cairo_image_surface_get_stride(img);
  const unsigned char* data = cairo_image_surface_get_data(img);
  for (int y = 0; y < icon->height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < icon->width; ++x) {
      // cairo keeps premultiplied colour; an icon property wants it straight.
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      // Divides alpha out with rounding: c = 64 at a = 128 gives (16320 + 64) / 128 = 128. Zero
      // alpha yields 0 and avoids the division.
      auto un = [a](uint32_t c) { return a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
      icon->argb.push_back((a << 24) | (un((p >> 16) & 0xff) << 16) | (un((p >> 8) & 0xff) << 8) |
                           un(p & 0xff));
    }
  }
  cairo_surface_destroy(img);
  return win32::x11::AddIcon(icon);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  if (!instance && name == IDI_APPLICATION) {
    // Built on the first request; later calls return the same handle.
    static HICON app = [] {
      // A plain blue square with a light border.
      std::vector<BYTE> px(32 * 32 * 4);
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
          BYTE* p = &px[(y * 32 + x) * 4];
          // The border is two pixels wide: 0, 1, 30 and 31 on both axes.
          const bool edge = x < 2 || y < 2 || x > 29 || y > 29;
          p[0] = edge ? 250 : 215, p[1] = edge ? 250 : 120, p[2] = edge ? 250 : 0, p[3] = 255;
        }
      return CreateIcon(nullptr, 32, 32, 1, 32, nullptr, px.data());
    }();
    return app;
  }
  if (instance && name && IS_INTRESOURCE(name))
    return win32::LoadIconResource(instance, LOWORD(reinterpret_cast<ULONG_PTR>(name)), true);
  SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
  return nullptr;
}

BOOL DestroyIcon(HICON icon) {
  auto* i = reinterpret_cast<win32::x11::IconObj*>(icon);
  // The shared application icon reports success but is kept, because LoadIconW goes on handing it
  // out. This call must stay ahead of the lock: building the icon takes the same non-recursive
  // mutex in AddIcon.
  if (icon == LoadIconW(nullptr, IDI_APPLICATION)) return TRUE;
  std::lock_guard<std::mutex> lock(win32::x11::O().m);
  if (!win32::x11::O().icons.erase(i)) return FALSE;
  delete i;
  return TRUE;
}
