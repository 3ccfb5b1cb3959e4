// The read-back: row order pinned (bottom row first, as the editing
// library takes it), sizes and reuse of the pixel buffer, and a picture
// that goes through placement, blending, read-back and the library's
// encoder and comes out upright.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/tyx_clip.h"
#include "libmorva.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_matrix_filter.h"
#include "module/render/filters/tyx_mix_filter.h"
#include "module/render/filters/tyx_render_output.h"
#include "morva_media.h"
#include "placement_test_util.h"
#include "render_test_util.h"
#include "texture_holders.h"

namespace placement_test {
namespace {

// What keepFrame saw last. The pixels are a copy, while pointer keeps only the address, for
// comparing buffers between frames. reserved and time start at -1 so that a delivered 0 can be
// told from no delivery.
struct Received {
  int calls = 0;
  const uint8_t* pointer = nullptr;
  std::vector<uint8_t> pixels;
  int32_t width = 0;
  int32_t height = 0;
  int32_t length = 0;
  int32_t reserved = -1;
  int32_t time = -1;
};

// Copies the frame during the call, because the output hands over the same buffer again for the
// next frame. user must point to a Received that outlives the output's draws.
void keepFrame(uint8_t* pixels, int32_t width, int32_t height, int32_t length, int32_t reserved,
               int32_t time, void* user) {
  auto* r = static_cast<Received*>(user);
  ++r->calls;
  r->pointer = pixels;
  r->pixels.assign(pixels, pixels + length);
  r->width = width;
  r->height = height;
  r->length = length;
  r->reserved = reserved;
  r->time = time;
}

// Row `y` of a picture handed to the callback, counted from the top.
const uint8_t* rowFromTop(const Received& r, int y) {
  // Memory starts with the bottom row, so the index is mirrored: with 3 rows of 5 pixels, y = 0 is
  // memory row 2, at byte 40.
  return r.pixels.data() + static_cast<size_t>(r.height - 1 - y) * r.width * 4;
}

// Frees the shared framebuffer records on both sides of a test, so that no test starts with
// targets left by another one.
class RenderOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { TYXFilterUtils::freeFboRecords(); }
  void TearDown() override { TYXFilterUtils::freeFboRecords(); }
};

TEST_F(RenderOutputTest, CallbackGetsTheRowsBottomFirst) {
  // Row v = 0 of the finished texture is its first row in memory; its
  // top-left pixel has a colour of its own.
  const int w = 5, h = 3;
  Image picture = gridImage(w, h);
  // Unique in the picture, because green is at least 30 in every pixel of gridImage.
  picture.at(0, 0) = colour(255, 0, 255);
  const GLuint texture = makeTexture(picture);
  Received r;
  TYXRenderOutput output(keepFrame, &r);
  output.setOutputSize(w, h);
  output.draw(texture, 40);
  ASSERT_EQ(r.calls, 1);
  ASSERT_EQ(r.width, w);
  ASSERT_EQ(r.height, h);
  const std::vector<uint8_t> want = picture.bytes();
  for (int y = 0; y < h; ++y) {
    // The texture's row 0 has to arrive as the last row in memory, so a missing flip fails here on
    // the outer rows.
    EXPECT_EQ(0, std::memcmp(rowFromTop(r, y), want.data() + static_cast<size_t>(y) * w * 4,
                             static_cast<size_t>(w) * 4))
        << "row " << y << " from the top";
  }
  const uint8_t* topLeft = rowFromTop(r, 0);
  EXPECT_EQ(topLeft[0], 255);
  EXPECT_EQ(topLeft[1], 0);
  EXPECT_EQ(topLeft[2], 255);
  EXPECT_EQ(r.time, 40);
  glDeleteTextures(1, &texture);
}

TEST_F(RenderOutputTest, FullHdFrameHasItsByteLengthAndTheSameBufferEachFrame) {
  // One flat colour, so enlarging 4 x 4 to full HD cannot change any value and the first and last
  // pixels can be checked exactly.
  const GLuint texture = makeTexture(Image(4, 4, colour(10, 20, 30)));
  Received r;
  TYXRenderOutput output(keepFrame, &r);
  output.setOutputSize(1920, 1080);
  output.draw(texture, 0);
  const uint8_t* first = r.pointer;
  // Setting an unchanged size must not remake the buffer; the pointer comparison below depends on
  // it.
  output.setOutputSize(1920, 1080);
  output.draw(texture, 40);
  EXPECT_EQ(r.calls, 2);
  EXPECT_EQ(r.length, 8294400);
  EXPECT_EQ(r.reserved, 0);
  EXPECT_EQ(r.pointer, first);
  EXPECT_EQ(r.pixels[0], 10);
  // The last pixel starts four bytes before the end, so two bytes before the end is its blue.
  EXPECT_EQ(r.pixels[8294400 - 2], 30);
  glDeleteTextures(1, &texture);
}

TEST_F(RenderOutputTest, SizeChangesRemakeTheTargetsAndTheBuffer) {
  // 4 x 4 and 8 x 2 both need 64 bytes, so a check of the byte count alone would miss that change.
  // The list then shrinks, grows and ends with a repeated size.
  const struct { int w, h; } sizes[] = {{4, 4}, {8, 2}, {2, 2}, {6, 5}, {6, 5}};
  Received r;
  TYXRenderOutput output(keepFrame, &r);
  int calls = 0;
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    const Image picture = gridImage(s.w, s.h);
    const GLuint texture = makeTexture(picture);
    output.setOutputSize(s.w, s.h);
    output.draw(texture, 0);
    int tw = 0, th = 0;
    render_test::textureSize(output.texture(), &tw, &th);
    EXPECT_EQ(tw, s.w);
    EXPECT_EQ(th, s.h);
    // Stops here if no frame came, as the row comparison would otherwise read the frame of the
    // previous size.
    ASSERT_EQ(r.calls, ++calls);
    EXPECT_EQ(r.width, s.w);
    EXPECT_EQ(r.height, s.h);
    EXPECT_EQ(r.length, s.w * s.h * 4);
    const std::vector<uint8_t> want = picture.bytes();
    for (int y = 0; y < s.h; ++y) {
      EXPECT_EQ(0, std::memcmp(rowFromTop(r, y), want.data() + static_cast<size_t>(y) * s.w * 4,
                               static_cast<size_t>(s.w) * 4));
    }
    glDeleteTextures(1, &texture);
  }
}

