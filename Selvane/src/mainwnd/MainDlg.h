// Lumetra's main window: the borderless skinned window of "MainWnd.xml" with
// the title bar and the page area. It owns the page manager, the title bar,
// the tray icon, the settings, update, about and web pop-up windows, the
// cache tasks and a listener for the hardware-encoder probe, and it is where
// the pages, the title bar, the tray and the settings window send their
// private messages. Closing it hides it to the tray; message 6024 ends the
// application. UI thread only.
#pragma once

#include <memory>

#include "MainWndTitleLayer.h"
#include "PelmHost.h"
#include "TaskEventSinks.h"
#include "TrayManager.h"
#include "WebPageManager.h"
#include "atlapp.h"
#include "atlframe.h"
#include "atlwin.h"

class CAboutDlg;
class CCleanTask;
class CSettingDlg;
class CUpdateDlg;
class CWebCommonDlg;

typedef ATL::CWinTraits<WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_MINIMIZEBOX, 0> CMainDlgTraits;

class CMainDlg : public ATL::IDispEventSimpleImpl<1, CMainDlg, &__uuidof(PelmUI::Ipelm_events)>,
                 public ATL::CWindowImpl<CMainDlg, ATL::CWindow, CMainDlgTraits>,
                 public WTL::CUpdateUI<CMainDlg>,
                 public WTL::CMessageFilter,
                 public WTL::CIdleHandler {
 public:
  // The private messages of the main window.
  enum : UINT {
    kInsertTab = 4054,
    kFocusTab = 4056,
    kWindowButton = 4064,
    kSwitchTab = 4065,
    kCloseTab = 4066,
    kTitleBarLogin = 4067,
    kTitleBarHover = 4068,
    kUserInfoChanged = 4074,
    kOpenNewWindow = 4075,
    kTaskList = 4077,
    kClearCache = 4078,
    kOpenSettings = 4079,
    kWebSettingUpdate = 4080,
    kCalcCache = 4081,
    kCleanDone = 4082,
    kCacheSizeDone = 4083,
    kBrandUpgrade = 4085,
    kUserLogout = 4086,
    kExitProcess = 6024,
    kOpenUpdate = 7024,
    kOpenAbout = 7025,
  };
  // The title bar's controls that the window itself uses.
  enum : WORD { kTitleBarBack = 1010, kTabStrip = 1020, kPageArea = 1050, kTaskListTab = 1071 };
  // The title bar's window buttons (message 4064).
  enum : WPARAM { kButtonClose = 1031, kButtonMaximize = 1032, kButtonMinimize = 1033 };

  static ATL::CWndClassInfo& GetWndClassInfo();

  CMainDlg();
  // Releases the owned windows, the title bar, the page manager and the layout.
  ~CMainDlg() override;

  BEGIN_SINK_MAP(CMainDlg)
  SINK_ENTRY_INFO(1, __uuidof(PelmUI::Ipelm_events), 1, &CMainDlg::OnControlMessage, &g_PelmControlMessageInfo)
  END_SINK_MAP()
  // OnControlMessage: the sink is never connected; does nothing, answers 0.
  virtual HRESULT __stdcall OnControlMessage(UINT message, UINT wParam, UINT lParam, IDispatch* sender);

  BEGIN_UPDATE_UI_MAP(CMainDlg)
  END_UPDATE_UI_MAP()

  BEGIN_MSG_MAP(CMainDlg)
  MESSAGE_HANDLER(WM_CREATE, OnCreate)
  MESSAGE_HANDLER(WM_CLOSE, OnClose)
  MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
  MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
  MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  MESSAGE_HANDLER(WM_SIZE, OnSize)
  MESSAGE_HANDLER(WM_TIMER, OnTimer)
  MESSAGE_HANDLER(WM_COPYDATA, OnCopyData)
  MESSAGE_HANDLER(WM_GETMINMAXINFO, OnGetMinMaxInfo)
  MESSAGE_HANDLER(TaskbarCreatedMessage(), OnTaskbarCreated)
  MESSAGE_HANDLER(WM_SYSCOMMAND, OnSysCommand)
  MESSAGE_HANDLER(kInsertTab, OnInsertTab)
  MESSAGE_HANDLER(kCloseTab, OnCloseTab)
  MESSAGE_HANDLER(kSwitchTab, OnSwitchTab)
  MESSAGE_HANDLER(kFocusTab, OnFocusTab)
  MESSAGE_HANDLER(kWindowButton, OnWindowButton)
  MESSAGE_HANDLER(kTitleBarLogin, OnTitleBarLoginMessage)
  MESSAGE_HANDLER(kTitleBarHover, OnTitleBarHoverMessage)
  MESSAGE_HANDLER(kUserInfoChanged, OnUserInfoChanged)
  MESSAGE_HANDLER(kOpenNewWindow, OnOpenNewWindow)
  MESSAGE_HANDLER(kTaskList, OnTaskList)
  MESSAGE_HANDLER(kClearCache, OnClearCacheMessage)
  MESSAGE_HANDLER(kCalcCache, OnCalcCacheMessage)
  MESSAGE_HANDLER(kCleanDone, OnCleanDone)
  MESSAGE_HANDLER(kCacheSizeDone, OnCacheSizeDone)
  MESSAGE_HANDLER(kOpenSettings, OnOpenSettings)
  MESSAGE_HANDLER(kOpenUpdate, OnOpenUpdate)
  MESSAGE_HANDLER(kOpenAbout, OnOpenAbout)
  MESSAGE_HANDLER(kWebSettingUpdate, OnWebSettingUpdateMessage)
  MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDblClk)
  MESSAGE_HANDLER(kExitProcess, OnExitProcessMessage)
  MESSAGE_HANDLER(kBrandUpgrade, OnBrandUpgrade)
  MESSAGE_HANDLER(WM_MOUSELEAVE, OnMouseLeave)
  MESSAGE_HANDLER(kUserLogout, OnUserLogout)
  END_MSG_MAP()

  // ShowWindow: the system's show, then "windowStatusChange" with the
  // window's status to every page; the system call's result.
  BOOL ShowWindow(int nCmdShow);
  // CreateBrowser: the page manager with the home page, made current.
  void CreateBrowser();
  // WindowSizeAdapt: fits the window to its monitor's work area (once, at creation).
  void WindowSizeAdapt();

  // The request handlers.
  // OnExitProcess: asks while media tasks are pending, then destroys the window; 1.
  LRESULT OnExitProcess();
  LRESULT OnTitleBarLogin(WPARAM status);
  LRESULT OnTitleBarHoverChange(WPARAM hover);
  LRESULT OnNotifyClearCache(WPARAM manual);
  LRESULT OnNotifyCalcCache();
  LRESULT OnNotifyWebSettingUpdate(WPARAM probe);
  // The task listener's members (UI thread): the probe's completion saves the settings.
  HRESULT OnProcessing(int type, DWORD taskId, const CString& sid, LPCWSTR text, void* data,
                       LONGLONG total, LONGLONG done, int percent);
  HRESULT OnProcessComplete(int type, DWORD taskId, const CString& sid, int result, LPCWSTR text,
                            void* data);

  // PendingMediaTasks: FFmpeg tasks queued or running, else the pages' media
  // tasks waiting for a download (what makes the exit ask).
  size_t PendingMediaTasks();
  // TitleBar, Tray: the window's title bar and tray manager (null before WM_CREATE, after WM_DESTROY).
  CMainWndTitleLayer& TitleBar() { return m_titleBar; }
  TrayManager* Tray() const { return m_trayManager.get(); }
  // PageManager: the page manager once CreateBrowser made it.
  WebPageManager* PageManager() const { return m_pageManager.get(); }
  WebPageItem* TaskListPage() const { return m_taskListPage; }

  // BOOL PreTranslateMessage / OnIdle: nothing to do; FALSE.
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnIdle() override;

  // TaskbarCreatedMessage: the shell's "TaskbarCreated" broadcast.
  static UINT TaskbarCreatedMessage();

 private:
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
  LRESULT OnCopyData(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnGetMinMaxInfo(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTaskbarCreated(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSysCommand(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnInsertTab(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCloseTab(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSwitchTab(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnFocusTab(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnWindowButton(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTitleBarLoginMessage(UINT, WPARAM wParam, LPARAM, BOOL&) { return OnTitleBarLogin(wParam); }
  LRESULT OnTitleBarHoverMessage(UINT, WPARAM wParam, LPARAM, BOOL&) { return OnTitleBarHoverChange(wParam); }
  LRESULT OnUserInfoChanged(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnOpenNewWindow(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTaskList(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnClearCacheMessage(UINT, WPARAM wParam, LPARAM, BOOL&) { return OnNotifyClearCache(wParam); }
  LRESULT OnCalcCacheMessage(UINT, WPARAM, LPARAM, BOOL&) { return OnNotifyCalcCache(); }
  LRESULT OnCleanDone(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCacheSizeDone(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnOpenSettings(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnOpenUpdate(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnOpenAbout(UINT, WPARAM, LPARAM, BOOL&);
  // RefreshSettingsWindow: a fresh settings snapshot for the settings window, shown.
  void RefreshSettingsWindow();
  LRESULT OnWebSettingUpdateMessage(UINT, WPARAM wParam, LPARAM, BOOL&) {
    return OnNotifyWebSettingUpdate(wParam);
  }
  LRESULT OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnExitProcessMessage(UINT, WPARAM, LPARAM, BOOL&) { return OnExitProcess(); }
  LRESULT OnBrandUpgrade(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnMouseLeave(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnUserLogout(UINT, WPARAM, LPARAM, BOOL&);

  // ToggleMaximize: fills the work area, or goes back to the restore rectangle.
  void ToggleMaximize();
  // CreateUpdateWindow: the hidden update window, which starts the automatic check.
  void CreateUpdateWindow();
  // StartCacheTask: (re)makes a cache task unless one runs, and starts its job.
  void StartCacheTask(std::shared_ptr<CCleanTask>& task, bool manual, bool clean);
  void SubmitHardwareProbe();
  bool WorkArea(RECT* area);

  ATL::CComPtr<PelmUI::Ipelm_window> m_skinWindow;
  ATL::CComPtr<PelmUI::Ipelm_control> m_root;
  CAtlAdviser m_adviser;
  ATL::CComPtr<PelmUI::Ipelm_resources> m_resources;
  std::unique_ptr<TrayManager> m_trayManager;
  RECT m_restoreRect{};
  std::shared_ptr<WebPageManager> m_pageManager;
  CMainWndTitleLayer m_titleBar;  // goes before the page manager
  std::shared_ptr<CUpdateDlg> m_updateDlg;
  std::shared_ptr<CAboutDlg> m_aboutDlg;
  std::shared_ptr<CWebCommonDlg> m_webDlg;
  std::shared_ptr<CSettingDlg> m_settingDlg;
  std::shared_ptr<CCleanTask> m_cleanTask;
  std::shared_ptr<CCleanTask> m_sizeTask;
  CECHttpUploadEventPtr<CMainDlg> m_taskListener;
  WebPageItem* m_taskListPage = nullptr;
  POINT m_dragCursor{};
  int m_dragging = 0;
  int m_leavePending = 0;
  RECT m_dragOrigin{};
};
