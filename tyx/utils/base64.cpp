#include "utils/base64.h"

#include <stdexcept>

namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr const char* kInvalid = "Input is not valid base64-encoded data.";

bool isPadding(char c) { return c == '=' || c == '.'; }

std::string withoutLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\n') out.push_back(c);
  }
  return out;
}

// Decodes without line-break removal; throws on invalid input.
std::string decodeOrThrow(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  const size_t n = text.size();
  for (size_t i = 0; i < n; i += 4) {
    if (i + 1 >= n) throw std::out_of_range(kInvalid);
    const int w = base64CharValue(text[i]);
    const int x = base64CharValue(text[i + 1]);
    out.push_back(static_cast<char>((w << 2) | (x >> 4)));
    if (i + 2 < n && !isPadding(text[i + 2])) {
      const int y = base64CharValue(text[i + 2]);
      out.push_back(static_cast<char>(((x & 0x0F) << 4) | (y >> 2)));
      if (i + 3 < n && !isPadding(text[i + 3])) {
        const int z = base64CharValue(text[i + 3]);
        out.push_back(static_cast<char>(((y & 0x03) << 6) | z));
      }
    }
  }
  return out;
}

std::string withBreaks(const std::string& encoded, size_t every) {
  std::string out;
  out.reserve(encoded.size() + encoded.size() / every);
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (i > 0 && i % every == 0) out.push_back('\n');
    out.push_back(encoded[i]);
  }
  return out;
}

}  // namespace

std::string base64Encode(const unsigned char* bytes, size_t length, bool url) {
  const char* alphabet = url ? kUrl : kStandard;
  const char pad = url ? '.' : '=';
  std::string out;
  out.reserve((length + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < length; i += 3) {
    const unsigned b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
    out.push_back(alphabet[b0 >> 2]);
    out.push_back(alphabet[((b0 & 0x03) << 4) | (b1 >> 4)]);
    out.push_back(alphabet[((b1 & 0x0F) << 2) | (b2 >> 6)]);
    out.push_back(alphabet[b2 & 0x3F]);
  }
  if (length - i == 2) {
    const unsigned b0 = bytes[i], b1 = bytes[i + 1];
    out.push_back(alphabet[b0 >> 2]);
    out.push_back(alphabet[((b0 & 0x03) << 4) | (b1 >> 4)]);
    out.push_back(alphabet[(b1 & 0x0F) << 2]);
    out.push_back(pad);
  } else if (length - i == 1) {
    const unsigned b0 = bytes[i];
    out.push_back(alphabet[b0 >> 2]);
    out.push_back(alphabet[(b0 & 0x03) << 4]);
    out.push_back(pad);
    out.push_back(pad);
  }
  return out;
}

std::string base64Encode(std::string_view text, bool url) {
  return base64Encode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), url);
}

std::string base64Encode(const std::string& text, bool url) {
  return base64Encode(std::string_view(text), url);
}

std::string base64Encode(const char* text, bool url) {
  return base64Encode(text ? std::string_view(text) : std::string_view(), url);
}

std::string base64EncodePem(std::string_view text) { return withBreaks(base64Encode(text), 64); }

std::string base64EncodeMime(std::string_view text) { return withBreaks(base64Encode(text), 76); }

int base64CharValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  throw std::invalid_argument(kInvalid);
}

std::string base64Decode(const std::string& text, bool removeLineBreaks) {
  if (text.empty()) return std::string();
  if (removeLineBreaks) return base64Decode(withoutLineBreaks(text), false);
  try {
    return decodeOrThrow(text);
  } catch (const std::exception&) {
    return text;
  }
}

std::string base64Decode(const char* text, bool removeLineBreaks) {
  return base64Decode(std::string(text ? text : ""), removeLineBreaks);
}

std::string base64Decode(std::string_view text, bool removeLineBreaks) {
  if (text.empty()) return std::string();
  if (removeLineBreaks) return base64Decode(withoutLineBreaks(text), false);
  return decodeOrThrow(text);
}
