// Files and folders. Paths are wide texts in which '\' and '/' both separate
// folders; they reach the system as UTF-8 with '/'.
#pragma once

#include <string>

#include "win32/base.h"
#include "win32/kernel.h"

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_SHARE_DELETE 0x4u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_READONLY 0x1u
#define FILE_ATTRIBUTE_HIDDEN 0x2u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_ARCHIVE 0x20u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define MOVEFILE_REPLACE_EXISTING 0x1u
#define MOVEFILE_COPY_ALLOWED 0x2u
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x4u
#define MOVEFILE_WRITE_THROUGH 0x8u

namespace win32 {
// PosixPath: the path as the system takes it (UTF-8, '\' made '/').
std::string PosixPath(const std::u16string& path);
}  // namespace win32

// CreateFileW: opens or creates a file (INVALID_HANDLE_VALUE on failure, with
// ERROR_FILE_NOT_FOUND, ERROR_FILE_EXISTS, ERROR_ACCESS_DENIED...). OPEN_ALWAYS
// and CREATE_ALWAYS report ERROR_ALREADY_EXISTS when the file was there.
// Share modes are not enforced. The handle works with ReadFile, WriteFile and CloseHandle.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition,
                      DWORD method);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);

BOOL DeleteFileW(LPCWSTR path);
// MoveFileExW: renames (replacing with MOVEFILE_REPLACE_EXISTING, copying across
// file systems with MOVEFILE_COPY_ALLOWED). MOVEFILE_DELAY_UNTIL_REBOOT is not
// available here: FALSE with ERROR_NOT_SUPPORTED.
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
// CopyFileW: copies the bytes and the permissions; failIfExists keeps an existing target.
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);
// CreateDirectoryW: one folder (its parent must exist); ERROR_ALREADY_EXISTS when present.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES sa);
BOOL RemoveDirectoryW(LPCWSTR path);
// GetFileAttributesW: DIRECTORY, READONLY (no write permission), HIDDEN (a
// name starting with '.'), else NORMAL; INVALID_FILE_ATTRIBUTES when absent.
DWORD GetFileAttributesW(LPCWSTR path);
// SetFileAttributesW: READONLY removes the write permissions, its absence gives the owner's back.
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
BOOL PathFileExistsW(LPCWSTR path);

// FindFirstFileW: entries of the folder matching the last part of the pattern
// (* and ? wildcards, without case), "." and ".." included as on Windows.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE find);

// PathCombineW: joins the folder and the file into dest (MAX_PATH units) and
// resolves "." and ".." parts; a file that starts with a separator stands
// alone. '\' and '/' both separate; the result keeps the kind the inputs use
// ('/' when they mix). Null when both are null or the result does not fit.
LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file);

// Current folder: units written (or needed, with the NUL, when the buffer is too small).
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR path);
// SetDllDirectoryW: one more folder searched by LoadLibraryW after the program's
// folder; null or empty removes it.
BOOL SetDllDirectoryW(LPCWSTR path);

// Environment: GetEnvironmentVariableW returns units written, or the size
// needed with the NUL, or 0 with ERROR_ENVVAR_NOT_FOUND (203).
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
