/*
 * Runs video exports one at a time by starting an external engine and reading its output. AddTask
 * puts a task into table_ and queues its id; the worker's ExecuteExport builds the command line,
 * runs it and derives a result from the output text and the output file. Progress and completion
 * go as messages to sink_, whose handler informs the listener and records the completion event.
 * The table's lock guards task state and the engine's process handle, which CancelAll uses to stop
 * a running export. Finished tasks stay in the table until CancelAll.
 */
#include "ExportManager.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Cutils.h"
#include "CxLogger.h"
#include "LocalSettingManager.h"
#include "PipedProcess.h"
#include "SendDataToCorvel.h"
#include "TextConvert.h"

namespace {

CStringA Decimal(uint32_t n) {
  CStringA s;
  s.Format("%u", n);
  return s;
}
}  // namespace

namespace exportmanager {

bool ProgressPercent(const char* chunk, int* percent) {
  if (chunk == nullptr) return false;
  const char* last = nullptr;
  // A chunk may hold several reports, and only the newest counts.
  for (const char* p = strstr(chunk, "progress:"); p; p = strstr(p + 1, "progress:")) last = p;
  if (last == nullptr) return false;
  std::string text(last + 9);
  // Cutting at the last carriage return drops what follows the number's line. For
  // "progress:12.5\rprogress:40.7\r" the text is "40.7" and the result 40, as the cast drops the
  // fraction.
  size_t cr = text.rfind('\r');
  if (cr != std::string::npos && cr > 0) text.resize(cr);
  if (text.empty()) return false;
  char* end = nullptr;
  double v = strtod(text.c_str(), &end);
  // NaN fails both comparisons, so the negated test refuses it together with values that would not
  // fit an int.
  if (end == text.c_str() || !(v > -2147483648.0 && v < 2147483648.0)) return false;
  *percent = static_cast<int>(v);
  return true;
}

// BuildCmd puts the folder between quotes, and a backslash right before the closing quote would be
// read as escaping it under the usual Windows argument rules. A text of backslashes alone becomes
// empty.
CString TrimTrailingBackslashes(const CString& folder) {
  int n = folder.GetLength();
  while (n > 0 && folder[n - 1] == u'\\') --n;
  return folder.Left(n);
}

}  // namespace exportmanager

ExportManager* ExportManager::GetInstance() { return CTaskManagerInstance<ExportManager>::Get(); }

void ExportManager::Uninit() {
  ExportManager* m = CTaskManagerInstance<ExportManager>::Peek();
  if (m == nullptr) return;
  // Cancelling comes before the shutdown: it ends the running engine, on which the worker is
  // waiting, and empties the table, so ids still queued find no task and return at once.
  m->CancelAll();
  m->pool_.Shutdown(1200);
  m->sink_.ClearHandlers();
  CTaskManagerInstance<ExportManager>::Free();
}

ExportManager::ExportManager() : sink_(this) {
  sink_.Register(kDoneMessage, &ExportManager::OnSinkMessage);
  sink_.Register(kProgressMessage, &ExportManager::OnSinkMessage);
  // A single worker means that exports never overlap; later ones wait in the queue.
  pool_.Initialize(this, 1);
}

ExportManager::~ExportManager() {
  pool_.Shutdown(1200);
}

uint32_t ExportManager::AddTask(const std::shared_ptr<ExportConfig>& config,
                                IECExportEvent* listener) {
  if (!config) return 0;
  auto task = std::make_shared<ExportTaskInfo>();
  task->listener = listener;
  // The config is shared with the caller, who will see the taskId that ExecuteExport writes into
  // it.
  task->config = config;
  const uint32_t id = table_.Add(task);
  CSendDataToCorvel::GetInstance()->AddCategoryEvent(
      u"ExportManager_p", u"export", {{"taskId", Decimal(id).GetString()}, {"type", "add"}});
  pool_.QueueRequest(id);
  return id;
}

int ExportManager::GetActiveTaskCount() {
  int n = 0;
  EnterCriticalSection(table_.Lock());
  // Finished tasks remain in the table with state 100 or 101, so its size would not give the
  // number of active ones.
  for (const auto& t : table_.Tasks())
    if (t.second->state == 1 || t.second->state == 2) ++n;
  LeaveCriticalSection(table_.Lock());
  return n;
}

std::shared_ptr<ExportTaskInfo> ExportManager::FindTask(uint32_t taskId) {
  return table_.Find(taskId);
}

