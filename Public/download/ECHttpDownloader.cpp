/*
 * Runs HTTP transfers on pool workers and reports them to listeners through messages. AddTask
 * stores a task in table_ and queues its id; a worker takes the id, performs the request and posts
 * progress and completion to sink_, whose handler calls the listener. The task id travels in
 * lParam and is looked up again at each stage, so a message for a task that is gone does nothing.
 * A task leaves the table when its completion is handled or in Uninit, and the table's lock guards
 * its state.
 */
#include "ECHttpDownloader.h"

#include "CxLogger.h"

CECHttpDownloader* CECHttpDownloader::GetInstance() {
  return CTaskManagerInstance<CECHttpDownloader>::Get();
}

void CECHttpDownloader::Uninit() {
  CECHttpDownloader* m = CTaskManagerInstance<CECHttpDownloader>::Peek();
  if (m == nullptr) return;
  // The workers use both sink_ and table_, so they are stopped before handlers and tasks are
  // cleared.
  m->pool_.Shutdown(1200);
  m->sink_.ClearHandlers();
  EnterCriticalSection(m->table_.Lock());
  m->table_.Tasks().clear();
  LeaveCriticalSection(m->table_.Lock());
  CTaskManagerInstance<CECHttpDownloader>::Free();
}

CECHttpDownloader::CECHttpDownloader() : sink_(this) {
  sink_.Register(kDoneMessage, &CECHttpDownloader::OnSinkMessage);
  sink_.Register(kProgressMessage, &CECHttpDownloader::OnSinkMessage);
  SYSTEM_INFO si{};
  GetNativeSystemInfo(&si);
  // The pool starts last, when the handlers are in place. It gets two workers more than there are
  // processors, as transfers mostly wait: 8 processors give 10, and a reported 0 counts as 1 and
  // gives 3.
  pool_.Initialize(this,
                   static_cast<int>(si.dwNumberOfProcessors ? si.dwNumberOfProcessors : 1) + 2);
}

CECHttpDownloader::~CECHttpDownloader() {
  // Workers post to the sink's window, so they are stopped before it is destroyed.
  pool_.Shutdown(1200);
  sink_.DestroySinkWindow();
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
  const uint32_t id = table_.Add(task);
  // The task must be in the table before its id is queued, because DownloadingTaskProc gives up
  // when it finds no entry.
  pool_.QueueRequest(id);
  return id;
}

uint32_t CECHttpDownloader::AddTask(const std::shared_ptr<EasyCurl::CHttpRequest>& request,
                                    IECHttpDownloadEvent* listener, void* userData) {
  return AddTask(request, listener, userData, CString(), CString());
}

uint32_t CECHttpDownloader::FindTask(const CString& key) {
  // Tasks added without a key hold an empty one, so an empty search must not match them.
  if (key.IsEmpty()) return 0;
  uint32_t found = 0;
  EnterCriticalSection(table_.Lock());
  for (const auto& t : table_.Tasks()) {
    if (!t.second->key.IsEmpty() && t.second->key == key) {
      found = t.first;
      break;
    }
  }
  LeaveCriticalSection(table_.Lock());
  return found;
}

void CECHttpDownloader::AbortTask(uint32_t taskId) {
  EnterCriticalSection(table_.Lock());
  auto it = table_.Tasks().find(taskId);
  if (it != table_.Tasks().end()) {
    // The state only records the wish; the curl handle's abort flag is what reaches the transfer.
    // The entry stays in the table until its completion message is handled.
    it->second->state = 6;
    if (it->second->request && it->second->request->GetEasyCurl())
      it->second->request->GetEasyCurl()->SetAbort(1);
  }
  LeaveCriticalSection(table_.Lock());
}

size_t CECHttpDownloader::TaskCount() { return table_.Count(); }

void CECHttpDownloader::ProgressTrampoline(CEasyCurl* curl, void* context) {
  // Taking a shared pointer here requires that the curl object is already owned by one.
  std::shared_ptr<CEasyCurl> self = curl->shared_from_this();
  auto* c = static_cast<ProgressContext*>(context);
  if (c) c->downloader->OnProgress(self, context);
}

