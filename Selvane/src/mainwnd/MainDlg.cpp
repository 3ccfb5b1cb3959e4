/*
 * Runs the main window: OnCreate builds the skin, the tray icon, the title bar and the page
 * manager, and the message handlers then keep these in step. Pages belong to the page manager and
 * their tabs to the title bar, so the handlers that open or close a tab change the page first and
 * the tab after it. The handlers test for a missing page manager, because messages can arrive
 * before it exists. The close commands only hide the window; its real end is OnDestroy, which
 * unhooks it from the message loop and posts the quit message, followed by the destructor, which
 * releases the rest in a fixed order.
 */
#include "MainDlg.h"

#include <algorithm>

#include "AboutDlg.h"
#include "AppFlags.h"
#include "CleanTask.h"
#include "Cutils.h"
#include "CxLogger.h"
#include "JsonHelper.h"
#include "LocalSettingManager.h"
#include "MainBrowser.h"
#include "PageAddress.h"
#include "TextConvert.h"
#include "UpdateDlg.h"
#include "WorkArea.h"

extern WTL::CAppModule _Module;

namespace {

constexpr ULONG_PTR kSecondStartTag = 2024;
constexpr int kIconResource = 104;
// OnTaskList gives the page this key and OnFocusTab recognises it by the same key, so both must
// use this constant.
const char16_t kTaskListKey[] = u"tasklist";

CString JsonText(const Json::Value& value) {
  CStringA text;
  JsonHelper::ToStyledString(value, text);
  return Utf8ToCString(text);
}

// The command line a second start hands over: at most cbData bytes, up to
// the first NUL (the record comes from another process).
CString SecondStartCommandLine(const COPYDATASTRUCT* data) {
  if (!data || !data->lpData) return CString();
  const auto* text = static_cast<const char16_t*>(data->lpData);
  // An odd last byte is dropped: 5 bytes are 2 units. The tag is not tested here; OnCopyData does
  // that before calling.
  const size_t units = data->cbData / sizeof(char16_t);
  size_t length = 0;
  while (length < units && text[length] != 0) ++length;
  return CString(text, static_cast<int>(length));
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

ATL::CWndClassInfo& CMainDlg::GetWndClassInfo() {
  // Static because ATL keeps the registration result in this structure. CS_DBLCLKS is what makes
  // double-click messages arrive for OnLButtonDblClk.
  static ATL::CWndClassInfo info = {
      {sizeof(WNDCLASSEXW), CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, StartWindowProc, 0, 0, nullptr, nullptr,
       LoadCursorW(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)),
       nullptr, u"HalvoSelvaneMainWnd", nullptr},
      nullptr,
      nullptr,
      0,
      {0}};
  return info;
}

UINT CMainDlg::TaskbarCreatedMessage() {
  // The system returns the same number for this name to every program in the session, so asking
  // once is enough.
  static const UINT message = RegisterWindowMessageW(u"TaskbarCreated");
  return message;
}

CMainDlg::CMainDlg() : m_taskListener(this) {
  // OnDestroy sets both handlers back to null, so the listener has nothing to call once the window
  // is going away.
  if (m_taskListener) {
    m_taskListener->onProcessing = &CMainDlg::OnProcessing;
    m_taskListener->onComplete = &CMainDlg::OnProcessComplete;
  }
}

CMainDlg::~CMainDlg() {
  // The listener is detached first, so that it cannot call into an object whose members are
  // already being freed.
  m_taskListener.Detach();
  m_sizeTask.reset();
  m_cleanTask.reset();
  m_settingDlg.reset();
  m_webDlg.reset();
  m_aboutDlg.reset();
  if (m_updateDlg && m_updateDlg->m_hWnd && ::IsWindow(m_updateDlg->m_hWnd)) m_updateDlg->DestroyWindow();
  m_updateDlg.reset();
  // This points to a page made by the page manager, so it is cleared before the manager goes.
  m_taskListPage = nullptr;
  m_pageManager.reset();
  m_resources.Release();
  // Connections are ended while the root control and the skin window are still held; those two are
  // released last.
  m_adviser.Unadvise();
  m_root.Release();
  m_skinWindow.Release();
}

HRESULT CMainDlg::OnControlMessage(UINT, UINT, UINT, IDispatch*) { return 0; }

// FALSE lets the message loop translate and dispatch the message as usual.
BOOL CMainDlg::PreTranslateMessage(MSG*) { return FALSE; }
BOOL CMainDlg::OnIdle() { return FALSE; }

// Hides the ShowWindow of the ATL base class. Calls through this method report the new state to
// the pages, while direct calls of ::ShowWindow in this file do not.
BOOL CMainDlg::ShowWindow(int nCmdShow) {
  const BOOL result = ::ShowWindow(m_hWnd, nCmdShow);
  if (m_pageManager) {
    Json::Value data(Json::objectValue);
    // Read after the change, so the pages get the state the window has now.
    data["status"] = GetWndStatus(m_hWnd);
    const CString text = JsonText(data);
    m_pageManager->NotifyAllPages(u"windowStatusChange", text);
    CXLOG(1, u"%s", text.GetString());
  }
  return result;
}

LRESULT CMainDlg::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  SetWindowTextW(m_hWnd, u"Lumetra");
  const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
  if (HANDLE icon = LoadImageW(_Module.GetResourceInstance(), MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, cx,
                               cy, 0))
    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));

  if (WTL::CMessageLoop* loop = _Module.GetMessageLoop()) {
    // The loop stores plain pointers to this object, which is why OnDestroy has to remove both.
    loop->AddMessageFilter(this);
    loop->AddIdleHandler(this);
  }
  UIAddChildWindowContainer(m_hWnd);
  ModifyStyle(0, WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX | 0xC000);

  SkinWindowParts parts;
  // A failed load does not stop the creation. The members may then be null, which
  // SkinHelper::GetControl accepts and OnLButtonDown tests for.
  LoadSkinLayout(m_hWnd, u"MainWnd.xml", true, &parts);
  m_skinWindow = parts.window;
  m_root = parts.root;
  m_resources = parts.resources;

  if (!m_trayManager) {
    m_trayManager.reset(new TrayManager);
    m_trayManager->CreateTrayWindow();
    m_trayManager->RemoveIcon();
    m_trayManager->AddIcon();
  }
  Cutils::AllowWindowMessage(WM_COPYDATA);
  WindowSizeAdapt();
  // Comes after the layout load, which supplies the resources and the root, and before
  // CreateBrowser, which already inserts the home tab.
  m_titleBar.Init(m_hWnd, m_resources, m_root);
  CreateBrowser();
  CreateUpdateWindow();
  // Posted rather than sent, so it is handled only when the message loop gets to it, after the
  // window has been created.
  PostMessageW(m_hWnd, kClearCache, 0, 0);
  // Has to follow WindowSizeAdapt, which moves the window to 0,0 whenever it resizes it.
  CenterOnWorkArea(m_hWnd);
  if (LocalSettingManager::GetInstance()->GetSettings().HwAccelTest != 0) SubmitHardwareProbe();
  // Only -1 makes WM_CREATE fail, so 1 lets the creation go on.
  return 1;
}

