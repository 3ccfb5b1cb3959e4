// The export manager: runs the export engine once per export, one at a time
// on a single worker, reads its output through one pipe and reports progress
// and the result to the task's listener on the thread that made the manager
// (the UI thread).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "ExportConfig.h"
#include "MessageCallbackSink.h"
#include "TaskEvents.h"
#include "TaskManagerParts.h"
#include "atlbase.h"
#include "atlutil.h"

struct ExportTaskInfo {
  int state = 1;  // 1 queued, 2 running, 100 result 0, 101 any other result
  CComPtr<IECExportEvent> listener;
  HANDLE process = nullptr;  // the running engine, under the task lock
  uint32_t taskId = 0;
  void (*progressCallback)(uint32_t taskId, const char* chunk) = nullptr;
  std::shared_ptr<ExportConfig> config;
};

class ExportManager {
 public:
  enum : UINT { kDoneMessage = 0x1080, kProgressMessage = 0x1081 };

  // GetInstance: the manager, made on the first call (on the UI thread).
  static ExportManager* GetInstance();
  // Uninit: at exit: CancelAll, the pool shut down (1200 ms a worker), the
  // handlers cleared, the manager freed. Nothing when it was never made.
  static void Uninit();

  // AddTask: queues the export; its id, or 0 (nothing queued) without a config.
  uint32_t AddTask(const std::shared_ptr<ExportConfig>& config, IECExportEvent* listener);
  // GetActiveTaskCount: tasks queued or running.
  int GetActiveTaskCount();
  // CancelAll: empties the task map, terminating running engines; no report follows.
  void CancelAll();
  // FindTask: the record or null (the lock is taken and released).
  std::shared_ptr<ExportTaskInfo> FindTask(uint32_t taskId);

  // Worker side.
  void ExecuteExport(uint32_t taskId);
  CString BuildCmd(const std::shared_ptr<ExportTaskInfo>& task);
  std::string ExecuteCmd(const std::shared_ptr<ExportTaskInfo>& task, const CString& command);
  static int GetExportResult(const std::string& output, const CString& outputPath);
  static void ParseProgress(uint32_t taskId, const char* chunk);
  typedef CTaskPoolWorker<ExportManager, &ExportManager::ExecuteExport> CTaskWorker;

  // UI side: 0x1080 wParam result, 0x1081 wParam percent; lParam the task id.
  LRESULT OnSinkMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  friend class CTaskManagerInstance<ExportManager>;
  ExportManager();
  ~ExportManager();

  CMessageCallbackSink<ExportManager> sink_;
  CTaskTable<ExportTaskInfo> table_;
  ATL::CThreadPool<CTaskWorker> pool_;
};

namespace exportmanager {
// ProgressPercent: true with the whole percent (truncated) of the last
// "progress:" in the chunk; false when there is none or no number follows it.
bool ProgressPercent(const char* chunk, int* percent);
// TrimTrailingBackslashes: the folder without the run of backslashes at its end.
CString TrimTrailingBackslashes(const CString& folder);
}  // namespace exportmanager
