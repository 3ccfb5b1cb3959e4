/*
 * Parses the command line into a parameter map, runs the process's message loop and derives
 * folders from the installation path. ParseCommandLine has to come before Run, because Run hands
 * the map to OnParameters as soon as StartIPC succeeds.
 */
#include "Application.h"

#include <atomic>

namespace {

std::atomic<LONG> g_nextId{0};
bool g_devTools = false;

CString TrimSpaces(const CString& text) {
  CString t(text);
  t.Trim(u" ");
  return t;
}

}  // namespace

LONG CApplication::NextId() { return ++g_nextId; }

int CApplication::Run(LPCWSTR, int) {
  int result = 0;
  if (StartIPC()) {
    OnParameters(m_parameters, 1);
    WTL::CMessageLoop loop;
    loop.AddMessageFilter(this);
    result = loop.Run();
    loop.RemoveMessageFilter(this);
  }
  // Shutdown also runs after a failed StartIPC, so an override must cope with a partial start.
  Shutdown();
  return result;
}

void CApplication::ParseCommandLine(LPCWSTR commandLine, int show) {
  m_show = show;
  m_commandLine = commandLine ? commandLine : u"";
  const CString line = TrimSpaces(m_commandLine);
  if (line.IsEmpty()) return;
  for (const std::u16string& raw : win32::SplitCommandLine(line.Str())) {
    const CString arg = TrimSpaces(CString(raw));
    int prefix = 0;
    // The double dash is tried first; a single dash would match it too and leave a dash in the
    // key.
    for (LPCWSTR p : {u"--", u"-", u"/"}) {
      if (arg.Find(p) == 0) {
        prefix = lstrlenW(p);
        break;
      }
    }
    if (!prefix) continue;
    CString key, value;
    int sep = -1;
    // The order ranks the separators, whatever their position: "-a=b:c" splits at the colon into
    // "a=b" and "c".
    for (WCHAR s : {u':', u' ', u'='}) {
      sep = arg.Find(s, prefix);
      if (sep >= 0) break;
    }
    if (sep >= 0) {
      key = arg.Mid(prefix, sep - prefix);
      value = arg.Mid(sep + 1);
      if (!value.IsEmpty() && value[value.GetLength() - 1] == u'"')
        value.Truncate(value.GetLength() - 1);
    } else {
      key = arg.Mid(prefix);
    }
    // A switch without a separator is stored with an empty value, so only the map itself tells it
    // from an absent key.
    m_parameters.emplace(key, value);
  }
}

CString CApplication::GetParameter(LPCWSTR key) const {
  auto it = m_parameters.find(CString(key));
  return it == m_parameters.end() ? CString() : it->second;
}

int CApplication::GetParameterInt(LPCWSTR key) const { return ReadDecimal(GetParameter(key)); }

int ReadDecimal(const CString& text) {
  int i = 0;
  while (i < text.GetLength() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.GetLength() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  uint32_t v = 0;
  for (; i < text.GetLength() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    v = v * 10 + static_cast<uint32_t>(text[i] - u'0');
  // Unsigned arithmetic wraps on overflow instead of being undefined: "4294967297" gives 1.
  return static_cast<int>(negative ? 0u - v : v);
}

CString GetInstallDir() {
  static const CString dir = [] {
    CString result;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Lumetra", 0, KEY_READ, &key) == ERROR_SUCCESS) {
      BYTE buffer[1024] = {};
      // One character of the zeroed buffer is held back, because a registry string may come
      // without its terminating null.
      DWORD size = sizeof buffer - sizeof(WCHAR);
      DWORD type = 0;
      if (RegQueryValueExW(key, u"InstPath", nullptr, &type, buffer, &size) == ERROR_SUCCESS &&
          type == REG_SZ)
        result = reinterpret_cast<LPCWSTR>(buffer);
      RegCloseKey(key);
    }
    if (result.IsEmpty()) {
      WCHAR appData[MAX_PATH] = {};
      SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appData);
      result = CString(appData) + u"\\Lumetra";
    }
    return result;
  }();
  // The lookup runs once per process; a later registry change is not seen.
  return dir;
}

CString GetChromeDataRoot() { return GetInstallDir() + u"\\User Data\\Chrome\\"; }

CString GetChromeDataPath(LPCWSTR relative) {
  return GetChromeDataRoot() + (relative ? relative : u"");
}

bool DevToolsEnabled() { return g_devTools; }
void SetDevToolsEnabled(bool enabled) { g_devTools = enabled; }
