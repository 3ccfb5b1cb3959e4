// The application's logger: filters by level, builds the line and hands it to
// glog, whose one-time set-up it owns. Written through by the CxLogger facade.
#pragma once

#include <ostream>
#include <string>

#include <glog/logging.h>

#include "Singleton.h"

class KLogger : public Singleton<KLogger> {
 public:
  // Shuts glog down when Init set it up.
  ~KLogger() override;

  // Init: sets glog up once (program name, prefix, file destination); later
  // calls change nothing.
  void Init();
  // Write: one entry when level >= the minimum level (which is not 0) and text
  // is not null. Levels 1-2 INFO, 3 WARNING, 4 ERROR, 5 FATAL; others write nothing.
  void Write(int level, const char* function, int line, const char16_t* text);
  // FormatPrefix: glog's custom prefix: "I [yyyymmdd hh:mm:ss.uuuuuu ttttt]".
  static void FormatPrefix(std::ostream& stream, const google::LogMessageInfo& message,
                           void* data);

  // The settings that Init and Write read; set by the start-up before Init.
  void SetMinLevel(int level) { minLevel_ = level; }
  int MinLevel() const { return minLevel_; }
  void SetFileOutput(bool on) { fileOutput_ = on; }
  // SetLogFolder: the folder of the log file, with a trailing separator.
  void SetLogFolder(const std::string& folder) { logFolder_ = folder; }
  void SetBaseName(const std::string& name) { baseName_ = name; }
  const std::string& BaseName() const { return baseName_; }

  // IsInitialized: true between Init and the destructor.
  static bool IsInitialized();

 private:
  friend class Singleton<KLogger>;
  KLogger() = default;

  int minLevel_ = 0;
  bool fileOutput_ = false;
  std::string logFolder_;
  std::string baseName_;
};
