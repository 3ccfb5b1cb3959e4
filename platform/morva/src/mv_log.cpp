#include "mv_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

namespace morva {
namespace {
std::atomic<int32_t> g_level{0};
std::atomic<mv_log_printer_fn> g_printer{nullptr};

void vlog(unsigned level, const char* fmt, va_list ap) {
  const int32_t enabled = g_level.load(std::memory_order_relaxed);
  mv_log_printer_fn printer = g_printer.load(std::memory_order_acquire);
  if (enabled <= 0 || printer == nullptr || static_cast<int32_t>(level) < enabled) return;
  char buf[4096];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  const size_t n = std::strlen(buf);
  if (n > 0 && buf[n - 1] == '\n') buf[n - 1] = '\0';
  printer(level, buf);
}

// FFmpeg's own messages go to the same printer: its errors as warnings
// (the library logs its own error line for every failure), its warnings as
// detail; nothing of it reaches standard error.
void ffmpegLog(void*, int avLevel, const char* fmt, va_list ap) {
  if (avLevel > AV_LOG_WARNING) return;
  vlog(avLevel <= AV_LOG_ERROR ? 3u : 1u, fmt, ap);
}

struct FfmpegLogHook {
  FfmpegLogHook() { av_log_set_callback(ffmpegLog); }
} g_hook;
}  // namespace

void log(unsigned level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vlog(level, fmt, ap);
  va_end(ap);
}

}  // namespace morva

MV_API int32_t mv_enable_log(int32_t level) {
  morva::g_level.store(level < 0 ? 0 : level, std::memory_order_relaxed);
  return 0;
}

MV_API int32_t mv_set_log_printer(mv_log_printer_fn printer) {
  morva::g_printer.store(printer, std::memory_order_release);
  return 0;
}
