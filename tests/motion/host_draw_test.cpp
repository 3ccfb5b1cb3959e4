// The three hosts drawing a small layer through the group filter at a few
// frames, read back and compared with the placement worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "motion_draw_fixture.h"

namespace {

using motion_test::Rgba;

class HostDrawTest : public motion_test::MotionDrawTest {};

TEST_F(HostDrawTest, ClipRollsAcrossTheFrame) {
  // Roll along x with S = 10: offset 1.5 - 0.5 k for a half-size layer in
  // the middle; it covers x from offset - 0.5 to offset + 0.5 (NDC).
  const GLuint red = texture(picture(2, 2, [](int, int) { return Rgba{255, 0, 0, 255}; }), 2, 2);
  TYXRenderInfo* info = layer(10507, red, 400, 4000, 10);
  info->renderRect[2] = info->renderRect[3] = 0.5f;
  struct Case {
    int32_t k;
    int firstColumn, lastColumn;  // lit columns of the 8 x 8 output, -1 for none
  };
  TYXGroupFilter group;
  for (const Case& c : {Case{0, -1, -1}, Case{1, 6, 7}, Case{3, 2, 5}, Case{5, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << "frame " << c.k);
    const std::vector<uint8_t> want = picture(8, 8, [&](int x, int y) {
      const bool lit = x >= c.firstColumn && x <= c.lastColumn && y >= 2 && y <= 5;
      return lit ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 0, 0};
    });
    EXPECT_PICTURE_NEAR(drawFrame(group, c.k, 8, 8), want);
  }
}

TEST_F(HostDrawTest, CaptionFadesInAsOneQuad) {
  const GLuint blue = texture(picture(4, 4, [](int, int) { return Rgba{0, 0, 255, 255}; }), 4, 4);
  TYXRenderInfo* info = layer(11, blue, 240, 2000, 0);  // four steps
  info->wordIndices.reset(new int32_t[3]{1, 1, 0});
  info->wordRects.reset(new float[4]{0, 0, 1, 1});
  TYXGroupFilter group;
  struct Case {
    int32_t k;
    uint8_t level;  // premultiplied blue and alpha
  };
  for (const Case& c : {Case{0, 0}, Case{2, 128}, Case{4, 255}}) {
    SCOPED_TRACE(testing::Message() << "frame " << c.k);
    const Rgba px = {0, 0, c.level, c.level};
    EXPECT_PICTURE_NEAR(drawFrame(group, c.k, 4, 4), picture(4, 4, [&](int, int) { return px; }));
  }
  EXPECT_NE(dynamic_cast<ZrMotionFiliter::Subtitle_Mul_Effect*>(group.hosts().at(0)), nullptr);
}

TEST_F(HostDrawTest, StickerPlaysItsLoopPictures) {
  // A 16 x 4 sheet of four 4 x 4 pictures: red, green, blue, white.
  const Rgba colours[4] = {
      {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  const GLuint sheet = texture(picture(16, 4, [&](int x, int) { return colours[x / 4]; }), 16, 4);
  TYXRenderInfo* info = layer(21000, sheet, 400, 4000, 0);
  info->stickerPath =
      "{\"frames\": {\"p0\": {\"x\": 0, \"y\": 0, \"w\": 4, \"h\": 4},"
      " \"p1\": {\"x\": 4, \"y\": 0, \"w\": 4, \"h\": 4},"
      " \"p2\": {\"x\": 8, \"y\": 0, \"w\": 4, \"h\": 4},"
      " \"p3\": {\"x\": 12, \"y\": 0, \"w\": 4, \"h\": 4}}}";
  TYXGroupFilter group;
  struct Case {
    int32_t k;
    int picture;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{6, 2}, Case{7, 3}, Case{8, 0}}) {
    SCOPED_TRACE(testing::Message() << "frame " << c.k);
    EXPECT_PICTURE_NEAR(drawFrame(group, c.k, 4, 4),
                        picture(4, 4, [&](int, int) { return colours[c.picture]; }));
  }
  auto* host = dynamic_cast<ZrMotionFiliter::StickesEffect*>(group.hosts().at(0));
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->loopPictures().size(), 4u);
}

TEST_F(HostDrawTest, StickerWithoutDescriptionDrawsTheWholeSheet) {
  const GLuint sheet = texture(picture(4, 4,
                                       [](int x, int) {
                                         return x < 2 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 255};
                                       }),
                               4, 4);
  layer(21001, sheet, 240, 4000, 0);  // a fade in over six steps (the sticker's frames)
  TYXGroupFilter group;
  const std::vector<uint8_t> want = picture(4, 4, [](int x, int) {
    return x < 2 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 255};
  });
  EXPECT_PICTURE_NEAR(drawFrame(group, 6, 4, 4), want);
}

}  // namespace
