/*
 * Windows made here paint two coloured halves with a green mark and append their messages to one
 * log shared by the whole process. MakeWindow registers the class when first used and hands the
 * Look over at creation; the window procedure stores that pointer at WM_CREATE and reads it for
 * painting, hit tests and the minimum size, so the Look has to stay alive while the window uses
 * it. Tests empty the log before a step and search it afterwards. PictureAt repeats the painting
 * as arithmetic, so the two have to change together.
 */
#include "x11_test_window.h"

#include <cairo.h>

namespace x11test {
namespace {

std::vector<Rec> g_log;

void FillCairo(cairo_t* cr, COLORREF c, int x, int y, int w, int h) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Null for messages that come before WM_CREATE has stored it, hence the checks below.
  const Look* look = reinterpret_cast<const Look*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg != WM_NCHITTEST && msg != WM_SETCURSOR && msg != WM_NCMOUSEMOVE)
    g_log.push_back(Rec{hwnd, msg, wp, lp});
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      RECT r;
      GetClientRect(hwnd, &r);
      cairo_t* cr = win32::DcCairo(hdc);
      if (cr && look) {
        const int w = r.right, h = r.bottom;
        FillCairo(cr, look->left, 0, 0, w / 2, h);
        // The right half takes the odd pixel: a width of 5 gives 2 and 3.
        FillCairo(cr, look->right, w / 2, 0, w - w / 2, h);
        FillCairo(cr, RGB(0, 255, 0), 10, 10, 10, 10);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_NCHITTEST:
      if (look && look->captionHeight) {
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        ScreenToClient(hwnd, &p);
        RECT r;
        GetClientRect(hwnd, &r);
        // A rim of 8 pixels at the top, left and right is left to the default procedure, so that
        // sizing borders can be hit there.
        if (p.y >= 8 && p.y < look->captionHeight && p.x >= 8 && p.x < r.right - 8)
          return HTCAPTION;
      }
      break;
    case WM_GETMINMAXINFO:
      if (look && look->minTrack.x)
        reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = look->minTrack;
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void Register() {
  static bool done = false;
  if (done) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = 0x0008 | 0x0002 | 0x0001;  // CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW
  wc.lpfnWndProc = Proc;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  wc.lpszClassName = u"X11TestWindow";
  RegisterClassExW(&wc);
  done = true;
}

}  // namespace

std::vector<Rec>& Log() { return g_log; }
void Clear() { g_log.clear(); }

int Count(UINT msg, HWND hwnd) {
  int n = 0;
  for (const Rec& r : g_log)
    if (r.msg == msg && (!hwnd || r.hwnd == hwnd)) ++n;
  return n;
}

bool Last(UINT msg, Rec* out, HWND hwnd) {
  for (auto it = g_log.rbegin(); it != g_log.rend(); ++it) {
    if (it->msg == msg && (!hwnd || it->hwnd == hwnd)) {
      if (out) *out = *it;
      return true;
    }
  }
  return false;
}

COLORREF PictureAt(const Look& look, int x, int y, int w, int h) {
  (void)h;
  // Tested first because the mark is painted over the halves.
  if (x >= 10 && x < 20 && y >= 10 && y < 20) return RGB(0, 255, 0);
  return x < w / 2 ? look.left : look.right;
}

HWND MakeWindow(const Look* look, DWORD style, int x, int y, int w, int h, HWND parent) {
  Register();
  return CreateWindowExW(0, u"X11TestWindow", u"x11 test", style, x, y, w, h, parent, nullptr,
                         nullptr, const_cast<Look*>(look));
}

}  // namespace x11test
