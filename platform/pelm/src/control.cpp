/*
 * Builds a tree of controls from layout markup, places it, and reports its changes to a window and
 * to event sinks. ReadMarkup parses the text and Read creates one Control per element, joining
 * each to its parent with AppendChild; Place then works rectangles out from the top down. A parent
 * holds a counted reference to each child, while the links back to parent and window are plain
 * pointers that must be cleared when a control leaves the tree. Setters change the stored look or
 * state and then invalidate the control's rectangle, and FireState and FireClick call the sinks
 * registered through Advise.
 */
#include "control.h"

#include <cairo.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstring>

namespace pelm {
namespace {

// Advise refuses a further sink once a control has this many.
constexpr size_t kMaxSinks = 64;
// Bounds the recursion of Read. The root is depth 0, so depth 64 still passes and 65 is refused.
constexpr int kMaxDepth = 64;

// The look of slots 7 and 8.
class Properties final : public PelmUI::Ipelm_properties, public RefCounted {
 public:
  // Holds a copy of the look, so later changes to the source control do not reach it.
  explicit Properties(const Look& look) : look(look) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != __uuidof(IUnknown) && iid != __uuidof(PelmUI::Ipelm_properties)) return E_NOINTERFACE;
    *out = static_cast<PelmUI::Ipelm_properties*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return Ref(); }
  STDMETHODIMP_(ULONG) Release() override { return Unref(); }
  Look look;
};

class Markup final : public PelmUI::Ipelm_markup, public RefCounted {
 public:
  explicit Markup(std::string text) : text_(std::move(text)) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != __uuidof(IUnknown) && iid != __uuidof(PelmUI::Ipelm_markup)) return E_NOINTERFACE;
    *out = static_cast<PelmUI::Ipelm_markup*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return Ref(); }
  STDMETHODIMP_(ULONG) Release() override { return Unref(); }
  // Converts the stored text to UTF-16 on each call and hands the caller a new BSTR to free.
  STDMETHODIMP GetText(BSTR* text) override {
    if (!text) return E_POINTER;
    *text = SysAllocString(Utf16(text_).c_str());
    return *text ? S_OK : E_OUTOFMEMORY;
  }
  PELM_SLOT_IMPL(3) PELM_SLOT_IMPL(4) PELM_SLOT_IMPL(5) PELM_SLOT_IMPL(6) PELM_SLOT_IMPL(7)
  PELM_SLOT_IMPL(8) PELM_SLOT_IMPL(9) PELM_SLOT_IMPL(10) PELM_SLOT_IMPL(11) PELM_SLOT_IMPL(12)
  PELM_SLOT_IMPL(13) PELM_SLOT_IMPL(14) PELM_SLOT_IMPL(15) PELM_SLOT_IMPL(16) PELM_SLOT_IMPL(17)
  PELM_SLOT_IMPL(18)

 private:
  std::string text_;
};

}  // namespace

Control* Control::From(IUnknown* object) {
  if (!object) return nullptr;
  // Only our own controls answer this identity with themselves.
  PelmUI::Ipelm_event_source* source = nullptr;
  if (FAILED(object->QueryInterface(__uuidof(PelmUI::Ipelm_event_source), reinterpret_cast<void**>(&source))) ||
      !source)
    return nullptr;
  // The cast is valid only because no other class answers this interface id; a second implementer
  // would break it.
  Control* c = static_cast<Control*>(source);
  // Gives back the reference QueryInterface took. The result is borrowed and lives only as long as
  // the caller's own reference to the object.
  c->Release();
  return c;
}

Control::~Control() {
  Detach();
  if (fileImage_) cairo_surface_destroy(static_cast<cairo_surface_t*>(fileImage_));
}

// Lets go of sinks and children. A child that someone else still references lives on as a root
// without parent or window; otherwise its Release destroys it and its own subtree in turn. Both
// lists end empty, so a second call does nothing.
void Control::Detach() {
  for (Sink& s : sinks_) s.sink->Release();
  sinks_.clear();
  for (Control* c : children_) {
    c->parent_ = nullptr;
    c->SetWindow(nullptr);
    c->Release();
  }
  children_.clear();
}

