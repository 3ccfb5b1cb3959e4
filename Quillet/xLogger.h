// The file logger of the browser host and its launcher: UTF-16 lines
// "time [tag] message" to the debugger output, a log file, both or neither,
// as "xLogConfig.ini" beside the executable says.
#pragma once

#include "win32.h"

class CxLogger {
 public:
  // Longest message, in UTF-16 units; longer ones are cut.
  static constexpr int kMaxMessage = 4095;

  // Reads the configuration beside the program (null: this process's
  // executable) and opens the log file when file output is on.
  explicit CxLogger(LPCWSTR modulePath = nullptr);
  // Closes the log file.
  virtual ~CxLogger();

  // Log: formats one line (wide printf rules) and writes it where configured.
  // A null tag passes only an empty filter; an empty tag passes every filter.
  void Log(LPCWSTR tag, LPCWSTR format, ...);
  void LogV(LPCWSTR tag, LPCWSTR format, va_list args);

  // Instance: the process-wide logger, made by the first caller, never freed.
  static CxLogger* Instance();

  bool FileOutput() const { return m_fileOutput; }
  bool DebuggerOutput() const { return m_debugOutput; }
  // LogFilePath: the file lines go to (empty when file output is off).
  const CString& LogFilePath() const { return m_logPath; }

 private:
  bool m_fileOutput = false;
  bool m_debugOutput = false;
  HANDLE m_file = INVALID_HANDLE_VALUE;
  CString m_filter;
  CRITICAL_SECTION m_lock;
  CString m_logPath;
};

// The host's lines carry this tag; the launcher's an empty one.
#define TESSARA_LOG_TAG u"Tessara_Log"
