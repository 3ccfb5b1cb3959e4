// The editor's own GL context is the one context of the test binary: the
// tests upload, draw and release pictures through the editor.
#include "editor_test_main.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "api/tyx_timeline.h"
#include "module/tyx_editor.h"
#include "render_test_util.h"

namespace tyx_test {
namespace {

TYXTimeline* g_timeline = nullptr;

}  // namespace

TYXTimeline* sharedTimeline() { return g_timeline; }

}  // namespace tyx_test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  render_test::initTestLogging();
  auto* timeline = new TYXTimeline();
  tyx_test::g_timeline = timeline;
  if (!timeline->editor()->useContext()) {
    std::fprintf(stderr, "no GL context\n");
    return 1;
  }
  const int result = RUN_ALL_TESTS();
  delete timeline;
  tyx_test::g_timeline = nullptr;
  return result;
}