STDMETHODIMP_(ULONG) Control::Release() {
  // The count is kept in a local because refs_ is gone once the object is deleted.
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

// One class implements the interfaces of all kinds, and kind_ decides which of them a control
// admits to; a label answers as a text as well. IUnknown goes through the same base each time,
// since COM compares objects by that pointer.
STDMETHODIMP Control::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == __uuidof(IUnknown) || iid == __uuidof(PelmUI::Ipelm_control))
    *out = static_cast<PelmUI::Ipelm_control*>(this);
  else if (iid == __uuidof(PelmUI::Ipelm_event_source))
    *out = static_cast<PelmUI::Ipelm_event_source*>(this);
  else if (iid == __uuidof(IDispatch))
    *out = static_cast<IDispatch*>(this);
  else if (iid == __uuidof(IConnectionPointContainer))
    *out = static_cast<IConnectionPointContainer*>(this);
  else if (iid == __uuidof(PelmUI::Ipelm_text) && (kind_ == Kind::Text || kind_ == Kind::Label))
    *out = static_cast<PelmUI::Ipelm_text*>(this);
  else if (iid == __uuidof(PelmUI::Ipelm_path_label) && kind_ == Kind::Label)
    *out = static_cast<PelmUI::Ipelm_path_label*>(this);
  else if (iid == __uuidof(PelmUI::Ipelm_button) && kind_ == Kind::Button)
    *out = static_cast<PelmUI::Ipelm_button*>(this);
  else if (iid == __uuidof(PelmUI::Ipelm_image) && kind_ == Kind::Image)
    *out = static_cast<PelmUI::Ipelm_image*>(this);
  else if (iid == __uuidof(PelmUI::Ipelm_progress) && kind_ == Kind::Progress)
    *out = static_cast<PelmUI::Ipelm_progress*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

STDMETHODIMP Control::PutProperties(IUnknown* properties, DWORD) {
  if (!properties) return E_POINTER;
  PelmUI::Ipelm_properties* p = nullptr;
  if (FAILED(properties->QueryInterface(__uuidof(PelmUI::Ipelm_properties), reinterpret_cast<void**>(&p))) || !p)
    return E_INVALIDARG;
  // Only Properties answers this id, which is what makes the cast valid. The look covers panels,
  // font, images, text style, indent and cursor; text, state and position stay the target's own.
  look_ = static_cast<Properties*>(p)->look;
  p->Release();
  Invalidate();
  return S_OK;
}

STDMETHODIMP Control::GetProperties(IUnknown** properties, DWORD) {
  if (!properties) return E_POINTER;
  *properties = static_cast<PelmUI::Ipelm_properties*>(new Properties(look_));
  return S_OK;
}

STDMETHODIMP Control::GetRect(RECT* rect) {
  if (!rect) return E_POINTER;
  *rect = rect_;
  return S_OK;
}

STDMETHODIMP Control::SetRect(const RECT* rect, BOOL redraw) {
  if (!rect) return E_POINTER;
  // Invalidated before and after the move, so that both the old and the new place are drawn again.
  if (redraw) Invalidate();
  const RECT parentRect = parent_ ? parent_->rect_ : RECT{0, 0, 0, 0};
  fixed_ = true;
  // All four sides are kept relative to the parent's top left corner, so the control moves with
  // its parent but keeps its size. With the parent at 10,20, a rectangle 30,50,130,90 is stored as
  // 20,30,120,70, and Place adds the corner back.
  fixedOffset_ = RECT{rect->left - parentRect.left, rect->top - parentRect.top,
                      rect->right - parentRect.left, rect->bottom - parentRect.top};
  Place(parentRect);
  if (redraw) Invalidate();
  return S_OK;
}

STDMETHODIMP Control::ModifyStyle(DWORD add, DWORD remove) {
  const DWORD before = style_;
  // Bits are removed before others are added, so a bit named in both ends up set.
  style_ = (style_ & ~remove) | add;
  if (before != style_) {
    if ((before ^ style_) & WS_VISIBLE) {
      // A control that becomes hidden is dropped by the window, just as SetWindow does for one
      // that leaves it.
      if (window_ && !(style_ & WS_VISIBLE)) window_->Forget(this);
      if (parent_) {
        parent_->Invalidate();
      }
    }
    Invalidate();
  }
  return S_OK;
}

