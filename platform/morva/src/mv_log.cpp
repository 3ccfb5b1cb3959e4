#include "mv_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace morva {
namespace {
std::atomic<int32_t> g_level{0};
std::atomic<mv_log_printer_fn> g_printer{nullptr};
}  // namespace

void log(unsigned level, const char* fmt, ...) {
  const int32_t enabled = g_level.load(std::memory_order_relaxed);
  mv_log_printer_fn printer = g_printer.load(std::memory_order_acquire);
  if (enabled <= 0 || printer == nullptr || static_cast<int32_t>(level) < enabled) return;
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  printer(level, buf);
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
