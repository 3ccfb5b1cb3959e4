// The motion host's matrix and span arithmetic, on the CPU.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "module/render/filters/tyx_still_motion.h"

namespace {

// A host whose placement can be set without GL.
class MatrixHost : public TYXStillMotion {
 public:
  // The tests in this document give their placement layers the same motion code, 10001.
  MatrixHost() : TYXStillMotion(10001) {}
  using TYXBaseMotion::setMatrixMode;
};

// Column-major element (row, column).
float at(const float* m, int row, int col) { return m[col * 4 + row]; }

// In a 16:9 frame the model matrix squeezes y by height over width, and the projection has to undo
// exactly that for a centred quad to fill the frame. Changing the ratio on one side only would
// break the identity here.
TEST(MotionMatrix, FullFrameQuadMapsToIdentityOnXAndY) {
  MatrixHost host;
  host.setOutputSize(1920, 1080, 1.0f, 1.0f);
  host.setCenter(0.5f, 0.5f);
  host.UpdateMatrix();
  EXPECT_FLOAT_EQ(at(host.modelMatrix(), 0, 0), 1.0f);
  // 1080 / 1920 = 0.5625, so both axes are measured in units of half the width. The matching
  // element of the full product is 0.5625 / 0.5625 = 1.
  EXPECT_FLOAT_EQ(at(host.modelMatrix(), 1, 1), 0.5625f);
  EXPECT_FLOAT_EQ(at(host.modelMatrix(), 2, 2), 1.0f);
  const float* mvp = host.mvpMatrix();
  // Only the x and y rows are compared, so depth and w are left open.
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 4; ++col) {
      EXPECT_NEAR(at(mvp, row, col), row == col ? 1.0f : 0.0f, 1e-6) << row << "," << col;
    }
  }
  // UpdateMatrix clears the changed flag, which the rebuild test further down relies on.
  EXPECT_FALSE(host.matrixChanged());
}

TEST(MotionMatrix, CentreGivesTranslationInQuadSpace) {
  struct Case {
    float cx, cy, tx, ty;
  };
  // A centre of 0.5 means no shift. For x, 2 * 0.75 - 1 = 0.5. For y the same step is then scaled
  // by the frame ratio: (2 * 0.25 - 1) * 0.5625 = -0.28125.
  const Case cases[] = {{0.75f, 0.5f, 0.5f, 0.0f}, {0.5f, 0.25f, 0.0f, -0.28125f}};
  for (const Case& c : cases) {
    MatrixHost host;
    host.setOutputSize(1920, 1080, 1.0f, 1.0f);
    host.setCenter(c.cx, c.cy);
    host.UpdateMatrix();
    EXPECT_FLOAT_EQ(at(host.modelMatrix(), 0, 3), c.tx);
    EXPECT_FLOAT_EQ(at(host.modelMatrix(), 1, 3), c.ty);
  }
}

TEST(MotionMatrix, RotationSetsEdgeSofteningAndModeTwoNeverRotates) {
  struct Case {
    float degrees;
    int mode;
    float onePixelZ;
    bool rotated;
  };
  // The third value of onePixel is a flag and not a measure of the angle: 90, 270 and 360 degrees
  // leave it at 0, while 180 and 45 set it to 1. In mode 2 the angle is ignored, so 90 degrees
  // gives neither rotation nor softening.
  const Case cases[] = {{0.0f, 0, 0.0f, false},  {90.0f, 0, 0.0f, true},  {180.0f, 0, 1.0f, true},
                        {270.0f, 0, 0.0f, true}, {360.0f, 0, 0.0f, true}, {45.0f, 1, 1.0f, true},
                        {90.0f, 2, 0.0f, false}};
  for (const Case& c : cases) {
    MatrixHost host;
    // A square frame keeps the height ratio at 1, so column 0 holds the bare cosine and sine.
    host.setOutputSize(100, 100, 1.0f, 1.0f);
    host.setCenter(0.5f, 0.5f);
    host.setMatrixMode(c.mode);
    host.setRotation(c.degrees);
    host.UpdateMatrix();
    EXPECT_EQ(host.onePixel()[2], c.onePixelZ) << c.degrees;
    // Column 0 of the model: where the quad's x axis goes.
    const float* m = host.modelMatrix();
    // Degrees to radians, pi / 180. The 360 row counts as rotated but ends near (1, 0), which the
    // tolerance below absorbs.
    const float radians = c.degrees * 0.017453292519943295f;
    const float wantX = c.rotated ? std::cos(radians) : 1.0f;
    const float wantY = c.rotated ? std::sin(radians) : 0.0f;
    EXPECT_NEAR(at(m, 0, 0), wantX, 1e-5) << c.degrees << " mode " << c.mode;
    EXPECT_NEAR(at(m, 1, 0), wantY, 1e-5) << c.degrees << " mode " << c.mode;
  }
}

TEST(MotionMatrix, OnePixelIsAThirdOfALayerPixel) {
  MatrixHost host;
  host.setOutputSize(300, 150, 1.0f, 1.0f);
  host.setScale(0.5f, 2.0f);
  host.UpdateMatrix();
  // One over three times the layer's size in pixels: 300 * 0.5 * 3 = 450 across and 150 * 2 * 3 =
  // 900 down. The scale therefore has to be part of the divisor.
  EXPECT_FLOAT_EQ(host.onePixel()[0], 1.0f / 450.0f);
  EXPECT_FLOAT_EQ(host.onePixel()[1], 1.0f / 900.0f);
}

