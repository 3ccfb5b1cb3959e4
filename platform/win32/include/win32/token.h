// Access tokens, privileges, starting a process with another token, the
// system version and the shell's registry reader.
//
// A token is a user (uid), a primary group and supplementary groups. An
// elevated token is one of effective uid 0 (high integrity, 0x3000); every
// other is at medium integrity (0x2000). The desktop user is the user named
// by SUDO_UID/SUDO_GID (or PKEXEC_UID) of an elevated process: the shell's
// desktop window ("Progman", "Program Manager") and its process stand for
// that user's session and exist only while such a user is named; opening
// that process's token gives the desktop user's ordinary token.
#pragma once

#include "win32/base.h"
#include "win32/kernel.h"
#include "win32/process.h"
#include "win32/registry.h"

#define TOKEN_ASSIGN_PRIMARY 0x0001u
#define TOKEN_DUPLICATE 0x0002u
#define TOKEN_IMPERSONATE 0x0004u
#define TOKEN_QUERY 0x0008u
#define TOKEN_ADJUST_PRIVILEGES 0x0020u
#define TOKEN_ALL_ACCESS 0x000F01FFu
#define MAXIMUM_ALLOWED 0x02000000u

#define SE_PRIVILEGE_ENABLED 0x00000002u
#define ERROR_NO_TOKEN 1008L
#define ERROR_NOT_ALL_ASSIGNED 1300L
#define ERROR_NO_SUCH_PRIVILEGE 1313L
#define ERROR_PRIVILEGE_NOT_HELD 1314L

#define SECURITY_MANDATORY_MEDIUM_RID 0x00002000u
#define SECURITY_MANDATORY_HIGH_RID 0x00003000u

#define LOGON_WITH_PROFILE 0x00000001u

enum TOKEN_INFORMATION_CLASS { TokenUser = 1, TokenElevation = 20, TokenIntegrityLevel = 25 };
enum SECURITY_IMPERSONATION_LEVEL {
  SecurityAnonymous,
  SecurityIdentification,
  SecurityImpersonation,
  SecurityDelegation
};
enum TOKEN_TYPE { TokenPrimary = 1, TokenImpersonation = 2 };

typedef void* PSID;
typedef unsigned char* PUCHAR;
typedef DWORD* PDWORD;

struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};
// A security identifier: the fixed part; SubAuthority runs on past it.
struct SID {
  BYTE Revision;
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
  DWORD SubAuthority[1];
};

struct SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
};
struct TOKEN_MANDATORY_LABEL {
  SID_AND_ATTRIBUTES Label;
};
struct TOKEN_USER {
  SID_AND_ATTRIBUTES User;
};
struct TOKEN_ELEVATION {
  DWORD TokenIsElevated;
};

struct LUID {
  DWORD LowPart;
  LONG HighPart;
};
typedef LUID* PLUID;
struct LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes;
};
struct TOKEN_PRIVILEGES {
  DWORD PrivilegeCount;
  LUID_AND_ATTRIBUTES Privileges[1];
};
typedef TOKEN_PRIVILEGES* PTOKEN_PRIVILEGES;

// OpenProcessToken: the token of this process (GetCurrentProcess()), of the
// shell's process, or of another process of this user (read from the
// system); close with CloseHandle.
BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token);
// GetTokenInformation: TokenElevation, TokenIntegrityLevel (a label whose SID
// has one sub-authority, the level) and TokenUser (a SID whose last
// sub-authority is the uid). A buffer too small fails with
// ERROR_INSUFFICIENT_BUFFER and the size needed in *returned.
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID info, DWORD size,
                         PDWORD returned);
// DuplicateTokenEx: a new token of the same user and groups.
BOOL DuplicateTokenEx(HANDLE token, DWORD access, LPSECURITY_ATTRIBUTES sa,
                      SECURITY_IMPERSONATION_LEVEL level, TOKEN_TYPE type, PHANDLE duplicate);
// GetSidSubAuthorityCount / GetSidSubAuthority: fields of a SID the caller holds.
PUCHAR GetSidSubAuthorityCount(PSID sid);
PDWORD GetSidSubAuthority(PSID sid, DWORD index);
// LookupPrivilegeValueW: the number of a privilege known by name ("Se...Privilege");
// FALSE with ERROR_NO_SUCH_PRIVILEGE for another name. The system name must be null.
BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, PLUID luid);
// AdjustTokenPrivileges: records the privileges as enabled in the token.
// Only an elevated token holds them: otherwise TRUE with ERROR_NOT_ALL_ASSIGNED.
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES state, DWORD size,
                           PTOKEN_PRIVILEGES previous, PDWORD returned);

// CreateProcessWithTokenW: starts the command line (the rules of
// CreateProcessW, never a shell) as the token's user: supplementary groups,
// group and user are all set in the child and checked before the program
// runs (a child that could regain uid 0 is never started); descriptors of
// this process other than the standard three are not passed on. The
// environment must be null: the child gets this one with HOME, USER, LOGNAME
// (and XDG_RUNTIME_DIR) of the token's user. Taking another user's token
// needs an elevated process: else FALSE with ERROR_PRIVILEGE_NOT_HELD.
BOOL CreateProcessWithTokenW(HANDLE token, DWORD logonFlags, LPCWSTR applicationName,
                             LPWSTR commandLine, DWORD creationFlags, LPVOID environment,
                             LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                             LPPROCESS_INFORMATION processInformation);

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
// GetVersionExW: the version this layer stands for (10.0, build 19045); the
// record is the plain or the extended one, told by its size field.
BOOL GetVersionExW(OSVERSIONINFOW* info);

// SHGetValueW: a value of the key's subkey, as RegQueryValueExW reads it;
// ERROR_SUCCESS or the failure.
DWORD SHGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, LPDWORD type, LPVOID data,
                  LPDWORD size);
