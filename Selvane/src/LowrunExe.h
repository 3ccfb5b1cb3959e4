// The unelevated relaunch: an elevated start hands over to a copy of itself
// that runs with the desktop user's ordinary token and carries " /lowrun".
#pragma once

#include "win32.h"
#include "win32/token.h"

// LowrunExe: true when this process goes on; false when it started its copy
// and must end (the start-up then returns 1).
bool LowrunExe();
// CreateProcessUnelevated: the shape of CreateProcessW; only the command
// line, the startup and the process information are used. Starts the copy
// with the shell's token when this process is elevated and the shell is not,
// else plainly; false when nothing was started.
BOOL CreateProcessUnelevated(LPCWSTR applicationName, LPWSTR commandLine,
                             LPSECURITY_ATTRIBUTES processAttributes,
                             LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                             DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                             LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation);
// IsUacActive: false when the policy values switch the prompts off or this
// is the built-in administrator; true otherwise (and when unreadable).
bool IsUacActive();
// IsVistaOrLater: the system's major version is 6 or more.
bool IsVistaOrLater();
// GetShellToken: a primary token copied from the shell's process; null on any failure.
HANDLE GetShellToken();
// GetTokenIntegrityLevel: the token's integrity level; 0x2000 for a null
// token or an unreadable level.
DWORD GetTokenIntegrityLevel(HANDLE token);
// EnablePrivilege: enables the named privilege in this process's token;
// true when the token opened and the name is known.
bool EnablePrivilege(LPCWSTR name);
