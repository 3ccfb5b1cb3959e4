// The notification-area icon of the application and its small menu.
// TrayManager is a message-only window that owns the icon and hears its
// clicks; CTrayWnd is the skinned menu ("TrayMenu.xml") it opens on a right
// click. Both find the main window by its class and never hold it. UI thread only.
#pragma once

#include "atlwin.h"
#include "win32.h"

class CTrayWnd;

class TrayManager : public ATL::CWindowImpl<TrayManager> {
 public:
  DECLARE_WND_CLASS(u"DuzazAroTrayMessage_ClassName")

  enum : UINT {
    kIconCallback = WM_APP + 1,  // the icon's notifications
    kIconId = 1,                 // the one icon of the application
    kIconResource = 105,
  };

  TrayManager();
  // Destroys the menu window when it still exists.
  ~TrayManager() override;

  // CreateTrayWindow: creates the message-only window; the window or null.
  HWND CreateTrayWindow();
  // RemoveIcon: takes the icon out of the notification area; not added afterwards.
  void RemoveIcon();
  // AddIcon: puts the icon in (nothing when it is there already); added is the outcome.
  void AddIcon();
  // IsIconAdded: the last add succeeded and no remove followed.
  bool IsIconAdded() const { return m_iconAdded; }
  // ShowMenu: opens the menu with its lower right corner at the cursor
  // (made at the first call); nothing when the menu cannot be created.
  void ShowMenu();
  // Menu: the menu window once made (owned here), else null.
  CTrayWnd* Menu() const { return m_menu; }

  BEGIN_MSG_MAP(TrayManager)
  MESSAGE_HANDLER(kIconCallback, OnIconNotify)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  END_MSG_MAP()

 private:
  LRESULT OnIconNotify(UINT, WPARAM, LPARAM lParam, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
  void FillIconRecord(NOTIFYICONDATAW& record, UINT flags) const;

  CTrayWnd* m_menu = nullptr;
  bool m_iconAdded = false;
};

// FindMainWindow: the application's main window (class "HalvoSelvaneMainWnd")
// when it belongs to this process, else null.
HWND FindMainWindow();