TEST_F(RenderOutputTest, InvalidSizeOrNoCallbackHandsNothingOn) {
  Received r;
  {
    render_test::LogCapture log;
    TYXRenderOutput output(keepFrame, &r);
    // A zero width leaves the output without a framebuffer, so the draw logs that and never
    // reaches the callback. The negative height below is refused in the same way.
    output.setOutputSize(0, 720);
    output.draw(0, 0);
    EXPECT_TRUE(log.contains("invalid output size width[0] height[720]"));
    EXPECT_TRUE(log.contains("no output framebuffer"));
    output.setOutputSize(4, -2);
    output.draw(0, 0);
  }
  EXPECT_EQ(r.calls, 0);
  // Nothing is asserted for the output without a callback; the test passes if these calls return
  // normally.
  TYXRenderOutput silent(nullptr, nullptr);
  silent.setOutputSize(4, 4);
  silent.draw(0, 0);
  silent.sendFrameToCallback(0);
}

// Draws one 64 x 36 frame through placement, normal blending and the
// read-back: a picture red above, blue below, with a green top-left corner.
Received drawUprightTestFrame() {
  const int w = 64, h = 36;
  Image picture(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The corner is a quarter of each side, 16 x 9 pixels. It is tested first because it lies
      // inside the red half.
      picture.at(x, y) = x < 16 && y < 9 ? colour(0, 255, 0)
                         : y < h / 2     ? colour(255, 0, 0)
                                         : colour(0, 0, 255);
    }
  }
  const GLuint texture = makeTexture(picture);
  TYXTextureHolder holder = render_test::rgbaHolder(texture, w, h);
  TYXMatrixFilter place;
  place.setOutputSize(w, h, 1.0f, 1.0f);
  place.setBgColor(0, 0, 0, 1);
  place.setInputTexture(&holder);
  const GLuint placed = place.drawClip(false, nullptr, nullptr);
  TYXMixFilter mix;
  mix.initShader(w, h, 0);
  mix.reset();
  mix.setAboveTexture(placed, w, h, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
  mix.setBgColor(0, 0, 0, 1);
  mix.setIntensity(1.0f, 0);
  // place and mix stay in scope until the read-back is done, so the textures they drew are still
  // there when output draws. The returned record holds its own copy of the pixels and needs none
  // of them.
  const GLuint finished = mix.draw();
  Received r;
  TYXRenderOutput output(keepFrame, &r);
  output.setOutputSize(w, h);
  output.draw(finished, 0);
  glDeleteTextures(1, &texture);
  return r;
}

