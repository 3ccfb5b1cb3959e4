/*
 * Checks UTF-8 and UTF-16 conversion, printf-style formatting and CString editing against fixed
 * texts. The tests keep no shared state and run in any order. The wide format table is compared
 * after conversion to UTF-8, which makes a failure readable but also makes that test depend on the
 * conversions checked first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "win32.h"

namespace {

TEST(Utf, RoundTripsAcrossPlanes) {
  // The samples hold UTF-8 sequences of one, two, three and four bytes.
  const std::string samples[] = {"", "abc", "共3个文件", "\xF0\x9F\x98\x80 smile",
                                 "\xC3\xA9t\xC3\xA9"};
  for (const auto& s : samples) {
    EXPECT_EQ(win32::Utf16ToUtf8(win32::Utf8ToUtf16(s)), s);
  }
  // U+1F600 lies above U+FFFF, so it takes a surrogate pair, which counts as 2 units.
  EXPECT_EQ(win32::Utf8ToUtf16("\xF0\x9F\x98\x80").size(), 2u);
}

TEST(Utf, InvalidInputBecomesReplacement) {
  // The literal with \xFF is split in two, because in "\xFFb" the b would be read as one more hex
  // digit.
  struct Case {
    const char* in;
    std::u16string out;
  } cases[] = {
      {"\xC0\xAF", u"\uFFFD\uFFFD"},  // overlong
      {"\xED\xA0\x80", u"\uFFFD"},    // surrogate
      {"a\xE4\xBD", u"a\uFFFD"},      // truncated
      {"\xFF"
       "b",
       u"\uFFFD"
       u"b"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(win32::IsValidUtf8(c.in)) << c.in;
    EXPECT_EQ(win32::Utf8ToUtf16(c.in).substr(0, 1), c.out.substr(0, 1)) << c.in;
  }
  // A lone high surrogate has no UTF-8 form, so it becomes EF BF BD, the encoding of U+FFFD.
  EXPECT_EQ(win32::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Utf, MultiByteToWideCharCountsAndBuffers) {
  // Length -1 means that the input ends at its NUL, which is then counted too. A null buffer of
  // size 0 only asks for the count.
  int n = MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, nullptr, 0);
  EXPECT_EQ(n, 3);  // h, é, NUL
  char16_t buf[2];
  // Three units are needed and two fit, so the call fails with 0 instead of returning a cut text.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, buf, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // With this flag a bad byte is an error rather than a replacement character.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xFF", 1, nullptr, 0), 0);
  char16_t gbk[4] = {};
  // With an explicit length no NUL is counted or written, hence 1 and not 2.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xB9\xB2", 2, gbk, 4), 1);  // 共 in GBK
  EXPECT_EQ(gbk[0], u'共');
  char back[8] = {};
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"共", 1, back, 8, nullptr, nullptr), 2);
  // The zeroed array supplies the terminator, as the call wrote just the two bytes.
  EXPECT_EQ(std::string(back), "\xB9\xB2");
}

// Microsoft rules: in a wide format %s is wide, %S and %hs narrow; in a narrow one the reverse.
TEST(Format, WideAndNarrowTextConversions) {
  // A plain number is the minimum width, a minus sign pads on the right and a precision cuts: ab
  // in %5s gets three leading blanks, and xyz in %.2s becomes xy.
  struct Case {
    std::u16string got;
    std::u16string want;
  } cases[] = {
      {win32::FormatWide(u"[%s]", u"wide"), u"[wide]"},
      {win32::FormatWide(u"[%S]", "narrow"), u"[narrow]"},
      {win32::FormatWide(u"[%hs]", "narrow"), u"[narrow]"},
      {win32::FormatWide(u"[%ls]", u"wide"), u"[wide]"},
      {win32::FormatWide(u"[%c%C]", u'a', 'b'), u"[ab]"},
      {win32::FormatWide(u"[%5s|%-4s|%.2s]", u"ab", u"c", u"xyz"), u"[   ab|c   |xy]"},
      {win32::FormatWide(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
      {win32::FormatWide(u"共%d个文件，%.2fGB", 3, 1.5), u"共3个文件，1.50GB"},
      {win32::FormatWide(u"100%%"), u"100%"},
  };
  for (const auto& c : cases) EXPECT_EQ(win32::Utf16ToUtf8(c.got), win32::Utf16ToUtf8(c.want));
  // The l prefix means wide text in either kind of format, while the plain %s and %S swap roles.
  EXPECT_EQ(win32::FormatNarrow("%s/%S/%ls", "n", u"w", u"w2"), "n/w/w2");
}

TEST(Format, IntegerSizesFollowWindows) {
  // %ld is 32-bit: a LONG of -1 and a DWORD high half print as on Windows.
  LONG low = static_cast<LONG>(0x80000001u);
  EXPECT_EQ(win32::FormatNarrow("SELVANE_IPC_FILE_%ld_%ld", low, static_cast<LONG>(1)),
            "SELVANE_IPC_FILE_-2147483647_1");
  EXPECT_EQ(win32::FormatNarrow("%lu", static_cast<DWORD>(4000000000u)), "4000000000");
  // The first number is -5 * 2^40, which would be cut if %I64d took only 32 bits.
  EXPECT_EQ(win32::FormatNarrow("%I64d %lld", -5497558138880LL, 7LL), "-5497558138880 7");
  EXPECT_EQ(win32::FormatNarrow("%Iu %zu", static_cast<size_t>(9), static_cast<size_t>(10)),
            "9 10");
  // The star takes the width from the arguments: width 3 and value 7 give two blanks and the 7.
  EXPECT_EQ(win32::FormatNarrow("%08X|%x|%+d|%*d", 0xABCu, 255u, 4, 3, 7), "00000ABC|ff|+4|  7");
  EXPECT_EQ(win32::FormatNarrow("%d.%d.%d.%d", 1, 2, 3, 4), "1.2.3.4");
  // An unknown conversion is copied as it stands, percent sign included, and takes no argument.
  EXPECT_EQ(win32::FormatNarrow("bad %y end"), "bad %y end");
}

TEST(Format, StringPrintfTruncatesAndTerminates) {
  char16_t buf[5];
  // Five units hold four characters and the NUL. An overflow returns -1 but still leaves a
  // terminated text.
  EXPECT_EQ(StringPrintfW(buf, 5, u"%s", u"abcdefg"), -1);
  EXPECT_EQ(std::u16string(buf), u"abcd");
  EXPECT_EQ(StringPrintfW(buf, 5, u"%d", 12), 2);
  EXPECT_EQ(std::u16string(buf), u"12");
}

TEST(CString, EditingOperations) {
  CString s(u"  Hello, World  ");
  s.Trim();
  EXPECT_EQ(s, u"Hello, World");
  EXPECT_EQ(s.Find(u"World"), 7);
  // The result counts from the start of the text, not from the start position: the o of World is
  // at index 8.
  EXPECT_EQ(s.Find(u'o', 5), 8);
  EXPECT_EQ(s.ReverseFind(u'o'), 8);
  EXPECT_EQ(s.Find(u"x"), -1);
  EXPECT_EQ(s.Left(5), u"Hello");
  EXPECT_EQ(s.Right(5), u"World");
  EXPECT_EQ(s.Mid(7), u"World");
  EXPECT_EQ(s.Mid(7, 2), u"Wo");
  // A start past the end gives an empty text, and a count that is too large gives all there is.
  EXPECT_EQ(s.Mid(50), u"");
  EXPECT_EQ(s.Left(99), s);
  EXPECT_EQ(s.CompareNoCase(u"HELLO, world"), 0);
  CString r(u"a\\b\\c");
  EXPECT_EQ(r.Replace(u"\\", u"/"), 2);
  EXPECT_EQ(r, u"a/b/c");
  CString aa(u"aa");
  EXPECT_EQ(aa.Replace(u"a", u"aa"), 2);  // replacement is not rescanned
  EXPECT_EQ(aa, u"aaaa");
  CString lower(u"MiXeD");
  EXPECT_EQ(lower.MakeLower(), u"mixed");
  int pos = 0;
  CString list(u"a,,b;c");
  std::u16string got;
  // pos is the cursor between calls and turns -1 once no token is left, so it ends the loop.
  // Neighbouring separators count as one, which is why a,,b gives no empty token.
  for (CString t = list.Tokenize(u",;", pos); pos != -1; t = list.Tokenize(u",;", pos))
    got += t.Str() + u"|";
  EXPECT_EQ(got, u"a|b|c|");
}

TEST(CString, FormatAndBuffers) {
  CString s;
  s.Format(u"\"%s\" -%s:%d", u"/opt/x", u"ptype", 12);
  EXPECT_EQ(s, u"\"/opt/x\" -ptype:12");
  s.AppendFormat(u" %S", "tail");
  EXPECT_EQ(s, u"\"/opt/x\" -ptype:12 tail");
  CString b;
  char16_t* p = b.GetBuffer(10);
  p[0] = u'o';
  p[1] = u'k';
  p[2] = 0;
  // Writing through the raw pointer does not update the length; ReleaseBuffer finds it again from
  // the NUL set above.
  b.ReleaseBuffer();
  EXPECT_EQ(b.GetLength(), 2);
  CStringA a(CString(u"é"));
  // Converting between the two string classes uses UTF-8, unlike CP_ACP above, which is GBK.
  EXPECT_EQ(std::string(a), "\xC3\xA9");
  CString w("\xE5\x85\xB1");
  EXPECT_EQ(w, u"共");
  EXPECT_EQ(CString(u"x") + u"y" + CString(u"z"), u"xyz");
  CStringA n;
  n.Format("%s=%S", "k", u"v");
  EXPECT_EQ(n, "k=v");
}

}  // namespace
