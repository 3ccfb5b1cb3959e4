/*
 * Makes and tears down the hidden window behind a message sink and routes its messages. The
 * constructor leaves the object's address in the window's user data, WindowProc reads it back and
 * calls the derived class's Dispatch, and DestroySinkWindow ends that link. Windows delivers a
 * window's messages on its creating thread and lets only that thread destroy it, so both ends
 * belong there.
 */
#include "MessageCallbackSink.h"

CMessageSinkBase::CMessageSinkBase() {
  CString name;
  name.Format(u"HalvoVelmirMsgDelegateWnd%d", static_cast<int>(GetTickCount()));
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &CMessageSinkBase::WindowProc;
  wc.hInstance = module;
  wc.lpszClassName = name.GetString();
  RegisterClassExW(&wc);  // already registered within the same tick: same procedure
  hwnd_ = CreateWindowExW(0, name.GetString(), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                          module, nullptr);
  if (hwnd_ != nullptr) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ShowWindow(hwnd_, SW_HIDE);
  }
}

CMessageSinkBase::~CMessageSinkBase() { DestroySinkWindow(); }

void CMessageSinkBase::DestroySinkWindow() {
  if (hwnd_ != nullptr) {
    // Unlinked first, so the messages DestroyWindow itself sends reach DefWindowProcW and not a
    // sink whose derived part may already be destroyed.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
    postbox::Drop(hwnd_);
    hwnd_ = nullptr;
  }
}

BOOL CMessageSinkBase::Post(UINT message, WPARAM wParam, LPARAM lParam) const {
  return hwnd_ != nullptr && PostMessageW(hwnd_, message, wParam, lParam);
}

LRESULT CMessageSinkBase::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* sink = reinterpret_cast<CMessageSinkBase*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (sink == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return sink->Dispatch(hwnd, message, wParam, lParam);
}
