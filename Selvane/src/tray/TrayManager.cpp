/*
 * Shows a notification-area icon through a message-only window and turns its mouse notifications
 * into two actions: the left button brings the main window forward, the right one opens a menu
 * window. The tray window must exist before the icon is added, since the icon record carries its
 * handle. Destroying that window takes the icon out again, while the menu window is made at the
 * first request and kept for later ones.
 */
#include "TrayManager.h"

#include <cstring>

#include "Cutils.h"
#include "TrayWnd.h"

HWND FindMainWindow() {
  HWND window = FindWindowW(u"HalvoSelvaneMainWnd", nullptr);
  // Another program may name a window so; only ours is acted on.
  DWORD process = 0;
  if (!window || !GetWindowThreadProcessId(window, &process) || process != GetCurrentProcessId())
    return nullptr;
  return window;
}

TrayManager::TrayManager() = default;

TrayManager::~TrayManager() {
  // The window goes before the object, because its WM_DESTROY handler still uses the menu's
  // members to end the control connections.
  if (m_menu) {
    if (m_menu->IsWindow()) m_menu->DestroyWindow();
    delete m_menu;
  }
}

HWND TrayManager::CreateTrayWindow() {
  return Create(HWND_MESSAGE, nullptr, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0);
}

// The shell finds an icon by window handle and uID, so adding and deleting both build their record
// here and name the same icon.
void TrayManager::FillIconRecord(NOTIFYICONDATAW& record, UINT flags) const {
  std::memset(&record, 0, sizeof record);
  record.cbSize = sizeof record;
  record.hWnd = m_hWnd;
  record.uID = kIconId;
  record.uFlags = flags;
  record.uCallbackMessage = kIconCallback;
  record.hIcon = LoadIconW(ATL::_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(kIconResource));
  const char16_t tip[] = u"Lumetra";
  static_assert(sizeof tip <= sizeof record.szTip, "the tip fits");
  std::memcpy(record.szTip, tip, sizeof tip);
}

void TrayManager::RemoveIcon() {
  NOTIFYICONDATAW record;
  FillIconRecord(record, NIF_MESSAGE | NIF_ICON);
  Shell_NotifyIconW(NIM_DELETE, &record);
  m_iconAdded = false;
}

void TrayManager::AddIcon() {
  if (m_iconAdded) return;
  NOTIFYICONDATAW record;
  FillIconRecord(record, NIF_MESSAGE | NIF_ICON | NIF_TIP);
  m_iconAdded = Shell_NotifyIconW(NIM_ADD, &record) != FALSE;
}

LRESULT TrayManager::OnIconNotify(UINT, WPARAM, LPARAM lParam, BOOL&) {
  switch (static_cast<UINT>(lParam)) {
    case WM_LBUTTONDOWN:
      if (HWND main = FindMainWindow()) Cutils::BringWindowToFront(main);
      break;
    case WM_RBUTTONDOWN:
    case WM_CONTEXTMENU:
      ShowMenu();
      break;
    default:
      break;
  }
  return 1;
}

LRESULT TrayManager::OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
  // The handle is still valid during WM_DESTROY, so the record can still name the icon.
  RemoveIcon();
  return 0;
}

void TrayManager::ShowMenu() {
  if (!m_menu) m_menu = new CTrayWnd;
  // A menu whose creation failed is tried again at the next request.
  if (!m_menu->IsWindow() && !m_menu->CreateMenuWindow(m_hWnd)) return;
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  RECT menu{0, 0, 0, 0};
  m_menu->GetWindowRect(&menu);
  const int width = menu.right - menu.left, height = menu.bottom - menu.top;
  // The menu lies left of and above the cursor unless that makes the coordinate negative: 120
  // wide, it starts at 380 for a cursor at 500, but at 80 for one at 80.
  const int x = cursor.x - width < 0 ? cursor.x : cursor.x - width;
  const int y = cursor.y - height < 0 ? cursor.y : cursor.y - height;
  m_menu->MoveWindow(x, y, width, height, TRUE);
  m_menu->ShowWindow(SW_SHOW);
  ::BringWindowToTop(m_menu->m_hWnd);
  ::SetForegroundWindow(m_menu->m_hWnd);
  m_menu->SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // The watch starts after the foreground was asked for; a tick before that would find another
  // window in front and hide the menu.
  m_menu->SetTimer(CTrayWnd::kWatchTimer, 50);
}
