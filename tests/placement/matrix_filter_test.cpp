// Clip placement: a small grid cropped, scaled, turned, mirrored and faded
// over each kind of background, from YUV, RGBA, BGRA, packed and separate
// alpha pictures, against a CPU reference of the placement.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/tyx_clip.h"
#include "module/render/filters/tyx_background_filter.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_gl_objects.h"
#include "module/render/filters/tyx_matrix_filter.h"
#include "placement_test_util.h"
#include "render_test_util.h"

namespace placement_test {
namespace {

// Draws small pictures through TYXMatrixFilter into an 8 x 8 target and compares the bytes read
// back with a picture computed on the CPU. A placement is held in a Uniforms value that goes two
// ways: apply passes it to the filter's setters, and referencePicture runs placeReference on it
// for each output pixel, reading source colours through a Fetch. The tests set the placement
// first, then the input texture, then draw. Further checks cover what the filter reports about
// itself, such as uploaded crop and scale, background type, blur level and the number of users of
// a shared GL program.
const int kOut = 8;
const double kPi = 3.14159265358979;

// Placement values as the shader receives them.
struct Uniforms {
  // The point (tx, ty) is where the centre of the uncropped part lands in the output, in fractions
  // of its size with y growing downwards. The defaults put the whole picture over the whole
  // output.
  double tx = 0.5, ty = 0.5, sx = 1.0, sy = 1.0;
  double crop[4] = {0, 0, 0, 0};  // left, right, top, bottom
  double degrees = 0.0;
  // Displayed width over height of the picture. apply does not pass it on, because the filter
  // works it out itself; a case with unequal scales must set it here to match, as the interpolated
  // cases do.
  double k = 1.0;  // per_wh_video
  bool mirrorX = false, mirrorY = false;
  double alpha = 1.0;
  Rgba bg = {0, 0, 0, 0};
};

using Fetch = std::function<Rgba(double, double)>;

// The placement of one output pixel, the documented way.
Rgba placeReference(const Uniforms& s, double u, double v, const Fetch& fetch,
                    const Rgba* background = nullptr) {
  // Anchor of the placement: the centre of what the crop leaves, not of the full picture. With
  // left = 0.5 it is ax = 0.5 + 0.5 / 2 = 0.75, so the kept right half is centred on tx.
  const double l = s.crop[0], r = s.crop[1], t = s.crop[2], b = s.crop[3];
  const double ax = l + (1 - l - r) / 2, ay = t + (1 - t - b) / 2;
  Rgba front{0, 0, 0, 0};
  // The mapping runs backwards, from an output pixel to the place in the source it shows, so the
  // move is subtracted and the scale divides further down.
  double px = u + ax - s.tx, py = v + ay - s.ty;
  // Below this limit the front stays transparent and the background shows alone; it also keeps the
  // divisions away from zero.
  if (s.sx >= 0.00001 && s.sy >= 0.00001) {
    // At half size, output column 2 has u = 2.5 / 8 = 0.3125, which gives 0.5 + (0.3125 - 0.5) /
    // 0.5 = 0.125, the centre of texel 0 of 4.
    px = ax + (px - ax) / s.sx;
    py = ay + (py - ay) / s.sy;
    if (s.degrees != 0.0) {
      const double a = s.degrees * kPi / 180.0, c = std::cos(a), sn = std::sin(a);
      // Multiplying x by k makes both axes equally long before the turn, so a stretched picture
      // turns without shearing. Y is negated to point up; turning the sampling point anticlockwise
      // there makes the picture itself turn clockwise for positive degrees.
      const double cx = ax * s.k, cy = -ay;
      const double dx = px * s.k - cx, dy = -py - cy;
      px = (dx * c - dy * sn + cx) / s.k;
      py = -(dx * sn + dy * c + cy);
    }
    // A side takes part only when its crop is above 0. With no crop, points outside the picture
    // pass through to fetch, which decides what they give; the deinterlacing test depends on that.
    const bool cut =
        (l > 0 && px < l) || (r > 0 && px > 1 - r) || (t > 0 && py < t) || (b > 0 && py > 1 - b);
    if (!cut) {
      // Mirroring comes after the cut, so the crop sides refer to the picture as shown. With left
      // = 0.5 and mirrorX, the surviving points 0.625 and 0.875 read texels 1 and 0.
      if (s.mirrorX) px = 1 - px;
      if (s.mirrorY) py = 1 - py;
      const Rgba c = fetch(px, py);
      // A source pixel with zero alpha adds nothing, even if its colour channels are not zero.
      if (c[3] > 0) {
        // Opacity scales colour and alpha together because the colours are premultiplied.
        for (int i = 0; i < 4; ++i) front[i] = c[i] * s.alpha;
      }
    }
  }
  const Rgba bg = background != nullptr ? *background : s.bg;
  // An almost transparent background is dropped altogether, its colour included, and the front is
  // returned with its own alpha.
  if (bg[3] <= 0.0001) return front;
  Rgba out{};
  for (int i = 0; i < 4; ++i) {
    // Premultiplied "front over background". The clamp matters where a colour is larger than its
    // alpha, since the sum can then pass 1.
    out[i] = std::min(1.0, std::max(0.0, front[i] + bg[i] * (1 - front[3])));
  }
  return out;
}

Fetch rgbaFetch(const Image& image) {
  // The image is captured by reference, so it must outlive the returned Fetch. Points outside 0..1
  // are transparent instead of repeating the edge.
  return [&image](double x, double y) -> Rgba {
    if (x < 0 || x > 1 || y < 0 || y > 1) return {0, 0, 0, 0};
    return image.sample(x, y);
  };
}

// Evaluates the placement at pixel centres, hence the added 0.5. A background image, if given,
// must be at least kOut x kOut and replaces s.bg pixel by pixel.
Image referencePicture(const Uniforms& s, const Fetch& fetch, const Image* background = nullptr) {
  Image out(kOut, kOut);
  for (int y = 0; y < kOut; ++y) {
    for (int x = 0; x < kOut; ++x) {
      const Rgba* bg = background != nullptr ? &background->at(x, y) : nullptr;
      out.at(x, y) = placeReference(s, (x + 0.5) / kOut, (y + 0.5) / kOut, fetch, bg);
    }
  }
  return out;
}

class MatrixFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pooled framebuffer records outlive a single test, so they are released before and after each
    // one to keep tests independent.
    TYXFilterUtils::freeFboRecords();
    grid = gridImage(4, 4);
    gridTexture = makeTexture(grid);
    // Format 2 is RGBA in one texture; the tests below use 1 for BGRA and 0 for three YUV planes.
    holder.format = 2;
    holder.textures[0] = gridTexture;
    holder.width = 4;
    holder.height = 4;
  }
  void TearDown() override {
    glDeleteTextures(1, &gridTexture);
    TYXFilterUtils::freeFboRecords();
  }
  // Applies the uniforms through the setters, before setInputTexture.
  static void apply(TYXMatrixFilter& filter, const Uniforms& s) {
    // Tests that need other values call single setters again after this function and before
    // setInputTexture, so the later call wins.
    filter.setOutputSize(kOut, kOut, 1.0f, 1.0f);
    filter.setTranslation(static_cast<float>(s.tx), static_cast<float>(s.ty));
    filter.setScale(static_cast<float>(s.sx), static_cast<float>(s.sy));
    filter.setCrop(static_cast<float>(s.crop[0]), static_cast<float>(s.crop[1]),
                   static_cast<float>(s.crop[2]), static_cast<float>(s.crop[3]));
    // The first argument is the turn of the source picture itself, kept at 0 here; the second is
    // the turn of the placement.
    filter.setRotation(0.0f, static_cast<float>(s.degrees));
    filter.setMirror(s.mirrorX ? 1 : 0, s.mirrorY ? 1 : 0);
    filter.setAlpha(static_cast<float>(s.alpha));
    filter.setBgColor(static_cast<float>(s.bg[0]), static_cast<float>(s.bg[1]),
                      static_cast<float>(s.bg[2]), static_cast<float>(s.bg[3]));
  }
  static Image draw(TYXMatrixFilter& filter, GLuint* background = nullptr) {
    TYXFilterUtils::freeFboRecords();
    // Both ids start at 0, so a background id of 0 after the draw means that drawClip handed out
    // no background texture.
    GLuint bg = 0;
    GLuint picture = 0;
    // With false the picture is composed over its background; the keyframe animation test passes
    // true and gets the two apart.
    const GLuint result = filter.drawClip(false, &bg, &picture);
    EXPECT_EQ(result, picture);
    if (background != nullptr) *background = bg;
    return readImage(result, kOut, kOut);
  }