TEST_F(RenderOutputTest, PlacedPictureKeepsItsTopLeftCornerThroughTheReadBack) {
  const Received r = drawUprightTestFrame();
  ASSERT_EQ(r.calls, 1);
  // Column 4 of row 2 lies well inside the green corner, away from the blended edges; column 60 of
  // the same row is in the red part.
  const uint8_t* topLeft = rowFromTop(r, 2) + 4 * 4;
  EXPECT_EQ(topLeft[0], 0);
  EXPECT_EQ(topLeft[1], 255);
  const uint8_t* topRight = rowFromTop(r, 2) + 60 * 4;
  EXPECT_EQ(topRight[0], 255);
  const uint8_t* bottom = rowFromTop(r, 33) + 32 * 4;
  EXPECT_EQ(bottom[2], 255);
  // In memory the first row is the bottom of the picture.
  EXPECT_EQ(r.pixels[2], 255);
  EXPECT_EQ(r.pixels[0], 0);
}

// Export callback that replaces the library's frame with the stored one. A different byte count is
// refused; a 64 x 36 frame has 9216 bytes. The row order is passed on untouched, which is what the
// test is about.
bool handBack(void*, mv_frame*, void* user, std::vector<uint8_t>* rgba) {
  const auto* r = static_cast<const Received*>(user);
  if (rgba->size() != r->pixels.size()) return false;
  *rgba = r->pixels;
  return true;
}

TEST_F(RenderOutputTest, ReadBackHandedToTheLibraryIsEncodedUpright) {
  const Received r = drawUprightTestFrame();
  ASSERT_EQ(r.calls, 1);
  const std::string clip = mvtest::numberedClip("upright_src.mp4", 1);
  const std::string out = mvtest::workDir() + "/placement_upright.mp4";
  void* tl = mvtest::makeTimeline(64, 36, 25, out);
  ASSERT_EQ(mvtest::addTrack(tl, 0), 0);
  ASSERT_EQ(mvtest::addClip(tl, 0, 1, clip, 0, 200), 0);
  // The cast only satisfies the void pointer parameter; handBack turns it back into a const
  // pointer and does not write to it.
  const mvtest::ExportResult result = mvtest::runExport(tl, handBack, const_cast<Received*>(&r));
  ASSERT_FALSE(result.events.empty());
  ASSERT_EQ(result.events.back(), MV_EVENT_COMPLETE);
  const auto frames = mvtest::decodeRgb(out, 64, 36);
  ASSERT_FALSE(frames.empty());
  // Decoded frames have three bytes a pixel and are read here with the top row first, unlike the
  // RGBA frame handed in.
  auto rgbAt = [&frames](int x, int y) { return frames[0].data() + (y * 64 + x) * 3; };
  // The limits are wide because encoding is lossy. An upside-down picture would show blue here and
  // fail on green.
  EXPECT_GT(rgbAt(4, 2)[1], 200);  // green corner at the top left
  EXPECT_LT(rgbAt(4, 2)[0], 60);
  EXPECT_GT(rgbAt(48, 4)[0], 200);   // red above
  EXPECT_GT(rgbAt(32, 33)[2], 200);  // blue below
  EXPECT_LT(rgbAt(32, 33)[0], 60);
  mv_timeline_free(tl);
}

}  // namespace
}  // namespace placement_test