void CECHttpDownloader::DownloadingTaskProc(uint32_t taskId) {
  // This shared pointer keeps the task alive for the whole transfer, even if its table entry is
  // erased meanwhile.
  std::shared_ptr<DownloadTaskInfo> task = table_.Find(taskId);
  if (!task) return;

  CXLOG(2, u"%S %d", "CECHttpDownloader::DownloadingTaskProc", static_cast<int>(taskId));
  EnterCriticalSection(table_.Lock());
  // AbortTask may have run while the task was still queued; its mark must not be overwritten.
  if (task->state != 6) task->state = 3;
  LeaveCriticalSection(table_.Lock());

  // The context lives on this stack, so progress calls may use it only until the Perform call
  // below returns.
  ProgressContext context{this, taskId};
  std::shared_ptr<EasyCurl::CHttpResponse> response;
  bool ok =
      !task->targetPath.IsEmpty()
          ? task->request->PerformToFile(task->targetPath, &ProgressTrampoline, &context, response)
          : task->request->PerformToBuffer(task->body, &ProgressTrampoline, &context, response);

  CXLOG(2, u"%S %d Complete", "CECHttpDownloader::DownloadingTaskProc", static_cast<int>(taskId));
  EnterCriticalSection(table_.Lock());
  if (response) task->response = response;
  // This also replaces an abort mark, so a finished task ends as 7 or 8.
  task->state = ok ? 7 : 8;
  LeaveCriticalSection(table_.Lock());

  sink_.Post(kDoneMessage, ok ? 1 : 0, static_cast<LPARAM>(taskId));
  // The table entry disappears once the completion is handled, so an entry still present means the
  // message has not got through yet. It is posted again after each 500 ms wait, at most four
  // times, which can hold this worker for about two seconds. A late duplicate finds no task and is
  // ignored.
  for (int repeat = 0; repeat < 4; ++repeat) {
    EnterCriticalSection(table_.Lock());
    bool pending = table_.Tasks().count(taskId) != 0;
    LeaveCriticalSection(table_.Lock());
    if (!pending) break;
    Sleep(500);
    EnterCriticalSection(table_.Lock());
    pending = table_.Tasks().count(taskId) != 0;
    LeaveCriticalSection(table_.Lock());
    if (!pending) break;
    sink_.Post(kDoneMessage, ok ? 1 : 0, static_cast<LPARAM>(taskId));
  }
}

void CECHttpDownloader::OnProgress(const std::shared_ptr<CEasyCurl>& curl, void* context) {
  if (context == nullptr) return;
  auto* c = static_cast<ProgressContext*>(context);
  EnterCriticalSection(table_.Lock());
  auto it = table_.Tasks().find(c->taskId);
  if (it != table_.Tasks().end()) {
    const uint64_t now = curl->NowBytes();
    // The delta is what arrived since the previous report: 1000 bytes and then 1500 give 500.
    // lastReported moves on under the same lock.
    sink_.PostRecord(kProgressMessage,
                     std::make_unique<ProgressRecord>(ProgressRecord{
                         static_cast<int64_t>(now - it->second->lastReported),
                         static_cast<int64_t>(now), static_cast<int64_t>(curl->TotalBytes())}),
                     static_cast<LPARAM>(c->taskId));
    it->second->lastReported = now;
  }
  LeaveCriticalSection(table_.Lock());
}

LRESULT CECHttpDownloader::OnSinkMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const uint32_t taskId = static_cast<uint32_t>(lParam);
  // Taking the record before the early returns lets the unique pointer free it even when the task
  // is already gone.
  const std::unique_ptr<ProgressRecord> record =
      TakePostedRecord<ProgressRecord>(hwnd, message, kProgressMessage, wParam);
  if (taskId == 0) return 0;
  std::shared_ptr<DownloadTaskInfo> task = table_.Find(taskId);
  if (!task) return 0;
  if (message == kDoneMessage) {
    const int result = static_cast<int>(wParam);
    if (task->listener) {
      if (task->targetPath.IsEmpty()) {
        // The listener gets a null pointer when the transfer failed or the body is empty.
        const BYTE* data = result != 0 && !task->body.empty() ? task->body.data() : nullptr;
        task->listener->OnDownloadBufferComplete(taskId, result, task->request, task->response,
                                                 data, static_cast<DWORD>(task->body.size()),
                                                 task->userData);
      } else {
        task->listener->OnDownloadFileComplete(taskId, result, task->request, task->response,
                                               task->targetPath.GetString(), task->userData);
      }
    }
    // Erasing comes after the listener call, so the task can still be found by id during it. The
    // erasure also ends the worker's repeat loop. The lock is not held while the listener runs.
    EnterCriticalSection(table_.Lock());
    table_.Tasks().erase(taskId);
    LeaveCriticalSection(table_.Lock());
  } else if (record != nullptr) {
    if (task->listener)
      task->listener->OnDownloadProgress(
          taskId, task->request, task->response, task->targetPath.GetString(), task->userData,
          record->total, record->now, static_cast<DWORD>(record->delta));
  }
  return 0;
}
