// Message crackers: map entries that hand a message's parameters to the
// handler already unpacked. Use them in a map opened with BEGIN_MSG_MAP_EX;
// a handler calls SetMsgHandled(FALSE) to let the message go on.
#pragma once

#include "atlwin.h"

// Builds the window's message entry point in two layers. The outer ProcessWindowMessage saves
// m_bMsgHandled, runs the map in _ProcessWindowMessageEx and puts the flag back. A handler may
// send its own window another message, which re-enters here; if it had already called
// SetMsgHandled(FALSE), the inner message's TRUE would otherwise replace that answer. Entries
// placed after the macro become if statements inside the open switch, tried in order until one
// returns TRUE. END_MSG_MAP must close the switch and function, and its FALSE sends the message to
// default processing. The local bHandled lets plain entries such as MESSAGE_HANDLER share the map.
#define BEGIN_MSG_MAP_EX(theClass)                                                                \
 public:                                                                                          \
  BOOL m_bMsgHandled = TRUE;                                                                      \
  BOOL IsMsgHandled() const { return m_bMsgHandled; }                                             \
  void SetMsgHandled(BOOL handled) { m_bMsgHandled = handled; }                                   \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, \
                            DWORD dwMsgMapID = 0) {                                               \
    const BOOL outerHandled = m_bMsgHandled;                                                      \
    BOOL ret = _ProcessWindowMessageEx(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);          \
    m_bMsgHandled = outerHandled;                                                                 \
    return ret;                                                                                   \
  }                                                                                               \
  BOOL _ProcessWindowMessageEx(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,                \
                               LRESULT& lResult, DWORD dwMsgMapID) {                              \
    BOOL bHandled = TRUE;                                                                         \
    (void)hWnd;                                                                                   \
    (void)uMsg;                                                                                   \
    (void)wParam;                                                                                 \
    (void)lParam;                                                                                 \
    (void)lResult;                                                                                \
    (void)bHandled;                                                                               \
    switch (dwMsgMapID) {                                                                         \
      case 0:

// Sets the flag to TRUE before the call, so a handler that never touches it counts as having
// handled the message. After SetMsgHandled(FALSE) control falls through to the entries below, and
// a value already put in lResult does not stop them. The call argument must assign lResult itself.
// For a void handler that takes a comma expression, as in (func(), lResult = 0), whose outer
// parentheses keep the preprocessor from reading its comma as the start of a third macro argument.
#define _ATL_CRACK(msg, call)              \
  if (uMsg == (msg)) {                     \
    this->SetMsgHandled(TRUE);             \
    call;                                  \
    if (this->IsMsgHandled()) return TRUE; \
  }

// int OnCreate(LPCREATESTRUCT cs): -1 stops the creation.
#define MSG_WM_CREATE(func) \
  _ATL_CRACK(WM_CREATE,     \
             lResult = static_cast<LRESULT>(func(reinterpret_cast<CREATESTRUCTW*>(lParam))))
// void OnDestroy()
#define MSG_WM_DESTROY(func) _ATL_CRACK(WM_DESTROY, (func(), lResult = 0))
// void OnClose()
#define MSG_WM_CLOSE(func) _ATL_CRACK(WM_CLOSE, (func(), lResult = 0))
// void OnTimer(UINT_PTR id)
#define MSG_WM_TIMER(func) _ATL_CRACK(WM_TIMER, (func(static_cast<UINT_PTR>(wParam)), lResult = 0))
// void OnShowWindow(BOOL show, int status)
#define MSG_WM_SHOWWINDOW(func) \
  _ATL_CRACK(WM_SHOWWINDOW,     \
             (func(static_cast<BOOL>(wParam), static_cast<int>(lParam)), lResult = 0))
// BOOL OnCopyData(HWND from, PCOPYDATASTRUCT data)
#define MSG_WM_COPYDATA(func)                \
  _ATL_CRACK(WM_COPYDATA,                    \
             lResult = static_cast<LRESULT>( \
                 func(reinterpret_cast<HWND>(wParam), reinterpret_cast<PCOPYDATASTRUCT>(lParam))))
// void OnCommand(UINT code, int id, HWND control)
#define MSG_WM_COMMAND(func)                                                                      \
  _ATL_CRACK(WM_COMMAND, (func(static_cast<UINT>(HIWORD(wParam)),                                 \
                               static_cast<int>(LOWORD(wParam)), reinterpret_cast<HWND>(lParam)), \
                          lResult = 0))
// LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
#define MESSAGE_HANDLER_EX(msg, func) _ATL_CRACK(msg, lResult = func(uMsg, wParam, lParam))
// Both bounds are included: with WM_USER and WM_USER + 2, messages 0x0400, 0x0401 and 0x0402 all
// reach func, which tells them apart by the uMsg it is given. Bounds in reverse order match
// nothing. The body is written out because _ATL_CRACK tests for one equal value only. Position in
// the map matters: an entry for a single message inside the range must stand above this one, or it
// runs only when func calls SetMsgHandled(FALSE).
#define MESSAGE_RANGE_HANDLER_EX(msgFirst, msgLast, func) \
  if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {          \
    this->SetMsgHandled(TRUE);                            \
    lResult = func(uMsg, wParam, lParam);                 \
    if (this->IsMsgHandled()) return TRUE;                \
  }
// void OnCommand(UINT code, int id, HWND control) for one command id.
#define COMMAND_ID_HANDLER_EX(id, func)                                       \
  if (uMsg == WM_COMMAND && (id) == LOWORD(wParam)) {                         \
    this->SetMsgHandled(TRUE);                                                \
    func(static_cast<UINT>(HIWORD(wParam)), static_cast<int>(LOWORD(wParam)), \
         reinterpret_cast<HWND>(lParam));                                     \
    lResult = 0;                                                              \
    if (this->IsMsgHandled()) return TRUE;                                    \
  }