void CMainDlg::CreateBrowser() {
  const CString base = MainPageAddress(DebugMode);
  WebPageItem home;
  home.url = base;
  home.title = u"首页";
  home.key = u"home";
  home.reserved = 1;
  home.standalone = 0;
  ATL::CComPtr<PelmUI::Ipelm_control> area = SkinHelper::GetControl(m_root, kPageArea);
  m_pageManager = std::make_shared<WebPageManager>(base, m_hWnd, area);
  // If no page could be made, the title bar gets no home tab and the window still opens.
  if (WebPageItem* page = m_pageManager->CreatePage(home)) {
    m_pageManager->SwitchPage(page->id);
    m_titleBar.InsertHomeTab(page);
    m_titleBar.SelectTab(page);
  }
  CXLOG(1, u"mainurl:%s", base.GetString());
}

// Fits the window to the monitor's work area. Below a width of 1024 it takes that width for both
// sides, below 1440 it takes the scaled 1024 x 640, and from 1440 up it keeps its present size.
void CMainDlg::WindowSizeAdapt() {
  RECT work{}, self{};
  if (!NearestWorkArea(m_hWnd, &work) || !GetWindowRect(&self)) return;
  const int W = work.right - work.left, H = work.bottom - work.top;
  const int w0 = self.right - self.left, h0 = self.bottom - self.top;
  int w = w0, h = h0;
  if (W < 1024) {
    w = W;
    h = W;
  } else if (W < 1440) {
    w = PelmScale(1024);
    h = PelmScale(640);
  }
  // Final limit for each of the three cases. A work area of 800 x 560 first gives 800 x 800 and is
  // cut to 800 x 560; one of 800 x 1200 keeps 800 x 800.
  if (w > W || h > H) {
    w = std::min(w, W);
    h = std::min(h, H);
  } else if (w == w0 && h == h0) {
    // The size already fits, so the window is neither moved nor logged.
    return;
  }
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, w, h, SWP_NOZORDER);
  CXLOG(1, u"%s, screen size:%d,%d, wnddst size:%d,%d", u"CMainDlg::WindowSizeAdapt", W, H, w, h);
}

