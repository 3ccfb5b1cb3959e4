/*
 * Converts bytes to Base64 or hex text and back in two layers. The inner helpers work on growing
 * strings and vectors and know nothing of caller buffers; the two public functions check
 * arguments, run the whole conversion and only then compare the result with the caller's size. A
 * sizing call with a null buffer therefore does the full work, and malformed input is already
 * reported there. The low 16 bits of the flags choose the format, while the line-end flags matter
 * only for encoding. No state is kept between calls.
 */
#include "CryptString.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr DWORD kFormatMask = 0x0000FFFFu;
// Must stay a multiple of 4: Encode adds four characters per group and tests the line length for
// equality, so a value such as 62 would never match.
constexpr DWORD kLineChars = 64;

int Sextet(WCHAR c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

int Nibble(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// CRYPT_STRING_NOCRLF is tested first, so it wins when both line-end flags are set.
std::u16string LineEnd(DWORD flags) {
  if (flags & CRYPT_STRING_NOCRLF) return u"";
  if (flags & CRYPT_STRING_NOCR) return u"\n";
  return u"\r\n";
}

bool Encode(const BYTE* in, DWORD length, DWORD flags, std::u16string& out) {
  const std::u16string eol = LineEnd(flags);
  switch (flags & kFormatMask) {
    case CRYPT_STRING_BASE64: {
      std::u16string line;
      for (DWORD i = 0; i < length; i += 3) {
        // The last group may hold one or two bytes; missing ones count as zero bits and become
        // "=". A lone 0x41 gives v = 0x410000, indices 16 and 16, hence "QQ==".
        const DWORD n = std::min<DWORD>(3, length - i);
        const uint32_t v = (uint32_t(in[i]) << 16) | (n > 1 ? uint32_t(in[i + 1]) << 8 : 0) |
                           (n > 2 ? uint32_t(in[i + 2]) : 0);
        line += static_cast<char16_t>(kAlphabet[(v >> 18) & 63]);
        line += static_cast<char16_t>(kAlphabet[(v >> 12) & 63]);
        line += n > 1 ? static_cast<char16_t>(kAlphabet[(v >> 6) & 63]) : u'=';
        line += n > 2 ? static_cast<char16_t>(kAlphabet[v & 63]) : u'=';
        if (line.size() == kLineChars) {
          out += line + eol;
          line.clear();
        }
      }
      // Full lines were flushed in the loop, so 48 bytes give exactly one line of 64 characters,
      // and empty input gives no line end at all.
      if (!line.empty()) out += line + eol;
      return true;
    }
    case CRYPT_STRING_HEXRAW: {
      static const char kHex[] = "0123456789abcdef";
      for (DWORD i = 0; i < length; ++i) {
        out += static_cast<char16_t>(kHex[in[i] >> 4]);
        out += static_cast<char16_t>(kHex[in[i] & 15]);
      }
      // Hex is never wrapped, and unlike Base64 it gets its line end even for empty input.
      out += eol;
      return true;
    }
    default:
      return false;
  }
}

bool Decode(const std::u16string& text, DWORD flags, std::vector<BYTE>& out) {
  // Blanks go before the length checks, so wrapped text decodes and the remainder tests count only
  // digits and padding.
  std::u16string s;
  for (char16_t c : text)
    if (!IsBlank(c)) s += c;
  switch (flags & kFormatMask) {
    case CRYPT_STRING_BASE64: {
      if (s.size() % 4 != 0) return false;
      for (size_t i = 0; i < s.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
          const char16_t c = s[i + k];
          // Padding is accepted only as the third or fourth character of the final group, where it
          // stands for zero bits.
          if (c == u'=' && i + 4 == s.size() && k >= 2) {
            v[k] = 0;
            ++pad;
            continue;
          }
          if (pad) return false;  // a character after padding
          v[k] = Sextet(c);
          if (v[k] < 0) return false;
        }
        const uint32_t bits = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) |
                              (uint32_t(v[2]) << 6) | uint32_t(v[3]);
        out.push_back(static_cast<BYTE>(bits >> 16));
        // Each padding character drops one byte: "QQ==" has pad 2 and yields only 0x41.
        if (pad < 2) out.push_back(static_cast<BYTE>(bits >> 8));
        if (pad < 1) out.push_back(static_cast<BYTE>(bits));
      }
      return true;
    }
    case CRYPT_STRING_HEXRAW: {
      if (s.size() % 2 != 0) return false;
      for (size_t i = 0; i < s.size(); i += 2) {
        const int hi = Nibble(s[i]), lo = Nibble(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<BYTE>(hi << 4 | lo));
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

BOOL CryptBinaryToStringW(const BYTE* binary, DWORD length, DWORD flags, LPWSTR text,
                          DWORD* size) {
  if (!size || (!binary && length)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string out;
  if (!Encode(binary, length, flags, out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD need = static_cast<DWORD>(out.size()) + 1;
  if (!text) {
    *size = need;
    return TRUE;
  }
  if (*size < need) {
    *size = need;
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  // The copy adds no terminator, so it is written separately; need already counted its unit.
  out.copy(text, out.size());
  text[out.size()] = 0;
  *size = need - 1;
  return TRUE;
}

BOOL CryptStringToBinaryW(LPCWSTR text, DWORD length, DWORD flags, BYTE* binary, DWORD* size,
                          DWORD* skip, DWORD* usedFlags) {
  if (!text || !size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Tested ahead of Decode, whose false would otherwise report an unknown format as
  // ERROR_INVALID_DATA.
  if ((flags & kFormatMask) != CRYPT_STRING_BASE64 && (flags & kFormatMask) != CRYPT_STRING_HEXRAW) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string s = length ? std::u16string(text, length) : std::u16string(text);
  std::vector<BYTE> out;
  if (!Decode(s, flags, out)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // Filled before the size checks, so both are set for a sizing call and for ERROR_MORE_DATA too.
  if (skip) *skip = 0;
  if (usedFlags) *usedFlags = flags & kFormatMask;
  if (!binary) {
    *size = static_cast<DWORD>(out.size());
    return TRUE;
  }
  if (*size < out.size()) {
    *size = static_cast<DWORD>(out.size());
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  std::copy(out.begin(), out.end(), binary);
  *size = static_cast<DWORD>(out.size());
  return TRUE;
}
