/*
 * Pins down how project JSON values are read: each table feeds small JSON texts to the typed
 * readers and compares the result with a fallback chosen to stand out. Later tests drive
 * readHeader and readTimeRange directly on a TyxProjectJson built with empty paths, so no project
 * file is loaded. Wrong types and absent keys mostly give the fallback, while numbers that cannot
 * fit in int32_t must throw rather than wrap.
 */
#include "tyxProjectjson/json_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "project_test_util.h"
#include "tyxProjectjson/tyx_project_json.h"

namespace {

// The fallback of -1 tells "no usable value" apart from a real 0. Text is read up to its first
// non-digit, so "42abc" gives 42 and "abc" gives 0, but empty text counts as absent. Text beyond
// the range clamps to the int32_t limits.
TEST(JsonValue, IntegerReadings) {
  struct Case {
    const char* json;
    int32_t expected;
  } cases[] = {
      {R"({"k":7})", 7},
      {R"({"k":-3.9})", -3},
      {R"({"k":4000000.7})", 4000000},
      {R"({"k":true})", 1},
      {R"({"k":false})", 0},
      {R"({"k":"42abc"})", 42},
      {R"({"k":" 12"})", 12},
      {R"({"k":"abc"})", 0},
      {R"({"k":""})", -1},
      {R"({"k":null})", -1},
      {R"({"k":[1]})", -1},
      {R"({"k":{}})", -1},
      {R"({})", -1},
      {R"({"k":"99999999999"})", INT32_MAX},
      {R"({"k":"-99999999999"})", INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(jsonInt(parseJson(c.json), "k", -1), c.expected) << c.json;
  EXPECT_EQ(jsonInt(parseJson("[1,2]"), "k", -1), -1);
  EXPECT_EQ(jsonInt(parseJson("5"), "k", -1), -1);
}

// Unlike digits in a string, which clamp, a JSON number outside int32_t raises Json::Exception, so
// callers must be ready for it.
TEST(JsonValue, IntegersOutsideInt32Throw) {
  for (const char* json : {R"({"k":1e12})", R"({"k":3000000000})", R"({"k":-3000000000})"}) {
    EXPECT_THROW(jsonInt(parseJson(json), "k", 0), Json::Exception) << json;
  }
}

// Reals are rounded to eight decimals: 0.123456789 becomes 0.12345679. Empty text gives 0.0 here,
// not the fallback as in jsonInt, and a boolean gives the fallback instead of 1 or 0.
TEST(JsonValue, RealReadings) {
  struct Case {
    const char* json;
    double expected;
  } cases[] = {
      {R"({"k":3})", 3.0},
      {R"({"k":0.123456789})", 0.12345679},
      {R"({"k":"2.5x"})", 2.5},
      {R"({"k":"abc"})", 0.0},
      {R"({"k":""})", 0.0},
      {R"({"k":null})", -7.0},
      {R"({"k":true})", -7.0},
      {R"({"k":[1]})", -7.0},
      {R"({"k":5000000000})", 5000000000.0},
      {R"({})", -7.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(jsonDouble(parseJson(c.json), "k", -7.0), c.expected) << c.json;
  }
  // -0.0 compares equal to 0.0, so only signbit can show that the minus sign is gone. The value
  // -0.000000001 reaches zero through rounding and must lose its sign too.
  const double negZero = jsonDouble(parseJson(R"({"k":-0.0})"), "k", 1.0);
  EXPECT_EQ(negZero, 0.0);
  EXPECT_FALSE(std::signbit(negZero));
  EXPECT_FALSE(std::signbit(jsonDouble(parseJson(R"({"k":-0.000000001})"), "k", 1.0)));
  EXPECT_FALSE(std::signbit(jsonDouble(parseJson(R"({"k":"-0"})"), "k", 1.0)));
}

TEST(JsonValue, BooleanAndTextTakeOnlyTheirType) {
  const Json::Value v = parseJson(R"({"b":true,"n":1,"s":"x","t":5})");
  EXPECT_TRUE(jsonBool(v, "b", false));
  EXPECT_FALSE(jsonBool(v, "n", false));
  EXPECT_TRUE(jsonBool(v, "missing", true));
  EXPECT_EQ(jsonString(v, "s", "d"), "x");
  EXPECT_EQ(jsonString(v, "t", "d"), "d");
  EXPECT_EQ(jsonString(parseJson("[]"), "s", "d"), "d");
}

TEST(JsonValue, DeepNestingIsAParseError) {
  Json::Value root;
  std::string errors;
  EXPECT_FALSE(parseJsonText(std::string(5000, '['), root, errors));
  EXPECT_FALSE(errors.empty());
}

TEST(JsonValue, FormatFixed8HasNoLengthLimit) {
  EXPECT_EQ(formatFixed8(0.123456789), "0.12345679");
  // 1e300 has 301 digits before the point, so the result outgrows a small fixed buffer.
  EXPECT_GT(formatFixed8(1e300).size(), 300u);
  EXPECT_EQ(formatFixed8(-2.5), "-2.50000000");
}

TEST(JsonValue, ReplaceSubstringRepeatsUntilNoneIsLeft) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"(a\\"b)", R"(a\"b)"},
      {R"(\\\")", R"(\")"},
      {R"(\\\\")", R"(\")"},
      {"plain", "plain"},
      {"", ""},
  };
  // One replacement can form a new match: three backslashes and a quote become two and a quote,
  // which match again and end as one and a quote.
  for (const Case& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(replaceSubstring(text, "\\\\\"", "\\\""), c.out) << c.in;
  }
  // The replacement contains the searched text, so the call must still end, with each original "a"
  // doubled once.
  std::string grow = "aa";
  EXPECT_EQ(replaceSubstring(grow, "a", "aa"), "aaaa");
}

TEST(JsonValue, VersionComparisonWith201) {
  struct Case {
    const char* version;
    int32_t legacy;
  } cases[] = {
      {"2.0.0", 1},        {"2.0", 1}, {"1.9.9", 1}, {"2.0.1", 0},   {"2.0.1.0", 0}, {"2.0.10", 0},
      {"2.1", 0},          {"3", 0},   {"", 1},      {"2.0.1.1", 0}, {"10.0.0", 0},  {"2.0.0.9", 1},
      {"99999999999.0", 0}};
  for (const Case& c : cases) {
    TyxProjectJson project("", "");
    Json::Value root(Json::objectValue);
    root["templatetype"] = 0;
    root["version"] = c.version;
    project.readHeader(root);
    EXPECT_EQ(project.header.legacyVersion, c.legacy) << c.version;
  }
  TyxProjectJson missing("", "");
  Json::Value root(Json::objectValue);
  root["templatetype"] = 0;
  missing.readHeader(root);
  EXPECT_EQ(missing.header.legacyVersion, 1);
}

// Values below 1000 are multiplied by 1000, so 999 becomes 999000 while 1000 stays. With -3000000
// the product is -3000000000, which does not fit in int32_t and throws.
TEST(JsonValue, AudioBitrateUnits) {
  struct Case {
    int value;
    int32_t expected;
  } cases[] = {{128, 128000}, {999, 999000}, {1000, 1000}, {-2, -2000}, {0, 0}};
  for (const Case& c : cases) {
    TyxProjectJson project("", "");
    Json::Value root(Json::objectValue);
    root["templatetype"] = 0;
    root["outputABitrate"] = c.value;
    project.readHeader(root);
    EXPECT_EQ(project.header.outputAudioBitrate, c.expected) << c.value;
  }
  TyxProjectJson project("", "");
  Json::Value root(Json::objectValue);
  root["templatetype"] = 0;
  root["outputABitrate"] = -3000000;
  EXPECT_THROW(project.readHeader(root), std::out_of_range);
}

// The source end is the offset plus the timeline length times dbSpeed: 500 + 3000 * 2.0 = 6500. A
// duration of 30 neither applies the speed nor caps the end, giving 3500, whereas 41 does cap it.
// An offset past the duration restarts at 0.
TEST(TimeRange, Cases) {
  struct Case {
    const char* json;
    bool ok;
    int32_t start, end, in, out;
  } cases[] = {
      {R"({"startTime":1000,"endTime":4000,"playOffsetTime":500,"duration":10000,"dbSpeed":2.0})",
       true, 1000, 4000, 500, 6500},
      {R"({"startTime":1000,"endTime":4000,"playOffsetTime":500,"duration":30,"dbSpeed":2.0})",
       true, 1000, 4000, 500, 3500},
      {R"({"startTime":1000,"endTime":4000,"playOffsetTime":12000,"duration":10000})", true, 1000,
       4000, 0, 10000},
      {R"({"startTime":0,"endTime":3000,"duration":41,"dbSpeed":0.5})", true, 0, 3000, 0, 41},
      {R"({"startTime":0,"endTime":3000,"duration":100000,"dbSpeed":0.5})", true, 0, 3000, 0, 1500},
      {R"({"startTime":0,"endTime":0,"playOffsetTime":7})", false, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    TyxProjectJson project("", "");
    // The -1 start values show that a rejected range leaves all four outputs untouched.
    int32_t start = -1, end = -1, in = -1, out = -1;
    EXPECT_EQ(project.readTimeRange(parseJson(c.json), start, end, in, out), c.ok) << c.json;
    EXPECT_EQ(start, c.start) << c.json;
    EXPECT_EQ(end, c.end) << c.json;
    EXPECT_EQ(in, c.in) << c.json;
    EXPECT_EQ(out, c.out) << c.json;
  }
}

TEST(TimeRange, OverflowingTimesThrowInsteadOfWrapping) {
  TyxProjectJson project("", "");
  int32_t s, e, i, o;
  EXPECT_THROW(
      project.readTimeRange(
          parseJson(R"({"startTime":-2000000000,"endTime":2000000000,"duration":10})"), s, e, i, o),
      std::out_of_range);
  EXPECT_THROW(project.readTimeRange(
                   parseJson(R"({"startTime":0,"endTime":1000,"duration":100000,"dbSpeed":1e300})"),
                   s, e, i, o),
               std::out_of_range);
}

}  // namespace
