/*
 * Sets glog up once and feeds it lines cut to a fixed size. The start-up stores the settings, then
 * calls Init, which reads them; changes to the file settings after that have no effect. Write
 * checks the level, converts the text to the ANSI code page, puts program word, function and line
 * in front and streams the result, to which glog adds the prefix from FormatPrefix. A process-wide
 * flag links Init, IsInitialized and the destructor.
 */
#include "KLogger.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iomanip>

#include "win32.h"

namespace {

std::atomic<bool> g_glogInitialized{false};

// glog keeps the program name it was given; it must outlive the logger.
std::string& ProgramName() {
  static std::string name;
  return name;
}

// The executable's file name without its folder, cut at the first ".exe".
std::string ExecutableName() {
  char16_t path[4096] = {};
  GetModuleFileNameW(nullptr, path, 4096);
  std::u16string p(path);
  size_t slash = p.find_last_of(u"\\/");
  if (slash != std::u16string::npos) p.erase(0, slash + 1);
  // The search is case-sensitive: "app.exe" gives "app", while "APP.EXE" stays whole.
  size_t exe = p.find(u".exe");
  if (exe != std::u16string::npos) p.resize(exe);
  return win32::Utf16ToUtf8(p);
}

std::string ToAnsi(const char16_t* text) {
  // A length of -1 makes both calls count the terminator; the resize at the end drops it again.
  int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Appends as much of text as fits before `end` without splitting a
// double-byte character of the code page.
size_t AppendBounded(char* at, size_t room, const std::string& text) {
  // A byte from 0x81 up takes its successor along. With room 4 and the bytes 41 B0 A1 B0 A1, i
  // goes 1, 3 and stops, because the next pair would need 5.
  size_t i = 0;
  while (i < text.size()) {
    size_t step = static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size() ? 2 : 1;
    if (i + step > room) break;
    i += step;
  }
  std::memcpy(at, text.data(), i);
  return i;
}

}  // namespace

KLogger::~KLogger() {
  minLevel_ = 0;
  // The exchange clears the flag and tells in one step whether Init had run, so glog is shut down
  // once and not without set-up.
  if (g_glogInitialized.exchange(false)) google::ShutdownGoogleLogging();
}

bool KLogger::IsInitialized() { return g_glogInitialized.load(); }

void KLogger::Init() {
  if (g_glogInitialized.load()) return;
  ProgramName() = ExecutableName();
  google::InitGoogleLogging(ProgramName().c_str(), &KLogger::FormatPrefix, nullptr);
  FLAGS_logtostderr = true;
  if (fileOutput_) {
    FLAGS_logtostderr = false;
    FLAGS_alsologtostderr = true;
    FLAGS_colorlogtostderr = false;
    FLAGS_timestamp_in_logfile_name = false;
    FLAGS_stop_logging_if_full_disk = true;
    // No buffering time: entries reach the file at once and are not lost in a crash.
    FLAGS_logbufsecs = 0;
    // In megabytes.
    FLAGS_max_log_size = 10;
    if (baseName_.empty()) baseName_ = ProgramName().empty() ? "tyx" : ProgramName();
    // Plain concatenation, hence the trailing separator the folder needs: "logs/" and "app" end up
    // as "logs/app.log".
    const std::string destination = logFolder_ + baseName_;
    google::SetLogDestination(google::GLOG_INFO, destination.c_str());
    // No "<name>.INFO" link beside the file: the folder holds the log only.
    google::SetLogSymlink(google::GLOG_INFO, "");
    google::SetLogFilenameExtension(".log");
  }
  g_glogInitialized.store(true);
}

void KLogger::Write(int level, const char* function, int line, const char16_t* text) {
  // 0, the initial value, switches logging off. With a minimum of 2, level 1 is dropped and 2
  // passes.
  if (minLevel_ == 0 || level < minLevel_ || text == nullptr) return;
  google::LogSeverity severity;
  switch (level) {
    case 1:
    case 2:
      severity = google::GLOG_INFO;
      break;
    case 3:
      severity = google::GLOG_WARNING;
      break;
    case 4:
      severity = google::GLOG_ERROR;
      break;
    case 5:
      // glog ends the process after writing a FATAL entry.
      severity = google::GLOG_FATAL;
      break;
    default:
      return;
  }
  const std::string converted = ToAnsi(text);
  char buffer[560];
  int head = function != nullptr && line > 0
                 ? std::snprintf(buffer, sizeof buffer, "[%s][%s:%d] ", "Lumetra", function, line)
                 : std::snprintf(buffer, sizeof buffer, "[%s] ", "Lumetra");
  // snprintf returns the length it wanted, which may exceed the buffer. A head of 620 is taken as
  // 559, leaving no room for the text.
  size_t used = head < 0 ? 0 : std::min(static_cast<size_t>(head), sizeof buffer - 1);
  used += AppendBounded(buffer + used, sizeof buffer - 1 - used, converted);
  buffer[used] = '\0';
  google::LogMessage(__FILE__, __LINE__, severity).stream() << buffer;
}

void KLogger::FormatPrefix(std::ostream& s, const google::LogMessageInfo& m, void*) {
  s.fill('0');
  // year() counts from 1900 and month() from 0. A width holds for just the next item, so it is set
  // anew for each number.
  s << m.severity[0] << " [" << std::setw(4) << 1900 + m.time.year() << std::setw(2)
    << 1 + m.time.month() << std::setw(2) << m.time.day() << ' ' << std::setw(2)
    << m.time.hour() << ':' << std::setw(2) << m.time.min() << ':' << std::setw(2)
    << m.time.sec() << '.' << std::setw(6) << m.time.usec() << ' ';
  s.fill(' ');
  s << std::setw(5) << m.thread_id;
  s.fill('0');
  s << ']';
}
