/*
 * Converts text between UTF-16, UTF-8 and the system code page. Two helpers ask the system for the
 * size, convert into a string of that size and return empty text on failure; the public functions
 * other than UnicodeToUtf8 go through them. UnicodeToUtf8 encodes by hand, in one pass that
 * measures and one that writes, which keeps unpaired surrogates.
 */
#include "TextConvert.h"

#include <string>

#include "win32/text.h"

namespace {

// The system conversion of a whole text; empty when it fails.
CString WideFrom(UINT codePage, const char* text, int length) {
  // The system call reports length 0 as an error, so empty text is answered first.
  if (length == 0) return CString();
  const int units = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
  if (units <= 0) return CString();
  std::u16string out(static_cast<size_t>(units), u'\0');
  // A count other than the measured one is a failure, so no partly filled string is returned.
  if (MultiByteToWideChar(codePage, 0, text, length, &out[0], units) != units) return CString();
  return CString(out);
}

CStringA Utf8From(const char16_t* text, int length) {
  if (length == 0) return CStringA();
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return CStringA();
  std::string out(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], bytes, nullptr, nullptr) != bytes)
    return CStringA();
  return CStringA(out);
}

int NarrowLength(const char* text) {
  return static_cast<int>(std::char_traits<char>::length(text));
}

}  // namespace

CString Utf8ToUnicode(const char* text) {
  if (text == nullptr) return CString();
  return WideFrom(CP_UTF8, text, NarrowLength(text));
}

CStringA UnicodeToUtf8(const char16_t* text) {
  if (text == nullptr) return CStringA();
  const size_t length = win32::WideLength(text);
  // First pass: the encoded size, so the string is allocated once.
  size_t size = 0;
  for (size_t i = 0; i < length; ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      size += 1;
    } else if (c < 0x800) {
      size += 2;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      // A pair takes two units but makes one four-byte code, so its low half is skipped.
      size += 4;
      ++i;
    } else {
      // Three bytes also cover a surrogate without its partner.
      size += 3;
    }
  }
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < length; ++i) {
    const uint32_t c = text[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, written as F0 9F 98 80.
      const uint32_t cp = 0x10000 + (c - 0xD800) * 0x400 + (text[i + 1] - 0xDC00);
      ++i;
      out += static_cast<char>(0xF0 | ((cp >> 18) & 7));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // U+20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return CStringA(out);
}

CStringA AnsiToUtf8(const char* text) {
  if (text == nullptr) return CStringA();
  // The system calls convert to and from UTF-16 only, so the text passes through it.
  const CString wide = WideFrom(CP_ACP, text, NarrowLength(text));
  return Utf8From(wide.GetString(), wide.GetLength());
}

// Goes by the stored length, so it does not stop at the first NUL as UnicodeToUtf8 does.
CStringA CStringToUtf8(const CString& text) { return Utf8From(text.GetString(), text.GetLength()); }

CString Utf8ToCString(const CStringA& text) {
  return WideFrom(CP_UTF8, text.GetString(), text.GetLength());
}
