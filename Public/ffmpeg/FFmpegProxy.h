// Carries out one media task with the ffmpeg and ffprobe programs of the
// "local_deps" folder: builds the command line for the task's type, runs it
// hidden through one pipe (every chunk goes to the task's progress callback),
// judges the result by the exit code and the expected file, and cleans up
// after failures.
#pragma once

#include <string>
#include <vector>

#include "FFmpegTaskData.h"

class FFmpegProxy {
 public:
  // A copy of the task; lock is the manager's task lock (guards process and stopped).
  FFmpegProxy(const FFmpegTaskData& task, CRITICAL_SECTION* lock);

  // ExecuteMediaTask: non-zero for success. The worker's only entry.
  int ExecuteMediaTask();
  // BuildCmd: the whole command line of a single-command type; empty when the task cannot run.
  CString BuildCmd();
  BOOL ExecuteAudioCombineTask();
  BOOL ExecuteVideoCombineTask();
  BOOL TestHwEncoder(const CString& encoder);
  // ProbeMedia: ffprobe's JSON of the file (its "filename" member cut out); empty when it cannot
  // run.
  std::string ProbeMedia(const CString& file);
  // GetVideoBitRate: bits per second of the first video stream; 0 when unknown.
  uint32_t GetVideoBitRate(const CString& file);
  // ExecuteCmd: runs the command line; everything the program wrote.
  std::string ExecuteCmd(const CString& command);
  // GetTaskResult: 1 when the step succeeded (exit 0, expected file not empty, not stopped).
  int GetTaskResult(const std::string& output, const CString& expectedFile, const CString& command);
  // StopFFmpegTask: terminates the running program and deletes the output; 1. UI thread.
  int StopFFmpegTask();
  // GetCacheFilePath: the ExportPath setting, a backslash and the suffix.
  static CString GetCacheFilePath(const CString& source, const CString& suffix);

  // FFmpegPath / FFprobePath: the programs beside the application.
  static CString FFmpegPath();
  static CString FFprobePath();

  const CString& ErrorText() const { return errorText_; }
  const FFmpegTaskData& Task() const { return task_; }
  DWORD ExitCode() const { return exitCode_; }

 private:
  CString SingleSourceOrEmpty() const;

  FFmpegTaskData task_;
  CRITICAL_SECTION* lock_;
  HANDLE process_ = nullptr;
  int stopped_ = 0;
  DWORD exitCode_ = 0;
  CString errorText_;
};

namespace ffmpegproxy {
// PathArgument: a path as one quoted argument that ffmpeg reads as a path (a
// leading '-' gets the "file:" prefix, so it is never taken for an option).
CString PathArgument(const CString& path);
// ValueArgument: a time or codec word, quoted when it holds a blank or a quote.
CString ValueArgument(const CString& value);
// IsSafeScale: true for a scale text that stays inside its filter (no
// separators of filters or options, no quotes, escapes or blanks).
bool IsSafeScale(const CString& scale);
// FileStem: a page's task id usable as the stem of a file in the work folder
// (separators and reserved characters become '_'; "." and ".." become "_").
CString FileStem(const CString& sid);
// CutFilenameMember: the probe text without its "filename" member.
std::string CutFilenameMember(const std::string& probe);
// VideoBitRateOf: the bit rate of the first video stream of a probe text.
uint32_t VideoBitRateOf(const std::string& probe);
// ForceDelete: deletes the file; failing that, schedules it for the next restart.
void ForceDelete(const CString& path);
}  // namespace ffmpegproxy
