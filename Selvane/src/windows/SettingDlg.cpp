/*
 * Lets the user edit a working copy of the stored settings. Opening fills the controls from the
 * copy, and clicks change the copy and redraw the control concerned; confirming saves it and then
 * informs the owner window. Recounting and clearing the cache are left to the owner, which is
 * asked by posted messages. Clicks come in through OnEvent and go by control id to OnClick, while
 * OnStateChange only repaints the period items as the pointer passes.
 */
#include "SettingDlg.h"

#include <cstdlib>

#include "Cutils.h"
#include "LocalSettingManager.h"
#include "MessageBoxDlg.h"
#include "SendDataToCorvel.h"

using ATL::CComPtr;
using namespace PelmUI;

namespace {

enum : WORD {
  kClose = 1412,
  kConfirm = 1441,
  kCancel = 1442,
  kAutoClean = 1432,
  kPeriodList = 1450,
  kPeriod15 = 1451,
  kPeriod30 = 1453,
  kPeriod60 = 1455,
  kPeriod90 = 1457,
  kOpenDraft = 1421,
  kPickCache = 1422,
  kPickExport = 1601,
  kClear = 1423,
  kGpuExport = 1483,
  kPeriodArrow = 1434,
  kDraftLabel = 1426,
  kExportLabel = 1603,
  kCacheLabel = 1429,
  kPeriodText = 1433,
  kStatistics = 1431,
};

// The period items and their days, in the order of the list.
struct PeriodItem {
  WORD id;
  int days;
};
// OnClick's default branch searches this table, so an id of 1453 picks 30 days. A new period needs
// a row here, and also its own control, connection and hover test.
constexpr PeriodItem kPeriods[] = {{kPeriod15, 15}, {kPeriod30, 30}, {kPeriod60, 60}, {kPeriod90, 90}};

constexpr DWORD kPathLabelStyle = 0x4004;  // DT_PATH_ELLIPSIS | DT_VCENTER
constexpr UINT kHoverState = 4;

// For a top-level window this slot holds the owner, the window that receives the dialog's
// requests.
HWND OwnerOf(HWND dialog) { return reinterpret_cast<HWND>(GetWindowLongPtrW(dialog, GWLP_HWNDPARENT)); }

}  // namespace

// The opening is reported at construction, before the window exists or its layout has loaded.
CSettingDlg::CSettingDlg() { SendStatistics("init"); }
CSettingDlg::~CSettingDlg() = default;

void CSettingDlg::SendStatistics(const char* type) {
  CSendDataToCorvel::GetInstance()->AddEvent(u"setting_window_c", StatPairs{{"type", type}});
}

// Nothing is checked here: ShowFolder, ShowCheckBox and PeriodsEnabled each test for a control
// that the layout lacks.
void CSettingDlg::BindControls() {
  m_close = Fetch<Ipelm_button>(kClose);
  m_ok = Fetch<Ipelm_button>(kConfirm);
  m_cancel = Fetch<Ipelm_button>(kCancel);
  m_autoClean = Fetch<Ipelm_image>(kAutoClean);
  m_periodList = Fetch<Ipelm_control>(kPeriodList);
  m_period15 = Fetch<Ipelm_control>(kPeriod15);
  m_period30 = Fetch<Ipelm_control>(kPeriod30);
  m_period60 = Fetch<Ipelm_control>(kPeriod60);
  m_period90 = Fetch<Ipelm_control>(kPeriod90);
  m_openDraft = Fetch<Ipelm_button>(kOpenDraft);
  m_pickCache = Fetch<Ipelm_button>(kPickCache);
  m_pickExport = Fetch<Ipelm_button>(kPickExport);
  m_clear = Fetch<Ipelm_button>(kClear);
  m_gpuExport = Fetch<Ipelm_image>(kGpuExport);
  m_periodArrow = Fetch<Ipelm_image>(kPeriodArrow);
  m_draftLabel = Fetch<Ipelm_path_label>(kDraftLabel);
  m_exportLabel = Fetch<Ipelm_path_label>(kExportLabel);
  m_cacheLabel = Fetch<Ipelm_path_label>(kCacheLabel);
  m_periodText = Fetch<Ipelm_text>(kPeriodText);
  m_statistics = Fetch<Ipelm_text>(kStatistics);
}

