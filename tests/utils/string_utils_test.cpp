/*
 * Pins down text handling across UTF-8, GBK, the configurable ANSI code page and UTF-16, plus a
 * few ASCII helpers. Detection works on raw bytes and yields a number, while the conversions
 * replace what they cannot map, except the strict one, which fails instead. The ANSI conversions
 * depend on the TYX_ANSI_CODEPAGE environment variable, so the tests clear or set it before
 * relying on a code page.
 */
#include "utils/string_utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// "中文" in UTF-8 and in GBK.
const std::string kChineseUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";
// Must stay the same two characters as the UTF-8 constant: D6 D0 is the first, CE C4 the second.
const std::string kChineseGbk = "\xD6\xD0\xCE\xC4";

// expected is 1 for text that passes as UTF-8, 0 for text that passes as GBK alone, and 2 for
// neither.
struct EncodingCase {
  const char* name;
  std::string bytes;
  int expected;
};

// The UTF-8 pass wins when both would accept: E4 B8 AD E6 96 87 also splits into three GBK pairs,
// yet the answer is 1. With a continuation missing, E4 41 is a GBK pair and 'B' is plain ASCII,
// hence 0.
TEST(DetectTextEncoding, ClassifiesByTheTwoPasses) {
  const EncodingCase cases[] = {
      {"empty", "", 1},
      {"ascii", "C:/work/project.json", 1},
      {"chinese utf8", "D:/" + kChineseUtf8 + "/a.json", 1},
      {"chinese gbk", "D:/" + kChineseGbk + "/a.json", 0},
      // Two-byte UTF-8 fails the UTF-8 pass and passes as GBK.
      {"e acute utf8", "caf\xC3\xA9", 0},
      {"cyrillic utf8", "\xD0\x9F\xD1\x80\xD0\xB8", 0},
      {"0x80 then A",
       "\x80"
       "A",
       2},
      {"0xFF lead",
       "\xFF"
       "A",
       2},
      {"gbk trail below 0x40", "\x81\x30", 2},
      {"gbk trail 0xF7", "\x81\xF7", 2},
      {"gbk cut at the end", "ab\xD6", 2},
      {"utf8 cut at the end gbk ok", "\xE4\xB8", 0},
      {"four-byte utf8", "\xF0\x9F\x98\x80", 1},
      {"continuation missing",
       "\xE4"
       "AB",
       0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detectTextEncoding(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.expected)
        << c.name;
  }
}

TEST(DetectTextEncoding, NonPositiveLengthIsUtf8AndNothingIsRead) {
  EXPECT_EQ(detectTextEncoding("\x80", 0), 1);
  EXPECT_EQ(detectTextEncoding("\x80", -5), 1);
  // The length bounds the read: the 0x80 after it is ignored.
  EXPECT_EQ(detectTextEncoding("ab\x80", 2), 1);
}

TEST(DetectTextEncoding, PassesAloneAndLeadingOnes) {
  EXPECT_TRUE(isUtf8Text(kChineseUtf8.data(), 6));
  EXPECT_FALSE(isUtf8Text(kChineseGbk.data(), 4));
  EXPECT_TRUE(isGbkText(kChineseGbk.data(), 4));
  EXPECT_FALSE(isGbkText("\x80", 1));
  // Counts one bits from the top until the first zero: 0xE4 is 11100100 and gives 3, while 0x7F
  // starts with a zero and gives 0.
  const int expected[][2] = {{0x00, 0}, {0x7F, 0}, {0x80, 1}, {0xC3, 2}, {0xE4, 3},
                             {0xF0, 4}, {0xF8, 5}, {0xFC, 6}, {0xFE, 7}, {0xFF, 8}};
  for (const auto& e : expected) {
    EXPECT_EQ(countLeadingOnes(static_cast<unsigned char>(e[0])), e[1]) << e[0];
  }
}

TEST(AnsiConversion, GbkRoundTrip) {
  // A value inherited from the environment would replace the default, which is CP936.
  unsetenv("TYX_ANSI_CODEPAGE");
  EXPECT_EQ(ansiCodePage(), "CP936");
  EXPECT_EQ(ansiToUtf8(kChineseGbk.c_str()), kChineseUtf8);
  EXPECT_EQ(utf8ToAnsi(kChineseUtf8), kChineseGbk);
  EXPECT_EQ(ansiToUtf8(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(ansiToUtf8("plain"), "plain");
}

TEST(AnsiConversion, LengthFormKeepsEmbeddedZeros) {
  const char bytes[] = {'a', '\0', '\xD6', '\xD0'};
  // The explicit length 2 keeps the zero byte in the expected string, which would otherwise end
  // after "a".
  EXPECT_EQ(ansiToUtf8(bytes, 4), std::string("a\0", 2) + "\xE4\xB8\xAD");
}

TEST(AnsiConversion, MissingCharactersBecomeDefaultCharacter) {
  unsetenv("TYX_ANSI_CODEPAGE");
  // U+0E01 (Thai) is not in GBK; a lone 0xC3 is malformed UTF-8.
  EXPECT_EQ(utf8ToAnsi("a\xE0\xB8\x81"
                       "b"),
            "a?b");
  EXPECT_EQ(utf8ToAnsi("x\xC3"), "x?");
  // A GBK lead byte without its trail byte.
  EXPECT_EQ(ansiToUtf8("ab\xD6"), "ab?");
}

TEST(AnsiConversion, CodePageSetting) {
  setenv("TYX_ANSI_CODEPAGE", "ISO-8859-1", 1);
  EXPECT_EQ(ansiToUtf8("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(utf8ToAnsi("caf\xC3\xA9"), "caf\xE9");
  // The variable belongs to the whole process, so leaving it set would make later conversions use
  // Latin-1.
  unsetenv("TYX_ANSI_CODEPAGE");
}

TEST(WideConversion, Utf16AndReplacement) {
  EXPECT_EQ(utf8ToWide(kChineseUtf8), u"\u4E2D\u6587");
  // A character above U+FFFF takes two UTF-16 units, here D83D DE00.
  EXPECT_EQ(utf8ToWide(std::string("\xF0\x9F\x98\x80")), u"\U0001F600");
  EXPECT_EQ(utf8ToWide(std::string("a\xFF"
                                   "b")),
            u"a\uFFFDb");
  // A cut sequence is one replacement character.
  EXPECT_EQ(utf8ToWide(std::string("a\xE4\xB8")), u"a\uFFFD");
  EXPECT_EQ(utf8ToWide(std::string()), u"");
  EXPECT_EQ(utf8ToWide(static_cast<const char*>(nullptr)), u"");
}

TEST(WideConversion, StrictRejectsWhatTheSystemConversionRejects) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
  };
  // The rejected sequences do decode arithmetically: E0 80 AF to U+002F, ED A0 80 to U+D800 and F4
  // 90 80 80 to 0x110000. They fail because UTF-8 forbids overlong forms, surrogates and values
  // above U+10FFFF.
  const Case cases[] = {
      {"ascii", "/tmp/a.json", true},
      {"chinese", kChineseUtf8, true},
      {"empty", "", true},
      {"stray continuation", "\x80", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three", "\xE0\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above 10FFFF", "\xF4\x90\x80\x80", false},
      {"cut", "\xE4\xB8", false},
      {"gbk bytes", kChineseGbk, false},
  };
  for (const auto& c : cases) {
    // Starting with "x" shows that a rejected input clears the output instead of leaving it
    // untouched.
    std::u16string out = u"x";
    EXPECT_EQ(utf8ToWideStrict(c.bytes, out), c.ok) << c.name;
    EXPECT_EQ(isValidUtf8(c.bytes), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_TRUE(out.empty()) << c.name;
    }
  }
}

TEST(StringHelpers, FileExtension) {
  EXPECT_EQ(fileExtension("http://host/v/clip.webm"), "webm");
  EXPECT_EQ(fileExtension("noext"), "");
  // The text after the last dot is returned even when a separator follows that dot.
  EXPECT_EQ(fileExtension("a.b\\file"), "b\\file");
  EXPECT_EQ(fileExtension("trailing."), "");
}

TEST(StringHelpers, LowerCaseOnlyAsciiLetters) {
  EXPECT_EQ(toLowerCopy("MiXeD.MP4"), "mixed.mp4");
  // C3 89 is a capital E with acute; its bytes stay as they are while the ASCII A is lowered.
  EXPECT_EQ(toLowerCopy("\xC3\x89"
                        "A"),
            "\xC3\x89"
            "a");
}

// The second argument is a set of characters, not a substring: ",;" matches either one. An empty
// set leaves the text alone.
TEST(StringHelpers, ReplaceAll) {
  EXPECT_EQ(replaceAll("Windows 10 Pro", " ", ""), "Windows10Pro");
  EXPECT_EQ(replaceAll("a,b;c", ",;", "_"), "a_b_c");
  // The search resumes after the replacement, which may hold set characters.
  EXPECT_EQ(replaceAll("a b", " ", "  "), "a  b");
  EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
}

}  // namespace
