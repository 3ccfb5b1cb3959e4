// The settings window: the three working folders, the cache folder and
// export folder pickers, the projects folder opener, the automatic cache
// clean-up with its period, hardware export, the cache statistics and the
// cache clear. It edits its own copy of the settings and stores it through
// LocalSettingManager::Save; it tells its parent (the main window) with
// 4078 (clear the cache), 4080 (settings confirmed) and 4081 (recalculate
// the statistics). Run modally with DoModal(mainWindow); every end answers 0.
// UI thread only.
#pragma once

#include "LocalSettings.h"
#include "SkinDialog.h"

class CSettingDlg : public CSkinDialog<CSettingDlg> {
 public:
  // Messages to the parent window.
  enum : UINT { kClearCache = 4078, kSettingsConfirmed = 4080, kRecalcCache = 4081 };

  // Sends the statistics event "setting_window_c" with "type": "init".
  CSettingDlg();
  ~CSettingDlg() override;

  BEGIN_SINK_MAP(CSettingDlg)
  SINK_ENTRY_INFO(1, __uuidof(PelmUI::Ipelm_events), 1, &CSettingDlg::OnEvent, &g_PelmControlMessageInfo)
  SINK_ENTRY_INFO(1, __uuidof(PelmUI::Ipelm_events), 2, &CSettingDlg::OnStateChange, &g_PelmStateChangeInfo)
  END_SINK_MAP()

  // OnEvent: a click on one of the window's controls, or a press anywhere
  // (which closes the period list unless it hit the list). Answers 0.
  virtual HRESULT __stdcall OnEvent(UINT message, UINT wParam, UINT lParam, IDispatch* sender);
  // OnStateChange: the hover look of the period items. Answers 0.
  virtual HRESULT __stdcall OnStateChange(UINT newState, UINT oldState, IDispatch* sender);

  // ShowCacheStatistics: the file count and size of settings in control
  // 1431 ("共%d个文件，%.2fMB", or GB above 1024 MB); nothing without it.
  void ShowCacheStatistics(const LocalSettings& settings);
  // CacheStatisticsText: that text for the settings.
  static CString CacheStatisticsText(const LocalSettings& settings);

  // The window's own copy of the settings; the main window may replace it
  // while the window is open (then calls ShowCacheStatistics with it).
  LocalSettings m_setting;

  // The CSkinDialog hooks.
  static LPCWSTR LayoutFile() { return u"SettingWnd.xml"; }
  static constexpr bool kKeepResources = true;
  BOOL OnSkinLoaded();
  void OnClick(WORD id);

 private:
  void BindControls();
  void ShowFolder(PelmUI::Ipelm_path_label* label, const CString& folder, bool style);
  void ShowCheckBox(PelmUI::Ipelm_image* box, int32_t value);
  // PickFolder: the folder picker from *folder; the result replaces *folder
  // and, when not empty, shows in the label.
  void PickFolder(CString* folder, PelmUI::Ipelm_path_label* label);
  void ClearCache();
  void TogglePeriodList();
  void PickPeriod(int days);
  void SendStatistics(const char* type);
  // PeriodsEnabled: the period list works only while the clean-up is on.
  bool PeriodsEnabled() const;

  ATL::CComPtr<PelmUI::Ipelm_button> m_close, m_ok, m_cancel, m_openDraft, m_pickCache, m_pickExport, m_clear;
  ATL::CComPtr<PelmUI::Ipelm_image> m_autoClean, m_gpuExport, m_periodArrow;
  ATL::CComPtr<PelmUI::Ipelm_control> m_periodList, m_period15, m_period30, m_period60, m_period90;
  ATL::CComPtr<PelmUI::Ipelm_path_label> m_draftLabel, m_exportLabel, m_cacheLabel;
  ATL::CComPtr<PelmUI::Ipelm_text> m_periodText, m_statistics;
  int m_imageOpen = 0, m_imageClose = 0, m_imageDisable = 0;
  int32_t m_periodListOpen = 0;
};
