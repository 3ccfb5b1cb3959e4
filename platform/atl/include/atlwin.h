// Windows of the class library: CWindow (a handle with helpers), window
// traits and class information, message maps, and CWindowImpl, whose
// window procedure routes every message of its window to the object's map.
//
// Routing: the window is created with the object recorded for the creating
// thread; the class's start procedure takes it at the window's first
// message, enters (window -> object) in the process's window table and puts
// the object's own procedure in place. The table entry goes after the
// window's last message (WM_NCDESTROY), just before OnFinalMessage.
#pragma once

#include "atlbase.h"

#ifndef CS_VREDRAW
#define CS_VREDRAW 0x0001u
#endif
#ifndef CS_HREDRAW
#define CS_HREDRAW 0x0002u
#endif
#ifndef CS_DBLCLKS
#define CS_DBLCLKS 0x0008u
#endif
#ifndef COLOR_WINDOW
#define COLOR_WINDOW 5
#endif
#ifndef WM_NOTIFY
#define WM_NOTIFY 0x004Eu
#endif
#ifndef WM_PARENTNOTIFY
#define WM_PARENTNOTIFY 0x0210u
#endif
#ifndef WM_HSCROLL
#define WM_HSCROLL 0x0114u
#endif
#ifndef WM_VSCROLL
#define WM_VSCROLL 0x0115u
#endif
#ifndef WM_DRAWITEM
#define WM_DRAWITEM 0x002Bu
#endif
#ifndef WM_MEASUREITEM
#define WM_MEASUREITEM 0x002Cu
#endif
#ifndef WM_DELETEITEM
#define WM_DELETEITEM 0x002Du
#endif
#ifndef WM_VKEYTOITEM
#define WM_VKEYTOITEM 0x002Eu
#endif
#ifndef WM_CHARTOITEM
#define WM_CHARTOITEM 0x002Fu
#endif
#ifndef WM_COMPAREITEM
#define WM_COMPAREITEM 0x0039u
#endif
#ifndef WM_CTLCOLORMSGBOX
#define WM_CTLCOLORMSGBOX 0x0132u
#define WM_CTLCOLOREDIT 0x0133u
#define WM_CTLCOLORLISTBOX 0x0134u
#define WM_CTLCOLORBTN 0x0135u
#define WM_CTLCOLORDLG 0x0136u
#define WM_CTLCOLORSCROLLBAR 0x0137u
#define WM_CTLCOLORSTATIC 0x0138u
#endif
// Reflected notifications: the message number plus OCM__BASE, sent to the control.
#define OCM__BASE (WM_USER + 0x1c00)

namespace ATL {

// The header of a WM_NOTIFY record: which control sent it.
struct _AtlNotifyHeader {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};

namespace detail {
// FindChildById: the first child of `parent` (windows of this process) whose id is `id`.
HWND FindChildById(HWND parent, int id);
}  // namespace detail

// ---- argument helpers ---------------------------------------------------------------

// _U_RECT: a rectangle given by pointer or by reference (null: the default rectangle).
class _U_RECT {
 public:
  _U_RECT(std::nullptr_t) : m_lpRect(nullptr) {}
  _U_RECT(LPRECT rect) : m_lpRect(rect) {}
  _U_RECT(RECT& rect) : m_lpRect(&rect) {}
  LPRECT m_lpRect;
};

// _U_MENUorID: a menu handle or a child window's id.
class _U_MENUorID {
 public:
  _U_MENUorID(HMENU menu) : m_hMenu(menu) {}
  _U_MENUorID(UINT id) : m_hMenu(reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))) {}
  _U_MENUorID(int id) : m_hMenu(reinterpret_cast<HMENU>(static_cast<INT_PTR>(id))) {}
  HMENU m_hMenu;
};

// ---- CWindow -------------------------------------------------------------------------------

// CWindow: a window handle and the calls on it. It owns nothing: destroying
// a CWindow leaves the window alone.
class CWindow {
 public:
  // rcDefault: the rectangle that lets the system choose position and size.
  static inline RECT rcDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

  CWindow(HWND hwnd = nullptr) noexcept : m_hWnd(hwnd) {}
  CWindow& operator=(HWND hwnd) noexcept {
    m_hWnd = hwnd;
    return *this;
  }
  operator HWND() const noexcept { return m_hWnd; }
  void Attach(HWND hwnd) noexcept { m_hWnd = hwnd; }
  HWND Detach() noexcept {
    HWND h = m_hWnd;
    m_hWnd = nullptr;
    return h;
  }