  Image grid;
  // Owned by the fixture and deleted in TearDown. The holder carries just the texture name, so a
  // copy of the holder shares this texture.
  GLuint gridTexture = 0;
  TYXTextureHolder holder;
};

struct PlacementCase {
  const char* name;
  Uniforms s;
};

// The base of most placements: a 4 x 4 picture at half of an 8 x 8 output fills pixels 2 to 5 both
// ways, one texel per pixel. The background channels differ, so swapped channels would show.
Uniforms halfSize() {
  Uniforms s;
  s.sx = s.sy = 0.5;
  s.bg = colour(51, 102, 153);
  return s;
}

// Cases whose sampling points fall on texel centres, so the result is exact.
std::vector<PlacementCase> exactCases() {
  std::vector<PlacementCase> cases;
  // Each case starts from a fresh halfSize and changes just what its name says, so the cases do
  // not build on one another.
  auto add = [&cases](const char* name, const std::function<void(Uniforms&)>& change) {
    Uniforms s = halfSize();
    change(s);
    cases.push_back({name, s});
  };
  add("centred half size", [](Uniforms&) {});
  // The centre moves to pixel edge (2, 6), so the picture fills columns 0 to 3 and rows 4 to 7.
  add("moved to the lower left", [](Uniforms& s) {
    s.tx = 0.25;
    s.ty = 0.75;
  });
  // The kept half is centred on the output: columns 3 and 4 show texel columns 2 and 3.
  add("left half cropped", [](Uniforms& s) { s.crop[0] = 0.5; });
  // Rows 1 and 2 of the grid remain, in output rows 3 and 4.
  add("top and bottom cropped", [](Uniforms& s) {
    s.crop[2] = 0.25;
    s.crop[3] = 0.25;
  });
  add("turned 90", [](Uniforms& s) { s.degrees = 90; });
  add("turned 180", [](Uniforms& s) { s.degrees = 180; });
  add("turned -90", [](Uniforms& s) { s.degrees = -90; });
  add("mirrored x", [](Uniforms& s) { s.mirrorX = true; });
  add("mirrored y", [](Uniforms& s) { s.mirrorY = true; });
  add("mirrored x, left of the shown picture cropped", [](Uniforms& s) {
    s.mirrorX = true;
    s.crop[0] = 0.5;
  });
  add("half opacity", [](Uniforms& s) { s.alpha = 0.5; });
  // The alpha sits exactly on the limit in placeReference. If the background were not dropped, its
  // 0.2 would add about 51 of 255 to each colour channel.
  add("transparent background", [](Uniforms& s) { s.bg = {0.2, 0.2, 0.2, 0.0001}; });
  // Output alpha is below 1 here as well: where the faded front has alpha 0.5, it becomes 0.5 +
  // 128 / 255 * 0.5, about 0.75.
  add("translucent background", [](Uniforms& s) {
    s.bg = colour(40, 40, 40, 128);
    s.alpha = 0.5;
  });
  // Just sx is zero while sy stays 0.5, so one zero axis has to be enough to hide the picture.
  add("zero scale hides the picture", [](Uniforms& s) { s.sx = 0; });
  return cases;
}

