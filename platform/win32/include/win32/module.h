// Modules over dlopen, and the one place where Windows file names become ours.
#pragma once

#include <string>

#include "win32/base.h"

namespace win32 {
// MapProgramName: "X.exe" is the program "X" in the same folder, unless a
// path names an executable file "X.exe" itself; '\' becomes '/'.
std::u16string MapProgramName(const std::u16string& name);
// MapLibraryName: "Y.dll" is the library "libY.so" in the same folder; a name
// that begins with "lib" keeps it ("libcef.dll" is "libcef.so");
// "MediaInfo.dll" is the system's "libmediainfo.so.0"; '\' becomes '/'.
std::u16string MapLibraryName(const std::u16string& name);
// ModuleFolder: the folder of this program (no trailing '/').
std::u16string ModuleFolder();
}  // namespace win32

#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200u
#define LOAD_LIBRARY_SEARCH_USER_DIRS 0x00000400u
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800u
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000u
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<WORD>(i))))

// The system libraries "kernel32", "user32", "advapi32", "ntdll", "shell32"
// and "shcore" (".dll" optional, any folder, any case) are built into the
// layer: loading one always succeeds, and GetProcAddress finds the layer's
// own functions by name (shell32 also by the ordinals 75, 165 and 680).
//
// LoadLibraryW: maps the name (MapLibraryName); a bare name is looked for in
// this program's folder, the SetDllDirectoryW folder and the AddDllDirectory
// folders, then by the system's rules. Null with ERROR_MOD_NOT_FOUND when it
// cannot be loaded.
HMODULE LoadLibraryW(LPCWSTR name);
// LoadLibraryExW: LOAD_LIBRARY_SEARCH_SYSTEM32 alone searches only the
// built-in modules and the system's folders; other flags as LoadLibraryW.
HMODULE LoadLibraryExW(LPCWSTR name, HANDLE reserved, DWORD flags);
// GetProcAddress: the exported symbol, or null with ERROR_PROC_NOT_FOUND. An
// ordinal (MAKEINTRESOURCEA) is found only in the built-in modules.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
typedef void* DLL_DIRECTORY_COOKIE;
// AddDllDirectory: one more absolute folder for bare names; a cookie, null
// with ERROR_INVALID_PARAMETER for a relative path.
DLL_DIRECTORY_COOKIE AddDllDirectory(LPCWSTR path);
BOOL RemoveDllDirectory(DLL_DIRECTORY_COOKIE cookie);
// SetDefaultDllDirectories: the search flags LoadLibraryExW uses when given none.
BOOL SetDefaultDllDirectories(DWORD flags);
BOOL FreeLibrary(HMODULE module);
// GetModuleHandleW: null name gives this program; otherwise a loaded library by name.
HMODULE GetModuleHandleW(LPCWSTR name);
// GetModuleFileNameW: the full path of the program (null module) or a loaded
// library; returns units written without the NUL, `size` when cut (then
// ERROR_INSUFFICIENT_BUFFER).
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
