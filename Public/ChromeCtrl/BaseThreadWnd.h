// A window object whose window lives on the thread that creates it: the
// class registration, the window procedure and the routing of messages to the
// object's handler, in the manner of an ATL window implementation.
#pragma once

#include <atomic>

#include "win32.h"

template <typename T>
class CBaseThreadWnd {
 public:
  virtual ~CBaseThreadWnd() = default;
  // ProcessWindowMessage: the window's handler; true when handled, with the answer in result.
  virtual BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                    LRESULT& result, DWORD mapId) = 0;
  // GetWindowProc: the procedure that routes the window's messages to this object.
  virtual WNDPROC GetWindowProc() { return &WindowProc; }
  // OnFinalMessage: called after the window's last message; does nothing.
  virtual void OnFinalMessage(HWND hwnd) {}
  // GetWindow: the window, null before it is created and after it is gone.
  HWND GetWindow() const { return m_hWnd.load(); }

 protected:
  // CreateThreadWindow: creates the window on the calling thread (the class,
  // of a generated name, is registered on first use); null on failure.
  HWND CreateThreadWindow(HWND parent, const RECT& rect, DWORD style, DWORD exStyle) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = GetWindowProc();
    wc.lpszClassName = ClassName();
    wc.hInstance = GetModuleHandleW(nullptr);
    RegisterClassExW(&wc);  // a second registration fails harmlessly
    return CreateWindowExW(exStyle, ClassName(), u"", style, rect.left, rect.top,
                           rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                           wc.hInstance, this);
  }

  std::atomic<HWND> m_hWnd{nullptr};

 private:
  static LPCWSTR ClassName() {
    static const CString name = [] {
      CString n;
      n.Format(u"ChromeCtrl:%p", reinterpret_cast<void*>(&WindowProc));
      return n;
    }();
    return name.GetString();
  }

  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      auto* self = static_cast<CBaseThreadWnd*>(cs->lpCreateParams);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      self->m_hWnd.store(hwnd);
    }
    auto* self = reinterpret_cast<CBaseThreadWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    LRESULT result = 0;
    if (!self->ProcessWindowMessage(hwnd, msg, wParam, lParam, result, 0))
      result = DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      self->m_hWnd.store(nullptr);
      self->OnFinalMessage(hwnd);
    }
    return result;
  }
};
