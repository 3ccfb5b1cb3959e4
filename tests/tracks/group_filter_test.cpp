// The group filter: hosts by motion code kept across frames, layers
// composited premultiplied in their order, refused layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <vector>

#include "api/tyx_clip.h"
#include "module/render/filters/tyx_base_subtitle_effect.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_gl_objects.h"
#include "module/render/filters/tyx_group_filter.h"
#include "module/render/filters/tyx_motion_factory.h"
#include "module/render/filters/tyx_still_motion.h"
#include "render_test_util.h"

namespace {

// A solid premultiplied RGBA texture.
GLuint solidTexture(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = r, pixels[i + 1] = g, pixels[i + 2] = b, pixels[i + 3] = a;
  }
  // The caller has to delete the texture. The fixture's texture() does so by noting it for
  // TearDown.
  return TYXFilterUtils::loadImageTextureFromRgba(pixels.data(), w, h);
}

// The group filter is given plain pointers to layers. Each layer is held by its own unique_ptr, so
// the pointers stay valid when infos_ grows, and the layers outlive the groups, which are locals
// of the tests.
class GroupFilterTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    TYXFilterUtils::recycleFboUintList();
  }
  // A picture layer owned by the test.
  TYXRenderInfo* layer(int32_t id, int32_t code, GLuint texture) {
    infos_.emplace_back(new TYXRenderInfo);
    TYXRenderInfo* info = infos_.back().get();
    info->m_id = id;
    info->motionType = code;
    info->m_textureId = static_cast<int32_t>(texture);
    // Marks the motion data as new. SetRenderInfo takes the data over and sets this back to 0; a
    // test that changes motion data later has to set it again to have it taken.
    info->changed = 1;
    return info;
  }
  // A caption layer with one glyph over the whole picture.
  TYXRenderInfo* caption(int32_t id, int32_t code, GLuint texture) {
    // A caption needs more than a picture layer does: glyph counts, one rectangle for each glyph,
    // and times. Here the single rectangle 0, 0, 1, 1 is the whole picture.
    TYXRenderInfo* info = layer(id, code, texture);
    info->wordIndices.reset(new int32_t[3]{1, 1, 0});
    info->wordRects.reset(new float[4]{0, 0, 1, 1});
    info->m_motionTimes.reset(new int32_t[4]{400, 0, 2000, 0});
    return info;
  }
  GLuint texture(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    textures_.push_back(solidTexture(w, h, r, g, b, a));
    return textures_.back();
  }
  // One frame in the order the filter needs: the output size, then the layers, which make or find
  // the hosts, then their programs and the time, and the drawing last. Calling it again with the
  // same group gives the next frame, with the hosts kept.
  GLuint drawFrame(TYXGroupFilter& group, const std::list<TYXRenderInfo*>& layers, int w, int h,
                   int32_t time = 0) {
    group.setOutputSize(w, h, 1.0f, 1.0f);
    group.SetRenderInfo(layers);
    group.createPrograms();
    group.updateMotionTime(time, 0, 4000);
    return group.Draw();
  }

  std::vector<std::unique_ptr<TYXRenderInfo>> infos_;
  std::vector<GLuint> textures_;
};

TEST_F(GroupFilterTest, FactoryChoosesTheHostByCodeRange) {
  struct Case {
    int32_t code;
    TYXMotionHostKind kind;
  };
  // The codes lie on both sides of each border: 20000 and up is a sticker, 10000 to 19999 a clip,
  // 1000 to 9999 caption text, and whatever is below 1000, negative codes included, a whole
  // caption.
  const Case cases[] = {
      {20000, TYXMotionHostKind::kSticker},    {19999, TYXMotionHostKind::kClip},
      {10000, TYXMotionHostKind::kClip},       {9999, TYXMotionHostKind::kCaptionText},
      {1000, TYXMotionHostKind::kCaptionText}, {999, TYXMotionHostKind::kCaptionWhole},
      {-5, TYXMotionHostKind::kCaptionWhole}};
  for (const Case& c : cases) {
    EXPECT_EQ(motionHostEntry(c.code).kind, c.kind) << c.code;
    std::unique_ptr<TYXBaseMotion> host(createMotionWithType(c.code));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->motionType(), c.code);
    const bool caption =
        c.kind == TYXMotionHostKind::kCaptionText || c.kind == TYXMotionHostKind::kCaptionWhole;
    EXPECT_EQ(dynamic_cast<TYXBaseSubtitleEffect*>(host.get()) != nullptr, caption) << c.code;
    // A new host belongs to no layer until it has been given its data.
    EXPECT_EQ(host->layerId(), -1);
    EXPECT_TRUE(host->isEnabled());
  }
}

