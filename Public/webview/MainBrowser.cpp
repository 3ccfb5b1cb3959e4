/*
 * Runs the commands a web page sends to its native view and carries the results back.
 * ChromeWebCall finds the name in kCommands and calls that row's member, which does the work here
 * or asks the parent window through SendToParent. Replies go out through ResponseToWeb, under the
 * callback name the page supplied, or through FireWebEvent, under a name built from the event;
 * both turn the JSON into text for NotifyWeb. The constructor also points three task event sinks
 * at members of this view, and the destructor detaches them.
 */
#include "MainBrowser.h"

#include "Cutils.h"
#include "CxLogger.h"
#include "JsonHelper.h"
#include "LocalSettingManager.h"
#include "PageCommandChecks.h"
#include "TextConvert.h"
#include "WebPageItem.h"

namespace {

using pagecmd::Utf8;
using pagecmd::ParamText;

CString StyledText(const Json::Value& value) {
  CStringA text;
  JsonHelper::ToStyledString(value, text);
  return Utf8ToCString(text);
}

}  // namespace

// Rows without a member are the commands whose own code comes with the page
// commands of downloads and file picks, media tasks, files and folders, the
// window and tab commands and the user record: until then they run nothing
// and answer nothing, as a name in no row does.
const MainBrowser::CommandRow MainBrowser::kCommands[] = {
    {u"downloadFile", &MainBrowser::DownloadFileRow},
    {u"SetWindowStatus", &MainBrowser::SetWindowStatus},
    {u"SetTitleBarDragRect", &MainBrowser::SetTitleBarDragRect},
    {u"SetUserInfo", &MainBrowser::SetUserInfo},
    {u"GetUserInfo", &MainBrowser::GetUserInfo},
    {u"InsertTab", &MainBrowser::InsertTab},
    {u"GetTabList", &MainBrowser::GetTabList},
    {u"OpenLocalFile", &MainBrowser::OpenLocalFile},
    {u"SelectDirectory", &MainBrowser::SelectDirectory},
    {u"OpenSettingsWnd", &MainBrowser::OpenSettingsWnd},
    {u"OpenUpdateWnd", &MainBrowser::OpenUpdateWnd},
    {u"OpenAboutWnd", &MainBrowser::OpenAboutWnd},
    {u"ExportProject", &MainBrowser::ExportProjectRow},
    {u"CancelExport", &MainBrowser::CancelExport},
    {u"SaveAsFile", &MainBrowser::SaveAsFile},
    {u"SaveFile", &MainBrowser::SaveFile},
    {u"OpenPath", &MainBrowser::OpenPath},
    {u"GetTaskStatus", &MainBrowser::GetTaskStatus},
    {u"MediaGetAudio", &MainBrowser::MediaGetAudio},
    {u"MediaCut", &MainBrowser::MediaCut},
    {u"MediaCompress", &MainBrowser::MediaCompress},
    {u"MediaAddWaterMark", &MainBrowser::MediaAddWaterMark},
    {u"MediaWebmCombine", &MainBrowser::MediaWebmCombine},
    {u"MediaCombine", &MainBrowser::MediaCombine},
    {u"MediaToMp4", &MainBrowser::MediaToMp4Row},
    {u"DeleteTask", &MainBrowser::DeleteTaskItem},
    {u"DeleteLocalFile", &MainBrowser::DeleteLocalFile},
    {u"DeleteLocalPath", &MainBrowser::DeleteLocalPath},
    {u"GetBaseConfig", &MainBrowser::GetBaseConfig},
    {u"GetSystemFonts", &MainBrowser::GetSystemFonts},
    {u"PathExist", &MainBrowser::PathExist},
    {u"UpdateUserInfo", &MainBrowser::UpdateUserInfo},
    {u"OpenNewWindow", &MainBrowser::OpenNewWindow},
    {u"CloseWindow", &MainBrowser::CloseWindow},
    {u"FocusTab", &MainBrowser::FocusTab},
    {u"ZipLogs", &MainBrowser::ZipLogs},
    {u"GetNoRepeatFilename", &MainBrowser::GetNoRepeatFilename},
    {u"UserLogout", &MainBrowser::UserLogout},
};

MainBrowser::MainBrowser() : m_downloadEvent(this), m_transcodeEvent(this), m_exportEvent(this) {
  if (m_downloadEvent) {
    m_downloadEvent->onFileComplete = &MainBrowser::OnDownloadFileComplete;
    m_downloadEvent->onBufferComplete = &MainBrowser::OnDownloadBufferComplete;
  }
  if (m_transcodeEvent) {
    m_transcodeEvent->onProcessing = &MainBrowser::OnTranscodeProcessing;
    m_transcodeEvent->onComplete = &MainBrowser::OnTranscodeProcessComplete;
  }
  if (m_exportEvent) {
    m_exportEvent->onProcessing = &MainBrowser::OnExportProcessing;
    m_exportEvent->onComplete = &MainBrowser::OnExportProcessComplete;
  }
}