STDMETHODIMP Control::ModifyState(DWORD add, DWORD remove, BOOL redraw) {
  const DWORD before = state_;
  state_ = (state_ & ~remove) | add;
  if (before != state_) {
    if (redraw) Invalidate();
    // Sinks hear only of real changes, and after state_ is written, so a handler that asks the
    // control sees the new state.
    FireState(state_, before);
  }
  return S_OK;
}

STDMETHODIMP Control::GetMarkupNode(PelmUI::Ipelm_markup** node) {
  if (!node) return E_POINTER;
  *node = new Markup(markup_);
  return S_OK;
}

STDMETHODIMP_(int) Control::GetIndex() {
  if (!parent_) return -1;
  auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
  return it == parent_->children_.end() ? -1 : static_cast<int>(it - parent_->children_.begin());
}

STDMETHODIMP Control::Redraw(BOOL) {
  Invalidate();
  return S_OK;
}

STDMETHODIMP Control::GetChild(int index, PelmUI::Ipelm_control** child) {
  if (!child) return E_POINTER;
  *child = nullptr;
  if (index < 0 || index >= static_cast<int>(children_.size())) return E_INVALIDARG;
  *child = children_[index];
  (*child)->AddRef();
  return S_OK;
}

STDMETHODIMP Control::AppendChild(PelmUI::Ipelm_control* child) {
  Control* c = Control::From(child);
  if (!c || c->parent_ || c == this) return E_INVALIDARG;
  // Refuses an ancestor as a child. A cycle would make Place and SetWindow recurse without end.
  for (Control* p = this; p; p = p->parent_)
    if (p == c) return E_INVALIDARG;
  // This reference belongs to the parent and is given back by RemoveChild or Detach; the caller
  // keeps its own.
  c->AddRef();
  c->parent_ = this;
  children_.push_back(c);
  c->SetWindow(window_);
  // While Read is building, the parent has no final rectangle yet, so this result is provisional;
  // placing an ancestor later recomputes the whole subtree.
  c->Place(rect_);
  return S_OK;
}

STDMETHODIMP Control::RemoveChild(PelmUI::Ipelm_control* child) {
  Control* c = Control::From(child);
  auto it = std::find(children_.begin(), children_.end(), c);
  if (!c || it == children_.end()) return E_INVALIDARG;
  Invalidate();
  children_.erase(it);
  c->SetWindow(nullptr);
  c->parent_ = nullptr;
  // Comes last because it may destroy the child. A caller that wants to keep the control must hold
  // its own reference.
  c->Release();
  return S_OK;
}

// Tests the descendants but not the control itself. Within one level the order of the child list
// decides. Controls without an id attribute carry id 0, so a search for 0 finds the first of
// those.
STDMETHODIMP Control::FindChild(WORD id, BOOL deep, PelmUI::Ipelm_control** found) {
  if (!found) return E_POINTER;
  *found = nullptr;
  // Breadth first, so a near control wins over a deep one of the same id.
  std::vector<Control*> level(children_);
  while (!level.empty()) {
    std::vector<Control*> next;
    for (Control* c : level) {
      if (c->id_ == id) {
        c->AddRef();
        *found = c;
        return S_OK;
      }
      // Without deep the next level stays empty and the loop ends after the direct children.
      if (deep) next.insert(next.end(), c->children_.begin(), c->children_.end());
    }
    level.swap(next);
  }
  return S_FALSE;
}

// Keeps this control's own rectangle and works out only those below it, so a change to its own
// place has to come from its parent or SetRect.
STDMETHODIMP Control::Relayout() {
  for (Control* c : children_) c->Place(rect_);
  Invalidate();
  return S_OK;
}

STDMETHODIMP Control::ReorderChildren(PelmUI::Ipelm_control* a, PelmUI::Ipelm_control* b) {
  // A null or foreign object becomes a null pointer, which is not in the list, and so is refused
  // below.
  auto ia = std::find(children_.begin(), children_.end(), Control::From(a));
  auto ib = std::find(children_.begin(), children_.end(), Control::From(b));
  if (ia == children_.end() || ib == children_.end()) return E_INVALIDARG;
  // Only the order changes, which GetIndex, GetChild and FindChild follow; rectangles depend on
  // the parent alone and stay as they are.
  std::iter_swap(ia, ib);
  Invalidate();
  return S_OK;
}

