/*
 * Shows a web page inside a skinned modal window and takes the page down before the window goes.
 * OnSkinLoaded must bind the three skin controls before SetupPage runs, which writes to the title
 * and measures the page area. The close button and the page's close message both end the dialog
 * with 0.
 */
#include "WebCommonDlg.h"

#include "MainBrowser.h"

using namespace PelmUI;

namespace {
enum : WORD { kTitle = 1511, kCloseButton = 1512, kPageArea = 1520 };
}  // namespace

CWebCommonDlg::CWebCommonDlg() = default;
CWebCommonDlg::~CWebCommonDlg() = default;

BOOL CWebCommonDlg::OnSkinLoaded() {
  m_pageArea = Fetch<Ipelm_control>(kPageArea);
  m_close = Fetch<Ipelm_button>(kCloseButton);
  m_title = Fetch<Ipelm_text>(kTitle);
  if (!m_pageArea || !m_close || !m_title) return FALSE;
  AdviseOn(m_close);
  CenterOnOwner();
  SetupPage();
  return TRUE;
}

void CWebCommonDlg::SetupPage() {
  if (!m_view) m_view.reset(new MainBrowser);
  if (!m_request || m_request->url.IsEmpty()) return;
  m_view->url = m_request->url;
  m_title->SetText(m_request->title);
  // The resize comes before GetRect, since the view is created over the measured rectangle;
  // position 0,0 lasts until CenterOnOwner.
  MoveWindow(0, 0, PelmScale(m_request->width), PelmScale(m_request->height), TRUE);
  RECT page{};
  m_pageArea->GetRect(&page);
  m_view->CreateView(m_hWnd, &page);
  m_view->Show(TRUE);
  CenterOnOwner();
}

void CWebCommonDlg::OnClick(WORD id) {
  if (id == kCloseButton) EndDialog(0);
}

LRESULT CWebCommonDlg::OnCloseWindow(UINT, WPARAM, LPARAM, BOOL&) {
  EndDialog(0);
  return 0;
}

void CWebCommonDlg::OnSkinDestroy() {
  if (!m_view) return;
  m_view->documentComplete = 0;
  m_view->DestroyChromeCtrl();
  if (m_view->m_hWnd) m_view->DestroyWindow();
  m_view.reset();
}