BOOL CSettingDlg::OnSkinLoaded() {
  BindControls();
  // The image ids have to be known before the check boxes are shown further down, since
  // ShowCheckBox picks from them.
  if (m_skin.resources) {
    m_imageOpen = m_skin.resources->GetImageId(u"IDI_PNG_CHECKBOX_OPEN");
    m_imageClose = m_skin.resources->GetImageId(u"IDI_PNG_CHECKBOX_CLOSE");
    m_imageDisable = m_skin.resources->GetImageId(u"IDI_PNG_CHECKBOX_DISABLE");
  }
  m_setting = LocalSettingManager::GetInstance()->GetSettings();
  ShowFolder(m_draftLabel, m_setting.DraftPath, true);
  ShowFolder(m_exportLabel, m_setting.ExportPath, true);
  ShowFolder(m_cacheLabel, m_setting.CachePath, true);
  ShowCheckBox(m_autoClean, m_setting.AutoDelCache);
  ShowCheckBox(m_gpuExport, m_setting.GpuExport);
  // The stored period, so that the window shows what is in force.
  if (m_setting.AutoDelCacheTm > 0) {
    CString days;
    days.Format(u"%d", m_setting.AutoDelCacheTm);
    ShowText(m_periodText, days);
  }
  ShowCacheStatistics(m_setting);
  // A file count of zero asks the owner for a recount. The flag is saved before the message is
  // posted, so it is already stored when the owner handles it, and posting lets the dialog finish
  // opening without waiting.
  if (m_setting.CacheFiles == 0) {
    m_setting.ReCalcCache = 1;
    LocalSettingManager::GetInstance()->Save(m_setting);
    ::PostMessageW(OwnerOf(m_hWnd), kRecalcCache, 0, 0);
  }
  // The controls have different interface types, so each is cast to IUnknown to give the list one
  // element type. Only controls that react to the mouse are connected; the labels are left out.
  for (IUnknown* c : {static_cast<IUnknown*>(m_period15), static_cast<IUnknown*>(m_period30),
                      static_cast<IUnknown*>(m_period60), static_cast<IUnknown*>(m_period90),
                      static_cast<IUnknown*>(m_close), static_cast<IUnknown*>(m_ok),
                      static_cast<IUnknown*>(m_cancel), static_cast<IUnknown*>(m_openDraft),
                      static_cast<IUnknown*>(m_pickCache), static_cast<IUnknown*>(m_pickExport),
                      static_cast<IUnknown*>(m_clear), static_cast<IUnknown*>(m_periodArrow),
                      static_cast<IUnknown*>(m_autoClean), static_cast<IUnknown*>(m_gpuExport)})
    AdviseOn(c);
  CenterOnOwner();
  return TRUE;
}

// The tool tip carries the whole path, because the label may shorten it with an ellipsis. The
// style is asked for only at the first fill; later changes replace just the text.
void CSettingDlg::ShowFolder(Ipelm_path_label* label, const CString& folder, bool style) {
  if (!label) return;
  label->SetText(folder);
  label->SetToolTip(folder);
  if (style) label->ModifyTextStyle(kPathLabelStyle, 0);
}

// Any non-zero value counts as checked, so a stored 2 looks the same as 1.
void CSettingDlg::ShowCheckBox(Ipelm_image* box, int32_t value) {
  if (!box) return;
  box->SetImage(value ? m_imageOpen : m_imageClose);
  Redraw(box);
}

// The size counts in megabytes and changes unit only above 1024: 1536 reads 1.50GB, while exactly
// 1024 still reads 1024.00MB.
CString CSettingDlg::CacheStatisticsText(const LocalSettings& settings) {
  CString text;
  // The size goes through a single-precision value.
  if (settings.CacheSize > 1024)
    text.Format(u"共%d个文件，%.2fGB", settings.CacheFiles,
                static_cast<double>(static_cast<float>(settings.CacheSize) / 1024.0f));
  else
    text.Format(u"共%d个文件，%.2fMB", settings.CacheFiles, static_cast<double>(static_cast<float>(settings.CacheSize)));
  return text;
}

void CSettingDlg::ShowCacheStatistics(const LocalSettings& settings) {
  ShowText(m_statistics, CacheStatisticsText(settings));
}

// While auto-clean is off, or its box is missing, the arrow does not open the list and a period
// item changes nothing.
bool CSettingDlg::PeriodsEnabled() const { return m_autoClean && m_setting.AutoDelCache != 0; }

// The flag decides, not the visibility of the control, so code that hides the list by other means
// must reset the flag as well, as OnEvent does.
void CSettingDlg::TogglePeriodList() {
  m_periodListOpen = m_periodListOpen ? 0 : 1;
  SetVisible(m_periodList, m_periodListOpen != 0);
}

// The days go into the working copy and the label; the toggle then flips the list, which closes it
// when it was open.
void CSettingDlg::PickPeriod(int days) {
  if (!PeriodsEnabled()) return;
  m_setting.AutoDelCacheTm = days;
  CString text;
  text.Format(u"%d", days);
  ShowText(m_periodText, text);
  TogglePeriodList();
}

void CSettingDlg::PickFolder(CString* folder, Ipelm_path_label* label) {
  const CString chosen = Cutils::SelectDirectory(m_hWnd, *folder);
  *folder = chosen;
  if (!chosen.IsEmpty()) ShowFolder(label, chosen, false);
}

// Only asks the question. On the answer 1 the owner gets a posted request and does the clearing
// later, so the statistics shown in this window are not changed here.
void CSettingDlg::ClearCache() {
  CMsgBoxDlg box;
  box.m_message = u"是否确认清空本地缓存文件？";
  box.m_okText = u"确定";
  box.m_cancelText = u"取消";
  if (box.DoModal(m_hWnd) == 1) ::PostMessageW(OwnerOf(m_hWnd), kClearCache, 1, 0);
}

