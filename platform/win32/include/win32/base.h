// Basic Win32 types, constants and the per-thread last error.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint64_t DWORD64;
typedef uint64_t ULONGLONG;
typedef int64_t LONGLONG;
// 32 bits even where the native long has 64, so HRESULT codes with the top bit set come out
// negative.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
// This type and the other _PTR types are as wide as a pointer, so a WPARAM or LPARAM can carry an
// address that a DWORD would cut off on 64-bit systems.
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t ULONG_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef LONG HRESULT;
typedef WORD ATOM;
typedef char CHAR;
// Two bytes per unit, unlike the usual four-byte wchar_t on Linux, so L"..." literals do not fit
// here; use _T or TEXT.
typedef char16_t WCHAR;
typedef WCHAR TCHAR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef LPWSTR LPTSTR;
typedef LPCWSTR LPCTSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* PVOID;
typedef DWORD* LPDWORD;
typedef BYTE* LPBYTE;
typedef LONG* PLONG;

typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
typedef HANDLE* PHANDLE;
// The handle structs are only declared here, which makes each kind its own pointer type: passing
// an HKEY for an HWND fails to compile, while a plain HANDLE accepts either.
struct HWND__;
typedef HWND__* HWND;
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
struct HICON__;
typedef HICON__* HICON;
typedef HICON HCURSOR;
struct HBRUSH__;
typedef HBRUSH__* HBRUSH;
struct HMENU__;
typedef HMENU__* HMENU;
typedef int (*FARPROC)();

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define CONST const
#define WINAPI
#define CALLBACK
#define APIENTRY

// Wide literals: _T("x") and TEXT("x") are UTF-16 (char16_t) literals.
#define _W32_CAT(a, b) a##b
// The step through _W32_CAT lets x be a macro: with NAME defined as "a", _T(NAME) gives u"a",
// where pasting directly would give uNAME.
#define _T(x) _W32_CAT(u, x)
#define TEXT(x) _W32_CAT(u, x)

#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu
// All bits set, not null, so a null test does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
// Low half first: MAKELONG(0x5678, 0x1234) is 0x12345678. Narrowing to WORD keeps a negative low
// part out of the high half: MAKELONG(-1, 0) is 0xFFFF.
#define MAKELONG(a, b)                                            \
  (static_cast<LONG>((static_cast<DWORD>(static_cast<WORD>(a))) | \
                     (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))

#define S_OK static_cast<HRESULT>(0)
// Counts as success under SUCCEEDED; compare with S_OK to tell the two apart.
#define S_FALSE static_cast<HRESULT>(1)
#define E_FAIL static_cast<HRESULT>(0x80004005)
// The low 16 bits hold a Win32 code: 0x57 is 87, ERROR_INVALID_PARAMETER.
#define E_INVALIDARG static_cast<HRESULT>(0x80070057)
#define E_OUTOFMEMORY static_cast<HRESULT>(0x8007000E)
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// Error codes (GetLastError / registry results).
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
// These codes are positive, so SUCCEEDED would accept them as they are; HRESULT_FROM_WIN32 in
// com.h turns 2 into 0x80070002, which FAILED recognises.
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_BAD_FORMAT 11L
#define ERROR_INVALID_DATA 13L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BROKEN_PIPE 109L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_NO_DATA 232L
#define ERROR_MORE_DATA 234L
#define WAIT_TIMEOUT_ERROR 258L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_ABANDONED_WAIT_0 735L
#define ERROR_KEY_DELETED 1018L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_INVALID_THREAD_ID 1444L
#define ERROR_TIMEOUT 1460L
#define ERROR_MESSAGE_SYNC_ONLY 1159L
#define ERROR_NOT_ENOUGH_QUOTA 1816L

// GetLastError: the calling thread's last error code.
DWORD GetLastError();
// SetLastError: sets the calling thread's last error code.
void SetLastError(DWORD code);
