// The editor's own GL context is the one context of this binary: the
// compositor makes it current and releases pictures through the editor.
#include <gtest/gtest.h>

#include <cstdio>

#include "api/tyx_timeline.h"
#include "module/tyx_editor.h"
#include "render_test_util.h"
#include "tracks_fixture.h"

namespace tracks_test {

TYXTimeline* g_timeline = nullptr;

TYXTimeline* sharedTimeline() { return g_timeline; }

}  // namespace tracks_test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  render_test::initTestLogging();
  auto* timeline = new TYXTimeline();
  tracks_test::g_timeline = timeline;
  if (!timeline->editor()->useContext()) {
    std::fprintf(stderr, "no GL context\n");
    return 1;
  }
  const int result = RUN_ALL_TESTS();
  delete timeline;
  tracks_test::g_timeline = nullptr;
  return result;
}
