#include "ECHttpDownloader.h"

#include "CxLogger.h"

namespace {
CECHttpDownloader* g_instance = nullptr;
}  // namespace

void CECHttpDownloader::CDownloadWorker::Execute(RequestType taskId, void* manager, OVERLAPPED*) {
  static_cast<CECHttpDownloader*>(manager)->DownloadingTaskProc(static_cast<uint32_t>(taskId));
}

CECHttpDownloader* CECHttpDownloader::GetInstance() {
  if (g_instance == nullptr) g_instance = new CECHttpDownloader;
  return g_instance;
}

void CECHttpDownloader::Uninit() {
  if (g_instance == nullptr) return;
  g_instance->pool_.Shutdown(1200);
  g_instance->sink_.ClearHandlers();
  EnterCriticalSection(&g_instance->lock_);
  g_instance->tasks_.clear();
  LeaveCriticalSection(&g_instance->lock_);
  delete g_instance;
  g_instance = nullptr;
}

CECHttpDownloader::CECHttpDownloader() : sink_(this) {
  sink_.Register(kDoneMessage, &CECHttpDownloader::OnSinkMessage);
  sink_.Register(kProgressMessage, &CECHttpDownloader::OnSinkMessage);
  InitializeCriticalSection(&lock_);
  SYSTEM_INFO si{};
  GetNativeSystemInfo(&si);
  pool_.Initialize(this,
                   static_cast<int>(si.dwNumberOfProcessors ? si.dwNumberOfProcessors : 1) + 2);
}

CECHttpDownloader::~CECHttpDownloader() {
  pool_.Shutdown(1200);
  sink_.DestroySinkWindow();
  DeleteCriticalSection(&lock_);
}

uint32_t CECHttpDownloader::AddTask(const std::shared_ptr<EasyCurl::CHttpRequest>& request,
                                    IECHttpDownloadEvent* listener, void* userData,
                                    const CString& targetPath, const CString& key) {
  if (!request) return 0;
  auto task = std::make_shared<DownloadTaskInfo>();
  task->request = request;
  task->targetPath = targetPath;
  task->listener = listener;
  task->userData = userData;
  task->key = key;
  EnterCriticalSection(&lock_);
  uint32_t id = ++counter_;
  tasks_[id] = task;
  LeaveCriticalSection(&lock_);
  pool_.QueueRequest(id);
  return id;
}

uint32_t CECHttpDownloader::AddTask(const std::shared_ptr<EasyCurl::CHttpRequest>& request,
                                    IECHttpDownloadEvent* listener, void* userData) {
  return AddTask(request, listener, userData, CString(), CString());
}

uint32_t CECHttpDownloader::FindTask(const CString& key) {
  if (key.IsEmpty()) return 0;
  uint32_t found = 0;
  EnterCriticalSection(&lock_);
  for (const auto& t : tasks_) {
    if (!t.second->key.IsEmpty() && t.second->key == key) {
      found = t.first;
      break;
    }
  }
  LeaveCriticalSection(&lock_);
  return found;
}

void CECHttpDownloader::AbortTask(uint32_t taskId) {
  EnterCriticalSection(&lock_);
  auto it = tasks_.find(taskId);
  if (it != tasks_.end()) {
    it->second->state = 6;
    if (it->second->request && it->second->request->GetEasyCurl())
      it->second->request->GetEasyCurl()->SetAbort(1);
  }
  LeaveCriticalSection(&lock_);
}

size_t CECHttpDownloader::TaskCount() {
  EnterCriticalSection(&lock_);
  size_t n = tasks_.size();
  LeaveCriticalSection(&lock_);
  return n;
}

void CECHttpDownloader::ProgressTrampoline(CEasyCurl* curl, void* context) {
  std::shared_ptr<CEasyCurl> self = curl->shared_from_this();
  auto* c = static_cast<ProgressContext*>(context);
  if (c) c->downloader->OnProgress(self, context);
}

