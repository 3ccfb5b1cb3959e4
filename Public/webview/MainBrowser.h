// The native side of one page view: the page command dispatcher, the answer
// and event paths back to the page, and the view's task event sinks.
#pragma once

#include <list>
#include <memory>

#include "TaskEventSinks.h"
#include "WebViewBase.h"

#include "FFmpegTaskData.h"

class CLogsTask;

class MainBrowser : public WebViewBase {
 public:
  // Messages to the parent window.
  enum : UINT {
    kTitleBarDragRect = 4025,
    kNavigateError = 4026,
    kWindowStatus = 4034,
    kInsertTab = 4054,
    kFocusTab = 4056,
    kGetTabList = 4057,
    kOpenNewWindow = 4075,
    kCloseWindow = 4076,
    kUserInfoChanged = 4074,
    kOpenSettings = 4079,
    kUserLogout = 4086,
    kExitRequest = 6024,
    kOpenUpdate = 7024,
    kOpenAbout = 7025,
  };
  // Posted to the view by its log-archive task when the archive is done.
  enum : UINT { kLogsZipped = 4084 };

  BEGIN_MSG_MAP(MainBrowser)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroyOrSize)
    MESSAGE_HANDLER(WM_SIZE, OnDestroyOrSize)
    MESSAGE_HANDLER(kLogsZipped, OnZipLogsFinish)
    CHAIN_MSG_MAP(WebViewBase)
  END_MSG_MAP()

  MainBrowser();
  ~MainBrowser() override;

  // ChromeWebCall: the command table; false when the call is rejected.
  bool ChromeWebCall(const CString& method, const Json::Value& params) override;
  // OnDocumentComplete: the view is ready; shown now when it was wanted visible.
  bool OnDocumentComplete(DWORD viewId) override;
  bool OnUrlChanged(const CString& url) override;
  bool ChromeNavigateError() override;
  // The sinks handed to the task managers.
  virtual IECHttpDownloadEvent* GetDownloadEvent();
  virtual IECHttpUploadEvent* GetTranscodeEvent();
  virtual IECExportEvent* GetExportEvent();

  // ResponseToWeb: the styled answer to the request's "callbackName"; 0 without one.
  int ResponseToWeb(Json::Value request, Json::Value answer);
  // FireWebEvent: the payload to "_<name>Callback_listener"; 0 for an empty name.
  int FireWebEvent(CString name, Json::Value payload);
  // ResponseTaskId: {"code":0,"taskid","src"} of the object when it has an "id".
  int ResponseTaskId(const Json::Value& object);

  // The export commands and the task reports.
  void ExportProject(const Json::Value& params);
  void CancelExport(const Json::Value& params);
  HRESULT OnExportProcessing(DWORD taskId, float progress);
  HRESULT OnExportProcessComplete(DWORD taskId, int result, int success, LPCWSTR outputPath, void*);
  HRESULT OnTranscodeProcessing(int, DWORD taskId, const CString& sid, LPCWSTR, void*, LONGLONG,
                                LONGLONG, int progress);
  HRESULT OnTranscodeProcessComplete(int, DWORD taskId, const CString& sid, int success,
                                     LPCWSTR text, void*);

  // PendingMediaCount: media tasks of this page waiting for a download.
  size_t PendingMediaCount() const { return m_pendingMedia.size(); }

  // NoRepeatFilename: the first free variant of the path ("stem (n).ext").
  static CString NoRepeatFilename(const CString& path);

  // Downloads, file picks and drops.
  // DownloadFile: queues the page's download; false when rejected or refused.
  bool DownloadFile(const Json::Value& params, IECHttpDownloadEvent* sink);
  HRESULT OnDownloadFileComplete(DWORD taskId, int success, const HttpRequestPtr& request,
                                 const HttpResponsePtr& response, LPCWSTR path, void* callerData);
  HRESULT OnDownloadBufferComplete(DWORD taskId, int success, const HttpRequestPtr& request,
                                   const HttpResponsePtr& response, const BYTE* bytes, DWORD count,
                                   void* callerData);
  void OpenLocalFile(const Json::Value& params);
  // OnDropFiles: "dropFile" with the existing paths of the '|'-separated list; false.
  bool OnDropFiles(const CString& files) override;

  // Media tasks.
  void MediaGetAudio(const Json::Value& params);
  void MediaCut(const Json::Value& params);
  void MediaCompress(const Json::Value& params);
  void MediaAddWaterMark(const Json::Value& params);
  void MediaWebmCombine(const Json::Value& params);
  void MediaCombine(const Json::Value& params);
  void MediaToMp4(const Json::Value& params);
  void GetTaskStatus(const Json::Value& params);
  void DeleteTaskItem(const Json::Value& params);
  // FillMediaTaskPaths: sources, sid and the output in the work folder from "src", "id", "dst".
  void FillMediaTaskPaths(const Json::Value& params, FFmpegTaskData& task);
  // MakeUniqueTaskFilePath: the first free variant of name in the work
  // folder; empty when it does not fit 259 units.
  static CString MakeUniqueTaskFilePath(const CString& key, const CString& name);

 private:
  typedef void (MainBrowser::*Command)(const Json::Value& params);
  struct CommandRow {
    const char16_t* name;
    Command run;  // null: the command's own code is not part of this view yet
  };
  static const CommandRow kCommands[];

  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
  LRESULT OnDestroyOrSize(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    return 0;
  }
  LRESULT SendToParent(UINT message, WPARAM wParam, LPARAM lParam);
  void Answer(const Json::Value& params, int code);

  void SetWindowStatus(const Json::Value& params);
  void SetTitleBarDragRect(const Json::Value& params);
  void InsertTab(const Json::Value& params);
  void GetTabList(const Json::Value& params);
  void OpenSettingsWnd(const Json::Value& params);
  void OpenUpdateWnd(const Json::Value& params);
  void OpenAboutWnd(const Json::Value& params);
  void ExportProjectRow(const Json::Value& params);
  void OpenPath(const Json::Value& params);
  void GetNoRepeatFilename(const Json::Value& params);
  void UserLogout(const Json::Value& params);
  // The window and tab commands: one message each to the parent window;
  // the answer's "code" is 0 when its result is non-zero, else 1.
  void OpenNewWindow(const Json::Value& params);
  void CloseWindow(const Json::Value& params);
  void FocusTab(const Json::Value& params);
  void AnswerResult(const Json::Value& params, LRESULT result);
  // The user record (MainBrowserUser.cpp).
  void UpdateUserInfo(const Json::Value& params);
  void SetUserInfo(const Json::Value& params);
  void GetUserInfo(const Json::Value& params);

  void DownloadFileRow(const Json::Value& params);
  void MediaToMp4Row(const Json::Value& params);
  // The answer of a download end: code, the path's file name, the path, the URL when given.
  void AnswerDownload(const CString& callback, int code, const CString& path, const CString* url);
  // SaveToDownloads: moves the downloaded file into the Downloads folder under the URL's name.
  void SaveToDownloads(const HttpRequestPtr& request, const CString& path, int openFlag);
  // MakeDownloadRequest: the six headers, the URL and the 30-minute time-out.
  static HttpRequestPtr MakeDownloadRequest(const CString& url);
  // SubmitMediaTask: checked, queued with the view's sink, answered; or refused with code 1.
  void SubmitMediaTask(const Json::Value& params, const std::shared_ptr<FFmpegTaskData>& task);
  void AnswerRefusedTask(const Json::Value& params);

  // The file, folder and system commands: each answers at once.
  void SaveAsFile(const Json::Value& params);
  void SaveFile(const Json::Value& params);
  void DeleteLocalFile(const Json::Value& params);
  void DeleteLocalPath(const Json::Value& params);
  void PathExist(const Json::Value& params);
  // SelectDirectory: the folder picker over the view, at "path" when given.
  void SelectDirectory(const Json::Value& params);
  void GetBaseConfig(const Json::Value& params);
  void GetSystemFonts(const Json::Value& params);
  // ZipLogs: answers with the archive path, then "zipLogsFinish" when the task posts 4084.
  void ZipLogs(const Json::Value& params);
  LRESULT OnZipLogsFinish(UINT, WPARAM, LPARAM, BOOL& handled);
  // LogArchivePath: the logs folder followed by "Selvane.zip".
  static CString LogArchivePath();

  CECHttpDownloadEventPtr<MainBrowser> m_downloadEvent;
  CECHttpUploadEventPtr<MainBrowser> m_transcodeEvent;
  CECExportEventPtr<MainBrowser> m_exportEvent;
  std::list<std::shared_ptr<FFmpegTaskData>> m_pendingMedia;  // waiting for downloads
  CLogsTask* m_logs = nullptr;             // the last "ZipLogs" task, for use
  std::shared_ptr<CLogsTask> m_logsTask;  // and its owner
};
