// Base64 decoding of the texts that pages send.
#pragma once

#include <string>
#include <vector>

// Base64Decode: the bytes of the standard-alphabet text (white space between
// characters is skipped, "=" padding optional); empty when the text is empty
// or not Base64.
std::vector<unsigned char> Base64Decode(const std::string& text);
