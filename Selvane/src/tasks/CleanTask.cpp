/*
 * Runs slow file work for the cache and the logs on worker threads and reports the end of each job
 * by a posted window message. A cache task does one job per run, chosen by its request flags: it
 * deletes cache files or adds up their size, then stores the outcome in the settings. Both jobs
 * use the same test for what counts as a cache file, so only files that could be deleted are
 * measured. A finished run sets its state to stopped, which lets the main window replace the task.
 */
#include "CleanTask.h"

#include <ctime>
#include <mutex>
#include <vector>

#include "Cutils.h"
#include "CxLogger.h"
#include "FileHelpers.h"
#include "LocalSettingManager.h"
#include "ZipArchive.h"

namespace cleantask {

// A file counts if its path contains "_transcode.mp4" anywhere or its own name has no dot.
// "C:\a.b\0f3a" is a cache file because only the part after the last separator is tested, while
// "C:\a\x.mp4" is not.
bool IsCacheFile(const CString& path) {
  if (path.Find(u"_transcode.mp4") >= 0) return true;
  int sep = -1;
  for (int i = 0; i < path.GetLength(); ++i)
    if (path[i] == u'\\' || path[i] == u'/') sep = i;
  return path.Mid(sep + 1).Find(u'.') < 0;
}

bool CreationSeconds(const FILETIME& time, int64_t* seconds) {
  const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  // FILETIME counts 100-nanosecond steps from 1601, so the ticks become seconds and the
  // 11644473600 seconds up to 1970 are taken off.
  const int64_t utc = static_cast<int64_t>(ticks / 10000000) - 11644473600LL;
  // Local calendar time and back through the run-time's conversion.
  time_t t = static_cast<time_t>(utc);
  struct tm local {};
  {
    static std::mutex guard;  // std::localtime shares one result among threads
    std::lock_guard<std::mutex> lock(guard);
    const struct tm* l = std::localtime(&t);
    if (l == nullptr) return false;
    local = *l;
  }
  const int year = local.tm_year + 1900;
  // A date before 1900 is given as 0 and so looks very old, while 1900 to 1969 fails.
  if (year < 1900) {
    *seconds = 0;
    return true;
  }
  if (year < 1970) return false;
  // -1 lets mktime work out daylight saving for that date itself.
  local.tm_isdst = -1;
  time_t back = mktime(&local);
  if (back == static_cast<time_t>(-1)) return false;
  *seconds = static_cast<int64_t>(back);
  return true;
}

// Only full days count and the limit must be passed: with a limit of 7, a file aged 7 days and 23
// hours stays and one aged 8 days is above it.
bool AgeAbove(int64_t created, int64_t now, int days) { return (now - created) / 86400 > days; }

}  // namespace cleantask

