// Controller and host choice by motion code.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "module/render/filters/caption/tyx_subtitle_filter.h"
#include "module/render/filters/motion/tyx_corner_controllers.h"
#include "module/render/filters/motion/tyx_fragment_controllers.h"
#include "module/render/filters/motion/tyx_jelly_controller.h"
#include "module/render/filters/motion/tyx_loop_controllers.h"
#include "module/render/filters/motion/tyx_motion_controllers.h"
#include "module/render/filters/motion/tyx_move_controllers.h"
#include "module/render/filters/motion/tyx_roll_controllers.h"
#include "module/render/filters/motion/tyx_slide_controllers.h"
#include "module/render/filters/motion/tyx_wipe_controllers.h"
#include "module/render/filters/tyx_motion_factory.h"
#include "motion_test_util.h"
#include "render_test_util.h"

namespace {

using namespace ZrMotionFiliter;

// One expected lookup: the row that a host and code must find, and the class and direction of the
// controller made from that row.
struct Choice {
  MotionHost host;
  int32_t code;
  const char* className;  // null: not in the host's table
  // Null exactly where className is null; the test leaves such an entry before it reads this
  // field.
  const std::type_info* type;
  // The direction expected although the test always passes true to makeMotionController, so the
  // entries with false show that the argument does not decide it.
  bool isIn;
};

// The same number can mean different things to different hosts: caption 17 is Up, but caption
// 10017 finds nothing, and caption 599 is Test while clip 10599 has no row. Entries with nulls are
// codes that must find no row.
const Choice kChoices[] = {
    {MotionHost::kClip, 10006, "Print", &typeid(Print_Controller), true},
    {MotionHost::kClip, 10011, "Print", &typeid(Print_Controller), true},
    {MotionHost::kClip, 10012, "Print", &typeid(Print_Controller), false},
    {MotionHost::kClip, 10007, "Right", &typeid(Right_Controller), true},
    {MotionHost::kClip, 10018, "Up", &typeid(Up_Controller), false},
    {MotionHost::kClip, 10019, "Down", &typeid(Down_Controller), true},
    {MotionHost::kClip, 10014, "Left", &typeid(Left_Controller), false},
    {MotionHost::kClip, 10085, "Zoom2", &typeid(Zoom2_Controller), true},
    {MotionHost::kClip, 10126, "Jelly", &typeid(Jelly_Controller), false},
    {MotionHost::kClip, 10000, "Stop", &typeid(Stop_Controller), false},
    {MotionHost::kClip, 10100, "Stop", &typeid(Stop_Controller), false},
    // Loops: the direction is the code's.
    {MotionHost::kClip, 10502, "Shake", &typeid(Shake_Controller), true},
    {MotionHost::kClip, 10503, "Shake", &typeid(Shake_Controller), false},
    {MotionHost::kClip, 10504, "Turn", &typeid(Turn_Controller), false},
    {MotionHost::kClip, 10507, "Roll", &typeid(Roll_Controller), true},
    {MotionHost::kClip, 10508, "Roll", &typeid(Roll_Controller), false},
    {MotionHost::kClip, 10510, "Jump", &typeid(Jump_Controller), false},
    {MotionHost::kClip, 10511, "Flash", &typeid(Flash_Controller), false},
    {MotionHost::kClip, 10519, "Rock", &typeid(Rock_Controller), true},
    {MotionHost::kClip, 10524, "Float", &typeid(Float_Controller), true},
    // Crossed pairs, then more classes by code.
    {MotionHost::kClip, 10068, "RollUp", &typeid(RollUp_Controller), false},
    {MotionHost::kClip, 10069, "RollUp", &typeid(RollUp_Controller), true},
    {MotionHost::kClip, 10077, "SoftEraseLeft", &typeid(SoftEraseLeft_Controller), true},
    {MotionHost::kClip, 10506, "Pendulum_Wipers", &typeid(Pendulum_Wipers_Controller), false},
    {MotionHost::kCaption, 520, "ColourAberration", &typeid(ColourAberration_Controller), true},
    {MotionHost::kClip, 10035, "Sun", &typeid(Sun_Controller), true},
    {MotionHost::kClip, 10140, "Erase", &typeid(Erase_Controller), false},
    {MotionHost::kClip, 10518, "Fold", &typeid(Fold_Controller), true},
    {MotionHost::kClip, 10516, "Wave", &typeid(Wave_Controller), false},
    {MotionHost::kClip, 10053, "EraseUp", &typeid(EraseUp_Controller), true},
    {MotionHost::kClip, 10044, "UpperRight", &typeid(UpperRight_Controller), false},
    {MotionHost::kClip, 10064, "DissolveUp", &typeid(DissolveUp_Controller), false},
    {MotionHost::kCaption, 65, "Disperse", &typeid(Disperse_Controller), true},
    {MotionHost::kClip, 10128, nullptr, nullptr, false},
    {MotionHost::kClip, 10499, nullptr, nullptr, false},
    {MotionHost::kClip, 10599, nullptr, nullptr, false},
    {MotionHost::kClip, 10001, nullptr, nullptr, false},
    {MotionHost::kClip, 10527, nullptr, nullptr, false},
    {MotionHost::kCaption, 599, "Test", &typeid(Test_Controller), true},
    {MotionHost::kCaption, 17, "Up", &typeid(Up_Controller), true},
    {MotionHost::kCaption, 8, "Up", &typeid(Up_Controller), true},
    {MotionHost::kCaption, 12, "Print", &typeid(Print_Controller), false},
    {MotionHost::kCaption, 0, "Stop", &typeid(Stop_Controller), false},
    {MotionHost::kCaption, 524, "Float", &typeid(Float_Controller), true},
    {MotionHost::kCaption, 128, nullptr, nullptr, false},
    {MotionHost::kCaption, 527, nullptr, nullptr, false},
    {MotionHost::kCaption, -5, nullptr, nullptr, false},
    {MotionHost::kCaption, 10017, nullptr, nullptr, false},
    {MotionHost::kSticker, 21000, "Stop", &typeid(Stop_Controller), false},
    {MotionHost::kSticker, 21001, "Print", &typeid(Print_Controller), true},
    {MotionHost::kSticker, 21006, "Up", &typeid(Up_Controller), false},
    {MotionHost::kSticker, 21011, "Left", &typeid(Left_Controller), true},
    {MotionHost::kSticker, 21014, "Down", &typeid(Down_Controller), false},
    {MotionHost::kSticker, 21007, "Rotate90", &typeid(Rotate90_Controller), true},
    {MotionHost::kSticker, 21018, "Zoomout", &typeid(Zoomout_Controller), false},
    {MotionHost::kClip, 10010, "Zoomin", &typeid(Zoomin_Controller), true},
    {MotionHost::kClip, 10138, "VerRotate", &typeid(VerRotate_Controller), false},
    {MotionHost::kSticker, 20000, nullptr, nullptr, false},
    {MotionHost::kSticker, 21019, nullptr, nullptr, false},
};

TEST(ControllerSelection, CodeGivesClassAndDirection) {
  for (const Choice& c : kChoices) {
    // The checks below print no code themselves, so this trace tells which entry failed.
    SCOPED_TRACE(testing::Message() << "code " << c.code);
    const MotionControllerRow* row = findMotionController(c.host, c.code);
    // Leaves before the row is used, since these entries expect none.
    if (c.className == nullptr) {
      EXPECT_EQ(row, nullptr);
      continue;
    }
    // An ASSERT returns from the whole test, which keeps the null row from being dereferenced
    // below; later entries then go unchecked.
    ASSERT_NE(row, nullptr);
    // The std::string makes this a comparison of text; two const char pointers would be compared
    // by address.
    EXPECT_EQ(std::string(row->className), c.className);
    // makeMotionController hands back a raw pointer that the caller must delete, hence the
    // unique_ptr.
    std::unique_ptr<Motion_Controller> made(makeMotionController(*row, c.code, true));
    // Compares the exact dynamic type, so a class derived from the expected one would fail too.
    EXPECT_EQ(typeid(*made), *c.type);
    EXPECT_EQ(made->m_isIn, c.isIn);
    // Several codes share a class, such as 10006, 10011 and 10012 for Print, so the controller has
    // to carry the code it was made for.
    EXPECT_EQ(made->m_motionType, c.code);
  }
}

// RollUp has its exit on 10068 and its entrance on 10069, the reverse of a pair like Print's 10011
// in and 10012 out. A direction worked out from odd and even codes, or from the order within a
// pair, would not do for both.
TEST(ControllerSelection, CrossedPairsKeepTheirDirection) {
  EXPECT_EQ(findMotionController(MotionHost::kClip, 10068)->direction, MotionDirection::kOut);
  EXPECT_EQ(findMotionController(MotionHost::kClip, 10069)->direction, MotionDirection::kIn);
  EXPECT_STREQ(findMotionController(MotionHost::kClip, 10070)->className, "RollDown");
}

TEST(ControllerSelection, CaptionCodesAreTheClipCodesTenThousandLower) {
  // Starts below zero to cover negative caption codes as well; -20 is set against clip code 9980.
  for (int32_t code = -20; code < 1000; ++code) {
    // Caption 599 has a row of its own, Test, with no clip counterpart at 10599.
    if (code == 599) continue;
    const MotionControllerRow* caption = findMotionController(MotionHost::kCaption, code);
    const MotionControllerRow* clip = findMotionController(MotionHost::kClip, code + 10000);
    // Compares addresses: caption 17 must return the very row that clip 10017 returns, not an
    // equal copy. Where the clip table has a gap both sides are null and agree. Negative codes
    // must find nothing, whatever the clip lookup gives.
    EXPECT_EQ(caption, code < 0 ? nullptr : clip) << code;
  }
}

TEST(ControllerSelection, EveryRowMakesItsController) {
  for (MotionHost host : {MotionHost::kClip, MotionHost::kSticker, MotionHost::kCaption}) {
    size_t count = 0;
    const MotionControllerRow* rows = motionControllerRows(host, &count);
    // Without this an empty table would pass, as the loop below would never run.
    ASSERT_GT(count, 0u);
    for (size_t i = 0; i < count; ++i) {
      // The lookup must lead back to this same row, so two rows of one host cannot share a code:
      // one of them would get the other's address.
      EXPECT_EQ(findMotionController(host, rows[i].code), &rows[i]) << rows[i].code;
      std::unique_ptr<Motion_Controller> made(makeMotionController(rows[i], rows[i].code, true));
      ASSERT_NE(made, nullptr);
      // A row may lack a make function. It must still yield a controller, and one with m_isIn
      // false even though true was passed.
      if (rows[i].make == nullptr) {
        EXPECT_FALSE(made->m_isIn) << rows[i].code;
      }
    }
  }
}

TEST(ControllerSelection, FactoryMakesTheHostOfTheCodeRange) {
  struct Case {
    int32_t code;
    const std::type_info* type;
  };
  // The codes sit on both sides of the range edges: 19999 and 20000 part MotionEffect from
  // StickesEffect, 999 and 1000 part the two subtitle hosts. Negative codes go with the lowest
  // range.
  const Case cases[] = {{20000, &typeid(StickesEffect)},
                        {21003, &typeid(StickesEffect)},
                        {19999, &typeid(MotionEffect)},
                        {10017, &typeid(MotionEffect)},
                        {9999, &typeid(ZrSubtitleEffectStream::Subtitle_Effect)},
                        {1000, &typeid(ZrSubtitleEffectStream::Subtitle_Effect)},
                        {999, &typeid(Subtitle_Mul_Effect)},
                        {-5, &typeid(Subtitle_Mul_Effect)}};
  for (const Case& c : cases) {
    std::unique_ptr<TYXBaseMotion> host(createMotionWithType(c.code));
    EXPECT_EQ(typeid(*host), *c.type) << c.code;
    // The host keeps the full code as given, with no range offset taken off, also when it is
    // negative.
    EXPECT_EQ(host->motionType(), c.code);
  }
}

TEST(ControllerSelection, HostWithoutItsCodeDrawsStill) {
  // Declared before both hosts, so it also catches what they log while being built and set up.
  render_test::LogCapture log;
  motion_test::ClipProbe clip(10128);
  clip.setUp(motion_test::Span{}, 8, 8, 0.5f, 0.5f, 1, 1);
  ASSERT_NE(clip.currentController(), nullptr);
  EXPECT_EQ(typeid(*clip.currentController()), typeid(Stop_Controller));
  // The clip's stand-by Stop controller keeps the requested code, unlike the caption's below,
  // which carries 0.
  EXPECT_EQ(clip.currentController()->m_motionType, 10128);
  EXPECT_TRUE(clip.isEnabled());
  // Has to come before the caption part: the caption host writes InitController lines into the
  // same capture.
  EXPECT_FALSE(log.contains("InitController"));

  // The caption host logs the code once; its stand-by carries code 0, which
  // it logs on every later CreateProgram that does work.
  motion_test::CaptionProbe caption(128);
  // The vectors are temporaries, so the pointers passed here are valid only until this statement
  // ends.
  ASSERT_TRUE(caption.SetSubtitleData(true, std::vector<int32_t>{1}.data(),
                                      std::vector<float>{0, 0, 1, 1}.data(),
                                      std::vector<int32_t>{400, 0, 400, 0}.data(), 1, nullptr));
  caption.setOutputSize(8, 8, 1, 1);
  caption.CreateProgram();
  EXPECT_EQ(log.count("=========InitController no type=128============"), 1);
  EXPECT_EQ(caption.currentController()->m_motionType, 0);
  // The first CreateProgram writes only the "no type" line. The other line shows the requested
  // 128, not the 0 that the stand-by controller holds.
  EXPECT_EQ(log.count("=========InitController m_motionType=128============"), 0);
  // A moved centre gives the next CreateProgram work to do. The two values differ, so each of the
  // two calls adds one line, which makes the count of 2 below.
  caption.setCenter(0.25f, 0.5f);
  caption.CreateProgram();
  caption.setCenter(0.75f, 0.5f);
  caption.CreateProgram();
  // Still 1 after three CreateProgram calls: the missing code is reported once for the host, not
  // once per call.
  EXPECT_EQ(log.count("=========InitController no type=128============"), 1);
  EXPECT_EQ(log.count("=========InitController m_motionType=128============"), 2);
  // Nothing changed: no work, no line.
  caption.UpdateMatrix();
  caption.CreateProgram();
  // Stays at 2, because UpdateMatrix without a new value leaves CreateProgram nothing to do.
  EXPECT_EQ(log.count("=========InitController m_motionType=128============"), 2);
}

}  // namespace
