/*
 * Converts text between UTF-16 and the system's ANSI code page and builds the strict JSON reading
 * on top of it. Both directions first ask Windows for the needed length, then convert into a
 * buffer of exactly that size. The typed JSON readers leave their output untouched on a mismatch,
 * so callers can preload defaults.
 */
#include "AnsiText.h"

#include <string>

CStringA WideToAnsi(const CString& text) {
  if (text.IsEmpty()) return CStringA();
  const int n = WideCharToMultiByte(CP_ACP, 0, text, text.GetLength(), nullptr, 0, "?", nullptr);
  if (n <= 0) return CStringA();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, text.GetLength(), &out[0], n, "?", nullptr);
  return CStringA(out);
}

CString AnsiToWide(const CStringA& text) {
  if (text.IsEmpty()) return CString();
  const int n = MultiByteToWideChar(CP_ACP, 0, text, text.GetLength(), nullptr, 0);
  if (n <= 0) return CString();
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, text.GetLength(), &out[0], n);
  if (!out.empty() && out[0] == 0xFEFF) out.erase(0, 1);
  return CString(out);
}

bool ParseStrictObject(const CString& text, Json::Value& root) {
  const CStringA ansi = WideToAnsi(text);
  Json::CharReaderBuilder builder;
  builder["allowComments"] = false;
  builder["strictRoot"] = true;
  builder["allowDroppedNullPlaceholders"] = false;
  builder["allowNumericKeys"] = false;
  builder["collectComments"] = false;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const char* begin = ansi.GetString();
  root = Json::Value();
  if (!reader->parse(begin, begin + ansi.GetLength(), &root, &errors)) return false;
  return root.isObject();
}

bool JsonInt32(const Json::Value& value, int& out) {
  // isInt alone would also accept a real such as 3.0, so the stored type is tested first.
  if (value.type() != Json::intValue && value.type() != Json::uintValue) return false;
  // An unsigned value such as 3000000000 passes the type test but stops here, before asInt could
  // go out of range.
  if (!value.isInt()) return false;
  out = value.asInt();
  return true;
}

bool JsonString(const Json::Value& value, CString& out) {
  if (!value.isString()) return false;
  out = AnsiToWide(CStringA(value.asString()));
  return true;
}
