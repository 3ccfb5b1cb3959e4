/*
 * Runs one table of byte strings through the lenient and strict UTF-16 decoders, the validity
 * check and the sanitiser, so that they must agree on what is well-formed. A second test covers
 * the way back, including surrogates without a partner.
 */
#include "utils/utf_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// E4 BD could still begin a character, so the two bytes share one replacement. In E0 80 80 the
// second byte cannot follow E0, so all three are replaced separately.
TEST(UtfCodec, IllFormedPartsBecomeOneReplacementEach) {
  const struct {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"", u""},
      {"a\xC3\xA9", u"a\u00E9"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong lead
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},            // overlong three bytes
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"a\xE4\xBD", u"a\uFFFD"},                          // cut off: one maximal prefix
      {"\xE4\xBD"
       "b",
       u"\uFFFD"
       u"b"},
      {"\xFF"
       "b",
       u"\uFFFD"
       u"b"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf::toUtf16(c.in), c.out) << c.in;
    // Derived from the expected text, so an input that encodes a genuine U+FFFD would be misjudged
    // as ill-formed here.
    const bool wellFormed = c.out.find(u'\uFFFD') == std::u16string::npos;
    EXPECT_EQ(utf::isValid(c.in), wellFormed) << c.in;
    std::u16string strict = u"x";
    EXPECT_EQ(utf::toUtf16Strict(c.in, strict), wellFormed) << c.in;
    EXPECT_EQ(strict, wellFormed ? c.out : u"") << c.in;
    EXPECT_EQ(utf::sanitised(c.in), utf::toUtf8(c.out)) << c.in;
  }
}

TEST(UtfCodec, Utf16ToUtf8PairsSurrogatesAndReplacesLoneOnes) {
  EXPECT_EQ(utf::toUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf::toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(utf::toUtf8(std::u16string{char16_t(0xDC00), u'a'}),
            "\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(utf::toUtf8(u"\u4E2D\u6587"), "\xE4\xB8\xAD\xE6\x96\x87");
}

}  // namespace