// The message counts as handled, so default processing, which would destroy the window, does not
// run.
LRESULT CMainDlg::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  CXLOG(1, u"CMainDlg::OnClose");
  return 0;
}

LRESULT CMainDlg::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&) {
  if (!m_root || !m_skinWindow) return 0;
  ATL::CComPtr<PelmUI::Ipelm_control> back = SkinHelper::GetControl(m_root, kTitleBarBack);
  ATL::CComPtr<PelmUI::Ipelm_control> tabs = SkinHelper::GetControl(m_root, kTabStrip);
  ATL::CComPtr<PelmUI::Ipelm_control> taskTab = SkinHelper::GetControl(m_root, kTaskListTab);
  ATL::CComPtr<PelmUI::Ipelm_control> hit;
  // Finds the control under the cursor, to be compared by pointer with the three looked up above.
  // Only the title bar's back starts a drag; the tab strip and the task list tab arm OnMouseLeave
  // instead.
  m_skinWindow->GetControlAtCursor(&hit);
  if (!hit) return 0;
  if (back && hit.p == back.p) {
    m_dragging = 1;
    GetCursorPos(&m_dragCursor);
    GetWindowRect(&m_dragOrigin);
  } else if ((tabs && hit.p == tabs.p) || (taskTab && hit.p == taskTab.p)) {
    m_leavePending = 1;
  }
  return 0;
}

LRESULT CMainDlg::OnMouseMove(UINT, WPARAM, LPARAM, BOOL&) {
  if (!m_dragging) return 0;
  POINT now{};
  GetCursorPos(&now);
  // Adds the movement since the last message: with left at 100 and the cursor going from 500 to
  // 512, left becomes 112. Screen coordinates are used because client coordinates would shift with
  // the moving window.
  m_dragOrigin.left += now.x - m_dragCursor.x;
  m_dragOrigin.top += now.y - m_dragCursor.y;
  ::SetWindowPos(m_hWnd, nullptr, m_dragOrigin.left, m_dragOrigin.top, 0, 0, SWP_NOSIZE);
  // Without this the next message would add the same distance again.
  m_dragCursor = now;
  return 0;
}

LRESULT CMainDlg::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&) {
  m_dragging = 0;
  return 0;
}

LRESULT CMainDlg::OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL&) {
  CXLOG(1, u"CMainDlg::OnLButtonDBLCLK");
  ToggleMaximize();
  return 0;
}

LRESULT CMainDlg::OnMouseLeave(UINT, WPARAM, LPARAM, BOOL&) {
  if (!m_leavePending) return 0;
  // Cleared first, so one press restores the selected tab at most once.
  m_leavePending = 0;
  CXLOG(1, u"CMainDlg::OnMouseLeave");
  m_titleBar.RestoreSelectedTab();
  return 0;
}

// Maximised means here that the window's rectangle equals the work area; the system's own zoomed
// state is not used. A window at 100,100 to 1124,740 is remembered and enlarged by the first call,
// and put back there by the second.
void CMainDlg::ToggleMaximize() {
  RECT work{}, self{};
  if (!NearestWorkArea(m_hWnd, &work) || !GetWindowRect(&self)) return;
  const RECT& to = SameRect(self, work) ? m_restoreRect : work;
  // Saved only when the target is the work area, so this never overwrites the rectangle that "to"
  // refers to.
  if (!SameRect(self, work)) m_restoreRect = self;
  ::SetWindowPos(m_hWnd, nullptr, to.left, to.top, to.right - to.left, to.bottom - to.top, SWP_NOZORDER);
}

