// The animation description reader and the easing curves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "module/render/filters/anima/tyx_file_anima_filter.h"
#include "render_test_util.h"
#include "test_http_server.h"

namespace {

using ZrFileAnimaStream::AnimaFilter;
using ZrFileAnimaStream::animation_base;
using ZrFileAnimaStream::EasingSpec;

std::string fixture(const char* name) { return std::string(TYX_ANIMA_FIXTURES) + "/" + name; }

// Builds a record from loose numbers. Controls left at zero count as absent for the Bezier kinds 0
// and 1, which then run linearly: from (2, 4) to (6, 0) at 0.25, both components are 3.
EasingSpec spec(int kind, float sx, float sy, float ex, float ey,
                std::array<float, 4> controls = {0, 0, 0, 0}) {
  EasingSpec s;
  s.easyfun = kind;
  s.easyin = {sx, sy};
  s.easyout = {ex, ey};
  s.controls = controls;
  return s;
}

// One point on one curve. The tolerance is an absolute difference shared by x and y, so it has to
// suit the larger of the two expected values.
struct EaseCase {
  const char* what;
  EasingSpec spec;
  float t;
  float x;
  float y;
  float tolerance;
};

// Two control points in the order x1, y1, x2, y2. The slope case shows their use: halfway along,
// dy is 1.5 and dx is 0.87, so the slope is 1.7241, and a change of 2 in the y component doubles
// it to 3.4483.
const std::array<float, 4> kEaseInOut = {0.42f, 0.0f, 0.58f, 1.0f};

// Values worked out by hand from the curve formulas (double precision).
const EaseCase kEaseCases[] = {
    {"bezier middle lands on the solved parameter", spec(0, 0, 0, 10, 10, kEaseInOut), 0.5f,
     5.00046f, 5.00046f, 0.00002f},
    {"bezier end", spec(0, 0, 0, 10, 10, kEaseInOut), 1.0f, 10.0f, 10.0f, 0.00001f},
    {"bezier start", spec(0, 0, 0, 10, 10, kEaseInOut), 0.0f, 0.0f, 0.0f, 0.0000001f},
    {"bezier past the end holds the end", spec(0, 0, 0, 10, 10, kEaseInOut), 1.001f, 10.0f, 10.0f,
     0.00001f},
    {"bezier without controls is linear", spec(0, 2, 4, 6, 0), 0.25f, 3.0f, 3.0f, 0.001f},
    {"bezier slope of the middle", spec(1, 0, 0, 1, 2, kEaseInOut), 0.5f, 1.7241f, 3.4483f, 0.002f},
    {"bezier slope without controls is the change", spec(1, 5, 5, 6, 3), 0.3f, 1.0f, -2.0f, 0.001f},
    {"elastic half at 0", spec(2, 0, 0, 1, 1), 0.0f, 0.0f, 0.0f, 0.00001f},
    {"elastic half at 0.25", spec(2, 0, 0, 1, 1), 0.25f, 1.1608986f, 1.1608986f, 0.00001f},
    {"elastic half at 0.5", spec(2, 0, 0, 1, 1), 0.5f, 1.125f, 1.125f, 0.00001f},
    {"elastic half ends at the end", spec(2, 0, 0, 1, 1), 1.0f, 1.0f, 1.0f, 0.00001f},
    {"elastic half from 2 to 4", spec(2, 2, 2, 4, 4), 0.5f, 4.25f, 4.25f, 0.00002f},
    {"spring at 0", spec(3, 0, 0, 1, 1), 0.0f, 0.0177127f, 0.0177127f, 0.00001f},
    {"spring at 0.5", spec(3, 0, 0, 1, 1), 0.5f, 0.8964677f, 0.8964677f, 0.00001f},
    {"spring at 1", spec(3, 0, 0, 1, 1), 1.0f, 0.9890878f, 0.9890878f, 0.00001f},
    {"elastic at 0.25", spec(4, 0, 0, 1, 1), 0.25f, 0.9131131f, 0.9131131f, 0.00001f},
    {"elastic at 1", spec(4, 0, 0, 1, 1), 1.0f, 1.0004559f, 1.0004559f, 0.00001f},
    {"fade at 0 ignores start and end", spec(5, 3, 7, 9, -4), 0.0f, 0.24f, 0.24f, 0.000001f},
    {"fade at 0.5", spec(5, 3, 7, 9, -4), 0.5f, 0.04f, 0.04f, 0.000001f},
    {"fade at 0.6 is over", spec(5, 3, 7, 9, -4), 0.6f, 0.0f, 0.0f, 0.000001f},
    {"fade at 1", spec(5, 0, 0, 1, 1), 1.0f, 0.0f, 0.0f, 0.000001f},
    {"kind 9 is the fade", spec(9, 3, 7, 9, -4), 0.0f, 0.24f, 0.24f, 0.000001f},
    {"kind 9 after 0.6", spec(9, 0, 0, 1, 1), 0.75f, 0.0f, 0.0f, 0.000001f},
    {"elastic slope at 0 without the start", spec(6, 5, 5, 6, 7), 0.0f, 0.7000002f, 1.4000004f,
     0.00001f},
    {"elastic slope at 0.25", spec(6, 0, 0, 1, 1), 0.25f, -0.2543702f, -0.2543702f, 0.00001f},
    {"bounce slope at 0 without the start", spec(7, 5, 5, 6, 8), 0.0f, 0.6931471f, 2.0794413f,
     0.00001f},
    {"bounce slope at 0.5", spec(7, 0, 0, 1, 1), 0.5f, 0.0383566f, 0.0383566f, 0.00001f},
    {"bounce slope at 1", spec(7, 0, 0, 1, 1), 1.0f, 0.03125f, 0.03125f, 0.00001f},
    {"quartic out at 0.5", spec(8, 0, 0, 1, 1), 0.5f, 0.9375f, 0.9375f, 0.000001f},
    {"quartic out, both components", spec(8, 0, 2, 10, 4), 0.5f, 9.375f, 3.875f, 0.00001f},
    {"quartic out clamps above 1", spec(8, 0, 0, 1, 1), 1.5f, 1.0f, 1.0f, 0.000001f},
    {"quartic out clamps below 0", spec(8, 2, 2, 1, 1), -0.5f, 2.0f, 2.0f, 0.000001f},
    {"kind above the table is linear", spec(10, 0, 0, 10, 20), 0.25f, 2.5f, 5.0f, 0.00001f},
    {"negative kind is linear, clamped", spec(-1, 0, 0, 10, 20), 2.0f, 10.0f, 20.0f, 0.00001f},
};

// Rows of a position curve give start plus change times curve: the quartic at 0.5 is 1 - 0.5^4 =
// 0.9375, so 0 to 10 gives 9.375 and 2 to 4 gives 3.875. Rows of a slope (kinds 1, 6 and 7) leave
// the start out and scale by the change alone. The fade rows use neither.
TEST(AnimaEasing, CurvesGiveTheHandComputedValues) {
  for (const EaseCase& c : kEaseCases) {
    const ZrFileAnimaStream::EasingPoint p = ZrFileAnimaStream::evaluateEasing(c.spec, c.t);
    // The expectation does not stop the loop, so the row's text is needed to tell which curve
    // failed.
    EXPECT_NEAR(p.x, c.x, c.tolerance) << c.what;
    EXPECT_NEAR(p.y, c.y, c.tolerance) << c.what;
  }
}

// Slots 0 and 1 of the table return the fade value 0.24, whereas evaluateEasing gives the start
// for kind 0 at time 0. The Bezier kinds therefore have to be handled apart from the table, and
// calling through the table with those kinds gives a different curve.
TEST(AnimaEasing, TableSlotsOfTheBezierKindsHoldTheFade) {
  for (int kind : {0, 1, 5, 9}) {
    EXPECT_FLOAT_EQ(ZrFileAnimaStream::easyFunctionTable[kind](0.0f, 3.0f, 4.0f, 1.0f), 0.24f)
        << kind;
  }
}

TEST(AnimaFile, ReadsEveryPropertyOfEveryItem) {
  render_test::LogCapture log;
  AnimaFilter filter;
  // A failed load ends the test here, because the indexing below needs both items.
  ASSERT_TRUE(animation_base::json_parse(fixture("two_items.json"), &filter));
  EXPECT_EQ(filter.name, "fly_in_and_out");
  ASSERT_EQ(filter.items.size(), 2u);
  for (const auto& item : filter.items) {
    // The size check catches an extra key, which the lookup of known names alone would miss.
    EXPECT_EQ(item.properties.size(), 7u);
    for (const char* name : ZrFileAnimaStream::kAnimaPropertyNames) {
      EXPECT_EQ(item.properties.count(name), 1u) << name;
    }
  }
  const EasingSpec& offset = filter.items[0].get("offset");
  EXPECT_FLOAT_EQ(offset.easyin.x, -1.0f);
  EXPECT_FLOAT_EQ(offset.easyin.y, 0.5f);
  EXPECT_FLOAT_EQ(offset.easyout.x, 0.0f);
  EXPECT_EQ(offset.easyfun, 0);
  EXPECT_FLOAT_EQ(offset.controls[0], 0.42f);
  EXPECT_FLOAT_EQ(offset.controls[3], 1.0f);
  EXPECT_EQ(filter.items[0].get("rotate").easyfun, 8);
  EXPECT_FLOAT_EQ(filter.items[0].get("blurIntensity").easyout.x, 40.0f);
  EXPECT_FLOAT_EQ(filter.items[0].get("blurIntensity").easyout.y, 0.0f);
  EXPECT_FLOAT_EQ(filter.items[0].get("center").easyin.y, 0.7f);
  EXPECT_FLOAT_EQ(filter.items[0].get("alpha").easyout.y, 0.5f);
  // The second item names only "scale": the others are zero records.
  EXPECT_EQ(filter.items[1].get("scale").easyfun, 5);
  // A property the description leaves out still has a record, so get() works for it and gives
  // zeros.
  EXPECT_FLOAT_EQ(filter.items[1].get("offset").easyin.x, 0.0f);
  EXPECT_EQ(filter.items[1].get("alpha").easyfun, 0);
  EXPECT_TRUE(log.contains("[Filter] json_parse: start load json:" + fixture("two_items.json")));
  EXPECT_TRUE(log.contains("json_parse  st_filter->name:fly_in_and_out "));
}

TEST(AnimaFile, WasmPrefixReadsTheLocalFile) {
  AnimaFilter filter;
  // The prefix is dropped and the rest is used as an ordinary path. The log lines of a remote
  // failure keep the prefix.
  ASSERT_TRUE(animation_base::json_parse("wasmhttp://" + fixture("two_items.json"), &filter));
  EXPECT_EQ(filter.items.size(), 2u);
}

// An empty list is a valid description, while a description without the list is refused. That
// refusal returns false without the "json error." line, so a caller cannot rely on the log to
// notice it.
TEST(AnimaFile, EmptyItemsLoadAndMissingItemsFailSilently) {
  render_test::LogCapture log;
  AnimaFilter filter;
  EXPECT_TRUE(animation_base::json_parse(fixture("empty_items.json"), &filter));
  EXPECT_EQ(filter.name, "still");
  EXPECT_TRUE(filter.items.empty());
  AnimaFilter missing;
  // Set beforehand so that a failed load which overwrote the name would show.
  missing.name = "kept";
  EXPECT_FALSE(animation_base::json_parse(fixture("no_items.json"), &missing));
  EXPECT_EQ(missing.name, "kept");
  EXPECT_FALSE(log.contains("json error."));
}

TEST(AnimaFile, MalformedEmptyMissingAndFolderPathsLogAParseError) {
  for (const char* name : {"malformed.json", "empty.json", "does_not_exist.json", ""}) {
    // A new capture and a new filter for each name, so that a line or an item from an earlier pass
    // cannot satisfy this one.
    render_test::LogCapture log;
    AnimaFilter filter;
    EXPECT_FALSE(animation_base::json_parse(fixture(name), &filter)) << name;
    EXPECT_TRUE(log.contains("[Filter] json_parse: json error. ")) << name;
    EXPECT_TRUE(filter.items.empty()) << name;
  }
}

TEST(AnimaFile, WrongTypesReadAsAbsent) {
  // The null reports go to standard output and not to the log, so LogCapture would not see them.
  testing::internal::CaptureStdout();
  AnimaFilter filter;
  // Values of the wrong type do not fail the load; they are replaced one at a time.
  ASSERT_TRUE(animation_base::json_parse(fixture("wrong_types.json"), &filter));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(filter.name, "42");
  ASSERT_EQ(filter.items.size(), 3u);
  // A null item is reported once per property name.
  size_t reports = 0;
  // Restarting one past the last hit counts each report once, since the text cannot overlap
  // itself.
  for (size_t at = out.find("value is null\n"); at != std::string::npos;
       at = out.find("value is null\n", at + 1)) {
    ++reports;
  }
  EXPECT_EQ(reports, 7u);
  EXPECT_FLOAT_EQ(filter.items[0].get("offset").easyin.y, 0.0f);
  const EasingSpec& offset = filter.items[2].get("offset");
  EXPECT_FLOAT_EQ(offset.easyin.x, 0.0f);
  EXPECT_FLOAT_EQ(offset.easyin.y, 0.25f);
  EXPECT_FLOAT_EQ(offset.easyout.x, 0.0f);
  EXPECT_EQ(offset.easyfun, 0);
  EXPECT_FLOAT_EQ(offset.controls[0], 0.0f);
  const EasingSpec& scale = filter.items[2].get("scale");
  EXPECT_FLOAT_EQ(scale.easyin.x, 2.0f);
  // Kinds outside the curve table, 12 here and -3 below, are stored as read. It is evaluateEasing
  // that later treats such kinds as linear.
  EXPECT_EQ(scale.easyfun, 12);
  EXPECT_FLOAT_EQ(scale.controls[0], 0.1f);
  // Controls are read slot by slot: this one is 0 while slots 0 and 3 keep 0.1 and 0.4.
  EXPECT_FLOAT_EQ(scale.controls[1], 0.0f);
  EXPECT_FLOAT_EQ(scale.controls[3], 0.4f);
  EXPECT_EQ(filter.items[2].get("rotate").easyfun, 0);
  EXPECT_EQ(filter.items[2].get("alpha").easyfun, -3);
}

// When "items" is an object, its member values become the items and the member names are not
// needed.
TEST(AnimaFile, ItemsGivenAsAnObjectAreWalkedByValue) {
  AnimaFilter filter;
  ASSERT_TRUE(animation_base::json_parse(fixture("items_object.json"), &filter));
  ASSERT_EQ(filter.items.size(), 1u);
  EXPECT_FLOAT_EQ(filter.items[0].get("alpha").easyin.x, 0.5f);
}

TEST(AnimaFile, ReadsADescriptionOverHttp) {
  TestHttpServer server;
  // The single empty object still counts as an item.
  server.setFile("fly.json", R"({"filter": {"name": "remote", "items": [{}]}})");
  render_test::LogCapture log;
  AnimaFilter filter;
  const std::string url = server.url("/files/fly.json");
  ASSERT_TRUE(animation_base::json_parse(url, &filter));
  EXPECT_EQ(filter.name, "remote");
  EXPECT_EQ(filter.items.size(), 1u);
  // 45 is the length in bytes of the body set above, so the two have to change together.
  EXPECT_TRUE(log.contains("fileSize:45 jsonPath:" + url));
  EXPECT_TRUE(log.contains("json_parse-1  json_str:{\"filter\""));
}

TEST(AnimaFile, RemoteFailuresLogTheirLines) {
  TestHttpServer server;
  server.setFile("empty.json", "");
  // The text stops after the colon: the download succeeds and only the parse fails, which gives
  // the same line as a malformed local file.
  server.setFile("broken.json", "{\"filter\": ");
  struct Case {
    std::string url;
    std::string line;
  };
  const Case cases[] = {
      {server.url("/status/404"), "json url open failed! path:" + server.url("/status/404")},
      {server.url("/files/empty.json"), "json empty! path:" + server.url("/files/empty.json")},
      {"wasmhttp://" + server.url("/files/empty.json"),
       "json empty! path:wasmhttp://" + server.url("/files/empty.json")},
      {server.url("/files/broken.json"), "json error. "},
  };
  for (const Case& c : cases) {
    render_test::LogCapture log;
    AnimaFilter filter;
    EXPECT_FALSE(animation_base::json_parse(c.url, &filter)) << c.url;
    EXPECT_TRUE(log.contains(c.line)) << c.url;
  }
}

}  // namespace