TEST_F(MatrixFilterTest, PlacesTheGridLikeTheReference) {
  for (const PlacementCase& c : exactCases()) {
    SCOPED_TRACE(c.name);
    TYXMatrixFilter filter;
    apply(filter, c.s);
    filter.setInputTexture(&holder);
    Uniforms expected = c.s;
    // If either scale is not above 0, both are set to 0.000001. That lies under the 0.00001 limit
    // of placeReference, so the expected result is the background alone.
    if (!(expected.sx > 0 && expected.sy > 0)) expected.sx = expected.sy = 0.000001;
    const Image got = draw(filter);
    EXPECT_PICTURE_NEAR(got.bytes(), referencePicture(expected, rgbaFetch(grid)).bytes());
  }
}

// States the expected texel positions directly, without placeReference, so a wrong turning
// direction shared by the filter and the reference would still be caught.
TEST_F(MatrixFilterTest, PositiveAnglesTurnClockwiseAndMirrorsSwapSides) {
  // Texel (c, r) of the 4 x 4 grid lands at output (2 + x', 2 + y').
  struct Case {
    const char* name;
    float degrees;
    int mirrorX;
    int mirrorY;
    std::function<void(int, int, int*, int*)> where;
  };
  // For the quarter turn, top row texel (1, 0) goes to (3, 1): the right column, second from the
  // top.
  const Case cases[] = {
      {"clockwise quarter: the top row becomes the right column", 90.0f, 0, 0,
       [](int c, int r, int* x, int* y) {
         *x = 3 - r;
         *y = c;
       }},
      {"mirror x", 0.0f, 1, 0,
       [](int c, int r, int* x, int* y) {
         *x = 3 - c;
         *y = r;
       }},
      {"mirror y", 0.0f, 0, 1,
       [](int c, int r, int* x, int* y) {
         *x = c;
         *y = 3 - r;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TYXMatrixFilter filter;
    Uniforms s = halfSize();
    apply(filter, s);
    filter.setRotation(0.0f, c.degrees);
    filter.setMirror(c.mirrorX, c.mirrorY);
    filter.setInputTexture(&holder);
    const std::vector<uint8_t> got = draw(filter).bytes();
    const std::vector<uint8_t> want = grid.bytes();
    double worst = 0;
    for (int r = 0; r < 4; ++r) {
      for (int col = 0; col < 4; ++col) {
        int x = 0, y = 0;
        c.where(col, r, &x, &y);
        for (int i = 0; i < 4; ++i) {
          // Byte index into the 8-wide output, shifted by the 2 pixel border; the next line
          // indexes the 4-wide grid. For x = 3, y = 1 the pixel is 3 * 8 + 5 = 29, starting at
          // byte 116.
          const int g = got[((2 + y) * kOut + 2 + x) * 4 + i];
          const int w = want[(r * 4 + col) * 4 + i];
          worst = std::max(worst, std::abs(static_cast<double>(g - w)));
        }
      }
    }
    // The differences are whole byte steps, so 1.5 accepts a rounding error of 1 and rejects 2.
    EXPECT_LE(worst, 1.5);
  }
}

TEST_F(MatrixFilterTest, InterpolatedPlacementsFollowTheReference) {
  // Sampling between texels: llvmpipe's 8-bit filter weights allow a little
  // more than the exact cases.
  struct Case {
    const char* name;
    double sx, sy, degrees;
  };
  // At three quarters, output column 2 samples at 0.5 + (0.3125 - 0.5) / 0.75 = 0.25, halfway
  // between the centres of texels 0 and 1.
  const Case cases[] = {{"three quarters", 0.75, 0.75, 0},
                        {"turned 30", 0.5, 0.5, 30},
                        {"wide and turned 45", 0.9, 0.4, 45}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Uniforms s = halfSize();
    s.sx = c.sx;
    s.sy = c.sy;
    s.degrees = c.degrees;
    // Picture and output are both square, so the displayed aspect is the ratio of the scales
    // alone: 0.9 / 0.4 = 2.25 in the last case. Leaving it at 1 would shear the turned reference.
    s.k = c.sx / c.sy;
    TYXMatrixFilter filter;
    apply(filter, s);
    filter.setInputTexture(&holder);
    const auto diff = render_test::compareRgba(draw(filter).bytes(),
                                               referencePicture(s, rgbaFetch(grid)).bytes());
    EXPECT_LE(diff.worst, 4.0) << "worst pixel " << diff.worstIndex;
  }
}

TEST_F(MatrixFilterTest, BgraAndRgbaInputsGiveTheSamePictureWithoutARebuild) {
  std::vector<uint8_t> bgra = grid.bytes();
  // Swapping bytes 0 and 2 of each pixel turns RGBA into BGRA, so both textures describe the same
  // picture and share one expected result.
  for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  const GLuint bgraTexture = makeTextureFromBytes(bgra, 4, 4);
  TYXTextureHolder bgraHolder = holder;
  bgraHolder.format = 1;
  bgraHolder.textures[0] = bgraTexture;
  const Image want = referencePicture(halfSize(), rgbaFetch(grid));

  TYXMatrixFilter filter;
  apply(filter, halfSize());
  filter.setInputTexture(&holder);  // RGBA first: one program for both
  const GLuint program = filter.getProgram();
  EXPECT_PICTURE_NEAR(draw(filter).bytes(), want.bytes());
  filter.setInputTexture(&bgraHolder);
  EXPECT_EQ(filter.getProgram(), program);
  EXPECT_PICTURE_NEAR(draw(filter).bytes(), want.bytes());
  glDeleteTextures(1, &bgraTexture);
}

// YUV 4:2:0 planes: a luma grid and constant chroma.
struct YuvPicture {
  // Width and height must be even: the chroma planes hold w / 2 by h / 2 bytes, 2 x 2 for a 4 x 4
  // picture.
  int width, height;
  std::vector<uint8_t> y, u, v;
  GLuint textures[3] = {0, 0, 0};
  YuvPicture(int w, int h, const std::function<int(int, int)>& luma, int cb, int cr)
      : width(w), height(h) {
    for (int row = 0; row < h; ++row) {
      for (int col = 0; col < w; ++col) y.push_back(static_cast<uint8_t>(luma(col, row)));
    }
    u.assign(static_cast<size_t>(w / 2) * (h / 2), static_cast<uint8_t>(cb));
    v.assign(static_cast<size_t>(w / 2) * (h / 2), static_cast<uint8_t>(cr));
    const auto made = TYXFilterUtils::loadYuvTexture(y.data(), u.data(), v.data(), w, h);
    // The names are copied out because the array returned by loadYuvTexture goes away with the
    // constructor's local pointer.
    std::copy(made.get(), made.get() + 3, textures);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // The object owns its three textures, so it has to outlive the holders filled from it and must
  // not be copied, or the names would be deleted twice.
  ~YuvPicture() { glDeleteTextures(3, textures); }
  void fill(TYXTextureHolder* holder) const {
    holder->format = 0;
    std::copy(textures, textures + 3, holder->textures);
    holder->width = width;
    holder->height = height;
  }
  int luma(int x, int row) const { return y[static_cast<size_t>(row) * width + x]; }
};

// Distinct for all 16 texels of a 4 x 4 picture and at most 30 + 150 + 30 = 210, so it fits a
// byte.
int lumaGrid(int x, int y) { return 30 + 50 * x + 10 * y; }

TEST_F(MatrixFilterTest, YuvPicturesAreConvertedAndPlaced) {
  const YuvPicture yuv(4, 4, lumaGrid, 100, 180);
  TYXTextureHolder yuvHolder;
  yuv.fill(&yuvHolder);
  const Fetch fetch = [&yuv](double x, double y) -> Rgba {
    if (x < 0 || x > 1 || y < 0 || y > 1) return {0, 0, 0, 0};
    // Inside the picture the half size placement asks for texel centres, so truncation finds the
    // texel: 0.625 * 4 = 2.5 gives column 2. Chroma is constant, so luma alone varies.
    return yuvToRgb(yuv.luma(static_cast<int>(x * 4), static_cast<int>(y * 4)), 100, 180);
  };
  for (float degrees : {0.0f, 90.0f}) {
    SCOPED_TRACE(degrees);
    Uniforms s = halfSize();
    s.degrees = degrees;
    TYXMatrixFilter filter;
    apply(filter, s);
    filter.setInputTexture(&yuvHolder);
    EXPECT_PICTURE_NEAR(draw(filter).bytes(), referencePicture(s, fetch).bytes());
  }
}

// The program ids are not compared with each other, since GL may hand out the name of a deleted
// program again. The proof is that RGB input draws correctly after YUV input.
TEST_F(MatrixFilterTest, SwitchingBetweenYuvAndRgbRebuildsTheProgram) {
  const YuvPicture yuv(4, 4, lumaGrid, 128, 128);
  TYXTextureHolder yuvHolder;
  yuv.fill(&yuvHolder);
  TYXMatrixFilter filter;
  apply(filter, halfSize());
  filter.setInputTexture(&yuvHolder);
  ASSERT_NE(filter.getProgram(), 0u);
  filter.setInputTexture(&holder);
  ASSERT_NE(filter.getProgram(), 0u);
  EXPECT_PICTURE_NEAR(draw(filter).bytes(), referencePicture(halfSize(), rgbaFetch(grid)).bytes());
}

TEST_F(MatrixFilterTest, PackedAlphaReadsTheMatteBesideThePicture) {
  // Left half the matte, right half the premultiplied colour.
  const int mattes[4] = {0, 255, 128, 64};
  Image packed(8, 4);
  Image shown(4, 4);  // what the placement should read
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const int m = mattes[(x + y) % 4];
      // Colours are premultiplied by the matte with integer rounding: m = 128 gives 100, 50, 25.
      // Their own alpha is 255, so the right transparency can come only from the left half.
      const Rgba c = colour(m * 200 / 255, m * 100 / 255, m * 50 / 255, 255);
      packed.at(x, y) = colour(m, m, m);
      packed.at(4 + x, y) = c;
      shown.at(x, y) = m > 0 ? Rgba{c[0], c[1], c[2], unit(m)} : Rgba{0, 0, 0, 0};
    }
  }
  const Fetch fetch = [&shown](double x, double y) -> Rgba {
    if (x < 0 || x > 1 || y < 0 || y > 1) return {0, 0, 0, 0};
    return shown.at(static_cast<int>(x * 4), static_cast<int>(y * 4));
  };
  const GLuint texture = makeTexture(packed);
  std::vector<uint8_t> bgra = packed.bytes();
  for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  const GLuint bgraTexture = makeTextureFromBytes(bgra, 8, 4);
  // Both byte orders are run, since the matte and the colour are read from the same texture.
  for (int format : {2, 1}) {
    SCOPED_TRACE(format == 1 ? "BGRA" : "RGBA");
    TYXTextureHolder packedHolder;
    packedHolder.format = format;
    packedHolder.textures[0] = format == 1 ? bgraTexture : texture;
    packedHolder.width = 8;
    packedHolder.height = 4;
    TYXMatrixFilter filter;
    apply(filter, halfSize());
    filter.setPackedAlpha(true);
    filter.setInputTexture(&packedHolder);
    // The picture counts as half of the 8 texels, so the placement sees a 4 x 4 picture like the
    // plain grid.
    EXPECT_EQ(filter.pictureWidth(), 4);
    EXPECT_PICTURE_NEAR(draw(filter).bytes(), referencePicture(halfSize(), fetch).bytes());
  }
  glDeleteTextures(1, &texture);
  glDeleteTextures(1, &bgraTexture);
}

TEST_F(MatrixFilterTest, YuvPackedAndSeparateAlphaGiveThePremultipliedPicture) {
  // Matte lumas; the matte is the red of its conversion (neutral chroma).
  auto matteLuma = [](int x, int y) { return (x + y) % 2 == 0 ? 230 : 126; };
  auto matteOf = [&](int x, int y) { return yuvToRgb(matteLuma(x, y), 128, 128)[0]; };
  auto colourOf = [](int x, int y) { return yuvToRgb(lumaGrid(x, y), 128, 128); };

  // Packed: one picture twice as wide, matte left.
  const YuvPicture packed(
      8, 4, [&](int x, int y) { return x < 4 ? matteLuma(x, y) : lumaGrid(x - 4, y); }, 128, 128);
  const Fetch packedFetch = [&](double x, double y) -> Rgba {
    if (x < 0 || x > 1 || y < 0 || y > 1) return {0, 0, 0, 0};
    const int c = static_cast<int>(x * 4), r = static_cast<int>(y * 4);
    const Rgba rgb = colourOf(c, r);
    // The packed colour is taken as already multiplied by its matte and passed on unchanged,
    // unlike in separateFetch. With a matte of 0.5, a colour of 0.8 stays 0.8 here but counts as
    // 0.4 there.
    return {rgb[0], rgb[1], rgb[2], matteOf(c, r)};
  };
  // Separate: the colour picture and its alpha picture, same size.
  const YuvPicture picture(4, 4, lumaGrid, 128, 128);
  const YuvPicture alpha(4, 4, matteLuma, 128, 128);
  const Fetch separateFetch = [&](double x, double y) -> Rgba {
    if (x < 0 || x > 1 || y < 0 || y > 1) return {0, 0, 0, 0};
    const int c = static_cast<int>(x * 4), r = static_cast<int>(y * 4);
    const Rgba rgb = colourOf(c, r);
    const double a = matteOf(c, r);
    return {rgb[0] * a, rgb[1] * a, rgb[2] * a, a};
  };

  {
    SCOPED_TRACE("packed");
    TYXTextureHolder h;
    packed.fill(&h);
    TYXMatrixFilter filter;
    apply(filter, halfSize());
    filter.setPackedAlpha(true);
    filter.setInputTexture(&h);
    EXPECT_PICTURE_NEAR(draw(filter).bytes(), referencePicture(halfSize(), packedFetch).bytes());
  }
  {
    SCOPED_TRACE("separate alpha picture");
    TYXTextureHolder h;
    picture.fill(&h);
    TYXTextureHolder a;
    alpha.fill(&a);
    TYXMatrixFilter filter;
    apply(filter, halfSize());
    // Both switches are on: the alpha picture takes the place of the packed layout, so the width
    // stays at 4 and is not halved.
    filter.setPackedAlpha(true);
    filter.setAlphaPicture(true);
    filter.setInputTexture(&h);
    filter.setAlphaTexture(&a);
    EXPECT_EQ(filter.pictureWidth(), 4);
    EXPECT_PICTURE_NEAR(draw(filter).bytes(), referencePicture(halfSize(), separateFetch).bytes());
  }
}

TEST_F(MatrixFilterTest, DeinterlacingMixesEachRowWithTheNext) {
  const Fetch fetch = [this](double x, double y) -> Rgba {
    auto at = [this](double px, double py) -> Rgba {
      if (px < 0 || px > 1 || py < 0 || py > 1) return {0, 0, 0, 0};
      return grid.at(static_cast<int>(px * 4), std::min(3, static_cast<int>(py * 4)));
    };
    // One row is 0.25 of the height. Sampling at -0.125 misses the picture, but its partner at
    // 0.125 hits row 0, so a half strength row appears above the picture; the bottom row is halved
    // the same way. The result is five rows high, output rows 1 to 5.
    const Rgba a = at(x, y), b = at(x, y + 0.25);
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2, (a[3] + b[3]) / 2};
  };
  TYXMatrixFilter filter;
  apply(filter, halfSize());
  filter.setDeinterlace(true);
  filter.setInputTexture(&holder);
  EXPECT_PICTURE_NEAR(draw(filter).bytes(), referencePicture(halfSize(), fetch).bytes());
}

