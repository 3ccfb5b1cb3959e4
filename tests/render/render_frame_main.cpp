// The editor's own GL context is the one context of this binary: the frame
// parameters upload and release textures through the editor.
#include <gtest/gtest.h>

#include <cstdio>

#include "api/tyx_timeline.h"
#include "helper/tyx_logger.h"
#include "module/tyx_editor.h"
#include "render_frame_fixture.h"
#include "render_test_util.h"

namespace render_test {

TYXTimeline* g_timeline = nullptr;

TYXTimeline* sharedTimeline() { return g_timeline; }

}  // namespace render_test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  render_test::initTestLogging();
  auto* timeline = new TYXTimeline();
  render_test::g_timeline = timeline;
  if (!timeline->editor()->useContext()) {
    std::fprintf(stderr, "no GL context\n");
    return 1;
  }
  const int result = RUN_ALL_TESTS();
  delete timeline;
  render_test::g_timeline = nullptr;
  return result;
}
