// CUpdateUI: the state (enabled, checked, text) of a window's commands, kept
// by command id from T's update map and applied to the child windows of the
// containers registered with it.
#pragma once

#include <string>
#include <vector>

#include "atlapp.h"
#include "atlwin.h"

#define UPDUI_ENABLED 0x0000u
#define UPDUI_DISABLED 0x0100u
#define UPDUI_CHECKED 0x0200u
#define UPDUI_CHECKED2 0x0400u
#define UPDUI_RADIO 0x0800u
#define UPDUI_DEFAULT 0x1000u
#define UPDUI_TEXT 0x2000u
#define UPDUI_CLEARDEFAULT 0x4000u

#define UPDUI_MENUPOPUP 0x0001u
#define UPDUI_MENUBAR 0x0002u
#define UPDUI_CHILDWINDOW 0x0004u
#define UPDUI_TOOLBAR 0x0008u
#define UPDUI_STATUSBAR 0x0010u

#ifndef BM_SETCHECK
#define BM_SETCHECK 0x00F1u
#endif

namespace WTL {

// One element of an update map: a command id and where it shows (UPDUI_ kinds).
struct _AtlUpdateUIMap {
  WORD m_nID;
  WORD m_wType;
};

#define BEGIN_UPDATE_UI_MAP(thisClass)                  \
  static const WTL::_AtlUpdateUIMap* GetUpdateUIMap() { \
    static const WTL::_AtlUpdateUIMap theMap[] = {
#define UPDATE_ELEMENT(nID, wType) {static_cast<WORD>(nID), static_cast<WORD>(wType)},
#define END_UPDATE_UI_MAP()    \
  { static_cast<WORD>(-1), 0 } \
  }                            \
  ;                            \
  return theMap;               \
  }

// CUpdateUIBase: the states and the containers. Changes are kept until
// UIUpdateChildWindows applies them (at once when forced).
class CUpdateUIBase {
 public:
  CUpdateUIBase() = default;
  CUpdateUIBase(const CUpdateUIBase&) = delete;
  CUpdateUIBase& operator=(const CUpdateUIBase&) = delete;

  // UIAddChildWindowContainer: a window whose child controls show the
  // UPDUI_CHILDWINDOW elements; FALSE for null or one added already.
  BOOL UIAddChildWindowContainer(HWND container) {
    if (!container) return FALSE;
    for (HWND h : m_containers)
      if (h == container) return FALSE;
    m_containers.push_back(container);
    return TRUE;
  }

  // UIEnable / UISetCheck / UISetRadio / UISetDefault / UISetText / UISetState:
  // change an element's state; FALSE when the map has no element of that id.
  BOOL UIEnable(int id, BOOL enable, BOOL force = FALSE) {
    return Change(id, UPDUI_DISABLED, enable ? 0 : UPDUI_DISABLED, force);
  }
  BOOL UISetCheck(int id, int check, BOOL force = FALSE) {
    const WORD bits = check == 1 ? UPDUI_CHECKED : check == 2 ? UPDUI_CHECKED2 : 0;
    return Change(id, UPDUI_CHECKED | UPDUI_CHECKED2, bits, force);
  }
  BOOL UISetRadio(int id, BOOL radio, BOOL force = FALSE) {
    return Change(id, UPDUI_RADIO, radio ? UPDUI_RADIO : 0, force);
  }
  BOOL UISetDefault(int id, BOOL def, BOOL force = FALSE) {
    return Change(id, UPDUI_DEFAULT, def ? UPDUI_DEFAULT : 0, force);
  }
  BOOL UISetText(int id, LPCWSTR text, BOOL force = FALSE) {
    Element* e = Find(id);
    if (!e) return FALSE;
    e->text = text ? text : u"";
    e->state |= UPDUI_TEXT;
    e->dirty = true;
    if (force) UIUpdateChildWindows(TRUE);
    return TRUE;
  }
  BOOL UISetState(int id, DWORD state) {
    Element* e = Find(id);
    if (!e) return FALSE;
    e->state = static_cast<WORD>(state);
    e->dirty = true;
    return TRUE;
  }
  // UIGetState: the element's state bits, 0 for an unknown id.
  DWORD UIGetState(int id) {
    Element* e = Find(id);
    return e ? e->state : 0;
  }
  // UIGetText: the element's text (null when it has none).
  LPCWSTR UIGetText(int id) {
    Element* e = Find(id);
    return e && (e->state & UPDUI_TEXT) ? e->text.c_str() : nullptr;
  }

  // UIUpdateChildWindows: applies the changed UPDUI_CHILDWINDOW elements (all
  // of them when forced) to the control of that id in every container:
  // enabled state, check state (BM_SETCHECK) and text. TRUE.
  BOOL UIUpdateChildWindows(BOOL force = FALSE) {
    for (Element& e : m_elements) {
      if (!(e.type & UPDUI_CHILDWINDOW) || (!e.dirty && !force)) continue;
      for (HWND container : m_containers) {
        HWND control = ATL::detail::FindChildById(container, e.id);
        if (!control) continue;
        ::EnableWindow(control, (e.state & UPDUI_DISABLED) ? FALSE : TRUE);
        const WPARAM check = (e.state & UPDUI_CHECKED) ? 1 : (e.state & UPDUI_CHECKED2) ? 2 : 0;
        ::SendMessageW(control, BM_SETCHECK, check, 0);
        if (e.state & UPDUI_TEXT) ::SetWindowTextW(control, e.text.c_str());
      }
      e.dirty = false;
    }
    return TRUE;
  }

  BEGIN_MSG_MAP(CUpdateUIBase)
  END_MSG_MAP()

 protected:
  void SetMap(const _AtlUpdateUIMap* map) {
    m_elements.clear();
    for (const _AtlUpdateUIMap* m = map; m && m->m_nID != static_cast<WORD>(-1); ++m)
      m_elements.push_back(Element{m->m_nID, m->m_wType, 0, false, {}});
  }

 private:
  struct Element {
    WORD id;
    WORD type;
    WORD state;
    bool dirty;
    std::u16string text;
  };
  Element* Find(int id) {
    for (Element& e : m_elements)
      if (e.id == id) return &e;
    return nullptr;
  }
  BOOL Change(int id, WORD mask, WORD bits, BOOL force) {
    Element* e = Find(id);
    if (!e) return FALSE;
    const WORD now = static_cast<WORD>((e->state & ~mask) | bits);
    if (now != e->state) {
      e->state = now;
      e->dirty = true;
    }
    if (force) UIUpdateChildWindows(TRUE);
    return TRUE;
  }

  std::vector<Element> m_elements;
  std::vector<HWND> m_containers;
};

// CUpdateUI: the update map of T (BEGIN_UPDATE_UI_MAP in T).
template <class T>
class CUpdateUI : public CUpdateUIBase {
 public:
  CUpdateUI() { SetMap(T::GetUpdateUIMap()); }
};

}  // namespace WTL
