// The window table and class registration behind CWindowImpl.
#include "atlwin.h"

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ATL {
namespace {

// Ties window handles to C++ objects, finds the control a parent's message came from, registers
// window classes and creates dialogs from stored resources. Mutexes guard the shared tables and
// CWndClassInfo's registration, while objects being created sit in thread-local slots. For a
// dialog, CreateDialogWindow fills the slot; the first message reaches DialogStartProc, which
// binds the object to the new window and passes the message to the window's current procedure.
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
  // The fields must keep the order and types of the system's DRAWITEMSTRUCT, since messages are
  // read through a cast; only the leading part is declared.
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

HWND FindChildById(HWND parent, int id) {
  if (!parent) return nullptr;
  for (HWND c = ::FindWindowExW(parent, nullptr, nullptr, nullptr); c;
       c = ::FindWindowExW(parent, c, nullptr, nullptr)) {
    if (::GetWindowLongPtrW(c, GWLP_ID) == id) return c;
  }
  return nullptr;
}

HWND ReflectedTarget(HWND parent, UINT msg, WPARAM wParam, LPARAM lParam) {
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
      // For creation and destruction lParam is the child's handle. For other events the child is
      // looked up by the identifier in the high word.
      if (LOWORD(wParam) == WM_CREATE || LOWORD(wParam) == WM_DESTROY)
        target = reinterpret_cast<HWND>(lParam);
      else
        target = FindChildById(parent, HIWORD(wParam));
      break;
    case WM_MEASUREITEM:
      // This message carries a control identifier but no window handle, so the child is searched
      // for. CompareItemHead serves because CtlType and CtlID come first here too. A zero wParam
      // means a menu, which has no control window.
      if (wParam && lParam)
        target = FindChildById(
            parent, static_cast<int>(reinterpret_cast<const CompareItemHead*>(lParam)->CtlID));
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
  // The handle may be null, as for a menu command or a window's own scroll bar, or may no longer
  // name a window; both give null.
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
      // Copying the original class would overwrite these two, so they are saved and put back; the
      // original procedure goes to pWndProc for the caller to chain to.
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
    // An existing class of that name with the same procedure counts as registered. The 1 only
    // marks success and is not the class's real atom.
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

// ---- dialogs -----------------------------------------------------------------------------

namespace {

struct StoredDialog {
  _AtlDialogResource res;
  std::u16string title, font;
};

// Entries are never freed: a replaced one may still be in use by a dialog being made.
struct DialogTable {
  std::mutex m;
  std::map<WORD, StoredDialog*> dialogs;
};

DialogTable& Dialogs() {
  static DialogTable* t = new DialogTable;
  return *t;
}

struct CreatingDialog {
  void* object;
  void (*bind)(void*, HWND);
};
thread_local CreatingDialog t_dialog{nullptr, nullptr};

// The dialog class's procedure: binds the window to the dialog object being
// created, then hands the message to the object's dialog procedure.
LRESULT DialogStartProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CreatingDialog c = t_dialog;
  if (!c.object) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
  // Clearing the slot before binding keeps dialogs made during the binding from taking the same
  // object. If the binding leaves this procedure in place, the call below comes back here, finds
  // the slot empty and ends in DefWindowProcW.
  t_dialog = CreatingDialog{nullptr, nullptr};
  c.bind(c.object, hwnd);
  auto proc = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
  return proc ? proc(hwnd, msg, wParam, lParam) : ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

constexpr char16_t kDialogClass[] = u"#32770";

bool RegisterDialogClass() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DialogStartProc;
    wc.hInstance = _AtlBaseModule.GetModuleInstance();
    wc.lpszClassName = kDialogClass;
    ok = ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  });
  return ok;
}

}  // namespace

void AtlRegisterDialogResource(WORD id, const _AtlDialogResource& resource) {
  auto* d = new StoredDialog{resource, resource.title ? resource.title : u"",
                             resource.fontName ? resource.fontName : u""};
  // Points the resource at the entry's own strings, so the caller's text need not outlive this
  // call. FindDialogResource hands out these same pointers.
  d->res.title = d->title.c_str();
  d->res.fontName = d->font.c_str();
  auto& t = Dialogs();
  std::lock_guard<std::mutex> lock(t.m);
  t.dialogs[id] = d;
}

RECT AtlDialogUnitsToPixels(const _AtlDialogResource& resource, short x, short y, short cx,
                            short cy) {
  const int points = resource.pointSize ? resource.pointSize : 8;
  // Adding 4 before dividing by 8 rounds to the nearest. At 8 points the bases are 6 and 13, so x
  // 10 and cx 50 give left 15 and right 90, and cy 14 gives a height of 22 after truncation.
  const int baseX = (6 * points + 4) / 8, baseY = (13 * points + 4) / 8;
  auto px = [](int du, int base) { return (du * base) / 4; };
  auto py = [](int du, int base) { return (du * base) / 8; };
  const int left = px(x, baseX), top = py(y, baseY);
  return RECT{left, top, left + px(cx, baseX), top + py(cy, baseY)};
}

namespace detail {

bool FindDialogResource(WORD id, _AtlDialogResource* out) {
  auto& t = Dialogs();
  std::lock_guard<std::mutex> lock(t.m);
  auto it = t.dialogs.find(id);
  if (it == t.dialogs.end()) return false;
  *out = it->second->res;
  return true;
}

HWND CreateDialogWindow(const _AtlDialogResource& res, HWND parent, void* object,
                        void (*bind)(void*, HWND)) {
  if (!RegisterDialogClass()) return nullptr;
  RECT r = AtlDialogUnitsToPixels(res, res.x, res.y, res.cx, res.cy);
  RECT origin{};
  // A child's position is already relative to its parent; any other dialog is moved by the
  // parent's top-left screen corner.
  if (parent && ::GetWindowRect(parent, &origin) && !(res.style & WS_CHILD)) {
    r.left += origin.left, r.right += origin.left;
    r.top += origin.top, r.bottom += origin.top;
  }
  t_dialog = CreatingDialog{object, bind};
  HWND h = ::CreateWindowExW(res.exStyle, kDialogClass, res.title, res.style, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, parent, nullptr,
                             _AtlBaseModule.GetModuleInstance(), nullptr);
  // If creation fails before any message arrives, the slot would still hold the object and the
  // next dialog window on this thread would bind to it.
  t_dialog = CreatingDialog{nullptr, nullptr};
  return h;
}

}  // namespace detail

}  // namespace ATL
