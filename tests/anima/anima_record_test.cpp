// The per-frame record of the animation effects and their reload rule.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "anima_test_util.h"
#include "effect_test_util.h"
#include "render_test_util.h"

namespace {

using anima_test::item;
using anima_test::linear;
using anima_test::still;
using ZrFileAnimaStream::AnimaFilter;
using ZrFileAnimaStream::AnimaProperties;
using ZrFileAnimaStream::animation_base;

// Builds animation effects by name and checks the record they compute for one moment of a clip,
// then the rule for reading a description again. The record tests pass a filter built in code to
// get_image_paras_proc, which writes numbered slots of an AnimaProperties, so no file is involved.
// The reload tests pass parameter sets to processParams and then look at animation(), jsonPath()
// and isAble(). The factory returns a plain pointer, which is null for an unknown name, and the
// helper here hands its ownership to a unique_ptr.
std::unique_ptr<animation_base> make(const char* name) {
  return std::unique_ptr<animation_base>(
      static_cast<animation_base*>(ZrFileAnimaStream::createAnimaEffect(name)));
}

// Properties not given are filled with zero records by item(), so a test names only those it is
// about.
AnimaFilter oneItem(const std::map<std::string, ZrFileAnimaStream::EasingSpec>& given) {
  AnimaFilter f;
  f.items.push_back(item(given));
  return f;
}

// The name has to match as a whole: the bare prefix and a name with a trailing space both give
// null. A new effect has no animation, no path and an all-zero record.
TEST(AnimaFactory, BuildsTheEightAnimationNamesOnly) {
  const char* names[] = {"animation_throw_in",          "animation_zoom_in",
                         "animation_throw_in_zoom_out", "animation_zoom_in_throw_out",
                         "animation_mirror_rotate",     "animation_windows_shade",
                         "animation_swirl_out",         "animation_exit_out"};
  for (const char* name : names) {
    std::unique_ptr<animation_base> effect = make(name);
    // Stops the test before the null pointer would be used below.
    ASSERT_NE(effect, nullptr) << name;
    EXPECT_EQ(effect->real_name(), name);
    EXPECT_TRUE(effect->isJsonAnima()) << name;
    EXPECT_EQ(effect->animation(), nullptr) << name;
    EXPECT_TRUE(effect->jsonPath().empty()) << name;
    for (float v : effect->properties().v) EXPECT_EQ(v, 0.0f) << name;
  }
  for (const char* name : {"animation_", "ken_burns", "", "animation_throw_in "}) {
    EXPECT_EQ(ZrFileAnimaStream::createAnimaEffect(name), nullptr) << name;
  }
  EXPECT_EQ(ZrFileAnimaStream::createAnimaEffect(nullptr), nullptr);
}

// Kind 8 is 1 - (1 - t)^4 with t clamped to 0..1. The clamp is what lets tests ask for a time past
// the end and still expect exactly the end value.
ZrFileAnimaStream::EasingSpec quarticOut(float from, float to) {
  ZrFileAnimaStream::EasingSpec s = linear(from, from, to, to);
  s.easyfun = 8;
  return s;
}

// Quartic-out offset 0..1 over the clip, read back as record [0] at elapsed e of n ms.
float offsetAt(int32_t e, int32_t n) {
  const AnimaFilter f = oneItem({{"offset", quarticOut(0, 1)}});
  std::unique_ptr<animation_base> effect = make("animation_throw_in");
  AnimaProperties record;
  // The two numbers before the times are the effect types for the first and the second item. Type
  // 0 leaves the plain curves as they are.
  effect->get_image_paras_proc(record, f, 0, 0, e, n);
  return record.v[0];
}

// Progress is e / (n - 1), not e / n: 333 of 1000 ms is 333 / 999, a third, and 999 already
// reaches 1. Dividing by n would keep the last frame short of its end position.
TEST(AnimaRecord, ProgressRunsToOneAtTheLastMillisecond) {
  EXPECT_NEAR(offsetAt(0, 1000), 0.0f, 1e-6);
  // 1 - (2/3)^4
  EXPECT_NEAR(offsetAt(333, 1000), 0.802469f, 1e-5);
  EXPECT_EQ(offsetAt(999, 1000), 1.0f);
  // 1.001, clamped by the curve.
  EXPECT_EQ(offsetAt(1000, 1000), 1.0f);
  // Clips shorter than 2 ms stay at their start.
  EXPECT_NEAR(offsetAt(1, 1), 0.0f, 1e-6);
  // A length of 0 also gives the start, so callers may pass an empty clip.
  EXPECT_NEAR(offsetAt(5, 0), 0.0f, 1e-6);
}

// With 1001 ms, progress is e / 1000, and each item runs over its own half. 490 gives 0.49, which
// is 0.98 of the first item. 500 is already the start of the second, and 750 is halfway through
// it, 5.5.
TEST(AnimaRecord, TwoItemsSplitTheClipInHalves) {
  AnimaFilter f;
  f.items.push_back(item({{"offset", linear(0, 0, 1, 1)}}));
  // A range apart from the first item's makes it plain which item produced the value.
  f.items.push_back(item({{"offset", linear(5, 5, 6, 6)}}));
  std::unique_ptr<animation_base> effect = make("animation_throw_in");
  AnimaProperties record;
  effect->get_image_paras_proc(record, f, 0, 0, 490, 1001);
  EXPECT_NEAR(record.v[0], 0.98f, 1e-4);
  effect->get_image_paras_proc(record, f, 0, 0, 500, 1001);
  EXPECT_NEAR(record.v[0], 5.0f, 1e-5);
  effect->get_image_paras_proc(record, f, 0, 0, 750, 1001);
  EXPECT_NEAR(record.v[0], 5.5f, 1e-4);
}

TEST(AnimaRecord, OtherItemCountsLeaveTheRecordAlone) {
  std::unique_ptr<animation_base> effect = make("animation_throw_in");
  AnimaProperties record;
  // A value that none of the curves here would give, so any write to the record shows.
  record.v.fill(7.0f);
  AnimaFilter none;
  effect->get_image_paras_proc(record, none, 0, 0, 10, 100);
  AnimaFilter three;
  for (int i = 0; i < 3; ++i) three.items.push_back(item({{"scale", still(1, 1)}}));
  effect->get_image_paras_proc(record, three, 0, 0, 10, 100);
  for (float v : record.v) EXPECT_EQ(v, 7.0f);
}

// Shows where the properties land: offset in 0 and 1, scale in 2 and 3, rotation in 4, blur
// direction in 5 and 6, centre in 10 and 11, alpha in 12 and 13. Apart from the blur direction the
// curves start and end at the same value, so the elapsed time does not matter.
TEST(AnimaRecord, PlacesTheClipWithItsRectangle) {
  const AnimaFilter f = oneItem({{"offset", still(0.1f, 0.2f)},
                                 {"scale", still(2, 3)},
                                 {"rotate", still(10, 0)},
                                 {"blurDirection", linear(1, -1, 5, 5)},
                                 {"center", still(0.9f, 0.9f)},
                                 {"alpha", still(0.5f, 0.25f)}});
  struct Case {
    float sx, sy, k;
  };
  // The third number is the expected scale factor, the largest of 1, sx and sy. A rectangle
  // smaller than the frame, 0.8 by 0.9, leaves the scale at 1, and 0.5 by 2.0 gives 2.
  for (const Case c : {Case{1.5f, 1.2f, 1.5f}, Case{0.8f, 0.9f, 1.0f}, Case{0.5f, 2.0f, 2.0f}}) {
    std::unique_ptr<animation_base> effect = make("animation_throw_in");
    effect->setRenderRectInfo(0.25f, 0.3f, c.sx, c.sy, 30.0f);
    AnimaProperties record;
    effect->get_image_paras_proc(record, f, 0, 0, 50, 100);
    EXPECT_FLOAT_EQ(record.v[0], 0.1f);
    EXPECT_FLOAT_EQ(record.v[1], 0.2f);
    EXPECT_FLOAT_EQ(record.v[2], 2.0f * c.k);
    EXPECT_FLOAT_EQ(record.v[3], 3.0f * c.k);
    // The item's 10 degrees and the rectangle's 30 are added, negated and turned into radians.
    EXPECT_FLOAT_EQ(record.v[4], static_cast<float>(-40.0 * 0.017453292519943));
    // The direction is taken from the start, not eased.
    EXPECT_FLOAT_EQ(record.v[5], 1.0f);
    EXPECT_FLOAT_EQ(record.v[6], -1.0f);
    // The item's "center" does not enter the record: the rectangle does.
    EXPECT_FLOAT_EQ(record.v[10], 0.25f);
    // The vertical centre is flipped: 1 - 0.3 = 0.7.
    EXPECT_FLOAT_EQ(record.v[11], 0.7f);
    EXPECT_FLOAT_EQ(record.v[12], 0.5f);
    EXPECT_FLOAT_EQ(record.v[13], 0.25f);
  }
}

TEST(AnimaRecord, WithoutARectangleTheCentreIsTheCorner) {
  const AnimaFilter f = oneItem({{"scale", still(2, 2)}});
  std::unique_ptr<animation_base> effect = make("animation_throw_in");
  AnimaProperties record;
  effect->get_image_paras_proc(record, f, 0, 0, 0, 100);
  EXPECT_FLOAT_EQ(record.v[10], 0.0f);
  // The unset centre (0, 0) goes through the same vertical flip and becomes (0, 1). The scale
  // below stays at 2 because the factor never drops under 1.
  EXPECT_FLOAT_EQ(record.v[11], 1.0f);
  EXPECT_FLOAT_EQ(record.v[2], 2.0f);
}

TEST(AnimaRecord, BlurIsDividedByTheClipLengthInFrames) {
  const AnimaFilter f = oneItem({{"blurIntensity", quarticOut(0, 40)}});
  std::unique_ptr<animation_base> effect = make("animation_throw_in");
  AnimaProperties record;
  effect->get_image_paras_proc(record, f, 0, 0, 1999, 2000);
  // 2000 ms at 25 ms a frame is 80 frames, and the curve has reached 40, so the slot holds 40 / 80
  // = 0.5.
  EXPECT_NEAR(record.v[7], 0.5f, 1e-6);
  // Clips of 25 ms or less are not divided.
  effect->get_image_paras_proc(record, f, 0, 0, 19, 20);
  EXPECT_NEAR(record.v[7], 40.0f, 1e-5);
}

// Type 6 holds alpha at its start until 0.8 of the clip and then runs the whole curve in the rest:
// at 900 of 1000 it is (0.9 - 0.8) / 0.2 = 0.5. Under type 0 the same moment gives 0.1.
TEST(AnimaRecord, ExitAlphaRunsOverTheLastFifthOnly) {
  const AnimaFilter f = oneItem({{"alpha", linear(1, 1, 0, 0)}});
  std::unique_ptr<animation_base> effect = make("animation_exit_out");
  struct Case {
    int32_t e;
    float exitAlpha;
    float plainAlpha;
  };
  for (const Case c : {Case{0, 1.0f, 1.0f}, Case{500, 1.0f, 0.5f}, Case{790, 1.0f, 0.21f},
                       Case{900, 0.5f, 0.1f}, Case{1000, 0.0f, 0.0f}}) {
    AnimaProperties record;
    effect->get_image_paras_proc(record, f, 6, 6, c.e, 1001);
    EXPECT_NEAR(record.v[12], c.exitAlpha, 1e-4) << c.e;
    // The same effect with type 0 gives the plain curve, so the late start depends on the type
    // passed with the call and not on the effect's name alone.
    effect->get_image_paras_proc(record, f, 0, 0, c.e, 1001);
    EXPECT_NEAR(record.v[12], c.plainAlpha, 1e-4) << c.e;
  }
}

TEST(AnimaRecord, ExtraCurvesFollowTheEasingOfRotate) {
  // Quartic out: half way is 0.9375 of the way.
  ZrFileAnimaStream::EasingSpec rotate = still(0, 0);
  // Start and end are equal, so the rotation itself stays at 0. Only the kind matters here,
  // because the extra curves borrow it.
  rotate.easyfun = 8;
  const AnimaFilter f = oneItem({{"rotate", rotate}});
  std::unique_ptr<animation_base> effect = make("animation_throw_in");
  AnimaProperties record;
  effect->get_image_paras_proc(record, f, 2, 2, 50, 101);
  // Type 2 runs slot 18 from 0.25 down to 0. Halfway that is 0.25 - 0.234375 = 0.015625.
  EXPECT_NEAR(record.v[18], 0.25f - 0.9375f * 0.25f, 1e-6);
  effect->get_image_paras_proc(record, f, 8, 8, 50, 101);
  // Type 8 drives two slots from the same progress: slot 15 towards 2 and slot 16 towards 0.4.
  EXPECT_NEAR(record.v[15], 2.0f * 0.9375f, 1e-6);
  EXPECT_NEAR(record.v[16], 0.4f * 0.9375f, 1e-6);
  effect->get_image_paras_proc(record, f, 5, 5, 50, 101);
  EXPECT_EQ(record.v[14], 1.0f);
  effect->get_image_paras_proc(record, f, 4, 4, 50, 101);
  // The record still held 1 from type 5, so this shows that the slot is written back to 0 and not
  // merely left alone.
  EXPECT_EQ(record.v[14], 0.0f);
  EXPECT_EQ(record.v[17], 0.0f);
}

// Type 4 belongs to the first item and type 5 to the second. At 10 of 100 ms the first applies and
// slot 14 is 0; at 90 the second applies and it is 1.
TEST(AnimaRecord, TwoItemsSwitchToTheSecondInType) {
  AnimaFilter f;
  f.items.push_back(item({{"scale", still(1, 1)}}));
  f.items.push_back(item({{"scale", still(1, 1)}}));
  std::unique_ptr<animation_base> effect = make("animation_throw_in_zoom_out");
  AnimaProperties record;
  effect->get_image_paras_proc(record, f, 4, 5, 10, 101);
  EXPECT_EQ(record.v[14], 0.0f);
  effect->get_image_paras_proc(record, f, 4, 5, 90, 101);
  EXPECT_EQ(record.v[14], 1.0f);
}

// The reload rule of processParams.
class AnimaReload : public ::testing::Test {
 protected:
  std::string good_ =
      anima_test::writeTemp("reload_good.json", R"({"filter": {"name": "a", "items": [{}]}})");
  // Differs from the first file in its name, which is how the tests tell which file was loaded.
  std::string other_ =
      anima_test::writeTemp("reload_other.json", R"({"filter": {"name": "b", "items": [{}, {}]}})");
  // GoogleTest builds a new fixture for each test, so no loaded animation carries over.
  std::unique_ptr<animation_base> effect_ = make("animation_throw_in");
};

TEST_F(AnimaReload, LoadsOnceAndAgainOnlyWhenAsked) {
  auto set = effect_test::params({{"json_path", good_}, {"update", "true"}});
  render_test::LogCapture log;
  effect_->processParams(set.get(), nullptr, 1.0f, 0);
  ASSERT_NE(effect_->animation(), nullptr);
  EXPECT_EQ(effect_->animation()->name, "a");
  EXPECT_TRUE(effect_->isAble());
  // The effect itself turns the flag off after loading. Passing the same set with every frame
  // therefore does not read the file every time.
  EXPECT_STREQ(set->getParam("update"), "false");
  EXPECT_EQ(log.count("start load json:"), 1);

  // Without "update" "true" the file is not read again, even for a new path.
  set->setParam("json_path", other_.c_str());
  effect_->processParams(set.get(), nullptr, 1.0f, 0);
  EXPECT_EQ(effect_->animation()->name, "a");
  EXPECT_EQ(log.count("start load json:"), 1);

  set->setParam("update", "true");
  effect_->processParams(set.get(), nullptr, 1.0f, 0);
  EXPECT_EQ(effect_->animation()->name, "b");
  EXPECT_EQ(effect_->jsonPath(), other_);
  EXPECT_EQ(log.count("start load json:"), 2);
}

TEST_F(AnimaReload, ASetWithoutAPathReloadsTheStoredOne) {
  auto first = effect_test::params({{"json_path", good_}, {"update", "true"}});
  effect_->processParams(first.get(), nullptr, 1.0f, 0);
  // Written under the same name, so the path stays the same and only a real second read can give
  // "c".
  anima_test::writeTemp("reload_good.json", R"({"filter": {"name": "c", "items": []}})");
  auto second = effect_test::params({{"update", "true"}});
  // The set is given in the second place this time, and the flag is both read from it and cleared
  // in it.
  effect_->processParams(nullptr, second.get(), 1.0f, 0);
  EXPECT_EQ(effect_->animation()->name, "c");
  EXPECT_EQ(effect_->jsonPath(), good_);
  EXPECT_STREQ(second->getParam("update"), "false");
}

TEST_F(AnimaReload, AFailedLoadDisablesTheNextDrawAndIsNotRetried) {
  render_test::LogCapture log;
  auto set = effect_test::params({{"json_path", good_ + ".missing"}, {"update", "true"}});
  effect_->processParams(set.get(), nullptr, 1.0f, 0);
  // A failed load leaves an empty animation and not a null pointer, so isAble() is the way to tell
  // that drawing is off.
  ASSERT_NE(effect_->animation(), nullptr);
  EXPECT_TRUE(effect_->animation()->items.empty());
  EXPECT_FALSE(effect_->isAble());
  EXPECT_TRUE(log.contains("json error. "));
  effect_->processParams(set.get(), nullptr, 1.0f, 0);
  // The failed attempt used up the request. A file that appears later is read only after "update"
  // is set to "true" again.
  EXPECT_EQ(log.count("start load json:"), 1);
}

TEST_F(AnimaReload, AnEmptyOrAbsentPathFails) {
  render_test::LogCapture log;
  // With no sets at all, the first call still counts as an attempt: it leaves an empty animation
  // behind and turns drawing off.
  effect_->processParams(nullptr, nullptr, 1.0f, 0);
  EXPECT_FALSE(effect_->isAble());
  ASSERT_NE(effect_->animation(), nullptr);
  auto set = effect_test::params({{"json_path", ""}, {"update", "true"}});
  effect_->processParams(set.get(), nullptr, 1.0f, 0);
  EXPECT_FALSE(effect_->isAble());
  // Both calls fail before the log line that opens a load.
  EXPECT_EQ(log.count("start load json:"), 0);
}

// After cleanup the effect looks as it did when the factory built it: no animation, no path and a
// zero record.
TEST_F(AnimaReload, CleanupDropsTheAnimationAndThePath) {
  auto set = effect_test::params({{"json_path", good_}, {"update", "true"}});
  effect_->processParams(set.get(), nullptr, 1.0f, 0);
  effect_->cleanup();
  EXPECT_EQ(effect_->animation(), nullptr);
  EXPECT_TRUE(effect_->jsonPath().empty());
  for (float v : effect_->properties().v) EXPECT_EQ(v, 0.0f);
}

}  // namespace
