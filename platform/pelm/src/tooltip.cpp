/*
 * Shows a short text in a single popup window that is created at the first show and then reused.
 * ShowToolTip stores the text, measures it, sizes the window to fit and asks for a repaint;
 * TipProc later paints from the stored text. Both build their text through Layout, so the measured
 * size and the painted text agree.
 */
#include "tooltip.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include "skin.h"
#include "win32/gdi.h"
#include "win32/input.h"

namespace pelm {
namespace {

constexpr int kPadding = 6;
constexpr size_t kMaxText = 1024;

HWND g_tip = nullptr;
std::u16string g_text;

// The size is 9 points turned into pixels: 9 * 96 / 72 = 12, times the scale factor. The caller
// owns the layout and must unref it.
PangoLayout* Layout(cairo_t* cr, const std::u16string& text) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_from_string("Sans");
  pango_font_description_set_absolute_size(desc, 9 * 96.0 / 72.0 * ScaleFactor() * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout, win32::Utf16ToUtf8(text).c_str(), -1);
  return layout;
}

LRESULT TipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (cairo_t* cr = win32::DcCairo(dc)) {
      RECT r;
      GetClientRect(hwnd, &r);
      cairo_set_source_rgb(cr, 0x34 / 255.0, 0x3a / 255.0, 0x44 / 255.0);
      cairo_paint(cr);
      PangoLayout* layout = Layout(cr, g_text);
      cairo_set_source_rgb(cr, 0xe6 / 255.0, 0xe8 / 255.0, 0xeb / 255.0);
      cairo_move_to(cr, Scale(kPadding), Scale(kPadding) / 2.0);
      pango_cairo_show_layout(cr, layout);
      g_object_unref(layout);
    }
    EndPaint(hwnd, &ps);
    return 0;
  }
  // Forgets the handle when the window is destroyed, so that the next Tip call creates a new one.
  if (msg == WM_NCDESTROY && hwnd == g_tip) g_tip = nullptr;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND Tip() {
  if (g_tip && IsWindow(g_tip)) return g_tip;
  // A static initialiser, so the class is registered once however often the window is created.
  static ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &TipProc;
    wc.lpszClassName = u"PelmToolTip";
    return RegisterClassExW(&wc);
  }();
  (void)atom;
  g_tip = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST, u"PelmToolTip", u"", WS_POPUP, 0, 0,
                          10, 10, nullptr, nullptr, nullptr, nullptr);
  return g_tip;
}

}  // namespace

void ShowToolTip(const std::u16string& text, POINT at) {
  if (text.empty()) return HideToolTip();
  HWND tip = Tip();
  if (!tip) return;
  g_text = text.substr(0, kMaxText);
  // Measuring needs a cairo context but no real drawing area, so a 1 x 1 surface will do.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(s);
  PangoLayout* layout = Layout(cr, g_text);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  // Unscaled, this adds 12 to the width and 6 to the height, matching the text's offset of 6 and 3
  // in TipProc.
  SetWindowPos(tip, HWND_TOPMOST, at.x, at.y, w + 2 * Scale(kPadding), h + Scale(kPadding), SWP_NOACTIVATE);
  ShowWindow(tip, SW_SHOWNOACTIVATE);
  InvalidateRect(tip, nullptr, FALSE);
}

void HideToolTip() {
  if (g_tip && IsWindow(g_tip)) ShowWindow(g_tip, SW_HIDE);
}

HWND ToolTipWindow() { return g_tip; }

}  // namespace pelm
