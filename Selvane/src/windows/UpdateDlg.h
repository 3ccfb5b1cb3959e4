// The update window: asks the update-configuration service whether a newer
// package exists, offers it (or downloads it at once when the update is
// forced), downloads it through the download manager, checks its MD5
// against the announced one and starts it silently through the shell. It is
// created hidden with the main window (Create(mainWindow)) and shows itself
// only when there is something to show; RequestUpdateConfig(true) is the
// manual check. UI thread only; the download manager reports on it.
#pragma once

#include "SkinDialog.h"
#include "TaskEventSinks.h"
#include "win32/cstring.h"

// The service's answer, eight texts in this order.
struct UpdatePackageInfo {
  CString pkg_url;
  CString pkg_md5;
  CString pkg_issued_channel;  // read, not used
  CString spare;               // never set
  CString pkg_update_tip_rate;
  CString pkg_update_method;
  CString pkg_version;
  CString pkg_update_copywriting;
};

namespace updater {
// ConfigServer: "UpdateServer" (or with debug "UpdateTestServer") of the
// current user's "Software\Lumetra": scheme and host of the
// update-configuration service; the built-in defaults when not set.
CString ConfigServer(bool debug);
// ConfigUrl: the service's address with "ver=..&m2=..&channel_id=.." appended as they are.
CString ConfigUrl(bool debug, const CString& version, const CString& machineId, const CString& channel);
// OfferDue: whether the tip rate lets the offer show now, given the last
// offer's time (seconds since 1970; the difference taken unsigned).
bool OfferDue(const CString& tipRate, uint64_t lastOffer, uint64_t now);
}  // namespace updater

class CUpdateDlg : public CSkinDialog<CUpdateDlg> {
 public:
  // The main window's handle; the download sink is made and bound here.
  explicit CUpdateDlg(HWND parent);
  ~CUpdateDlg() override;

  // RequestUpdateConfig: starts a check unless one is in flight (manual:
  // the window shows its result even when there is no update).
  void RequestUpdateConfig(bool manual);

  // The download manager's reports (the sink's bound handlers).
  HRESULT OnDownloadProgress(DWORD taskId, const HttpRequestPtr& request, const HttpResponsePtr& response,
                             LPCWSTR savePath, void* callerData, LONGLONG total, LONGLONG received, DWORD delta);
  HRESULT OnDownloadFileComplete(DWORD taskId, int success, const HttpRequestPtr& request,
                                 const HttpResponsePtr& response, LPCWSTR savePath, void* callerData);
  HRESULT OnDownloadBufferComplete(DWORD taskId, int success, const HttpRequestPtr& request,
                                   const HttpResponsePtr& response, const BYTE* body, DWORD length,
                                   void* callerData);

  // What the window holds, for its owner and tests.
  const UpdatePackageInfo& PackageInfo() const { return m_info; }
  const CString& PackagePath() const { return m_packagePath; }
  bool RequestInFlight() const { return m_requestInFlight; }
  bool DownloadStarted() const { return m_downloadStarted; }
  // VisiblePage: the id of the page shown (1610, 1620, 1630, 1650 or 1640); 0 when none.
  WORD VisiblePage() const;

  // The CSkinDialog hooks: OnSkinLoaded is CreateSkin's sequel (BindControls,
  // the sink on the four buttons, centred, then the automatic check).
  static LPCWSTR LayoutFile() { return u"UpdateWnd.xml"; }
  static constexpr bool kKeepResources = false;
  BOOL OnSkinLoaded();
  void OnClick(WORD id);
  // Escape and WM_CLOSE go the way of the close button.
  void OnCancelCommand() { OnClose(); }
  void OnSkinDestroy();

 private:
  bool BindControls();
  void OnUpdateConfig();
  void ExecuteDownload();
  void VerifyPackage();
  void ExecuteInstall();
  void OnClose();
  void OnLater();
  void OnUpdateNow();
  void ShowPage(PelmUI::Ipelm_control* panel);
  void SetProgress(int percent);
  void ShowFailure(LPCWSTR message);
  // ShowOverParent: disables the parent, shows this window and brings it to the top.
  void ShowOverParent();

  UpdatePackageInfo m_info;
  CECHttpDownloadEventPtr<CUpdateDlg> m_sink;
  bool m_completionHandled = false;
  CString m_packagePath;
  bool m_automatic = true;
  HWND m_parent = nullptr;
  bool m_requestInFlight = false;
  uint32_t m_downloadTaskId = 0;
  PelmUI::Ipelm_control* m_pages[5] = {};
  bool m_downloadStarted = false;
  bool m_answerProcessed = false;

  ATL::CComPtr<PelmUI::Ipelm_button> m_close, m_later, m_updateNow, m_retry;
  ATL::CComPtr<PelmUI::Ipelm_control> m_pageFirst, m_pageNone, m_pageOffer, m_pageDownload, m_pageFailure;
  ATL::CComPtr<PelmUI::Ipelm_text> m_failureText, m_curVersion1, m_curVersion2, m_curVersion3, m_newVersion,
      m_updateText, m_percent;
  ATL::CComPtr<PelmUI::Ipelm_progress> m_progress;
};
