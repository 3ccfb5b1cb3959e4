/*
 * Reads members of a JSON object with a fallback, so that callers need no type checks of their
 * own. Each typed reader looks its key up through findMember and then decides which JSON types it
 * accepts. Numbers that do not fit are reported by exception, while missing or unsuitable members
 * quietly give the default. Real numbers pass through formatFixed8, which fixes their precision at
 * eight decimals.
 */
#include "tyxProjectjson/json_value.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

const Json::Value* findMember(const Json::Value& object, const char* key) {
  if (!object.isObject()) return nullptr;
  // A member whose value is JSON null is found too, as a non-null pointer; the typed readers then
  // fall through to their default.
  return object.find(key, key + std::char_traits<char>::length(key));
}

int32_t jsonInt(const Json::Value& object, const char* key, int32_t def) {
  const Json::Value* v = findMember(object, key);
  if (v == nullptr) return def;
  if (v->isBool()) return v->asBool() ? 1 : 0;
  if (v->isNumeric()) return v->asInt();
  if (v->isString()) {
    const std::string text = v->asString();
    if (text.empty()) return def;
    // The engine's native long is 32 bits: strtol saturates there.
    const long long n = std::strtoll(text.c_str(), nullptr, 10);
    // A text without leading digits has already become 0 here, not `def`: "12px" gives 12, "px"
    // gives 0.
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(n);
  }
  return def;
}

bool jsonBool(const Json::Value& object, const char* key, bool def) {
  const Json::Value* v = findMember(object, key);
  if (v == nullptr || !v->isBool()) return def;
  return v->asBool();
}

std::string jsonString(const Json::Value& object, const char* key, const std::string& def) {
  const Json::Value* v = findMember(object, key);
  if (v == nullptr || !v->isString()) return def;
  return v->asString();
}

double jsonDouble(const Json::Value& object, const char* key, double def) {
  const Json::Value* v = findMember(object, key);
  if (v == nullptr) return def;
  double result = def;
  if (v->isInt()) {
    result = v->asInt();
  } else if (v->isNumeric()) {
    result = std::strtod(formatFixed8(v->asDouble()).c_str(), nullptr);
  } else if (v->isString()) {
    result = std::atof(v->asString().c_str());
  } else {
    return def;
  }
  // Drops the sign of a zero: -0.000000001 is written as "-0.00000000", which strtod reads back as
  // -0.
  return result == 0 ? 0.0 : result;
}

std::string formatFixed8(double value) {
  // The first call only measures. The count leaves out the terminator, so 1.5 gives 10 for
  // "1.50000000", the buffer takes 11, and the last byte is cut off afterwards.
  const int n = std::snprintf(nullptr, 0, "%.8f", value);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(&out[0], out.size(), "%.8f", value);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string& replaceSubstring(std::string& text, const std::string& pattern,
                              const std::string& replacement) {
  // An empty pattern matches at every position, so the loops below would never end.
  if (pattern.empty()) return text;
  if (replacement.find(pattern) != std::string::npos) {
    // Repeating would never end; one pass is all that can be done.
    size_t from = 0;
    for (size_t pos; (pos = text.find(pattern, from)) != std::string::npos;) {
      text.replace(pos, pattern.size(), replacement);
      from = pos + replacement.size();
    }
    return text;
  }
  // A new occurrence can only begin inside the replacement or just before it, so
  // the search resumes there instead of at the start: same result, linear time.
  const size_t back = pattern.size() - 1;
  size_t from = 0;
  for (size_t pos; (pos = text.find(pattern, from)) != std::string::npos;) {
    text.replace(pos, pattern.size(), replacement);
    // With "ab" replaced by nothing in "aabb", the match at 1 leaves "ab"; stepping back by 1
    // finds the new match at 0.
    from = pos > back ? pos - back : 0;
  }
  return text;
}

bool parseJsonText(const std::string& text, Json::Value& root, std::string& errors) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  errors.clear();
  try {
    const bool ok = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    return ok && errors.empty();
  } catch (const std::exception& e) {
    // The reader throws instead of reporting for some inputs (nesting past its limit).
    errors = e.what();
    return false;
  }
}

// Callers must widen to 64 bits before they add or multiply, or the result has wrapped before this
// check sees it.
int32_t checkedInt32(int64_t value, const char* what) {
  if (value < INT32_MIN || value > INT32_MAX) {
    throw std::out_of_range(std::string(what) + " out of the int32 range");
  }
  return static_cast<int32_t>(value);
}
