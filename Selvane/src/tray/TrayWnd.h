// The tray menu: two skinned items, show the main window (1310) and exit
// (1320). Hidden again when it loses the foreground or an item is chosen.
#pragma once

#include "PelmHost.h"
#include "atlwin.h"

class CTrayWnd
    : public ATL::IDispEventSimpleImpl<1, CTrayWnd, &__uuidof(PelmUI::Ipelm_events)>,
      public ATL::CWindowImpl<CTrayWnd, ATL::CWindow,
                              ATL::CWinTraits<WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE>> {
 public:
  DECLARE_WND_CLASS(u"HalvoSelvaneTray")

  enum : UINT { kShowItem = 1310, kExitItem = 1320, kWatchTimer = 8001, kExitRequest = 6024 };

  CTrayWnd();
  ~CTrayWnd() override;

  // CreateMenuWindow: the menu window owned by owner, laid out at creation; null on failure.
  HWND CreateMenuWindow(HWND owner);
  // HideMenu: hides the menu (when it is a window) and stops the foreground watch.
  void HideMenu();
  // WatchForeground: the 50 ms check that closes the menu when another window is in front.
  void WatchForeground();

  BEGIN_SINK_MAP(CTrayWnd)
  SINK_ENTRY_INFO(1, __uuidof(PelmUI::Ipelm_events), 1, &CTrayWnd::OnControlMessage, &g_PelmControlMessageInfo)
  SINK_ENTRY_INFO(1, __uuidof(PelmUI::Ipelm_events), 2, &CTrayWnd::OnControlStateChange, &g_PelmStateChangeInfo)
  END_SINK_MAP()

  // OnControlMessage: a click (WM_COMMAND, high word 0) on 1310 hides the
  // menu and brings back a hidden or minimised main window; on 1320 hides the
  // menu and posts the exit request 6024 to the main window. Answers 0.
  virtual HRESULT __stdcall OnControlMessage(UINT message, UINT wParam, UINT lParam, IDispatch* sender);
  // OnControlStateChange: an item under the pointer gets the hover panel, one
  // the pointer left the plain panel. Answers 0.
  virtual HRESULT __stdcall OnControlStateChange(UINT newState, UINT oldState, IDispatch* sender);

  BEGIN_MSG_MAP(CTrayWnd)
  MESSAGE_HANDLER(WM_CREATE, OnCreate)
  MESSAGE_HANDLER(WM_TIMER, OnTimer)
  MESSAGE_HANDLER(WM_ACTIVATE, OnActivate)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  END_MSG_MAP()

 private:
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& handled);
  LRESULT OnActivate(UINT, WPARAM wParam, LPARAM, BOOL& handled);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);
  bool LoadSkinWindow();
  // ItemOf: the item control the sender is (same identity), else null.
  PelmUI::Ipelm_control* ItemOf(IDispatch* sender) const;

  SkinWindowParts m_skin;
  CAtlAdviser m_adviser;
  ATL::CComPtr<PelmUI::Ipelm_control> m_showItem, m_exitItem;
};
