// The fragment parts drawn through a clip host on a tiny layer and read
// back: rolled copies, ghost copies, light bands, blurs, hidden frames and
// a shadow.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "module/render/filters/motion/tyx_loop2_controllers.h"
#include "module/render/filters/motion/tyx_roll_controllers.h"
#include "controller_maker_util.h"

namespace {

using controller_maker::ControlledClip;
using motion_test::Span;
using namespace ZrMotionFiliter;

using Rgba = std::array<int, 4>;
const Rgba kRed = {255, 0, 0, 255};
const Rgba kBlue = {0, 0, 255, 255};

class ControllerDrawTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (GLuint t : textures_) glDeleteTextures(1, &t);
  }
  // A w x h picture, row 0 on top (v = 0), sampled at the nearest texel.
  GLuint picture(int w, int h, const std::function<Rgba(int, int)>& at) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const Rgba p = at(x, y);
        for (int c : p) pixels.push_back(static_cast<uint8_t>(c));
      }
    }
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    textures_.push_back(t);
    return t;
  }
  // Top half (v < 0.5) red, bottom half blue.
  GLuint halvesTopBottom(int w, int h) {
    return picture(w, h, [h](int, int y) { return y < h / 2 ? kRed : kBlue; });
  }
  // Left half red, right half blue.
  GLuint halvesLeftRight(int w, int h) {
    return picture(w, h, [w](int x, int) { return x < w / 2 ? kRed : kBlue; });
  }
  GLuint solid(const Rgba& colour) {
    return picture(4, 4, [&](int, int) { return colour; });
  }

  std::vector<GLuint> textures_;
};

// Pixel (x, row) of a read-back w-wide picture; row r shows v = (r + 0.5) / h.
Rgba at(const std::vector<uint8_t>& pixels, int w, int x, int row) {
  const size_t i = (static_cast<size_t>(row) * w + x) * 4;
  return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

void expectPixel(const std::vector<uint8_t>& pixels, int w, int x, int row, const Rgba& want,
                 int tolerance = 2) {
  const Rgba got = at(pixels, w, x, row);
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(got[c], want[c], tolerance) << "pixel " << x << ", " << row << " channel " << c;
  }
}

bool allTransparent(const std::vector<uint8_t>& pixels) {
  return std::all_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b == 0; });
}

TEST_F(ControllerDrawTest, RollUpShowsALaterCopyWhileItRolls) {
  // n = 4: par.x = cbrt(0.5) at frame 2, so v = 0.25 shows the copy's
  // v = 0.25 + 8.4 par.x - 6 = 0.917 (blue); once rolled in, red again.
  const GLuint pic = halvesTopBottom(10, 10);
  ControlledClip host(&makeController<RollUp_Controller>, 10069, true);
  host.setUp(Span{4, 0, 0}, 10, 10, 0.5f, 0.5f, 1, 1);
  EXPECT_TRUE(allTransparent(host.drawFrame(0, pic, 10, 10)));
  std::vector<uint8_t> rolling = host.drawFrame(2, pic, 10, 10);
  expectPixel(rolling, 10, 5, 2, kBlue);
  std::vector<uint8_t> settled = host.drawFrame(5, pic, 10, 10);
  expectPixel(settled, 10, 5, 2, kRed);
  expectPixel(settled, 10, 5, 7, kBlue);
}

TEST_F(ControllerDrawTest, UpOverlapDrawsOnlyTheFirstGhostAtFirst) {
  // n = 10, frame 3: offsets (-0.32, -2, -2); the first copy is sampled
  // 0.32 higher with a third of the alpha, the others are not drawn.
  const GLuint pic = halvesTopBottom(10, 10);
  ControlledClip host(&makeController<UpOverlap_Controller>, 10089, true);
  host.setUp(Span{10, 0, 0}, 10, 10, 0.5f, 0.5f, 1, 1);
  const std::vector<uint8_t> pixels = host.drawFrame(3, pic, 10, 10);
  expectPixel(pixels, 10, 5, 7, {85, 0, 0, 85});  // v 0.75 shows v 0.43
  expectPixel(pixels, 10, 5, 9, {0, 0, 85, 85});  // v 0.95 shows v 0.63
}

