#include "MessageBoxDlg.h"

using ATL::CComPtr;
using namespace PelmUI;

namespace {

constexpr WORD kClose = 1702;
constexpr WORD kOk = 1711;
constexpr WORD kCancel = 1712;
constexpr WORD kMessage = 1713;

template <class I>
CComPtr<I> Fetch(Ipelm_control* root, WORD id) {
  CComPtr<I> out;
  CComPtr<Ipelm_control> c = SkinHelper::GetControl(root, id);
  if (c) c->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&out));
  return out;
}

// The answer of a control's event: the dialog's result, or -1 to ignore it.
int ResultOf(UINT message, UINT wParam) {
  if (message != WM_COMMAND || HIWORD(wParam) != 0) return -1;
  switch (LOWORD(wParam)) {
    case kClose:
    case kCancel:
      return 0;
    case kOk:
      return 1;
    default:
      return -1;
  }
}

}  // namespace

// ---- CMsgBoxDlg ------------------------------------------------------------------------

CMsgBoxDlg::CMsgBoxDlg() { RegisterSkinDialogTemplate(); }
CMsgBoxDlg::~CMsgBoxDlg() = default;

bool CMsgBoxDlg::LoadSkinWindow() { return LoadSkinLayout(m_hWnd, u"MsgBoxDlg.xml", false, &m_skin); }

LRESULT CMsgBoxDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  ModifyStyle(0, 0xC000);
  if (!LoadSkinWindow()) return FALSE;
  m_close = Fetch<Ipelm_button>(m_skin.root, kClose);
  m_text = Fetch<Ipelm_text>(m_skin.root, kMessage);
  m_ok = Fetch<Ipelm_button>(m_skin.root, kOk);
  m_cancel = Fetch<Ipelm_button>(m_skin.root, kCancel);
  if (m_ok && !m_okText.empty()) m_ok->SetText(m_okText.c_str());
  if (m_cancel) {
    if (!m_cancelText.empty()) {
      m_cancel->SetText(m_cancelText.c_str());
    } else {
      CComPtr<Ipelm_control> c;
      m_cancel->QueryInterface(__uuidof(Ipelm_control), reinterpret_cast<void**>(&c));
      if (c) c->ModifyStyle(0, WS_VISIBLE);
    }
  }
  if (m_text && !m_message.empty()) m_text->SetText(m_message.c_str());
  IUnknown* sink = static_cast<IDispatch*>(static_cast<ATL::_IDispEvent*>(this));
  m_adviser.Advise(m_close, sink);
  m_adviser.Advise(m_ok, sink);
  m_adviser.Advise(m_cancel, sink);
  CenterWindow(GetParent());
  return TRUE;
}

LRESULT CMsgBoxDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  m_adviser.Unadvise();
  handled = TRUE;
  return 0;
}

LRESULT CMsgBoxDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  EndDialog(0);
  return 0;
}

HRESULT CMsgBoxDlg::OnControlMessage(UINT message, UINT wParam, UINT, IDispatch*) {
  const int result = ResultOf(message, wParam);
  if (result >= 0) EndDialog(result);
  return 0;
}

// ---- COkCancelDlg ----------------------------------------------------------------------

COkCancelDlg::COkCancelDlg() { RegisterSkinDialogTemplate(); }
COkCancelDlg::~COkCancelDlg() = default;

bool COkCancelDlg::LoadSkinWindow() { return LoadSkinLayout(m_hWnd, u"OkCancelWnd.xml", false, &m_skin); }

LRESULT COkCancelDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  ModifyStyle(0, 0xC000);
  if (!LoadSkinWindow()) return FALSE;
  m_close = Fetch<Ipelm_button>(m_skin.root, kClose);
  m_ok = Fetch<Ipelm_button>(m_skin.root, kOk);
  m_cancel = Fetch<Ipelm_button>(m_skin.root, kCancel);
  IUnknown* sink = static_cast<IDispatch*>(static_cast<ATL::_IDispEvent*>(this));
  m_adviser.Advise(m_close, sink);
  m_adviser.Advise(m_ok, sink);
  m_adviser.Advise(m_cancel, sink);
  CenterWindow(GetParent());
  return TRUE;
}

LRESULT COkCancelDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  m_adviser.Unadvise();
  handled = TRUE;
  return 0;
}

LRESULT COkCancelDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  EndDialog(0);
  return 0;
}

HRESULT COkCancelDlg::OnControlMessage(UINT message, UINT wParam, UINT, IDispatch*) {
  const int result = ResultOf(message, wParam);
  if (result >= 0) EndDialog(result);
  return 0;
}
