// The window table and class registration behind CWindowImpl.
#include "atlwin.h"

#include <mutex>
#include <unordered_map>

namespace ATL {
namespace {

struct WindowTable {
  std::mutex m;
  std::unordered_map<HWND, void*> objects;
};

WindowTable& Table() {
  static WindowTable* t = new WindowTable;  // outlives static destructors that destroy windows
  return *t;
}

std::mutex& ClassLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

thread_local void* t_creating = nullptr;

// The records that notifications carry, as far as the sending control goes.
struct DrawItemHead {
  UINT CtlType, CtlID, itemID, itemAction, itemState;
  HWND hwndItem;
};
struct CompareItemHead {
  UINT CtlType, CtlID;
  HWND hwndItem;
};
struct DeleteItemHead {
  UINT CtlType, CtlID, itemID;
  HWND hwndItem;
};

}  // namespace

namespace detail {

void AddWindowObject(HWND hwnd, void* object) {
  auto& t = Table();
  std::lock_guard<std::mutex> lock(t.m);
  t.objects[hwnd] = object;
}

void* FindWindowObject(HWND hwnd) {
  auto& t = Table();
  std::lock_guard<std::mutex> lock(t.m);
  auto it = t.objects.find(hwnd);
  return it == t.objects.end() ? nullptr : it->second;
}

void RemoveWindowObject(HWND hwnd) {
  auto& t = Table();
  std::lock_guard<std::mutex> lock(t.m);
  t.objects.erase(hwnd);
}

void*& CreatingObject() { return t_creating; }

HWND ReflectedTarget(UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND target = nullptr;
  switch (msg) {
    case WM_COMMAND:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      target = reinterpret_cast<HWND>(lParam);
      break;
    case WM_NOTIFY:
      if (lParam) target = reinterpret_cast<const _AtlNotifyHeader*>(lParam)->hwndFrom;
      break;
    case WM_PARENTNOTIFY:
      if (LOWORD(wParam) == WM_CREATE || LOWORD(wParam) == WM_DESTROY)
        target = reinterpret_cast<HWND>(lParam);
      break;
    case WM_DRAWITEM:
      if (wParam && lParam) target = reinterpret_cast<const DrawItemHead*>(lParam)->hwndItem;
      break;
    case WM_COMPAREITEM:
      if (lParam) target = reinterpret_cast<const CompareItemHead*>(lParam)->hwndItem;
      break;
    case WM_DELETEITEM:
      if (lParam) target = reinterpret_cast<const DeleteItemHead*>(lParam)->hwndItem;
      break;
    default:
      break;
  }
  return target && ::IsWindow(target) ? target : nullptr;
}

}  // namespace detail

ATOM CWndClassInfo::Register(WNDPROC* superProc) {
  std::lock_guard<std::mutex> lock(ClassLock());
  if (!m_atom) {
    const HINSTANCE instance = _AtlBaseModule.GetModuleInstance();
    if (m_lpszOrigName) {
      WNDCLASSEXW orig{};
      orig.cbSize = sizeof orig;
      if (!::GetClassInfoExW(instance, m_lpszOrigName, &orig)) return 0;
      const WNDPROC start = m_wc.lpfnWndProc;
      const LPCWSTR name = m_wc.lpszClassName;
      m_wc = orig;
      m_wc.lpfnWndProc = start;
      m_wc.lpszClassName = name;
      pWndProc = orig.lpfnWndProc;
    }
    m_wc.cbSize = sizeof m_wc;
    m_wc.hInstance = instance;
    if (!m_wc.lpszClassName) {
      win32::FormatWide(u"ATL:%p", static_cast<void*>(this)).copy(m_szAutoName, 40);
      m_wc.lpszClassName = m_szAutoName;
    }
    ATOM atom = ::RegisterClassExW(&m_wc);
    if (!atom && ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS) {
      WNDCLASSEXW have{};
      have.cbSize = sizeof have;
      if (::GetClassInfoExW(instance, m_wc.lpszClassName, &have) &&
          have.lpfnWndProc == m_wc.lpfnWndProc)
        atom = 1;
    }
    if (!atom) return 0;
    m_atom = atom;
  }
  if (superProc && pWndProc) *superProc = pWndProc;
  return m_atom;
}

}  // namespace ATL