MainBrowser::~MainBrowser() {
  // Late results from the workers reach no one.
  m_downloadEvent.Detach();
  m_transcodeEvent.Detach();
  m_exportEvent.Detach();
}

IECHttpDownloadEvent* MainBrowser::GetDownloadEvent() { return m_downloadEvent.get(); }
IECHttpUploadEvent* MainBrowser::GetTranscodeEvent() { return m_transcodeEvent.get(); }
IECExportEvent* MainBrowser::GetExportEvent() { return m_exportEvent.get(); }

// Names match without regard to case. True means only that the call was well formed: an unknown
// name also gives true, and a command's own failure reaches the page through its answer, not
// through this result.
bool MainBrowser::ChromeWebCall(const CString& method, const Json::Value& params) {
  if (method.IsEmpty() || !(params.isObject() || params.isNull())) return false;
  CString callback;
  if (!JsonHelper::GetString(params["callbackName"], callback)) return false;
  for (const CommandRow& row : kCommands) {
    if (method.CompareNoCase(row.name) != 0) continue;
    if (row.run) (this->*row.run)(params);
    return true;
  }
  return true;
}

bool MainBrowser::OnDocumentComplete(DWORD) {
  ready = 1;
  // A view asked to show itself before its page was loaded is shown here, once ready is set.
  if (wantedVisible) Show(TRUE);
  return true;
}

bool MainBrowser::OnUrlChanged(const CString&) { return true; }

bool MainBrowser::ChromeNavigateError() {
  CXLOG(1, u"MainBrowser::ChromeNavigateError");
  SendToParent(kNavigateError, static_cast<WPARAM>(pageId), 0);
  return true;
}

// Sent, not posted: the parent has finished with the message when this returns. Callers rely on
// that, since several pass addresses of locals or of params, so the parent must copy what it wants
// to keep. The result is also 0 when there is no window or no parent.
LRESULT MainBrowser::SendToParent(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
  return parent ? ::SendMessageW(parent, message, wParam, lParam) : 0;
}

int MainBrowser::ResponseToWeb(Json::Value request, Json::Value answer) {
  CString callback;
  if (!request.isObject() || !JsonHelper::GetString(request["callbackName"], callback)) return 0;
  return NotifyWeb(callback, StyledText(answer));
}

int MainBrowser::FireWebEvent(CString name, Json::Value payload) {
  if (name.IsEmpty()) return 0;
  CString listener;
  // The event windowStatusChange, for example, goes to _windowStatusChangeCallback_listener.
  listener.Format(u"_%sCallback_listener", name.GetString());
  return NotifyWeb(listener, StyledText(payload));
}

// The object serves as both data and request, so it needs a "callbackName" besides its "id";
// without either, nothing is sent and the result is 0.
int MainBrowser::ResponseTaskId(const Json::Value& object) {
  const CString src = ParamText(object, "src");
  const CString id = ParamText(object, "id");
  if (id.IsEmpty()) return 0;
  Json::Value answer(Json::objectValue);
  answer["code"] = 0;
  answer["taskid"] = Utf8(id);
  answer["src"] = Utf8(src);
  return ResponseToWeb(object, answer);
}

void MainBrowser::Answer(const Json::Value& params, int code) {
  Json::Value answer(Json::objectValue);
  answer["code"] = code;
  ResponseToWeb(params, answer);
}

// The callback name is required but gets no answer of its own; the page learns the outcome from
// the windowStatusChange event. Status 3 asks the parent to exit and fires no event.
void MainBrowser::SetWindowStatus(const Json::Value& params) {
  CString callback;
  int32_t status = 0;
  if (!params.isObject() || !JsonHelper::GetString(params["callbackName"], callback) ||
      !JsonHelper::GetInt(params["status"], status))
    return;
  if (status == 3) {
    SendToParent(kExitRequest, 0, 0);
    return;
  }
  SendToParent(kWindowStatus, static_cast<WPARAM>(status), 0);
  // This check must follow the send above, because it measures the window after the parent has
  // handled the request. With a work area of 0,0 to 1920,1040, a window with those same edges
  // reports 2, while one ending at 1900 reports 0.
  if (status == 2) {
    // Maximised only when the window covers exactly its monitor's work area.
    HWND parent = ::GetParent(m_hWnd);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ::GetWindowPlacement(parent, &placement);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT window{};
    ::GetWindowRect(parent, &window);
    if (!::GetMonitorInfoW(::MonitorFromRect(&placement.rcNormalPosition, MONITOR_DEFAULTTONEAREST),
                           &monitor) ||
        window.left != monitor.rcWork.left || window.top != monitor.rcWork.top ||
        window.right != monitor.rcWork.right || window.bottom != monitor.rcWork.bottom)
      status = 0;
  }
  FireWebEvent(u"windowStatusChange", Json::Value(status));
}