  // Create: a window of a registered class; the handle is kept and returned (null on failure).
  HWND Create(LPCWSTR className, HWND parent, _U_RECT rect = nullptr, LPCWSTR name = nullptr,
              DWORD style = 0, DWORD exStyle = 0, _U_MENUorID menuOrId = 0U,
              LPVOID param = nullptr) {
    const RECT& r = rect.m_lpRect ? *rect.m_lpRect : rcDefault;
    m_hWnd = ::CreateWindowExW(exStyle, className, name, style, r.left, r.top,
                               Extent(r.left, r.right), Extent(r.top, r.bottom), parent,
                               menuOrId.m_hMenu, _AtlBaseModule.GetModuleInstance(), param);
    return m_hWnd;
  }
  // DestroyWindow: destroys the window (owner thread only); the handle is cleared on success.
  BOOL DestroyWindow() {
    if (!::DestroyWindow(m_hWnd)) return FALSE;
    m_hWnd = nullptr;
    return TRUE;
  }

  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
  HWND GetParent() const { return ::GetParent(m_hWnd); }
  HWND SetParent(HWND parent) { return ::SetParent(m_hWnd, parent); }
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
  LONG_PTR GetWindowLongPtr(int index) const { return ::GetWindowLongPtrW(m_hWnd, index); }
  LONG_PTR SetWindowLongPtr(int index, LONG_PTR value) {
    return ::SetWindowLongPtrW(m_hWnd, index, value);
  }
  int GetDlgCtrlID() const { return static_cast<int>(::GetWindowLongPtrW(m_hWnd, GWLP_ID)); }
  // GetDlgItem: the child window (of this process) with that id, or null.
  HWND GetDlgItem(int id) const;
  // ModifyStyle / ModifyStyleEx: removes, then adds bits; with flags, the frame
  // is refreshed through SetWindowPos. FALSE when the style did not change.
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0) {
    return Modify(GWL_STYLE, remove, add, flags);
  }
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0) {
    return Modify(GWL_EXSTYLE, remove, add, flags);
  }

  BOOL SetWindowText(LPCWSTR text) { return ::SetWindowTextW(m_hWnd, text); }
  int GetWindowText(LPWSTR buffer, int cch) const { return ::GetWindowTextW(m_hWnd, buffer, cch); }
  // GetWindowText: the whole title into a CString; returns its length.
  int GetWindowText(CString& text) const {
    const int n = ::GetWindowTextLengthW(m_hWnd);
    int got = ::GetWindowTextW(m_hWnd, text.GetBufferSetLength(n), n + 1);
    text.ReleaseBuffer(got);
    return got;
  }
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }

  BOOL GetWindowRect(LPRECT rect) const { return ::GetWindowRect(m_hWnd, rect); }
  BOOL GetClientRect(LPRECT rect) const { return ::GetClientRect(m_hWnd, rect); }
  BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
    return ::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  BOOL MoveWindow(const RECT* rect, BOOL repaint = TRUE) {
    return ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left,
                        rect->bottom - rect->top, repaint);
  }
  BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
  }
  BOOL SetWindowPos(HWND after, const RECT* rect, UINT flags) {
    return ::SetWindowPos(m_hWnd, after, rect->left, rect->top, rect->right - rect->left,
                          rect->bottom - rect->top, flags);
  }
  // CenterWindow: centres the window on `center`, else on its parent (child
  // windows) or owner (others). FALSE when there is none to centre on.
  BOOL CenterWindow(HWND center = nullptr) {
    const bool child = (GetStyle() & WS_CHILD) != 0;
    if (!center)
      center = child ? ::GetParent(m_hWnd)
                     : reinterpret_cast<HWND>(::GetWindowLongPtrW(m_hWnd, GWLP_HWNDPARENT));
    RECT self{}, area{};
    if (!center || !::GetWindowRect(m_hWnd, &self)) return FALSE;
    if (!(child ? ::GetClientRect(center, &area) : ::GetWindowRect(center, &area))) return FALSE;
    const int w = self.right - self.left, h = self.bottom - self.top;
    const int x = area.left + ((area.right - area.left) - w) / 2;
    const int y = area.top + ((area.bottom - area.top) - h) / 2;
    return ::SetWindowPos(m_hWnd, nullptr, x, y, -1, -1,
                          SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  BOOL Invalidate(BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, erase); }
  BOOL InvalidateRect(const RECT* rect, BOOL erase = TRUE) {
    return ::InvalidateRect(m_hWnd, rect, erase);
  }
  BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }

  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendMessageW(m_hWnd, msg, wParam, lParam);
  }
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::PostMessageW(m_hWnd, msg, wParam, lParam);
  }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) {
    return ::SetTimer(m_hWnd, id, elapse, proc);
  }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

  HWND m_hWnd;

 private:
  // Extent: right - left, where a CW_USEDEFAULT origin leaves the extent to the system too.
  static int Extent(LONG from, LONG to) {
    if (from == CW_USEDEFAULT) return CW_USEDEFAULT;
    return static_cast<int>(static_cast<int64_t>(to) - from);
  }
  BOOL Modify(int index, DWORD remove, DWORD add, UINT flags) {
    const DWORD old = static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, index));
    const DWORD now = (old & ~remove) | add;
    if (now == old) return FALSE;
    ::SetWindowLongPtrW(m_hWnd, index, static_cast<LONG_PTR>(now));
    if (flags)
      ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
  }
};