// A source turned by a quarter swaps its width and height. For 90 degrees the top crop 0.2 becomes
// the left one and the left crop 0.1 the bottom one, while the scale becomes 0.5 * 4 / 2 = 1.0 by
// 0.25 * 2 / 4 = 0.125. Angles wrap: 450 gives the results of 90, and 270 those of -90.
TEST_F(MatrixFilterTest, SourceRotationRemapsCropSidesAndScale) {
  struct Case {
    float source;
    float crop[4];  // left, right, top, bottom as set
    float want[4];  // as uploaded
    float wantScale[2];
  };
  // A 4 x 2 picture, scale (0.5, 0.25).
  const Case cases[] = {
      {0, {0.1f, 0, 0.2f, 0}, {0.1f, 0, 0.2f, 0}, {0.5f, 0.25f}},
      {90, {0.1f, 0, 0.2f, 0}, {0.2f, 0.0f, 0.0f, 0.1f}, {1.0f, 0.125f}},
      {-90, {0.1f, 0.3f, 0.2f, 0.4f}, {0.3f, 0.1f, 0.4f, 0.2f}, {1.0f, 0.125f}},
      {270, {0.1f, 0.3f, 0.2f, 0.4f}, {0.3f, 0.1f, 0.4f, 0.2f}, {1.0f, 0.125f}},
      {450, {0.1f, 0, 0.2f, 0}, {0.2f, 0.0f, 0.0f, 0.1f}, {1.0f, 0.125f}},
  };
  // Only the size in the holder changes; the texture remains the 4 x 4 grid. The drawn picture is
  // therefore not compared, just the uploaded values.
  TYXTextureHolder wide = holder;
  wide.width = 4;
  wide.height = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    TYXMatrixFilter filter;
    apply(filter, halfSize());
    filter.setScale(0.5f, 0.25f);
    filter.setCrop(c.crop[0], c.crop[1], c.crop[2], c.crop[3]);
    filter.setRotation(c.source, 0.0f);
    filter.setInputTexture(&wide);
    // The draw comes before the getters because they report what was uploaded for it.
    draw(filter);
    float got[4];
    filter.uploadedCrop(&got[0], &got[1], &got[2], &got[3]);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], c.want[i]) << "side " << i;
    float sx = 0, sy = 0;
    filter.uploadedScale(&sx, &sy);
    EXPECT_FLOAT_EQ(sx, c.wantScale[0]);
    EXPECT_FLOAT_EQ(sy, c.wantScale[1]);
  }
}