void ExportManager::CancelAll() {
  for (;;) {
    EnterCriticalSection(table_.Lock());
    if (table_.Tasks().empty()) {
      LeaveCriticalSection(table_.Lock());
      return;
    }
    // One task is taken per round and the lock released in between, so that the worker's hooks can
    // get it. The local pointer keeps the task alive after the erasure, and a completion posted
    // later finds no entry and is not reported.
    std::shared_ptr<ExportTaskInfo> task = table_.Tasks().begin()->second;
    table_.Tasks().erase(table_.Tasks().begin());
    // The handle is set and cleared under this lock, so a non-null one belongs to an engine whose
    // ended hook has not yet cleared it.
    if (task->process != nullptr) TerminateProcess(task->process, 0);
    LeaveCriticalSection(table_.Lock());
  }
}

void ExportManager::ExecuteExport(uint32_t taskId) {
  std::shared_ptr<ExportTaskInfo> task = FindTask(taskId);
  // A task cancelled while it was queued ends here without any message.
  if (!task) return;
  EnterCriticalSection(table_.Lock());
  task->config->taskId = taskId;
  task->taskId = taskId;
  task->state = 2;
  task->progressCallback = &ExportManager::ParseProgress;
  LeaveCriticalSection(table_.Lock());

  CString command = BuildCmd(task);
  CXLOG(2, u"%s", command.GetString());
  std::string output = ExecuteCmd(task, command);
  // When BuildCmd refuses, the command and then the output are empty, which gives -1 here.
  // Completion is therefore posted for a refused task too, with state 101.
  int result = GetExportResult(output, task->config->outputPath);

  EnterCriticalSection(table_.Lock());
  task->state = result == 0 ? 100 : 101;
  LeaveCriticalSection(table_.Lock());
  // Going through LONG_PTR keeps the sign, so that OnSinkMessage gets -1 back as -1.
  sink_.Post(kDoneMessage, static_cast<WPARAM>(static_cast<LONG_PTR>(result)),
             static_cast<LPARAM>(taskId));
}

// Returns an empty string when the engine or project is missing or a path holds a quote;
// ExecuteCmd then starts nothing.
CString ExportManager::BuildCmd(const std::shared_ptr<ExportTaskInfo>& task) {
  const CString engine = ChildPath(Cutils::GetAppPath(u"local_deps/tyx.exe"));
  // The program the process start will run for this name.
  if (!PathFileExistsW(win32::MapProgramName(engine.Str()).c_str())) {
    CXLOG(4, u"tyx.exe not existed!%s", engine.GetString());
    return CString();
  }
  const CString project = ChildPath(task->config->projectPath);
  DWORD attributes = GetFileAttributesW(project.GetString());
  if (project.IsEmpty() || attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CXLOG(4, u"project json not existed!%s", project.GetString());
    return CString();
  }
  const CString logPath = ChildPath(Cutils::GetLogsFolder() + u"tyx.log");

  LocalSettings settings;
  LocalSettingManager::GetInstance()->GetSettings(settings);
  const CString cache = ChildPath(exportmanager::TrimTrailingBackslashes(settings.CachePath));

  // Every path goes between plain quotes; one holding a quote could end its
  // argument early, so such a task runs no engine.
  for (const CString* p : {&engine, &project, &logPath, &cache}) {
    if (p->Find(u'"') >= 0) {
      CXLOG(4, u"path with a quote refused: %s", p->GetString());
      return CString();
    }
  }
  CString command;
  command.Format(u"\"%s\" -json \"%s\" -log_path \"%s\"", engine.GetString(), project.GetString(),
                 logPath.GetString());
  command += u" -cache \"" + cache + u"\"";
  // The trailing space separates the optional -vcodec added below, which needs both GPU export
  // switched on and a codec name.
  command += u" -log 2 ";

  LocalSettings again;
  LocalSettingManager::GetInstance()->GetSettings(again);
  if (again.GpuExport != 0 && !again.CodecName.IsEmpty()) command += u"-vcodec " + again.CodecName;
  return command;
}

