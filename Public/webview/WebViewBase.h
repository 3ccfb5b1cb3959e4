// The native side of one page: a child window of the main window into which
// a browser process puts the page's browser window. It creates its browser
// control through the browser-process window, passes size and visibility on,
// answers the base page commands and hands every other command to the page
// view class derived from it.
#pragma once

#include <json/json.h>

#include <map>

#include "BrowserProcessWnd.h"
#include "ChildProcessHost.h"
#include "IPCMessageHandlerMgr.h"
#include "PelmHost.h"
#include "atlapp.h"
#include "atlwin.h"

class WebViewBase : public ATL::CWindowImpl<WebViewBase, ATL::CWindow, ATL::CNullTraits>,
                    public WTL::CMessageFilter,
                    public CIPCMessageHandler,
                    public IChildProcessExitListener {
 public:
  // The view's own messages (wParam the view id where the browser-process window sends them).
  enum : UINT {
    kRecreateBrowser = 0x8400,
    kUrlChanged = 0x8406,
    kTitleChanged = 0x8407,
    kBrowserGone = 0x8413,
    kParentBrowserGone = 4045,
  };

  DECLARE_WND_CLASS_EX(u"WebViewBaseClass", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, 9)

  BEGIN_MSG_MAP(WebViewBase)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(CBrowserProcessWnd::kViewNavigateError, OnNavigateError)
    MESSAGE_HANDLER(CBrowserProcessWnd::kViewNewWindow, OnNewWindow)
    MESSAGE_HANDLER(CBrowserProcessWnd::kViewDocumentComplete, OnDocumentCompleteMessage)
    MESSAGE_HANDLER(CBrowserProcessWnd::kViewDragFiles, OnDragFiles)
    MESSAGE_HANDLER(kRecreateBrowser, OnRecreateBrowser)
    MESSAGE_HANDLER(kUrlChanged, OnUrlChangedMessage)
    MESSAGE_HANDLER(kTitleChanged, OnTitleChanged)
    MESSAGE_HANDLER(0x8405, OnNothing)
    MESSAGE_RANGE_HANDLER(0x8408, 0x8409, OnNothing)
    MESSAGE_HANDLER(WM_TIMER, OnNothing)
    MESSAGE_HANDLER(kBrowserGone, OnBrowserGone)
    REFLECT_NOTIFICATIONS()
  END_MSG_MAP()

  WebViewBase();
  ~WebViewBase() override;

  // The page hooks; the base versions do nothing and return false.
  // ChromeWebCall: a page command that is not a base command.
  virtual bool ChromeWebCall(const CString& method, const Json::Value& params);
  // OnDocumentComplete: the view's document has loaded.
  virtual bool OnDocumentComplete(DWORD viewId);
  // OnUrlChanged: the view's address changed.
  virtual bool OnUrlChanged(const CString& url);
  // OnDropFiles: files were dragged onto the page.
  virtual bool OnDropFiles(const CString& files);
  // ChromeNavigateError: not called.
  virtual bool ChromeNavigateError();

  // CreateView: the child window (hidden) at the rectangle of the parent's
  // client area, then the browser control; true on success.
  bool CreateView(HWND parent, const RECT* rect);
  // CreateChromeCtrl: creates the browser control, or navigates the existing one.
  void CreateChromeCtrl(const RECT& rect);
  // DestroyChromeCtrl: gives up the browser control (IPC_View_Close).
  void DestroyChromeCtrl();
  // Show: shows or hides the view in both processes (once the page is ready).
  void Show(int show);
  // NotifyWeb / NotifyWebMap: an answer script through the host; E_FAIL without one.
  HRESULT NotifyWeb(const CString& callbackName, const CString& text);
  HRESULT NotifyWebMap(const CString& callbackName, const std::map<CString, int>& values);
  // OnIPCMethodCall: the page call entry; false only without "method".
  bool OnIPCMethodCall(const Json::Value& call) override;
  // ChromeAppCmdInvoke: a base command, else ChromeWebCall; false without a host.
  bool ChromeAppCmdInvoke(const CString& method, const Json::Value& params);
  // PreTranslateMessage: the message filter of the UI thread's loop.
  BOOL PreTranslateMessage(MSG* msg) override;
  // OnChildProcessExit: the browser process has ended; the view gives up its control.
  void OnChildProcessExit(HANDLE process, DWORD hostId) override;

  // HasLayout: the skinned layout was attached at creation.
  bool HasLayout() const { return m_layoutRoot != nullptr; }
  // GetSystemInfoJson: the styled answer of "GetSystemInfo".
  static CString GetSystemInfoJson();

  int pageId = -1;
  CChildProcessHost* host = nullptr;
  CString url;
  CString title;
  int ready = 0;
  int wantedVisible = 0;
  int documentComplete = 0;
  CString backgroundResource;

 protected:
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnNavigateError(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnNewWindow(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDocumentCompleteMessage(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDragFiles(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnRecreateBrowser(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnUrlChangedMessage(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTitleChanged(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnNothing(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
  LRESULT OnBrowserGone(UINT, WPARAM, LPARAM, BOOL&);

 private:
  // AttachLayout: the skinned layout "WebPageWnd.xml" with the background panel in element 1201.
  void AttachLayout();

  bool m_filterAdded = false;
  ATL::CComPtr<PelmUI::Ipelm_window> m_layoutWindow;
  ATL::CComPtr<PelmUI::Ipelm_control> m_layoutRoot;
  CAtlAdviser m_adviser;
};
