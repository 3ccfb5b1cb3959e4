/*
 * Wraps jsoncpp so that its exceptions turn into a false result. The two parse functions share
 * ParseRange, and the readers choose a conversion by the value's stored type. Strings go through
 * Strtol32 and Strtoul32, which keep 32-bit results on platforms with a 64-bit long, so a number
 * sent as a string may clamp where the same JSON number is refused.
 */
#include "JsonHelper.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "TextConvert.h"
#include "win32/text.h"

namespace {

// The page protocol fixes the classic reader and the styled writer layout.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
bool ParseRange(const char* begin, const char* end, Json::Value& value) {
  try {
    // The reset comes before parsing, so the previous content is lost even when the text is
    // malformed.
    value = Json::Value();
    Json::Reader reader;
    return reader.parse(begin, end, value, false);
  } catch (const std::exception&) {
    return false;
  }
}

std::string Styled(const Json::Value& value) {
  Json::StyledWriter writer;
  return writer.write(value);
}
#pragma GCC diagnostic pop

// The reading of strtol where long is 32 bits: out-of-range values clamp.
int32_t Strtol32(const char* text) {
  // "12ab" gives 12, "abc" gives 0 and "3000000000" gives 2147483647. strtoll itself saturates
  // beyond 64 bits, so such input still ends at the right limit.
  const long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The reading of strtoul where long is 32 bits: a magnitude too large gives
// the maximum; a minus sign negates modulo 2^32.
uint32_t Strtoul32(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Requiring a digit here rejects "+-5", whose second sign strtoull would otherwise accept.
  if (*p < '0' || *p > '9') return 0;
  // strtoull sets errno on overflow but does not clear it, so an old ERANGE would be misread.
  errno = 0;
  const unsigned long long magnitude = std::strtoull(p, nullptr, 10);
  if (errno == ERANGE || magnitude > UINT32_MAX) return UINT32_MAX;
  const uint32_t m = static_cast<uint32_t>(magnitude);
  // "-1" gives 4294967295.
  return negative ? 0u - m : m;
}

// The unsigned 32-bit reading of an integral value; false when out of range.
bool UInt32Of(const Json::Value& value, uint32_t& out) {
  try {
    // asUInt throws for negative or too large values before out is assigned.
    out = value.asUInt();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Integral in the classic sense: signed, unsigned or boolean, never a real.
bool IsIntegral(const Json::Value& value) {
  const Json::ValueType t = value.type();
  return t == Json::intValue || t == Json::uintValue || t == Json::booleanValue;
}

bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  // True when both texts ended together, so "true" does not equal "truex".
  return *a == *b;
}

}  // namespace

namespace JsonHelper {

bool ParseString(const std::string& text, Json::Value& value) {
  if (text.empty()) return false;
  return ParseRange(text.data(), text.data() + text.size(), value);
}

bool ParseBuffer(const char* bytes, size_t count, Json::Value& value) {
  if (bytes == nullptr || count == 0) return false;
  return ParseRange(bytes, bytes + count, value);
}

bool ToStyledString(const Json::Value& value, CStringA& out) {
  out = CStringA(Styled(value));
  return true;
}

bool SetUInt64String(uint64_t number, Json::Value& value) {
  value = Json::Value(std::to_string(number));
  return true;
}

bool GetString(const Json::Value& value, CString& out) {
  if (value.type() == Json::stringValue) {
    out = Utf8ToUnicode(value.asCString());
    return true;
  }
  if (IsIntegral(value)) {
    uint32_t n = 0;
    // true reads as "1" and 7 as "7", while -1 fails.
    if (!UInt32Of(value, n)) return false;
    out = CString(win32::FormatWide(u"%lu", static_cast<unsigned long>(n)));
    return true;
  }
  if (value.type() == Json::realValue) {
    // 1.5 becomes "1.500000".
    out = CString(win32::FormatWide(u"%f", value.asDouble()));
    return true;
  }
  return false;
}

bool GetInt(const Json::Value& value, int32_t& out) {
  if (IsIntegral(value)) {
    try {
      // 3000000000 throws and is refused here; as a string it would clamp below.
      out = value.asInt();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  if (value.type() == Json::stringValue) {
    // A string always succeeds, so text without a number gives 0.
    out = Strtol32(value.asCString());
    return true;
  }
  return false;
}

bool GetInt64(const Json::Value& value, uint32_t& out) {
  // The integer -1 fails here, but the string "-1" gives 4294967295.
  if (IsIntegral(value)) return UInt32Of(value, out);
  if (value.type() == Json::stringValue) {
    out = Strtoul32(value.asCString());
    return true;
  }
  return false;
}

bool GetBool(const Json::Value& value, bool& out) {
  if (value.type() == Json::booleanValue) {
    out = value.asBool();
    return true;
  }
  if (IsIntegral(value)) {
    // Compared at 64 bits in the value's own signedness, so a number beyond 32 bits cannot throw.
    out = value.type() == Json::uintValue ? value.asUInt64() != 0 : value.asInt64() != 0;
    return true;
  }
  if (value.type() == Json::stringValue) {
    const char* text = value.asCString();
    // Any text with a non-zero leading number is true, such as "5x".
    if (EqualsNoCase(text, "true") || Strtol32(text) != 0) {
      out = true;
      return true;
    }
    // Zero must be spelled exactly "0": "00" or "abc" falls through to the failure below.
    if (*text == '\0' || EqualsNoCase(text, "false") || std::strcmp(text, "0") == 0) {
      out = false;
      return true;
    }
    return false;
  }
  // Success with out unchanged lets a value the caller set beforehand act as the default.
  return true;
}

}  // namespace JsonHelper
