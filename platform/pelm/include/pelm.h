// The skinned-UI library libpelm64.so: windows drawn from XML layouts and a
// theme. Its objects are COM objects reached through "DllGetClassObject";
// every interface below is laid out so that a method's vtable slot is the
// number noted beside it (slots 0-2 are IUnknown's). Unused slots answer
// E_NOTIMPL.
//
// Exports: "DllGetClassObject", "set_dpi_flag" (int) and "scale" (int to int).
// Objects are used from the UI thread only.
#pragma once

#include "win32.h"

#define PELM_SLOT(n) STDMETHOD(Slot##n)() PURE;
#define PELM_SLOT_IMPL(n) \
  STDMETHODIMP Slot##n() override { return E_NOTIMPL; }

namespace PelmUI {

// Resource kinds of the skin.
enum : int { kResourcePanel = 9, kResourceFont = 11 };
// Control states.
enum : DWORD { kStateHover = 4, kStateSelected = 8 };

// The event interface: controls fire DISPID 1 (message, wParam, lParam,
// sender) for a click (WM_COMMAND, the control id in the low word) and
// DISPID 2 (new state, old state, sender) when their state changes.
struct Ipelm_events : IDispatch {};
// A control's event-source identity (asked for before advising).
struct Ipelm_event_source : IUnknown {};
// A panel resource (background fill and border).
struct Ipelm_panel : IUnknown {};
// A font resource (family, size, colour).
struct Ipelm_font : IUnknown {};
// A control's look, copied from one control to another.
struct Ipelm_properties : IUnknown {};

struct Ipelm_control;

// A control's markup node.
struct Ipelm_markup : IUnknown {
  PELM_SLOT(3) PELM_SLOT(4) PELM_SLOT(5) PELM_SLOT(6) PELM_SLOT(7) PELM_SLOT(8) PELM_SLOT(9)
  PELM_SLOT(10) PELM_SLOT(11) PELM_SLOT(12) PELM_SLOT(13) PELM_SLOT(14) PELM_SLOT(15)
  PELM_SLOT(16) PELM_SLOT(17) PELM_SLOT(18)
  // 19: the node's markup text (a new BSTR for the caller).
  STDMETHOD(GetText)(BSTR* text) PURE;
};

struct Ipelm_control : IUnknown {
  PELM_SLOT(3) PELM_SLOT(4) PELM_SLOT(5) PELM_SLOT(6)
  // 7: applies a look taken with GetProperties (flags 0).
  STDMETHOD(PutProperties)(IUnknown* properties, DWORD flags) PURE;
  // 8: a new object holding the control's look (flags 0); the caller releases it.
  STDMETHOD(GetProperties)(IUnknown** properties, DWORD flags) PURE;
  PELM_SLOT(9) PELM_SLOT(10) PELM_SLOT(11) PELM_SLOT(12) PELM_SLOT(13) PELM_SLOT(14)
  PELM_SLOT(15)
  // 16: the control's rectangle in the host window's client area.
  STDMETHOD(GetRect)(RECT* rect) PURE;
  // 17: places the control (client area of the host); it keeps that place
  // through later relayouts of its parent.
  STDMETHOD(SetRect)(const RECT* rect, BOOL redraw) PURE;
  PELM_SLOT(18) PELM_SLOT(19) PELM_SLOT(20) PELM_SLOT(21) PELM_SLOT(22)
  // 23: adds and removes style bits (WS_VISIBLE shows and hides); redraws.
  STDMETHOD(ModifyStyle)(DWORD add, DWORD remove) PURE;
  // 24: whether the control has WS_VISIBLE.
  STDMETHOD_(BOOL, IsVisible)() PURE;
  PELM_SLOT(25) PELM_SLOT(26) PELM_SLOT(27)
  // 28: adds and removes state bits (8 selected, 4 hover).
  STDMETHOD(ModifyState)(DWORD add, DWORD remove, BOOL redraw) PURE;
  PELM_SLOT(29) PELM_SLOT(30) PELM_SLOT(31) PELM_SLOT(32) PELM_SLOT(33) PELM_SLOT(34)
  // 35: the control's markup node (counted).
  STDMETHOD(GetMarkupNode)(Ipelm_markup** node) PURE;
  PELM_SLOT(36)
  // 37: the control's index among its parent's children; -1 without a parent.
  STDMETHOD_(int, GetIndex)() PURE;
  PELM_SLOT(38)
  // 39: draws the control again (now when the host is on screen).
  STDMETHOD(Redraw)(BOOL erase) PURE;
  PELM_SLOT(40) PELM_SLOT(41) PELM_SLOT(42) PELM_SLOT(43) PELM_SLOT(44) PELM_SLOT(45)
  PELM_SLOT(46) PELM_SLOT(47) PELM_SLOT(48) PELM_SLOT(49) PELM_SLOT(50) PELM_SLOT(51)
  PELM_SLOT(52) PELM_SLOT(53) PELM_SLOT(54) PELM_SLOT(55) PELM_SLOT(56) PELM_SLOT(57)
  PELM_SLOT(58)
  // 59: the child at index (counted); E_INVALIDARG out of range.
  STDMETHOD(GetChild)(int index, Ipelm_control** child) PURE;
  // 60: the number of children.
  STDMETHOD_(int, GetChildCount)() PURE;
  // 61: appends a control that has no parent as the last child.
  STDMETHOD(AppendChild)(Ipelm_control* child) PURE;
  // 62: removes a child (it loses its parent).
  STDMETHOD(RemoveChild)(Ipelm_control* child) PURE;
  PELM_SLOT(63) PELM_SLOT(64) PELM_SLOT(65)
  // 66: the first control with the id among the children (and their
  // children when deep), counted; S_FALSE and null when there is none.
  STDMETHOD(FindChild)(WORD id, BOOL deep, Ipelm_control** found) PURE;
  PELM_SLOT(67)
  // 68: places the children again from their layout.
  STDMETHOD(Relayout)() PURE;
  // 69: swaps the places of two children in the child list.
  STDMETHOD(ReorderChildren)(Ipelm_control* a, Ipelm_control* b) PURE;
  PELM_SLOT(70)
  // 71: the control's background panel (null: none).
  STDMETHOD(SetPanel)(Ipelm_panel* panel) PURE;
  PELM_SLOT(72) PELM_SLOT(73)
  // 74: the control's background image (an image id; 0 none).
  STDMETHOD(SetBackgroundImage)(int imageId) PURE;
};

// A text control.
struct Ipelm_text : IUnknown {
  PELM_SLOT(3) PELM_SLOT(4) PELM_SLOT(5) PELM_SLOT(6) PELM_SLOT(7) PELM_SLOT(8) PELM_SLOT(9)
  PELM_SLOT(10) PELM_SLOT(11) PELM_SLOT(12) PELM_SLOT(13) PELM_SLOT(14) PELM_SLOT(15)
  PELM_SLOT(16) PELM_SLOT(17) PELM_SLOT(18) PELM_SLOT(19) PELM_SLOT(20) PELM_SLOT(21)
  PELM_SLOT(22) PELM_SLOT(23) PELM_SLOT(24) PELM_SLOT(25)
  // 26: adds and removes text-style bits (DT_ values: 0x1 centre, 0x2 right,
  // 0x4 vertical centre, 0x20 single line, 0x4000 path and 0x8000 end ellipsis).
  STDMETHOD(ModifyTextStyle)(DWORD add, DWORD remove) PURE;
  PELM_SLOT(27) PELM_SLOT(28) PELM_SLOT(29) PELM_SLOT(30) PELM_SLOT(31) PELM_SLOT(32)
  PELM_SLOT(33) PELM_SLOT(34) PELM_SLOT(35) PELM_SLOT(36) PELM_SLOT(37) PELM_SLOT(38)
  PELM_SLOT(39) PELM_SLOT(40) PELM_SLOT(41) PELM_SLOT(42) PELM_SLOT(43) PELM_SLOT(44)
  PELM_SLOT(45) PELM_SLOT(46) PELM_SLOT(47) PELM_SLOT(48) PELM_SLOT(49) PELM_SLOT(50)
  PELM_SLOT(51) PELM_SLOT(52) PELM_SLOT(53) PELM_SLOT(54) PELM_SLOT(55) PELM_SLOT(56)
  PELM_SLOT(57)
  // 58: the text shown.
  STDMETHOD(SetText)(LPCWSTR text) PURE;
  // 59: the text shown (a new BSTR).
  STDMETHOD(GetText)(BSTR* text) PURE;
  PELM_SLOT(60) PELM_SLOT(61) PELM_SLOT(62) PELM_SLOT(63) PELM_SLOT(64) PELM_SLOT(65)
  PELM_SLOT(66) PELM_SLOT(67)
  // 68: the cursor over the control (a system cursor id such as IDC_HAND).
  STDMETHOD(SetCursor)(LPCWSTR cursorId) PURE;
  PELM_SLOT(69) PELM_SLOT(70) PELM_SLOT(71) PELM_SLOT(72)
  // 73: the font the text is drawn with.
  STDMETHOD(SetFont)(Ipelm_font* font) PURE;
};

// A button.
struct Ipelm_button : IUnknown {
  PELM_SLOT(3) PELM_SLOT(4) PELM_SLOT(5) PELM_SLOT(6) PELM_SLOT(7) PELM_SLOT(8) PELM_SLOT(9)
  PELM_SLOT(10) PELM_SLOT(11) PELM_SLOT(12) PELM_SLOT(13) PELM_SLOT(14) PELM_SLOT(15)
  PELM_SLOT(16) PELM_SLOT(17) PELM_SLOT(18) PELM_SLOT(19) PELM_SLOT(20) PELM_SLOT(21)
  PELM_SLOT(22) PELM_SLOT(23) PELM_SLOT(24) PELM_SLOT(25) PELM_SLOT(26) PELM_SLOT(27)
  PELM_SLOT(28) PELM_SLOT(29) PELM_SLOT(30) PELM_SLOT(31) PELM_SLOT(32) PELM_SLOT(33)
  PELM_SLOT(34) PELM_SLOT(35) PELM_SLOT(36) PELM_SLOT(37) PELM_SLOT(38) PELM_SLOT(39)
  PELM_SLOT(40) PELM_SLOT(41) PELM_SLOT(42) PELM_SLOT(43) PELM_SLOT(44) PELM_SLOT(45)
  PELM_SLOT(46) PELM_SLOT(47) PELM_SLOT(48) PELM_SLOT(49) PELM_SLOT(50) PELM_SLOT(51)
  PELM_SLOT(52) PELM_SLOT(53) PELM_SLOT(54) PELM_SLOT(55) PELM_SLOT(56) PELM_SLOT(57)
  // 58: the caption.
  STDMETHOD(SetText)(LPCWSTR text) PURE;
  PELM_SLOT(59) PELM_SLOT(60) PELM_SLOT(61) PELM_SLOT(62) PELM_SLOT(63) PELM_SLOT(64)
  // 65: the button's image (an image id; 0 none).
  STDMETHOD(SetImage)(int imageId) PURE;
  PELM_SLOT(66) PELM_SLOT(67) PELM_SLOT(68) PELM_SLOT(69) PELM_SLOT(70)
  // 71: the cursor over the button (a system cursor id).
  STDMETHOD(SetCursor)(LPCWSTR cursorId) PURE;
};

// An image control.
struct Ipelm_image : IUnknown {
  PELM_SLOT(3) PELM_SLOT(4) PELM_SLOT(5) PELM_SLOT(6) PELM_SLOT(7) PELM_SLOT(8) PELM_SLOT(9)
  PELM_SLOT(10) PELM_SLOT(11) PELM_SLOT(12) PELM_SLOT(13) PELM_SLOT(14) PELM_SLOT(15)
  PELM_SLOT(16) PELM_SLOT(17) PELM_SLOT(18) PELM_SLOT(19) PELM_SLOT(20) PELM_SLOT(21)
  PELM_SLOT(22) PELM_SLOT(23) PELM_SLOT(24) PELM_SLOT(25) PELM_SLOT(26) PELM_SLOT(27)
  PELM_SLOT(28) PELM_SLOT(29) PELM_SLOT(30) PELM_SLOT(31) PELM_SLOT(32) PELM_SLOT(33)
  PELM_SLOT(34) PELM_SLOT(35) PELM_SLOT(36) PELM_SLOT(37) PELM_SLOT(38) PELM_SLOT(39)
  PELM_SLOT(40) PELM_SLOT(41) PELM_SLOT(42) PELM_SLOT(43) PELM_SLOT(44) PELM_SLOT(45)
  PELM_SLOT(46) PELM_SLOT(47) PELM_SLOT(48) PELM_SLOT(49) PELM_SLOT(50) PELM_SLOT(51)
  PELM_SLOT(52) PELM_SLOT(53) PELM_SLOT(54) PELM_SLOT(55) PELM_SLOT(56) PELM_SLOT(57)
  // 58: shows a PNG file (a path); E_FAIL when it cannot be read.
  STDMETHOD(SetImageFile)(LPCWSTR path) PURE;
  // 59: the cursor over the image (a system cursor id).
  STDMETHOD(SetCursor)(LPCWSTR cursorId) PURE;
  PELM_SLOT(60) PELM_SLOT(61) PELM_SLOT(62) PELM_SLOT(63) PELM_SLOT(64) PELM_SLOT(65)
  // 66: shows an image by id (0 none).
  STDMETHOD(SetImage)(int imageId) PURE;
};

// A one-line label for paths, with a tool tip.
struct Ipelm_path_label : IUnknown {
  PELM_SLOT(3) PELM_SLOT(4) PELM_SLOT(5) PELM_SLOT(6) PELM_SLOT(7) PELM_SLOT(8) PELM_SLOT(9)
  PELM_SLOT(10) PELM_SLOT(11) PELM_SLOT(12)
  // 13: the tool tip text.
  STDMETHOD(SetToolTip)(LPCWSTR text) PURE;
  PELM_SLOT(14) PELM_SLOT(15) PELM_SLOT(16) PELM_SLOT(17) PELM_SLOT(18) PELM_SLOT(19)
  PELM_SLOT(20) PELM_SLOT(21) PELM_SLOT(22) PELM_SLOT(23) PELM_SLOT(24) PELM_SLOT(25)
  // 26: adds and removes text-style bits (as the text control's).
  STDMETHOD(ModifyTextStyle)(DWORD add, DWORD remove) PURE;
  PELM_SLOT(27) PELM_SLOT(28) PELM_SLOT(29) PELM_SLOT(30) PELM_SLOT(31) PELM_SLOT(32)
  PELM_SLOT(33) PELM_SLOT(34) PELM_SLOT(35) PELM_SLOT(36) PELM_SLOT(37) PELM_SLOT(38)
  PELM_SLOT(39) PELM_SLOT(40) PELM_SLOT(41) PELM_SLOT(42) PELM_SLOT(43) PELM_SLOT(44)
  PELM_SLOT(45) PELM_SLOT(46) PELM_SLOT(47) PELM_SLOT(48) PELM_SLOT(49) PELM_SLOT(50)
  PELM_SLOT(51) PELM_SLOT(52) PELM_SLOT(53) PELM_SLOT(54) PELM_SLOT(55) PELM_SLOT(56)
  PELM_SLOT(57) PELM_SLOT(58) PELM_SLOT(59) PELM_SLOT(60) PELM_SLOT(61) PELM_SLOT(62)
  PELM_SLOT(63) PELM_SLOT(64) PELM_SLOT(65) PELM_SLOT(66) PELM_SLOT(67) PELM_SLOT(68)
  PELM_SLOT(69) PELM_SLOT(70)
  // 71: the text shown.
  STDMETHOD(SetText)(LPCWSTR text) PURE;
};

// A progress bar (0 to 100).
struct Ipelm_progress : IUnknown {
  // 3: the position, limited to 0-100; redraws the bar.
  STDMETHOD(SetPos)(int position) PURE;
  // 4: the position.
  STDMETHOD_(int, GetPos)() PURE;
};

// A window the library draws into a host window.
struct Ipelm_window : IUnknown {
  PELM_SLOT(3) PELM_SLOT(4) PELM_SLOT(5) PELM_SLOT(6) PELM_SLOT(7) PELM_SLOT(8) PELM_SLOT(9)
  // 10: the root control (counted).
  STDMETHOD(GetRootControl)(Ipelm_control** root) PURE;
  PELM_SLOT(11) PELM_SLOT(12) PELM_SLOT(13) PELM_SLOT(14) PELM_SLOT(15) PELM_SLOT(16)
  PELM_SLOT(17)
  // 18: the deepest visible control under the cursor (counted); S_FALSE and null when none.
  STDMETHOD(GetControlAtCursor)(Ipelm_control** control) PURE;
};

// The skin: the theme's resources by kind and name.
struct Ipelm_skin : IUnknown {
  // 3: the resource of kind and name (counted); S_FALSE and null when there is none.
  STDMETHOD(FindResource)(int kind, LPCWSTR name, IUnknown** resource) PURE;
  PELM_SLOT(4) PELM_SLOT(5)
  // 6: the theme file the skin follows (applied when loaded).
  STDMETHOD(SetThemePath)(LPCWSTR path) PURE;
  // 7: the resource, made from its name when the theme has none, asked for iid.
  STDMETHOD(FindOrCreateResource)(REFIID iid, int kind, LPCWSTR name, void** resource) PURE;
};

// The skin's theme loader.
struct Ipelm_theme_loader : IUnknown {
  // 3: loads a theme file over the package; E_FAIL when missing or malformed.
  STDMETHOD(LoadTheme)(LPCWSTR path) PURE;
  // 4: loads a resource package; E_FAIL when missing or malformed.
  STDMETHOD(LoadPackage)(LPCWSTR path) PURE;
};

// The scope table: resource sets in force while markup is turned into controls.
struct Ipelm_scopes : IUnknown {
  PELM_SLOT(3) PELM_SLOT(4) PELM_SLOT(5) PELM_SLOT(6) PELM_SLOT(7) PELM_SLOT(8) PELM_SLOT(9)
  PELM_SLOT(10) PELM_SLOT(11) PELM_SLOT(12)
  // 13: sets entry index (0-7) to the object (counted).
  STDMETHOD(SetScope)(int index, IUnknown* object) PURE;
  // 14: empties the entry.
  STDMETHOD(ClearScope)(int index) PURE;
  // 15: the entry's object (counted); S_FALSE and null when empty.
  STDMETHOD(GetScope)(int index, IUnknown** object) PURE;
};

// The application object.
struct Ipelm_app : IUnknown {
  // 3: a new control from markup text (class CLSID_pelm_control), asked for iid.
  STDMETHOD(CreateControl)(REFCLSID clsid, REFIID iid, LPCWSTR markup, void** control) PURE;
  PELM_SLOT(4)
  // 5: the scope table (counted).
  STDMETHOD(GetScopes)(Ipelm_scopes** scopes) PURE;
  // 6: the skin (counted).
  STDMETHOD(GetSkin)(Ipelm_skin** skin) PURE;
};

// The window builder.
struct Ipelm_builder : IUnknown {
  PELM_SLOT(3) PELM_SLOT(4) PELM_SLOT(5) PELM_SLOT(6)
  // 7: builds the layout file's window inside the host window (a 32-bit
  // handle), which it then draws and whose mouse input it handles; E_FAIL
  // when the layout is missing or malformed.
  STDMETHOD(Build)(LPCWSTR layoutPath, DWORD hostWindow, DWORD reserved, Ipelm_window** window) PURE;
};

// A layout's resource set: the images it names.
struct Ipelm_resources : IUnknown {
  PELM_SLOT(3) PELM_SLOT(4) PELM_SLOT(5) PELM_SLOT(6) PELM_SLOT(7) PELM_SLOT(8) PELM_SLOT(9)
  PELM_SLOT(10) PELM_SLOT(11)
  // 12: reads the layout's resources; E_FAIL when missing or malformed.
  STDMETHOD(Load)(DWORD reserved, LPCWSTR layoutPath) PURE;
  PELM_SLOT(13) PELM_SLOT(14) PELM_SLOT(15) PELM_SLOT(16) PELM_SLOT(17)
  // 18: the id of the named image (the layout's or the theme's); 0 when unknown.
  STDMETHOD_(int, GetImageId)(LPCWSTR name) PURE;
};

}  // namespace PelmUI