// ---- traits and class information -------------------------------------------------------------

// CWinTraits: the styles a window class is created with when Create gets 0.
template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0>
class CWinTraits {
 public:
  static DWORD GetWndStyle(DWORD style) { return style == 0 ? t_dwStyle : style; }
  static DWORD GetWndExStyle(DWORD exStyle) { return exStyle == 0 ? t_dwExStyle : exStyle; }
};
// CWinTraitsOR: the traits' styles added to the ones given.
template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0, class TWinTraits = CWinTraits<>>
class CWinTraitsOR {
 public:
  static DWORD GetWndStyle(DWORD style) {
    return style | t_dwStyle | TWinTraits::GetWndStyle(style);
  }
  static DWORD GetWndExStyle(DWORD exStyle) {
    return exStyle | t_dwExStyle | TWinTraits::GetWndExStyle(exStyle);
  }
};
typedef CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0> CControlWinTraits;
typedef CWinTraits<WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_APPWINDOW>
    CFrameWinTraits;
typedef CWinTraits<0, 0> CNullTraits;

// CWndClassInfo: a window class registered once per process, on first Create.
struct CWndClassInfo {
  WNDCLASSEXW m_wc;
  LPCWSTR m_lpszOrigName;  // a class to take the procedure from (superclassing), or null
  WNDPROC pWndProc;        // the original class's procedure when superclassing
  ATOM m_atom;
  WCHAR m_szAutoName[48];

  // Register: registers the class (a generated name when it has none) and
  // gives the procedure that unhandled messages go to; the class atom, 0
  // when registration failed. A class of the same name registered with the
  // same start procedure counts as registered.
  ATOM Register(WNDPROC* superProc);
};

#define DECLARE_WND_CLASS_EX(WndClassName, style, bkgnd)                                     \
  static ATL::CWndClassInfo& GetWndClassInfo() {                                             \
    static ATL::CWndClassInfo wc = {                                                         \
        {sizeof(WNDCLASSEXW), style, StartWindowProc, 0, 0, nullptr, nullptr, nullptr,       \
         reinterpret_cast<HBRUSH>(static_cast<INT_PTR>((bkgnd) + 1)), nullptr, WndClassName, \
         nullptr},                                                                           \
        nullptr,                                                                             \
        nullptr,                                                                             \
        0,                                                                                   \
        {0}};                                                                                \
    return wc;                                                                               \
  }
#define DECLARE_WND_CLASS(WndClassName) \
  DECLARE_WND_CLASS_EX(WndClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)
#define DECLARE_WND_SUPERCLASS(WndClassName, OrigWndClassName)                                   \
  static ATL::CWndClassInfo& GetWndClassInfo() {                                                 \
    static ATL::CWndClassInfo wc = {{sizeof(WNDCLASSEXW), 0, StartWindowProc, 0, 0, nullptr,     \
                                     nullptr, nullptr, nullptr, nullptr, WndClassName, nullptr}, \
                                    OrigWndClassName,                                            \
                                    nullptr,                                                     \
                                    0,                                                           \
                                    {0}};                                                        \
    return wc;                                                                                   \
  }

