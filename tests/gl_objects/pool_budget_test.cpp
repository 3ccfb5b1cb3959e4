#include <gtest/gtest.h>

#include <GL/glew.h>

#include <set>
#include <vector>

#include "module/render/filters/tyx_filter_utils.h"

namespace {

constexpr int kBig = 4096;  // 64 MiB a framebuffer

class PoolBudgetTest : public ::testing::Test {
 protected:
  void SetUp() override { TYXFilterUtils::recycleFboUintList(); }
  void TearDown() override { TYXFilterUtils::recycleFboUintList(); }

  // One frame of the pool that binds `count` framebuffers of that size at once.
  static std::vector<GLuint> frame(int count, int width = kBig, int height = kBig) {
    TYXFilterUtils::freeFboRecords();
    std::vector<GLuint> textures;
    for (int i = 0; i < count; ++i) {
      textures.push_back(TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, width, height));
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return textures;
  }

  static size_t idleBytes() {
    size_t bytes = 0;
    for (const FboRecord* r : TYXFilterUtils::fboUintList) {
      if (r->state == FboRecord::kFree) bytes += static_cast<size_t>(r->width) * r->height * 4;
    }
    return bytes;
  }
};

// Frames that need the same framebuffers find them again: nothing is made
// or deleted, however far above the budget they are together.
TEST_F(PoolBudgetTest, SteadyFramesKeepTheirFramebuffers) {
  const std::vector<GLuint> first = frame(6);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(frame(6), first) << "frame " << i;
    EXPECT_EQ(TYXFilterUtils::fboUintList.size(), 6u);
  }
}

// A framebuffer used in the frame before stays even when idle now; one idle
// for longer goes once the idle ones are over the budget.
TEST_F(PoolBudgetTest, FramebuffersIdleForAFrameGoBeyondTheBudget) {
  const std::vector<GLuint> peak = frame(6);
  frame(1);
  EXPECT_EQ(TYXFilterUtils::fboUintList.size(), 6u) << "used in the frame before";
  const std::vector<GLuint> later = frame(1);
  EXPECT_EQ(later[0], peak[0]);
  EXPECT_LE(idleBytes(), TYXFilterUtils::idleFramebufferBudget());
  EXPECT_EQ(TYXFilterUtils::fboUintList.size(), 5u);
  std::set<GLuint> kept;
  for (const FboRecord* r : TYXFilterUtils::fboUintList) kept.insert(r->texture);
  EXPECT_EQ(kept.count(peak[0]), 1u) << "the one in use stays";
  // The peak comes back: the missing one is made again and nothing else goes.
  const std::vector<GLuint> again = frame(6);
  EXPECT_EQ(TYXFilterUtils::fboUintList.size(), 6u);
  EXPECT_EQ(std::set<GLuint>(again.begin(), again.end()).size(), 6u);
}

// Beyond the budget the least recently used idle framebuffer goes first,
// whatever its size; a pool of small ones is never touched.
TEST_F(PoolBudgetTest, LeastRecentlyUsedGoesFirst) {
  const GLuint oldest = frame(1, 8192, 4096)[0];  // 128 MiB
  const GLuint older = frame(1, 4096, 8192)[0];   // 128 MiB
  const GLuint recent = frame(1, 6144, 4096)[0];  // 96 MiB
  frame(1, 64, 64);
  EXPECT_EQ(TYXFilterUtils::fboUintList.size(), 4u) << "256 MiB idle is within the budget";
  frame(1, 64, 64);
  std::set<GLuint> kept;
  for (const FboRecord* r : TYXFilterUtils::fboUintList) kept.insert(r->texture);
  EXPECT_EQ(kept.count(oldest), 0u);
  EXPECT_EQ(kept.count(older), 1u);
  EXPECT_EQ(kept.count(recent), 1u);
  EXPECT_LE(idleBytes(), TYXFilterUtils::idleFramebufferBudget());

  TYXFilterUtils::recycleFboUintList();
  frame(12, 64, 64);
  for (int i = 0; i < 3; ++i) frame(1, 64, 64);
  EXPECT_EQ(TYXFilterUtils::fboUintList.size(), 12u);
}

}  // namespace
