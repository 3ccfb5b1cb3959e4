/*
 * Checks the conversions between UTF-16, UTF-8 and the system code page by comparing whole
 * results. Hex spells out the bytes, so that even sequences that are not valid UTF-8 can be
 * written in the tables. Null and empty input must give empty text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextConvert.h"

namespace {

std::string Hex(const CStringA& s) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s.Str()) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

TEST(TextConvertTest, UnicodeToUtf8EncodesEveryUnit) {
  struct Case {
    std::u16string in;
    const char* hex;
  };
  // A surrogate pair becomes one character: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
  // four bytes. A surrogate without its partner is encoded by itself in three bytes and not
  // replaced, although strict UTF-8 forbids that.
  const std::vector<Case> cases = {
      {u"A", "41"},
      {u"\u00E9", "C3 A9"},
      {u"\u07FF", "DF BF"},
      {u"\u4E2D", "E4 B8 AD"},
      {std::u16string{0xD83D, 0xDE00}, "F0 9F 98 80"},
      {std::u16string{0xD83D}, "ED A0 BD"},           // lone high surrogate
      {std::u16string{0xDE00, u'x'}, "ED B8 80 78"},  // lone low surrogate
      {std::u16string{0xD83D, u'x'}, "ED A0 BD 78"},  // high surrogate without partner
      {std::u16string{u'a', 0, u'b'}, "61"},          // ends at the first NUL
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(UnicodeToUtf8(c.in.c_str())), c.hex);
  }
  EXPECT_TRUE(UnicodeToUtf8(nullptr).IsEmpty());
}

TEST(TextConvertTest, Utf8ToUnicodeReplacesInvalidBytes) {
  // The literal is split because a hex escape takes every hex digit that follows, so an "a" right
  // after \xAD would become part of it.
  EXPECT_EQ(Utf8ToUnicode("\xE4\xB8\xAD"
                          "a")
                .Str(),
            std::u16string(u"\u4E2Da"));
  EXPECT_EQ(Utf8ToUnicode("a\xFF"
                          "b")
                .Str(),
            std::u16string(u"a\uFFFDb"));
  // A lead byte with nothing after it gives one replacement character.
  EXPECT_EQ(Utf8ToUnicode("\xC3").Str(), std::u16string(u"\uFFFD"));
  EXPECT_TRUE(Utf8ToUnicode(nullptr).IsEmpty());
  EXPECT_TRUE(Utf8ToUnicode("").IsEmpty());
}

TEST(TextConvertTest, SystemConversionsRoundTrip) {
  const CString wide(u"caf\u00E9 \u4E2D\U0001F600");
  // The last character lies above U+FFFF, so a surrogate pair has to survive both directions.
  EXPECT_EQ(Utf8ToCString(CStringToUtf8(wide)).Str(), wide.Str());
  EXPECT_EQ(Hex(CStringToUtf8(CString(u"\u00E9"))), "C3 A9");
  EXPECT_TRUE(CStringToUtf8(CString()).IsEmpty());
  EXPECT_TRUE(Utf8ToCString(CStringA()).IsEmpty());
}

TEST(TextConvertTest, AnsiToUtf8ReadsTheSystemCodePage) {
  // The system code page is GBK: D6 D0 is U+4E2D.
  EXPECT_EQ(Hex(AnsiToUtf8("\xD6\xD0"
                           "a")),
            "E4 B8 AD 61");
  // ASCII bytes mean the same in GBK and in UTF-8, so they pass through unchanged.
  EXPECT_EQ(AnsiToUtf8("plain").Str(), "plain");
  EXPECT_TRUE(AnsiToUtf8(nullptr).IsEmpty());
  // A lead byte without its trail byte is not GBK: nothing comes back.
  EXPECT_TRUE(AnsiToUtf8("\xD6").IsEmpty());
}

}  // namespace
