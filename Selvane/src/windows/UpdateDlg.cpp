/*
 * Takes one update check from the service's JSON answer to a started installer, all inside a
 * hidden dialog that shows one of five pages. RequestUpdateConfig queues the request,
 * OnDownloadBufferComplete fills m_info, and OnUpdateConfig picks the page or goes straight to
 * ExecuteDownload. The package then passes through VerifyPackage into ExecuteInstall, with
 * m_packagePath naming the file at each step. Progress and completion reports can both announce
 * the end of a download, so m_completionHandled lets only the first one act. Controls must be
 * bound before the first check, because its outcome is written into them.
 */
#include "UpdateDlg.h"

#include <json/json.h>

#include <algorithm>
#include <ctime>

#include "AppFlags.h"
#include "Cutils.h"
#include "CxLogger.h"
#include "ECHttpDownloader.h"
#include "EasyCurl.h"
#include "Md5.h"
#include "MessageBoxDlg.h"
#include "SendDataToCorvel.h"
#include "TextConvert.h"
#include "VersionCompare.h"

using ATL::CComPtr;
using namespace PelmUI;

namespace {

// The ids have to match the controls in the layout. An id missing there makes Fetch return null,
// which AdviseOn, ShowText and ShowPage skip.
enum : WORD {
  kClose = 1602,
  kPageFirst = 1610,
  kPageNone = 1620,
  kPageOffer = 1630,
  kPageDownload = 1650,
  kPageFailure = 1640,
  kFailureText = 1642,
  kCurVersion1 = 1623,
  kCurVersion2 = 1643,
  kCurVersion3 = 1654,
  kNewVersion = 1632,
  kUpdateText = 1633,
  kPercent = 1655,
  kProgress = 1651,
  kLater = 1624,
  kUpdateNow = 1634,
  kRetry = 1644,
};

constexpr LPCWSTR kRegistryKey = u"Software\\Lumetra";
constexpr LPCWSTR kTipsTimeValue = u"UpdateTipsTm";
constexpr LPCWSTR kConfigPath = u"/pc_pro/pkg_update_config?";
// The service's hosts when the settings do not name them.
constexpr LPCWSTR kDefaultServer = u"https://update.lumetra.example";
constexpr LPCWSTR kDefaultTestServer = u"https://update-test.lumetra.example";
// The caller data of the configuration request (a constant: nothing to free).
const char16_t kConfigRequestData[] = u"ReqUpdateClient";

// Both limits are in milliseconds and cover the whole transfer, not just the connection: 5 seconds
// for the configuration, 1800000 / 1000 / 60 = 30 minutes for the package. libcurl expects this
// option as a long.
constexpr long kConfigTimeoutMs = 5000;
constexpr long kPackageTimeoutMs = 1800000;

// Answers an empty text when the value is missing, is not a REG_SZ, or does not fit in 1024
// characters with its terminator, so callers treat all three as not set.
CString ReadSetting(LPCWSTR name) {
  WCHAR buffer[1024] = {};
  DWORD size = sizeof(buffer);
  if (RegGetValueW(HKEY_CURRENT_USER, kRegistryKey, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
    return CString();
  return CString(buffer);
}

// A missing value reads as 0, that is 1970, which OfferDue sees as an offer long past and
// therefore due.
uint64_t ReadTipsTime() {
  uint64_t value = 0;
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, kRegistryKey, kTipsTimeValue, RRF_RT_REG_QWORD, nullptr, &value, &size) !=
      ERROR_SUCCESS)
    return 0;
  return value;
}

// A failure is silent: the old time stays in the registry and the next check measures from it.
void WriteTipsTime(uint64_t now) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kRegistryKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  RegSetValueExW(key, kTipsTimeValue, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&now), sizeof(now));
  RegCloseKey(key);
}

// A member of the answer's "data" as text: strings as they are, numbers
// formatted, anything else empty.
CString MemberText(const Json::Value& data, const char* name) {
  // A missing member yields a JSON null, which falls through every branch below to the empty text.
  const Json::Value& v = data[name];
  CString out;
  if (v.isString()) return Utf8ToCString(CStringA(v.asCString()));
  // Values above the signed 64-bit range are taken first, since asInt64 cannot hold them. Because
  // numbers become text, a tip rate sent as 2 or as "2" meets the same comparison later.
  if (v.isUInt64() && !v.isInt64()) {
    out.Format(u"%llu", static_cast<unsigned long long>(v.asUInt64()));
  } else if (v.isIntegral()) {
    if (v.isUInt()) out.Format(u"%lu", static_cast<unsigned long>(v.asUInt()));
    else out.Format(u"%d", static_cast<int>(v.asInt64()));
  } else if (v.isDouble()) {
    out.Format(u"%f", v.asDouble());
  }
  return out;
}

