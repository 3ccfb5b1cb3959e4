// The process-wide budget of 30 attempts to make an OpenGL context, spent by
// a context that cannot be made current.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "api/tyx_timeline.h"
#include "module/tyx_editor.h"
#include "sdk_test_support.h"
#include "tyxgl.h"

namespace {

int g_makeCurrentCalls = 0;

bool failingMakeCurrent(tyxgl::Display, tyxgl::Context) {
  ++g_makeCurrentCalls;
  return false;
}

double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(ContextBudget, ThirtyFailedAttemptsThenEveryEditorFailsAtOnce) {
  sdktest::LogCapture log;
  tyxgl::overrideMakeCurrent(&failingMakeCurrent);
  TYXTimeline first;
  bool ok = true;
  const double spent = secondsOf([&] { ok = first.editor()->useContext(); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(g_makeCurrentCalls, 30);
  // 29 pauses of 200 ms between the attempts.
  EXPECT_GE(spent, 29 * 0.2 - 0.05);
  EXPECT_EQ(log.count("ERROR: wglMakeCurrent() failed(0x "), 30);
  EXPECT_TRUE(log.has("try load gpu count:1"));
  EXPECT_TRUE(log.has("try load gpu count:30"));
  EXPECT_EQ(log.count("EGL initContext failed!"), 1);
  EXPECT_EQ(log.count("linux EGL create Context failed!"), 1);

  // The budget is spent for the whole process, even once binding works again.
  tyxgl::overrideMakeCurrent(nullptr);
  TYXTimeline second;
  const double again = secondsOf([&] { ok = second.editor()->useContext(); });
  EXPECT_FALSE(ok);
  EXPECT_LT(again, 0.1);
  EXPECT_EQ(g_makeCurrentCalls, 30);
  EXPECT_EQ(log.count("linux EGL create Context failed!"), 2);
  EXPECT_EQ(second.renderContext(), 0);
}

namespace {

tyxgl::Display noDisplay() { return nullptr; }

}  // namespace

TEST(ContextFailure, NoDisplayEndsTheProcessWithExitCode1) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        sdktest::ensureLogging();
        tyxgl::overrideOpenDisplay(&noDisplay);
        TYXTimeline timeline;
        timeline.editor()->useContext();
      },
      testing::ExitedWithCode(1), "ERROR: GetDC\\(\\) failed");
}
