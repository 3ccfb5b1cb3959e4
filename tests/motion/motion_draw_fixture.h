// A fixture that draws one motion layer through the group filter and reads
// the output back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "api/tyx_clip.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_group_filter.h"
#include "motion_test_util.h"
#include "render_test_util.h"

namespace motion_test {

using Rgba = std::array<uint8_t, 4>;

// Draws one layer at one frame and returns the output's pixels. A test makes a texture(), puts it
// on a layer(), changes the returned info if it needs to, then calls drawFrame() with its own
// group. The group gets raw pointers, while the info stays owned by info_ until the next layer()
// replaces it.
class MotionDrawTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    TYXFilterUtils::recycleFboUintList();
  }
  GLuint texture(const std::vector<uint8_t>& pixels, int w, int h) {
    textures_.push_back(TYXFilterUtils::loadImageTextureFromRgba(pixels.data(), w, h));
    return textures_.back();
  }
  // A layer of `code` with the motion span {duration, 0, end, speed} in ms.
  TYXRenderInfo* layer(int32_t code, GLuint picture, int32_t duration, int32_t end, int32_t speed) {
    info_.reset(new TYXRenderInfo);
    info_->m_id = 1;
    info_->motionType = code;
    info_->m_textureId = static_cast<int32_t>(picture);
    info_->changed = 1;
    info_->m_motionTimes.reset(new int32_t[4]{duration, 0, end, speed});
    return info_.get();
  }
  // Needs a layer() first. Programs are built after the group has its size and layer, and the time
  // is set before the draw.
  std::vector<uint8_t> drawFrame(TYXGroupFilter& group, int32_t k, int w, int h) {
    group.setOutputSize(w, h, 1.0f, 1.0f);
    group.SetRenderInfo({info_.get()});
    group.createPrograms();
    // Frames are 40 ms long, so k = 3 is drawn at 120 ms.
    group.updateMotionTime(40 * k, 0, 4000);
    const GLuint out = group.Draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return render_test::readTexture(out, w, h);
  }
  static std::vector<uint8_t> picture(int w, int h, const std::function<Rgba(int, int)>& at) {
    std::vector<uint8_t> pixels;
    // Row by row, four bytes a pixel: (x, y) starts at (y * w + x) * 4.
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const Rgba p = at(x, y);
        pixels.insert(pixels.end(), p.begin(), p.end());
      }
    }
    return pixels;
  }

  std::unique_ptr<TYXRenderInfo> info_;
  std::vector<GLuint> textures_;
};

}  // namespace motion_test
