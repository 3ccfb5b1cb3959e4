// Message text: the text form, its parsing and the typed parameters.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "IPCChannel.h"
#include "IPCDataType.h"
#include "IPCEnvelope.h"
#include "ParasHelper.h"

namespace {

// Converts to UTF-8 so that GoogleTest prints readable text when a comparison fails.
std::string U8(const CString& s) { return win32::Utf16ToUtf8(s.Str()); }

std::vector<std::string> Params(const CParasHelper& m) {
  std::vector<std::string> out;
  for (int i = 0; i < m.GetParamCount(); ++i) out.push_back(U8(m.GetParam(i)));
  return out;
}

// WithRest: the body behind a REST field that counts it exactly.
std::u16string WithRest(const std::u16string& body) {
  // The parser refuses lower-case digits, hence %06X. The size counts UTF-16 units: "0DIPC" has
  // five and becomes "0000050DIPC".
  return win32::FormatWide(u"%06X", static_cast<unsigned>(body.size())) + body;
}

TEST(ParasHelper, WorkedExamples) {
  CParasHelper show(u"IPC_View_Show", 0, u"3", u"1", nullptr);
  EXPECT_EQ(U8(show.ToString()), "00001F0DIPC_View_Show0000000130000011");
  // An id other than 0 sets the mark to 10 and adds 16 digits. The count 000029 is 41: 2 for the
  // name length, 14 for the name, 2 for the mark, 16 for the id and 7 for the parameter.
  CParasHelper close(u"IPC_View_Close", 0x12AB, u"7", nullptr);
  EXPECT_EQ(U8(close.ToString()), "0000290EIPC_View_Close10000012AB000000000000017");

  CParasHelper back(close.ToString());
  EXPECT_EQ(U8(back.m_name), "IPC_View_Close");
  EXPECT_EQ(back.m_id, 0x12AB);
  EXPECT_EQ(Params(back), std::vector<std::string>{"7"});
}

TEST(ParasHelper, WriterCasesRoundTrip) {
  struct Case {
    const char* what;
    CParasHelper message;
    const char* text;
    // Kept apart from the message's own id because not every id survives. 0x100000005 loses its
    // upper half and returns as 5, and 0xFFFFFFFF returns as 0.
    LONGLONG idBack;
  } cases[] = {
      {"no parameters", CParasHelper(u"IPC_View_Show", 0, nullptr), "0000110DIPC_View_Show00", 0},
      {"empty parameter", CParasHelper(u"IPC_View_Show", 0, u"", nullptr),
       "0000170DIPC_View_Show00000000", 0},
      {"id FFFFFFFF travels and reads back as none", CParasHelper(u"A", 0xFFFFFFFFLL, nullptr),
       "00001501A10FFFFFFFF00000000", 0},
      {"only the low 32 bits of the id travel", CParasHelper(u"A", 0x100000005LL, nullptr),
       "00001501A100000000500000000", 5},
      {"negative id widens with its sign", CParasHelper(u"A", 0x80000000LL, nullptr),
       "00001501A108000000000000000", INT_MIN},
      {"empty name", CParasHelper(u"", 0, u"x", nullptr), "00000B0000000001x", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(U8(c.message.ToString()), c.text) << c.what;
    CParasHelper back(c.message.ToString());
    EXPECT_EQ(back.m_name, c.message.m_name) << c.what;
    // Compared with the table, not with the id that was written, for the reason given there.
    EXPECT_EQ(back.m_id, c.idBack) << c.what;
    EXPECT_EQ(Params(back), Params(c.message)) << c.what;
  }
}

TEST(ParasHelper, TextsOutsideTheFieldsAreNotWritten) {
  // 256 is 0x100 and needs three hexadecimal digits, but the name length has two. The whole text
  // is then empty rather than cut.
  CParasHelper longName(CString(u'n', 256).GetString(), 0, nullptr);
  EXPECT_TRUE(longName.ToString().IsEmpty());
  CParasHelper longestName(CString(u'n', 255).GetString(), 0, nullptr);
  // Six digits of REST, two of NAMELEN, the name itself and two for the mark. 255 is FF, the
  // longest name that fits.
  EXPECT_EQ(longestName.ToString().GetLength(), 6 + 2 + 255 + 2);
  CParasHelper longParam(u"A", 0, nullptr);
  // 0x1000000 needs seven digits, one more than a parameter length has.
  longParam.AddParam(CString(u'p', 0x1000000));
  EXPECT_TRUE(longParam.ToString().IsEmpty());
}

// Damage up to the end of the name gives an empty message. Damage after it keeps the name and the
// parameters that were complete before it.
TEST(ParasHelper, ParsingEdgeCases) {
  // A valid name field, length 0D and 13 units, to which the cases attach their damaged remainder.
  const std::u16string show = u"0DIPC_View_Show";
  struct Case {
    const char* what;
    std::u16string text;
    const char* name;
    // The two halves are added as 32-bit numbers: FFFFFFFF + 00000002 wraps to 1. FFFFFFFE +
    // 00000001 is -1, which stands for no id and reads as 0.
    LONGLONG id;
    // Only parameters read in full are expected: a length of 5 followed by just "AB" adds nothing.
    std::vector<std::string> params;
  } cases[] = {
      {"empty text", u"", "", 0, {}},
      {"shorter than the REST field", u"00001", "", 0, {}},
      {"REST past the end", u"00001F0DIPC_View_Show000000013000001", "", 0, {}},
      {"REST smaller than the text is accepted",
       u"000000" + show + u"00" + u"0000013",
       "IPC_View_Show",
       0,
       {"3"}},
      {"lower-case REST", u"00001f0DIPC_View_Show0000000130000011", "", 0, {}},
      {"no room for NAMELEN", u"000000", "", 0, {}},
      {"name past the end", WithRest(u"0DIPC"), "", 0, {}},
      {"name only, no mark", WithRest(show), "IPC_View_Show", 0, {}},
      {"cut in the middle of a parameter",
       WithRest(show + u"00" + u"0000013" + u"000005AB"),
       "IPC_View_Show",
       0,
       {"3"}},
      {"cut in a length field",
       WithRest(show + u"00" + u"0000013" + u"0000"),
       "IPC_View_Show",
       0,
       {"3"}},
      {"lower-case parameter length",
       WithRest(show + u"00" + u"0000013" + u"00000a0123456789"),
       "IPC_View_Show",
       0,
       {"3"}},
      {"id is the sum of its two halves",
       WithRest(show + u"10" + u"0000000100000002"),
       "IPC_View_Show",
       3,
       {}},
      {"id sum wraps at 2^32",
       WithRest(show + u"10" + u"FFFFFFFF00000002"),
       "IPC_View_Show",
       1,
       {}},
      {"id sum of -1 is no id",
       WithRest(show + u"10" + u"FFFFFFFE00000001" + u"0000013"),
       "IPC_View_Show",
       0,
       {"3"}},
      {"any non-zero mark carries an id",
       WithRest(show + u"01" + u"0000000700000000"),
       "IPC_View_Show",
       7,
       {}},
      {"mark with no room for the id: parameters follow it",
       WithRest(show + u"10" + u"0000013"),
       "IPC_View_Show",
       0,
       {"3"}},
      {"bad digit in the id",
       WithRest(show + u"10" + u"0000000G00000000" + u"0000013"),
       "IPC_View_Show",
       0,
       {}},
      {"mark that is not hexadecimal", WithRest(show + u"Z0" + u"0000013"), "IPC_View_Show", 0, {}},
      {"UTF-16 beyond ASCII",
       WithRest(u"02\u00e9\u4e2d00000002\U0001F600"),
       "\u00e9\u4e2d",
       0,
       {"\U0001F600"}},
  };
  for (const Case& c : cases) {
    // Building a message from a single CString parses that text.
    CParasHelper m{CString(c.text)};
    EXPECT_EQ(U8(m.m_name), c.name) << c.what;
    EXPECT_EQ(m.m_id, c.id) << c.what;
    EXPECT_EQ(Params(m), c.params) << c.what;
  }
}

// Parsing into a used object must leave nothing behind: neither the id 9 nor the two old
// parameters.
TEST(ParasHelper, ParseReplacesEarlierContents) {
  CParasHelper m(u"Old", 9, u"a", u"b", nullptr);
  m.Parse(u"0000110DIPC_View_Show00");
  EXPECT_EQ(U8(m.m_name), "IPC_View_Show");
  EXPECT_EQ(m.m_id, 0);
  EXPECT_EQ(m.GetParamCount(), 0);
}

// An index outside the list, negative ones included, gives an empty text, so callers may ask for a
// parameter that an incoming message lacks.
TEST(ParasHelper, GetParamOutOfRangeIsEmpty) {
  CParasHelper m(u"A", 0, u"x", u"y", nullptr);
  EXPECT_EQ(U8(m.GetParam(1)), "y");
  EXPECT_TRUE(m.GetParam(-1).IsEmpty());
  EXPECT_TRUE(m.GetParam(2).IsEmpty());
  m.AddParam(u"z");
  EXPECT_EQ(U8(m.GetParam(2)), "z");
}

// Numbers, flags and handles all travel as signed 32-bit decimals. The handle 0x1FFFFFFFE keeps
// only FFFFFFFE and is written as -2.
TEST(TypedParams, NumbersToText) {
  struct Case {
    const char* what;
    CString text;
    const char* want;
  } cases[] = {
      {"zero", C_int(0).ToString(), "0"},
      {"negative", C_int(-42).ToString(), "-42"},
      {"smallest", C_int(INT_MIN).ToString(), "-2147483648"},
      {"largest", C_LONG(INT_MAX).ToString(), "2147483647"},
      {"DWORD from 2^31 prints negative", C_DWORD(0x80000000u).ToString(), "-2147483648"},
      {"DWORD all ones", C_DWORD(0xFFFFFFFFu).ToString(), "-1"},
      {"BOOL holds 0 or 1", C_BOOL(7).ToString(), "1"},
      {"window handle", C_HWND(reinterpret_cast<HWND>(uintptr_t(0x1234))).ToString(), "4660"},
      {"window handle keeps its low 32 bits",
       C_HWND(reinterpret_cast<HWND>(uintptr_t(0x1FFFFFFFEull))).ToString(), "-2"},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(c.text), c.want) << c.what;
}

// Leading white space is skipped, one sign is allowed, and reading stops at the first character
// that is not a digit. With no digits the result is 0, so "- 5" gives 0 because of the space.
TEST(TypedParams, NumbersFromText) {
  struct Case {
    const char16_t* text;
    // Large values wrap to 32 bits: 4294967295 becomes -1 and 2147483648 becomes INT_MIN.
    LONG want;
  } cases[] = {
      {u"42", 42},
      {u"  42abc", 42},
      {u"\t\n 5", 5},
      {u"-17", -17},
      {u"+8", 8},
      {u"abc", 0},
      {u"", 0},
      {u"- 5", 0},
      {u"12 34", 12},
      {u"007", 7},
      {u"4294967295", -1},
      {u"-2147483648", INT_MIN},
      {u"2147483648", INT_MIN},
  };
  for (const Case& c : cases) {
    C_int n;
    n.FromString(c.text);
    EXPECT_EQ(n.Value(), c.want) << win32::Utf16ToUtf8(c.text);
  }
  C_HWND h;
  h.FromString(u"-1");
  // The sign is extended to the width of a pointer, so -1 sets every bit of the handle.
  EXPECT_EQ(h.Value(), reinterpret_cast<HWND>(intptr_t(-1)));
  C_DWORD d;
  d.FromString(u"-2147483648");
  // The counterpart of writing: 0x80000000 goes out as -2147483648 and has to come back as the
  // same DWORD.
  EXPECT_EQ(d.Value(), 0x80000000u);
}

TEST(TypedParams, TextsAreKeptAsTheyAre) {
  C_CString s(u" a\nb ");
  EXPECT_EQ(U8(s.ToString()), " a\nb ");
  s.FromString(u"");
  EXPECT_TRUE(s.ToString().IsEmpty());
  // A null pointer is accepted and counts as an empty text.
  EXPECT_TRUE(C_LPCTSTR(nullptr).ToString().IsEmpty());
  EXPECT_EQ(U8(C_LPCTSTR(u"x y").ToString()), "x y");
}

// An envelope carries another message's whole text as a parameter, along with a tag. A request has
// the text first and the tag second; a response has them the other way round.
TEST(Envelope, RequestAndResponseAreUnwrapped) {
  const CString inner = CParasHelper(u"IPC_View_Show", 0, u"3", u"1", nullptr).ToString();
  struct Case {
    const char16_t* envelope;
    CString p0, p1;
    bool request;
  } cases[] = {
      {u"IPC_SendRequest", inner, u"tag1", true},
      {u"IPC_SendResponse", u"tag1", inner, false},
  };
  for (const Case& c : cases) {
    auto m =
        std::make_unique<CParasHelper>(c.envelope, 0, c.p0.GetString(), c.p1.GetString(), nullptr);
    // The tag starts with a leftover value to show that unwrapping overwrites it.
    CString name = m->m_name, tag = u"stale";
    const bool unwrapped =
        c.request ? UnwrapIPCRequest(name, m, tag) : UnwrapIPCResponse(name, m, tag);
    EXPECT_TRUE(unwrapped);
    EXPECT_EQ(U8(name), "IPC_View_Show");
    EXPECT_EQ(U8(tag), "tag1");
    // After unwrapping, m holds the inner message in place of the envelope.
    EXPECT_EQ(Params(*m), (std::vector<std::string>{"3", "1"}));
    // The other envelope does not match.
    tag = u"stale";
    // By now m is a plain message, so neither function would match it. A mismatch returns false
    // and clears the tag, but leaves the message as it was.
    const bool again = c.request ? UnwrapIPCResponse(name, m, tag) : UnwrapIPCRequest(name, m, tag);
    EXPECT_FALSE(again);
    EXPECT_TRUE(tag.IsEmpty());
    EXPECT_EQ(U8(m->m_name), "IPC_View_Show");
  }
}

// Both numbers are unsigned going in but printed as signed: 0x80000000 becomes -2147483648 and
// 0xFFFFFFFF becomes -1. Both processes must form the name in the same way to find the block.
TEST(BlockName, HalvesPrintSigned) {
  EXPECT_EQ(U8(CIPCChannel::MakeBlockName(12345, 1)), "SELVANE_IPC_FILE_12345_1");
  EXPECT_EQ(U8(CIPCChannel::MakeBlockName(0x80000000u, 0xFFFFFFFFu)),
            "SELVANE_IPC_FILE_-2147483648_-1");
}

}  // namespace
