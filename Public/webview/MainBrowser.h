// The native side of one page view: the page command dispatcher, the answer
// and event paths back to the page, and the view's task event sinks.
#pragma once

#include <list>
#include <memory>

#include "TaskEventSinks.h"
#include "WebViewBase.h"

#include "FFmpegTaskData.h"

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
    kOpenSettings = 4079,
    kUserLogout = 4086,
    kExitRequest = 6024,
    kOpenUpdate = 7024,
    kOpenAbout = 7025,
  };

  BEGIN_MSG_MAP(MainBrowser)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroyOrSize)
    MESSAGE_HANDLER(WM_SIZE, OnDestroyOrSize)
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
  void CloseWindow(const Json::Value& params);
  void FocusTab(const Json::Value& params);
  void AnswerResult(const Json::Value& params, LRESULT result);

  CECHttpDownloadEventPtr<MainBrowser> m_downloadEvent;
  CECHttpUploadEventPtr<MainBrowser> m_transcodeEvent;
  CECExportEventPtr<MainBrowser> m_exportEvent;
  std::list<std::shared_ptr<FFmpegTaskData>> m_pendingMedia;  // waiting for downloads
};
