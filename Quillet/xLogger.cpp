/*
 * Decides once, in the constructor, where log lines go and which tags pass, then writes them.
 * Later edits to the ini file have no effect on an existing logger. Log forwards to LogV, which
 * filters, formats and writes under one lock, so lines from several threads sharing a logger do
 * not mix.
 */
#include "xLogger.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "IniProfile.h"

namespace {

constexpr int kMaxName = 259;

CString ModulePath(LPCWSTR given) {
  if (given && *given) return CString(given);
  WCHAR buf[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, buf, MAX_PATH * 4);
  return CString(buf);
}

CString FileNameOf(const CString& path) {
  // ReverseFind gives -1 when there is no separator, so Mid then starts at 0 and returns the whole
  // text.
  const int slash = std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
  return path.Mid(slash + 1);
}

// CreateFolderChain: every missing folder of the path, outermost first.
void CreateFolderChain(const CString& folder) {
  for (int i = 1; i <= folder.GetLength(); ++i) {
    // For "C:\a\b" this tries "C:", "C:\a" and "C:\a\b" in turn. Results are ignored because the
    // call also fails for folders that already exist.
    if (i == folder.GetLength() || folder[i] == u'\\' || folder[i] == u'/')
      CreateDirectoryW(folder.Left(i), nullptr);
  }
}

// The debugger's output: no debugger listens here, so the line goes to
// standard error, where a developer running the program sees it.
void SendToDebugger(const std::u16string& line) {
  const std::string text = win32::Utf16ToUtf8(line);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
            &written, nullptr);
}

CxLogger* g_logger = nullptr;

}  // namespace

CxLogger::CxLogger(LPCWSTR modulePath) {
  InitializeCriticalSection(&m_lock);
  const CString exePath = ModulePath(modulePath);
  const CString exeName = FileNameOf(exePath);
  WCHAR config[MAX_PATH] = {};
  // The ".." removes the executable's name: "C:\app\q.exe" leads to "C:\app\xLogConfig.ini".
  PathCombineW(config, exePath, u"..\\xLogConfig.ini");

  const UINT own = inifile::ReadInt(exeName, u"log", 0, config);
  // The "*" section overrides the program's own, which serves only as its default: own 1 with "*"
  // 2 gives 2.
  const UINT log = inifile::ReadInt(u"*", u"log", static_cast<int>(own), config);
  // Bit 1 turns on the debugger output and bit 2 the file, so 3 means both.
  m_debugOutput = (log & 1) != 0;
  m_fileOutput = (log & 2) != 0;
  m_filter = inifile::ReadString(exeName, u"filter", u"", config, kMaxName);
  const CString dirName = inifile::ReadString(exeName, u"LogDirName", exeName, config, kMaxName);

  if (m_fileOutput) {
    WCHAR appData[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appData);
    const CString folder = CString(appData) + u"\\" + dirName + u"\\Logs";
    CreateFolderChain(folder);
    m_logPath = folder + u"\\" + exeName + u".log";
    // OPEN_ALWAYS keeps the lines of earlier runs, and the sharing flags let other handles read,
    // write or delete the file meanwhile.
    m_file = CreateFileW(m_logPath, GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) {
      // Turning the flag off lets LogV return early when no other output is on.
      m_fileOutput = false;
      m_logPath.Empty();
    }
  }
}

CxLogger::~CxLogger() {
  if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
  DeleteCriticalSection(&m_lock);
}

CxLogger* CxLogger::Instance() {
  if (!g_logger) g_logger = new CxLogger();
  return g_logger;
}

void CxLogger::Log(LPCWSTR tag, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  LogV(tag, format, args);
  va_end(args);
}

void CxLogger::LogV(LPCWSTR tag, LPCWSTR format, va_list args) {
  if (!m_fileOutput && !m_debugOutput) return;
  EnterCriticalSection(&m_lock);
  // The tag is searched for inside the filter text, so one filter can hold several tags, and part
  // of a listed tag passes too.
  const bool pass = m_filter.IsEmpty() || (tag && m_filter.Find(tag) >= 0);
  if (pass) {
    std::u16string message = win32::FormatWideV(format ? format : u"", args);
    // The cut applies to the message alone; time and tag are added afterwards.
    if (message.size() > static_cast<size_t>(kMaxMessage)) message.resize(kMaxMessage);
    char when[64] = {};
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    if (!local || std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", local) == 0) when[0] = 0;
    const std::u16string line =
        win32::FormatWide(u"%s [%s] %s\r\n", win32::Utf8ToUtf16(when).c_str(), tag ? tag : u"",
                          message.c_str());
    if (m_debugOutput) SendToDebugger(line);
    if (m_fileOutput && m_file != INVALID_HANDLE_VALUE) {
      // Another logger of this process (the launcher's own copy) may have
      // written since: lines always go to the current end.
      LARGE_INTEGER zero{};
      SetFilePointerEx(m_file, zero, nullptr, FILE_END);
      DWORD written = 0;
      // The size is in bytes, two for each UTF-16 unit: a line of 40 units writes 80 bytes.
      WriteFile(m_file, line.data(), static_cast<DWORD>(line.size() * 2), &written, nullptr);
    }
  }
  LeaveCriticalSection(&m_lock);
}
