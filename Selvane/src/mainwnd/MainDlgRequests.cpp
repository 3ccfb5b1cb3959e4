// The main window's answers to the requests of the pages, the title bar,
// the tray, the settings window, the cache tasks and the FFmpeg tasks.
#include <ctime>

#include "AboutDlg.h"
#include "CleanTask.h"
#include "CxLogger.h"
#include "ECFFmpegManager.h"
#include "JsonHelper.h"
#include "LocalSettingManager.h"
#include "MainBrowser.h"
#include "MainDlg.h"
#include "MessageBoxDlg.h"
#include "SendDataToCorvel.h"
#include "SettingDlg.h"
#include "TextConvert.h"
#include "UpdateDlg.h"
#include "UserInfo.h"
#include "WebCommonDlg.h"

namespace {

// SubmitHardwareProbe sends this type and OnProcessComplete accepts no other, so the two must stay
// in step.
constexpr int kHardwareProbeTask = 12;

// The JSON writer gives UTF-8 bytes, which are converted here because the page manager's notify
// calls take a wide CString.
CString JsonText(const Json::Value& value) {
  CStringA text;
  JsonHelper::ToStyledString(value, text);
  return Utf8ToCString(text);
}

}  // namespace

// The result is only good for comparing with zero: the pages are asked only when FFmpeg reports
// nothing, so the two counts are never added together. With 2 FFmpeg tasks and 3 waiting in pages
// it answers 2. Pages() holds the tab pages only, so the task-list page is not counted, and before
// CreateBrowser there are no pages to ask.
size_t CMainDlg::PendingMediaTasks() {
  size_t pending = CECFFmpegManager::GetInstance()->PendingTaskCount();
  if (pending == 0 && m_pageManager) {
    for (const auto& page : m_pageManager->Pages())
      if (page->view) pending += page->view->PendingMediaCount();
  }
  return pending;
}

LRESULT CMainDlg::OnExitProcess() {
  CXLOG(1, u"CMainDlg::OnExitProcess");
  // The question appears only while work is pending, and any answer but OK leaves the window and
  // its tasks running.
  if (PendingMediaTasks() > 0 &&
      MessageBoxW(m_hWnd, u"有任务正在处理中，是否退出程序!", u"提示", MB_OKCANCEL) != IDOK)
    return 1;
  // The exit event is queued before the window goes, since DestroyWindow runs the WM_DESTROY
  // handling before it returns.
  CSendDataToCorvel::GetInstance()->AppendItem(u"app_exit_c", 0, nullptr);
  DestroyWindow();
  return 1;
}

LRESULT CMainDlg::OnTitleBarLogin(WPARAM status) {
  // The page hears of the click only while the stored user status is 0. With any other status, or
  // before the page manager exists, the request is just logged and still answers 1.
  if (UserInfoManager::GetInstance()->GetUserInfo().status == 0 && m_pageManager) {
    Json::Value data(Json::objectValue);
    data["loginstatus"] = static_cast<Json::UInt64>(status);
    m_pageManager->NotifyCurrentPage(u"clickLogin", JsonText(data));
    CSendDataToCorvel::GetInstance()->AppendItem(u"login_c", 0, nullptr);
  }
  CXLOG(1, u"CMainDlg::OnTitleBarLogin");
  return 1;
}

LRESULT CMainDlg::OnTitleBarHoverChange(WPARAM hover) {
  if (m_pageManager) {
    Json::Value data(Json::objectValue);
    data["hover"] = static_cast<Json::UInt64>(hover);
    m_pageManager->NotifyCurrentPage(u"hoverLogin", JsonText(data));
  }
  CXLOG(1, u"CMainDlg::OnTitleBarHoverChange");
  return 1;
}

LRESULT CMainDlg::OnUserLogout(UINT, WPARAM wParam, LPARAM, BOOL&) {
  // wParam is a pointer to the sender's CString, read in place and not copied. The string must
  // stay alive until the message box has closed, so the message has to be sent, not posted, unless
  // the sender keeps the string that long.
  const auto* text = reinterpret_cast<const CString*>(wParam);
  if (!text) return 1;
  // OK goes on as a posted login request with status 0, so this handler and its sender return
  // before OnTitleBarLogin runs.
  if (MessageBoxW(m_hWnd, text->GetString(), u"Lumetra", MB_OKCANCEL) == IDOK)
    PostMessageW(m_hWnd, kTitleBarLogin, 0, 0);
  return 0;
}

