// The FFmpeg task manager: queues media tasks for three workers, runs each
// through an FFmpegProxy, turns ffmpeg's output into a percent and reports
// progress and completion to the task's listener on the thread that made the
// manager (the UI thread). Tasks are found by numeric id and, once started,
// by the page's string id.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FFmpegProxy.h"
#include "FFmpegTaskData.h"
#include "MessageCallbackSink.h"
#include "TaskEvents.h"
#include "TaskManagerParts.h"
#include "atlbase.h"
#include "atlutil.h"

struct FFmpegTaskInfo {
  int state = 1;  // 1 queued, 2 running, 100 success, 101 failure
  CComPtr<IECHttpUploadEvent> listener;
  std::shared_ptr<FFmpegTaskData> data;
  std::shared_ptr<FFmpegProxy> proxy;
  int64_t duration = 0;  // whole seconds seen in ffmpeg's output
};

// One graphics adapter as the encoder probe classifies it.
struct GpuAdapterInfo {
  std::string description;  // UTF-8
  int vendor;               // 0 NVIDIA, 1 AMD, 2 Intel
};

class CECFFmpegManager {
 public:
  enum : UINT { kDoneMessage = 0x101C, kProgressMessage = 0x101D };

  // GetInstance: the manager, made on the first call (on the UI thread).
  static CECFFmpegManager* GetInstance();
  // Uninit: at exit: every task removed (smallest id first), the pool shut
  // down (1200 ms a worker), the handlers cleared, the manager freed.
  static void Uninit();

  // Execute: queues the task; its id, or 0 for no data or a started task
  // with the same non-empty string id.
  uint32_t Execute(const std::shared_ptr<FFmpegTaskData>& data, IECHttpUploadEvent* listener);
  std::shared_ptr<FFmpegTaskInfo> FindTask(uint32_t taskId);
  // FindTaskBySid: true with a copy of the data and the state of the first
  // started task with that string id.
  bool FindTaskBySid(const CString& sid, FFmpegTaskData& data, int& state);
  bool HasTaskWithSid(const CString& sid);
  // RemoveTask: takes the task out and stops its ffmpeg; true when it was there.
  bool RemoveTask(uint32_t taskId);
  // DetectGpuEncoder: adds the machine's graphics adapters; their count, or
  // -1 when the adapters cannot be listed.
  int DetectGpuEncoder(std::vector<GpuAdapterInfo>& adapters);
  size_t TaskCount();
  // PendingTaskCount: the tasks queued (1) or running (2), counted under the
  // table's lock: the UI thread asks while the workers change the states.
  size_t PendingTaskCount();

  // Worker side.
  void ProcessingTaskProc(uint32_t taskId);
  static void ParseProgress(uint32_t taskId, const char* chunk);
  typedef CTaskPoolWorker<CECFFmpegManager, &CECFFmpegManager::ProcessingTaskProc> CTaskWorker;
  // UI side: lParam the task id; wParam the result (0x101C) or a progress record (0x101D).
  LRESULT OnSinkMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  struct ProgressRecord {
    int64_t percent, zero, hundred;
  };
  friend class CTaskManagerInstance<CECFFmpegManager>;
  CECFFmpegManager();
  ~CECFFmpegManager();
  void Statistics(const std::shared_ptr<FFmpegTaskData>& data, const char* what,
                  const std::vector<std::pair<std::string, std::string>>& more = {});

  CMessageCallbackSink<CECFFmpegManager> sink_;
  std::vector<GpuAdapterInfo> adapters_;
  CTaskTable<FFmpegTaskInfo> table_;
  ATL::CThreadPool<CTaskWorker> pool_;
};

namespace ffmpegmanager {
// AppendEncoderWords: the encoder words for the adapters, each once:
// " nvenc " for NVIDIA, " h264_qsv " for Intel, nothing for AMD.
void AppendEncoderWords(const std::vector<GpuAdapterInfo>& adapters, CString& encoders);
// VendorClass: 0 NVIDIA, 1 AMD, 2 Intel, -1 any other vendor id.
int VendorClass(unsigned vendorId);
// ProgressOfChunk: a duration report sets *duration and gives 0; a time
// report gives its percent of *duration (0 to 100); anything else 0.
int ProgressOfChunk(const char* chunk, int64_t* duration);
}  // namespace ffmpegmanager
