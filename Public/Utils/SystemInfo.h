// Facts about the machine: the operating system's name and word size, and
// the per-user application-data folder.
#pragma once

#include <string>

#include "win32/cstring.h"

// GetOSName: true once the system's name and 64-bit flag are known (read
// once from uname and os-release, then kept); false when they cannot be read.
bool GetOSName();
// GetOSNameText: the kept name, such as "Debian GNU/Linux 12"; empty before GetOSName.
CString GetOSNameText();
// GetOSIs64Bit: the kept 64-bit flag (1 for a 64-bit system, else 0).
int GetOSIs64Bit();
// GetAppDataFolder: the roaming application-data folder joined with
// "Lumetra" (not created); empty when that folder is unknown.
CString GetAppDataFolder();

namespace sysinfo {
// OsNameFromRelease: NAME and VERSION_ID of an os-release text joined by a
// blank; the system name stands in for a missing NAME.
CString OsNameFromRelease(const std::string& osRelease, const std::string& systemName);
// Is64BitMachine: 1 for a 64-bit machine name, 0 for a 32-bit one, else previous.
int Is64BitMachine(const std::string& machine, int previous);
}  // namespace sysinfo
