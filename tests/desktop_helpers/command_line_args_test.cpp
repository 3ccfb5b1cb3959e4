/*
 * Checks how a command line is split into key and value pairs, how pairs are looked up, and how
 * the text is given back. The constructor does the splitting, so each test builds an object from a
 * line and then only queries it. A token without a separator is stored with an empty key, and that
 * includes the program's own path at index 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLineArgs.h"
#include "TextConvert.h"

namespace {

struct TokenCase {
  const char* name;
  const char16_t* line;
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
};

// Comparing as UTF-8 lets GoogleTest print both sides in readable form.
std::string Narrow(const CString& s) { return CStringToUtf8(s).Str(); }

TEST(CommandLineArgsTest, SplitsTokensIntoKeysAndValues) {
  // Quotes protect blanks, and a closing quote ends the token even without a blank behind it: a"b
  // c"d gives a"b c and d. A quote that opens a token is removed, one inside it stays. A line
  // starting with '=' yields one empty pair, and the text after the sign is dropped.
  const std::vector<TokenCase> cases = {
      {"quoted program then switch",
       u"\"C:\\Program Files\\Lumetra\\Lumetra.exe\" /debug",
       {{u"", u"C:\\Program Files\\Lumetra\\Lumetra.exe"}, {u"", u"/debug"}}},
      {"switch kept as typed", u"app /Debug", {{u"", u"app"}, {u"", u"/Debug"}}},
      {"key lowered, value as typed",
       u"app Mode=FastStart",
       {{u"", u"app"}, {u"mode", u"FastStart"}}},
      {"two blanks make no empty token", u"a  b", {{u"", u"a"}, {u"", u"b"}}},
      {"quoted value with a blank",
       u"x key=\"a b\" y",
       {{u"", u"x"}, {u"key", u"a b"}, {u"", u"y"}}},
      {"unclosed quote takes the rest", u"a \"b c d", {{u"", u"a"}, {u"", u"b c d"}}},
      {"leading separator: empty key and value", u"=abc", {{u"", u""}}},
      {"nothing after the separator", u"Key=", {{u"key", u""}}},
      {"quoted value without its end", u"k=\"abc", {{u"k", u"abc"}}},
      {"leading and trailing blanks", u"  a  ", {{u"", u"a"}}},
      {"empty line", u"", {}},
      {"a closing quote ends the token", u"a\"b c\"d", {{u"", u"a\"b c"}, {u"", u"d"}}},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    CommandLineArgs args(c.line);
    // Stops before the loop indexes Pairs() by the expected count.
    ASSERT_EQ(args.Pairs().size(), c.pairs.size());
    for (size_t i = 0; i < c.pairs.size(); ++i) {
      EXPECT_EQ(Narrow(args.Pairs()[i].first), Narrow(CString(c.pairs[i].first))) << i;
      EXPECT_EQ(Narrow(args.Pairs()[i].second), Narrow(CString(c.pairs[i].second))) << i;
    }
  }
}

// Find returns the pair's index, or -1 for no match. Keys are stored in lower case but the
// argument isn't lowered, so "level" finds index 3 and "Level" finds nothing.
TEST(CommandLineArgsTest, FindMatchesKeyAndValueExactly) {
  CommandLineArgs args(u"\"C:\\app\\Lumetra.exe\" /debug /EnableF12 Level=2");
  EXPECT_EQ(args.Find(CString(), CString(u"/debug")), 1);
  EXPECT_EQ(args.Find(CString(), CString(u"/enablef12")), -1);
  EXPECT_EQ(args.Find(CString(), CString(u"/EnableF12")), 2);
  EXPECT_EQ(args.Find(CString(u"level"), CString(u"2")), 3);
  EXPECT_EQ(args.Find(CString(u"Level"), CString(u"2")), -1);
  EXPECT_EQ(args.Find(CString(), CString(u"-debug")), -1);
}

TEST(CommandLineArgsTest, TextIsKeptAsReceived) {
  const char16_t* line = u"\"C:\\a b\\x.exe\"   /Debug  k=\"v w\"";
  // The runs of several blanks are deliberate: GetText must keep them, while BuildText joins the
  // pairs with single ones.
  CommandLineArgs args(line);
  EXPECT_EQ(Narrow(args.GetText()), Narrow(CString(line)));
  // The rebuilt form quotes what holds a blank and lowers keys.
  EXPECT_EQ(Narrow(args.BuildText()), "\"C:\\a b\\x.exe\" /Debug k=\"v w\"");
}

TEST(CommandLineArgsTest, NullLineHasNoPairs) {
  CommandLineArgs args(nullptr);
  EXPECT_TRUE(args.Pairs().empty());
  EXPECT_TRUE(args.GetText().IsEmpty());
  // Even an empty key with an empty value matches nothing, because there is no pair to compare.
  EXPECT_EQ(args.Find(CString(), CString()), -1);
}

}  // namespace