// The "errno" member holds a number or a numeric text.
bool HasNumericErrno(const Json::Value& answer) {
  const Json::Value& e = answer["errno"];
  if (e.isNumeric()) return true;
  if (!e.isString()) return false;
  const std::string s = e.asString();
  if (s.empty()) return false;
  // A leading sign is skipped and the rest must be digits: "-12" is checked from index 1 and
  // passes, while a lone "-" fails because the index already equals the size.
  size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// A null response gives 0, so callers can compare with 200 without a null check of their own, and
// a result of 200 proves the response is there.
long HttpCode(const HttpResponsePtr& response) { return response ? response->GetStatusCode() : 0; }

// Folders count as existing too, since only the attributes are queried.
bool Exists(const CString& path) { return !path.IsEmpty() && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// The fallback chain: delete; else clear the attributes and delete again;
// else delete at the next restart.
void DeleteWithFallback(const CString& path) {
  if (!Exists(path)) return;
  if (DeleteFileW(path)) return;
  // DeleteFileW refuses a read-only file, so the attribute has to go before the second attempt.
  SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  if (DeleteFileW(path)) return;
  MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

bool SameMd5(const CString& path, const CString& announced) {
  const CString actual = Utf8ToCString(GetFileMD5String(path));
  // The comparison ignores the case of the hex digits. An empty digest never matches, even when
  // the announced text is empty as well.
  return !actual.IsEmpty() && actual.CompareNoCase(announced) == 0;
}

// A package name taken from the address must name a file inside the folder.
// FileNameOf: the last component of a path ('\\' or '/' separated).
CString FileNameOf(const CString& path) {
  // ReverseFind gives -1 when a separator is absent, so a bare name has slash = -1 and Mid(0)
  // returns it whole. For "C:\a\b.exe" the last separator is at 4 and Mid(5) gives "b.exe".
  const int slash = std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
  return path.Mid(slash + 1);
}

// The name is appended to the downloads folder, where "." and ".." would denote a directory
// instead of a package file.
bool UsableFileName(const CString& name) { return !name.IsEmpty() && name != u"." && name != u".."; }

}  // namespace

namespace updater {

CString ConfigServer(bool debug) {
  const CString set = ReadSetting(debug ? u"UpdateTestServer" : u"UpdateServer");
  if (!set.IsEmpty()) return set;
  return debug ? kDefaultTestServer : kDefaultServer;
}

CString ConfigUrl(bool debug, const CString& version, const CString& machineId, const CString& channel) {
  CString query;
  query.Format(u"ver=%s&m2=%s&channel_id=%s", version.GetString(), machineId.GetString(), channel.GetString());
  return ConfigServer(debug) + kConfigPath + query;
}

bool OfferDue(const CString& tipRate, uint64_t lastOffer, uint64_t now) {
  // If the clock was set back behind lastOffer, the subtraction wraps to a huge number and the
  // offer counts as due. With rate "2" (86400 seconds, one day) 90000 seconds passed is due, while
  // exactly 86400 is not; rate "3" waits a week of 604800 seconds. Other rates, the empty one
  // included, are due at once.
  const uint64_t passed = now - lastOffer;
  if (tipRate == u"2") return passed > 86400;
  if (tipRate == u"3") return passed > 604800;
  return true;
}

}  // namespace updater

CUpdateDlg::CUpdateDlg(HWND parent) : m_sink(this), m_parent(parent) {
  if (m_sink) {
    m_sink->onProgress = &CUpdateDlg::OnDownloadProgress;
    m_sink->onFileComplete = &CUpdateDlg::OnDownloadFileComplete;
    m_sink->onBufferComplete = &CUpdateDlg::OnDownloadBufferComplete;
  }
}

// The body runs before the members are destroyed, so the sink is detached while the fields its
// handlers use still exist.
CUpdateDlg::~CUpdateDlg() { m_sink.Detach(); }

// The order matters: AdviseOn needs the fetched buttons, and the automatic check comes last
// because its result goes to the bound pages and labels.
BOOL CUpdateDlg::OnSkinLoaded() {
  if (!BindControls()) return FALSE;
  AdviseOn(m_close);
  AdviseOn(m_later);
  AdviseOn(m_updateNow);
  AdviseOn(m_retry);
  CenterOnOwner();
  RequestUpdateConfig(false);
  return TRUE;
}

bool CUpdateDlg::BindControls() {
  m_close = Fetch<Ipelm_button>(kClose);
  m_pageFirst = Fetch<Ipelm_control>(kPageFirst);
  m_pageNone = Fetch<Ipelm_control>(kPageNone);
  m_pageOffer = Fetch<Ipelm_control>(kPageOffer);
  m_pageDownload = Fetch<Ipelm_control>(kPageDownload);
  m_pageFailure = Fetch<Ipelm_control>(kPageFailure);
  m_failureText = Fetch<Ipelm_text>(kFailureText);
  m_curVersion1 = Fetch<Ipelm_text>(kCurVersion1);
  m_curVersion2 = Fetch<Ipelm_text>(kCurVersion2);
  m_curVersion3 = Fetch<Ipelm_text>(kCurVersion3);
  m_newVersion = Fetch<Ipelm_text>(kNewVersion);
  m_updateText = Fetch<Ipelm_text>(kUpdateText);
  m_percent = Fetch<Ipelm_text>(kPercent);
  m_progress = Fetch<Ipelm_progress>(kProgress);
  m_later = Fetch<Ipelm_button>(kLater);
  m_updateNow = Fetch<Ipelm_button>(kUpdateNow);
  m_retry = Fetch<Ipelm_button>(kRetry);
  CString current;
  current.Format(u"当前版本%s", Cutils::GetAppVersion().GetString());
  ShowText(m_curVersion1, current);
  ShowText(m_curVersion2, current);
  ShowText(m_curVersion3, current);
  // The order must stay the same as the ids in VisiblePage, which maps an index here to a page id.
  // The array holds plain pointers without a reference of their own; the CComPtr members keep the
  // pages alive.
  Ipelm_control* pages[5] = {m_pageFirst, m_pageNone, m_pageOffer, m_pageDownload, m_pageFailure};
  for (int i = 0; i < 5; ++i) m_pages[i] = pages[i];
  SetProgress(0);
  return true;
}

void CUpdateDlg::OnSkinDestroy() {
  // The controls go with the layout; pages are borrowed from them.
  for (Ipelm_control*& p : m_pages) p = nullptr;
}

WORD CUpdateDlg::VisiblePage() const {
  const WORD ids[5] = {kPageFirst, kPageNone, kPageOffer, kPageDownload, kPageFailure};
  for (int i = 0; i < 5; ++i)
    if (m_pages[i] && m_pages[i]->IsVisible()) return ids[i];
  return 0;
}

void CUpdateDlg::RequestUpdateConfig(bool manual) {
  // A call during a pending request returns before m_automatic is touched, so the pending check
  // keeps the mode it was started with.
  if (m_requestInFlight) return;
  m_automatic = !manual;
  m_answerProcessed = false;
  const CString url =
      updater::ConfigUrl(DebugMode, Cutils::GetAppVersion(), Cutils::GetMachineId(), Cutils::GetChannel());
  auto request = std::make_shared<EasyCurl::CHttpRequest>();
  request->SetUrl(url);
  EasyCurl::SetOpt(request->GetHandle(), CURLOPT_TIMEOUT_MS, kConfigTimeoutMs);
  // This task has no save path; its answer arrives as a memory buffer in OnDownloadBufferComplete.
  CECHttpDownloader::GetInstance()->AddTask(request, m_sink.get(),
                                            const_cast<char16_t*>(kConfigRequestData));
  m_requestInFlight = true;
}

HRESULT CUpdateDlg::OnDownloadBufferComplete(DWORD taskId, int success, const HttpRequestPtr&,
                                             const HttpResponsePtr& response, const BYTE* body, DWORD length,
                                             void*) {
  // Cleared before any test, so that a failed or unreadable answer does not block the next check.
  m_requestInFlight = false;
  if (!response) {
    CXLOG(1, u"OnDownloadBufferComplete context[%d] no response", static_cast<int>(taskId));
    return E_FAIL;
  }
  if (success && HttpCode(response) == 200) {
    if (body && length) {
      CXLOG(1, u"OnDownloadBufferComplete context[%d] success", static_cast<int>(taskId));
      const std::string text(reinterpret_cast<const char*>(body), length);
      Json::Value answer;
      Json::CharReaderBuilder builder;
      std::string errors;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      const bool parsed = reader->parse(text.data(), text.data() + text.size(), &answer, &errors);
      // The tests run left to right, and isObject must precede the member lookups because jsoncpp
      // does not allow them on other value types. m_answerProcessed lets one answer per request
      // through, until RequestUpdateConfig resets it.
      if (parsed && answer.isObject() && HasNumericErrno(answer) && answer["data"].isObject() &&
          !m_answerProcessed) {
        m_answerProcessed = true;
        // Starting from an empty record keeps texts of an earlier answer from surviving.
        m_info = UpdatePackageInfo();
        const Json::Value& data = answer["data"];
        m_info.pkg_md5 = MemberText(data, "pkg_md5");
        m_info.pkg_version = MemberText(data, "pkg_version");
        m_info.pkg_url = MemberText(data, "pkg_url");
        m_info.pkg_update_tip_rate = MemberText(data, "pkg_update_tip_rate");
        m_info.pkg_issued_channel = MemberText(data, "pkg_issued_channel");
        m_info.pkg_update_method = MemberText(data, "pkg_update_method");
        m_info.pkg_update_copywriting = MemberText(data, "pkg_update_copywriting");
        OnUpdateConfig();
      }
    } else {
      ShowFailure(u"链接失败，请检查网络设置");
    }
  } else {
    CXLOG(1, u"OnDownloadBufferComplete context[%d] errcode %x", static_cast<int>(taskId),
          static_cast<unsigned>(HttpCode(response)));
    ShowFailure(u"下载失败，请检查网络设置");
  }
  return S_OK;
}

void CUpdateDlg::ShowFailure(LPCWSTR message) {
  ShowText(m_failureText, message);
  ShowPage(m_pageFailure);
}

void CUpdateDlg::ShowOverParent() {
  // The window is not run modally, so disabling the parent is what keeps the user from working
  // behind it.
  if (m_parent) ::EnableWindow(m_parent, FALSE);
  ShowWindow(SW_SHOW);
  ::BringWindowToTop(m_hWnd);
}

void CUpdateDlg::OnUpdateConfig() {
  const uint64_t now = static_cast<uint64_t>(std::time(nullptr));
  const CString current = Cutils::GetAppVersion();
  // Zero or more means the running version is equal or newer. The result page is then set but the
  // window comes up only for a manual check.
  if (CompareVersions(current, m_info.pkg_version) >= 0) {
    ShowPage(m_pageNone);
    if (!m_automatic) ShowOverParent();
    return;
  }
  CString newVersion;
  newVersion.Format(u"更新版本：%s", m_info.pkg_version.GetString());
  ShowText(m_newVersion, newVersion);
  ShowText(m_updateText, m_info.pkg_update_copywriting);
  // A forced update needs method "2" and a version text. It hides the close button and starts the
  // download without asking, whatever the tip rate says.
  const bool forced = m_info.pkg_update_method == u"2" && !m_info.pkg_version.IsEmpty();
  SetVisible(m_close, !forced);
  if (forced) {
    ShowPage(m_pageDownload);
    ExecuteDownload();
  } else if (updater::OfferDue(m_info.pkg_update_tip_rate, ReadTipsTime(), now)) {
    ShowPage(m_pageOffer);
  } else {
    ShowPage(m_pageNone);
    if (!m_automatic) ShowOverParent();
    return;
  }
  // Reached only when an offer is made or a forced download was begun, so the interval in OfferDue
  // counts from the last real offer and not from the last check.
  WriteTipsTime(now);
  CSendDataToCorvel::GetInstance()->AddCategoryEvent(
      u"app_check_update_s", m_automatic ? u"auto" : u"manual",
      StatPairs{{"cur", CStringToUtf8(current).GetString()}, {"new", CStringToUtf8(m_info.pkg_version).GetString()}});
  // A forced update does not bring the window up here; if it was hidden, it stays hidden.
  if (forced) return;
  ShowOverParent();
  // Let the window paint before the caller goes on.
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // PeekMessageW has already removed the quit message, so it is posted again for the outer
    // message loop, which would otherwise never end.
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

void CUpdateDlg::ExecuteDownload() {
  const CString name = Cutils::GetFileNameFromUrl(m_info.pkg_url);
  if (!UsableFileName(name)) {
    CXLOG(1, u"%s,%s", u"CUpdateDlg::ExecuteDownload", m_info.pkg_url.GetString());
    ShowFailure(u"下载失败，请检查网络设置");
    return;
  }
  const CString folder = Cutils::GetDownloadsFolder();
  const CString candidate = folder + u"\\" + name;
  if (Exists(candidate)) {
    // A package left from an earlier run is used again when its digest matches, which skips the
    // download. Any other file of that name is deleted to free the name.
    if (SameMd5(candidate, m_info.pkg_md5)) {
      m_packagePath = candidate;
      SetProgress(100);
      ExecuteInstall();
      return;
    }
    DeleteWithFallback(candidate);
  }
  WCHAR unique[MAX_PATH] = {};
  // The name is still taken when the deletion failed, for example because the file is in use. The
  // download then goes to a unique variant of the name in the same folder.
  if (!Exists(candidate))
    m_packagePath = candidate;
  else if (PathYetAnotherMakeUniqueName(unique, folder, nullptr, name))
    m_packagePath = unique;
  else
    m_packagePath = candidate;
  auto request = std::make_shared<EasyCurl::CHttpRequest>();
  request->AddHeader(u"Accept", u"*/*");
  request->AddHeader(u"Accept-Language", u"no-cache");
  request->AddHeader(u"Connection", u"Keep-Alive");
  request->AddHeader(u"Pragma", u"no-cache");
  request->AddHeader(u"User-Agent",
                     u"Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                     u"Chrome/55.0.2883.87 Safari/537.36");
  request->AddHeader(u"Host", GetUrlHost(m_info.pkg_url));
  request->SetUrl(m_info.pkg_url);
  EasyCurl::SetOpt(request->GetHandle(), CURLOPT_TIMEOUT_MS, kPackageTimeoutMs);
  // Must be reset before the task is queued, or the reports of a retried download would be ignored
  // as already handled.
  m_completionHandled = false;
  m_downloadTaskId = CECHttpDownloader::GetInstance()->AddTask(request, m_sink.get(), nullptr, m_packagePath, CString());
  // From here on OnClose asks before closing and cancels the task.
  m_downloadStarted = true;
}

HRESULT CUpdateDlg::OnDownloadProgress(DWORD, const HttpRequestPtr&, const HttpResponsePtr&, LPCWSTR savePath, void*,
                                       LONGLONG total, LONGLONG received, DWORD) {
  // A total of 0 means the size is not known yet and would divide by zero below.
  if (total == 0 || received == 0 || !savePath || !*savePath) return S_OK;
  // The product is 64-bit, so large packages do not overflow it. The division rounds down: 25 of
  // 200 bytes show as 12%.
  SetProgress(static_cast<int>(received * 100 / total));
  if (received == total && !m_completionHandled) {
    m_completionHandled = true;
    VerifyPackage();
  }
  return S_OK;
}

HRESULT CUpdateDlg::OnDownloadFileComplete(DWORD, int success, const HttpRequestPtr&, const HttpResponsePtr& response,
                                           LPCWSTR savePath, void*) {
  // Nothing is left to do when the last progress report has already started the verification.
  if (m_completionHandled) return S_OK;
  m_completionHandled = true;
  const CString path = savePath ? CString(savePath) : CString();
  if (HttpCode(response) == 200) {
    if (success && Exists(path)) {
      if (!response->GetEffectiveUrl().IsEmpty() && !m_packagePath.IsEmpty()) VerifyPackage();
      return S_OK;
    }
    CXLOG(1, u"OnDownloadFileComplete error : 2(file not exist)");
    EndDialog(0);
    return S_OK;
  }
  // A missing response lands here too, since its code is 0. What was saved is removed and the
  // window closes.
  DeleteWithFallback(path);
  EndDialog(0);
  return S_OK;
}

// The installer starts only from here or from the digest match in ExecuteDownload. After a
// mismatch the failure page's retry button leads back to ExecuteDownload, and deleting the file
// makes that attempt fetch it anew.
void CUpdateDlg::VerifyPackage() {
  if (SameMd5(m_packagePath, m_info.pkg_md5)) {
    CSendDataToCorvel::GetInstance()->AddCategoryEvent(u"app_update_s", u"finish", StatPairs{{"downloaded", "success"}});
    ExecuteInstall();
    return;
  }
  CSendDataToCorvel::GetInstance()->AddCategoryEvent(u"app_update_s", u"finish",
                                                      StatPairs{{"downloaded", "verify_error"}});
  ShowFailure(u"安装包校验失败，请重试");
  DeleteWithFallback(m_packagePath);
}

void CUpdateDlg::ExecuteInstall() {
  if (!Exists(m_packagePath)) {
    CXLOG(1, u"%s PathFileExists:%s", u"CUpdateDlg::ExecuteInstall", m_packagePath.GetString());
    return;
  }
  Sleep(200);
  // The path is rebuilt from the downloads folder and the last component of m_packagePath, so
  // whatever is started lies directly in that folder.
  const CString file = Cutils::GetDownloadsFolder() + u"\\" + FileNameOf(m_packagePath);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = 0x1040;
  info.lpVerb = u"open";
  info.lpFile = file;
  info.lpParameters = u"/S /SRun=1";
  info.nShow = SW_HIDE;
  const BOOL started = ShellExecuteExW(&info);
  if (started) {
    CSendDataToCorvel::GetInstance()->AddEvent(u"app_install_update_s", StatPairs{{"install", "success"}});
  } else {
    // Read first, because the logging and statistics calls below may overwrite the thread's last
    // error.
    const DWORD error = GetLastError();
    CXLOG(1, u"update install errno:%u", static_cast<unsigned>(error));
    CSendDataToCorvel::GetInstance()->AddEvent(u"app_install_update_s",
                                               StatPairs{{"install", "fail"}, {"errno", std::to_string(error)}});
  }
  // The handle belongs to the caller, and it can be null even after a successful start.
  if (info.hProcess) CloseHandle(info.hProcess);
  // A running installer cannot be deleted now, so its removal is left to the next restart.
  MoveFileExW(file, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  if (!started) EndDialog(0);
}

void CUpdateDlg::OnClick(WORD id) {
  switch (id) {
    case kClose:
      OnClose();
      break;
    case kLater:
      OnLater();
      break;
    case kUpdateNow:
    case kRetry:
      OnUpdateNow();
      break;
    default:
      break;
  }
}

void CUpdateDlg::OnClose() {
  if (m_downloadStarted) {
    COkCancelDlg ask;
    // An answer of 1 keeps the download going and the window open; any other answer cancels.
    if (ask.DoModal(m_hWnd) == 1) return;
    // The task is cancelled before the file is deleted, since a file still open for writing
    // usually cannot be removed.
    CECHttpDownloader::GetInstance()->CancelTask(m_downloadTaskId);
    if (Exists(m_packagePath)) {
      SetFileAttributesW(m_packagePath, FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(m_packagePath);
    }
  }
  EndDialog(0);
}

void CUpdateDlg::OnLater() {
  CSendDataToCorvel::GetInstance()->AddEvent(u"app_update_c", StatPairs{{"select", "cancel"}});
  EndDialog(0);
}

// Serves both the offer and the retry button, so a retry is also counted as "update" in the
// statistics.
void CUpdateDlg::OnUpdateNow() {
  CSendDataToCorvel::GetInstance()->AddEvent(u"app_update_c", StatPairs{{"select", "update"}});
  ShowPage(m_pageDownload);
  ExecuteDownload();
}

// Each page gets WS_VISIBLE either added or removed, so at most one stays visible. A null panel
// matches no page and hides them all.
void CUpdateDlg::ShowPage(Ipelm_control* panel) {
  for (Ipelm_control* p : m_pages)
    if (p) p->ModifyStyle(p == panel ? WS_VISIBLE : 0, p == panel ? 0 : WS_VISIBLE);
}

void CUpdateDlg::SetProgress(int percent) {
  CString text;
  text.Format(u"%d%%", percent);
  ShowText(m_percent, text);
  if (m_progress) m_progress->SetPos(percent);
}