// ---- message maps
// --------------------------------------------------------------------------------

// CMessageMap: an object that handles messages through its map.
class CMessageMap {
 public:
  // ProcessWindowMessage: TRUE when the map handled the message (answer in
  // result); mapId selects the part of the map (0, or an ALT_MSG_MAP id).
  virtual BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                    LRESULT& result, DWORD mapId) = 0;
};

#define BEGIN_MSG_MAP(theClass)                                                                   \
 public:                                                                                          \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, \
                            DWORD dwMsgMapID = 0) {                                               \
    BOOL bHandled = TRUE;                                                                         \
    (void)hWnd;                                                                                   \
    (void)uMsg;                                                                                   \
    (void)wParam;                                                                                 \
    (void)lParam;                                                                                 \
    (void)lResult;                                                                                \
    (void)bHandled;                                                                               \
    switch (dwMsgMapID) {                                                                         \
      case 0:
#define ALT_MSG_MAP(msgMapID) \
  break;                      \
  case msgMapID:
#define END_MSG_MAP() \
  break;              \
  default:            \
    break;            \
    }                 \
    return FALSE;     \
    }
#define DECLARE_EMPTY_MSG_MAP() \
 public:                        \
  BOOL ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&, DWORD = 0) { return FALSE; }

#define MESSAGE_HANDLER(msg, func)                  \
  if (uMsg == (msg)) {                              \
    bHandled = TRUE;                                \
    lResult = func(uMsg, wParam, lParam, bHandled); \
    if (bHandled) return TRUE;                      \
  }
#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func) \
  if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {       \
    bHandled = TRUE;                                   \
    lResult = func(uMsg, wParam, lParam, bHandled);    \
    if (bHandled) return TRUE;                         \
  }
#define COMMAND_HANDLER(id, code, func)                                                       \
  if (uMsg == WM_COMMAND && (id) == LOWORD(wParam) && (code) == HIWORD(wParam)) {             \
    bHandled = TRUE;                                                                          \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
    if (bHandled) return TRUE;                                                                \
  }
#define COMMAND_ID_HANDLER(id, func)                                                          \
  if (uMsg == WM_COMMAND && (id) == LOWORD(wParam)) {                                         \
    bHandled = TRUE;                                                                          \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
    if (bHandled) return TRUE;                                                                \
  }
#define COMMAND_CODE_HANDLER(code, func)                                                      \
  if (uMsg == WM_COMMAND && (code) == HIWORD(wParam)) {                                       \
    bHandled = TRUE;                                                                          \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
    if (bHandled) return TRUE;                                                                \
  }
#define COMMAND_RANGE_HANDLER(idFirst, idLast, func)                                          \
  if (uMsg == WM_COMMAND && LOWORD(wParam) >= (idFirst) && LOWORD(wParam) <= (idLast)) {      \
    bHandled = TRUE;                                                                          \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
    if (bHandled) return TRUE;                                                                \
  }
#define NOTIFY_HANDLER(id, cd, func)                                                      \
  if (uMsg == WM_NOTIFY &&                                                                \
      (id) == reinterpret_cast<const ATL::_AtlNotifyHeader*>(lParam)->idFrom &&           \
      (cd) == reinterpret_cast<const ATL::_AtlNotifyHeader*>(lParam)->code) {             \
    bHandled = TRUE;                                                                      \
    lResult = func(static_cast<int>(wParam), reinterpret_cast<LPVOID>(lParam), bHandled); \
    if (bHandled) return TRUE;                                                            \
  }
// CHAIN_MSG_MAP: offers the message to a base class's map (its part 0).
#define CHAIN_MSG_MAP(theChainClass)                                                 \
  if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0)) { \
    return TRUE;                                                                     \
  }
#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                           \
  if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0)) { \
    return TRUE;                                                                       \
  }
#define CHAIN_MSG_MAP_ALT(theChainClass, msgMapID)                                          \
  if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID)) { \
    return TRUE;                                                                            \
  }
#define CHAIN_MSG_MAP_ALT_MEMBER(theChainMember, msgMapID)                                    \
  if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID)) { \
    return TRUE;                                                                              \
  }
