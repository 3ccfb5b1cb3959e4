// The engine's log: glog set-up, the level gate, message formatting, the clock.
#pragma once

#include <cstdint>
#include <string>

#include <glog/logging.h>

// The SDK version banner written at log set-up and by TYXStatus::init.
constexpr const char kSdkVersionBanner[] = "mvsdk v1.0.5 2024-04-03 16:48:49 (1c144101 Release Windows)";

// Sets the engine log level; on the first call also sets glog up (log file
// `path` when longer than 3 characters, else standard error only) and writes
// the SDK banner. Later calls change only the level and its thresholds.
void initLogger(int level, const char* path);

// Ends glog. Called once at the end of the run.
void shutdownLogger();

// The engine log level; 1000 (after a warning line on stderr) before initLogger.
int logLevel();

// printf-style formatting into a 30720-byte buffer; longer texts are cut.
std::string formatLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "[" module "] " function ": " followed by the formatted text (same cut).
std::string formatModuleLog(const char* module, const char* function, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Kind 1: microseconds since the epoch; any other kind: 0.
int64_t currentTimeUs(int kind = 1);

// Kind 1: currentTimeUs(1) - start; any other kind: -1.
int64_t elapsedTimeUs(int64_t start, int kind = 1);

// The editing library's log printer: routes its messages into glog.
void tyxLogPrinter(unsigned level, char* text);

// glog's custom prefix: "I [YYYYMMDD HH:MM:SS.uuuuuu ttttt]".
void tyxLogPrefix(std::ostream& s, const google::LogMessageInfo& info, void* data);

// Writes `text` at an engine level: 1 and 2 INFO, 3 WARNING, 4 ERROR, when
// logLevel() is at most that level.
#define TYX_LOG(level, text)                                        \
  do {                                                              \
    const int tyx_log_level_ = (level);                             \
    if (logLevel() <= tyx_log_level_) {                             \
      if (tyx_log_level_ >= 4) LOG(ERROR) << (text);                \
      else if (tyx_log_level_ == 3) LOG(WARNING) << (text);         \
      else LOG(INFO) << (text);                                     \
    }                                                               \
  } while (0)

// A module-tagged line, the SDK's usual form.
#define TYX_MLOG(level, module, ...) TYX_LOG(level, formatModuleLog(module, __func__, __VA_ARGS__))
