// One view of the application: the CEF browser inside the application's
// view window, and the "IPC_View_" commands carried out on it.
#pragma once

#include "Application.h"
#include "ChromeContext.h"
#include "ParasHelper.h"
#include "include/cef_browser.h"

class CRenderProcess;

// The interface through which the process hands a view its messages.
class CRenderViewIPCEvent {
 public:
  virtual ~CRenderViewIPCEvent() = default;
};

class CRenderView : public CApplicationReference<CRenderProcess>, public CRenderViewIPCEvent {
 public:
  CRenderView(CRenderProcess* process, DWORD viewId)
      : CApplicationReference(process), m_viewId(viewId) {}

  // CreateBrowser: the browser in the parent window at the rectangle; its window or null.
  HWND CreateBrowser(HWND parent, const RECT& rect, const CString& context, const CString& url,
                     BOOL offscreen);
  // Reattach: the browser into a new parent at a new rectangle, announced again.
  void Reattach(HWND parent, const RECT& rect);
  static CChromeContext ParseContext(const CString& context) { return CChromeContext::Parse(context); }
  // OnIPCViewMessage: true when the name is one of the view commands. A
  // close destroys the view: nothing of it may be touched afterwards.
  bool OnIPCViewMessage(const CString& name, CParasHelper* message);

  void ShowView(BOOL show);
  void ChangeSizeView(const RECT& rect);
  void Navigate(const CString& url);
  void ExecScript(const CString& script);
  void Activate(BOOL active);
  void MuteAudio(BOOL mute);
  void ShowDevTools(HWND parent, const RECT& rect);
  void CloseDevTools();
  void Close();
  HWND GetBrowserWindow() const;

  DWORD GetViewId() const { return m_viewId; }
  int GetBrowserId() const { return m_browserId; }
  int GetLastLoadError() const { return m_lastLoadError; }
  void SetLastLoadError(int error) { m_lastLoadError = error; }

 private:
  CefRefPtr<CefBrowser> Browser() const;
  void AnnounceReady();

  DWORD m_viewId;
  int m_browserId = -1;
  int m_lastLoadError = 0;
  HWND m_devToolsWindow = nullptr;
};