TEST_F(ControllerDrawTest, HighLightLaysTwoBandsOverThePicture) {
  // Frame 20: par.x = 0.7 - 20 0.034 = 0.02; at u = 0.55 the band of 0.8
  // spans v 0.635 .. 0.835 and the band of 0.5 spans v 0.865 .. 0.965.
  const GLuint pic = solid(kRed);
  ControlledClip host(&makeController<HighLight_Controller>, 10525, true);
  host.setUp(Span{4, 0, 1}, 10, 10, 0.5f, 0.5f, 1, 1);
  const std::vector<uint8_t> pixels = host.drawFrame(20, pic, 10, 10);
  expectPixel(pixels, 10, 5, 7, {255, 204, 204, 255});
  expectPixel(pixels, 10, 5, 9, {255, 128, 128, 255});
  expectPixel(pixels, 10, 5, 4, kRed);
}

// The shares of the left and the right half of a `texels`-wide picture in
// a blur of 41 taps (weights 20 - |r|) at `u`, each tap `spread` r away;
// taps outside the picture are transparent.
std::array<double, 2> blurShares(double u, double spread, int texels) {
  double left = 0.0, right = 0.0, total = 0.0;
  for (int r = -20; r <= 20; ++r) {
    const double weight = 20.0 - std::abs(r);
    const double tap = u + spread * r;
    total += weight;
    if (tap < 0.0 || tap > 1.0) continue;
    const int texel = std::min(static_cast<int>(std::floor(tap * texels)), texels - 1);
    (texel < texels / 2 ? left : right) += weight;
  }
  return {left / total, right / total};
}

// Premultiplied red and blue shares with `cover` of the alpha.
Rgba mix(const std::array<double, 2>& shares, double cover) {
  const auto byte = [](double v) { return static_cast<int>(std::lround(255 * v)); };
  return {byte(shares[0] * cover), 0, byte(shares[1] * cover),
          byte((shares[0] + shares[1]) * cover)};
}

TEST_F(ControllerDrawTest, BlurHorMixesAlongTheRow) {
  // n = 5, frame 3: blur 2 of 1/40 per tap; opaque.
  const GLuint pic = halvesLeftRight(40, 4);
  ControlledClip host(&makeController<BlurHor_Controller>, 10059, true);
  host.setUp(Span{5, 0, 0}, 40, 4, 0.5f, 0.5f, 1, 1);
  const std::vector<uint8_t> pixels = host.drawFrame(3, pic, 40, 4);
  for (int x : {4, 16, 20, 24, 38}) {
    SCOPED_TRACE(testing::Message() << "column " << x);
    expectPixel(pixels, 40, x, 2, mix(blurShares((x + 0.5) / 40.0, 2.0 / 40.0, 40), 1.0));
  }
}

TEST_F(ControllerDrawTest, LightBlurIsPlainAtRestAndSoftWhileItBlurs) {
  const GLuint pic = halvesLeftRight(8, 8);
  ControlledClip host(&makeController<LightBlur_Controller>, 10088, false);
  host.setUp(Span{4, 0, 0}, 8, 8, 0.5f, 0.5f, 1, 1);
  const std::vector<uint8_t> rest = host.drawFrame(0, pic, 8, 8);
  expectPixel(rest, 8, 3, 4, kRed);
  expectPixel(rest, 8, 4, 4, kBlue);
  // Exit frame 1: blur 0.25 of 1/8 per tap both ways, the picture 1.125
  // times as large; the weights are a product, so the shares are too.
  const std::vector<uint8_t> soft = host.drawFrame(1, pic, 8, 8);
  const double spread = 0.25 / 8.0;
  for (int x : {1, 4}) {
    SCOPED_TRACE(testing::Message() << "column " << x);
    const double u = 0.5 + ((x + 0.5) / 8.0 - 0.5) / 1.125;
    const double v = 0.5 + (4.5 / 8.0 - 0.5) / 1.125;
    const std::array<double, 2> down = blurShares(v, spread, 8);
    expectPixel(soft, 8, x, 4, mix(blurShares(u, spread, 8), down[0] + down[1]));
  }
}

