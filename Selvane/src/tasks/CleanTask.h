// The cache task (clean-up or size count of the media cache folder) and the
// log-archive task, each run once on a worker thread of its own; both tell
// their window by a posted message when they are done.
#pragma once

#include <cstdint>

#include "thread_base.h"
#include "win32.h"

enum : UINT {
  WM_CACHE_CLEAN_DONE = 4082,  // wParam: the automatic flag
  WM_CACHE_SIZE_DONE = 4083,
  WM_LOGS_ZIPPED = 4084,
};

class CCleanTask : public thread_base {
 public:
  // manual: the user asked (every cache file goes), else only old ones. The
  // thread starts and waits.
  explicit CCleanTask(bool manual);
  ~CCleanTask() override;

  // One job per run: the clean-up when cleanRequest is set, else the size count.
  void _thread_run() override;
  void CleanCache();
  void CalcCacheSize();

  int32_t cleanRequest = 0;
  int32_t recalcRequest = 0;
  uint8_t automatic = 0;
  HWND notifyWindow = nullptr;

 private:
  CRITICAL_SECTION lock_;
};

class CLogsTask : public thread_base {
 public:
  // The thread starts and waits.
  CLogsTask();
  ~CLogsTask() override;
  // Packs the logs folder into "Selvane.zip" and posts 4084 whatever the outcome.
  void _thread_run() override;
  void PackLogs();

  HWND notifyWindow = nullptr;

 private:
  CRITICAL_SECTION lock_;
};

// FileTimeCmp: true when the file's age in whole days (from its creation
// time) is greater than days; false when its data cannot be read.
bool FileTimeCmp(const CString& path, int days);

namespace cleantask {
// IsCacheFile: a path without a file extension, or one holding "_transcode.mp4".
bool IsCacheFile(const CString& path);
// CreationSeconds: the platform file time as seconds since 1970; 0 for a
// year before 1900; false for a year from 1900 to 1969 or a failed conversion.
bool CreationSeconds(const FILETIME& time, int64_t* seconds);
// AgeAbove: (now - created) / 86400, rounded toward zero, greater than days.
bool AgeAbove(int64_t created, int64_t now, int days);
}  // namespace cleantask
