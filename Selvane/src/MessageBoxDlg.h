// The skinned message boxes: CMsgBoxDlg (a message, OK and an optional
// Cancel, texts set by the caller) and COkCancelDlg (a fixed question from
// its layout). Created on the caller's stack and run modally with DoModal,
// which answers 1 for OK, 0 for Cancel or close, -1 when the dialog cannot
// be created.
#pragma once

#include "PelmHost.h"
#include "atlwin.h"

class CMsgBoxDlg : public ATL::IDispEventSimpleImpl<1, CMsgBoxDlg, &__uuidof(PelmUI::Ipelm_events)>,
                   public ATL::CDialogImpl<CMsgBoxDlg> {
 public:
  enum { IDD = IDD_PELM_SKIN_DIALOG };
  CMsgBoxDlg();
  ~CMsgBoxDlg() override;

  BEGIN_SINK_MAP(CMsgBoxDlg)
  SINK_ENTRY_INFO(1, __uuidof(PelmUI::Ipelm_events), 1, &CMsgBoxDlg::OnControlMessage, &g_PelmControlMessageInfo)
  END_SINK_MAP()

  // OnControlMessage: WM_COMMAND (high word 0) from 1702 or 1712 ends with 0,
  // from 1711 with 1; everything else is ignored. Answers 0.
  virtual HRESULT __stdcall OnControlMessage(UINT message, UINT wParam, UINT lParam, IDispatch* sender);

  BEGIN_MSG_MAP(CMsgBoxDlg)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
  END_MSG_MAP()

  // The texts, filled by the caller before DoModal.
  std::u16string m_message, m_okText, m_cancelText;

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
  bool LoadSkinWindow();

  SkinWindowParts m_skin;
  ATL::CComPtr<PelmUI::Ipelm_button> m_close, m_ok, m_cancel;
  ATL::CComPtr<PelmUI::Ipelm_text> m_text;
  CAtlAdviser m_adviser;
};

class COkCancelDlg : public ATL::IDispEventSimpleImpl<1, COkCancelDlg, &__uuidof(PelmUI::Ipelm_events)>,
                     public ATL::CDialogImpl<COkCancelDlg> {
 public:
  enum { IDD = IDD_PELM_SKIN_DIALOG };
  COkCancelDlg();
  ~COkCancelDlg() override;

  BEGIN_SINK_MAP(COkCancelDlg)
  SINK_ENTRY_INFO(1, __uuidof(PelmUI::Ipelm_events), 1, &COkCancelDlg::OnControlMessage, &g_PelmControlMessageInfo)
  END_SINK_MAP()

  // OnControlMessage: as CMsgBoxDlg's.
  virtual HRESULT __stdcall OnControlMessage(UINT message, UINT wParam, UINT lParam, IDispatch* sender);

  BEGIN_MSG_MAP(COkCancelDlg)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
  END_MSG_MAP()

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
  bool LoadSkinWindow();

  SkinWindowParts m_skin;
  ATL::CComPtr<PelmUI::Ipelm_button> m_close, m_ok, m_cancel;
  CAtlAdviser m_adviser;
};