// REFLECT_NOTIFICATIONS: control notifications go back to the control, as OCM__BASE + message.
#define REFLECT_NOTIFICATIONS()                                           \
  {                                                                       \
    bHandled = TRUE;                                                      \
    lResult = this->ReflectNotifications(uMsg, wParam, lParam, bHandled); \
    if (bHandled) return TRUE;                                            \
  }
#define DEFAULT_REFLECTION_HANDLER() \
  if (this->DefaultReflectionHandler(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;

// ---- window implementations
// --------------------------------------------------------------------------

namespace detail {
// The window table of the process: window -> the object whose map handles it.
void AddWindowObject(HWND hwnd, void* object);
void* FindWindowObject(HWND hwnd);
void RemoveWindowObject(HWND hwnd);
// The object whose window the calling thread is creating, until its first message.
void*& CreatingObject();
// ReflectedTarget: the control that a notification message came from, or null.
HWND ReflectedTarget(HWND parent, UINT msg, WPARAM wParam, LPARAM lParam);
}  // namespace detail

// CWindowImplRoot: the window handle and the map, with the message being handled.
template <class TBase = CWindow>
class CWindowImplRoot : public TBase, public CMessageMap {
 public:
  enum { WINSTATE_DESTROYED = 0x00000001 };
  CWindowImplRoot() : m_pCurrentMsg(nullptr), m_dwState(0) {}
  // An object that goes before its window hands the window to DefWindowProcW.
  virtual ~CWindowImplRoot() {
    if (this->m_hWnd && detail::FindWindowObject(this->m_hWnd) == static_cast<void*>(this)) {
      ::SetWindowLongPtrW(this->m_hWnd, GWLP_WNDPROC,
                          reinterpret_cast<LONG_PTR>(&::DefWindowProcW));
      detail::RemoveWindowObject(this->m_hWnd);
    }
  }

  // GetCurrentMessage: the message being handled (null outside a handler).
  const MSG* GetCurrentMessage() const { return m_pCurrentMsg; }
  // ReflectNotifications: sends a control's notification back to the control
  // as OCM__BASE + the message and answers its result; not handled (bHandled
  // FALSE) for other messages or when the control cannot be found.
  LRESULT ReflectNotifications(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    HWND target = detail::ReflectedTarget(this->m_hWnd, msg, wParam, lParam);
    if (!target) {
      bHandled = FALSE;
      return 1;
    }
    return ::SendMessageW(target, OCM__BASE + msg, wParam, lParam);
  }
  // DefaultReflectionHandler: a reflected message that the control did not
  // handle goes to DefWindowProcW; TRUE for reflected messages.
  static BOOL DefaultReflectionHandler(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                       LRESULT& result) {
    const UINT first = OCM__BASE + WM_DRAWITEM, last = OCM__BASE + WM_CTLCOLORSTATIC;
    if (msg < first || msg > last) return FALSE;
    result = ::DefWindowProcW(hwnd, msg - OCM__BASE, wParam, lParam);
    return TRUE;
  }

  const MSG* m_pCurrentMsg;
  DWORD m_dwState;
};

// CWindowImplBaseT: the routing procedures and the default processing.
template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImplBaseT : public CWindowImplRoot<TBase> {
 public:
  WNDPROC m_pfnSuperWindowProc = ::DefWindowProcW;

  static DWORD GetWndStyle(DWORD style) { return TWinTraits::GetWndStyle(style); }
  static DWORD GetWndExStyle(DWORD exStyle) { return TWinTraits::GetWndExStyle(exStyle); }

  // GetWindowProc: the procedure that routes this window's messages to the object.
  virtual WNDPROC GetWindowProc() { return WindowProc; }
  // OnFinalMessage: called after the window's last message, when the object
  // no longer has a window; the object may delete itself here.
  virtual void OnFinalMessage(HWND hwnd) {}

  // DefWindowProc: the default processing of the class (the superclass's procedure).
  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::CallWindowProcW(m_pfnSuperWindowProc, this->m_hWnd, msg, wParam, lParam);
  }
  // DefWindowProc (no arguments): the message being handled, to the default processing.
  LRESULT DefWindowProc() {
    const MSG* m = this->m_pCurrentMsg;
    return m ? DefWindowProc(m->message, m->wParam, m->lParam) : 0;
  }

  // StartWindowProc: the class procedure; binds the window to the object being created.
  static LRESULT StartWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    void*& slot = detail::CreatingObject();
    auto* self = static_cast<CWindowImplBaseT*>(slot);
    if (!self) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    slot = nullptr;
    self->m_hWnd = hwnd;
    detail::AddWindowObject(hwnd, self);
    WNDPROC proc = self->GetWindowProc();
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    return proc(hwnd, msg, wParam, lParam);
  }

  // WindowProc: hands the message to the object's map; what the map leaves
  // goes to DefWindowProc. After WM_NCDESTROY (once the outermost message of
  // the window has returned) the object lets go of the window and
  // OnFinalMessage runs.
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CWindowImplBaseT*>(detail::FindWindowObject(hwnd));
    if (!self) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    MSG current{hwnd, msg, wParam, lParam, 0, {0, 0}, 0};
    const MSG* outer = self->m_pCurrentMsg;
    self->m_pCurrentMsg = &current;
    LRESULT result = 0;
    BOOL handled = self->ProcessWindowMessage(hwnd, msg, wParam, lParam, result, 0);
    self->m_pCurrentMsg = outer;
    if (!handled) result = self->DefWindowProc(msg, wParam, lParam);
    if (msg == WM_NCDESTROY) self->m_dwState |= CWindowImplRoot<TBase>::WINSTATE_DESTROYED;
    if ((self->m_dwState & CWindowImplRoot<TBase>::WINSTATE_DESTROYED) && outer == nullptr) {
      self->m_dwState &= ~static_cast<DWORD>(CWindowImplRoot<TBase>::WINSTATE_DESTROYED);
      HWND gone = self->m_hWnd;
      self->m_hWnd = nullptr;
      detail::RemoveWindowObject(gone);
      self->OnFinalMessage(gone);
    }
    return result;
  }

  // Create: creates the window of the registered class for this object;
  // null on failure (also when the object already has a window).
  HWND Create(HWND parent, _U_RECT rect, LPCWSTR name, DWORD style, DWORD exStyle,
              _U_MENUorID menuOrId, ATOM atom, LPCWSTR className, LPVOID param) {
    if (atom == 0 || this->m_hWnd) {
      SetLastError(this->m_hWnd ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
      return nullptr;
    }
    const RECT& r = rect.m_lpRect ? *rect.m_lpRect : CWindow::rcDefault;
    const int cx = r.left == CW_USEDEFAULT ? CW_USEDEFAULT : static_cast<int>(r.right - r.left);
    const int cy = r.left == CW_USEDEFAULT ? CW_USEDEFAULT : static_cast<int>(r.bottom - r.top);
    detail::CreatingObject() = this;
    HWND h = ::CreateWindowExW(exStyle, className, name, style, r.left, r.top, cx, cy, parent,
                               menuOrId.m_hMenu, _AtlBaseModule.GetModuleInstance(), param);
    detail::CreatingObject() = nullptr;
    return h;
  }
};

