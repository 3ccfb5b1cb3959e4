/*
 * Turns a host's motion code into a controller object through constant tables with one row per
 * code. A host calls findMotionController with its code, then hands the row to
 * makeMotionController, which settles the direction flag through motionControllerDirection and
 * calls the row's maker. Clip and sticker codes are looked up in their own tables alone, while a
 * caption code tries a small table of its own first and then borrows the clip rows through an
 * offset. The tables are read-only and live as long as the program, so row pointers may be kept
 * and must not be freed.
 */
#include "module/render/filters/motion/tyx_motion_controllers.h"

#include "module/render/filters/motion/tyx_corner_controllers.h"
#include "module/render/filters/motion/tyx_fragment_controllers.h"
#include "module/render/filters/motion/tyx_jelly_controller.h"
#include "module/render/filters/motion/tyx_loop2_controllers.h"
#include "module/render/filters/motion/tyx_loop_controllers.h"
#include "module/render/filters/motion/tyx_move_controllers.h"
#include "module/render/filters/motion/tyx_roll_controllers.h"
#include "module/render/filters/motion/tyx_slide_controllers.h"
#include "module/render/filters/motion/tyx_spring_controllers.h"
#include "module/render/filters/motion/tyx_wipe_controllers.h"

namespace ZrMotionFiliter {

namespace {

// Short names for the rows below; TYX_PAIR uses kIn and kOut in its expansion. The two loop values
// let one class stand in two rows that differ in the flag alone: 10502 builds Shake_Controller
// with true, 10503 with false.
constexpr MotionDirection kIn = MotionDirection::kIn;
constexpr MotionDirection kOut = MotionDirection::kOut;
constexpr MotionDirection kTrue = MotionDirection::kLoopTrue;
constexpr MotionDirection kFalse = MotionDirection::kLoopFalse;

// An entrance code and its exit partner of one class.
#define TYX_PAIR(in, out, name, maker) \
  {in, kIn, name, maker}, { out, kOut, name, maker }

// Rows are found by a linear search, so their order carries no meaning (10100 stands before 10006)
// and a gap such as 10128 gives no row. Codes must stay unique, since a second row with the same
// code would never be reached. Several codes may share a class: 10006 and 10011 both build a
// Print_Controller as an entrance. The RollDown and RollUp codes are written singly because
// entrance and exit use opposite classes, 10067 RollDown and 10068 RollUp, while TYX_PAIR puts one
// class in both rows.
const MotionControllerRow kClipRows[] = {
    {10000, kFalse, "Stop", &makeController<Stop_Controller>},
    {10100, kFalse, "Stop", &makeController<Stop_Controller>},
    {10006, kIn, "Print", &makeController<Print_Controller>},
    {10007, kIn, "Right", &makeController<Right_Controller>},
    {10008, kIn, "Up", &makeController<Up_Controller>},
    {10009, kIn, "Rotate90", &makeController<Rotate90_Controller>},
    {10010, kIn, "Zoomin", &makeController<Zoomin_Controller>},
    TYX_PAIR(10011, 10012, "Print", &makeController<Print_Controller>),
    TYX_PAIR(10013, 10014, "Left", &makeController<Left_Controller>),
    TYX_PAIR(10015, 10016, "Right", &makeController<Right_Controller>),
    TYX_PAIR(10017, 10018, "Up", &makeController<Up_Controller>),
    TYX_PAIR(10019, 10020, "Down", &makeController<Down_Controller>),
    TYX_PAIR(10021, 10022, "Rotate90", &makeController<Rotate90_Controller>),
    TYX_PAIR(10023, 10024, "Rotate720", &makeController<Rotate720_Controller>),
    TYX_PAIR(10025, 10026, "Zoomin", &makeController<Zoomin_Controller>),
    TYX_PAIR(10027, 10028, "Zoomout", &makeController<Zoomout_Controller>),
    TYX_PAIR(10029, 10030, "ZoominLight", &makeController<ZoominLight_Controller>),
    TYX_PAIR(10031, 10032, "SpringInOut", &makeController<SpringInOut_Controller>),
    TYX_PAIR(10033, 10034, "Spring", &makeController<Spring_Controller>),
    TYX_PAIR(10035, 10036, "Sun", &makeController<Sun_Controller>),
    TYX_PAIR(10037, 10038, "Curtain", &makeController<Curtain_Controller>),
    TYX_PAIR(10039, 10040, "LowerRight", &makeController<LowerRight_Controller>),
    TYX_PAIR(10041, 10042, "LowerLeft", &makeController<LowerLeft_Controller>),
    TYX_PAIR(10043, 10044, "UpperRight", &makeController<UpperRight_Controller>),
    TYX_PAIR(10045, 10046, "UpperLeft", &makeController<UpperLeft_Controller>),
    TYX_PAIR(10047, 10048, "Scan", &makeController<Scan_Controller>),
    TYX_PAIR(10049, 10050, "EraseLeft", &makeController<EraseLeft_Controller>),
    TYX_PAIR(10051, 10052, "EraseRight", &makeController<EraseRight_Controller>),
    TYX_PAIR(10053, 10054, "EraseUp", &makeController<EraseUp_Controller>),
    TYX_PAIR(10055, 10056, "EraseDown", &makeController<EraseDown_Controller>),
    TYX_PAIR(10057, 10058, "BlurVertical", &makeController<BlurVertical_Controller>),
    TYX_PAIR(10059, 10060, "BlurHor", &makeController<BlurHor_Controller>),
    TYX_PAIR(10061, 10062, "DissolveDown", &makeController<DissolveDown_Controller>),
    TYX_PAIR(10063, 10064, "DissolveUp", &makeController<DissolveUp_Controller>),
    TYX_PAIR(10065, 10066, "Disperse", &makeController<Disperse_Controller>),
    {10067, kIn, "RollDown", &makeController<RollDown_Controller>},
    {10068, kOut, "RollUp", &makeController<RollUp_Controller>},
    {10069, kIn, "RollUp", &makeController<RollUp_Controller>},
    {10070, kOut, "RollDown", &makeController<RollDown_Controller>},
    {10071, kIn, "RollLeft", &makeController<RollLeft_Controller>},
    {10072, kOut, "RollRight", &makeController<RollRight_Controller>},
    {10073, kIn, "RollRight", &makeController<RollRight_Controller>},
    {10074, kOut, "RollLeft", &makeController<RollLeft_Controller>},
    TYX_PAIR(10075, 10076, "Dissolve", &makeController<Dissolve_Controller>),
    TYX_PAIR(10077, 10078, "SoftEraseLeft", &makeController<SoftEraseLeft_Controller>),
    TYX_PAIR(10079, 10080, "SoftEraseRight", &makeController<SoftEraseRight_Controller>),
    TYX_PAIR(10081, 10082, "SoftEraseUp", &makeController<SoftEraseUp_Controller>),
    TYX_PAIR(10083, 10084, "SoftEraseDown", &makeController<SoftEraseDown_Controller>),
    TYX_PAIR(10085, 10086, "Zoom2", &makeController<Zoom2_Controller>),
    TYX_PAIR(10087, 10088, "LightBlur", &makeController<LightBlur_Controller>),
    TYX_PAIR(10089, 10090, "UpOverlap", &makeController<UpOverlap_Controller>),
    TYX_PAIR(10091, 10092, "DownOverlap", &makeController<DownOverlap_Controller>),
    TYX_PAIR(10093, 10094, "LeftOverlap", &makeController<LeftOverlap_Controller>),
    TYX_PAIR(10095, 10096, "RightOverlap", &makeController<RightOverlap_Controller>),
    TYX_PAIR(10097, 10098, "LeftUpSpring", &makeController<LeftUpSpring_Controller>),
    TYX_PAIR(10101, 10102, "LeftDownSpring", &makeController<LeftDownSpring_Controller>),
    TYX_PAIR(10103, 10104, "RightUpSpring", &makeController<RightUpSpring_Controller>),
    TYX_PAIR(10105, 10106, "RightDownSpring", &makeController<RightDownSpring_Controller>),
    TYX_PAIR(10107, 10108, "WrongPrint", &makeController<WrongPrint_Controller>),
    TYX_PAIR(10109, 10110, "Fault", &makeController<Fault_Controller>),
    TYX_PAIR(10111, 10112, "SlowRight", &makeController<SlowRight_Controller>),
    TYX_PAIR(10113, 10114, "SlowLeft", &makeController<SlowLeft_Controller>),
    TYX_PAIR(10115, 10116, "SlowDown", &makeController<SlowDown_Controller>),
    TYX_PAIR(10117, 10118, "SlowUp", &makeController<SlowUp_Controller>),
    TYX_PAIR(10119, 10120, "Blur", &makeController<Blur_Controller>),
    TYX_PAIR(10121, 10122, "LittleShake", &makeController<LittleShake_Controller>),
    TYX_PAIR(10123, 10124, "JumpOut", &makeController<JumpOut_Controller>),
    TYX_PAIR(10125, 10126, "Jelly", &makeController<Jelly_Controller>),
    {10127, kIn, "ElasticBall", &makeController<ElasticBall_Controller>},
    TYX_PAIR(10129, 10130, "RightRotate", &makeController<RightRotate_Controller>),
    TYX_PAIR(10131, 10132, "LeftRotate", &makeController<LeftRotate_Controller>),
    TYX_PAIR(10133, 10134, "Stand", &makeController<Stand_Controller>),
    TYX_PAIR(10135, 10136, "HorRotate", &makeController<HorRotate_Controller>),
    TYX_PAIR(10137, 10138, "VerRotate", &makeController<VerRotate_Controller>),
    TYX_PAIR(10139, 10140, "Erase", &makeController<Erase_Controller>),
    {10500, kTrue, "Rotate_Sway", &makeController<Rotate_Sway_Controller>},
    {10501, kFalse, "Rotate_Sway", &makeController<Rotate_Sway_Controller>},
    {10502, kTrue, "Shake", &makeController<Shake_Controller>},
    {10503, kFalse, "Shake", &makeController<Shake_Controller>},
    {10504, kFalse, "Turn", &makeController<Turn_Controller>},
    {10505, kTrue, "Pendulum_Wipers", &makeController<Pendulum_Wipers_Controller>},
    {10506, kFalse, "Pendulum_Wipers", &makeController<Pendulum_Wipers_Controller>},
    {10507, kTrue, "Roll", &makeController<Roll_Controller>},
    {10508, kFalse, "Roll", &makeController<Roll_Controller>},
    {10509, kFalse, "LightJump", &makeController<LightJump_Controller>},
    {10510, kFalse, "Jump", &makeController<Jump_Controller>},
    {10511, kFalse, "Flash", &makeController<Flash_Controller>},
    {10512, kFalse, "Heartbeat", &makeController<Heartbeat_Controller>},
    {10513, kTrue, "StrongWave", &makeController<StrongWave_Controller>},
    {10514, kFalse, "StrongWave", &makeController<StrongWave_Controller>},
    {10515, kTrue, "Wave", &makeController<Wave_Controller>},
    {10516, kFalse, "Wave", &makeController<Wave_Controller>},
    {10517, kTrue, "Shake3", &makeController<Shake3_Controller>},
    {10518, kTrue, "Fold", &makeController<Fold_Controller>},
    {10519, kTrue, "Rock", &makeController<Rock_Controller>},
    {10520, kTrue, "ColourAberration", &makeController<ColourAberration_Controller>},
    {10521, kTrue, "ShadowShake", &makeController<ShadowShake_Controller>},
    {10522, kTrue, "Shout", &makeController<Shout_Controller>},
    {10523, kTrue, "Shout2", &makeController<Shout2_Controller>},
    {10524, kTrue, "Float", &makeController<Float_Controller>},
    {10525, kTrue, "HighLight", &makeController<HighLight_Controller>},
    {10526, kFalse, "Breath", &makeController<Breath_Controller>},
};

// Caption codes of their own; the others are the clip rows, 10000 lower.
const MotionControllerRow kCaptionRows[] = {
    {599, kTrue, "Test", &makeController<Test_Controller>},
};

// Sticker codes cannot be derived from clip codes by an offset, as the pairs stand in another
// order: Print is followed by Right here (21003, 21004) but by Left among the clip pairs (10013,
// 10014). A class without a row here, such as Jelly, has no sticker code.
const MotionControllerRow kStickerRows[] = {
    {21000, kFalse, "Stop", &makeController<Stop_Controller>},
    TYX_PAIR(21001, 21002, "Print", &makeController<Print_Controller>),
    TYX_PAIR(21003, 21004, "Right", &makeController<Right_Controller>),
    TYX_PAIR(21005, 21006, "Up", &makeController<Up_Controller>),
    TYX_PAIR(21007, 21008, "Rotate90", &makeController<Rotate90_Controller>),
    TYX_PAIR(21009, 21010, "Zoomin", &makeController<Zoomin_Controller>),
    TYX_PAIR(21011, 21012, "Left", &makeController<Left_Controller>),
    TYX_PAIR(21013, 21014, "Down", &makeController<Down_Controller>),
    TYX_PAIR(21015, 21016, "Rotate720", &makeController<Rotate720_Controller>),
    TYX_PAIR(21017, 21018, "Zoomout", &makeController<Zoomout_Controller>),
};

#undef TYX_PAIR

// Distance from a caption code to the clip row it borrows, and also the first value too large for
// a caption code. Caption 11 uses clip row 10011 (Print, entrance) and caption 0 uses 10000
// (Stop).
constexpr int32_t kCaptionOffset = 10000;

// Takes the table as a reference to an array, so N is deduced and the loop covers added rows
// without a separate count. The result points into the table itself.
template <size_t N>
const MotionControllerRow* findRow(const MotionControllerRow (&rows)[N], int32_t code) {
  // The loop variable has to be a reference: with a copy, the address returned below would dangle.
  for (const MotionControllerRow& row : rows) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

}  // namespace

// For callers that walk a table instead of looking up one code. The clip rows are the starting
// choice, so a host value that matches neither test gets them too, whereas findMotionController
// answers null for it. For captions the count covers their own table alone, so listing the
// borrowed codes takes a second call for the clip host.
const MotionControllerRow* motionControllerRows(MotionHost host, size_t* count) {
  const MotionControllerRow* rows = kClipRows;
  // The length must come from the array, because sizeof on the pointer rows would give the size of
  // a pointer.
  size_t n = sizeof(kClipRows) / sizeof(kClipRows[0]);
  if (host == MotionHost::kSticker) {
    rows = kStickerRows;
    n = sizeof(kStickerRows) / sizeof(kStickerRows[0]);
  } else if (host == MotionHost::kCaption) {
    rows = kCaptionRows;
    n = sizeof(kCaptionRows) / sizeof(kCaptionRows[0]);
  }
  // A caller that does not need the length may pass null.
  if (count != nullptr) *count = n;
  return rows;
}

// The same number means different things per host: 10011 is Print for a clip and null for a
// sticker. Null is an ordinary answer, which InitController meets by making a Stop_Controller
// itself.
const MotionControllerRow* findMotionController(MotionHost host, int32_t code) {
  switch (host) {
    case MotionHost::kClip:
      return findRow(kClipRows, code);
    case MotionHost::kSticker:
      return findRow(kStickerRows, code);
    case MotionHost::kCaption:
      // The caption's own rows go first, so they would win over a borrowed clip row with the
      // matching number. Code 599 ends here.
      if (const MotionControllerRow* own = findRow(kCaptionRows, code)) return own;
      // Keeps the sum below within 10000 to 19999, so it cannot overflow, and a clip code given to
      // a caption host, such as 10011, is refused.
      if (code < 0 || code >= kCaptionOffset) return nullptr;
      // Caption 502 searches for 10502 and gets Shake with the flag true. The row's code field
      // still reads 10502, not 502.
      return findRow(kClipRows, code + kCaptionOffset);
  }
  return nullptr;
}

// Entrance rows alone follow the host's flag. With hostDirection true, 10013 gives true and its
// partner 10014 gives false, which is how one class serves both; with hostDirection false, both
// give false.
bool motionControllerDirection(const MotionControllerRow& row, bool hostDirection) {
  switch (row.direction) {
    case MotionDirection::kIn:
      return hostDirection;
    case MotionDirection::kLoopTrue:
      return true;
    case MotionDirection::kOut:
    case MotionDirection::kLoopFalse:
      return false;
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return false;
}

// The code is passed beside the row because the two can differ: a caption host with code 11 passes
// row 10011 but its own 11, and the constructor receives 11. InitController compares the
// controller's m_motionType with the host's code, so the host's number is the one to hand over.
Motion_Controller* makeMotionController(const MotionControllerRow& row, int32_t code,
                                        bool hostDirection) {
  // Tested before the call, since calling through a null function pointer is undefined. The row's
  // direction and hostDirection play no part in this branch.
  if (row.make == nullptr) return new Stop_Controller(code, false);
  return row.make(code, motionControllerDirection(row, hostDirection));
}

}  // namespace ZrMotionFiliter