// Every failure answers false, meaning not old enough, so an automatic clean keeps a file whose
// age it cannot read.
bool FileTimeCmp(const CString& path, int days) {
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(path.GetString(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  int64_t created = 0;
  if (!cleantask::CreationSeconds(data.ftCreationTime, &created)) return false;
  const int64_t now = static_cast<int64_t>(time(nullptr));
  const int age = static_cast<int>((now - created) / 86400);
  CXLOG(1, u"%S,%s,%d,%d", "FileTimeCmp", path.GetString(), days, age);
  return cleantask::AgeAbove(created, now, days);
}

namespace {

bool IsExistingFile(const CString& path) {
  DWORD a = GetFileAttributesW(path.GetString());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

CCleanTask::CCleanTask(bool manual) : automatic(manual ? 0 : 1) {
  InitializeCriticalSection(&lock_);
  Start();
}

CCleanTask::~CCleanTask() {
  // The thread is stopped first because _thread_run still uses the lock until it ends.
  Stop();
  DeleteCriticalSection(&lock_);
}

void CCleanTask::_thread_run() {
  EnterCriticalSection(&lock_);
  CXLOG(1, u"CCleanTask::_thread_run");
  // Cleaning goes before measuring, and a run does only one of them.
  if (cleanRequest) {
    CleanCache();
    cleanRequest = 0;
  } else if (recalcRequest) {
    CalcCacheSize();
    recalcRequest = 0;
  }
  SetState(kStop);
  LeaveCriticalSection(&lock_);
}

void CCleanTask::CleanCache() {
  LocalSettings s;
  LocalSettingManager::GetInstance()->GetSettings(s);
  std::vector<CString> found;
  if (FAILED(FindFilesRecursive(s.CachePath + u"\\*.*", found))) {
    // The message is posted on failure too, but the last-clean time is not saved, so an automatic
    // clean stays due.
    PostMessageW(notifyWindow, WM_CACHE_CLEAN_DONE, automatic, 0);
    return;
  }
  for (const CString& path : found) {
    if (!IsExistingFile(path) || !cleantask::IsCacheFile(path)) continue;
    // A manual clean deletes cache files of any age; an automatic one only those older than the
    // set number of days.
    if (automatic == 0 || FileTimeCmp(path, s.AutoDelCacheTm)) ForceDeleteFile(path, false);
  }
  // The settings are read again because the deletion can take long, and saving the first copy
  // would undo changes made meanwhile.
  LocalSettings fresh;
  LocalSettingManager::GetInstance()->GetSettings(fresh);
  fresh.AutoDelCacheLastTm = static_cast<int64_t>(time(nullptr));
  fresh.CacheSize = 0;
  fresh.CacheFiles = 0;
  LocalSettingManager::GetInstance()->Save(fresh);
  PostMessageW(notifyWindow, WM_CACHE_CLEAN_DONE, automatic, 0);
}

void CCleanTask::CalcCacheSize() {
  LocalSettings s;
  LocalSettingManager::GetInstance()->GetSettings(s);
  std::vector<CString> found;
  if (FAILED(FindFilesRecursive(s.CachePath + u"\\*.*", found))) {
    // ReCalcCache stays set on this path, so the next request tries again.
    PostMessageW(notifyWindow, WM_CACHE_SIZE_DONE, 0, 0);
    return;
  }
  uint32_t total = 0, count = 0;
  for (const CString& path : found) {
    if (!IsExistingFile(path) || !cleantask::IsCacheFile(path)) continue;
    const uint64_t size = Cutils::GetFileSize(path);
    if (size == 0) {
      // Cutils::GetFileSize reads 0 for a file it cannot open; only an empty file counts then.
      HANDLE f = CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (f == INVALID_HANDLE_VALUE) continue;
      CloseHandle(f);
    }
    // Each file is cut to whole mebibytes before it is added: 2.5 MiB adds 2, and a file under 1
    // MiB adds nothing to the total but is still counted.
    total += static_cast<uint32_t>(size >> 20);
    ++count;
  }
  LocalSettings fresh;
  LocalSettingManager::GetInstance()->GetSettings(fresh);
  fresh.CacheSize = total;
  fresh.CacheFiles = count;
  fresh.ReCalcCache = 0;
  LocalSettingManager::GetInstance()->Save(fresh);
  PostMessageW(notifyWindow, WM_CACHE_SIZE_DONE, 0, 0);
}

CLogsTask::CLogsTask() {
  InitializeCriticalSection(&lock_);
  Start();
}

CLogsTask::~CLogsTask() {
  Stop();
  DeleteCriticalSection(&lock_);
}

void CLogsTask::PackLogs() {
  const CString folder = Cutils::GetLogsFolder();
  if (!folder.IsEmpty()) {
    const CString archive = folder + u"Selvane.zip";
    // The old archive is removed before the search so that the new one starts empty; the name
    // filter below keeps it out of its own contents if it could not be deleted.
    if (PathFileExistsW(archive.GetString())) ForceDeleteFile(archive, false);
    std::vector<CString> found;
    FindFilesRecursive(folder + u"\\*.*", found);
    std::vector<CString> files;
    for (const CString& p : found)
      if (p.Find(u"Selvane.zip") < 0) files.push_back(p);
    if (!files.empty()) CreateZipArchive(archive, files);
  }
  // The message only says that the run is over. It is posted even when there was no folder or
  // nothing to pack.
  if (notifyWindow != nullptr) PostMessageW(notifyWindow, WM_LOGS_ZIPPED, 0, 0);
}

void CLogsTask::_thread_run() {
  EnterCriticalSection(&lock_);
  PackLogs();
  CXLOG(1, u"CLogsTask::_thread_run");
  SetState(kStop);
  LeaveCriticalSection(&lock_);
}
