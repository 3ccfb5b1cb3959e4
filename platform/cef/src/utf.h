// Text conversions used across the library.
#pragma once

#include <string>

#include "win32/text.h"

namespace cefimpl {

// Converts text between UTF-8, UTF-16 and UTF-32: the UTF-8 pair hands over to win32, while the
// UTF-32 pair works through the string here.
inline std::u16string Utf8ToUtf16(const std::string& s) { return win32::Utf8ToUtf16(s); }
inline std::string Utf16ToUtf8(const std::u16string& s) { return win32::Utf16ToUtf8(s); }

// Utf16ToUtf32 / Utf32ToUtf16: for the platform's wide text; unpaired
// surrogates and values outside Unicode become U+FFFD.
inline std::u32string Utf16ToUtf32(const std::u16string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra ++i skips the low
      // half.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    out.push_back(c);
  }
  return out;
}

inline std::u16string Utf32ToUtf16(const std::u32string& s) {
  std::u16string out;
  for (char32_t c : s) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c >= 0x10000) {
      // The 20 bits left are split into 10 and 10: 0x1F600 becomes 0xF600, then D83D and DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

}  // namespace cefimpl
