/*
 * Formats each line once in the calling thread and passes it to a sink held in an atomic pointer,
 * so the sink can be replaced while other threads write.
 */
#include "IPCLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace ipclog {
namespace {

void ToStandardError(const std::u16string& line) {
  const std::string text = "[IPC] " + win32::Utf16ToUtf8(line) + "\n";
  std::fputs(text.c_str(), stderr);
}

std::atomic<Sink> g_sink{&ToStandardError};

}  // namespace

void SetSink(Sink sink) { g_sink.store(sink ? sink : &ToStandardError); }

void Write(LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  const std::u16string line = win32::FormatWideV(format, args);
  va_end(args);
  g_sink.load()(line);
}

}  // namespace ipclog