typedef CWindowImplBaseT<CWindow> CWindowImplBase;

inline HWND CWindow::GetDlgItem(int id) const { return detail::FindChildById(m_hWnd, id); }

// CWindowImpl: a window of T's class (DECLARE_WND_CLASS in T, or a generated
// name) whose messages go to T's message map.
template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBaseT<TBase, TWinTraits> {
 public:
  using CWindowImplBaseT<TBase, TWinTraits>::StartWindowProc;
  DECLARE_WND_CLASS(nullptr)

  // Create: registers the class on first use and creates the window with
  // T's traits where style or exStyle are 0; the window (also in m_hWnd) or null.
  HWND Create(HWND parent, _U_RECT rect = nullptr, LPCWSTR name = nullptr, DWORD style = 0,
              DWORD exStyle = 0, _U_MENUorID menuOrId = 0U, LPVOID param = nullptr) {
    CWndClassInfo& info = T::GetWndClassInfo();
    ATOM atom = info.Register(&this->m_pfnSuperWindowProc);
    style = T::GetWndStyle(style);
    exStyle = T::GetWndExStyle(exStyle);
    return CWindowImplBaseT<TBase, TWinTraits>::Create(parent, rect, name, style, exStyle, menuOrId,
                                                       atom, info.m_wc.lpszClassName, param);
  }
};

// ---- dialogs ------------------------------------------------------------------------------------

