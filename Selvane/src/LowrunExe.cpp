/*
 * Replaces an elevated process by a copy running at the desktop user's level. LowrunExe decides
 * whether a copy is needed and marks its command line; CreateProcessUnelevated then compares the
 * integrity levels of the shell and of this process to choose between a start with the shell's
 * token and a plain one. The other functions supply those checks and the token. When no copy can
 * be started, LowrunExe lets the current process go on.
 */
#include "LowrunExe.h"

#include <cstring>
#include <vector>

#include "CxLogger.h"
#include "SupportLibrary.h"

namespace {

const char16_t kPolicyKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\policies\\system";
const char16_t kAdministratorData[] = u"Users\\Administrator\\AppData\\Local";

typedef BOOL(WINAPI* CreateProcessWithTokenWFn)(HANDLE, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID,
                                                LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);

// A 32-bit policy value; false when it cannot be read.
bool ReadPolicy(const char16_t* name, DWORD& value) {
  DWORD type = 0, size = sizeof value;
  return SHGetValueW(HKEY_LOCAL_MACHINE, kPolicyKey, name, &type, &value, &size) == ERROR_SUCCESS;
}

BOOL PlainStart(LPWSTR commandLine, LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION info) {
  // Without an application name the program is taken from the command line, which must be writable
  // because CreateProcessW may modify it. The new process inherits this one's token, and so its
  // elevation.
  return CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        startupInfo, info);
}

}  // namespace

bool IsVistaOrLater() {
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) return false;
  return version.dwMajorVersion >= 6;
}

bool IsUacActive() {
  DWORD lua = 1;
  // An unreadable value counts as switched on; the assignment also discards anything the failed
  // read left behind.
  if (!ReadPolicy(u"EnableLUA", lua)) lua = 1;
  if (lua == 0) return false;
  DWORD consent = 1, secure = 1;
  // Both values must be readable and zero to count as prompts off; otherwise the folder check
  // below decides.
  if (ReadPolicy(u"ConsentPromptBehaviorAdmin", consent) &&
      ReadPolicy(u"PromptOnSecureDesktop", secure) && consent == 0 && secure == 0)
    return false;
  char16_t folder[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_LOCAL_APPDATA, FALSE)) return true;
  // The drive letter, colon and backslash are not compared.
  const CString local(folder);
  // For "C:\Users\Administrator\AppData\Local", Mid(3) leaves "Users\Administrator\AppData\Local",
  // which matches in any letter case and on any drive.
  if (local.GetLength() > 3 && local.Mid(3).CompareNoCase(kAdministratorData) == 0) return false;
  return true;
}

HANDLE GetShellToken() {
  // A top-level window: a child of the desktop window.
  HWND shell = FindWindowW(u"Progman", u"Program Manager");
  if (!shell) return nullptr;
  DWORD pid = 0;
  GetWindowThreadProcessId(shell, &pid);
  if (!pid) return nullptr;
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
  if (!process) return nullptr;
  HANDLE token = nullptr, primary = nullptr;
  // The right to duplicate is enough here, since the process is started with a primary copy and
  // not with this token. The copy stays valid after both handles are closed, and the caller must
  // close it.
  if (OpenProcessToken(process, TOKEN_DUPLICATE, &token)) {
    if (!DuplicateTokenEx(token, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary,
                          &primary))
      primary = nullptr;
    CloseHandle(token);
  }
  CloseHandle(process);
  return primary;
}

DWORD GetTokenIntegrityLevel(HANDLE token) {
  if (!token) return SECURITY_MANDATORY_MEDIUM_RID;
  // In a 64-bit build the label structure alone takes 16 bytes and its SID 12 more, so the first
  // call fails and reports the 28 bytes needed for the second.
  BYTE small[16] = {};
  DWORD needed = 0;
  // Declared outside the branch because label, and the SID it points to, lie inside this buffer
  // until the function returns.
  std::vector<BYTE> large;
  TOKEN_MANDATORY_LABEL* label = nullptr;
  if (GetTokenInformation(token, TokenIntegrityLevel, small, sizeof small, &needed)) {
    label = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(small);
  } else if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed > 0) {
    large.assign(needed, 0);
    if (GetTokenInformation(token, TokenIntegrityLevel, large.data(), needed, &needed))
      label = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(large.data());
  }
  if (!label || !label->Label.Sid) return SECURITY_MANDATORY_MEDIUM_RID;
  if (*GetSidSubAuthorityCount(label->Label.Sid) == 0) return SECURITY_MANDATORY_MEDIUM_RID;
  // An integrity SID carries the level as its sub-authority: S-1-16-8192 gives 0x2000, medium, and
  // S-1-16-12288 gives 0x3000, high.
  return *GetSidSubAuthority(label->Label.Sid, 0);
}

