// The web pop-up window: a modal skinned window with a title line, a close
// button and one page view (MainBrowser) below. It ends with its close
// button or when its own page sends the CloseWindow command (message 4076).
// Run modally with DoModal(owner) after SetRequest; it answers 0. UI thread only.
#pragma once

#include <memory>

#include "CommonNewWindow.h"
#include "SkinDialog.h"

class MainBrowser;

class CWebCommonDlg : public CSkinDialog<CWebCommonDlg> {
 public:
  // The CloseWindow command of the pop-up's own page.
  enum : UINT { kCloseWindow = 4076 };

  CWebCommonDlg();
  ~CWebCommonDlg() override;

  // SetRequest: the page to show (shared with the caller); call before DoModal.
  void SetRequest(std::shared_ptr<CommonNewWindow> request) { m_request = std::move(request); }
  // View: the page's view while the window exists, else null (not owned by the caller).
  MainBrowser* View() const { return m_view.get(); }

  BEGIN_MSG_MAP(CWebCommonDlg)
  MESSAGE_HANDLER(kCloseWindow, OnCloseWindow)
  CHAIN_MSG_MAP(CSkinDialog<CWebCommonDlg>)
  END_MSG_MAP()

  // The CSkinDialog hooks.
  static LPCWSTR LayoutFile() { return u"WebCommonWnd.xml"; }
  static constexpr bool kKeepResources = false;
  BOOL OnSkinLoaded();
  void OnClick(WORD id);
  // OnSkinDestroy: the view gives up its page (IPC_View_Close) and goes.
  void OnSkinDestroy();

 private:
  LRESULT OnCloseWindow(UINT, WPARAM, LPARAM, BOOL&);
  // SetupPage: the view made; with an address, the window sized to the
  // request, the view created over the page area and shown, centred again.
  void SetupPage();

  ATL::CComPtr<PelmUI::Ipelm_control> m_pageArea;
  ATL::CComPtr<PelmUI::Ipelm_button> m_close;
  ATL::CComPtr<PelmUI::Ipelm_text> m_title;
  std::unique_ptr<MainBrowser> m_view;
  std::shared_ptr<CommonNewWindow> m_request;
};
