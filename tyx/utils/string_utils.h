// Text encodings (UTF-8, the ANSI code page, UTF-16) and small string helpers.
// Texts inside the engine are UTF-8 byte strings; these convert at the edges.
#pragma once

#include <cstdint>
#include <string>

// Number of leading one bits of a byte (0 to 8).
int countLeadingOnes(unsigned char byte);

// The UTF-8 pass of detectTextEncoding alone: true when every lead byte has
// at least three leading ones and is followed by its continuation bytes.
bool isUtf8Text(const char* bytes, int32_t length);

// The GBK pass of detectTextEncoding alone: true when every byte pair is a
// plausible GBK double-byte character.
bool isGbkText(const char* bytes, int32_t length);

// Classifies a command-line value: 1 UTF-8 (also for length <= 0), 0 GBK,
// 2 neither. Bytes past `length` are never read.
int detectTextEncoding(const char* bytes, int32_t length);

// Name of the ANSI code page for iconv: the environment setting
// TYX_ANSI_CODEPAGE when present and not empty, else "CP936" (GBK).
std::string ansiCodePage();

// Converts a zero-terminated text from the ANSI code page to UTF-8; bytes the
// code page cannot decode become '?'. Null gives the empty text.
std::string ansiToUtf8(const char* text);

// The same for exactly `length` bytes (embedded zeros are kept).
std::string ansiToUtf8(const char* bytes, int32_t length);

// Converts UTF-8 to the ANSI code page; malformed bytes and characters the
// code page lacks become '?'.
std::string utf8ToAnsi(const std::string& text);

// Converts UTF-8 to UTF-16; malformed bytes become U+FFFD.
std::u16string utf8ToWide(const std::string& text);

// The same for a zero-terminated text; null gives the empty text.
std::u16string utf8ToWide(const char* text);

// Strict conversion: false (and `out` emptied) for malformed or overlong
// sequences, encoded surrogates and values above U+10FFFF.
bool utf8ToWideStrict(const std::string& text, std::u16string& out);

// True when the text is well-formed UTF-8 in the sense of utf8ToWideStrict.
bool isValidUtf8(const std::string& text);

// The text after the last '.', or the empty text when there is none.
std::string fileExtension(const std::string& text);

// A copy with the letters A to Z turned to lower case; other bytes unchanged.
std::string toLowerCopy(const std::string& text);

// Replaces every character of `set` in `text` by `replacement`; the search
// resumes after each inserted replacement.
std::string replaceAll(const std::string& text, const std::string& set,
                       const std::string& replacement);