STDMETHODIMP Control::SetPanel(PelmUI::Ipelm_panel* panel) {
  // The look stores the resource's name and not the object, so no reference is held; an empty name
  // stands for no panel.
  look_.panel = panel ? ResourceName(panel) : std::string();
  Invalidate();
  return S_OK;
}

STDMETHODIMP Control::SetBackgroundImage(int imageId) {
  look_.backgroundImage = imageId;
  Invalidate();
  return S_OK;
}

STDMETHODIMP Control::ModifyTextStyle(DWORD add, DWORD remove) {
  look_.textStyle = (look_.textStyle & ~remove) | add;
  Invalidate();
  return S_OK;
}

STDMETHODIMP Control::SetText(LPCWSTR text) {
  text_ = text ? text : u"";
  Invalidate();
  return S_OK;
}

STDMETHODIMP Control::GetText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = SysAllocString(text_.c_str());
  return *text ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP Control::SetCursor(LPCWSTR cursorId) {
  // Kept as the bare pointer value, so it has to be a system cursor id and not a string that may
  // go away. No redraw follows, as the drawing does not change.
  look_.cursor = cursorId;
  return S_OK;
}

STDMETHODIMP Control::SetFont(PelmUI::Ipelm_font* font) {
  look_.font = font ? ResourceName(font) : std::string();
  Invalidate();
  return S_OK;
}

STDMETHODIMP Control::SetImage(int imageId) {
  look_.image = imageId;
  Invalidate();
  return S_OK;
}

STDMETHODIMP Control::SetImageFile(LPCWSTR path) {
  const std::string p = PathFromWide(path);
  // Cairo returns a surface even on failure, with the error in its status, so that one has to be
  // destroyed too.
  cairo_surface_t* s = cairo_image_surface_create_from_png(p.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return E_FAIL;
  }
  // The old picture is freed only after the new one has loaded, so a bad file leaves the present
  // one in place.
  if (fileImage_) cairo_surface_destroy(static_cast<cairo_surface_t*>(fileImage_));
  fileImage_ = s;
  Invalidate();
  return S_OK;
}

STDMETHODIMP Control::SetToolTip(LPCWSTR text) {
  tooltip_ = text ? text : u"";
  return S_OK;
}

STDMETHODIMP Control::SetPos(int position) {
  // Limits the position to the bar's range: -5 becomes 0 and 130 becomes 100.
  position_ = position < 0 ? 0 : position > 100 ? 100 : position;
  Invalidate();
  return S_OK;
}

STDMETHODIMP Control::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP Control::EnumConnectionPoints(IEnumConnectionPoints**) { return E_NOTIMPL; }

// The control is its own connection point, and only for Ipelm_events. The reference handed out
// therefore counts on the control and keeps it alive.
STDMETHODIMP Control::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (iid != __uuidof(PelmUI::Ipelm_events)) return CONNECT_E_NOCONNECTION;
  *point = static_cast<IConnectionPoint*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP Control::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = __uuidof(PelmUI::Ipelm_events);
  return S_OK;
}

STDMETHODIMP Control::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  *container = static_cast<IConnectionPointContainer*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP Control::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  if (sinks_.size() >= kMaxSinks) return CONNECT_E_ADVISELIMIT;
  IDispatch* d = nullptr;
  // The sink is asked for Ipelm_events but held as IDispatch, which works because that interface
  // adds no methods. The reference obtained is kept until Unadvise or Detach.
  if (FAILED(sink->QueryInterface(__uuidof(PelmUI::Ipelm_events), reinterpret_cast<void**>(&d))) || !d)
    return CONNECT_E_CANNOTCONNECT;
  *cookie = nextCookie_++;
  sinks_.push_back(Sink{*cookie, d});
  return S_OK;
}

STDMETHODIMP Control::Unadvise(DWORD cookie) {
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
    if (it->cookie != cookie) continue;
    IDispatch* d = it->sink;
    // The entry is removed before the release, since that may run the sink's destructor and with
    // it calls back into this control.
    sinks_.erase(it);
    d->Release();
    return S_OK;
  }
  return CONNECT_E_NOCONNECTION;
}

STDMETHODIMP Control::EnumConnections(IEnumConnections**) { return E_NOTIMPL; }

bool Control::hasSinks() const { return !sinks_.empty(); }

