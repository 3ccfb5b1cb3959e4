// Readers and writers through which page commands take their parameters out
// of JSON values and write their answers. Stateless.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "win32/cstring.h"

namespace JsonHelper {

// ParseString: parses the UTF-8 text into value (reset to null first); false
// for an empty text or a parse error.
bool ParseString(const std::string& text, Json::Value& value);
// ParseBuffer: the same over exactly count bytes; false without touching the
// value when the bytes are missing or count is 0.
bool ParseBuffer(const char* bytes, size_t count, Json::Value& value);
// ToStyledString: the value in the styled layout (three-space indent, final newline); true.
bool ToStyledString(const Json::Value& value, CStringA& out);
// SetUInt64String: sets value to the number as a decimal string; true.
bool SetUInt64String(uint64_t number, Json::Value& value);

// The readers leave out untouched and return false when the value cannot be
// read as asked; integral means signed, unsigned or boolean.
// GetString: a string, an integral value as unsigned 32-bit decimal, a real as "%f".
bool GetString(const Json::Value& value, CString& out);
// GetInt: an integral value in 32-bit range, or the number at a string's start.
bool GetInt(const Json::Value& value, int32_t& out);
// GetInt64: an unsigned 32-bit reading of an integral value or a string.
bool GetInt64(const Json::Value& value, uint32_t& out);
// GetBool: booleans, integral values, "true"/"false" and numeric strings;
// reals, null, arrays and objects succeed and leave out untouched.
bool GetBool(const Json::Value& value, bool& out);

}  // namespace JsonHelper