TEST(MotionMatrix, OnlyChangedPlacementRebuildsTheMatrix) {
  MatrixHost host;
  host.setOutputSize(64, 32, 1.0f, 1.0f);
  host.setCenter(0.3f, 0.6f);
  host.setScale(1.5f, 0.5f);
  host.setRotation(10.0f);
  host.UpdateMatrix();
  // The setters compare with the stored values, so repeating the same placement must not mark the
  // matrix as changed. Asking for mirroring leaves the flag alone as well.
  host.setOutputSize(64, 32, 1.0f, 1.0f);
  host.setCenter(0.3f, 0.6f);
  host.setScale(1.5f, 0.5f);
  host.setRotation(10.0f);
  host.setMirror(true, true);
  EXPECT_FALSE(host.matrixChanged());
  host.setCenter(0.31f, 0.6f);
  EXPECT_TRUE(host.matrixChanged());
  host.UpdateMatrix();
  // NaN compares unequal to every number, so it counts as a change from 10 degrees.
  host.setRotation(std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(host.matrixChanged());
}

TEST(MotionMatrix, RotateNormalisesAnArbitraryAxis) {
  float a[16], b[16];
  matrixIdentity(a);
  matrixIdentity(b);
  matrixRotate(a, 30.0f, 0.0f, 0.0f, 1.0f);
  // The axis (0, 0, 2) must be divided by its length first; used as it stands, it would distort
  // the matrix instead of giving the same 30 degrees.
  matrixRotate(b, 30.0f, 0.0f, 0.0f, 2.0f);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], 1e-6) << i;
  // The z-axis rotation has -sin at row 0, column 1.
  EXPECT_NEAR(at(a, 0, 1), -0.5f, 1e-6);
  EXPECT_NEAR(at(a, 1, 0), 0.5f, 1e-6);
}

TEST(MotionMatrix, TranslateAndScaleApplyBeforeTheExistingMatrix) {
  float m[16];
  matrixIdentity(m);
  matrixScale(m, 2.0f, 3.0f, 1.0f);
  matrixTranslate(m, 1.0f, 1.0f, 0.0f);  // m = S * T: the translation is scaled
  EXPECT_FLOAT_EQ(at(m, 0, 3), 2.0f);
  EXPECT_FLOAT_EQ(at(m, 1, 3), 3.0f);
  float ortho[16];
  // The scale of y is 2 / (top - bottom) = 2 / 1 = 2, and that of z is -2 / (far - near) = -2 / 2
  // = -1.
  matrixOrtho(ortho, -1.0f, 1.0f, -0.5f, 0.5f, -1.0f, 1.0f);
  EXPECT_FLOAT_EQ(at(ortho, 1, 1), 2.0f);
  EXPECT_FLOAT_EQ(at(ortho, 2, 2), -1.0f);
  EXPECT_FLOAT_EQ(at(ortho, 3, 3), 1.0f);
}

TEST(MotionSpan, FramesOfFortyMillisecondsAndTheExitDelay) {
  struct Case {
    int32_t record[4];
    int32_t duration, begin, end, speed, delay;
  };
  // Times divide by 40 and round down: 2975 / 40 gives 74 and 79 / 40 gives 1. The delay comes
  // from the milliseconds and not from the rounded frames: in the last row 198 - 40 - 79 = 79 ms
  // is 1 frame, whereas 4 - 1 - 1 would give 2. A negative rest gives 0.
  const Case cases[] = {
      {{1000, 2000, 2975, 3}, 25, 50, 74, 3, 0},  // end - begin - duration = -25
      {{1000, 0, 5000, 0}, 25, 0, 125, 0, 100},   // 4000 ms of waiting
      {{79, 40, 198, 7}, 1, 1, 4, 7, 1},          // 79 ms longer than its duration
  };
  for (const Case& c : cases) {
    MatrixHost host;
    host.setMotionData(true, c.record, 7, 0.5f, true);
    EXPECT_EQ(host.durationFrames(), c.duration);
    EXPECT_EQ(host.beginFrame(), c.begin);
    EXPECT_EQ(host.endFrame(), c.end);
    EXPECT_EQ(host.speedLevel(), c.speed);
    EXPECT_EQ(host.delayFrames(), c.delay);
    EXPECT_EQ(host.layerId(), 7);
    EXPECT_FLOAT_EQ(host.wholeAlpha(), 0.5f);
    EXPECT_TRUE(host.packedAlpha());
    EXPECT_TRUE(host.motionDataChanged());
  }
}

TEST(MotionSpan, DefaultsBeforeAnyMotionData) {
  MatrixHost host;
  EXPECT_EQ(host.layerId(), -1);
  EXPECT_TRUE(host.isEnabled());
  EXPECT_EQ(host.textureKind(), TYXBaseMotion::kTextureRgba);
  EXPECT_EQ(host.durationFrames(), 50);
  EXPECT_EQ(host.delayFrames(), 60);
  EXPECT_FLOAT_EQ(host.wholeAlpha(), 1.0f);
  // A new host reports a change, so its first update has something to build.
  EXPECT_TRUE(host.matrixChanged());
  // A null record keeps the default timing, yet the layer id is still taken over.
  host.setMotionData(false, nullptr, 3, 1.0f, false);
  EXPECT_EQ(host.durationFrames(), 50);
  EXPECT_EQ(host.layerId(), 3);
}

}  // namespace