void Control::SetWindow(Window* window) {
  // The old window must drop its link to the control before the pointer changes. The recursion
  // keeps the whole subtree on one window.
  if (window_ && window_ != window) window_->Forget(this);
  window_ = window;
  for (Control* c : children_) c->SetWindow(window);
}

namespace {
// Works out one axis of a control inside the parent's span lo to hi, following the cases of the
// layout language. Take a parent from 100 to 300 with unscaled lengths: l=10 with w=50 gives 110
// to 160, and w=50 alone gives 175 to 225.
void Resolve(const Edge& nearEdge, const Edge& farEdge, int size, int lo, int hi, LONG* a, LONG* b) {
  const int span = hi - lo;
  auto at = [&](const Edge& e) { return e.far ? hi - Scale(e.value) : lo + Scale(e.value); };
  // A negative size means none was given; -1 carries that on without scaling it.
  const int s = size >= 0 ? Scale(size) : -1;
  // With both edges set the size is ignored.
  if (nearEdge.set && farEdge.set) {
    *a = at(nearEdge);
    *b = at(farEdge);
  } else if (nearEdge.set) {
    *a = at(nearEdge);
    *b = s >= 0 ? *a + s : hi;
  } else if (farEdge.set) {
    *b = at(farEdge);
    *a = s >= 0 ? *b - s : lo;
  } else if (s >= 0) {
    *a = lo + (span - s) / 2;
    *b = *a + s;
  } else {
    *a = lo;
    *b = hi;
  }
  // Edges that cross give an empty span instead of a negative one: 250 and 200 become 250 and 250.
  if (*b < *a) *b = *a;
}
}  // namespace

void Control::Place(const RECT& p) {
  // Once SetRect has been used, the edges and sizes from the markup no longer count.
  if (fixed_) {
    rect_ = RECT{p.left + fixedOffset_.left, p.top + fixedOffset_.top, p.left + fixedOffset_.right,
                 p.top + fixedOffset_.bottom};
  } else {
    Resolve(left_, right_, width_, p.left, p.right, &rect_.left, &rect_.right);
    Resolve(top_, bottom_, height_, p.top, p.bottom, &rect_.top, &rect_.bottom);
  }
  // Children are placed from the rectangle just computed, so this has to come after it.
  for (Control* c : children_) c->Place(rect_);
}

void Control::Invalidate() {
  // Without a window this does nothing, so setters work on a control that is not yet part of one.
  if (window_) window_->Invalidate(rect_);
}

void Control::FireState(DWORD newState, DWORD oldState) {
  if (sinks_.empty()) return;
  // A handler may drop the last outside reference to this control, so one is held until the loop
  // is done.
  AddRef();
  // Handlers may advise or unadvise during the call, which would upset a loop over sinks_ itself.
  // The copy holds its own references, so a sink removed midway is still called this once.
  std::vector<Sink> sinks = sinks_;
  for (Sink& s : sinks) s.sink->AddRef();
  for (Sink& s : sinks) {
    VARIANTARG args[3];
    for (VARIANTARG& a : args) VariantInit(&a);
    // Automation passes arguments last to first: args[2] is the new state, args[1] the old one and
    // args[0] the sender.
    args[2].vt = VT_UI4;
    args[2].ulVal = newState;
    args[1].vt = VT_UI4;
    args[1].ulVal = oldState;
    args[0].vt = VT_DISPATCH;
    // Lent for the length of the call, with no reference added and none cleared afterwards; a
    // handler that keeps the sender must count it.
    args[0].pdispVal = static_cast<IDispatch*>(this);
    DISPPARAMS params{args, nullptr, 3, 0};
    s.sink->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  }
  for (Sink& s : sinks) s.sink->Release();
  // May delete this control, so nothing may touch a member after it.
  Release();
}

// Tells this control's own sinks about a click on clicked, which may be another control. Only this
// one is held during the calls, so the caller must keep clicked alive. Sinks are copied and
// counted as in FireState.
void Control::FireClick(Control* clicked) {
  if (sinks_.empty()) return;
  AddRef();
  std::vector<Sink> sinks = sinks_;
  for (Sink& s : sinks) s.sink->AddRef();
  for (Sink& s : sinks) {
    VARIANTARG args[4];
    for (VARIANTARG& a : args) VariantInit(&a);
    args[3].vt = VT_UI4;
    args[3].ulVal = WM_COMMAND;
    args[2].vt = VT_UI4;
    // The id goes in the low word and 0 in the high word, as WM_COMMAND carries a plain button
    // click.
    args[2].ulVal = MAKELONG(clicked->id_, 0);
    args[1].vt = VT_UI4;
    args[1].ulVal = 0;
    args[0].vt = VT_DISPATCH;
    args[0].pdispVal = static_cast<IDispatch*>(clicked);
    DISPPARAMS params{args, nullptr, 4, 0};
    s.sink->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  }
  for (Sink& s : sinks) s.sink->Release();
  Release();
}