// If the larger scale is above 1, both are divided by it: (0.5, 3) becomes (0.1667, 1). The pair
// (0.8, 0.6) has nothing above 1 and stays as it is.
TEST_F(MatrixFilterTest, KeyframeAnimationScaleIsNormalisedToOne) {
  struct Case {
    float sx, sy, wantX, wantY;
  };
  const Case cases[] = {
      {2.0f, 1.0f, 1.0f, 0.5f}, {0.5f, 3.0f, 0.5f / 3.0f, 1.0f}, {0.8f, 0.6f, 0.8f, 0.6f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sx);
    TYXMatrixFilter filter;
    apply(filter, halfSize());
    filter.setScale(c.sx, c.sy);
    filter.setJsonAnima(true);
    filter.setInputTexture(&holder);
    draw(filter);
    EXPECT_FLOAT_EQ(filter.jsonScaleX(), c.wantX);
    EXPECT_FLOAT_EQ(filter.jsonScaleY(), c.wantY);
    // The displayed aspect comes from the pair before the normalisation.
    EXPECT_FLOAT_EQ(filter.perWhVideo(), c.sx / c.sy);
  }
}

TEST_F(MatrixFilterTest, PictureWithoutSizeIsInvisibleOverItsBackground) {
  TYXTextureHolder empty = holder;
  empty.width = 0;
  empty.height = 0;
  TYXMatrixFilter filter;
  Uniforms s = halfSize();
  s.sx = 0.0;
  s.sy = 0.0;
  apply(filter, s);
  filter.setInputTexture(&empty);
  const Image got = draw(filter);
  const Image want(kOut, kOut, s.bg);
  EXPECT_PICTURE_NEAR(got.bytes(), want.bytes());
  // With size and scale all zero, a plain quotient would be 0 / 0, and a NaN aspect would spread
  // into the placement.
  EXPECT_TRUE(std::isfinite(filter.perWhVideo()));
}