LRESULT CMainDlg::OnBrandUpgrade(UINT, WPARAM, LPARAM, BOOL&) {
  CString text;
  text.Format(u"您安装的\"Harnet\"，功能及品牌已全面升级为 \"%s\"，会员权益已平移，使用原账号直接登录即可！",
              u"Lumetra");
  MessageBoxW(m_hWnd, text, u"Lumetra", MB_OK);
  return 1;
}

// Clearing and measuring each have their own task object and share this start. A task that is
// still running is kept and only gets the request flag, so the manual argument then has no effect.
// A finished one is replaced, because the manual or automatic mode is fixed in the constructor.
void CMainDlg::StartCacheTask(std::shared_ptr<CCleanTask>& task, bool manual, bool clean) {
  if (!task || task->GetState() != thread_base::kRun) {
    // The replaced task's thread is stopped by its destructor.
    task.reset();
    task = std::make_shared<CCleanTask>(manual);
    task->notifyWindow = m_hWnd;
  }
  // The window and the request flag are set before RunNow because _thread_run picks its job from
  // the flags and posts its result to that window.
  if (clean)
    task->cleanRequest = 1;
  else
    task->recalcRequest = 1;
  task->RunNow();
}

// A manual request (1) always starts the task. An automatic one needs the setting switched on, an
// existing cache folder, a period other than 0 and that period elapsed since the last clean.
LRESULT CMainDlg::OnNotifyClearCache(WPARAM manual) {
  bool wanted = manual == 1;
  if (!wanted) {
    const LocalSettings s = LocalSettingManager::GetInstance()->GetSettings();
    const DWORD attributes = GetFileAttributesW(s.CachePath);
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // The period is in days and the last run in seconds. With 7 days the clean is due 604800
    // seconds after the last one, and a last time of 0 makes it due at once. The cast keeps the
    // product in 64 bits.
    wanted = s.AutoDelCache != 0 && folder && s.AutoDelCacheTm != 0 &&
             now >= s.AutoDelCacheLastTm + static_cast<int64_t>(s.AutoDelCacheTm) * 86400;
  }
  CXLOG(1, u"%s,auto :%d, clear:%d", u"CMainDlg::OnNotifyClearCache", manual == 0 ? 1 : 0, wanted ? 1 : 0);
  if (!wanted) return 1;
  StartCacheTask(m_cleanTask, manual == 1, true);
  return 1;
}

LRESULT CMainDlg::OnNotifyCalcCache() {
  const LocalSettings s = LocalSettingManager::GetInstance()->GetSettings();
  CXLOG(1, u"%s, bRecalc:%d", u"CMainDlg::OnNotifyCalcCache", s.ReCalcCache);
  // CalcCacheSize clears this setting once it has saved a result, so repeated requests don't scan
  // the folder again until something sets it.
  if (s.ReCalcCache == 0) return 0;
  StartCacheTask(m_sizeTask, false, false);
  return 1;
}

LRESULT CMainDlg::OnCleanDone(UINT, WPARAM wParam, LPARAM, BOOL&) {
  // wParam carries the task's automatic flag: an automatic clean ends silently, a manual one is
  // confirmed to the user.
  if (wParam == 1) return 1;
  // The settings window is refreshed before the box opens, because DoModal does not return until
  // the user closes it.
  if (m_settingDlg && m_settingDlg->m_hWnd && ::IsWindowVisible(m_settingDlg->m_hWnd)) RefreshSettingsWindow();
  CMsgBoxDlg box;
  box.m_message = u"本地缓存已清空";
  box.m_okText = u"知道了";
  box.DoModal(m_hWnd);
  return 1;
}

LRESULT CMainDlg::OnCacheSizeDone(UINT, WPARAM, LPARAM, BOOL&) {
  // The window only has to exist here, not be visible, so a result that arrives while it is still
  // opening is shown too.
  if (m_settingDlg && m_settingDlg->m_hWnd && ::IsWindow(m_settingDlg->m_hWnd)) RefreshSettingsWindow();
  return 1;
}

// Callers must first check that m_settingDlg is set and has a window; it is used here without a
// test.
void CMainDlg::RefreshSettingsWindow() {
  m_settingDlg->m_setting = LocalSettingManager::GetInstance()->GetSettings();
  m_settingDlg->ShowCacheStatistics(m_settingDlg->m_setting);
}

// The window is made once and kept hidden. OnOpenUpdate works only through it and does nothing if
// its creation failed.
void CMainDlg::CreateUpdateWindow() {
  m_updateDlg = std::make_shared<CUpdateDlg>(m_hWnd);
  if (m_updateDlg->Create(m_hWnd)) ::ShowWindow(m_updateDlg->m_hWnd, SW_HIDE);
}