#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#endif
#ifndef DS_SETFONT
#define DS_SETFONT 0x40u
#define DS_MODALFRAME 0x80u
#define DS_FIXEDSYS 0x0008u
#define DS_CENTER 0x0800u
#endif
#ifndef WM_INITDIALOG
#define WM_INITDIALOG 0x0110u
#endif
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// A dialog resource of the program: what a resource script says of a dialog
// that has no controls. Position and size are in dialog units of its font.
struct _AtlDialogResource {
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
  LPCWSTR title;     // may be null
  LPCWSTR fontName;  // may be null (the system's dialog font)
  WORD pointSize;    // 0: 8 points
};

// AtlRegisterDialogResource: enters the program's dialog resource `id` (a
// copy is kept); a second registration of an id replaces the first. The
// program does this once at start-up, as its resource script would.
void AtlRegisterDialogResource(WORD id, const _AtlDialogResource& resource);
// AtlDialogUnitsToPixels: a rectangle of dialog units in pixels for the
// resource's font (an 8-point font has base units of 6 by 13 pixels).
RECT AtlDialogUnitsToPixels(const _AtlDialogResource& resource, short x, short y, short cx,
                            short cy);

namespace detail {
// FindDialogResource: a copy of a registered resource; false when there is none.
bool FindDialogResource(WORD id, _AtlDialogResource* out);
// CreateDialogWindow: creates the window of a dialog resource for `object`,
// binding it through `bind` before its first message; null on failure.
HWND CreateDialogWindow(const _AtlDialogResource& resource, HWND parent, void* object,
                        void (*bind)(void* object, HWND hwnd));
}  // namespace detail

// CDialogImplBaseT: the dialog procedure and the default dialog processing.
template <class TBase = CWindow>
class CDialogImplBaseT : public CWindowImplRoot<TBase> {
 public:
  // GetDialogProc: the procedure that routes the dialog's messages to the object.
  virtual DLGPROC GetDialogProc() { return DialogProc; }
  // OnFinalMessage: called after the dialog window's last message.
  virtual void OnFinalMessage(HWND hwnd) {}

  // DialogProc: the map first; what it leaves gets the default dialog
  // processing (WM_CLOSE becomes the IDCANCEL command, the rest
  // DefWindowProcW). After WM_NCDESTROY the object lets go of the window.
  static INT_PTR DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CDialogImplBaseT*>(detail::FindWindowObject(hwnd));
    if (!self) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    MSG current{hwnd, msg, wParam, lParam, 0, {0, 0}, 0};
    const MSG* outer = self->m_pCurrentMsg;
    self->m_pCurrentMsg = &current;
    LRESULT result = 0;
    BOOL handled = self->ProcessWindowMessage(hwnd, msg, wParam, lParam, result, 0);
    self->m_pCurrentMsg = outer;
    if (!handled) {
      if (msg == WM_CLOSE)
        result = ::SendMessageW(hwnd, WM_COMMAND, MAKELONG(IDCANCEL, 0), 0);
      else
        result = ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    if (msg == WM_NCDESTROY) self->m_dwState |= CWindowImplRoot<TBase>::WINSTATE_DESTROYED;
    if ((self->m_dwState & CWindowImplRoot<TBase>::WINSTATE_DESTROYED) && outer == nullptr) {
      self->m_dwState &= ~static_cast<DWORD>(CWindowImplRoot<TBase>::WINSTATE_DESTROYED);
      HWND gone = self->m_hWnd;
      self->m_hWnd = nullptr;
      detail::RemoveWindowObject(gone);
      self->m_bEnded = true;
      self->OnFinalMessage(gone);
    }
    return result;
  }

  // EndDialog: ends the dialog with `result`: the window is hidden and its
  // owner enabled again; a modal run returns (and destroys the window), a
  // modeless window stays. FALSE without a window.
  BOOL EndDialog(int result) {
    if (!this->m_hWnd) return FALSE;
    m_nResult = result;
    m_bEnded = true;
    ::ShowWindow(this->m_hWnd, SW_HIDE);
    if (HWND owner = reinterpret_cast<HWND>(::GetWindowLongPtrW(this->m_hWnd, GWLP_HWNDPARENT)))
      ::EnableWindow(owner, TRUE);
    if (m_bModal) ::PostMessageW(this->m_hWnd, WM_NULL, 0, 0);  // wakes the modal loop
    return TRUE;
  }