TEST_F(ControllerDrawTest, Shout2IsHiddenAtItsStartAndRestart) {
  // Size 0 at frame 0 and on the restart frame 210 (speed 1).
  const GLuint pic = solid(kRed);
  ControlledClip host(&makeController<Shout2_Controller>, 10523, true);
  host.setUp(Span{4, 0, 1}, 8, 8, 0.5f, 0.5f, 1, 1);
  EXPECT_TRUE(allTransparent(host.drawFrame(0, pic, 8, 8)));
  EXPECT_TRUE(allTransparent(host.drawFrame(210, pic, 8, 8)));
  expectPixel(host.drawFrame(30, pic, 8, 8), 8, 4, 4, kRed);
}

TEST_F(ControllerDrawTest, ShadowShakeDrawsAHalfShadowBesideThePicture) {
  // A half-size picture in the middle of 20 x 20: the picture covers its
  // shadow. Beside it the shadow's alpha is half the blur's times a grain;
  // its colour was divided by the grained alpha, so it is half the blur's
  // red (less only where taps fall outside the picture), never below the
  // alpha.
  const GLuint pic = solid(kRed);
  ControlledClip host(&makeController<ShadowShake_Controller>, 10521, true);
  host.setUp(Span{4, 0, 5}, 20, 20, 0.5f, 0.5f, 0.5f, 0.5f);
  const std::vector<uint8_t> pixels = host.drawFrame(3, pic, 20, 20);
  expectPixel(pixels, 20, 10, 10, kRed);
  int shaded = 0;
  for (int row = 7; row <= 12; ++row) {
    const Rgba p = at(pixels, 20, 4, row);
    EXPECT_LE(p[3], 129) << "row " << row;
    EXPECT_LE(p[0], 129) << "row " << row;
    EXPECT_LE(p[3], p[0] + 1) << "row " << row;
    EXPECT_EQ(p[1] + p[2], 0) << "row " << row;
    shaded += p[3] > 0 ? 1 : 0;
  }
  EXPECT_GT(shaded, 0);
}

struct InsideCase {
  const char* name;
  MotionControllerMaker make;
  int32_t code;
  bool isIn;
  int32_t k;
};

// Controllers whose picture only moves by a fraction of a pixel here.
const InsideCase kInside[] = {
    {"Shake3", &makeController<Shake3_Controller>, 10517, true, 7},
    {"StrongWaveAcross", &makeController<StrongWave_Controller>, 10513, true, 7},
    {"StrongWaveDown", &makeController<StrongWave_Controller>, 10514, false, 7},
    {"RollDownSettled", &makeController<RollDown_Controller>, 10067, true, 5},
    {"BlurHorSettled", &makeController<BlurHor_Controller>, 10059, true, 5},
    {"LeftOverlapSettled", &makeController<LeftOverlap_Controller>, 10093, true, 6},
};

class InsideDrawTest : public ControllerDrawTest,
                       public ::testing::WithParamInterface<InsideCase> {};

TEST_P(InsideDrawTest, DrawsThePictureInside) {
  const InsideCase& c = GetParam();
  const GLuint pic = solid(kRed);
  ControlledClip host(c.make, c.code, c.isIn);
  host.setUp(Span{4, 0, 3}, 8, 8, 0.5f, 0.5f, 1, 1);
  const std::vector<uint8_t> pixels = host.drawFrame(c.k, pic, 8, 8);
  for (int x = 2; x <= 5; ++x) expectPixel(pixels, 8, x, 4, kRed);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Controllers, InsideDrawTest, ::testing::ValuesIn(kInside),
                         [](const testing::TestParamInfo<InsideCase>& info) {
                           return info.param.name;
                         });

}  // namespace
