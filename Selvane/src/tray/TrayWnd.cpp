/*
 * Runs a skinned popup menu that is both a window and the event sink of its two items. Creation
 * loads the layout and connects the items; a click on one hides the menu first and then acts on
 * the main window, looked up anew each time. Deactivation or a timer that compares the foreground
 * window hides the menu too. Hiding stops the timer but keeps the window and its connections, so
 * the opener has to start the timer again at each showing.
 */
#include "TrayWnd.h"

#include "Cutils.h"
#include "TrayManager.h"

using ATL::CComPtr;
using namespace PelmUI;

CTrayWnd::CTrayWnd() = default;
CTrayWnd::~CTrayWnd() = default;

HWND CTrayWnd::CreateMenuWindow(HWND owner) {
  RECT place{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
  return Create(owner, place, nullptr, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
}

bool CTrayWnd::LoadSkinWindow() { return LoadSkinLayout(m_hWnd, u"TrayMenu.xml", false, &m_skin); }

LRESULT CTrayWnd::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  if (LoadSkinWindow()) {
    m_showItem = SkinHelper::GetControl(m_skin.root, kShowItem);
    m_exitItem = SkinHelper::GetControl(m_skin.root, kExitItem);
    // Both items must be found before either is connected. The answer 1 lets creation go on in
    // each case, as only -1 would stop it.
    if (m_showItem && m_exitItem) {
      IUnknown* sink = static_cast<IDispatch*>(static_cast<ATL::_IDispEvent*>(this));
      m_adviser.Advise(m_showItem, sink);
      m_adviser.Advise(m_exitItem, sink);
    }
  }
  return 1;
}

LRESULT CTrayWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  m_adviser.Unadvise();
  // The connections are ended here, and FALSE then passes the message on to the default handling.
  handled = FALSE;
  return 0;
}

void CTrayWnd::HideMenu() {
  if (IsWindow()) {
    ShowWindow(SW_HIDE);
    KillTimer(kWatchTimer);
  }
}

void CTrayWnd::WatchForeground() {
  if (GetForegroundWindow() != m_hWnd) HideMenu();
}

LRESULT CTrayWnd::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
  if (wParam != kWatchTimer) {
    handled = FALSE;
    return 0;
  }
  WatchForeground();
  return 0;
}

LRESULT CTrayWnd::OnActivate(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
  if (LOWORD(wParam) != WA_INACTIVE) {
    handled = FALSE;
    return 0;
  }
  HideMenu();
  return 0;
}

HRESULT CTrayWnd::OnControlMessage(UINT message, UINT wParam, UINT, IDispatch*) {
  if (message != WM_COMMAND || HIWORD(wParam) != 0) return 0;
  const UINT id = LOWORD(wParam);
  if (id == kShowItem) {
    HideMenu();
    HWND main = FindMainWindow();
    if (main && (!::IsWindowVisible(main) || ::IsIconic(main))) Cutils::BringWindowToFront(main);
  } else if (id == kExitItem) {
    HideMenu();
    if (HWND main = FindMainWindow()) ::PostMessageW(main, kExitRequest, 0, 0);
  }
  return 0;
}

// COM promises one fixed pointer per object only for IUnknown, so sender and item are both queried
// for it; their other interface pointers may differ for the same control.
Ipelm_control* CTrayWnd::ItemOf(IDispatch* sender) const {
  if (!sender) return nullptr;
  CComPtr<IUnknown> identity;
  sender->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&identity));
  for (Ipelm_control* item : {m_showItem.p, m_exitItem.p}) {
    if (!item) continue;
    CComPtr<IUnknown> other;
    item->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&other));
    if (identity && identity == other) return item;
  }
  return nullptr;
}

HRESULT CTrayWnd::OnControlStateChange(UINT newState, UINT oldState, IDispatch* sender) {
  Ipelm_control* item = ItemOf(sender);
  if (!item) return 0;
  // The new state is tested first: hover in both states sets the hover panel again, and hover in
  // neither returns before the redraw.
  if (newState & kStateHover) {
    SkinHelper::SetControlResource(item, u"panel_bbbbbb_9");
  } else if (oldState & kStateHover) {
    SkinHelper::SetControlResource(item, u"panel_while");
  } else {
    return 0;
  }
  item->Redraw(TRUE);
  return 0;
}
