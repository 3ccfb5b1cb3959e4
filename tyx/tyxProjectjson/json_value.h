// Members of a JSON object read with a default, the way every project reader takes them.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

// The member named `key`, or null when `object` is no object or lacks it.
const Json::Value* findMember(const Json::Value& object, const char* key);

// Integer member: numbers cut toward zero, booleans 0/1, a non-empty text read by
// strtol (base 10, saturated to int32); otherwise `def`. A number outside the int32
// range throws Json::LogicError, so the caller can skip the element it belongs to.
int32_t jsonInt(const Json::Value& object, const char* key, int32_t def);

// Boolean member: only a JSON boolean counts; otherwise `def`.
bool jsonBool(const Json::Value& object, const char* key, bool def);

// Text member: only a JSON text counts; otherwise `def`.
std::string jsonString(const Json::Value& object, const char* key, const std::string& def);

// Real member: an int32 as is, any other number rounded through "%.8f", a text as
// atof reads it; null, booleans, arrays and objects give `def`. Never -0.
double jsonDouble(const Json::Value& object, const char* key, double def);

// The value written with "%.8f", however long.
std::string formatFixed8(double value);

// Replaces occurrences of `pattern` until none is left (a replacement may form a
// new one); returns `text`, changed in place.
std::string& replaceSubstring(std::string& text, const std::string& pattern,
                              const std::string& replacement);

// Parses `text` with jsoncpp's default reader settings; true only when the reader
// succeeds without an error text. `errors` receives the reader's message. Never throws.
bool parseJsonText(const std::string& text, Json::Value& root, std::string& errors);

// `value` as int32; throws std::out_of_range naming `what` when it does not fit,
// so that a sum or product of project numbers never wraps.
int32_t checkedInt32(int64_t value, const char* what);