TEST_F(GroupFilterTest, TwoLayersCompositePremultipliedInTheirOrder) {
  const int w = 8, h = 4;
  TYXRenderInfo* below = layer(1, 10001, texture(2, 2, 255, 0, 0, 255));
  TYXRenderInfo* above = layer(2, 10001, texture(2, 2, 0, 128, 0, 128));  // green at half
  // The rectangle is centre x, centre y, width, height as parts of the output. Centre 0.75 and
  // width 0.5 cover 0.5 to 1, the columns 4 to 7 of 8; centre 0.25 and height 0.5 cover the rows 0
  // and 1 of 4.
  above->renderRect[0] = 0.75f;                                           // right half ...
  above->renderRect[1] = 0.25f;  // ... of the first two rows
  above->renderRect[2] = 0.5f;
  above->renderRect[3] = 0.5f;
  TYXGroupFilter group;
  // The list runs from the bottom layer to the top one.
  const GLuint out = drawFrame(group, {below, above}, w, h);
  ASSERT_NE(out, 0u);
  // Draw answers with a texture or with this marker, so both 0 and the marker have to be ruled out
  // before the result is read as a picture.
  ASSERT_NE(out, kTYXNothingToDraw);
  std::vector<uint8_t> want;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool over = x >= 4 && y < 2;
      // Red under green of alpha 128/255: 255 * (1 - 128/255) = 127.
      const uint8_t px[4] = {static_cast<uint8_t>(over ? 127 : 255),
                             static_cast<uint8_t>(over ? 128 : 0), 0, 255};
      want.insert(want.end(), px, px + 4);
    }
  }
  EXPECT_PICTURE_NEAR(render_test::readTexture(out, w, h), want);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GroupFilterTest, LayerIsDrawnUprightAndMirrored) {
  // Four different reds, 10 and 20 over 30 and 40, so that a swap of columns and a swap of rows
  // give different pictures.
  const uint8_t pixels[16] = {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 40, 0, 0, 255};
  textures_.push_back(TYXFilterUtils::loadImageTextureFromRgba(pixels, 2, 2));
  TYXRenderInfo* info = layer(1, 10001, textures_.back());
  TYXGroupFilter group;
  const std::vector<uint8_t> upright(pixels, pixels + 16);
  EXPECT_PICTURE_NEAR(render_test::readTexture(drawFrame(group, {info}, 2, 2), 2, 2), upright);
  // The first frame has set `changed` to 0 and it is not set again, so the flip has to be taken as
  // part of the placement, which is read anew each time.
  info->flipX = 1;
  const std::vector<uint8_t> mirrored = {20, 0, 0, 255, 10, 0, 0, 255,
                                         40, 0, 0, 255, 30, 0, 0, 255};
  EXPECT_PICTURE_NEAR(render_test::readTexture(drawFrame(group, {info}, 2, 2), 2, 2), mirrored);
}

TEST_F(GroupFilterTest, HostsAreKeptWhileIdAndCodeStay) {
  TYXRenderInfo* a = layer(1, 10001, texture(1, 1, 9, 9, 9, 255));
  TYXRenderInfo* b = layer(2, 20001, texture(1, 1, 9, 9, 9, 255));
  TYXGroupFilter group;
  group.setOutputSize(4, 4, 1.0f, 1.0f);
  group.SetRenderInfo({a, b});
  // A copy of the pointers, to tell kept hosts from new ones by identity. Only first[1] is
  // compared once the code of layer a has changed, because its old host is replaced then.
  const std::vector<TYXBaseMotion*> first = group.hosts();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(a->changed, 0);
  // The hosts follow the order of the new list, but none is made anew.
  group.SetRenderInfo({b, a});
  EXPECT_EQ(group.hosts(), (std::vector<TYXBaseMotion*>{first[1], first[0]}));
  a->motionType = 10003;  // same class, another code: a new host
  group.SetRenderInfo({a, b});
  ASSERT_EQ(group.hosts().size(), 2u);
  EXPECT_EQ(group.hosts()[0]->motionType(), 10003);
  EXPECT_EQ(group.hosts()[1], first[1]);
  group.SetRenderInfo({b});
  EXPECT_EQ(group.hosts(), (std::vector<TYXBaseMotion*>{first[1]}));
}