void Control::SetHover(bool hover) {
  const DWORD before = state_;
  // Only the hover bit changes: a selected control goes from 8 to 12, and the sinks get 12 and 8.
  state_ = hover ? (state_ | PelmUI::kStateHover) : (state_ & ~PelmUI::kStateHover);
  if (before == state_) return;
  Invalidate();
  FireState(state_, before);
}

// ---- the layout language ---------------------------------------------------------
//
// A layout is <layout width height panel> holding controls: <panel>, <text>,
// <label>, <button>, <image>, <progress>, nested freely, and an optional
// <resources> of <image name file|glyph color width height>. A control's
// place comes from l, t, r, b (an offset from the parent's near edge, or
// with a leading '-' from its far edge) and w, h; with one edge and a size
// the other edge follows, with a size alone it is centred, with nothing it
// fills its parent. Lengths are unscaled pixels. Its look: id, text, font,
// panel, hover-panel, selected-panel, bar-panel, image, hover-image,
// selected-image, background (an image), align (center, right), indent, vcenter,
// single-line, ellipsis (path, end), cursor (hand, text), visible, mouse
// (whether the pointer finds it; texts and labels are passed through by
// default).

namespace {

bool ReadEdge(const tinyxml2::XMLElement* e, const char* name, Edge* edge, std::string* error) {
  const char* v = e->Attribute(name);
  // A missing attribute is no error; the edge stays unset and Resolve derives it.
  if (!v) return true;
  edge->set = true;
  // The sign picks the parent's edge and is not part of the number, so "-0" lies exactly on the
  // far edge, while r="40" is measured from the near one.
  edge->far = v[0] == '-';
  const char* digits = edge->far ? v + 1 : v;
  char* end = nullptr;
  const long n = std::strtol(digits, &end, 10);
  // Refuses an empty number, trailing text such as "12px", a second sign as in "--5", and values
  // over the limit, which include what strtol returns on overflow.
  if (!*digits || *end || n < 0 || n > 100000) {
    *error = std::string("attribute ") + name + "=\"" + v + "\" at line " +
             std::to_string(e->GetLineNum()) + " is not a length";
    return false;
  }
  edge->value = static_cast<int>(n);
  return true;
}

int ImageAttr(const tinyxml2::XMLElement* e, const char* name) {
  const char* v = e->Attribute(name);
  return v ? TheSkin().ImageId(v) : 0;
}

LPCWSTR CursorAttr(const char* v) {
  if (!v) return nullptr;
  // The ids are numbers carried in the pointer, the way Windows passes system cursors, and not
  // addresses of text.
  if (!std::strcmp(v, "hand")) return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32649));
  if (!std::strcmp(v, "text")) return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32513));
  return nullptr;
}

DWORD AlignAttr(const tinyxml2::XMLElement* e) {
  DWORD style = 0;
  const char* align = e->Attribute("align");
  if (align && !std::strcmp(align, "center")) style |= 0x1;
  if (align && !std::strcmp(align, "right")) style |= 0x2;
  // Vertical centring is on unless the markup turns it off. A centred single line gives 0x1 + 0x4
  // + 0x20 = 0x25.
  if (e->BoolAttribute("vcenter", true)) style |= 0x4;
  if (e->BoolAttribute("single-line", false)) style |= 0x20;
  if (const char* ellipsis = e->Attribute("ellipsis")) {
    if (!std::strcmp(ellipsis, "path")) style |= 0x4000;
    if (!std::strcmp(ellipsis, "end")) style |= 0x8000;
  }
  return style;
}

