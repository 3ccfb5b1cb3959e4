#include "utils/base64.h"

#include <cstdint>
#include <stdexcept>

extern "C" {
#include <libavutil/base64.h>
}

namespace {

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

// The character of the standard alphabet for one of either alphabet.
char standardChar(char c) { return c == '-' ? '+' : c == '_' ? '/' : c; }

// Appends what libavutil decodes of `run` (characters of the standard
// alphabet, its last group possibly short) to `out`, and empties `run`.
void flushRun(std::string& run, std::string& out) {
  if (run.empty()) return;
  const size_t at = out.size();
  const size_t room = static_cast<size_t>(AV_BASE64_DECODE_SIZE(run.size()));
  out.resize(at + room);
  const int n =
      av_base64_decode(reinterpret_cast<uint8_t*>(&out[at]), run.c_str(), static_cast<int>(room));
  out.resize(at + static_cast<size_t>(n > 0 ? n : 0));
  run.clear();
}

// Decodes without line-break removal; throws on invalid input. Each group of
// four is checked as far as it is read; a padding character in the third
// place ends the group there, and decoding goes on with the next group.
std::string decodeOrThrow(std::string_view text) {
  constexpr size_t kRunLimit = 1u << 20;  // characters handed to libavutil at once
  std::string out, run;
  out.reserve(text.size() / 4 * 3);
  const size_t n = text.size();
  for (size_t i = 0; i < n; i += 4) {
    if (i + 1 >= n) throw std::out_of_range(kInvalid);
    base64CharValue(text[i]);
    base64CharValue(text[i + 1]);
    run.push_back(standardChar(text[i]));
    run.push_back(standardChar(text[i + 1]));
    bool whole = false;
    if (i + 2 < n && !isPadding(text[i + 2])) {
      base64CharValue(text[i + 2]);
      run.push_back(standardChar(text[i + 2]));
      if (i + 3 < n && !isPadding(text[i + 3])) {
        base64CharValue(text[i + 3]);
        run.push_back(standardChar(text[i + 3]));
        whole = true;
      }
    }
    if (!whole || run.size() >= kRunLimit) flushRun(run, out);
  }
  flushRun(run, out);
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
  // libavutil takes an int length: whole groups of three bytes at a time.
  constexpr size_t kChunk = 3u << 20;
  std::string out;
  out.reserve((length + 2) / 3 * 4);
  std::string piece;
  for (size_t at = 0; at < length; at += kChunk) {
    const size_t take = length - at < kChunk ? length - at : kChunk;
    piece.resize(AV_BASE64_SIZE(take));
    av_base64_encode(&piece[0], static_cast<int>(piece.size()), bytes + at, static_cast<int>(take));
    out.append(piece.c_str());
  }
  if (url) {
    for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c == '=' ? '.' : c;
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
