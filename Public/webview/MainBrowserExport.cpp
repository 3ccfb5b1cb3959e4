// The export commands of a page view and the reports of export and FFmpeg
// tasks turned into page events.
#include "CxLogger.h"
#include "ExportManager.h"
#include "JsonHelper.h"
#include "MainBrowser.h"
#include "PageCommandChecks.h"
#include "TextConvert.h"

using pagecmd::ParamText;
using pagecmd::Utf8;

// Queues the export and answers without waiting for it. The answer is a new object because its id
// has to be the manager's task number, not a value sent by the page.
void MainBrowser::ExportProject(const Json::Value& params) {
  const CString callback = ParamText(params, "callbackName");
  const CString path = ParamText(params, "path");
  const CString outputPath = ParamText(params, "outputPath");
  auto config = std::make_shared<ExportConfig>();
  config->kind = 0;
  config->projectPath = path;
  config->outputPath = outputPath;
  const uint32_t id = ExportManager::GetInstance()->AddTask(config, GetExportEvent());
  Json::Value object(Json::objectValue);
  object["id"] = id;
  object["callbackName"] = Utf8(callback);
  object["path"] = Utf8(path);
  object["outputPath"] = Utf8(outputPath);
  ResponseTaskId(object);
}

// No task id is read: if anything is active, CancelAll is called on the shared manager. The page
// gets its answer in either case.
void MainBrowser::CancelExport(const Json::Value& params) {
  ExportManager* manager = ExportManager::GetInstance();
  if (manager->GetActiveTaskCount() > 0) manager->CancelAll();
  ResponseTaskId(params);
}

HRESULT MainBrowser::OnExportProcessing(DWORD taskId, float progress) {
  CXLOG(1, u"%s: %d %.2f", u"MainBrowser::OnExportProcessing", static_cast<int>(taskId),
        static_cast<double>(progress));
  Json::Value payload(Json::objectValue);
  payload["code"] = 0;
  // The number goes out as text here, while ExportProject answers with it as a number.
  payload["taskid"] = std::to_string(taskId);
  payload["progress"] = static_cast<double>(progress);
  FireWebEvent(u"exportProgress", payload);
  return 1;
}

HRESULT MainBrowser::OnExportProcessComplete(DWORD taskId, int result, int success,
                                             LPCWSTR outputPath, void*) {
  Json::Value payload(Json::objectValue);
  // The code stays 0 for a failed export too; the outcome is in success and errno.
  payload["code"] = 0;
  payload["taskid"] = std::to_string(taskId);
  payload["success"] = success;
  payload["errno"] = result;
  payload["dst"] = Utf8(outputPath);
  FireWebEvent(u"exportComplete", payload);
  return 1;
}

// Two ids go out: nativeid is the task number, taskid the sid that the page chose. With taskId 12
// and sid "clip7" the page gets "12" and "clip7". Export events differ, as their taskid is the
// number itself.
HRESULT MainBrowser::OnTranscodeProcessing(int, DWORD taskId, const CString& sid, LPCWSTR, void*,
                                           LONGLONG, LONGLONG, int progress) {
  Json::Value payload(Json::objectValue);
  payload["code"] = 0;
  payload["nativeid"] = std::to_string(taskId);
  payload["taskid"] = Utf8(sid);
  payload["progress"] = progress;
  FireWebEvent(u"transcodeProgress", payload);
  return 1;
}

HRESULT MainBrowser::OnTranscodeProcessComplete(int, DWORD taskId, const CString& sid, int success,
                                                LPCWSTR text, void*) {
  CXLOG(1, u"%s: %d %s %d", u"MainBrowser::OnTranscodeProcessComplete", static_cast<int>(taskId),
        text ? text : u"", success);
  Json::Value payload(Json::objectValue);
  payload["code"] = 0;
  payload["nativeid"] = std::to_string(taskId);
  payload["taskid"] = Utf8(sid);
  payload["success"] = success;
  // The text has two meanings, the output path on success and the error message otherwise, so the
  // key follows success and the page finds just one of them.
  payload[success ? "dst" : "errmsg"] = Utf8(text);
  FireWebEvent(u"taskComplete", payload);
  return 1;
}
