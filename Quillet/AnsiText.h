// Text in the system's ANSI code page, as every JSON text of the host is read
// and written, and the strict JSON reading the host uses.
#pragma once

#include <json/json.h>

#include "win32.h"

// WideToAnsi: the text in the ANSI code page; characters outside it are replaced.
CStringA WideToAnsi(const CString& text);
// AnsiToWide: the bytes read in the ANSI code page, a leading U+FEFF removed.
CString AnsiToWide(const CStringA& text);
// ParseStrictObject: the text (converted to the ANSI code page) parsed as JSON
// without comments, root an object or an array; true only for an object root.
bool ParseStrictObject(const CString& text, Json::Value& root);
// JsonInt32: true with the value when it is an integer of the signed 32-bit kind
// (not a real number, not beyond 2147483647).
bool JsonInt32(const Json::Value& value, int& out);
// JsonString: true with the text (from the ANSI code page) when the value is a string.
bool JsonString(const Json::Value& value, CString& out);
