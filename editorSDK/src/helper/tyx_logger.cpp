/*
 * Sets up glog and the editing library's log from one engine level, formats messages and reads the
 * clock. The level kept in g_level is what TYX_LOG tests through logLevel and what tyxLogPrinter
 * tests for library messages; a lower number lets more through. Call initLogger first, because
 * until then logLevel returns 1000 and messages of levels 1 to 4 are dropped.
 */
#include "helper/tyx_logger.h"

#include <sys/time.h>

#include <cstdarg>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <vector>

#include "libmorva.h"

namespace {

constexpr size_t kFormatBufferSize = 30720;
constexpr const char* kProgramName = "Tyx Pro";

int g_level = 0;
bool g_initialised = false;

std::string vformat(const char* format, va_list ap) {
  std::vector<char> buf(kFormatBufferSize);
  int n = std::vsnprintf(buf.data(), buf.size(), format ? format : "", ap);
  // A negative count is a formatting error and gives an empty text; a count beyond the buffer only
  // means the text was cut.
  if (n < 0) return std::string();
  return std::string(buf.data());
}

// glog severity threshold for an engine level.
int thresholdFor(int level) {
  if (level == 1 || level == 2) return google::GLOG_INFO;
  if (level == 3) return google::GLOG_WARNING;
  // Level 0 also lands here: TYX_LOG's own test then passes an INFO line, but glog's threshold
  // drops it.
  return google::GLOG_ERROR;
}

}  // namespace

void initLogger(int level, const char* path) {
  g_level = level;
  // glog may be initialised only once, so this flag guards the whole set-up.
  if (!g_initialised) {
    google::InitGoogleLogging(kProgramName, &tyxLogPrefix, nullptr);
    if (path != nullptr && std::string(path).size() > 3) {
      FLAGS_logtostderr = false;
      FLAGS_alsologtostderr = true;
      FLAGS_colorlogtostderr = false;
      // Zero seconds means that glog does not hold messages back in its buffer.
      FLAGS_logbufsecs = 0;
      FLAGS_timestamp_in_logfile_name = false;
      FLAGS_stop_logging_if_full_disk = true;
      // glog counts this limit in megabytes.
      FLAGS_max_log_size = 10;
      // The INFO file receives every severity; no extra per-severity files.
      google::SetLogDestination(google::GLOG_INFO, path);
      google::SetLogDestination(google::GLOG_WARNING, "");
      google::SetLogDestination(google::GLOG_ERROR, "");
      google::SetLogDestination(google::GLOG_FATAL, "");
    } else {
      FLAGS_logtostderr = true;
    }
    g_initialised = true;
    std::fprintf(stderr, "%s\n", kSdkVersionBanner);
  }
  const int threshold = thresholdFor(level);
  FLAGS_stderrthreshold = threshold;
  FLAGS_minloglevel = threshold;
  if (level <= 0) {
    mv_enable_log(0);
  } else {
    mv_enable_log(level);
    mv_set_log_printer(&tyxLogPrinter);
  }
}

void shutdownLogger() {
  // glog aborts on a shutdown without a matching initialisation, so a run that never set up the
  // log must skip it.
  if (google::IsGoogleLoggingInitialized()) google::ShutdownGoogleLogging();
}

int logLevel() {
  if (!g_initialised) {
    std::fprintf(stderr, "uninitialized log. return\n");
    return 1000;
  }
  return g_level;
}

std::string formatLog(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = vformat(format, ap);
  va_end(ap);
  return text;
}

std::string formatModuleLog(const char* module, const char* function, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = vformat(format, ap);
  va_end(ap);
  std::string out = "[";
  out += module ? module : "";
  out += "] ";
  out += function ? function : "";
  out += ": ";
  out += text;
  return out;
}

int64_t currentTimeUs(int kind) {
  if (kind != 1) return 0;
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  // Widened before multiplying to stay in 64 bits: 2 s and 5 us give 2000005. This is wall time,
  // so a clock change between two readings shows up in elapsedTimeUs.
  return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

int64_t elapsedTimeUs(int64_t start, int kind) {
  if (kind != 1) return -1;
  return currentTimeUs(1) - start;
}

void tyxLogPrinter(unsigned level, char* text) {
  // The cast keeps the comparison signed; otherwise a negative g_level would turn into a huge
  // unsigned number and drop every message.
  if (static_cast<int>(level) < g_level) return;
  const char* msg = text ? text : "";
  switch (level) {
    case 1:
    case 2: LOG(INFO) << msg; break;
    case 3: LOG(WARNING) << msg; break;
    case 4: LOG(ERROR) << msg; break;
    default: break;
  }
}

void tyxLogPrefix(std::ostream& s, const google::LogMessageInfo& info, void*) {
  const google::LogMessageTime& t = info.time;
  // Years count from 1900 and months from 0, hence the additions. setw holds for one item only and
  // is repeated, while setfill lasts until it is changed for the thread id.
  s << info.severity[0] << " [" << std::setfill('0') << std::setw(4) << 1900 + t.year()
    << std::setw(2) << 1 + t.month() << std::setw(2) << t.day() << ' ' << std::setw(2)
    << t.hour() << ':' << std::setw(2) << t.min() << ':' << std::setw(2) << t.sec() << '.'
    << std::setw(6) << t.usec() << ' ' << std::setfill(' ') << std::setw(5) << info.thread_id
    << ']';
}