std::string ExportManager::ExecuteCmd(const std::shared_ptr<ExportTaskInfo>& task,
                                      const CString& command) {
  if (command.IsEmpty()) return std::string();
  CXLOG(2, u"ExportManager::ExecuteCmd: %s", command.GetString());
  PipedProcessHooks hooks;
  // Storing the handle in the task is what lets CancelAll end the engine from another thread while
  // RunPipedProcess is busy here. The hooks capture task by reference, which holds because they
  // are used within this call.
  hooks.started = [this, &task](HANDLE process) {
    CXLOG(2, u"ExportManager::ExecuteCmd OpenProcess Ok");
    EnterCriticalSection(table_.Lock());
    task->process = process;
    LeaveCriticalSection(table_.Lock());
  };
  hooks.chunk = [&task](const char* chunk) {
    if (task->progressCallback) task->progressCallback(task->taskId, chunk);
  };
  // The handle is withdrawn under the same lock, so CancelAll cannot pick it up after this hook.
  hooks.ended = [this, &task] {
    EnterCriticalSection(table_.Lock());
    task->process = nullptr;
    LeaveCriticalSection(table_.Lock());
  };
  DWORD exitCode = 0;
  std::string output = RunPipedProcess(command, hooks, &exitCode);
  CXLOG(2, u"ExportManager::ExecuteCmd finish");
  return output;
}

void ExportManager::ParseProgress(uint32_t taskId, const char* chunk) {
  // A static callback has no object, so the manager is looked up, and it may already be gone.
  ExportManager* m = CTaskManagerInstance<ExportManager>::Peek();
  if (m == nullptr) return;
  EnterCriticalSection(m->table_.Lock());
  // Output of an engine whose task was cancelled is dropped.
  if (m->table_.Tasks().count(taskId) != 0) {
    int percent = 0;
    if (exportmanager::ProgressPercent(chunk, &percent))
      m->sink_.Post(kProgressMessage, static_cast<WPARAM>(percent), static_cast<LPARAM>(taskId));
  }
  LeaveCriticalSection(m->table_.Lock());
}

int ExportManager::GetExportResult(const std::string& output, const CString& outputPath) {
  // An exit code of 0 alone is not success: without any output, or with a missing or empty video
  // file, the result is -1 whatever the engine printed.
  if (output.empty()) return -1;
  HANDLE f = CreateFileW(outputPath.GetString(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (outputPath.IsEmpty() || f == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER size{};
  BOOL sized = GetFileSizeEx(f, &size);
  CloseHandle(f);
  if (!sized || size.QuadPart <= 0) return -1;

  size_t at = output.rfind("exit code");
  if (at == std::string::npos) return -1;
  // Ten characters are skipped, the nine of the label and one separator. "exit code:0\r\n" leaves
  // "0\r\n", which is cut at the carriage return to "0" and gives 0.
  std::string text = at + 10 <= output.size() ? output.substr(at + 10) : std::string();
  size_t cr = text.find('\r');
  if (cr != std::string::npos && cr > 0) text.resize(cr);
  if (text.empty()) return -1;
  char* end = nullptr;
  // strtol reports overflow only through errno and does not clear it, so an old value has to be
  // reset first. The INT32 limits matter where long is wider than 32 bits.
  errno = 0;
  long v = strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return -1;
  return static_cast<int>(v);
}

LRESULT ExportManager::OnSinkMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  const uint32_t taskId = static_cast<uint32_t>(lParam);
  if (taskId == 0) return 0;
  std::shared_ptr<ExportTaskInfo> task = FindTask(taskId);
  if (!task) return 0;
  // The lock is held across the listener calls as well, so a worker that needs the table waits
  // until they return; listeners should be quick.
  EnterCriticalSection(table_.Lock());
  if (message == kDoneMessage) {
    const int result = static_cast<int>(static_cast<LONG_PTR>(wParam));
    const int success = result == 0 ? 1 : 0;
    const CString& out = task->config->outputPath;
    // Without an output path the listener gets no completion call, though the event below is still
    // recorded.
    if (!out.IsEmpty() && task->listener)
      task->listener->OnExportProcessComplete(taskId, result, success, out.GetString(), nullptr);
    std::vector<std::pair<std::string, std::string>> items = {
        {"taskId", Decimal(taskId).GetString()},
        {"type", "complete"},
        {"succeed", success ? "1" : "0"}};
    // The output path is added to the event only for a failed export.
    if (result != 0) items.emplace_back("filePath", UnicodeToUtf8(out.GetString()).GetString());
    CSendDataToCorvel::GetInstance()->AddCategoryEvent(u"ExportManager_p", u"export", items);
  } else if (message == kProgressMessage) {
    if (task->listener)
      task->listener->OnExportProcessing(taskId, static_cast<float>(static_cast<int>(wParam)));
  }
  LeaveCriticalSection(table_.Lock());
  return 0;
}
