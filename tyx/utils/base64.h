// Base64 (RFC 4648) with the standard and the URL alphabet. The URL alphabet
// pads with '.'; decoding accepts both alphabets, also mixed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Encodes `length` bytes; no line breaks. `url` picks "-_" and '.' padding.
std::string base64Encode(const unsigned char* bytes, size_t length, bool url = false);

// Encodes the bytes of a text.
std::string base64Encode(const std::string& text, bool url = false);
std::string base64Encode(std::string_view text, bool url = false);
std::string base64Encode(const char* text, bool url = false);

// Standard-alphabet encoding with a "\n" after every 64 (PEM) or 76 (MIME)
// characters that are followed by more; none at the end.
std::string base64EncodePem(std::string_view text);
std::string base64EncodeMime(std::string_view text);

// The value 0..63 of a character of either alphabet; throws
// std::invalid_argument("Input is not valid base64-encoded data.") otherwise.
int base64CharValue(char c);

// Decodes; never throws. On invalid input returns the text that was being
// decoded: the input, or with `removeLineBreaks` the input without its "\n".
std::string base64Decode(const std::string& text, bool removeLineBreaks = false);
std::string base64Decode(const char* text, bool removeLineBreaks = false);

// Decodes a view. Without line-break removal, invalid input throws
// (std::invalid_argument for a bad character, std::out_of_range for a last
// group of one character); with removal it behaves as the text form.
std::string base64Decode(std::string_view text, bool removeLineBreaks = false);