bool EnablePrivilege(LPCWSTR name) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return false;
  TOKEN_PRIVILEGES privileges{};
  const bool found = LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid) != FALSE;
  if (found) {
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // The outcome is not part of the answer: the call can succeed without enabling a privilege
    // that the token does not hold.
    AdjustTokenPrivileges(token, FALSE, &privileges, sizeof privileges, nullptr, nullptr);
  }
  CloseHandle(token);
  return found;
}

BOOL CreateProcessUnelevated(LPCWSTR, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                             LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCWSTR,
                             LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION info) {
  if (!IsVistaOrLater()) return PlainStart(commandLine, startupInfo, info);
  const bool uac = IsUacActive();
  EnablePrivilege(u"SeAssignPrimaryTokenPrivilege");
  EnablePrivilege(u"SeIncreaseQuotaPrivilege");
  HANDLE shell = GetShellToken();
  // The UAC state decides only when there is no shell token. Otherwise the shell must run at
  // exactly medium level, and an unreadable level counts as medium.
  bool proceed = uac;
  if (shell) {
    proceed = GetTokenIntegrityLevel(shell) == SECURITY_MANDATORY_MEDIUM_RID;
    CloseHandle(shell);
  }
  if (!proceed) return PlainStart(commandLine, startupInfo, info);
  // The same pattern for this process: its own level must be high, and the UAC state is used just
  // when its token cannot be opened.
  proceed = !IsUacActive();
  HANDLE own = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &own)) {
    proceed = GetTokenIntegrityLevel(own) == SECURITY_MANDATORY_HIGH_RID;
    CloseHandle(own);
  }
  if (!proceed) return PlainStart(commandLine, startupInfo, info);

  // The first handle was closed after the level check, so the token is fetched again for the start
  // itself.
  shell = GetShellToken();
  HMODULE advapi = LoadLibrarySystem32(u"advapi32.dll");
  FARPROC entry = advapi ? GetProcAddress(advapi, "CreateProcessWithTokenW") : nullptr;
  auto start = entry ? reinterpret_cast<CreateProcessWithTokenWFn>(reinterpret_cast<void (*)()>(entry))
                     : nullptr;
  // Stays FALSE when the token or the entry point is missing. There is no plain start at this
  // point, so LowrunExe keeps the current process running.
  BOOL started = FALSE;
  if (shell && start)
    started = start(shell, 0, nullptr, commandLine, 0, nullptr, nullptr, startupInfo, info);
  if (shell) CloseHandle(shell);
  return started;
}

bool LowrunExe() {
  CXLOG(1, u"LowrunExe");
  if (!IsUserAnAdmin()) return true;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return true;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const BOOL read =
      GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
  CloseHandle(token);
  if (!read || !elevation.TokenIsElevated) return true;
  CString commandLine(GetCommandLineW());
  // The marker prevents an endless chain of relaunches: a copy started plainly is still elevated
  // and would otherwise start another one.
  if (commandLine.Find(u"/lowrun") >= 0) return true;
  commandLine += u" /lowrun";
  STARTUPINFOW startup{};
  // 104 bytes is the size of STARTUPINFOW in a 64-bit build.
  startup.cb = 104;
  PROCESS_INFORMATION info{};
  // A writable copy including the terminator, as CreateProcessW requires.
  std::vector<char16_t> line(commandLine.GetString(),
                             commandLine.GetString() + commandLine.GetLength() + 1);
  if (!CreateProcessUnelevated(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &info))
    return true;
  // Closing the handles does not end the copy; it runs on independently.
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return false;
}
