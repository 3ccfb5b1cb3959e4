// UTF-8 and UTF-16, the one codec of the tree: the engine's text helpers and
// the desktop's platform layer both convert through it. Ill-formed input is
// replaced by U+FFFD, one per maximal ill-formed part, as Unicode recommends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utf {

// Decodes the UTF-8 sequence at text[i]: returns the bytes it spans (at least
// one) and sets `cp`; `valid` is false for an ill-formed sequence, which then
// spans its maximal valid prefix. Overlong forms, encoded surrogates and
// values above U+10FFFF are ill-formed. Call with i < text.size().
size_t decodeUtf8(std::string_view text, size_t i, char32_t& cp, bool& valid);

// Appends the code point (at most U+10FFFF) as UTF-8 / UTF-16.
void appendUtf8(std::string& out, char32_t cp);
void appendUtf16(std::u16string& out, char32_t cp);

// UTF-8 to UTF-16; ill-formed parts become U+FFFD.
std::u16string toUtf16(std::string_view text);
// UTF-8 to UTF-16; false (and `out` emptied) when the text is ill-formed.
bool toUtf16Strict(std::string_view text, std::u16string& out);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);
// Well-formed UTF-8 of the text, ill-formed parts replaced by U+FFFD.
std::string sanitised(std::string_view text);
// True when the text is well-formed UTF-8.
bool isValid(std::string_view text);

}  // namespace utf