void CSettingDlg::OnClick(WORD id) {
  switch (id) {
    case kClose:
      SendStatistics("close");
      EndDialog(0);
      return;
    case kConfirm: {
      SendStatistics("ok");
      LocalSettingManager::GetInstance()->Save(m_setting);
      // The probe is asked for only when GPU export is on and CanHwAccel is 0: the values 0 and 1
      // give 1, while 1 and 1 give 0.
      const WPARAM probe = (m_setting.CanHwAccel == 0 && m_setting.GpuExport != 0) ? 1 : 0;
      ::SendMessageW(OwnerOf(m_hWnd), kSettingsConfirmed, probe, 0);
      // The message before this is sent, not posted, so the owner has finished with the saved
      // settings before the dialog ends.
      EndDialog(0);
      return;
    }
    case kCancel:
      SendStatistics("cancel");
      LocalSettingManager::GetInstance()->Save(m_setting);
      EndDialog(0);
      return;
    case kOpenDraft:
      Cutils::OpenFolderAndSelectFile(m_setting.DraftPath);
      return;
    case kPickCache:
      PickFolder(&m_setting.CachePath, m_cacheLabel);
      return;
    case kPickExport:
      PickFolder(&m_setting.ExportPath, m_exportLabel);
      return;
    case kClear:
      ClearCache();
      return;
    case kPeriodArrow:
      if (PeriodsEnabled()) TogglePeriodList();
      return;
    case kAutoClean:
      m_setting.AutoDelCache = m_setting.AutoDelCache ? 0 : 1;
      ShowCheckBox(m_autoClean, m_setting.AutoDelCache);
      // Switched on without a period, the setting takes the number the label shows: the text "30"
      // stores 30. A text that does not begin with a number makes atoi answer 0, and the period
      // then stays unset. A period chosen earlier is never overwritten.
      if (m_setting.AutoDelCache && m_periodText && m_setting.AutoDelCacheTm == 0) {
        ATL::CComBSTR text;
        if (SUCCEEDED(m_periodText->GetText(&text)) && text.Length() > 0) {
          const int days = std::atoi(win32::Utf16ToUtf8(text.m_str).c_str());
          if (days > 0) m_setting.AutoDelCacheTm = days;
        }
      }
      return;
    case kGpuExport:
      // Changes the working copy and the box only; the hardware probe waits for the confirm
      // button.
      m_setting.GpuExport = m_setting.GpuExport ? 0 : 1;
      ShowCheckBox(m_gpuExport, m_setting.GpuExport);
      return;
    default:
      // An id that is not in the table matches no row and is ignored.
      for (const PeriodItem& p : kPeriods)
        if (p.id == id) PickPeriod(p.days);
      return;
  }
}

HRESULT CSettingDlg::OnEvent(UINT message, UINT wParam, UINT lParam, IDispatch* sender) {
  const int id = ClickedId(message, wParam);
  // A negative answer means the event was no click; zero and above is the id of the clicked
  // control.
  if (id >= 0) {
    OnClick(static_cast<WORD>(id));
    return 0;
  }
  if (message == WM_LBUTTONDOWN && m_skin.window) {
    CComPtr<Ipelm_control> under;
    m_skin.window->GetControlAtCursor(&under);
    // Compared by COM identity, and only the list control itself counts. A left press with
    // anything else under the cursor closes an open list.
    const bool onList = under && m_periodList && under.IsEqualObject(m_periodList);
    if (!onList && m_periodListOpen && m_periodList && m_periodList->IsVisible()) {
      // Flag and visibility change together, so the next toggle starts from a closed list.
      m_periodListOpen = 0;
      SetVisible(m_periodList, false);
    }
  }
  return 0;
}

HRESULT CSettingDlg::OnStateChange(UINT newState, UINT oldState, IDispatch* sender) {
  CComPtr<Ipelm_control> item;
  if (sender) sender->QueryInterface(__uuidof(Ipelm_control), reinterpret_cast<void**>(&item));
  // The sender may be null or lack this interface. Past this test the item is real, so a period
  // control missing from the layout cannot match it.
  if (!item) return 0;
  const bool isPeriod = item.IsEqualObject(m_period15) || item.IsEqualObject(m_period30) ||
                        item.IsEqualObject(m_period60) || item.IsEqualObject(m_period90);
  if (!isPeriod) return 0;
  // Hover in the new state wins, so a change while the pointer stays on the item keeps the hover
  // panel. The plain panel returns only when hover has just ended, and other changes skip the
  // redraw.
  if (newState & kHoverState)
    SkinHelper::SetControlResource(item, u"panel_bbbbbb_9");
  else if (oldState & kHoverState)
    SkinHelper::SetControlResource(item, u"panel_gray");
  else
    return 0;
  item->Redraw(TRUE);
  return 0;
}
