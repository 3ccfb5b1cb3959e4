#include "Base64.h"

#include <cstdint>

namespace {

int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::vector<unsigned char> Base64Decode(const std::string& text) {
  std::vector<unsigned char> out;
  uint32_t bits = 0;
  int pending = 0;  // sextets in `bits`
  size_t sextets = 0, pads = 0;
  for (char c : text) {
    if (IsBlank(c)) continue;
    if (c == '=') {
      ++pads;
      continue;
    }
    const int v = SextetOf(c);
    // Nothing but padding and blanks may follow the padding.
    if (v < 0 || pads > 0) return {};
    bits = (bits << 6) | static_cast<uint32_t>(v);
    ++sextets;
    if (++pending == 4) {
      out.push_back(static_cast<unsigned char>(bits >> 16));
      out.push_back(static_cast<unsigned char>(bits >> 8));
      out.push_back(static_cast<unsigned char>(bits));
      bits = 0;
      pending = 0;
    }
  }
  // A lone sextet cannot hold a byte; padding must complete the last group.
  if (pending == 1 || pads > 2 || (pads > 0 && (sextets + pads) % 4 != 0)) return {};
  if (pending == 2) {
    out.push_back(static_cast<unsigned char>(bits >> 4));
  } else if (pending == 3) {
    out.push_back(static_cast<unsigned char>(bits >> 10));
    out.push_back(static_cast<unsigned char>(bits >> 2));
  }
  return out;
}
