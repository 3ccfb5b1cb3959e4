/*
 * Checks the base64 encoder and decoder against fixed pairs, malformed texts and round trips. The
 * encoder has a standard and a URL form, chosen by a flag, while the decoder takes both alphabets
 * without being told which. The decoder's overloads treat bad input differently: the string form
 * returns the text, whereas the view form throws unless line break removal is requested. Removal
 * happens before decoding, so a text that then fails comes back without its newlines.
 */
#include "utils/base64.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(Base64, Rfc4648Vectors) {
  // The lengths 0 to 6 cover every remainder of a division by 3: one byte over gives two
  // characters and two pads, two bytes over give three and one.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& v : vectors) {
    EXPECT_EQ(base64Encode(v.first), v.second) << v.first;
    EXPECT_EQ(base64Decode(v.second), v.first) << v.second;
  }
}

TEST(Base64, UrlAlphabetPadsWithFullStop) {
  EXPECT_EQ(base64Encode("A"), "QQ==");
  EXPECT_EQ(base64Encode("A", true), "QQ..");
  // In groups of six bits these bytes are 62, 63, 62, 63, the two values for which the alphabets
  // differ.
  const unsigned char bytes[] = {0xFB, 0xFF, 0xBF};
  EXPECT_EQ(base64Encode(bytes, 3), "+/+/");
  EXPECT_EQ(base64Encode(bytes, 3, true), "-_-_");
  EXPECT_EQ(base64Decode(std::string("-_-_")),
            std::string(reinterpret_cast<const char*>(bytes), 3));
  // Mixed alphabets decode alike.
  EXPECT_EQ(base64Decode(std::string("+_-/")),
            std::string(reinterpret_cast<const char*>(bytes), 3));
}

TEST(Base64, DecodeAcceptsUnpaddedAndBothPaddings) {
  // Padding at the third place ends the group, so the fourth character may be anything, even "!".
  for (const char* text : {"QQ", "QQ==", "QQ..", "QQ=.", "QQ=!"}) {
    EXPECT_EQ(base64Decode(std::string(text)), "A") << text;
  }
  EXPECT_EQ(base64Decode(std::string("QUI")), "AB");
  // Padding closes only its own group, and decoding goes on with the next one.
  EXPECT_EQ(base64Decode(std::string("QQ==QQ==")), "AA");
}

TEST(Base64, InvalidInputComesBackUnchanged) {
  // The failures include a pad in the first or second place, a blank, and a single character left
  // over, whose six bits can't fill a byte.
  for (const char* text : {"Q", "QQ Q", "Q Q=", "=QQQ", "Q=QQ", "QUJD!", "QUJDR"}) {
    EXPECT_EQ(base64Decode(std::string(text)), text) << text;
  }
}

TEST(Base64, LineBreakRemoval) {
  EXPECT_EQ(base64Decode(std::string("Zm9v\nYmFy\n"), true), "foobar");
  // "\r" is not removed: the decoding fails and returns the input without "\n".
  EXPECT_EQ(base64Decode(std::string("Zm9v\r\nYmFy\r\n"), true), "Zm9v\rYmFy\r");
  // Without removal a "\n" is an invalid character.
  EXPECT_EQ(base64Decode(std::string("Zm9v\nYmFy")), "Zm9v\nYmFy");
}

TEST(Base64, ViewFormThrowsWithoutRemoval) {
  using namespace std::string_view_literals;
  // The sv suffix selects the string_view overload.
  EXPECT_EQ(base64Decode("Zm9v"sv), "foo");
  try {
    base64Decode("Zm!v"sv);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Input is not valid base64-encoded data.");
  }
  // The last group has one character and the text ends before its second, which raises a different
  // exception from the one for an invalid character.
  EXPECT_THROW(base64Decode("Zm9vY"sv), std::out_of_range);
  EXPECT_EQ(base64Decode("Zm!v\n"sv, true), "Zm!v");
}

// Both alphabets share one set of values, and padding has none.
TEST(Base64, CharValues) {
  EXPECT_EQ(base64CharValue('A'), 0);
  EXPECT_EQ(base64CharValue('z'), 51);
  EXPECT_EQ(base64CharValue('9'), 61);
  EXPECT_EQ(base64CharValue('+'), 62);
  EXPECT_EQ(base64CharValue('-'), 62);
  EXPECT_EQ(base64CharValue('/'), 63);
  EXPECT_EQ(base64CharValue('_'), 63);
  EXPECT_THROW(base64CharValue('='), std::invalid_argument);
}

TEST(Base64, PemAndMimeLineBreaks) {
  const std::string in48(48, 'x');  // 64 encoded characters
  EXPECT_EQ(base64EncodePem(in48).find('\n'), std::string::npos);
  const std::string in49(49, 'x');  // 68 encoded characters
  const std::string pem = base64EncodePem(in49);
  // A break stands only between lines, never after the last: 68 characters plus one newline make
  // 69, while exactly 64 characters need none.
  ASSERT_EQ(pem.size(), 69u);
  EXPECT_EQ(pem[64], '\n');
  const std::string in57(57, 'x');  // 76 encoded characters
  EXPECT_EQ(base64EncodeMime(in57).find('\n'), std::string::npos);
  const std::string mime = base64EncodeMime(std::string(58, 'x'));
  EXPECT_EQ(mime.find('\n'), 76u);
  EXPECT_EQ(base64Decode(mime, true), std::string(58, 'x'));
}

}  // namespace

namespace {

TEST(Base64, UnusedLowBitsOfTheLastCharacterAreIgnored) {
  // R is 17, binary 010001. Two characters carry 12 bits for one byte, so the low four are dropped
  // and the result equals that of "QQ==".
  EXPECT_EQ(base64Decode(std::string("QR==")), "A");
  EXPECT_EQ(base64Decode(std::string("QUJ=")), "AB");
  // A character that is not read is not checked either.
  EXPECT_EQ(base64Decode(std::string("QQ=\x01")), "A");
  // The explicit length keeps the zero byte in the text. In third place it is read and is no
  // padding, so the input comes back unchanged.
  EXPECT_EQ(base64Decode(std::string("QQ\0=", 4)), std::string("QQ\0=", 4));
}

TEST(Base64, EveryByteAndLongTextsRoundTrip) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (bool url : {false, true}) {
    EXPECT_EQ(base64Decode(base64Encode(all, url)), all) << url;
  }
  // Longer than what the codec hands over at once.
  std::string big((3u << 20) + 4, '\0');
  // The factor is odd, so the low byte runs through all 256 values before it repeats, and a
  // misplaced block would not go unnoticed easily.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + 7);
  const std::string encoded = base64Encode(big, true);
  // The size is rounded up to whole groups: 3145732 bytes give 1048578 groups and 4194312
  // characters. One byte is left over at the end, hence the two full stops.
  EXPECT_EQ(encoded.size(), (big.size() + 2) / 3 * 4);
  EXPECT_EQ(encoded.substr(encoded.size() - 2), "..");
  EXPECT_EQ(base64Decode(encoded), big);
}

}  // namespace