TEST_F(MatrixFilterTest, FrameWithoutPictureShowsTheBackgroundAlone) {
  const Image background(kOut, kOut, halfSize().bg);
  {
    SCOPED_TRACE("no picture yet");
    TYXMatrixFilter filter;
    apply(filter, halfSize());
    filter.setInputTexture(nullptr);
    EXPECT_PICTURE_NEAR(draw(filter).bytes(), background.bytes());
  }
  {
    SCOPED_TRACE("picture of an earlier frame");
    TYXMatrixFilter filter;
    apply(filter, halfSize());
    filter.setInputTexture(&holder);
    // The result is not needed; this draw gives the filter a picture that the null input must then
    // make it drop.
    draw(filter);
    filter.setInputTexture(nullptr);
    EXPECT_PICTURE_NEAR(draw(filter).bytes(), background.bytes());
    // The placement set earlier still holds after the null frame; only the texture is given again.
    filter.setInputTexture(&holder);
    EXPECT_PICTURE_NEAR(draw(filter).bytes(),
                        referencePicture(halfSize(), rgbaFetch(grid)).bytes());
  }
}

TEST_F(MatrixFilterTest, BlurLevelIsClampedOnFirstUse) {
  struct Case {
    int asked, level, blurLevel;
  };
  // The asked level is limited to 0..3, and the blur filter behind it starts at 1, so level 0
  // still gets a working filter.
  const Case cases[] = {{-2, 0, 1}, {0, 0, 1}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {7, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    TYXMatrixFilter filter;
    filter.setBlurRadius(c.asked);
    EXPECT_EQ(filter.blurLevel(), c.level);
    ASSERT_NE(filter.currentBlurFilter(), nullptr);
    EXPECT_EQ(filter.currentBlurFilter()->level(), c.blurLevel);
  }
}

TEST_F(MatrixFilterTest, ImageBackgroundWithoutImageFallsBackToTheColour) {
  for (int type : {3, 4}) {
    SCOPED_TRACE(type);
    TYXMatrixFilter filter;
    apply(filter, halfSize());
    filter.setBgType(type);
    filter.setInputTexture(&holder);
    GLuint background = 1;
    const Image got = draw(filter, &background);
    // The filter itself changes its type to the plain colour, 1, and does not merely draw as if it
    // had.
    EXPECT_EQ(filter.bgType(), 1);
    EXPECT_EQ(background, 0u);
    EXPECT_PICTURE_NEAR(got.bytes(), referencePicture(halfSize(), rgbaFetch(grid)).bytes());
  }
}

TEST_F(MatrixFilterTest, ImageBackgroundsLieBehindThePicture) {
  // A 2 x 2 tile and a 16 x 8 image that covers the 8 x 8 output by its
  // middle columns; both land on texel centres.
  Image tile(2, 2);
  tile.at(0, 0) = colour(255, 0, 0);
  tile.at(1, 0) = colour(0, 255, 0);
  tile.at(0, 1) = colour(0, 0, 255);
  tile.at(1, 1) = colour(255, 255, 0);
  Image wide = gridImage(16, 8);
  const std::string tilePath = writePpm("tile.ppm", tile);
  const std::string widePath = writePpm("wide.ppm", wide);

  Image tiled(kOut, kOut);
  Image covered(kOut, kOut);
  for (int y = 0; y < kOut; ++y) {
    for (int x = 0; x < kOut; ++x) {
      // One tile texel covers one output pixel, so the tile repeats four times each way.
      tiled.at(x, y) = tile.at(x % 2, y % 2);
      // Covering 8 x 8 with 16 x 8 needs a scale of max(8 / 16, 8 / 8) = 1, which leaves 8 columns
      // over, 4 on each side; columns 4 to 11 are seen.
      covered.at(x, y) = wide.at(4 + x, y);
    }
  }
  struct Case {
    int type;
    std::string path;
    const Image* background;
  };
  const Case cases[] = {{3, tilePath, &tiled}, {4, widePath, &covered}};
  int clip = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TYXMatrixFilter filter;
    apply(filter, halfSize());
    filter.setBgType(c.type);
    filter.setBgImageInfo(++clip, false, c.path);
    // The image is loaded by setBgImageInfo already, before any input texture or draw.
    ASSERT_NE(filter.bgImageTexture(), 0u);
    filter.setInputTexture(&holder);
    GLuint background = 0;
    const Image got = draw(filter, &background);
    EXPECT_NE(background, 0u);
    EXPECT_EQ(filter.bgType(), c.type);
    EXPECT_PICTURE_NEAR(got.bytes(),
                        referencePicture(halfSize(), rgbaFetch(grid), c.background).bytes());
  }
}

