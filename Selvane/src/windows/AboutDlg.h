// The about window: the application's version under a close button. Three
// clicks on the version (counted across openings) copy the support text
// (user id, machine fingerprint, version) to the clipboard as UTF-8 and
// report it to the usage statistics. Run modally with DoModal(mainWindow);
// it answers 0. UI thread only.
#pragma once

#include "SkinDialog.h"
#include "win32/cstring.h"

class CAboutDlg : public CSkinDialog<CAboutDlg> {
 public:
  CAboutDlg();
  ~CAboutDlg() override;

  // SupportText: "zid:<id>\n" (only with a signed-in user), "mid:<MD5 of
  // the machine id>\n", "ver:<version>".
  static CString SupportText();

  // The CSkinDialog hooks: OnSkinLoaded is CreateSkin's sequel (BindControls,
  // the sink on both controls, centred).
  static LPCWSTR LayoutFile() { return u"AboutWnd.xml"; }
  static constexpr bool kKeepResources = false;
  BOOL OnSkinLoaded();
  void OnClick(WORD id);

 private:
  // BindControls: the close button and the version label, which shows the version.
  bool BindControls();
  void OnClose();
  void OnVersionClick();

  ATL::CComPtr<PelmUI::Ipelm_button> m_close;
  ATL::CComPtr<PelmUI::Ipelm_text> m_version;
};
