// The skinned message boxes: CMsgBoxDlg (a message, OK and an optional
// Cancel, texts set by the caller) and COkCancelDlg (a fixed question from
// its layout). Created on the caller's stack and run modally with DoModal,
// which answers 1 for OK, 0 for Cancel or close, -1 when the dialog cannot
// be created.
#pragma once

#include <string>

#include "windows/SkinDialog.h"

// What both boxes share: the buttons close (1702), OK (1711) and Cancel
// (1712) and the answer of a click on them.
template <class T>
class CSkinBoxDlg : public CSkinDialog<T> {
 public:
  // OnClick: 1702 and 1712 end the box with 0, 1711 with 1; other ids are ignored.
  void OnClick(WORD id) {
    if (id == kClose || id == kCancel) this->EndDialog(0);
    if (id == kOk) this->EndDialog(1);
  }

 protected:
  enum : WORD { kClose = 1702, kOk = 1711, kCancel = 1712, kMessage = 1713 };
  // BindButtons: fetches the three buttons.
  void BindButtons() {
    m_close = this->template Fetch<PelmUI::Ipelm_button>(kClose);
    m_ok = this->template Fetch<PelmUI::Ipelm_button>(kOk);
    m_cancel = this->template Fetch<PelmUI::Ipelm_button>(kCancel);
  }
  // AdviseAndCenter: the sink on close, OK and Cancel, in this order; centred on the owner.
  BOOL AdviseAndCenter() {
    this->AdviseOn(m_close);
    this->AdviseOn(m_ok);
    this->AdviseOn(m_cancel);
    this->CenterOnOwner();
    return TRUE;
  }
  ATL::CComPtr<PelmUI::Ipelm_button> m_close, m_ok, m_cancel;
};

class CMsgBoxDlg : public CSkinBoxDlg<CMsgBoxDlg> {
 public:
  static LPCWSTR LayoutFile() { return u"MsgBoxDlg.xml"; }
  static constexpr bool kKeepResources = false;
  // OnSkinLoaded: the texts on the controls (an empty Cancel text hides
  // Cancel, an empty message keeps the layout's), the sink advised, centred.
  BOOL OnSkinLoaded();

  // The texts, filled by the caller before DoModal.
  std::u16string m_message, m_okText, m_cancelText;

 private:
  ATL::CComPtr<PelmUI::Ipelm_text> m_text;
};

class COkCancelDlg : public CSkinBoxDlg<COkCancelDlg> {
 public:
  static LPCWSTR LayoutFile() { return u"OkCancelWnd.xml"; }
  static constexpr bool kKeepResources = false;
  // OnSkinLoaded: the buttons advised; centred.
  BOOL OnSkinLoaded();
};