TEST_F(GroupFilterTest, RefusedLayerStopsTheListThere) {
  const GLuint red = texture(1, 1, 255, 0, 0, 255);
  TYXRenderInfo* first = layer(1, 10001, red);
  // Texture 0 counts as no picture, which is what gets this layer refused.
  TYXRenderInfo* noPicture = caption(2, 500, 0);
  TYXRenderInfo* third = layer(3, 10001, red);
  TYXGroupFilter group;
  group.setOutputSize(4, 4, 1.0f, 1.0f);
  // The third layer is accepted here and has a host. It still drops out below, because the list
  // ends at the refused layer and what follows is not looked at.
  group.SetRenderInfo({first, third});
  ASSERT_EQ(group.hosts().size(), 2u);
  // Started only now, so that the messages found come from the list with the refused layer.
  render_test::LogCapture log;
  group.SetRenderInfo({first, noPicture, third});
  ASSERT_EQ(group.hosts().size(), 1u);
  EXPECT_EQ(group.hosts()[0]->layerId(), 1);
  EXPECT_TRUE(log.contains("=========SetMotionInfo m_textureId<=0============0"));
  EXPECT_TRUE(log.contains("=======TYXGroupFilter::SetMotionInfo======false"));
  // A caption with a picture but no glyph rectangles is refused the same way.
  TYXRenderInfo* noGlyphs = caption(4, 1000, red);
  noGlyphs->wordRects.reset();
  group.SetRenderInfo({noGlyphs, first});
  EXPECT_TRUE(group.hosts().empty());
  // A null entry is merely skipped and the list goes on, unlike with a refused layer.
  group.SetRenderInfo({nullptr, first});
  EXPECT_EQ(group.hosts().size(), 1u);
}

TEST_F(GroupFilterTest, UnchangedLayerKeepsMotionDataButTakesNewPlacement) {
  TYXRenderInfo* info = layer(1, 10001, texture(1, 1, 9, 9, 9, 255));
  info->m_motionTimes.reset(new int32_t[4]{400, 400, 2000, 0});
  TYXGroupFilter group;
  group.setOutputSize(4, 4, 1.0f, 1.0f);
  group.SetRenderInfo({info});
  TYXBaseMotion* host = group.hosts()[0];
  // 400 at 40 to a frame is frame 10. In the same way the time 1999 below is frame 39, as 39.975
  // is cut off and not rounded.
  EXPECT_EQ(host->beginFrame(), 10);
  group.updateMotionTime(1999, 0, 4000);
  EXPECT_EQ(host->frameIndex(), 39);
  // Without this the matrix could still count as changed from the first SetRenderInfo, and the
  // last check would prove nothing.
  host->UpdateMatrix();
  // Were this taken, the begin would move to frame 20. `changed` is 0 by now, so the old motion
  // data stays and only the rectangle is new.
  info->m_motionTimes[1] = 800;
  info->renderRect[0] = 0.25f;
  group.SetRenderInfo({info});
  EXPECT_EQ(host->beginFrame(), 10);
  EXPECT_TRUE(host->matrixChanged());
}

TEST_F(GroupFilterTest, CaptionLayerTakesItsPictureAndGlyphs) {
  TYXRenderInfo* info = caption(5, 1000, texture(4, 4, 0, 0, 200, 255));
  TYXGroupFilter group;
  const GLuint out = drawFrame(group, {info}, 4, 4);
  // at() throws when the layer was refused and there is no host, where [] would read past the end.
  auto* host = dynamic_cast<TYXBaseSubtitleEffect*>(group.hosts().at(0));
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->glyphCount(), 1);
  EXPECT_EQ(host->texture(), static_cast<GLuint>(info->m_textureId));
  const std::vector<uint8_t> pixels = render_test::readTexture(out, 4, 4);
  // The bytes 2 and 3 are the blue and the alpha of the first pixel.
  EXPECT_EQ(pixels[2], 200);
  EXPECT_EQ(pixels[3], 255);
}