LRESULT CMainDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
  if (m_taskListener) {
    m_taskListener->onProcessing = nullptr;
    m_taskListener->onComplete = nullptr;
  }
  if (m_trayManager) {
    // The tray window is destroyed before the object behind it is freed.
    if (m_trayManager->m_hWnd && ::IsWindow(m_trayManager->m_hWnd)) m_trayManager->DestroyWindow();
    m_trayManager.reset();
  }
  if (WTL::CMessageLoop* loop = _Module.GetMessageLoop()) {
    loop->RemoveMessageFilter(this);
    loop->RemoveIdleHandler(this);
  }
  PostQuitMessage(1);
  return 0;
}

LRESULT CMainDlg::OnSize(UINT, WPARAM wParam, LPARAM, BOOL&) {
  CXLOG(1, u"do OnSize");
  // A minimised window has no client area to lay out: the pages keep their
  // place until it is restored.
  if (wParam == SIZE_MINIMIZED) return 0;
  RECT rect{};
  // WindowSizeAdapt can cause a size message during OnCreate, before CreateBrowser has made the
  // page manager.
  if (m_pageManager && m_pageManager->PageRect(&rect)) {
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    for (const auto& page : m_pageManager->Pages())
      if (page->view && page->view->m_hWnd) ::MoveWindow(page->view->m_hWnd, rect.left, rect.top, w, h, FALSE);
    if (WebPageItem* list = m_pageManager->TaskListPage())
      if (list->view && list->view->m_hWnd) ::MoveWindow(list->view->m_hWnd, rect.left, rect.top, w, h, FALSE);
  }
  m_titleBar.LayoutTabs();
  return 0;
}

LRESULT CMainDlg::OnCopyData(UINT, WPARAM, LPARAM lParam, BOOL&) {
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  if (!data || data->dwData != kSecondStartTag) return 0;
  const CString commandLine = SecondStartCommandLine(data);  // read, and not acted on
  (void)commandLine;
  // The close commands minimise before they hide, so a window hidden that way is still iconic and
  // comes back here. The member ShowWindow is used so that the pages learn of it.
  if (IsIconic(m_hWnd)) ShowWindow(SW_RESTORE);
  Cutils::BringWindowToFront(m_hWnd);
  return 0;
}

LRESULT CMainDlg::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL&) {
  if (auto* info = reinterpret_cast<MINMAXINFO*>(lParam)) {
    // Plain pixels, not passed through PelmScale.
    info->ptMinTrackSize.x = 1024;
    info->ptMinTrackSize.y = 600;
  }
  return 0;
}

LRESULT CMainDlg::OnTaskbarCreated(UINT, WPARAM, LPARAM, BOOL&) {
  if (m_trayManager) {
    // A newly created taskbar does not have the program's icon. One still on record is taken off
    // first, then the icon is added again.
    if (m_trayManager->IsIconAdded()) m_trayManager->RemoveIcon();
    m_trayManager->AddIcon();
  }
  return 0;
}

LRESULT CMainDlg::OnSysCommand(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
  // Windows uses the low four bits of the command internally; without the mask 0xF063 would not be
  // recognised as SC_CLOSE, 0xF060.
  const WPARAM command = wParam & 0xFFF0;
  if (command == SC_RESTORE && IsIconic(m_hWnd)) {
    ShowWindow(SW_RESTORE);
    return 0;
  }
  // Hides the window instead of closing it. Minimising first leaves it iconic, the state that the
  // restore branch above and OnCopyData test for.
  if (command == SC_CLOSE) {
    ::ShowWindow(m_hWnd, SW_MINIMIZE);
    ::ShowWindow(m_hWnd, SW_HIDE);
    return 0;
  }
  // Other commands, such as moving and sizing, go on to default processing.
  handled = FALSE;
  return 0;
}

LRESULT CMainDlg::OnWindowButton(UINT, WPARAM wParam, LPARAM, BOOL&) {
  switch (wParam) {
    // Same steps as for SC_CLOSE, so the skin's button and the system menu behave alike.
    case kButtonClose:
      ::ShowWindow(m_hWnd, SW_MINIMIZE);
      ::ShowWindow(m_hWnd, SW_HIDE);
      break;
    case kButtonMaximize:
      ToggleMaximize();
      break;
    case kButtonMinimize:
      ::ShowWindow(m_hWnd, SW_MINIMIZE);
      break;
    default:
      break;
  }
  return 1;
}

