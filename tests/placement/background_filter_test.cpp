// Background filters: tiles, the cover scale and the two-pass blur.
#include <gtest/gtest.h>

#include <cmath>

#include "module/render/filters/tyx_background_filter.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "placement_test_util.h"
#include "render_test_util.h"

namespace placement_test {
namespace {

// The records belong to the class and not to one filter, so they are cleared before and after each
// test to keep one test's from reaching the next.
class BackgroundFilterTest : public ::testing::Test {
 protected:
  void SetUp() override { TYXFilterUtils::freeFboRecords(); }
  void TearDown() override { TYXFilterUtils::freeFboRecords(); }
};

TEST_F(BackgroundFilterTest, TilesRepeatTheImageAtItsOwnSize) {
  struct Case {
    const char* name;
    int imageW, imageH, outW, outH;
    float givenW, givenH;  // the size handed to the filter
  };
  const Case cases[] = {
      {"image the output's size shows once", 4, 4, 4, 4, 4, 4},
      {"2 x 2 image tiled over 6 x 4", 2, 2, 6, 4, 2, 2},
      {"3 x 1 image tiled over 6 x 3", 3, 1, 6, 3, 3, 1},
  };
  TYXBgRepeatFilter filter;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image image = gridImage(c.imageW, c.imageH);
    const GLuint texture = makeTexture(image);
    const GLuint out = filter.draw(texture, static_cast<float>(c.outW), static_cast<float>(c.outH),
                                   c.givenW, c.givenH);
    Image want(c.outW, c.outH);
    for (int y = 0; y < c.outH; ++y) {
      // The image starts again every imageW columns and imageH rows: with a 2 x 2 image, output
      // pixel 5, 3 takes image pixel 1, 1.
      for (int x = 0; x < c.outW; ++x) want.at(x, y) = image.at(x % c.imageW, y % c.imageH);
    }
    EXPECT_PICTURE_NEAR(readImage(out, c.outW, c.outH).bytes(), want.bytes());
    glDeleteTextures(1, &texture);
    TYXFilterUtils::freeFboRecords();
  }
}

TEST_F(BackgroundFilterTest, TileWithoutSizeStretchesTheImageOnce) {
  const Image image = gridImage(2, 2);
  const GLuint texture = makeTexture(image);
  TYXBgRepeatFilter filter;
  // Giving the output's own size makes one tile that fills it, which is the picture expected when
  // a size is missing. It is read into memory before the records are freed.
  const Image once = readImage(filter.draw(texture, 6, 4, 6, 4), 6, 4);
  TYXFilterUtils::freeFboRecords();
  // One zero is enough: the width is 0 while the height of 2 is valid, and the tile is still
  // stretched over the whole output.
  const Image zero = readImage(filter.draw(texture, 6, 4, 0, 2), 6, 4);
  EXPECT_PICTURE_NEAR(zero.bytes(), once.bytes());
  glDeleteTextures(1, &texture);
}

TEST_F(BackgroundFilterTest, CoverScaleKeepsTheAspectAndCutsEvenly) {
  struct Case {
    float outW, outH, imageW, imageH, sx, sy;
  };
  // The scale says how far the image overshoots the output on each axis. At a height of 1080 the
  // 1000 x 500 image is 2160 wide, and 2160 / 1920 = 1.125. At a width of 1920 the 500 x 1000
  // image is 3840 high, and 3840 / 1080 = 3.5556. A zero or negative size gives 1, 1.
  const Case cases[] = {
      {1920, 1080, 1000, 500, 1.125f, 1.0f},  // wider image: fills the height
      {1920, 1080, 500, 1000, 1.0f, 3.5555556f}, {1920, 1080, 1920, 1080, 1.0f, 1.0f},
      {1920, 1080, 0, 500, 1.0f, 1.0f},  // no size: stretched
      {0, 1080, 1000, 500, 1.0f, 1.0f},          {1920, 1080, 1000, -5, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    float sx = 0, sy = 0;
    TYXBgScaleFilter::coverScale(c.outW, c.outH, c.imageW, c.imageH, &sx, &sy);
    EXPECT_NEAR(sx, c.sx, 1e-5) << c.imageW << "x" << c.imageH;
    EXPECT_NEAR(sy, c.sy, 1e-5) << c.imageW << "x" << c.imageH;
  }
}

TEST_F(BackgroundFilterTest, ScaledImageCoversTheOutputFromItsMiddle) {
  // 16 x 8 on 8 x 8: scale (2, 1), columns 4 to 11 shown on texel centres.
  const Image image = gridImage(16, 8);
  const GLuint texture = makeTexture(image);
  TYXBgScaleFilter filter;
  const GLuint out = filter.draw(texture, 8, 8, 16, 8);
  EXPECT_FLOAT_EQ(filter.scaleX(), 2.0f);
  EXPECT_FLOAT_EQ(filter.scaleY(), 1.0f);
  // At full height the image is 16 wide on an output of 8, so 4 columns are cut from either side.
  Image want(8, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) want.at(x, y) = image.at(4 + x, y);
  }
  EXPECT_PICTURE_NEAR(readImage(out, 8, 8).bytes(), want.bytes());
  glDeleteTextures(1, &texture);
}

TEST_F(BackgroundFilterTest, BlurLevelsTheirTapsAndWeightSums) {
  struct Case {
    int asked, level, taps;
    float sum;
  };
  // Levels are held to 1 to 4, so asking for 0 gives 1 and asking for 9 gives 4. The sum is what
  // the filter divides its weights by, and it is well above 1 only at level 1.
  const Case cases[] = {{0, 1, 6, 1.19683f},  {1, 1, 6, 1.19683f},  {2, 2, 16, 0.98697f},
                        {3, 3, 24, 0.99087f}, {4, 4, 30, 0.99280f}, {9, 4, 30, 0.99280f}};
  for (const Case& c : cases) {
    TYXBlurFilter blur(c.asked);
    EXPECT_EQ(blur.level(), c.level) << c.asked;
    EXPECT_EQ(TYXBlurFilter::tapRadius(blur.level()), c.taps) << c.asked;
    EXPECT_NEAR(blur.weightSum(), c.sum, 1e-4) << c.asked;
    EXPECT_NE(blur.getProgram(), 0u);
  }
}

// The fraction of a flat picture's brightness one pass keeps.
double appliedWeights(const TYXBlurFilter& blur) {
  const int taps = TYXBlurFilter::tapRadius(blur.level());
  const double s = taps / 3.0;
  double sum = 0;
  // Counts the middle tap once and the others on both sides, 11 taps at level 1. Their weights add
  // up to about 0.99, and divided by 1.19683 that leaves about 0.83.
  for (int i = -(taps - 1); i < taps; ++i) {
    sum += std::exp(-i * i / (2 * s * s)) / std::sqrt(2 * 3.1415926 * s * s);
  }
  return sum / blur.weightSum();
}

TEST_F(BackgroundFilterTest, FlatPictureKeepsItsBrightnessExceptAtTheLowestLevel) {
  const Image flat(16, 16, colour(180, 90, 240, 200));
  const GLuint texture = makeTexture(flat);
  for (int level = 1; level <= 4; ++level) {
    SCOPED_TRACE(level);
    TYXFilterUtils::freeFboRecords();
    TYXBlurFilter blur(level);
    const double kept = appliedWeights(blur);
    if (level == 1) {
      EXPECT_NEAR(kept, 0.825, 0.01);  // about 17 percent darker a pass
    } else {
      EXPECT_NEAR(kept, 1.0, 0.01);
    }
    const Image got = readImage(blur.draw(texture, 16, 16, 16, 16), 16, 16);
    Rgba want = flat.at(0, 0);
    // Follows both passes, each rounding to whole byte values: at level 1, 180 becomes 150 and
    // then 125. The loop stops before index 3 because alpha is not darkened.
    for (int i = 0; i < 3; ++i) want[i] = std::round(std::round(want[i] * 255 * kept) * kept) / 255;
    EXPECT_PICTURE_NEAR(got.bytes(), Image(16, 16, want).bytes());
  }
  glDeleteTextures(1, &texture);
}

TEST_F(BackgroundFilterTest, BlurKeepsAlphaExactlyAndThePictureUpright) {
  // Top half red, bottom half blue, every pixel its own alpha.
  const int n = 48;
  Image picture(n, n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // Alpha differs by 5 from one column to the next and by 3 from row to row, wrapping at 256,
      // so averaging neighbours or turning the picture over would show up as mismatches.
      const int a = (x * 5 + y * 3) % 256;
      picture.at(x, y) = y < n / 2 ? colour(255, 0, 0, a) : colour(0, 0, 255, a);
    }
  }
  const GLuint texture = makeTexture(picture);
  TYXBlurFilter blur(2);
  const Image got = readImage(blur.draw(texture, n, n, n, n), n, n);
  const std::vector<uint8_t> g = got.bytes();
  const std::vector<uint8_t> w = picture.bytes();
  int alphaMismatches = 0;
  for (size_t i = 3; i < g.size(); i += 4) alphaMismatches += g[i] != w[i] ? 1 : 0;
  EXPECT_EQ(alphaMismatches, 0);
  // The top row must still be mostly red and the bottom row mostly blue; a picture left upside
  // down would swap them.
  EXPECT_GT(got.at(n / 2, 0)[0], got.at(n / 2, 0)[2]);
  EXPECT_GT(got.at(n / 2, n - 1)[2], got.at(n / 2, n - 1)[0]);
  glDeleteTextures(1, &texture);
}

