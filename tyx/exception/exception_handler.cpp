/*
 * Turns a fatal crash into a minidump and a pending report, using state prepared while the process
 * was still healthy. Start-up stores the dump folder and the local time offset, then registers
 * ExceptionFilter and locks it in place. On a crash the filter takes a spin lock, fills the shared
 * static texts with version, module and offset, writes the dump and then saves the report, whose
 * file name derives from the dump name set just before. Texts use fixed storage and the date is
 * computed by hand because this path runs inside a signal handler.
 */
#include "exception/exception_handler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "crash/minidump_writer.h"
#include "crash/proc_maps.h"
#include "exception/crash_report.h"
#include "helper/tyx_logger.h"

namespace {
CrashText crashText(const char* text) {
  CrashText t;
  t.assign(text);
  return t;
}
}  // namespace

CrashText ExceptionHandler::m_szDumpPath;
CrashText ExceptionHandler::m_szDumpFile;
CrashText ExceptionHandler::m_szVersion;
CrashText ExceptionHandler::m_szProcessType;
CrashText ExceptionHandler::m_szCrashModuleName;
CrashText ExceptionHandler::m_szCrashModuleVersion;
CrashText ExceptionHandler::m_szCrashOffset;
CrashText ExceptionHandler::m_szSystemVersion;
CrashText ExceptionHandler::m_szMid = crashText("0123456789abcdefg");