TEST_F(MatrixFilterTest, BackgroundImageIsReloadedOnlyForAnotherClipAndPath) {
  const std::string a = writePpm("a.ppm", gridImage(2, 2));
  const std::string b = writePpm("b.ppm", gridImage(3, 2));
  TYXMatrixFilter filter;
  filter.setBgImageInfo(1, false, a);
  const GLuint first = filter.bgImageTexture();
  ASSERT_NE(first, 0u);
  filter.setBgImageInfo(1, false, b);  // same clip: kept
  EXPECT_EQ(filter.bgImageTexture(), first);
  filter.setBgImageInfo(2, false, a);  // same path: kept
  EXPECT_EQ(filter.bgImageTexture(), first);
  filter.setBgImageInfo(2, true, b);  // forced, new path
  // GL may reuse the name of a deleted texture, so this check holds only if the new texture is
  // created while the old one still exists.
  EXPECT_NE(filter.bgImageTexture(), first);
  EXPECT_NE(filter.bgImageTexture(), 0u);
}

TEST_F(MatrixFilterTest, BlurredBackgroundIsTheDimmedPictureAround) {
  // A uniform picture: the blur only scales it by its applied weights.
  const Image flat(4, 4, colour(200, 120, 60));
  const GLuint flatTexture = makeTexture(flat);
  TYXTextureHolder flatHolder = holder;
  flatHolder.textures[0] = flatTexture;
  for (int level : {0, 2}) {
    SCOPED_TRACE(level);
    TYXMatrixFilter filter;
    Uniforms s = halfSize();
    apply(filter, s);
    filter.setBgType(2);
    filter.setBlurRadius(level);
    filter.setInputTexture(&flatHolder);
    GLuint background = 0;
    const Image got = draw(filter, &background);
    ASSERT_NE(background, 0u);
    const TYXBlurFilter* blur = filter.currentBlurFilter();
    // The level is read from the blur filter, not from the loop, because an asked level of 0 runs
    // the blur of level 1.
    const int taps = TYXBlurFilter::tapRadius(blur->level());
    double applied = 0;
    const double sd = taps / 3.0;
    // Sums the Gaussian over the offsets -(taps - 1) to taps - 1 with a deviation of a third of
    // the radius. Divided by the filter's own weightSum, it gives the factor by which one pass
    // scales a uniform colour.
    for (int i = -(taps - 1); i < taps; ++i) {
      applied += std::exp(-i * i / (2 * sd * sd)) / std::sqrt(2 * 3.1415926 * sd * sd);
    }
    applied /= blur->weightSum();
    // Two passes, each rounded to bytes.
    const Rgba c = flat.at(0, 0);
    Rgba dim{};
    for (int i = 0; i < 3; ++i) {
      // The first pass is rounded to a byte before the second reads it. With a factor of 0.9, 200
      // becomes 180 and then 162.
      dim[i] = std::round(std::round(c[i] * 255 * applied) * applied) / 255;
    }
    dim[3] = 1.0;
    Image want(kOut, kOut, dim);
    // The opaque picture covers pixels 2 to 5 at full brightness; the dimmed copy is seen only in
    // the border around it.
    for (int y = 2; y < 6; ++y) {
      for (int x = 2; x < 6; ++x) want.at(x, y) = c;
    }
    EXPECT_PICTURE_NEAR(got.bytes(), want.bytes());
  }
  glDeleteTextures(1, &flatTexture);
}

