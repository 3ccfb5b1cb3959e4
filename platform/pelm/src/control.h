// Controls: one COM object per control, answering the control interface,
// its kind's interface, the event source and its connection point; and the
// window that holds a tree of them inside a host window.
#pragma once

#include <string>
#include <vector>

#include "pelm.h"
#include "skin.h"

struct _cairo;

namespace pelm {

enum class Kind { Panel, Text, Button, Image, Label, Progress };

// One edge of a control's place: an offset from the parent's near edge, or
// (far) from its far edge; unscaled pixels.
struct Edge {
  bool set = false;
  bool far = false;
  int value = 0;
};

class Window;

// Counted base of the library's small objects.
class RefCounted {
 public:
  virtual ~RefCounted() = default;
  ULONG Ref() { return ++refs_; }
  ULONG Unref() {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 private:
  ULONG refs_ = 1;
};

// The look of a control that travels between controls (slots 7 and 8).
struct Look {
  std::string panel, hoverPanel, selectedPanel, font, barPanel;
  int image = 0, hoverImage = 0, selectedImage = 0, backgroundImage = 0;
  DWORD textStyle = 0;
  int indent = 0;  // unscaled pixels kept free left and right of a text
  LPCWSTR cursor = nullptr;
};

class Control final : public PelmUI::Ipelm_control,
                      public PelmUI::Ipelm_text,
                      public PelmUI::Ipelm_button,
                      public PelmUI::Ipelm_image,
                      public PelmUI::Ipelm_path_label,
                      public PelmUI::Ipelm_progress,
                      public PelmUI::Ipelm_event_source,
                      public IDispatch,
                      public IConnectionPointContainer,
                      public IConnectionPoint {
 public:
  explicit Control(Kind kind) : kind_(kind) {}

  // Identity: the control interface is the object's IUnknown.
  IUnknown* Unknown() { return static_cast<PelmUI::Ipelm_control*>(this); }
  static Control* From(IUnknown* object);

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override;

  // Ipelm_control
  STDMETHODIMP PutProperties(IUnknown* properties, DWORD flags) override;
  STDMETHODIMP GetProperties(IUnknown** properties, DWORD flags) override;
  STDMETHODIMP GetRect(RECT* rect) override;
  STDMETHODIMP SetRect(const RECT* rect, BOOL redraw) override;
  STDMETHODIMP ModifyStyle(DWORD add, DWORD remove) override;
  STDMETHODIMP_(BOOL) IsVisible() override { return (style_ & WS_VISIBLE) ? TRUE : FALSE; }
  STDMETHODIMP ModifyState(DWORD add, DWORD remove, BOOL redraw) override;
  STDMETHODIMP GetMarkupNode(PelmUI::Ipelm_markup** node) override;
  STDMETHODIMP_(int) GetIndex() override;
  STDMETHODIMP Redraw(BOOL erase) override;
  STDMETHODIMP GetChild(int index, PelmUI::Ipelm_control** child) override;
  STDMETHODIMP_(int) GetChildCount() override { return static_cast<int>(children_.size()); }
  STDMETHODIMP AppendChild(PelmUI::Ipelm_control* child) override;
  STDMETHODIMP RemoveChild(PelmUI::Ipelm_control* child) override;
  STDMETHODIMP FindChild(WORD id, BOOL deep, PelmUI::Ipelm_control** found) override;
  STDMETHODIMP Relayout() override;
  STDMETHODIMP ReorderChildren(PelmUI::Ipelm_control* a, PelmUI::Ipelm_control* b) override;
  STDMETHODIMP SetPanel(PelmUI::Ipelm_panel* panel) override;
  STDMETHODIMP SetBackgroundImage(int imageId) override;
  // Ipelm_text, Ipelm_button, Ipelm_image, Ipelm_path_label
  STDMETHODIMP ModifyTextStyle(DWORD add, DWORD remove) override;
  STDMETHODIMP SetText(LPCWSTR text) override;
  STDMETHODIMP GetText(BSTR* text) override;
  STDMETHODIMP SetCursor(LPCWSTR cursorId) override;
  STDMETHODIMP SetFont(PelmUI::Ipelm_font* font) override;
  STDMETHODIMP SetImage(int imageId) override;
  STDMETHODIMP SetImageFile(LPCWSTR path) override;
  STDMETHODIMP SetToolTip(LPCWSTR text) override;
  // Ipelm_progress
  STDMETHODIMP SetPos(int position) override;
  STDMETHODIMP_(int) GetPos() override { return position_; }
  // IDispatch: the control as an event's sender; it has no members.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  // IConnectionPointContainer / IConnectionPoint of Ipelm_events
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;
  STDMETHODIMP GetConnectionInterface(IID* iid) override;
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
  STDMETHODIMP Unadvise(DWORD cookie) override;
  STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

  PELM_SLOT_IMPL(3) PELM_SLOT_IMPL(4) PELM_SLOT_IMPL(5) PELM_SLOT_IMPL(6) PELM_SLOT_IMPL(7)
  PELM_SLOT_IMPL(8) PELM_SLOT_IMPL(9) PELM_SLOT_IMPL(10) PELM_SLOT_IMPL(11) PELM_SLOT_IMPL(12)
  PELM_SLOT_IMPL(13) PELM_SLOT_IMPL(14) PELM_SLOT_IMPL(15) PELM_SLOT_IMPL(16) PELM_SLOT_IMPL(17)
  PELM_SLOT_IMPL(18) PELM_SLOT_IMPL(19) PELM_SLOT_IMPL(20) PELM_SLOT_IMPL(21) PELM_SLOT_IMPL(22)
  PELM_SLOT_IMPL(23) PELM_SLOT_IMPL(24) PELM_SLOT_IMPL(25) PELM_SLOT_IMPL(26) PELM_SLOT_IMPL(27)
  PELM_SLOT_IMPL(28) PELM_SLOT_IMPL(29) PELM_SLOT_IMPL(30) PELM_SLOT_IMPL(31) PELM_SLOT_IMPL(32)
  PELM_SLOT_IMPL(33) PELM_SLOT_IMPL(34) PELM_SLOT_IMPL(35) PELM_SLOT_IMPL(36) PELM_SLOT_IMPL(37)
  PELM_SLOT_IMPL(38) PELM_SLOT_IMPL(39) PELM_SLOT_IMPL(40) PELM_SLOT_IMPL(41) PELM_SLOT_IMPL(42)
  PELM_SLOT_IMPL(43) PELM_SLOT_IMPL(44) PELM_SLOT_IMPL(45) PELM_SLOT_IMPL(46) PELM_SLOT_IMPL(47)
  PELM_SLOT_IMPL(48) PELM_SLOT_IMPL(49) PELM_SLOT_IMPL(50) PELM_SLOT_IMPL(51) PELM_SLOT_IMPL(52)
  PELM_SLOT_IMPL(53) PELM_SLOT_IMPL(54) PELM_SLOT_IMPL(55) PELM_SLOT_IMPL(56) PELM_SLOT_IMPL(57)
  PELM_SLOT_IMPL(58) PELM_SLOT_IMPL(59) PELM_SLOT_IMPL(60) PELM_SLOT_IMPL(61) PELM_SLOT_IMPL(62)
  PELM_SLOT_IMPL(63) PELM_SLOT_IMPL(64) PELM_SLOT_IMPL(65) PELM_SLOT_IMPL(66) PELM_SLOT_IMPL(67)
  PELM_SLOT_IMPL(68) PELM_SLOT_IMPL(69) PELM_SLOT_IMPL(70) PELM_SLOT_IMPL(71) PELM_SLOT_IMPL(72)
  PELM_SLOT_IMPL(73)

  // The library's own side.
  Kind kind() const { return kind_; }
  WORD id() const { return id_; }
  Control* parent() const { return parent_; }
  const std::vector<Control*>& children() const { return children_; }
  const RECT& rect() const { return rect_; }
  DWORD state() const { return state_; }
  const Look& look() const { return look_; }
  const std::u16string& text() const { return text_; }
  const std::u16string& toolTip() const { return tooltip_; }
  bool hitTestable() const { return mouse_; }
  int position() const { return position_; }
  bool hasSinks() const;
  void* imageSurface() const { return fileImage_; }
  // SetWindow: the window the tree belongs to (null: none), for this control and below.
  void SetWindow(Window* window);
  Window* window() const { return window_; }
  // Place: the control's rectangle inside its parent's, then its children's.
  void Place(const RECT& parentRect);
  // SetHover: adds or removes the hover bit, firing DISPID 2 when it changes.
  void SetHover(bool hover);
  // FireClick: DISPID 1 with WM_COMMAND and the clicked control's id, the
  // clicked control as the sender, to every sink of this control.
  void FireClick(Control* clicked);
  // Detach: drops every child and sink (the tree is going away).
  void Detach();

  // Filled by the layout reader.
  WORD id_ = 0;
  Edge left_, top_, right_, bottom_;
  int width_ = -1, height_ = -1;
  DWORD style_ = WS_VISIBLE;
  bool mouse_ = true;
  std::u16string text_;
  std::u16string tooltip_;
  std::string markup_;
  Look look_;

 private:
  ~Control();
  void FireState(DWORD newState, DWORD oldState);
  void Invalidate();

  ULONG refs_ = 1;
  Kind kind_;
  Control* parent_ = nullptr;
  std::vector<Control*> children_;  // counted
  Window* window_ = nullptr;
  RECT rect_{};
  bool fixed_ = false;
  RECT fixedOffset_{};  // relative to the parent's rectangle
  DWORD state_ = 0;
  int position_ = 0;
  void* fileImage_ = nullptr;  // cairo surface of SetImageFile
  struct Sink {
    DWORD cookie;
    IDispatch* sink;
  };
  std::vector<Sink> sinks_;
  DWORD nextCookie_ = 1;
};

// ResourceName: the skin's name of a panel or font resource it handed out
// ("" for an object of somebody else).
std::string ResourceName(IUnknown* resource);

// ReadMarkup: a control tree from layout markup (an element); null with the
// reason when it is malformed. The caller owns the reference.
Control* ReadMarkup(const std::string& markup, std::string* error);

// The host window's timer that shows a tool tip once the pointer rests.
constexpr UINT_PTR kToolTipTimer = 0x7E11;
constexpr UINT kToolTipDelay = 600;

// Window: the control tree built inside a host window.
class Window final : public PelmUI::Ipelm_window {
 public:
  Window(HWND host, Control* root, int width, int height);

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetRootControl(PelmUI::Ipelm_control** root) override;
  STDMETHODIMP GetControlAtCursor(PelmUI::Ipelm_control** control) override;
  PELM_SLOT_IMPL(3) PELM_SLOT_IMPL(4) PELM_SLOT_IMPL(5) PELM_SLOT_IMPL(6) PELM_SLOT_IMPL(7)
  PELM_SLOT_IMPL(8) PELM_SLOT_IMPL(9) PELM_SLOT_IMPL(11) PELM_SLOT_IMPL(12) PELM_SLOT_IMPL(13)
  PELM_SLOT_IMPL(14) PELM_SLOT_IMPL(15) PELM_SLOT_IMPL(16) PELM_SLOT_IMPL(17)