TEST_F(BackgroundFilterTest, BlurSpreadsAnEdgeLikeTheSeparableReference) {
  // A vertical edge; each pass rounds to bytes, the taps interpolate.
  const int n = 32;
  Image picture(n, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < n; ++x)
      picture.at(x, y) = x < n / 2 ? colour(250, 250, 250) : colour(0, 0, 0);
  }
  const GLuint texture = makeTexture(picture);
  TYXBlurFilter blur(1);
  const Image got = readImage(blur.draw(texture, n, 4, n, 4), n, 4);
  const int taps = TYXBlurFilter::tapRadius(1);
  const double s = taps / 3.0;
  // The weight of the tap i steps from the middle, already divided by the filter's own sum, so the
  // reference darkens a flat area just as the filter does.
  auto g = [&](int i) {
    return std::exp(-i * i / (2 * s * s)) / std::sqrt(2 * 3.1415926 * s * s) / blur.weightSum();
  };
  auto pass = [&](const Image& in, double ox, double oy) {
    Image out(in.width, in.height);
    for (int y = 0; y < in.height; ++y) {
      for (int x = 0; x < in.width; ++x) {
        // v runs against y, so each pass turns the picture over and the second pass puts it
        // upright again.
        const double u = (x + 0.5) / in.width, v = 1.0 - (y + 0.5) / in.height;  // mirrored
        const Rgba src = in.sample(u, v);
        // The middle tap is added once here and the rest in pairs below. Alpha comes from this tap
        // alone, which is why the blur leaves it unchanged.
        Rgba acc{src[0] * g(0), src[1] * g(0), src[2] * g(0), src[3]};
        for (int i = 1; i < taps; ++i) {
          // Taps beyond the border take the edge's colour, so the picture does not darken towards
          // its sides.
          auto c = [](double t) { return std::min(1.0, std::max(0.0, t)); };
          const Rgba a = in.sample(c(u - i * ox), c(v - i * oy));
          const Rgba b = in.sample(c(u + i * ox), c(v + i * oy));
          for (int k = 0; k < 3; ++k) acc[k] += g(i) * (a[k] + b[k]);
        }
        out.at(x, y) = acc;
      }
    }
    // Going through bytes gives the second pass the same rounded input that the filter's second
    // pass reads.
    return fromBytes(out.bytes(), in.width, in.height);
  };
  // Offsets are fractions of the picture: 5 / (1.5 * 32) is about 0.104, or 3.3 columns between
  // taps, so samples fall between texels. The rows are all alike, so the vertical pass only scales
  // the brightness and the edge is spread by the horizontal one.
  const Image first = pass(picture, 5.0 / (1.5 * n), 0.0);
  const Image want = pass(first, 0.0, 5.0 / (1.5 * 4));
  const auto diff = render_test::compareRgba(got.bytes(), want.bytes());
  EXPECT_LE(diff.worst, 3.0) << "worst pixel " << diff.worstIndex;
  glDeleteTextures(1, &texture);
}

}  // namespace
}  // namespace placement_test