TEST_F(GroupFilterTest, EmptyGroupHasNothingToDraw) {
  TYXGroupFilter group;
  group.setOutputSize(4, 4, 1.0f, 1.0f);
  group.SetRenderInfo({});
  EXPECT_EQ(group.Draw(), kTYXNothingToDraw);
}

TEST_F(GroupFilterTest, DestroyedHostFreesItsProgram) {
  std::unique_ptr<TYXBaseMotion> host(createMotionWithType(10001));
  // No texture has been made in this test, so 0 is set; the program is built all the same.
  host->setTexture(textures_.empty() ? 0 : textures_[0]);
  host->CreateProgram();
  const GLuint program = host->program();
  ASSERT_NE(program, 0u);
  EXPECT_TRUE(glIsProgram(program));
  host.reset();
  glUseProgram(0);  // a program in use is only flagged for deletion
  EXPECT_FALSE(glIsProgram(program));
}

// Many still layers, one pixel each in its own colour and opacity, share
// one program: each lands in its cell as drawn alone would, and the number
// of programs stays the same from one layer to twenty-four.
TEST_F(GroupFilterTest, StillLayersShareOneProgramHoweverMany) {
  const int w = 8, h = 4;
  size_t programsForOne = 0;
  // The count of 1 has to come first: it gives the number of programs that the larger counts are
  // held against.
  for (int count : {1, 8, 24}) {
    SCOPED_TRACE(testing::Message() << count << " layers");
    std::list<TYXRenderInfo*> layers;
    // Starts out transparent, which is what the cells without a layer must stay: 24 of the 32 at
    // most are filled.
    std::vector<uint8_t> want(static_cast<size_t>(w) * h * 4, 0);
    for (int i = 0; i < count; ++i) {
      // Full and half opacity take turns, and the remainder by a + 1 keeps each channel within the
      // alpha. For i = 13 the alpha is 128, and 65, 157 % 129 = 28 and 128 - 39 = 89 are the
      // colours.
      const uint8_t a = i % 2 ? 128 : 255;
      // Premultiplied: no channel above the alpha.
      const uint8_t px[4] = {static_cast<uint8_t>(i * 5 % (a + 1)),
                             static_cast<uint8_t>((40 + i * 9) % (a + 1)),
                             static_cast<uint8_t>((a - i * 3) % (a + 1)), a};
      TYXRenderInfo* info = layer(i + 1, 10001, texture(1, 1, px[0], px[1], px[2], px[3]));
      // Cells fill row by row. Layer i = 10 is at x = 2, y = 1, so its centre is 2.5 / 8 = 0.3125
      // across and 1.5 / 4 = 0.375 down.
      const int x = i % w, y = i / w;
      info->renderRect[0] = (x + 0.5f) / w;
      info->renderRect[1] = (y + 0.5f) / h;
      info->renderRect[2] = 1.0f / w;
      info->renderRect[3] = 1.0f / h;
      // The layers differ in their flip as well, so the shared program must get it for each layer.
      // One pixel looks the same either way.
      info->flipX = i % 3 == 0 ? 1 : 0;
      layers.push_back(info);
      std::copy(px, px + 4, want.begin() + (static_cast<size_t>(y) * w + x) * 4);
    }
    // Made inside the loop, so that its hosts are gone before the next count and the users of the
    // program are counted from nothing again.
    TYXGroupFilter group;
    const GLuint out = drawFrame(group, layers, w, h);
    ASSERT_NE(out, 0u);
    ASSERT_NE(out, kTYXNothingToDraw);
    EXPECT_PICTURE_NEAR(render_test::readTexture(out, w, h), want);
    ASSERT_EQ(group.hosts().size(), static_cast<size_t>(count));
    const GLuint program = group.hosts()[0]->program();
    for (const TYXBaseMotion* host : group.hosts()) EXPECT_EQ(host->program(), program);
    // The shared program has one user for each host, which is how it can live until the last of
    // them is destroyed.
    EXPECT_EQ(TYXGLObjects::programUsers(program), static_cast<size_t>(count));
    if (count == 1) programsForOne = TYXGLObjects::programCount();
    EXPECT_EQ(TYXGLObjects::programCount(), programsForOne);
  }
}

}  // namespace
