#include "Base64.h"

#include <cstdint>

extern "C" {
#include <libavutil/base64.h>
}

namespace {

bool IsSextet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::vector<unsigned char> Base64Decode(const std::string& text) {
  // The shape of the text is checked here; libavutil decodes the characters.
  std::string sextets;
  sextets.reserve(text.size());
  size_t pads = 0;
  for (char c : text) {
    if (IsBlank(c)) continue;
    if (c == '=') {
      ++pads;
      continue;
    }
    // Nothing but padding and blanks may follow the padding.
    if (!IsSextet(c) || pads > 0) return {};
    sextets.push_back(c);
  }
  // A lone sextet cannot hold a byte; padding must complete the last group.
  if (sextets.size() % 4 == 1 || pads > 2 || (pads > 0 && (sextets.size() + pads) % 4 != 0))
    return {};
  constexpr size_t kChunk = 1u << 20;  // characters (whole groups) handed over at once
  std::vector<unsigned char> out;
  out.reserve(sextets.size() / 4 * 3 + 2);
  for (size_t at = 0; at < sextets.size(); at += kChunk) {
    const std::string piece = sextets.substr(at, kChunk);
    const size_t room = static_cast<size_t>(AV_BASE64_DECODE_SIZE(piece.size()));
    const size_t base = out.size();
    out.resize(base + room);
    const int n = av_base64_decode(out.data() + base, piece.c_str(), static_cast<int>(room));
    out.resize(base + static_cast<size_t>(n > 0 ? n : 0));
  }
  return out;
}
