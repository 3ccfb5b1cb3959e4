// The base of Lumetra's skinned modal dialogs: the shared dialog template
// 101, the layout load on WM_INITDIALOG (style bits 0xC000 first), the
// sink of the controls' events with its connections, their release on
// WM_DESTROY, the Cancel command (Escape, WM_CLOSE), and the decoding of a
// control click. A dialog T derives from CSkinDialog<T> and supplies:
//   static LPCWSTR LayoutFile();        the layout's name in the themes folder
//   static constexpr bool kKeepResources;  keep the layout's resource set
//   BOOL OnSkinLoaded();                the rest of WM_INITDIALOG, once the
//                                       layout is there; its answer is the message's
//   void OnClick(WORD id);              a control click (WM_COMMAND, high word 0)
// and may hide OnSkinDestroy() (start of WM_DESTROY) and OnCancelCommand().
// UI thread only.
#pragma once

#include "PelmHost.h"
#include "atlwin.h"

template <class T>
class CSkinDialog : public ATL::IDispEventSimpleImpl<1, T, &__uuidof(PelmUI::Ipelm_events)>,
                    public ATL::CDialogImpl<T> {
 public:
  enum { IDD = IDD_PELM_SKIN_DIALOG };

  CSkinDialog() { RegisterSkinDialogTemplate(); }
  ~CSkinDialog() override = default;

  // The default sink map: DISPID 1 to OnControlMessage. A dialog that
  // listens to more declares its own map with BEGIN_SINK_MAP.
  static const ATL::_ATL_EVENT_ENTRY<T>* _GetSinkMap() {
    static const ATL::_ATL_EVENT_ENTRY<T> map[] = {
        {1, &__uuidof(PelmUI::Ipelm_events), 1,
         ATL::detail::SinkCall<T, &CSkinDialog::OnControlMessage>::Address(), &g_PelmControlMessageInfo},
        {0, nullptr, 0, nullptr, nullptr}};
    return map;
  }

  // OnControlMessage: a click goes to T::OnClick; other events are ignored. Answers 0.
  virtual HRESULT __stdcall OnControlMessage(UINT message, UINT wParam, UINT lParam, IDispatch* sender) {
    const int id = ClickedId(message, wParam);
    if (id >= 0) static_cast<T*>(this)->OnClick(static_cast<WORD>(id));
    return 0;
  }

  BEGIN_MSG_MAP(CSkinDialog)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
  END_MSG_MAP()

  // LoadSkinWindow: the layout built on the dialog window; true when its root control exists.
  bool LoadSkinWindow() { return LoadSkinLayout(this->m_hWnd, T::LayoutFile(), T::kKeepResources, &m_skin); }

 protected:
  // ClickedId: the control id of a click event, -1 for anything else.
  static int ClickedId(UINT message, UINT wParam) {
    if (message != WM_COMMAND || HIWORD(wParam) != 0) return -1;
    return LOWORD(wParam);
  }
  // Fetch: the layout's control of that id asked for I; null when either is missing.
  template <class I>
  ATL::CComPtr<I> Fetch(WORD id) const {
    ATL::CComPtr<I> out;
    ATL::CComPtr<PelmUI::Ipelm_control> c = SkinHelper::GetControl(m_skin.root, id);
    if (c) c->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&out));
    return out;
  }
  // AdviseOn: connects this dialog's sink to the control (nothing for null).
  void AdviseOn(IUnknown* control) {
    if (control) m_adviser.Advise(control, static_cast<IDispatch*>(static_cast<ATL::_IDispEvent*>(this)));
  }
  // SetVisible: shows or hides a control through its WS_VISIBLE style.
  static void SetVisible(IUnknown* object, bool visible) {
    ATL::CComPtr<PelmUI::Ipelm_control> c;
    if (object) object->QueryInterface(__uuidof(PelmUI::Ipelm_control), reinterpret_cast<void**>(&c));
    if (c) c->ModifyStyle(visible ? WS_VISIBLE : 0, visible ? 0 : WS_VISIBLE);
  }
  // Redraw: draws the control again (nothing for null).
  static void Redraw(IUnknown* object) {
    ATL::CComPtr<PelmUI::Ipelm_control> c;
    if (object) object->QueryInterface(__uuidof(PelmUI::Ipelm_control), reinterpret_cast<void**>(&c));
    if (c) c->Redraw(TRUE);
  }
  // ShowText: the text on a text control, drawn again (nothing for null).
  static void ShowText(PelmUI::Ipelm_text* label, LPCWSTR text) {
    if (!label) return;
    label->SetText(text);
    Redraw(label);
  }
  // CenterOnOwner: centred on the owner, or on the work area of the nearest
  // monitor when the owner is missing, hidden or minimised; kept inside that
  // work area.
  void CenterOnOwner() {
    HWND self = this->m_hWnd;
    HWND owner = reinterpret_cast<HWND>(::GetWindowLongPtrW(self, GWLP_HWNDPARENT));
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    const bool hasMonitor =
        ::GetMonitorInfoW(::MonitorFromWindow(owner ? owner : self, MONITOR_DEFAULTTONEAREST), &info) != FALSE;
    RECT area{};
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner))
      ::GetWindowRect(owner, &area);
    else if (hasMonitor)
      area = info.rcWork;
    else
      return;
    RECT r{};
    ::GetWindowRect(self, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    int x = area.left + ((area.right - area.left) - w) / 2;
    int y = area.top + ((area.bottom - area.top) - h) / 2;
    if (hasMonitor) {
      const RECT& work = info.rcWork;
      if (x + w > work.right) x = work.right - w;
      if (y + h > work.bottom) y = work.bottom - h;
      if (x < work.left) x = work.left;
      if (y < work.top) y = work.top;
    }
    ::SetWindowPos(self, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The default hooks.
  void OnSkinDestroy() {}
  void OnCancelCommand() { this->EndDialog(0); }

  SkinWindowParts m_skin;
  CAtlAdviser m_adviser;

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    this->ModifyStyle(0, 0xC000);
    if (!LoadSkinWindow()) return FALSE;
    return static_cast<T*>(this)->OnSkinLoaded();
  }
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    static_cast<T*>(this)->OnSkinDestroy();
    m_adviser.Unadvise();
    handled = TRUE;
    return 0;
  }
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&) {
    static_cast<T*>(this)->OnCancelCommand();
    return 0;
  }
};
