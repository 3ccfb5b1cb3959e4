// The move, zoom and rotation controllers beyond their frame table: the
// light zoom's vertex scale, slides along a turned layer, a sticker motion
// of no step and the creation lines of the flips and tilting slides.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "module/render/filters/motion/tyx_move_controllers.h"
#include "motion_test_util.h"

namespace {

using motion_test::ClipProbe;
using motion_test::Span;

TEST(MoveControllers, ZoominLightScalesInItsVertexFunction) {
  // N = 4: fades in over one step, grows by 0.05 a step from 0.8; a wide
  // output (ratio 0.5) and sy = 1: inpar = (s, s x 0.5, 0.5 (1 - s)).
  ClipProbe host(10029);
  host.setUp(Span{4, 0, 0}, 200, 100, 0.5f, 0.5f, 1, 1);
  EXPECT_EQ(host.matrixMode(), 1);
  struct Case {
    int32_t k;
    float alpha, s;
  };
  for (const Case& c : {Case{0, 0, 0.8f}, Case{1, 1, 0.85f}, Case{4, 1, 1}, Case{7, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << "frame " << c.k);
    host.frame(c.k);
    EXPECT_NEAR(host.alpha(), c.alpha, 1e-6);
    EXPECT_NEAR(host.uniform("inpar", 0), c.s, 1e-6);
    EXPECT_NEAR(host.uniform("inpar", 1), c.s * 0.5f, 1e-6);
    EXPECT_NEAR(host.uniform("inpar", 2), 0.5f * (1 - c.s), 1e-6);
  }
}

TEST(MoveControllers, ZoominLightExitFadesInItsLastQuarter) {
  // N = 4, F = 6, d = 0: grows by 0.05 from frame 2, fades by 1 once the
  // loop index passes 4.5, and is held at 1.2.
  ClipProbe host(10030);
  host.setUp(Span{4, 0, 0}, 100, 100, 0.5f, 0.5f, 1, 1);
  struct Case {
    int32_t k;
    float alpha, s;
  };
  for (const Case& c : {Case{1, 1, 1}, Case{3, 1, 1.1f}, Case{5, 1, 1.2f}, Case{6, 0, 1.2f}}) {
    SCOPED_TRACE(testing::Message() << "frame " << c.k);
    host.frame(c.k);
    EXPECT_NEAR(host.alpha(), c.alpha, 1e-6);
    EXPECT_NEAR(host.uniform("inpar", 0), c.s, 1e-6);
  }
}

TEST(MoveControllers, SlowSlidesFollowTheLayersRotation) {
  // Rotated 90 degrees on a 200 x 100 output (ratio 0.5), entrance frame 0:
  // SlowUp at d = 2 goes to (-sin r x d x ratio, cos r x d) = (-1, 0);
  // SlowLeft at d = 2 to (cos r x d, sin r x d / ratio) = (0, 4).
  struct Case {
    int32_t code;
    float tx, ty;
  };
  for (const Case& c : {Case{10117, -1, 0}, Case{10113, 0, 4}}) {
    SCOPED_TRACE(testing::Message() << "code " << c.code);
    ClipProbe host(c.code);
    host.setRotation(90.0f);
    host.setUp(Span{4, 0, 0}, 200, 100, 0.5f, 0.5f, 1, 1);
    host.frame(0);
    EXPECT_NEAR(host.translateX(), c.tx, 1e-5);
    EXPECT_NEAR(host.translateY(), c.ty, 1e-5);
  }
}

TEST(MoveControllers, StickerMotionOfNoStepStaysFinite) {
  // A sticker motion under one 40 ms frame gives step count 0; the
  // controllers take it as one step.
  for (int32_t code : {21007, 21009, 21010, 21015, 21017}) {
    SCOPED_TRACE(testing::Message() << "code " << code);
    motion_test::StickerProbe host(code);
    host.setOutputSize(100, 100, 1, 1);
    const int32_t times[4] = {20, 0, 20, 0};
    host.setMotionData(true, times, 1, 1.0f, false);
    host.CreateProgram();
    for (int32_t k : {0, 1, 5}) {
      host.frame(k);
      EXPECT_TRUE(std::isfinite(host.alpha())) << k;
      EXPECT_TRUE(std::isfinite(host.scaleX())) << k;
      EXPECT_TRUE(std::isfinite(host.scaleY())) << k;
      EXPECT_TRUE(std::isfinite(host.rotateZ())) << k;
    }
  }
}

// Lines with the file name glog records for them.
class FileLogCapture : public google::LogSink {
 public:
  FileLogCapture() { google::AddLogSink(this); }
  ~FileLogCapture() override { google::RemoveLogSink(this); }
  void send(google::LogSeverity, const char*, const char* base, int, const google::LogMessageTime&,
            const char* message, size_t length) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::string(base) + "|" + std::string(message, length));
  }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST(MoveControllers, FlipsAndTiltingSlidesLogTheirCreation) {
  using ZrMotionFiliter::Motion_Controller;
  struct Case {
    int32_t code;
    Motion_Controller* (*make)(int32_t code);
    const char* line;
  };
  const Case cases[] = {
      {10135,
       [](int32_t code) -> Motion_Controller* {
         return new ZrMotionFiliter::HorRotate_Controller(code, true);
       },
       "[Render] HorRotate_Controller: =========HorRotate_Controller m_motionType=10135"},
      {10138,
       [](int32_t code) -> Motion_Controller* {
         return new ZrMotionFiliter::VerRotate_Controller(code, false);
       },
       "[Render] VerRotate_Controller: =========VerRotate_Controller m_motionType=10138"},
      {10131,
       [](int32_t code) -> Motion_Controller* {
         return new ZrMotionFiliter::LeftRotate_Controller(code, true);
       },
       "[Render] LeftRotate_Controller: =========LeftRotate_Controller m_motionType=10131"},
      {130,
       [](int32_t code) -> Motion_Controller* {
         return new ZrMotionFiliter::RightRotate_Controller(code, false);
       },
       "[Render] RightRotate_Controller: =========RightRotate_Controller m_motionType=130"},
  };
  for (const Case& c : cases) {
    FileLogCapture log;
    std::unique_ptr<Motion_Controller> made(c.make(c.code));
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << c.code;
    EXPECT_EQ(lines[0], std::string("tyx_motion_control.h|") + c.line + "============");
  }
}

}  // namespace