  static void Bind(void* object, HWND hwnd) {
    auto* self = static_cast<CDialogImplBaseT*>(object);
    self->m_hWnd = hwnd;
    detail::AddWindowObject(hwnd, self);
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->GetDialogProc()));
  }

  bool m_bModal = false;
  bool m_bEnded = false;
  int m_nResult = 0;
};

// CDialogImpl: a dialog of T's resource T::IDD (AtlRegisterDialogResource)
// whose messages go to T's message map; modal (DoModal) or modeless (Create).
template <class T, class TBase = CWindow>
class CDialogImpl : public CDialogImplBaseT<TBase> {
 public:
  // DoModal: creates the dialog owned by `parent` (disabled meanwhile), sends
  // WM_INITDIALOG with initParam, shows it, and runs its own message loop
  // until EndDialog; the window is destroyed and EndDialog's result
  // returned. -1 when the dialog cannot be created (no such resource:
  // ERROR_RESOURCE_NAME_NOT_FOUND). A WM_QUIT ends the run with 0 and is
  // posted again for the loop outside.
  INT_PTR DoModal(HWND parent = nullptr, LPARAM initParam = 0) {
    _AtlDialogResource res{};
    if (this->m_hWnd || !detail::FindDialogResource(static_cast<WORD>(T::IDD), &res)) {
      ::SetLastError(this->m_hWnd ? ERROR_INVALID_PARAMETER : ERROR_RESOURCE_NAME_NOT_FOUND);
      return -1;
    }
    this->m_bModal = true;
    this->m_bEnded = false;
    this->m_nResult = 0;
    res.style &= ~static_cast<DWORD>(WS_VISIBLE);
    HWND h = detail::CreateDialogWindow(res, parent, this, &CDialogImplBaseT<TBase>::Bind);
    if (!h) {
      this->m_bModal = false;
      return -1;
    }
    const bool ownerWasEnabled = parent && ::IsWindowEnabled(parent);
    if (ownerWasEnabled) ::EnableWindow(parent, FALSE);
    ::SendMessageW(h, WM_INITDIALOG, 0, initParam);
    if (!this->m_bEnded && this->m_hWnd) ::ShowWindow(h, SW_SHOWNORMAL);
    while (!this->m_bEnded && this->m_hWnd) {
      MSG msg;
      const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
      if (got == -1) continue;
      if (got == 0) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        this->m_nResult = 0;
        break;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (ownerWasEnabled) ::EnableWindow(parent, TRUE);
    if (this->m_hWnd) ::DestroyWindow(this->m_hWnd);
    this->m_bModal = false;
    return this->m_nResult;
  }

  // Create: the modeless dialog owned by `parent`; WM_INITDIALOG with
  // initParam, shown when the resource's style has WS_VISIBLE. The window
  // (also in m_hWnd), or null.
  HWND Create(HWND parent, LPARAM initParam = 0) {
    _AtlDialogResource res{};
    if (this->m_hWnd || !detail::FindDialogResource(static_cast<WORD>(T::IDD), &res)) {
      ::SetLastError(this->m_hWnd ? ERROR_INVALID_PARAMETER : ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    this->m_bModal = false;
    this->m_bEnded = false;
    const bool visible = (res.style & WS_VISIBLE) != 0;
    res.style &= ~static_cast<DWORD>(WS_VISIBLE);
    HWND h = detail::CreateDialogWindow(res, parent, this, &CDialogImplBaseT<TBase>::Bind);
    if (!h) return nullptr;
    ::SendMessageW(h, WM_INITDIALOG, 0, initParam);
    if (visible && this->m_hWnd) ::ShowWindow(h, SW_SHOWNORMAL);
    return this->m_hWnd;
  }
  // Create: as above, then moved to `rect`.
  HWND Create(HWND parent, RECT& rect, LPARAM initParam = 0) {
    HWND h = Create(parent, initParam);
    if (h)
      ::SetWindowPos(h, nullptr, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    return h;
  }
  // DestroyWindow: destroys a modeless dialog.
  BOOL DestroyWindow() {
    if (this->m_bModal || !this->m_hWnd) return FALSE;
    return ::DestroyWindow(this->m_hWnd);
  }
};

}  // namespace ATL