DECLARE_UUIDOF(PelmUI::Ipelm_events, "186A8A2B-8AA1-4243-A4EC-D6081C0BFC67")
DECLARE_UUIDOF(PelmUI::Ipelm_event_source, "75090732-B6F7-4B59-A4E7-F2C973362E27")
DECLARE_UUIDOF(PelmUI::Ipelm_panel, "86C815CF-AAD2-43E8-9530-4201E32A6027")
DECLARE_UUIDOF(PelmUI::Ipelm_font, "2F8CB637-6AAB-4AA5-9674-27993014C853")
DECLARE_UUIDOF(PelmUI::Ipelm_control, "ED5A6252-F449-45E9-825E-C27E98A26359")
DECLARE_UUIDOF(PelmUI::Ipelm_text, "A61FD988-B1D0-4327-870A-75BC4FE9D793")
DECLARE_UUIDOF(PelmUI::Ipelm_button, "7E5A87F0-CA8F-4732-A2F1-0E9903A6570F")
DECLARE_UUIDOF(PelmUI::Ipelm_image, "EA8C5503-10CF-45DE-8F20-1E0D98EC6A09")
DECLARE_UUIDOF(PelmUI::Ipelm_path_label, "573221BD-E7FD-4D89-B768-9BE58D29AE82")
DECLARE_UUIDOF(PelmUI::Ipelm_progress, "14573334-6831-45C0-8566-6A280C9A0664")
DECLARE_UUIDOF(PelmUI::Ipelm_theme_loader, "6E28C493-DF21-48CA-A750-DE70664AB213")
DECLARE_UUIDOF(PelmUI::Ipelm_app, "3EF72492-42FE-427D-9639-5FDA57070B0F")
DECLARE_UUIDOF(PelmUI::Ipelm_builder, "14F35D78-373D-4321-B075-8053FFEB6976")
DECLARE_UUIDOF(PelmUI::Ipelm_resources, "2687326B-85E5-47C0-8261-59ED94511B7B")
// Ids of our own for the interfaces reached only through slots.
DECLARE_UUIDOF(PelmUI::Ipelm_properties, "5B0E7D3A-61C2-4F0B-9E44-0C1D2A7B3E91")
DECLARE_UUIDOF(PelmUI::Ipelm_markup, "9D4A1C6E-2B7F-4E35-8A10-6F3C5D2E1B04")
DECLARE_UUIDOF(PelmUI::Ipelm_window, "C37B2E90-4D18-4A6C-B5F2-1E8D9A0C7F36")
DECLARE_UUIDOF(PelmUI::Ipelm_skin, "E1F6A2D4-7C3B-4958-86E0-3B2A1D9C5F47")
DECLARE_UUIDOF(PelmUI::Ipelm_scopes, "0A8C4F2E-9B6D-4E17-A3C5-7D1E2F4B6A98")

namespace PelmUI {
// Class ids of the creatable objects.
inline constexpr CLSID CLSID_pelm_app = win32::GuidFromText("58E1F4B8-8BD3-4AA0-BBE8-5E46AC01A0CE");
inline constexpr CLSID CLSID_pelm_builder = win32::GuidFromText("36D87C72-B695-4A0D-94A1-D33C385475CA");
inline constexpr CLSID CLSID_pelm_resources = win32::GuidFromText("27CA8633-8455-457E-918F-EE6723BF6705");
inline constexpr CLSID CLSID_pelm_control = win32::GuidFromText("ACE94411-E3FB-44C8-BD2C-FE3303CCEB3B");
}  // namespace PelmUI