void MainBrowser::SetTitleBarDragRect(const Json::Value& params) {
  CString callback;
  // The parent receives the address of the page's own JSON, valid only during this call.
  if (JsonHelper::GetString(params["callbackName"], callback))
    SendToParent(kTitleBarDragRect, reinterpret_cast<WPARAM>(&params), 0);
}

// The page's "id" becomes the item's key, while the numeric id is sent as 0. The item lives on
// this stack frame, so its address is good only until SendToParent returns.
void MainBrowser::InsertTab(const Json::Value& params) {
  WebPageItem item;
  item.id = 0;
  item.url = ParamText(params, "url");
  item.title = ParamText(params, "title");
  item.key = ParamText(params, "id");
  SendToParent(kInsertTab, reinterpret_cast<WPARAM>(&item), 0);
  CXLOG(1, u"InsertTab:%s , %s", item.url.GetString(), item.title.GetString());
}

// Nothing is answered here: the parent gets this view and the callback name, the two things a
// reply needs.
void MainBrowser::GetTabList(const Json::Value& params) {
  const CString callback = ParamText(params, "callbackName");
  SendToParent(kGetTabList, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(&callback));
  CXLOG(1, u"GetTabList");
}

void MainBrowser::OpenSettingsWnd(const Json::Value& params) {
  // The parent's result is turned round for the page: 0, which a missing parent also gives,
  // becomes code 1, and any other value becomes code 0.
  Answer(params, SendToParent(kOpenSettings, 0, 0) == 0 ? 1 : 0);
}

void MainBrowser::OpenUpdateWnd(const Json::Value& params) {
  Answer(params, SendToParent(kOpenUpdate, 0, 0) == 0 ? 1 : 0);
}

void MainBrowser::OpenAboutWnd(const Json::Value& params) {
  Answer(params, SendToParent(kOpenAbout, 0, 0) == 0 ? 1 : 0);
}

// The recalculation mark is set after ExportProject returns, whatever became of the export.
void MainBrowser::ExportProjectRow(const Json::Value& params) {
  ExportProject(params);
  LocalSettingManager::GetInstance()->SetReCalcCache();
}

// Code 0 says that the path existed and the folder view was requested, not that it opened; an
// empty or absent path gives code 1.
void MainBrowser::OpenPath(const Json::Value& params) {
  const CString path = ParamText(params, "path");
  int code = 1;
  if (!path.IsEmpty() && PathFileExistsW(path)) {
    Cutils::OpenFolderAndSelectFile(path);
    code = 0;
  }
  Answer(params, code);
}

CString MainBrowser::NoRepeatFilename(const CString& path) {
  // A path that is free already comes back unchanged, and so does an empty one.
  if (path.IsEmpty() || !PathFileExistsW(path)) return path;
  int cut = -1;
  for (int i = path.GetLength() - 1; i >= 0; --i) {
    if (path[i] == u'\\' || path[i] == u'/') {
      cut = i;
      break;
    }
  }
  // For C:\a\b.mp4 the last separator is at 4, giving folder C:\a and name b.mp4. With no
  // separator cut stays -1, so the folder is empty and Mid(0) takes the whole text as the name.
  const CString folder = cut >= 0 ? path.Left(cut) : CString();
  const CString name = path.Mid(cut + 1);
  char16_t unique[MAX_PATH] = {};
  // An empty result means that no unique name could be made, which callers must tell apart from a
  // usable path.
  if (!PathYetAnotherMakeUniqueName(unique, folder, name, nullptr)) return CString();
  return CString(unique);
}

void MainBrowser::GetNoRepeatFilename(const Json::Value& params) {
  Json::Value answer(Json::objectValue);
  answer["path"] = Utf8(NoRepeatFilename(ParamText(params, "path")));
  ResponseToWeb(params, answer);
}

// The parent's result is ignored, so the page gets code 0 in any case, and only after the parent
// has handled the logout message.
void MainBrowser::UserLogout(const Json::Value& params) {
  const CString text = ParamText(params, "text");
  SendToParent(kUserLogout, reinterpret_cast<WPARAM>(&text), 0);
  Answer(params, 0);
}
