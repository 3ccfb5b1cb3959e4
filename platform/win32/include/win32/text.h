// Wide text (UTF-16 in char16_t), conversions, and the Microsoft printf rules.
#pragma once

#include <cstdarg>
#include <string>

#include "win32/base.h"

namespace win32 {

// Utf8ToUtf16: converts UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);
// Utf16ToUtf8: converts UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);
// IsValidUtf8: true when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(const std::string& text);
// WideLength: number of UTF-16 units before the terminating NUL (0 for null).
size_t WideLength(const char16_t* text);

// FormatWide: printf with the Microsoft wide rules: in a wide format %s and %c
// take wide arguments, %S/%hs/%hc narrow (UTF-8) ones, %ls/%lc wide ones.
std::u16string FormatWideV(const char16_t* format, va_list args);
std::u16string FormatWide(const char16_t* format, ...);
// FormatNarrow: printf on narrow text: %s narrow, %S/%ls wide, %hs narrow.
std::string FormatNarrowV(const char* format, va_list args);
std::string FormatNarrow(const char* format, ...);

}  // namespace win32

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_UTF8 65001u
#define CP_GBK 936u
#define MB_ERR_INVALID_CHARS 0x8u

// MultiByteToWideChar: CP_UTF8 or CP_ACP (GBK here) to UTF-16. With cchWide 0
// returns the units needed; otherwise the units written, 0 on failure
// (ERROR_INSUFFICIENT_BUFFER, ERROR_NO_UNICODE_TRANSLATION as ERROR_INVALID_DATA).
// cbMulti -1 means NUL-terminated and counts the NUL.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multi, int cbMulti, LPWSTR wide,
                        int cchWide);
// WideCharToMultiByte: UTF-16 to CP_UTF8 or CP_ACP; same counting rules.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int cchWide, LPSTR multi,
                        int cbMulti, LPCSTR defaultChar, BOOL* usedDefault);

// lstrlenW: length in UTF-16 units (0 for null).
int lstrlenW(LPCWSTR text);
// lstrcmpiW: case-insensitive comparison (ASCII letters folded).
int lstrcmpiW(LPCWSTR a, LPCWSTR b);
// swprintf_s-like: formats into a buffer of cch units, always terminated when
// cch > 0; returns units written, or -1 when the text was cut.
int StringPrintfW(LPWSTR buffer, size_t cch, LPCWSTR format, ...);
int StringVPrintfW(LPWSTR buffer, size_t cch, LPCWSTR format, va_list args);