TEST_F(MatrixFilterTest, KeyframeAnimationDrawsThePictureAloneAndHandsOutTheBackground) {
  const std::string tilePath = writePpm("tile2.ppm", gridImage(2, 2));
  TYXMatrixFilter filter;
  Uniforms s = halfSize();
  apply(filter, s);
  filter.setBgType(3);
  filter.setBgImageInfo(5, false, tilePath);
  filter.setInputTexture(&holder);
  // The draw helper is bypassed because it passes false, so the records have to be released here.
  TYXFilterUtils::freeFboRecords();
  GLuint background = 0;
  GLuint picture = 0;
  filter.drawClip(true, &background, &picture);
  EXPECT_NE(background, 0u);
  EXPECT_EQ(filter.drawType(), 2);
  Uniforms alone = s;
  // The picture must come out as if over a transparent background, since the image background is
  // returned in a texture of its own.
  alone.bg = {0, 0, 0, 0};
  EXPECT_PICTURE_NEAR(readImage(picture, kOut, kOut).bytes(),
                      referencePicture(alone, rgbaFetch(grid)).bytes());
}

}  // namespace
}  // namespace placement_test

namespace placement_test {
namespace {

// Filters of one kind share their program: every placement alive at once,
// drawn in turn and again, each gives its own reference picture, so no
// filter draws with the values another left in the program.
TEST_F(MatrixFilterTest, FiltersSharingAProgramEachDrawTheirOwnPlacement) {
  const std::vector<PlacementCase> cases = exactCases();
  std::vector<std::unique_ptr<TYXMatrixFilter>> filters;
  for (const PlacementCase& c : cases) {
    filters.emplace_back(new TYXMatrixFilter);
    // All filters are set up before the first draw, so their values must be kept per filter and
    // not just in the program.
    apply(*filters.back(), c.s);
    filters.back()->setInputTexture(&holder);
  }
  std::set<GLuint> programs;
  for (const auto& f : filters) programs.insert(f->getProgram());
  EXPECT_EQ(programs.size(), 1u) << "one program for every placement of one picture kind";
  // The count matches only if no filter from outside this test still holds the program.
  EXPECT_EQ(TYXGLObjects::programUsers(filters[0]->getProgram()), filters.size());
  // In the second round the first filter draws right after the last one, so values left in the
  // program by a different placement would show.
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(std::string(cases[i].name) + (round ? ", drawn again" : ""));
      Uniforms expected = cases[i].s;
      if (!(expected.sx > 0 && expected.sy > 0)) expected.sx = expected.sy = 0.000001;
      EXPECT_PICTURE_NEAR(draw(*filters[i]).bytes(),
                          referencePicture(expected, rgbaFetch(grid)).bytes());
    }
  }
  const GLuint shared = filters[0]->getProgram();
  filters.pop_back();
  EXPECT_TRUE(glIsProgram(shared)) << "kept while a filter uses it";
  filters.clear();
  // GL keeps a deleted program alive while it is current, so it has to be unbound before
  // glIsProgram can report false.
  glUseProgram(0);
  EXPECT_FALSE(glIsProgram(shared)) << "deleted with its last filter";
}

}  // namespace
}  // namespace placement_test
