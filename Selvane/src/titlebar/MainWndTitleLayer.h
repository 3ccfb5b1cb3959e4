// The main window's title bar: the home tab, a tab per open page, the
// task-list tab, the user area and the window buttons of "MainWnd.xml". It
// lays the tabs out, switches the bar between its light look and the dark
// look of editor pages, shows the signed-in user and turns clicks into
// messages to the owner window; it never opens or closes pages itself.
// UI thread only.
#pragma once

#include <map>
#include <string>

#include "PelmHost.h"

struct WebPageItem;

class CMainWndTitleLayer
    : public ATL::IDispEventSimpleImpl<1, CMainWndTitleLayer, &__uuidof(PelmUI::Ipelm_events)> {
 public:
  // Messages to the owner window.
  enum : UINT {
    kWindowButton = 4064,  // posted: wParam the button id
    kTabClicked = 4065,    // sent: wParam the page id, lParam 1
    kTabClosed = 4066,     // sent: wParam the page id, lParam 1
    kUserClicked = 4067,   // posted: wParam the user status, lParam 1
    kUserHover = 4068,     // posted: wParam 1 hover begins, 0 it ends; lParam 1
    kTaskListClicked = 4077,  // sent: lParam 1
  };

  CMainWndTitleLayer();
  // Unadvises and releases every control and tab.
  virtual ~CMainWndTitleLayer();
  CMainWndTitleLayer(const CMainWndTitleLayer&) = delete;
  CMainWndTitleLayer& operator=(const CMainWndTitleLayer&) = delete;

  BEGIN_SINK_MAP(CMainWndTitleLayer)
  SINK_ENTRY_INFO(1, __uuidof(PelmUI::Ipelm_events), 1, &CMainWndTitleLayer::OnControlMessage, &g_PelmControlMessageInfo)
  SINK_ENTRY_INFO(1, __uuidof(PelmUI::Ipelm_events), 2, &CMainWndTitleLayer::OnControlStateChange, &g_PelmStateChangeInfo)
  END_SINK_MAP()

  // OnControlMessage: clicks (WM_COMMAND, high word 0) on tabs, the task-list
  // tab, the user area and button and the window buttons become messages to
  // the owner; the answer of a tab click, 1 for a window button, else 0.
  virtual HRESULT __stdcall OnControlMessage(UINT message, UINT wParam, UINT lParam, IDispatch* sender);
  // OnControlStateChange: while a user is signed in, hover over the user area
  // begins or ends (4068). Answers 0.
  virtual HRESULT __stdcall OnControlStateChange(UINT newState, UINT oldState, IDispatch* sender);
  // UnadviseAll: ends every control connection.
  virtual void UnadviseAll();

  // Init: once, after the owner's layout loaded: takes counted references to
  // the layout's resource set and root control, fetches the bar's controls,
  // gives the bar its light look and listens to it. Returns 1.
  int Init(HWND owner, PelmUI::Ipelm_resources* resources, PelmUI::Ipelm_control* root);
  // InsertHomeTab: the home page's tab (no close button, the home icon),
  // first in the strip. The record stays the caller's.
  void InsertHomeTab(const WebPageItem* page);
  // InsertTab: a tab for the page, last in the strip; the page with the key
  // "tasklist" gets the task-list tab instead.
  void InsertTab(const WebPageItem* page);
  // SelectTab: the look of the page that became current (null: none, which
  // selects the task list): dark for an editor page, its tab selected.
  void SelectTab(const WebPageItem* page);
  // LayoutTabs: places the tabs: the template's width while there is room,
  // else an even share of the room left of the strip's limit.
  void LayoutTabs();
  // UpdateUserState: shows the user record's nickname, picture and badge.
  void UpdateUserState();
  // RestoreSelectedTab: the selected tab is drawn selected again.
  void RestoreSelectedTab();

  // Read-outs of the state.
  int DarkMode() const { return m_darkMode; }
  int UserStatus() const { return m_userStatus; }
  bool TaskListSelected() const { return m_taskListSelected != 0; }
  size_t TabCount() const { return m_tabs.size(); }

 private:
  // What the layer keeps of a page: its id and key (the record is the page manager's).
  struct PageRef {
    int id = 0;
    CString key;
  };
  struct TabEntry {
    ATL::CComPtr<PelmUI::Ipelm_control> tab;
    PageRef page;
  };
  struct TabLook;

  void InitControls();
  HRESULT CloneTab(ATL::CComPtr<PelmUI::Ipelm_control>& tab);
  void SetTabTitle(PelmUI::Ipelm_control* tab, const CString& title);
  void AddTab(PelmUI::Ipelm_control* tab, const WebPageItem* page);
  void SelectPage(const PageRef* page);
  void SetDarkMode(int dark);
  void ApplyLook();
  void ApplyTabLook(PelmUI::Ipelm_control* tab);
  void ApplyHomeIcon();
  bool OnTabClick(IDispatch* sender);
  void RemoveTab(const PageRef& page);
  const PageRef* PageOf(PelmUI::Ipelm_control* tab) const;
  bool IsSame(IUnknown* a, IUnknown* b) const;
  int ImageId(const char* name) const;

  HWND m_owner = nullptr;
  ATL::CComPtr<PelmUI::Ipelm_control> m_root;
  ATL::CComPtr<PelmUI::Ipelm_resources> m_resources;
  CAtlAdviser m_adviser;

  ATL::CComPtr<PelmUI::Ipelm_control> m_background, m_container, m_limit, m_userArea, m_pageArea,
      m_taskListTab, m_taskListLook, m_taskListLogo, m_template;
  ATL::CComPtr<PelmUI::Ipelm_text> m_loginText;
  ATL::CComPtr<PelmUI::Ipelm_image> m_avatar, m_badge;
  ATL::CComPtr<PelmUI::Ipelm_button> m_userButton, m_minimize, m_maximize, m_close, m_extraButton;

  std::map<std::string, int> m_imageIds;
  int m_templateWidth = 0;
  ATL::CComPtr<PelmUI::Ipelm_control> m_homeTab, m_selectedTab;
  std::map<IUnknown*, TabEntry> m_tabs;  // by the tab's identity
  int m_darkMode = 0;
  int m_userStatus = 0;
  int m_taskListSelected = 0;
};
