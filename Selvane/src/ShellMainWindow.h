// The main window as far as the shell has one yet: a window of the class
// "HalvoSelvaneMainWnd" that takes a second start's command line (WM_COPYDATA
// with the tag 2024), logs it and comes to the front. Closing it ends the
// message loop.
#pragma once

#include "atlapp.h"
#include "atlwin.h"

class CShellMainWindow : public ATL::CWindowImpl<CShellMainWindow, ATL::CWindow, ATL::CFrameWinTraits> {
 public:
  DECLARE_WND_CLASS(u"HalvoSelvaneMainWnd")

  BEGIN_MSG_MAP(CShellMainWindow)
    MESSAGE_HANDLER(WM_COPYDATA, OnCopyData)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  END_MSG_MAP()

  // OnCopyData: TRUE for a second start's command line (tag 2024), else FALSE.
  LRESULT OnCopyData(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnClose(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  // OnDestroy: ends the message loop.
  LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
};

// SecondStartCommandLine: the command line a WM_COPYDATA record carries: at
// most cbData bytes, up to the first NUL; empty for another tag or no data.
CString SecondStartCommandLine(const COPYDATASTRUCT* data);
