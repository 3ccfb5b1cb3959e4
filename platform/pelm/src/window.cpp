/*
 * Draws a tree of controls with cairo and Pango and turns pointer events into hover, clicks and
 * tool tips. Draw walks the tree from parent to child, and hit testing tries the last child first,
 * so the control painted on top is the one found. MouseMove records the pointer position and the
 * hovered control, which GetControlAtCursor and TipDue build on; a click needs ButtonDown and
 * ButtonUp on the same control. The hovered and pressed controls are kept without a reference, so
 * Forget has to drop them before a control goes away.
 */
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>

#include "control.h"
#include "tooltip.h"
#include "win32/input.h"

namespace pelm {
namespace {

void SetColor(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Only adds the outline to the path; the caller fills or strokes it. The radius is cut to half the
// shorter side so that the corner arcs cannot overlap: a 40 x 10 box asked for 8 gets 5.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  if (r <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  r = std::min(r, std::min(w, h) / 2);
  // Without a new sub-path, cairo would join any current point to the first arc with a line.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void DrawPanel(cairo_t* cr, const std::string& name, const RECT& r) {
  if (name.empty()) return;
  const Panel* p = TheSkin().PanelFromName(name);
  const double radius = p->radius * ScaleFactor();
  if (p->fill.a > 0) {
    RoundedRect(cr, r.left, r.top, r.right - r.left, r.bottom - r.top, radius);
    SetColor(cr, p->fill);
    cairo_fill(cr);
  }
  if (p->border.a > 0) {
    RoundedRect(cr, r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top - 1, radius);
    SetColor(cr, p->border);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
}

// Glyphs: simple line pictures drawn in a w x h box.
void DrawGlyph(cairo_t* cr, const std::string& g, double x, double y, double w, double h) {
  const double s = ScaleFactor();
  cairo_set_line_width(cr, 1.5 * s);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  if (g == "close") {
    cairo_move_to(cr, x + w * 0.25, y + h * 0.25);
    cairo_line_to(cr, x + w * 0.75, y + h * 0.75);
    cairo_move_to(cr, x + w * 0.75, y + h * 0.25);
    cairo_line_to(cr, x + w * 0.25, y + h * 0.75);
    cairo_stroke(cr);
  } else if (g == "maximize") {
    cairo_rectangle(cr, x + w * 0.25, y + h * 0.25, w * 0.5, h * 0.5);
    cairo_stroke(cr);
  } else if (g == "minimize") {
    cairo_move_to(cr, x + w * 0.25, y + h * 0.5);
    cairo_line_to(cr, x + w * 0.75, y + h * 0.5);
    cairo_stroke(cr);
  } else if (g == "float") {
    cairo_rectangle(cr, x + w * 0.2, y + h * 0.35, w * 0.45, h * 0.45);
    cairo_move_to(cr, x + w * 0.35, y + h * 0.2);
    cairo_line_to(cr, x + w * 0.8, y + h * 0.2);
    cairo_line_to(cr, x + w * 0.8, y + h * 0.65);
    cairo_stroke(cr);
  } else if (g == "home") {
    cairo_move_to(cr, x + w * 0.2, y + h * 0.5);
    cairo_line_to(cr, x + w * 0.5, y + h * 0.2);
    cairo_line_to(cr, x + w * 0.8, y + h * 0.5);
    cairo_move_to(cr, x + w * 0.3, y + h * 0.42);
    cairo_line_to(cr, x + w * 0.3, y + h * 0.8);
    cairo_line_to(cr, x + w * 0.7, y + h * 0.8);
    cairo_line_to(cr, x + w * 0.7, y + h * 0.42);
    cairo_stroke(cr);
  } else if (g == "box" || g == "check") {
    RoundedRect(cr, x + w * 0.1, y + h * 0.1, w * 0.8, h * 0.8, 2 * s);
    if (g == "check") {
      // Filling uses up the box's path, so the stroke below draws only the white tick. For "box"
      // this branch is skipped and the stroke draws the outline.
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_move_to(cr, x + w * 0.28, y + h * 0.52);
      cairo_line_to(cr, x + w * 0.44, y + h * 0.68);
      cairo_line_to(cr, x + w * 0.74, y + h * 0.34);
    }
    cairo_stroke(cr);
  } else if (g == "arrow") {
    cairo_move_to(cr, x + w * 0.25, y + h * 0.38);
    cairo_line_to(cr, x + w * 0.5, y + h * 0.62);
    cairo_line_to(cr, x + w * 0.75, y + h * 0.38);
    cairo_stroke(cr);
  } else if (g == "user" || g == "dot" || g == "logo") {
    cairo_arc(cr, x + w / 2, y + h / 2, std::min(w, h) * 0.45, 0, 2 * M_PI);
    cairo_fill(cr);
  } else if (g == "tab") {
    RoundedRect(cr, x, y, w, h, 6 * s);
    cairo_fill(cr);
  }
}

// With fill set, the picture is stretched over the whole rectangle; otherwise it keeps its scaled
// size and is centred. A picture 16 wide in a rectangle 40 wide starts 12 from the left, and one
// larger than the rectangle hangs over evenly on both sides.
void DrawImage(cairo_t* cr, int id, const RECT& r, bool fill) {
  Image* img = TheSkin().GetImage(id);
  if (!img) return;
  const double w = fill ? r.right - r.left : img->width * ScaleFactor();
  const double h = fill ? r.bottom - r.top : img->height * ScaleFactor();
  const double x = r.left + ((r.right - r.left) - w) / 2, y = r.top + ((r.bottom - r.top) - h) / 2;
  if (!img->glyph.empty()) {
    SetColor(cr, img->color);
    DrawGlyph(cr, img->glyph, x, y, w, h);
    return;
  }
  // The PNG is read at the first drawing and kept in the Image. A failed read gives an error
  // surface, not null, so the file is not tried again at each repaint; the status check below then
  // skips the drawing.
  if (!img->surface) {
    img->surface = cairo_image_surface_create_from_png(img->file.c_str());
  }
  if (cairo_surface_status(img->surface) != CAIRO_STATUS_SUCCESS) return;
  const int iw = cairo_image_surface_get_width(img->surface), ih = cairo_image_surface_get_height(img->surface);
  if (iw <= 0 || ih <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // Scales the PNG's own pixel size to the wanted one, so a 32 pixel file shown at 16 is drawn at
  // half size. The save and restore around it keep this from reaching later drawing.
  cairo_scale(cr, w / iw, h / ih);
  cairo_set_source_surface(cr, img->surface, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

void DrawText(cairo_t* cr, const Control& c, const RECT& box) {
  if (c.text().empty()) return;
  const int indent = Scale(c.look().indent);
  RECT r = box;
  r.left += indent;
  // Keeps the box from turning inside out when the indents are wider than the control; the width
  // is then 0.
  r.right = std::max(r.left, r.right - indent);
  const Font* f = TheSkin().FontFromName(c.look().font.empty() ? "white_9_ffffff" : c.look().font);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, f->family.c_str());
  // Points to pixels, then to Pango units: 9 points are 12 pixels at a scale factor of 1.
  pango_font_description_set_absolute_size(desc, f->size * 96.0 / 72.0 * ScaleFactor() * PANGO_SCALE);
  pango_font_description_set_weight(desc, f->bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  const std::string text = win32::Utf16ToUtf8(c.text());
  pango_layout_set_text(layout, text.c_str(), -1);
  const DWORD ts = c.look().textStyle;
  const int width = r.right - r.left, height = r.bottom - r.top;
  // The width has to be set for wrapping, ellipsis and alignment to have a box to work in.
  pango_layout_set_width(layout, width * PANGO_SCALE);
  if (ts & 0x20) pango_layout_set_height(layout, -1);
  // Bit 0x4000 is tested first, so it decides when 0x8000 or 0x20 is set as well. Text with none
  // of the three wraps, at words where possible and inside a word that is too long.
  if (ts & 0x4000)
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE);
  else if ((ts & 0x8000) || (ts & 0x20))
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  else
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout, (ts & 0x1)   ? PANGO_ALIGN_CENTER
                                     : (ts & 0x2) ? PANGO_ALIGN_RIGHT
                                                  : PANGO_ALIGN_LEFT);
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  // Text taller than the box starts above it: 30 pixels in a box of 20 start at -5, and the clip
  // set in DrawControl cuts both ends equally.
  const double y = (ts & 0x4) ? r.top + (height - th) / 2.0 : r.top;
  SetColor(cr, f->color);
  cairo_move_to(cr, r.left, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

// Paints back to front: background image, panel, progress bar, picture, text, then the children. A
// hidden or empty control returns at once, which leaves out its whole subtree. Each clip is cut
// with the one before it, so a child cannot paint outside any of its containers, and the final
// restore gives the parent its clip back.
void DrawControl(cairo_t* cr, Control& c) {
  if (!c.IsVisible()) return;
  const RECT& r = c.rect();
  if (r.right <= r.left || r.bottom <= r.top) return;
  cairo_save(cr);
  cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_clip(cr);
  const Look& look = c.look();
  const bool selected = c.state() & PelmUI::kStateSelected;
  const bool hover = c.state() & PelmUI::kStateHover;
  if (look.backgroundImage) DrawImage(cr, look.backgroundImage, r, true);
  // Selected goes before hover, and a state for which the look names no panel falls through to the
  // next. The image below is chosen in the same way.
  const std::string& panel = selected && !look.selectedPanel.empty() ? look.selectedPanel
                             : hover && !look.hoverPanel.empty()     ? look.hoverPanel
                                                                     : look.panel;
  DrawPanel(cr, panel, r);
  if (c.kind() == Kind::Progress && c.position() > 0) {
    RECT bar = r;
    // The position is a percentage of the width: 25 in a control 200 wide gives a bar of 50.
    bar.right = r.left + static_cast<LONG>((r.right - r.left) * c.position() / 100);
    DrawPanel(cr, look.barPanel, bar);
  }
  if (c.kind() == Kind::Image && c.imageSurface()) {
    cairo_surface_t* s = static_cast<cairo_surface_t*>(c.imageSurface());
    const int iw = cairo_image_surface_get_width(s), ih = cairo_image_surface_get_height(s);
    if (iw > 0 && ih > 0) {
      cairo_save(cr);
      cairo_translate(cr, r.left, r.top);
      cairo_scale(cr, double(r.right - r.left) / iw, double(r.bottom - r.top) / ih);
      cairo_set_source_surface(cr, s, 0, 0);
      cairo_paint(cr);
      cairo_restore(cr);
    }
  } else {
    const int image = selected && look.selectedImage ? look.selectedImage
                      : hover && look.hoverImage     ? look.hoverImage
                                                     : look.image;
    if (image) DrawImage(cr, image, r, false);
  }
  if (c.kind() != Kind::Image && c.kind() != Kind::Progress) DrawText(cr, c, r);
  for (Control* child : c.children()) DrawControl(cr, *child);
  cairo_restore(cr);
}

// Returns the deepest match, trying later children first because they are painted over earlier
// ones. The right and bottom edges are outside, so neighbours that share an edge never both match.
// A point outside the parent ends the search there, even if a child reaches further, just as
// drawing clips it.
Control* Hit(Control* c, int x, int y) {
  if (!c->IsVisible()) return nullptr;
  const RECT& r = c->rect();
  if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return nullptr;
  const auto& kids = c->children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (Control* h = Hit(*it, x, y)) return h;
  // A control with a tool tip is found so that its tip can show.
  return c->hitTestable() || !c->toolTip().empty() ? c : nullptr;
}

// True also when both are the same control; a null c gives false.
bool Contains(Control* ancestor, Control* c) {
  for (; c; c = c->parent())
    if (c == ancestor) return true;
  return false;
}

}  // namespace

// Takes over the caller's reference to the root: there is no AddRef here, yet the destructor
// releases it.
Window::Window(HWND host, Control* root, int width, int height) : host_(host), root_(root) {
  root_->SetWindow(this);
  Resize(width, height);
}

Window::~Window() {
  if (host_) {
    HideToolTip();
    KillTimer(host_, kToolTipTimer);
    DetachHost(this);
  }
  // The root may outlive the window through references held elsewhere, so its link back is cut
  // before the release.
  root_->SetWindow(nullptr);
  root_->Release();
}

STDMETHODIMP Window::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != __uuidof(IUnknown) && iid != __uuidof(PelmUI::Ipelm_window)) return E_NOINTERFACE;
  *out = static_cast<PelmUI::Ipelm_window*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) Window::Release() {
  // The count is copied because refs_ is gone once the object is deleted.
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP Window::GetRootControl(PelmUI::Ipelm_control** root) {
  if (!root) return E_POINTER;
  *root = root_;
  root_->AddRef();
  return S_OK;
}

STDMETHODIMP Window::GetControlAtCursor(PelmUI::Ipelm_control** control) {
  if (!control) return E_POINTER;
  *control = Hit(root_, cursor_.x, cursor_.y);
  // With nothing under the pointer, the caller gets S_FALSE and a null control, which is a success
  // code and so has to be told apart from S_OK.
  if (!*control) return S_FALSE;
  (*control)->AddRef();
  return S_OK;
}

void Window::Resize(int width, int height) {
  // The root starts at 0,0, so the rectangles in the tree can be compared directly with pointer
  // positions in the host's client area.
  root_->Place(RECT{0, 0, width, height});
  Invalidate(RECT{0, 0, width, height});
}

void Window::Draw(cairo_t* cr) { DrawControl(cr, *root_); }

Control* Window::HitTest(int x, int y) { return Hit(root_, x, y); }

void Window::MouseMove(int x, int y) {
  cursor_ = POINT{x, y};
  Control* now = Hit(root_, x, y);
  // Movement within one control ends here, so it neither restarts the tip delay nor hides a tip
  // already showing.
  if (now == hover_) return;
  Control* old = hover_;
  hover_ = now;
  HideToolTip();
  if (host_) {
    KillTimer(host_, kToolTipTimer);
    // The timer is started only if the control or one of its containers has a tip to show; TipDue
    // climbs the same chain.
    for (Control* c = now; c; c = c->parent())
      if (!c->toolTip().empty()) {
        SetTimer(host_, kToolTipTimer, kToolTipDelay, nullptr);
        break;
      }
  }
  // Hover covers the control under the pointer and its containers.
  for (Control* c = old; c; c = c->parent())
    if (!Contains(c, now)) c->SetHover(false);
  // Going from tab A to tab B in one strip, A loses its hover and B gains it, while the strip
  // contains both and is left alone.
  for (Control* c = now; c; c = c->parent())
    if (!(c->state() & PelmUI::kStateHover)) c->SetHover(true);
}

void Window::MouseLeave() {
  // This point lies outside the root, so a later search at the stored position finds nothing.
  cursor_ = POINT{-1, -1};
  HideToolTip();
  if (host_) KillTimer(host_, kToolTipTimer);
  Control* old = hover_;
  hover_ = nullptr;
  // Leaving also gives up a press, so letting the button go after coming back is no click.
  pressed_ = nullptr;
  for (Control* c = old; c; c = c->parent()) c->SetHover(false);
}

void Window::ButtonDown(int x, int y) {
  MouseMove(x, y);
  HideToolTip();
  // Cancels a tip still waiting. MouseMove starts the timer again only when the hovered control
  // changes, so the tip stays away while the pointer rests on the control pressed.
  if (host_) KillTimer(host_, kToolTipTimer);
  pressed_ = Hit(root_, x, y);
}

void Window::ButtonUp(int x, int y) {
  MouseMove(x, y);
  Control* pressed = pressed_;
  // Cleared before any handler runs, so that each press gives at most one click.
  pressed_ = nullptr;
  if (!pressed || Hit(root_, x, y) != pressed) return;
  // The click goes up from the control clicked to every container that
  // listens (a tab strip hears the clicks of its tabs).
  AddRef();
  // Click handlers may remove controls or release the window. The chain is therefore collected
  // before the first one is called, with a reference on each control, and the window holds one on
  // itself until the end.
  std::vector<Control*> chain;
  for (Control* c = pressed; c; c = c->parent()) {
    c->AddRef();
    chain.push_back(c);
  }
  for (Control* c : chain) c->FireClick(pressed);
  for (Control* c : chain) c->Release();
  // This may delete the window, so no member may be touched after it.
  Release();
}

void Window::HostGone() {
  HideToolTip();
  // From here on the timer, repaint and detach calls are skipped, in the destructor too.
  host_ = nullptr;
}

void Window::TipDue() {
  // A timer set with SetTimer keeps firing until it is killed, and the tip should come up once.
  if (host_) KillTimer(host_, kToolTipTimer);
  // Searches afresh at the last pointer position instead of using hover_, then climbs to the
  // nearest control with a tip, so a container's tip serves the children that have none.
  for (Control* c = Hit(root_, cursor_.x, cursor_.y); c; c = c->parent()) {
    if (c->toolTip().empty()) continue;
    // 20 scaled pixels below the pointer, then turned from client into screen coordinates, which
    // ShowToolTip expects.
    POINT at{cursor_.x, cursor_.y + Scale(20)};
    if (host_) ClientToScreen(host_, &at);
    ShowToolTip(c->toolTip(), at);
    return;
  }
}

// Covers the control and everything inside it. It has to be called while the control still has its
// parent, since hover moves there; a press is dropped, so the coming ButtonUp fires nothing.
void Window::Forget(Control* control) {
  // The pointer is still over what holds the control.
  if (Contains(control, hover_)) hover_ = control->parent();
  if (Contains(control, pressed_)) pressed_ = nullptr;
}

void Window::Invalidate(const RECT& rect) {
  // FALSE leaves the old background unerased until the repaint.
  if (host_) InvalidateRect(host_, &rect, FALSE);
}

// The nearest cursor wins, from the control hit up through its containers; null means that none of
// them sets one.
LPCWSTR Window::CursorAt(int x, int y) {
  for (Control* c = Hit(root_, x, y); c; c = c->parent())
    if (c->look().cursor) return c->look().cursor;
  return nullptr;
}

}  // namespace pelm
