// What the token module shares with the process and window modules of the
// layer: the shell's stand-in window and process, and process starting.
#pragma once

#include <string>
#include <vector>

#include "win32/process.h"
#include "window_directory.h"

namespace win32 {
namespace detail {

// ShellWindowHandle: the handle of the shell's desktop window while a
// desktop user is named, else 0.
uint32_t ShellWindowHandle();
// ShellWindowRecord: true (with its record) when h is that window.
bool ShellWindowRecord(uint32_t h, WindowRecord& out);
// ShellProcessId: the id of the shell's stand-in process (never a real pid).
DWORD ShellProcessId();
// OpenShellProcess: a handle on it; null (ERROR_INVALID_PARAMETER) while no
// desktop user is named.
HANDLE OpenShellProcess(BOOL inherit);

// ResolveCommand: the program path and argument vector CreateProcessW runs
// for the application name and command line; false (last error set) for none.
bool ResolveCommand(LPCWSTR applicationName, LPCWSTR commandLine, std::string& path,
                    std::vector<std::string>& argv);
// AdoptChildProcess: process and thread handles on a child just started; false on failure.
bool AdoptChildProcess(int pid, LPPROCESS_INFORMATION pi);

}  // namespace detail
}  // namespace win32
