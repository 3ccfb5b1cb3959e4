// Modules over dlopen, and the one place where Windows file names become ours.
#pragma once

#include <string>

#include "win32/base.h"

namespace win32 {
// MapProgramName: "X.exe" is the program "X" in the same folder; '\' becomes '/'.
std::u16string MapProgramName(const std::u16string& name);
// MapLibraryName: "Y.dll" is the library "libY.so" in the same folder; '\' becomes '/'.
std::u16string MapLibraryName(const std::u16string& name);
// ModuleFolder: the folder of this program (no trailing '/').
std::u16string ModuleFolder();
}  // namespace win32

// LoadLibraryW: maps the name (MapLibraryName); a bare name is looked for in
// this program's folder first, then by the system's rules. Null with
// ERROR_MOD_NOT_FOUND when it cannot be loaded.
HMODULE LoadLibraryW(LPCWSTR name);
HMODULE LoadLibraryExW(LPCWSTR name, HANDLE reserved, DWORD flags);
// GetProcAddress: the exported symbol, or null with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
// GetModuleHandleW: null name gives this program; otherwise a loaded library by name.
HMODULE GetModuleHandleW(LPCWSTR name);
// GetModuleFileNameW: the full path of the program (null module) or a loaded
// library; returns units written without the NUL, `size` when cut (then
// ERROR_INSUFFICIENT_BUFFER).
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