// The pop-up windows run modally: the handler returns when the window has
// closed. The running window is held here too, so that a replacement made
// while it runs does not free it under its own loop.
LRESULT CMainDlg::OnOpenSettings(UINT, WPARAM, LPARAM, BOOL&) {
  if (m_settingDlg && m_settingDlg->m_hWnd && ::IsWindowVisible(m_settingDlg->m_hWnd)) return 1;
  // Posted before DoModal so that the dialog's own message loop delivers it. The size is then
  // measured while the window is open, and OnCacheSizeDone fills it in.
  PostMessageW(m_hWnd, kCalcCache, 0, 0);
  std::shared_ptr<CSettingDlg> dialog = std::make_shared<CSettingDlg>();
  m_settingDlg = dialog;
  dialog->DoModal(m_hWnd);
  return 1;
}

LRESULT CMainDlg::OnOpenUpdate(UINT, WPARAM, LPARAM, BOOL&) {
  if (!m_updateDlg || !m_updateDlg->m_hWnd || ::IsWindowVisible(m_updateDlg->m_hWnd)) return 1;
  // The existing window is asked for the update data instead of being shown here; when it is
  // already visible the request is dropped above.
  m_updateDlg->RequestUpdateConfig(true);
  return 1;
}

LRESULT CMainDlg::OnOpenAbout(UINT, WPARAM, LPARAM, BOOL&) {
  if (m_aboutDlg && m_aboutDlg->m_hWnd && ::IsWindowVisible(m_aboutDlg->m_hWnd)) return 1;
  std::shared_ptr<CAboutDlg> dialog = std::make_shared<CAboutDlg>();
  m_aboutDlg = dialog;
  dialog->DoModal(m_hWnd);
  return 1;
}

LRESULT CMainDlg::OnOpenNewWindow(UINT, WPARAM wParam, LPARAM, BOOL&) {
  const auto* request = reinterpret_cast<const CommonNewWindow*>(wParam);
  if (!request) return 0;
  std::shared_ptr<CWebCommonDlg> dialog = std::make_shared<CWebCommonDlg>();
  // The request is copied, so the sender's structure is needed only until this line and not for
  // the life of the window.
  dialog->SetRequest(std::make_shared<CommonNewWindow>(*request));
  m_webDlg = dialog;
  // The owner is the thread's active window, so a page window opened from another pop-up lies
  // above that pop-up. There is no test for one already open, so several can be nested.
  dialog->DoModal(GetActiveWindow());
  return 1;
}

void CMainDlg::SubmitHardwareProbe() {
  auto probe = std::make_shared<FFmpegTaskData>();
  probe->type = kHardwareProbeTask;
  CECFFmpegManager::GetInstance()->Execute(probe, m_taskListener.get());
}

HRESULT CMainDlg::OnProcessing(int, DWORD, const CString&, LPCWSTR, void*, LONGLONG, LONGLONG, int) {
  return 1;
}

// The settings are read again here and saved whole, so changes made while the probe ran are kept.
// A result of 1 gives CanHwAccel 1, GpuExport 1 and FFmpeg's Quick Sync encoder "h264_qsv"; a
// result of 0 clears all three. HwAccelTest is reset in both cases.
HRESULT CMainDlg::OnProcessComplete(int type, DWORD, const CString&, int result, LPCWSTR, void*) {
  if (type != kHardwareProbeTask) return 1;
  LocalSettings s = LocalSettingManager::GetInstance()->GetSettings();
  s.CanHwAccel = result;
  s.HwAccelTest = 0;
  if (result != 0) {
    s.CodecName = u"h264_qsv";
    s.GpuExport = 1;
    CXLOG(2, u"GpuExport=%d CodecName=%s", s.GpuExport, s.CodecName.GetString());
  } else {
    s.CodecName = CString();
    s.GpuExport = 0;
    CXLOG(2, u"check GpuExport failed");
  }
  LocalSettingManager::GetInstance()->Save(s);
  return 1;
}

LRESULT CMainDlg::OnNotifyWebSettingUpdate(WPARAM probe) {
  // The probe is only submitted here. The pages are told of the settings change without waiting
  // for its result, which OnProcessComplete saves later.
  if (probe == 1) SubmitHardwareProbe();
  if (m_pageManager) m_pageManager->NotifyAllPages(u"settingsUpdate", JsonText(Json::Value()));
  CXLOG(1, u"CMainDlg::OnNotifyWebSettingUpdate");
  return 1;
}
