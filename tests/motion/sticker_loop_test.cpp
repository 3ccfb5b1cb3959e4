// Sticker loop frames: the description's rectangles as texture
// coordinates, the picture of each frame, descriptions that give none.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "motion_test_util.h"
#include "render_test_util.h"

namespace {

using Picture = ZrMotionFiliter::BaseStickesEffect::LoopPicture;

// A file that can't be opened yields an empty text, so a missing fixture shows up as a failed
// expectation in the test that uses it, not as an error here.
std::string fixture(const char* name) {
  std::ifstream in(std::string(TYX_FIXTURES_DIR) + "/motion/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// u, v of corners 0 to 3 for a rectangle of a 400 x 100 sheet.
Picture corners(float left, float right, float top, float bottom) {
  // The corners run top left, bottom left, bottom right, top right, and v grows upwards, so the
  // top edge of the sheet is 1. A picture at x 100 that is 100 wide on the 400 pixel sheet has
  // left 0.25 and right 0.5.
  return {left, top, left, bottom, right, bottom, right, top};
}

TEST(StickerLoop, RowOfFourPictures) {
  motion_test::StickerProbe host(21000);
  host.setSheetSize(400, 100);
  render_test::LogCapture log;
  host.ReadLoopJson(fixture("sticker_row.json"));
  EXPECT_TRUE(log.contains("======ReadLoopJson======="));
  // x 200.9 is cut to 200; a missing y reads 0.
  const std::vector<Picture> want = {corners(0, 0.25f, 1, 0), corners(0.25f, 0.5f, 1, 0),
                                     corners(0.5f, 0.75f, 1, 0), corners(0.75f, 1, 1, 0)};
  EXPECT_EQ(host.loopPictures(), want);
  struct Step {
    int32_t k;
    int32_t index;
  };
  // With four pictures the index is k modulo 4, so 5 gives 1. A negative k gives the first
  // picture: -7 is expected at 0, not at the C++ remainder -3. The values jump about on purpose of
  // the check: the index follows from k alone, not from the step before.
  for (const Step& s : {Step{0, 0}, Step{4, 0}, Step{8, 0}, Step{5, 1}, Step{3, 3}, Step{-7, 0}}) {
    host.stepLoopPicture(s.k);
    EXPECT_EQ(host.loopIndex(), s.index) << s.k;
  }
}

TEST(StickerLoop, PicturesFollowTheMemberNamesInByteOrder) {
  motion_test::StickerProbe host(21000);
  host.setSheetSize(400, 100);
  host.ReadLoopJson(fixture("sticker_names.json"));
  // "frame10" before "frame2"; the first is the top half of the sheet's left.
  const std::vector<Picture> want = {corners(0, 0.25f, 1, 0.5f), corners(0.5f, 0.75f, 1, 0)};
  EXPECT_EQ(host.loopPictures(), want);
}

TEST(StickerLoop, SinglePictureStaysOn) {
  motion_test::StickerProbe host(21000);
  host.setSheetSize(400, 100);
  host.ReadLoopJson("{\"frames\": {\"only\": {\"x\": 100, \"y\": 0, \"w\": 100, \"h\": 100}}}");
  ASSERT_EQ(host.loopPictures().size(), 1u);
  // Every frame number modulo one picture is 0.
  for (int32_t k : {0, 1, 2, 17}) {
    host.stepLoopPicture(k);
    EXPECT_EQ(host.loopIndex(), 0);
  }
}

TEST(StickerLoop, DescriptionsWithoutPictures) {
  struct Case {
    const char* name;
    std::string text;
    // Only a text that fails to parse logs the error; valid JSON of the wrong shape just leaves
    // the list empty.
    bool parseError;
    size_t pictures;
  };
  const Case cases[] = {
      {"malformed", fixture("sticker_malformed.json"), true, 0},
      {"empty frames", "{\"frames\": {}}", false, 0},
      {"no frames", "{\"meta\": 1}", false, 0},
      {"null root", "null", false, 0},
      {"array root", "[1, 2]", false, 0},
      {"frames an array", "{\"frames\": [{\"x\": 1}]}", false, 0},
      // Entries that are not objects are skipped; values that are not numbers read 0.
      {"odd entries", fixture("sticker_odd.json"), false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    motion_test::StickerProbe host(21000);
    host.setSheetSize(400, 100);
    render_test::LogCapture log;
    host.ReadLoopJson(c.text);
    EXPECT_EQ(log.contains("======ReadLoopJson error======="), c.parseError);
    EXPECT_EQ(host.loopPictures().size(), c.pictures);
  }
}

TEST(StickerLoop, NoDescriptionDrawsTheWholeSheet) {
  motion_test::StickerProbe host(21000);
  render_test::LogCapture log;
  // Neither a sheet size nor a description is set here, so the coordinates must be right without
  // both.
  host.CalCoord();
  EXPECT_TRUE(log.contains("======CalCoord======="));
  EXPECT_TRUE(log.contains("======CalCoord=======loopjson is null"));
  EXPECT_TRUE(host.loopPictures().empty());
  EXPECT_EQ(host.texCoords(), (std::vector<float>{0, 1, 0, 0, 1, 0, 1, 1}));
}

TEST(StickerLoop, WholeSheetRectangleGivesTheDefaultCoordinates) {
  motion_test::StickerProbe host(21000);
  host.setSheetSize(64, 32);
  // The rectangle covers the sheet exactly: u runs from 0 / 64 to 64 / 64 and v from 1 down to 0,
  // the same eight numbers that a sticker without a description gets.
  host.appendLoopPicture(0, 0, 64, 32);
  EXPECT_EQ(host.loopPictures().at(0), (Picture{0, 1, 0, 0, 1, 0, 1, 1}));
}

}  // namespace
