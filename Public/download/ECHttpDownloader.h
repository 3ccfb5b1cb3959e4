// The download manager: HTTP transfers on a pool of workers, into a file or
// into memory, with progress and completion reported to the task's listener
// on the thread that made the manager (the UI thread).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "EasyCurl.h"
#include "MessageCallbackSink.h"
#include "TaskEvents.h"
#include "TaskManagerParts.h"
#include "atlbase.h"
#include "atlutil.h"

struct DownloadTaskInfo {
  int state = 2;  // 2 queued, 3 running, 6 aborted by its owner, 7 success, 8 failure
  std::shared_ptr<EasyCurl::CHttpRequest> request;
  std::shared_ptr<EasyCurl::CHttpResponse> response;
  CString targetPath;  // empty: the body stays in memory
  std::vector<unsigned char> body;
  CComPtr<IECHttpDownloadEvent> listener;
  void* userData = nullptr;
  uint64_t lastReported = 0;
  CString key;
};

class CECHttpDownloader {
 public:
  enum : UINT { kDoneMessage = 0x547, kProgressMessage = 0x548 };

  // GetInstance: the downloader, made on the first call (on the UI thread).
  static CECHttpDownloader* GetInstance();
  // Uninit: at exit: pool shut down (1200 ms a worker), handlers cleared,
  // tasks dropped, window destroyed, downloader freed.
  static void Uninit();

  // AddTask: queues the transfer; its id, or 0 without a request. An empty
  // targetPath keeps the body in memory.
  uint32_t AddTask(const std::shared_ptr<EasyCurl::CHttpRequest>& request,
                   IECHttpDownloadEvent* listener, void* userData, const CString& targetPath,
                   const CString& key);
  // AddTask without a file: the body in memory, no key.
  uint32_t AddTask(const std::shared_ptr<EasyCurl::CHttpRequest>& request,
                   IECHttpDownloadEvent* listener, void* userData);
  // FindTask: the first task (by id) with this non-empty key; 0 when none.
  uint32_t FindTask(const CString& key);
  // AbortTask: the running transfer ends at its next progress call.
  void AbortTask(uint32_t taskId);
  void CancelTask(uint32_t taskId) { AbortTask(taskId); }
  // TaskCount: tasks not yet reported complete.
  size_t TaskCount();

  // Worker side.
  void DownloadingTaskProc(uint32_t taskId);
  typedef CTaskPoolWorker<CECHttpDownloader, &CECHttpDownloader::DownloadingTaskProc>
      CDownloadWorker;
  void OnProgress(const std::shared_ptr<CEasyCurl>& curl, void* context);
  // UI side: lParam the task id; wParam the result (0x547) or a progress record (0x548).
  LRESULT OnSinkMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  struct ProgressContext {
    CECHttpDownloader* downloader;
    uint32_t taskId;
  };
  struct ProgressRecord {
    int64_t delta, now, total;
  };
  static void ProgressTrampoline(CEasyCurl* curl, void* context);

  friend class CTaskManagerInstance<CECHttpDownloader>;
  CECHttpDownloader();
  ~CECHttpDownloader();

  CMessageCallbackSink<CECHttpDownloader> sink_;
  CTaskTable<DownloadTaskInfo> table_;
  ATL::CThreadPool<CDownloadWorker> pool_;
};
