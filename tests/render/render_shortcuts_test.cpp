// The mix step's one choice between the full mix and its shortcuts.
#include <gtest/gtest.h>

#include "module/render/tyx_render_shortcuts.h"

namespace {

using TYXRenderShortcuts::MixPath;

// A shortcut needs type 0, an intensity of at least 1 and an unmoved picture, all together. Each
// kFull row breaks just one of the three, such as the intensity of 0.99.
TEST(RenderShortcuts, PlainOverTakesAShortcutAndAnythingElseTheFullMix) {
  // Among the shortcuts, a lower picture decides first: with one, the answer is kOverBelow whether
  // or not the upper picture is opaque. With none, opaque gives kPassAbove and the rest
  // kColourUnder.
  const struct {
    int type;
    float intensity;
    bool unmoved;
    bool below;
    bool opaque;
    MixPath want;
  } cases[] = {
      {0, 1.0f, true, false, true, MixPath::kPassAbove},
      {0, 1.0f, true, false, false, MixPath::kColourUnder},
      {0, 1.0f, true, true, false, MixPath::kOverBelow},
      {0, 1.0f, true, true, true, MixPath::kOverBelow},
      {0, 1.5f, true, true, true, MixPath::kOverBelow},
      {0, 0.99f, true, true, true, MixPath::kFull},
      {3, 1.0f, true, false, true, MixPath::kFull},
      {0, 1.0f, false, false, true, MixPath::kFull},
      {0, 1.0f, false, true, false, MixPath::kFull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.intensity << " " << c.unmoved << " "
                                    << c.below << " " << c.opaque);
    EXPECT_EQ(TYXRenderShortcuts::mixPath(c.type, c.intensity, c.unmoved, c.below, c.opaque),
              c.want);
    // plainOver is not told about the lower picture or opacity, yet it must agree with mixPath on
    // whether there is a shortcut at all.
    EXPECT_EQ(TYXRenderShortcuts::plainOver(c.type, c.intensity, c.unmoved),
              c.want != MixPath::kFull);
  }
}

TEST(RenderShortcuts, TurnedOffEveryMixIsTheFullOne) {
  TYXRenderShortcuts::setEnabled(false);
  EXPECT_EQ(TYXRenderShortcuts::mixPath(0, 1.0f, true, false, true), MixPath::kFull);
  EXPECT_EQ(TYXRenderShortcuts::mixPath(0, 1.0f, true, true, false), MixPath::kFull);
  EXPECT_FALSE(TYXRenderShortcuts::plainOver(0, 1.0f, true));
  // The switch outlives this test, so it goes back on here.
  TYXRenderShortcuts::setEnabled(true);
  EXPECT_TRUE(TYXRenderShortcuts::plainOver(0, 1.0f, true));
}

}  // namespace
