// Conversions between the application's UTF-16 texts and UTF-8 (and the
// system code page). Free functions without state.
#pragma once

#include "win32/cstring.h"

// Utf8ToUnicode: the UTF-8 text as UTF-16; invalid bytes become U+FFFD; empty for null.
CString Utf8ToUnicode(const char* text);
// UnicodeToUtf8: the UTF-16 text up to its first NUL as UTF-8, by our own
// encoder (an unpaired surrogate is encoded as itself); empty for null.
CStringA UnicodeToUtf8(const char16_t* text);
// AnsiToUtf8: text in the system code page as UTF-8; empty for null or when
// the text is not valid in that code page.
CStringA AnsiToUtf8(const char* text);
// CStringToUtf8: the UTF-16 text as UTF-8 through the system conversion.
CStringA CStringToUtf8(const CString& text);
// Utf8ToCString: the UTF-8 text as UTF-16 through the system conversion.
CString Utf8ToCString(const CStringA& text);