LRESULT CMainDlg::OnInsertTab(UINT, WPARAM wParam, LPARAM, BOOL&) {
  // The message carries a pointer, so the item must stay valid until this handler returns. The
  // manager is given a copy and not the sender's object.
  const auto* request = reinterpret_cast<const WebPageItem*>(wParam);
  if (!m_pageManager || !request) return 1;
  if (request->url.IsEmpty()) return 1;
  WebPageItem copy(*request);
  if (WebPageItem* page = m_pageManager->CreatePage(copy)) {
    m_pageManager->SwitchPage(page->id);
    m_titleBar.InsertTab(page);
    m_titleBar.SelectTab(page);
  } else {
    // No new page was made, so the tab of the page found under the item's id is selected instead.
    m_titleBar.SelectTab(m_pageManager->FindPage(copy.id));
  }
  return 0;
}

LRESULT CMainDlg::OnCloseTab(UINT, WPARAM wParam, LPARAM, BOOL&) {
  if (!m_pageManager) return 1;
  const int id = static_cast<int>(wParam);
  const auto& pages = m_pageManager->Pages();
  // The neighbour: the page after the closed one, or before it when it is last;
  // an id no page has stands for the first page.
  std::vector<int> ids;
  // The ids are copied because "pages" refers to the manager's own list, which RemovePage is about
  // to change.
  for (const auto& p : pages) ids.push_back(p->id);
  auto at = std::find(ids.begin(), ids.end(), id);
  const size_t index = at == ids.end() ? 0 : static_cast<size_t>(at - ids.begin());
  int neighbour = -1;
  // With ids 3, 5, 8, closing 5 leads to 8 and closing 8 leads to 5. An unknown id counts as index
  // 0 and leads to 5. A single page has no neighbour, so -1 skips the switch below; with more than
  // one, index - 1 is reached only from the last place and cannot underflow.
  if (ids.size() > 1) neighbour = index + 1 < ids.size() ? ids[index + 1] : ids[index - 1];
  m_pageManager->RemovePage(id);
  if (neighbour >= 0) {
    m_pageManager->SwitchPage(neighbour);
    m_titleBar.SelectTab(m_pageManager->FindPage(neighbour));
  }
  return 0;
}

LRESULT CMainDlg::OnSwitchTab(UINT, WPARAM wParam, LPARAM, BOOL&) {
  if (!m_pageManager) return 1;
  m_pageManager->SwitchPage(static_cast<int>(wParam));
  return 0;
}

LRESULT CMainDlg::OnFocusTab(UINT, WPARAM wParam, LPARAM, BOOL&) {
  if (!m_pageManager) return 1;
  const auto* key = reinterpret_cast<LPCWSTR>(wParam);
  if (!key) return 0;
  // The task list page may not exist yet, so it is left to OnTaskList, which makes it when needed.
  // Other keys must belong to pages the manager already has.
  if (CString(key) == kTaskListKey)
    SendMessageW(m_hWnd, kTaskList, 0, 0);
  else
    m_pageManager->FocusPage(CString(key));
  return 0;
}

LRESULT CMainDlg::OnTaskList(UINT, WPARAM, LPARAM, BOOL&) {
  if (!m_pageManager) return 0;
  // Made on first use and kept for later calls. If the creation fails the pointer stays null, and
  // the next request tries again.
  if (!m_taskListPage) {
    WebPageItem request;
    request.url = m_pageManager->BaseUrl() + u"dravik?page=task";
    request.title = u"任务列表";
    request.key = kTaskListKey;
    request.reserved = 0;
    request.standalone = 1;
    m_taskListPage = m_pageManager->CreatePage(request);
    if (m_taskListPage) m_titleBar.InsertTab(m_taskListPage);
  }
  if (m_taskListPage) {
    m_pageManager->FocusPage(m_taskListPage->key);
    m_titleBar.SelectTab(m_taskListPage);
  }
  return 1;
}

LRESULT CMainDlg::OnUserInfoChanged(UINT, WPARAM, LPARAM, BOOL&) {
  m_titleBar.UpdateUserState();
  return 1;
}