namespace {

constexpr uint64_t kDumpType = 0x24;  // handle data and unloaded modules on top of a normal dump
constexpr size_t kRecordTextField = 128;

// Serialises the filter; a spin with sleeps, since a mutex is not signal-safe.
std::atomic_flag gCrashLock = ATOMIC_FLAG_INIT;
// Local time offset, taken outside the handler (localtime is not signal-safe).
std::atomic<long> gUtcOffsetSeconds{0};
CrashText gOwnVersion;

void lockCrash() {
  while (gCrashLock.test_and_set(std::memory_order_acquire)) {
    // One million nanoseconds, so a second crashing thread retries about once a millisecond until
    // the first has finished its dump and report.
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

void unlockCrash() { gCrashLock.clear(std::memory_order_release); }

void noteUtcOffset() {
  time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local)) gUtcOffsetSeconds.store(local.tm_gmtoff);
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civilFromDays(int64_t z, int* y, int* m, int* d) {
  // Moves the epoch to 0000-03-01. With years starting in March the leap day falls at the end, so
  // month lengths follow one formula. Day 0 becomes 719468: era 4, year 369 of that era, day 306
  // of the year and month index 10, which gives 1970-01-01.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

void writeStderrLine(const char* prefix, const char* value) {
  CrashText line;
  line.assign(prefix);
  line.append(value);
  line.append('\n');
  tyxcrash::safeWriteText(2, line.c_str());
}

void writeFilterLine(unsigned mark) {
  CrashText line;
  line.assign("rqa ExceptionHandler::ExceptionFilter :");
  line.appendUnsigned(mark);
  line.append('\n');
  tyxcrash::safeWriteText(2, line.c_str());
}

void copyField(unsigned char* field, const char* text) {
  size_t n = tyxcrash::safeLength(text);
  // Stops at 127 bytes, so in a record zeroed beforehand the field's last byte stays 0 and ends
  // the text.
  if (n > kRecordTextField - 1) n = kRecordTextField - 1;
  std::memcpy(field, text, n);
}

const char* fileNamePart(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/') name = p + 1;
  // A path ending in '/' has no name part and is returned whole, so the result is empty only for
  // an empty path.
  return *name ? name : path;
}

}  // namespace

ExceptionHandler::ExceptionHandler() { gCrashLock.clear(); }

ExceptionHandler& ExceptionHandler::instance() {
  // Left on the heap on purpose: a static object would be destroyed at exit, while a crash can
  // still arrive during shutdown.
  static ExceptionHandler* handler = new ExceptionHandler();  // never destroyed
  return *handler;
}

void ExceptionHandler::setDumpPath(const std::string& folder) {
  std::string posix = folder;
  for (char& c : posix)
    if (c == '\\') c = '/';
  m_szDumpPath.assign(posix.c_str());
  // Taken again here so that the offset is fresh; the handler can only read the stored value.
  noteUtcOffset();
}

void ExceptionHandler::setVersion(const std::string& version) {
  if (version.empty()) return;
  m_szVersion.assign(version.c_str());
  TYX_LOG(2, formatLog("Set version for exception:[%s]", version.c_str()));
}

int ExceptionHandler::ExceptionFilter(const tyxcrash::CrashContext* crash) {
  writeFilterLine(241);
  lockCrash();
  collectCrashInfo(*crash);
  reportCrash(*crash);
  unlockCrash();
  writeFilterLine(252);
  return 1;
}

void ExceptionHandler::collectCrashInfo(const tyxcrash::CrashContext& crash) {
  // Replaces any text given to setVersion, so a crash carries the version found for the
  // executable.
  m_szVersion.assign(getOwnFileVersion());
  describeCrashModule(crash.instructionAddress);
}

void ExceptionHandler::describeCrashModule(uint64_t address) {
  static tyxcrash::ModuleInfo module;  // large; only the crashing thread gets here
  // With no module to measure from, the absolute address is stored in place of an offset.
  if (!tyxcrash::findModule(address, &module)) {
    m_szCrashModuleName.assign("unknown");
    m_szCrashModuleVersion.assign("empty_na");
    m_szCrashOffset.assign("0x");
    m_szCrashOffset.appendUnsigned(address, 16, 16, true);
    return;
  }
  getFileVersion(module.path, m_szCrashModuleVersion);
  m_szCrashModuleName.assign(fileNamePart(module.path));
  m_szCrashOffset.assign("0x");
  // Relative to the module's base, so the value stays comparable between runs that load the module
  // elsewhere: base 0x7f0000000000 and address 0x7f0000001234 give 0x1234.
  m_szCrashOffset.appendUnsigned(static_cast<uint32_t>(address - module.base), 16, 8, false);
  if (m_szCrashModuleVersion.empty()) m_szCrashModuleVersion.assign("empty_na");
}

void ExceptionHandler::fillCrashInfoRecord(unsigned char* record) {
  // Zeroing comes first because copyField writes no terminator and the bytes between the filled
  // fields are never set.
  std::memset(record, 0, kCrashInfoRecordSize);
  copyField(record + 0, m_szMid.c_str());
  copyField(record + 128, m_szProcessType.c_str());
  copyField(record + 256, m_szCrashModuleName.c_str());
  copyField(record + 384, m_szCrashModuleVersion.c_str());
  copyField(record + 512, m_szSystemVersion.c_str());
  const uint32_t three = 3;
  std::memcpy(record + 1280, &three, 4);
}

void ExceptionHandler::CreateDumpFile(const tyxcrash::CrashContext& crash) {
  struct stat st;
  // mkdir makes only the last folder level, so the parents must exist. Its result is not checked;
  // if the folder is still absent, the open below fails and no dump is written.
  if (stat(m_szDumpPath.c_str(), &st) != 0) mkdir(m_szDumpPath.c_str(), 0755);

  struct timespec now = {0, 0};
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t local = static_cast<int64_t>(now.tv_sec) + gUtcOffsetSeconds.load();
  // Rounds down for times before 1970 too, which keeps secs within 0 to 86399: local -1 gives day
  // -1 and second 86399.
  int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  int64_t secs = local - days * 86400;
  int year, month, day;
  civilFromDays(days, &year, &month, &day);
  CrashText name;
  dumpFileName(year, month, day, static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
               static_cast<int>(secs % 60), name);
  m_szDumpFile.assign(m_szDumpPath.c_str());
  m_szDumpFile.append('/');
  m_szDumpFile.append(name.c_str());
  writeStderrLine("rqa ExceptionHandler::CreateDumpFile to:", m_szDumpFile.c_str());

  int fd;
  do {
    // Names resolve to one second, so a second dump within the same second truncates and replaces
    // the first.
    fd = open(m_szDumpFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  // Static storage spares the crashing thread's stack; the crash lock keeps two threads from
  // filling it at once.
  static unsigned char record[kCrashInfoRecordSize];
  fillCrashInfoRecord(record);
  tyxcrash::UserStream stream;
  stream.type = kCrashInfoStreamType;
  stream.data = record;
  stream.size = kCrashInfoRecordSize;
  tyxcrash::writeMinidump(fd, crash, kDumpType, &stream, 1);
  close(fd);
}

void ExceptionHandler::reportCrash(const tyxcrash::CrashContext& crash) {
  CreateDumpFile(crash);
  savePendingReport();
}

void installExceptionHandler() {
  char cwd[4096];
  if (getcwd(cwd, sizeof(cwd))) {
    ExceptionHandler::m_szDumpPath.assign(cwd);
    ExceptionHandler::m_szDumpPath.append('/');
  } else {
    ExceptionHandler::m_szDumpPath.clear();
  }
  noteUtcOffset();
  ExceptionHandler::instance();
  tyxcrash::installCrashHook();
  // Must precede lockExceptionFilter, after which setting a filter has no effect.
  tyxcrash::setUnhandledCrashFilter(&ExceptionHandler::ExceptionFilter);
  lockExceptionFilter();
}

void installCrashHandler(const std::string& dumpFolder) {
  installExceptionHandler();
  // Must follow installExceptionHandler, which resets the dump path to the working folder.
  ExceptionHandler::instance().setDumpPath(dumpFolder);
  sendPendingCrashReportsInBackground(dumpFolder, crashReportServiceFromEnvironment());
}

void lockExceptionFilter() { tyxcrash::lockUnhandledCrashFilter(); }

void reinstallExceptionFilter() {
  tyxcrash::setUnhandledCrashFilter(&ExceptionHandler::ExceptionFilter);
  lockExceptionFilter();
}

CrashText& crashProcessType() { return ExceptionHandler::m_szProcessType; }

void setCrashProcessType(const char* type) {
  crashProcessType().assign(type && *type ? type : "main_process");
}

const char* engineProcessType() { return "tyx"; }

void getFileVersion(const char* path, CrashText& out) {
  out.clear();
  const char* name = fileNamePart(path ? path : "");
  const char* so = nullptr;
  // The scan runs to the end of the name, so the last ".so." wins. A name without one, such as
  // "libx.so", leaves the output empty.
  for (const char* p = name; *p; ++p)
    if (p[0] == '.' && p[1] == 's' && p[2] == 'o' && p[3] == '.') so = p + 4;
  if (!so || *so < '0' || *so > '9') return;
  uint32_t parts[4] = {0, 0, 0, 0};
  const char* p = so;
  for (int i = 0; i < 4 && *p >= '0' && *p <= '9'; ++i) {
    uint32_t v = 0;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + static_cast<uint32_t>(*p++ - '0');
      // Clamping at every digit keeps v * 10 + 9 far below the 32-bit limit, however long the
      // number is.
      if (v > 0xFFFF) v = 0xFFFF;
    }
    parts[i] = v;
    if (*p != '.') break;
    ++p;
  }
  for (int i = 0; i < 4; ++i) {
    if (i) out.append('.');
    out.appendUnsigned(parts[i]);
  }
}

const char* getOwnFileVersion() {
  if (gOwnVersion.empty()) {
    char exe[4096];
    // readlink adds no terminator; asking for one byte less than the buffer leaves room for the 0
    // stored at exe[n].
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n > 0) {
      exe[n] = 0;
      getFileVersion(exe, gOwnVersion);
    }
  }
  return gOwnVersion.empty() ? "9.9.9.9009" : gOwnVersion.c_str();
}

int getModuleOfAddress(uint64_t address, char* fileName, size_t size, uint64_t* offset) {
  tyxcrash::ModuleInfo module;
  if (!tyxcrash::findModule(address, &module)) return 0;
  if (fileName && size > 0) {
    const char* name = fileNamePart(module.path);
    size_t n = tyxcrash::safeLength(name);
    // Keeps one byte for the terminator: size 5 stores at most four characters.
    if (n > size - 1) n = size - 1;
    std::memcpy(fileName, name, n);
    fileName[n] = 0;
  }
  if (offset) *offset = address - module.base;
  return 1;
}

void dumpFileName(int year, int month, int day, int hour, int minute, int second, CrashText& out) {
  out.assign("tyx_crash_");
  const int fields[6] = {year, month, day, hour, minute, second};
  const char* seps[6] = {"", "-", "-", "__", "-", "-"};
  for (int i = 0; i < 6; ++i) {
    out.append(seps[i]);
    // A negative field becomes 0, since the unsigned cast would otherwise print a huge number.
    // 2024, 3, 5, 7, 4, 9 gives "tyx_crash_2024-3-5__7-4-9.dmp".
    out.appendUnsigned(static_cast<uint64_t>(fields[i] < 0 ? 0 : fields[i]));
  }
  out.append(".dmp");
}
