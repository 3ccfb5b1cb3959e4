/*
 * Carries a media task from the caller to a worker and back. Execute stores a record and queues
 * its id, ProcessingTaskProc runs it on a pool thread, and OnSinkMessage reports to the listener
 * when the posted message arrives. Every step looks the id up again, so a task removed meanwhile
 * is dropped without a report. The table's critical section guards the map and is also handed to
 * each FFmpegProxy; its owner can enter it again, which RemoveTask relies on when it stops a
 * proxy.
 */
#include "ECFFmpegManager.h"

#include <cstring>

#include "CxLogger.h"
#include "SendDataToCorvel.h"
#include "TextConvert.h"
#include "TimeText.h"

namespace {

std::string Utf8(const CString& s) { return UnicodeToUtf8(s.GetString()).GetString(); }

// The text from `skip` characters after the start of the first `key` up to
// `end` (or to the end of the chunk).
std::string Between(const std::string& chunk, const char* key, size_t skip, const char* end) {
  size_t at = chunk.find(key);
  // A start past the end would make substr throw, so a key cut off at the end of the chunk gives
  // an empty text. With skip 10, "Duration: 00:01:00.00, start" gives "00:01:00.00".
  if (at == std::string::npos || at + skip > chunk.size()) return std::string();
  size_t from = at + skip;
  size_t to = chunk.find(end, from);
  return chunk.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

}  // namespace

namespace ffmpegmanager {

int ProgressOfChunk(const char* text, int64_t* duration) {
  if (text == nullptr) return 0;
  const std::string chunk(text);
  if (chunk.find("Duration:") != std::string::npos && chunk.find("start:") != std::string::npos &&
      chunk.find("bitrate:") != std::string::npos) {
    const int64_t total = ParseTimeToSeconds(Between(chunk, "Duration:", 10, ","));
    const int64_t start = ParseTimeToSeconds(Between(chunk, "start:", 7, ","));
    *duration = total - start;
    return 0;
  }
  if (chunk.find("time=") != std::string::npos && chunk.find("size=") != std::string::npos) {
    const int64_t seconds = ParseTimeToSeconds(Between(chunk, "time=", 5, "bitrate="));
    // Until a duration report has set a positive length there is nothing to divide by, so progress
    // stays 0. After that, 15 seconds of 60 give 25, and the cast drops any fraction.
    if (*duration <= 0) return 0;
    const int percent =
        static_cast<int>(static_cast<float>(seconds) / static_cast<float>(*duration) * 100.0);
    return percent <= 0 ? 0 : percent > 100 ? 100 : percent;
  }
  return 0;
}

}  // namespace ffmpegmanager

CECFFmpegManager* CECFFmpegManager::GetInstance() {
  return CTaskManagerInstance<CECFFmpegManager>::Get();
}

void CECFFmpegManager::Uninit() {
  CECFFmpegManager* m = CTaskManagerInstance<CECFFmpegManager>::Peek();
  if (m == nullptr) return;
  // Takes one id per round because RemoveTask erases from the map, which would invalidate an
  // iterator kept here. Emptying the table first also stops running programs, so workers are not
  // left waiting on ffmpeg when the pool shuts down.
  for (;;) {
    EnterCriticalSection(m->table_.Lock());
    const bool empty = m->table_.Tasks().empty();
    const uint32_t first = empty ? 0 : m->table_.Tasks().begin()->first;
    LeaveCriticalSection(m->table_.Lock());
    if (empty) break;
    m->RemoveTask(first);
  }
  m->pool_.Shutdown(1200);
  m->sink_.ClearHandlers();
  CTaskManagerInstance<CECFFmpegManager>::Free();
}

CECFFmpegManager::CECFFmpegManager() : sink_(this) {
  sink_.Register(kDoneMessage, &CECFFmpegManager::OnSinkMessage);
  sink_.Register(kProgressMessage, &CECFFmpegManager::OnSinkMessage);
  pool_.Initialize(this, 3);
}

CECFFmpegManager::~CECFFmpegManager() { pool_.Shutdown(1200); }

void CECFFmpegManager::Statistics(const std::shared_ptr<FFmpegTaskData>& data, const char* what,
                                  const std::vector<std::pair<std::string, std::string>>& more) {
  CString type;
  type.Format(u"%d", data->type);
  StatPairs items = {{"taskId", Utf8(data->sid)}, {"type", what}};
  items.insert(items.end(), more.begin(), more.end());
  CSendDataToCorvel::GetInstance()->AddCategoryEvent(u"FFmpegManager_p", type.GetString(), items);
}

uint32_t CECFFmpegManager::Execute(const std::shared_ptr<FFmpegTaskData>& data,
                                   IECHttpUploadEvent* listener) {
  if (!data) return 0;
  // Matches only tasks whose data already carries an id, which ProcessingTaskProc writes; a task
  // without a string id is not compared at all.
  if (!data->sid.IsEmpty() && HasTaskWithSid(data->sid)) {
    CXLOG(4, u"taskid has exist, %s", data->sid.GetString());
    return 0;
  }
  auto task = std::make_shared<FFmpegTaskInfo>();
  task->listener = listener;
  task->data = data;
  // The encoder words must be in the data before the id is queued, because ExecuteMediaTask
  // chooses its tests from them.
  if (data->type == FFMPEG_TASK_HW_ENCODER_TEST) {
    DetectGpuEncoder(adapters_);
    ffmpegmanager::AppendEncoderWords(adapters_, data->encoders);
  }
  Statistics(data, "add");
  // The record enters the table before its id enters the queue: a worker that found no record
  // would return, and the task would not run.
  const uint32_t id = table_.Add(task);
  pool_.QueueRequest(id);
  return id;
}

std::shared_ptr<FFmpegTaskInfo> CECFFmpegManager::FindTask(uint32_t taskId) {
  return table_.Find(taskId);
}

bool CECFFmpegManager::FindTaskBySid(const CString& sid, FFmpegTaskData& data, int& state) {
  bool found = false;
  EnterCriticalSection(table_.Lock());
  for (const auto& t : table_.Tasks()) {
    if (!t.second->data || t.second->data->taskId == 0) continue;
    if (t.second->data->sid == sid) {
      data = *t.second->data;
      state = t.second->state;
      found = true;
      break;
    }
  }
  LeaveCriticalSection(table_.Lock());
  return found;
}

bool CECFFmpegManager::HasTaskWithSid(const CString& sid) {
  FFmpegTaskData copy;
  int state = 0;
  return FindTaskBySid(sid, copy, state);
}

size_t CECFFmpegManager::TaskCount() { return table_.Count(); }

size_t CECFFmpegManager::PendingTaskCount() {
  size_t pending = 0;
  EnterCriticalSection(table_.Lock());
  for (const auto& t : table_.Tasks())
    if (t.second->state == 1 || t.second->state == 2) ++pending;
  LeaveCriticalSection(table_.Lock());
  return pending;
}

bool CECFFmpegManager::RemoveTask(uint32_t taskId) {
  EnterCriticalSection(table_.Lock());
  auto it = table_.Tasks().find(taskId);
  if (it == table_.Tasks().end()) {
    LeaveCriticalSection(table_.Lock());
    return false;
  }
  // This reference keeps the record alive past the erase. Statistics reads the data and the stop
  // needs the proxy, so the resets come last. A task still queued has no proxy; its worker later
  // finds no record and returns.
  std::shared_ptr<FFmpegTaskInfo> task = it->second;
  table_.Tasks().erase(it);
  Statistics(task->data, "remove");
  if (task->proxy) task->proxy->StopFFmpegTask();
  task->proxy.reset();
  task->data.reset();
  task->listener.Release();
  LeaveCriticalSection(table_.Lock());
  return true;
}

void CECFFmpegManager::ProcessingTaskProc(uint32_t taskId) {
  EnterCriticalSection(table_.Lock());
  auto it = table_.Tasks().find(taskId);
  if (it == table_.Tasks().end()) {
    LeaveCriticalSection(table_.Lock());
    return;
  }
  std::shared_ptr<FFmpegTaskInfo> task = it->second;
  std::shared_ptr<FFmpegTaskData> data = task->data;
  task->state = 2;
  // The callback and id go into the data before the proxy is built from it, because ExecuteCmd
  // uses both. The proxy is stored under the same lock, so RemoveTask meets either a queued task
  // or a proxy it can stop.
  data->progressCallback = &CECFFmpegManager::ParseProgress;
  data->taskId = taskId;
  auto proxy = std::make_shared<FFmpegProxy>(*data, table_.Lock());
  task->proxy = proxy;
  LeaveCriticalSection(table_.Lock());

  CXLOG(2, u"%S:processing, id:%d sid:%s, %s", "CECFFmpegManager::ProcessingTaskProc",
        static_cast<int>(taskId), data->sid.GetString(),
        data->sources.empty() ? u"" : data->sources[0].GetString());
  // Runs without the lock, so the UI thread can look up or stop tasks while ffmpeg works.
  const int result = proxy->ExecuteMediaTask();

  EnterCriticalSection(table_.Lock());
  if (result == 0) {
    data->errInfo = proxy->ErrorText();
  } else {
    data->errInfo.Empty();
    // OnSinkMessage sends outputPath on success, so a passed encoder test puts its encoder words
    // there.
    if (data->type == FFMPEG_TASK_HW_ENCODER_TEST) data->outputPath = data->encoders;
  }
  task->state = result != 0 ? 100 : 101;
  LeaveCriticalSection(table_.Lock());
  sink_.Post(kDoneMessage, static_cast<WPARAM>(result), static_cast<LPARAM>(taskId));
}

void CECFFmpegManager::ParseProgress(uint32_t taskId, const char* chunk) {
  CECFFmpegManager* m = CTaskManagerInstance<CECFFmpegManager>::Peek();
  if (m == nullptr) return;
  EnterCriticalSection(m->table_.Lock());
  auto it = m->table_.Tasks().find(taskId);
  if (it != m->table_.Tasks().end()) {
    // The length is kept in the record between chunks, since the duration and time reports arrive
    // separately. A chunk with neither still posts a 0.
    const int percent = ffmpegmanager::ProgressOfChunk(chunk, &it->second->duration);
    m->sink_.PostRecord(kProgressMessage,
                        std::make_unique<ProgressRecord>(ProgressRecord{percent, 0, 100}),
                        static_cast<LPARAM>(taskId));
  }
  LeaveCriticalSection(m->table_.Lock());
}

LRESULT CECFFmpegManager::OnSinkMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const uint32_t taskId = static_cast<uint32_t>(lParam);
  // Taken before any return, so the record is freed even when its task is gone.
  const std::unique_ptr<ProgressRecord> record =
      TakePostedRecord<ProgressRecord>(hwnd, message, kProgressMessage, wParam);
  if (taskId == 0) return 0;
  EnterCriticalSection(table_.Lock());
  auto it = table_.Tasks().find(taskId);
  if (it == table_.Tasks().end() || !it->second->data) {
    LeaveCriticalSection(table_.Lock());
    return 0;
  }
  // The listener is called with the lock held; these two references keep the record and its data
  // alive if it removes the task from inside the call.
  std::shared_ptr<FFmpegTaskInfo> task = it->second;
  const std::shared_ptr<FFmpegTaskData> data = task->data;
  if (message == kDoneMessage) {
    const int result = static_cast<int>(wParam);
    const CString text = result != 0 ? data->outputPath : data->errInfo;
    if (task->listener)
      task->listener->OnProcessComplete(data->type, taskId, data->sid, result, text.GetString(),
                                        nullptr);
    std::vector<std::pair<std::string, std::string>> more = {{"succeed", std::to_string(result)}};
    if (result == 0) {
      more.emplace_back("filePath", Utf8(data->outputPath));
      more.emplace_back("errInfo", Utf8(data->errInfo));
    }
    Statistics(data, "complete", more);
  } else if (record != nullptr) {
    if (task->listener)
      task->listener->OnProcessing(data->type, taskId, data->sid, data->outputPath.GetString(),
                                   nullptr, 100, 0, static_cast<int>(record->percent));
  }
  LeaveCriticalSection(table_.Lock());
  return 0;
}