  HWND host() const { return host_; }
  Control* root() const { return root_; }
  // Resize: the root fills a client area of that size.
  void Resize(int width, int height);
  // Draw: the whole tree onto a cairo context in client coordinates.
  void Draw(_cairo* cr);
  // HitTest: the deepest visible, hit-testable control at the client point.
  Control* HitTest(int x, int y);
  // Input from the host window.
  void MouseMove(int x, int y);
  void MouseLeave();
  void ButtonDown(int x, int y);
  void ButtonUp(int x, int y);
  // HostGone: the host window was destroyed.
  void HostGone();
  // Forget: a control left the tree.
  void Forget(Control* control);
  // Invalidate: asks the host to paint the rectangle again.
  void Invalidate(const RECT& rect);
  LPCWSTR CursorAt(int x, int y);
  // TipDue: the pointer rested long enough; shows the tool tip of what is under it.
  void TipDue();

 private:
  ~Window();
  ULONG refs_ = 1;
  HWND host_;
  Control* root_;
  POINT cursor_{-1, -1};
  Control* hover_ = nullptr;
  Control* pressed_ = nullptr;
};

// GetClassObject: the class factories behind "DllGetClassObject".
HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out);

// AttachHost / DetachHost: the library handles the host window's painting
// and mouse input for the window (host.cpp).
void AttachHost(Window* window);
void DetachHost(Window* window);

}  // namespace pelm
