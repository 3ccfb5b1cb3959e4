/*
 * Decodes, checks and encodes Unicode text. The functions that read UTF-8 all step through it with
 * decodeUtf8, which uses at least one byte per call, so their loops always advance. They differ in
 * what they do with an ill-formed part: replace it, or stop and report failure.
 */
#include "utils/utf_codec.h"

namespace utf {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

size_t decodeUtf8(std::string_view text, size_t i, char32_t& cp, bool& valid) {
  const auto b = static_cast<unsigned char>(text[i]);
  valid = false;
  if (b < 0x80) {
    cp = b;
    valid = true;
    return 1;
  }
  size_t need;
  // These bounds apply to the first continuation byte only. They are narrowed after E0 and F0 to
  // refuse overlong forms, after ED to refuse surrogates, and after F4 to stay within U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  size_t used = 1;
  for (size_t k = 0; k < need; ++k) {
    if (i + used >= text.size()) return used;
    const auto c = static_cast<unsigned char>(text[i + used]);
    // The offending byte is not counted, so it starts the next decode: E4 BD 41 gives one
    // ill-formed part of 2 bytes, then the letter A.
    if (c < lo || c > hi) return used;
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (c & 0x3F);
    ++used;
  }
  valid = true;
  return used;
}

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    // U+1F600 leaves 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give the pair D83D
    // DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u16string toUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input: each decoded part yields one unit, or two from four bytes.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    bool valid = false;
    i += decodeUtf8(text, i, cp, valid);
    appendUtf16(out, valid ? cp : kReplacement);
  }
  return out;
}

bool toUtf16Strict(std::string_view text, std::u16string& out) {
  out.clear();
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    bool valid = false;
    i += decodeUtf8(text, i, cp, valid);
    if (!valid) {
      // Drops the units already appended from the well-formed start.
      out.clear();
      return false;
    }
    appendUtf16(out, cp);
  }
  return true;
}

std::string toUtf8(std::u16string_view text) {
  std::string out;
  // One unit needs at most 3 bytes; a surrogate pair needs 4 for its two units.
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // A high surrogate counts as a pair only with a low one right after it; otherwise the next
    // unit is left for its own round.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    appendUtf8(out, cp);
  }
  return out;
}

std::string sanitised(std::string_view text) {
  std::string out;
  // Only a starting size, since a single bad byte grows to the three bytes of U+FFFD.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    bool valid = false;
    const size_t used = decodeUtf8(text, i, cp, valid);
    if (valid)
      out.append(text.substr(i, used));
    else
      appendUtf8(out, kReplacement);
    i += used;
  }
  return out;
}

bool isValid(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    bool valid = false;
    i += decodeUtf8(text, i, cp, valid);
    if (!valid) return false;
  }
  return true;
}

}  // namespace utf
