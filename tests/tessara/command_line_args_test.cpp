/*
 * Checks how a command line is split into key and value pairs, how these are looked up, edited and
 * joined into text again, and how text is encrypted and turned into Base64 and back. The splitting
 * cases are a table whose rows are compared pair by pair through a small copying helper. The
 * editing test works on one object from start to end, so its indexes depend on each earlier step
 * and a new step must keep them in line. The program path test uses real files, since the result
 * depends on what exists on disk.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CommandLineArgs.h"
#include "TextCipher.h"

namespace {

struct P {
  std::u16string key, value;
};

std::vector<P> Pairs(const CommandLineArgs& a) {
  std::vector<P> out;
  for (int i = 0; i < a.GetCount(); ++i)
    out.push_back({a.GetKeyAt(i).Str(), a.GetValueAt(i).Str()});
  return out;
}

struct Row {
  const char16_t* text;
  std::vector<P> pairs;
};

class TokenizeTable : public ::testing::TestWithParam<Row> {};

TEST_P(TokenizeTable, GivesThePairs) {
  const Row& row = GetParam();
  CommandLineArgs args(row.text);
  const auto got = Pairs(args);
  // Stops on a different count, so the loop cannot index past the expected pairs.
  ASSERT_EQ(got.size(), row.pairs.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].key, row.pairs[i].key) << i;
    EXPECT_EQ(got[i].value, row.pairs[i].value) << i;
  }
}

// A token is a key only when it starts with two dashes and has an equals sign; "-ptype:12" and a
// bare "--vx-kv" are values with an empty key. Keys are lower-cased, values keep their case, and
// only the first equals sign splits, so "--k=1=2" gives "1=2". A quote groups blanks only at the
// start of a value, and an unclosed one runs to the end of the text.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, TokenizeTable,
    ::testing::Values(
        Row{u"\"C:\\Program Files\\Lum\\Tessara.exe\" -ptype:12 -cp:123 --vx-kv=109",
            {{u"", u"C:\\Program Files\\Lum\\Tessara.exe"},
             {u"", u"-ptype:12"},
             {u"", u"-cp:123"},
             {u"--vx-kv", u"109"}}},
        Row{u"a    b  ", {{u"", u"a"}, {u"", u"b"}}},
        Row{u"--MiXed=VaLue", {{u"--mixed", u"VaLue"}}},
        Row{u"--k=\"a b\" x", {{u"--k", u"a b"}, {u"", u"x"}}},
        Row{u"--k=a\"b c\"", {{u"--k", u"a\"b"}}},
        Row{u"--k= =v", {{u"--k", u""}, {u"", u""}}},
        Row{u"--k=\"a b", {{u"--k", u"a b"}}},
        Row{u"--bare --vx-kv", {{u"", u"--bare"}, {u"", u"--vx-kv"}}},
        Row{u"--k=1=2", {{u"--k", u"1=2"}}},
        Row{u"", {}}));

// The index counts all pairs, the program and the single-dash values included, hence 3. A bare
// switch cannot be found as a key, and for a repeated key the first one wins.
TEST(CommandLineArgs, FindLowerCasesTheKey) {
  CommandLineArgs args(u"\"C:\\a b\\T.exe\" -ptype:12 -cp:123 --vx-kv=109");
  EXPECT_EQ(args.Find(u"--VX-KV"), 3);
  EXPECT_EQ(args.GetValueAt(3), CString(u"109"));
  CommandLineArgs bare(u"x --bare");
  EXPECT_EQ(bare.Find(u"--bare"), -1);
  CommandLineArgs repeated(u"--VX-KV=1 --vx-kv=2");
  EXPECT_EQ(repeated.GetValue(u"--vx-kv"), CString(u"1"));
}

// A forced build writes the pairs anew: the three blanks shrink to one, and quotes return only
// around the value that contains a blank. Parsing alone does not mark the text as out of date.
TEST(CommandLineArgs, BuildTextQuotesValuesWithTheSeparator) {
  CommandLineArgs args(u"\"C:\\a b\\T.exe\"   -ptype:12 -cp:123 --vx-kv=109");
  EXPECT_FALSE(args.IsOutOfDate());
  EXPECT_EQ(args.BuildText(true), CString(u"\"C:\\a b\\T.exe\" -ptype:12 -cp:123 --vx-kv=109"));
  CommandLineArgs empty(u"");
  EXPECT_EQ(empty.BuildText(true), CString(u""));
}

// Unforced, the original text comes back with its spacing until an edit marks it stale. The next
// build then writes it anew and clears the mark.
TEST(CommandLineArgs, BuildTextWithoutForceKeepsTheTextUntilAChange) {
  CommandLineArgs args(u"a   --k=1");
  EXPECT_EQ(args.BuildText(), CString(u"a   --k=1"));
  args.SetValue(u"--K", u"2");
  EXPECT_TRUE(args.IsOutOfDate());
  EXPECT_EQ(args.BuildText(), CString(u"a --k=2"));
  EXPECT_FALSE(args.IsOutOfDate());
}

TEST(CommandLineArgs, EditingOperations) {
  // The pairs start as 0 prog, 1 --a=1, 2 --b=2, 3 --a=3, 4 --c=, 5 x; the indexes below follow
  // from this.
  CommandLineArgs args(u"prog --a=1 --b=2 --a=3 --c= x");
  EXPECT_TRUE(args.HasKey(u"--B"));
  EXPECT_FALSE(args.HasKey(u"--z"));
  CString v;
  EXPECT_FALSE(args.GetValue(u"", v));
  // The return value is what separates a key with an empty value from a missing key.
  EXPECT_TRUE(args.GetValue(u"--c", v));
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_EQ(args.SetValue(u"--New", u"v"), 6);
  EXPECT_EQ(args.GetKeyAt(6), CString(u"--new"));
  EXPECT_EQ(args.SetValueFormat(u"--b", u"%d-%s", 7, u"q"), 2);
  EXPECT_EQ(args.GetValue(u"--b"), CString(u"7-q"));
  // SetAt appends when the index is out of range, here as 7, while SetValueAt and RemoveAt refuse
  // it.
  EXPECT_EQ(args.SetAt(99, u"--Z", u"z"), 7);
  // SetKeyAt stores the key as given, unlike SetValue, which lower-cases a new one.
  EXPECT_TRUE(args.SetKeyAt(7, u"--Kept"));
  EXPECT_EQ(args.GetKeyAt(7), CString(u"--Kept"));
  EXPECT_FALSE(args.SetValueAt(99, u"v"));
  EXPECT_EQ(args.GetValueAt(99), CString());
  // An equal key-less value is reused, so "x" gives its old index 5 and only "y" is appended.
  EXPECT_EQ(args.AddValue(u"x"), 5);
  EXPECT_EQ(args.AddValue(u"y"), 8);
  EXPECT_TRUE(args.HasValue(u"y"));
  EXPECT_FALSE(args.HasValue(u"1"));  // only key-less pairs
  EXPECT_TRUE(args.ContainsValue(u"1"));
  EXPECT_TRUE(args.RemoveValue(u"y"));
  EXPECT_FALSE(args.RemoveValue(u"y"));
  // Removes the pair --a=3 and keeps the first one.
  EXPECT_EQ(args.RemoveDuplicates(u"--A"), 1);
  EXPECT_EQ(args.GetValue(u"--a"), CString(u"1"));
  args.InsertValueAt(0, u"first");
  EXPECT_EQ(args.GetValueAt(0), CString(u"first"));
  // Surrounding quotes are stripped first, so a pair of quotes with nothing inside is refused just
  // like empty text.
  EXPECT_TRUE(args.PrependValue(u"\"quoted path\""));
  EXPECT_EQ(args.GetValueAt(0), CString(u"quoted path"));
  EXPECT_FALSE(args.PrependValue(u""));
  EXPECT_FALSE(args.PrependValue(u"\"\""));
  EXPECT_TRUE(args.RemoveAt(0));
  EXPECT_FALSE(args.RemoveAt(99));
  args.RemoveAll();
  EXPECT_EQ(args.GetCount(), 0);
}

// Of each key the first pair stays, so --a=2 and --b=3 go. The second "x" has no key and is not a
// duplicate.
TEST(CommandLineArgs, RemoveDuplicatesOfEveryKeyKeepsKeylessPairs) {
  CommandLineArgs args(u"x --a=1 x --b=1 --a=2 --b=3 --c=4");
  EXPECT_EQ(args.RemoveDuplicates(), 2);
  EXPECT_EQ(args.BuildText(), CString(u"x --a=1 x --b=1 --c=4"));
}

TEST(CommandLineArgs, ProgramPathJoinsLeadingValuesToAnExistingFile) {
  // mkdtemp writes the final name into this array, so it cannot be a literal.
  char dir[] = "/tmp/cmdkv-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string file = std::string(dir) + "/my prog";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  const std::u16string wdir = win32::Utf8ToUtf16(dir);
  CommandLineArgs args((wdir + u"/my prog --k=v").c_str());
  // Without the file check the path is just the first value, cut at the blank. With it, following
  // key-less values are joined on until a file exists: "/my" and then "/my prog". A folder does
  // not count, and a line that starts with a keyed pair has no program path.
  EXPECT_EQ(args.GetProgramPath(false), CString((wdir + u"/my").c_str()));
  EXPECT_EQ(args.GetProgramPath(true), CString((wdir + u"/my prog").c_str()));
  CommandLineArgs folder((wdir + u" --k=v").c_str());
  EXPECT_EQ(folder.GetProgramPath(true), CString());
  CommandLineArgs keyed(u"--k=v x");
  EXPECT_EQ(keyed.GetProgramPath(false), CString());
  // rmdir takes only an empty folder, so the file goes first.
  std::remove(file.c_str());
  rmdir(dir);
}

// The cipher works in place and keeps the length. The arrays are spelled out by character so that
// sizeof counts no closing zero.
TEST(TextCipher, Rc4MatchesThePublishedVector) {
  // "Key" / "Plaintext" from the cipher's published test vectors.
  BYTE data[] = {'P', 'l', 'a', 'i', 'n', 't', 'e', 'x', 't'};
  const BYTE key[] = {'K', 'e', 'y'};
  Rc4(key, 3, data, sizeof data);
  const BYTE expected[] = {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3};
  for (size_t i = 0; i < sizeof data; ++i) EXPECT_EQ(data[i], expected[i]) << i;
}

TEST(TextCipher, EncodeThenDecodeGivesTheText) {
  // The key contains a zero byte, so its length has to be passed along and cannot be found by
  // scanning.
  const BYTE key[] = {0x13, 0x37, 0xAB, 0xCD, 0x00, 0x42};
  const char16_t* texts[] = {u"", u"x", u"--vx-kv=109 \u4e2d\u6587", u"a long text that makes the "
                             u"Base64 form run past one line of sixty-four characters for sure"};
  for (const char16_t* t : texts) {
    for (const BYTE* k : {key, static_cast<const BYTE*>(nullptr)}) {
      const CString enc = EncodeText(t, k, k ? sizeof key : 0, CRYPT_STRING_BASE64);
      // Even the empty text encodes to something, because its closing zero unit is encoded with
      // it.
      ASSERT_FALSE(enc.IsEmpty());
      EXPECT_EQ(enc.Find(u"\r"), -1);
      EXPECT_EQ(enc.Find(u"\n"), -1);
      EXPECT_EQ(DecodeText(enc, k, k ? sizeof key : 0, CRYPT_STRING_BASE64), CString(t));
    }
  }
  // Without a key the Base64 form is the UTF-16 bytes with their zero unit.
  EXPECT_EQ(EncodeText(u"A", nullptr, 0, CRYPT_STRING_BASE64), CString(u"QQAAAA=="));
}

// Malformed Base64, an unknown format and a null text all give the empty string, so a caller
// cannot tell a failure from an encoded empty text.
TEST(TextCipher, BadInputGivesEmptyText) {
  EXPECT_EQ(DecodeText(u"not base64!", nullptr, 0, CRYPT_STRING_BASE64), CString());
  EXPECT_EQ(DecodeText(u"QQAAAA==", nullptr, 0, 0x7777), CString());
  EXPECT_EQ(EncodeText(u"x", nullptr, 0, 0x7777), CString());
  EXPECT_EQ(DecodeText(nullptr, nullptr, 0, CRYPT_STRING_BASE64), CString());
}

}  // namespace
