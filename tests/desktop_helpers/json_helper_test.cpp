/*
 * Pins how JsonHelper parses text, writes it, and turns JSON values into strings, integers and
 * booleans. The getters report success through their result and write the answer to an output
 * argument, so the tests fill that argument beforehand and check that a failed conversion leaves
 * it as it was. The table tests wrap each literal in an array, pass it through Parse and read
 * element 0, so that a bare value such as 7 is parsed inside a container.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "JsonHelper.h"
#include "TextConvert.h"

namespace {

// A failed parse is recorded but does not end the test, so the caller goes on with whatever v
// holds.
Json::Value Parse(const std::string& text) {
  Json::Value v;
  EXPECT_TRUE(JsonHelper::ParseString(text, v)) << text;
  return v;
}

TEST(JsonHelperTest, ParseStringAndBuffer) {
  // The 5 is there to be kept: empty text, a count of zero and a null buffer must be turned away
  // before the value is touched.
  Json::Value v(5);
  EXPECT_FALSE(JsonHelper::ParseString("", v));
  EXPECT_EQ(v.asInt(), 5);
  EXPECT_FALSE(JsonHelper::ParseBuffer("{}", 0, v));
  EXPECT_EQ(v.asInt(), 5);
  EXPECT_FALSE(JsonHelper::ParseBuffer(nullptr, 4, v));
  EXPECT_EQ(v.asInt(), 5);

  // Comments in the text are accepted, so the line break after the note matters: it ends the
  // comment and lets "b" be read.
  ASSERT_TRUE(JsonHelper::ParseString("{\"a\": [1, 2], // note\n \"b\": \"x\"}", v));
  EXPECT_EQ(v["a"][1].asInt(), 2);
  // Exactly count bytes: the rest of the buffer is not read.
  const char buffer[] = "[7]garbage";
  ASSERT_TRUE(JsonHelper::ParseBuffer(buffer, 3, v));
  EXPECT_EQ(v[0].asInt(), 7);
  EXPECT_FALSE(JsonHelper::ParseString("{\"a\":", v));
  EXPECT_FALSE(JsonHelper::ParseString("\xFF\xFE{", v));
}

TEST(JsonHelperTest, StyledTextAndLargeNumbers) {
  Json::Value v;
  v["zeta"] = 1;
  v["alpha"] = "x";
  CStringA text;
  EXPECT_TRUE(JsonHelper::ToStyledString(v, text));
  // Members are written in the order of their keys and not of their insertion: "zeta" was set
  // first but comes last.
  EXPECT_EQ(text.Str(), "{\n   \"alpha\" : \"x\",\n   \"zeta\" : 1\n}\n");

  Json::Value n;
  // The number is stored as text, so the largest 64-bit value keeps all of its twenty digits.
  EXPECT_TRUE(JsonHelper::SetUInt64String(18446744073709551615ull, n));
  EXPECT_EQ(n.asString(), "18446744073709551615");
  EXPECT_TRUE(JsonHelper::SetUInt64String(0, n));
  EXPECT_EQ(n.asString(), "0");
}

TEST(JsonHelperTest, GetStringReadsTextsAndNumbers) {
  struct Case {
    const char* json;
    bool ok;
    std::u16string text;
  };
  // Integers become text only within the unsigned 32-bit range: 4294967295 passes, while -1 and
  // 4294967296 fail. Numbers written with a decimal point get six decimals even when they are
  // whole, and booleans read as 1 and 0.
  const std::vector<Case> cases = {
      {"\"caf\xC3\xA9\"", true, u"caf\u00E9"},
      {"7", true, u"7"},
      {"-1", false, u""},
      {"4294967295", true, u"4294967295"},
      {"4294967296", false, u""},
      {"2.5", true, u"2.500000"},
      {"3.0", true, u"3.000000"},
      {"true", true, u"1"},
      {"false", true, u"0"},
      {"null", false, u""},
      {"[1]", false, u""},
      {"{}", false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    CString out(u"default");
    EXPECT_EQ(JsonHelper::GetString(Parse(std::string("[") + c.json + "]")[0], out), c.ok);
    EXPECT_EQ(CStringToUtf8(out).Str(), CStringToUtf8(CString(c.ok ? c.text : u"default")).Str());
  }
  // A missing member is null: the default stays.
  CString out(u"keep");
  EXPECT_FALSE(JsonHelper::GetString(Parse("{}")["missing"], out));
  EXPECT_EQ(out.Str(), std::u16string(u"keep"));
  // Non-UTF-8 bytes inside a string come out replaced, not dropped.
  Json::Value raw(std::string("a\xFF"));
  ASSERT_TRUE(JsonHelper::GetString(raw, out));
  EXPECT_EQ(out.Str(), std::u16string(u"a\uFFFD"));
}

TEST(JsonHelperTest, GetIntAndGetInt64) {
  struct Case {
    const char* json;
    bool intOk;
    int32_t intValue;
    bool uintOk;
    uint32_t uintValue;
  };
  // Strings are read as C does it: leading blanks are skipped, reading stops at the first
  // character that is not a digit, and no digits at all gives 0 with success. Too large a text is
  // clamped to the maximum, and "-3" read as unsigned wraps to 4294967296 - 3 = 4294967293. Real
  // numbers are refused even when whole, like 3.0.
  const std::vector<Case> cases = {
      {"12", true, 12, true, 12},
      {"-5", true, -5, false, 0},
      {"2147483648", false, 0, true, 2147483648u},
      {"4294967296", false, 0, false, 0},
      {"true", true, 1, true, 1},
      {"false", true, 0, true, 0},
      {"\"12abc\"", true, 12, true, 12},
      {"\"abc\"", true, 0, true, 0},
      {"\"-3\"", true, -3, true, 4294967293u},
      {"\" 42\"", true, 42, true, 42},
      {"\"99999999999\"", true, INT32_MAX, true, UINT32_MAX},
      {"3.0", false, 0, false, 0},
      {"null", false, 0, false, 0},
      {"[]", false, 0, false, 0},
      {"{}", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const Json::Value v = Parse(std::string("[") + c.json + "]")[0];
    // No row expects 77, so finding it afterwards proves that the output was not written.
    int32_t i = 77;
    uint32_t u = 77;
    EXPECT_EQ(JsonHelper::GetInt(v, i), c.intOk);
    EXPECT_EQ(i, c.intOk ? c.intValue : 77);
    // In spite of its name this getter fills an unsigned 32-bit value, which is why 2147483648
    // passes here but fails in GetInt.
    EXPECT_EQ(JsonHelper::GetInt64(v, u), c.uintOk);
    EXPECT_EQ(u, c.uintOk ? c.uintValue : 77u);
  }
}

TEST(JsonHelperTest, GetBool) {
  // The last two outcomes both leave the output alone and differ in the result: kFails returns
  // false, kUntouched returns true.
  enum Outcome { kTrue, kFalse, kFails, kUntouched };
  struct Case {
    const char* json;
    Outcome outcome;
  };
  // Any integer other than zero is true, also when written as a string, and letter case does not
  // matter. An empty string is false, but "00" and "yes" are refused.
  const std::vector<Case> cases = {
      {"true", kTrue},    {"false", kFalse},     {"2", kTrue},         {"0", kFalse},
      {"-1", kTrue},      {"\"TRUE\"", kTrue},   {"\"2\"", kTrue},     {"\"-1\"", kTrue},
      {"\"0\"", kFalse},  {"\"False\"", kFalse}, {"\"\"", kFalse},     {"\"yes\"", kFails},
      {"\"00\"", kFails}, {"1.5", kUntouched},   {"null", kUntouched}, {"[true]", kUntouched},
      {"{}", kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const Json::Value v = Parse(std::string("[") + c.json + "]")[0];
    // Both starting values are needed: with only one, an output left alone would look the same as
    // one set to that value.
    for (bool start : {false, true}) {
      bool out = start;
      const bool ok = JsonHelper::GetBool(v, out);
      EXPECT_EQ(ok, c.outcome != kFails);
      const bool expected = c.outcome == kTrue ? true : c.outcome == kFalse ? false : start;
      EXPECT_EQ(out, expected);
    }
  }
}

}  // namespace
