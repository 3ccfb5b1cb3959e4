/*
 * Prepares the loaded message boxes: buttons are fetched first, since setting texts, advising and
 * centring rely on them.
 */
#include "MessageBoxDlg.h"

using namespace PelmUI;

BOOL CMsgBoxDlg::OnSkinLoaded() {
  BindButtons();
  m_text = Fetch<Ipelm_text>(kMessage);
  // An empty text keeps the layout's caption.
  if (m_ok && !m_okText.empty()) m_ok->SetText(m_okText.c_str());
  if (m_cancel) {
    if (!m_cancelText.empty())
      m_cancel->SetText(m_cancelText.c_str());
    else
      SetVisible(m_cancel, false);
  }
  if (m_text && !m_message.empty()) m_text->SetText(m_message.c_str());
  return AdviseAndCenter();
}

BOOL COkCancelDlg::OnSkinLoaded() {
  BindButtons();
  return AdviseAndCenter();
}