void CECHttpDownloader::DownloadingTaskProc(uint32_t taskId) {
  std::shared_ptr<DownloadTaskInfo> task;
  EnterCriticalSection(&lock_);
  auto it = tasks_.find(taskId);
  if (it != tasks_.end()) task = it->second;
  LeaveCriticalSection(&lock_);
  if (!task) return;

  CXLOG(2, u"%S %d", "CECHttpDownloader::DownloadingTaskProc", static_cast<int>(taskId));
  EnterCriticalSection(&lock_);
  if (task->state != 6) task->state = 3;
  LeaveCriticalSection(&lock_);

  ProgressContext context{this, taskId};
  std::shared_ptr<EasyCurl::CHttpResponse> response;
  bool ok =
      !task->targetPath.IsEmpty()
          ? task->request->PerformToFile(task->targetPath, &ProgressTrampoline, &context, response)
          : task->request->PerformToBuffer(task->body, &ProgressTrampoline, &context, response);

  CXLOG(2, u"%S %d Complete", "CECHttpDownloader::DownloadingTaskProc", static_cast<int>(taskId));
  EnterCriticalSection(&lock_);
  if (response) task->response = response;
  task->state = ok ? 7 : 8;
  LeaveCriticalSection(&lock_);

  sink_.Post(kDoneMessage, ok ? 1 : 0, static_cast<LPARAM>(taskId));
  for (int repeat = 0; repeat < 4; ++repeat) {
    EnterCriticalSection(&lock_);
    bool pending = tasks_.count(taskId) != 0;
    LeaveCriticalSection(&lock_);
    if (!pending) break;
    Sleep(500);
    EnterCriticalSection(&lock_);
    pending = tasks_.count(taskId) != 0;
    LeaveCriticalSection(&lock_);
    if (!pending) break;
    sink_.Post(kDoneMessage, ok ? 1 : 0, static_cast<LPARAM>(taskId));
  }
}

void CECHttpDownloader::OnProgress(const std::shared_ptr<CEasyCurl>& curl, void* context) {
  if (context == nullptr) return;
  auto* c = static_cast<ProgressContext*>(context);
  EnterCriticalSection(&lock_);
  auto it = tasks_.find(c->taskId);
  if (it != tasks_.end()) {
    const uint64_t now = curl->NowBytes();
    auto* record =
        new ProgressRecord{static_cast<int64_t>(now - it->second->lastReported),
                           static_cast<int64_t>(now), static_cast<int64_t>(curl->TotalBytes())};
    if (!sink_.Post(kProgressMessage, reinterpret_cast<WPARAM>(record),
                    static_cast<LPARAM>(c->taskId)))
      delete record;
    it->second->lastReported = now;
  }
  LeaveCriticalSection(&lock_);
}

LRESULT CECHttpDownloader::OnSinkMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  const uint32_t taskId = static_cast<uint32_t>(lParam);
  ProgressRecord* record =
      message == kProgressMessage ? reinterpret_cast<ProgressRecord*>(wParam) : nullptr;
  if (taskId == 0) {
    delete record;
    return 0;
  }
  std::shared_ptr<DownloadTaskInfo> task;
  EnterCriticalSection(&lock_);
  auto it = tasks_.find(taskId);
  if (it != tasks_.end()) task = it->second;
  LeaveCriticalSection(&lock_);
  if (!task) {
    delete record;
    return 0;
  }
  if (message == kDoneMessage) {
    const int result = static_cast<int>(wParam);
    if (task->listener) {
      if (task->targetPath.IsEmpty()) {
        const BYTE* data = result != 0 && !task->body.empty() ? task->body.data() : nullptr;
        task->listener->OnDownloadBufferComplete(taskId, result, task->request, task->response,
                                                 data, static_cast<DWORD>(task->body.size()),
                                                 task->userData);
      } else {
        task->listener->OnDownloadFileComplete(taskId, result, task->request, task->response,
                                               task->targetPath.GetString(), task->userData);
      }
    }
    EnterCriticalSection(&lock_);
    tasks_.erase(taskId);
    LeaveCriticalSection(&lock_);
  } else if (record != nullptr) {
    if (task->listener)
      task->listener->OnDownloadProgress(
          taskId, task->request, task->response, task->targetPath.GetString(), task->userData,
          record->total, record->now, static_cast<DWORD>(record->delta));
    delete record;
  }
  return 0;
}