// Turns an element and its descendants into controls and returns the top one with a reference the
// caller must release. On failure it returns null with the reason in error.
Control* Read(const tinyxml2::XMLElement* e, int depth, std::string* error) {
  if (depth > kMaxDepth) {
    *error = "controls nest too deeply";
    return nullptr;
  }
  const std::string tag = e->Name();
  Kind kind;
  if (tag == "panel" || tag == "layout")
    kind = Kind::Panel;
  else if (tag == "text")
    kind = Kind::Text;
  else if (tag == "button")
    kind = Kind::Button;
  else if (tag == "image")
    kind = Kind::Image;
  else if (tag == "label")
    kind = Kind::Label;
  else if (tag == "progress")
    kind = Kind::Progress;
  else {
    *error = "unknown control <" + tag + "> at line " + std::to_string(e->GetLineNum());
    return nullptr;
  }
  Control* c = new Control(kind);
  const unsigned id = e->UnsignedAttribute("id", 0);
  c->id_ = static_cast<WORD>(id);
  // The range is checked on the unsigned value, because the cast to WORD would quietly turn 70000
  // into 4464.
  bool ok = id <= 0xFFFF && ReadEdge(e, "l", &c->left_, error) && ReadEdge(e, "t", &c->top_, error) &&
            ReadEdge(e, "r", &c->right_, error) && ReadEdge(e, "b", &c->bottom_, error);
  if (ok && tag != "layout") {
    // A missing size becomes -1, which Resolve takes as none given.
    c->width_ = e->IntAttribute("w", -1);
    c->height_ = e->IntAttribute("h", -1);
  }
  if (!ok) {
    // ReadEdge writes its own message, so an empty error means that the id was refused.
    if (error->empty()) *error = "id out of range at line " + std::to_string(e->GetLineNum());
    c->Release();
    return nullptr;
  }
  if (e->Attribute("visible") && !e->BoolAttribute("visible", true)) c->style_ &= ~WS_VISIBLE;
  c->mouse_ = e->BoolAttribute("mouse", kind != Kind::Text && kind != Kind::Label);
  if (const char* t = e->Attribute("text")) c->text_ = Utf16(t);
  if (const char* t = e->Attribute("panel")) c->look_.panel = t;
  if (const char* t = e->Attribute("hover-panel")) c->look_.hoverPanel = t;
  if (const char* t = e->Attribute("selected-panel")) c->look_.selectedPanel = t;
  if (const char* t = e->Attribute("font")) c->look_.font = t;
  if (const char* t = e->Attribute("bar-panel")) c->look_.barPanel = t;
  c->look_.image = ImageAttr(e, "image");
  c->look_.hoverImage = ImageAttr(e, "hover-image");
  c->look_.selectedImage = ImageAttr(e, "selected-image");
  c->look_.backgroundImage = ImageAttr(e, "background");
  c->look_.textStyle = AlignAttr(e);
  // Holds the indent within 0 to 200, so 500 becomes 200.
  c->look_.indent = std::max(0, std::min(e->IntAttribute("indent", 0), 200));
  c->look_.cursor = CursorAttr(e->Attribute("cursor"));
  tinyxml2::XMLPrinter printer(nullptr, true);
  // Prints the element with all its descendants in compact form, so each control keeps the markup
  // of its whole subtree.
  e->Accept(&printer);
  c->markup_ = printer.CStr();
  for (const tinyxml2::XMLElement* k = e->FirstChildElement(); k; k = k->NextSiblingElement()) {
    if (!std::strcmp(k->Name(), "resources")) continue;
    Control* child = Read(k, depth + 1, error);
    if (!child) {
      // Also frees the children read so far, as the destructor releases them through Detach.
      c->Release();
      return nullptr;
    }
    c->AppendChild(child);
    // AppendChild took the parent's reference, so the one from Read is given back and the parent
    // alone owns the child.
    child->Release();
  }
  return c;
}

}  // namespace

// Accepts any control tag as the root, not only a layout. The error string must come in empty,
// since Read uses its emptiness to tell an id error from an edge error. The control returned has
// no parent or window yet.
Control* ReadMarkup(const std::string& markup, std::string* error) {
  tinyxml2::XMLDocument doc;
  if (doc.Parse(markup.c_str(), markup.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement()) {
    *error = std::string("malformed markup: ") + (doc.ErrorStr() ? doc.ErrorStr() : "empty");
    return nullptr;
  }
  return Read(doc.RootElement(), 0, error);
}

}  // namespace pelm
