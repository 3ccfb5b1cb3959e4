#include "module/render/filters/motion/tyx_motion_controllers.h"

#include "module/render/filters/motion/tyx_fragment_controllers.h"
#include "module/render/filters/motion/tyx_jelly_controller.h"
#include "module/render/filters/motion/tyx_loop_controllers.h"
#include "module/render/filters/motion/tyx_move_controllers.h"
#include "module/render/filters/motion/tyx_slide_controllers.h"
#include "module/render/filters/motion/tyx_wipe_controllers.h"

namespace ZrMotionFiliter {

namespace {

template <typename Controller>
Motion_Controller* make(int32_t code, bool isIn) {
  return new Controller(code, isIn);
}

constexpr MotionDirection kIn = MotionDirection::kIn;
constexpr MotionDirection kOut = MotionDirection::kOut;
constexpr MotionDirection kTrue = MotionDirection::kLoopTrue;
constexpr MotionDirection kFalse = MotionDirection::kLoopFalse;

// An entrance code and its exit partner of one class.
#define TYX_PAIR(in, out, name, maker) \
  {in, kIn, name, maker}, { out, kOut, name, maker }

const MotionControllerRow kClipRows[] = {
    {10000, kFalse, "Stop", &make<Stop_Controller>},
    {10100, kFalse, "Stop", &make<Stop_Controller>},
    {10006, kIn, "Print", &make<Print_Controller>},
    {10007, kIn, "Right", &make<Right_Controller>},
    {10008, kIn, "Up", &make<Up_Controller>},
    {10009, kIn, "Rotate90", &make<Rotate90_Controller>},
    {10010, kIn, "Zoomin", &make<Zoomin_Controller>},
    TYX_PAIR(10011, 10012, "Print", &make<Print_Controller>),
    TYX_PAIR(10013, 10014, "Left", &make<Left_Controller>),
    TYX_PAIR(10015, 10016, "Right", &make<Right_Controller>),
    TYX_PAIR(10017, 10018, "Up", &make<Up_Controller>),
    TYX_PAIR(10019, 10020, "Down", &make<Down_Controller>),
    TYX_PAIR(10021, 10022, "Rotate90", &make<Rotate90_Controller>),
    TYX_PAIR(10023, 10024, "Rotate720", &make<Rotate720_Controller>),
    TYX_PAIR(10025, 10026, "Zoomin", &make<Zoomin_Controller>),
    TYX_PAIR(10027, 10028, "Zoomout", &make<Zoomout_Controller>),
    TYX_PAIR(10029, 10030, "ZoominLight", &make<ZoominLight_Controller>),
    TYX_PAIR(10031, 10032, "SpringInOut", nullptr),
    TYX_PAIR(10033, 10034, "Spring", nullptr),
    TYX_PAIR(10035, 10036, "Sun", &make<Sun_Controller>),
    TYX_PAIR(10037, 10038, "Curtain", &make<Curtain_Controller>),
    TYX_PAIR(10039, 10040, "LowerRight", &make<LowerRight_Controller>),
    TYX_PAIR(10041, 10042, "LowerLeft", &make<LowerLeft_Controller>),
    TYX_PAIR(10043, 10044, "UpperRight", &make<UpperRight_Controller>),
    TYX_PAIR(10045, 10046, "UpperLeft", &make<UpperLeft_Controller>),
    TYX_PAIR(10047, 10048, "Scan", &make<Scan_Controller>),
    TYX_PAIR(10049, 10050, "EraseLeft", &make<EraseLeft_Controller>),
    TYX_PAIR(10051, 10052, "EraseRight", &make<EraseRight_Controller>),
    TYX_PAIR(10053, 10054, "EraseUp", &make<EraseUp_Controller>),
    TYX_PAIR(10055, 10056, "EraseDown", &make<EraseDown_Controller>),
    TYX_PAIR(10057, 10058, "BlurVertical", nullptr),
    TYX_PAIR(10059, 10060, "BlurHor", nullptr),
    TYX_PAIR(10061, 10062, "DissolveDown", nullptr),
    TYX_PAIR(10063, 10064, "DissolveUp", &make<DissolveUp_Controller>),
    TYX_PAIR(10065, 10066, "Disperse", &make<Disperse_Controller>),
    {10067, kIn, "RollDown", nullptr},
    {10068, kOut, "RollUp", nullptr},
    {10069, kIn, "RollUp", nullptr},
    {10070, kOut, "RollDown", nullptr},
    {10071, kIn, "RollLeft", nullptr},
    {10072, kOut, "RollRight", nullptr},
    {10073, kIn, "RollRight", nullptr},
    {10074, kOut, "RollLeft", nullptr},
    TYX_PAIR(10075, 10076, "Dissolve", &make<Dissolve_Controller>),
    TYX_PAIR(10077, 10078, "SoftEraseLeft", nullptr),
    TYX_PAIR(10079, 10080, "SoftEraseRight", nullptr),
    TYX_PAIR(10081, 10082, "SoftEraseUp", &make<SoftEraseUp_Controller>),
    TYX_PAIR(10083, 10084, "SoftEraseDown", nullptr),
    TYX_PAIR(10085, 10086, "Zoom2", &make<Zoom2_Controller>),
    TYX_PAIR(10087, 10088, "LightBlur", nullptr),
    TYX_PAIR(10089, 10090, "UpOverlap", nullptr),
    TYX_PAIR(10091, 10092, "DownOverlap", nullptr),
    TYX_PAIR(10093, 10094, "LeftOverlap", nullptr),
    TYX_PAIR(10095, 10096, "RightOverlap", nullptr),
    TYX_PAIR(10097, 10098, "LeftUpSpring", nullptr),
    TYX_PAIR(10101, 10102, "LeftDownSpring", nullptr),
    TYX_PAIR(10103, 10104, "RightUpSpring", nullptr),
    TYX_PAIR(10105, 10106, "RightDownSpring", nullptr),
    TYX_PAIR(10107, 10108, "WrongPrint", &make<WrongPrint_Controller>),
    TYX_PAIR(10109, 10110, "Fault", &make<Fault_Controller>),
    TYX_PAIR(10111, 10112, "SlowRight", &make<SlowRight_Controller>),
    TYX_PAIR(10113, 10114, "SlowLeft", &make<SlowLeft_Controller>),
    TYX_PAIR(10115, 10116, "SlowDown", &make<SlowDown_Controller>),
    TYX_PAIR(10117, 10118, "SlowUp", &make<SlowUp_Controller>),
    TYX_PAIR(10119, 10120, "Blur", &make<Blur_Controller>),
    TYX_PAIR(10121, 10122, "LittleShake", nullptr),
    TYX_PAIR(10123, 10124, "JumpOut", nullptr),
    TYX_PAIR(10125, 10126, "Jelly", &make<Jelly_Controller>),
    {10127, kIn, "ElasticBall", nullptr},
    TYX_PAIR(10129, 10130, "RightRotate", &make<RightRotate_Controller>),
    TYX_PAIR(10131, 10132, "LeftRotate", &make<LeftRotate_Controller>),
    TYX_PAIR(10133, 10134, "Stand", &make<Stand_Controller>),
    TYX_PAIR(10135, 10136, "HorRotate", &make<HorRotate_Controller>),
    TYX_PAIR(10137, 10138, "VerRotate", &make<VerRotate_Controller>),
    TYX_PAIR(10139, 10140, "Erase", &make<Erase_Controller>),
    {10500, kTrue, "Rotate_Sway", nullptr},
    {10501, kFalse, "Rotate_Sway", nullptr},
    {10502, kTrue, "Shake", &make<Shake_Controller>},
    {10503, kFalse, "Shake", &make<Shake_Controller>},
    {10504, kFalse, "Turn", &make<Turn_Controller>},
    {10505, kTrue, "Pendulum_Wipers", nullptr},
    {10506, kFalse, "Pendulum_Wipers", nullptr},
    {10507, kTrue, "Roll", &make<Roll_Controller>},
    {10508, kFalse, "Roll", &make<Roll_Controller>},
    {10509, kFalse, "LightJump", nullptr},
    {10510, kFalse, "Jump", &make<Jump_Controller>},
    {10511, kFalse, "Flash", &make<Flash_Controller>},
    {10512, kFalse, "Heartbeat", nullptr},
    {10513, kTrue, "StrongWave", nullptr},
    {10514, kFalse, "StrongWave", nullptr},
    {10515, kTrue, "Wave", &make<Wave_Controller>},
    {10516, kFalse, "Wave", &make<Wave_Controller>},
    {10517, kTrue, "Shake3", nullptr},
    {10518, kTrue, "Fold", &make<Fold_Controller>},
    {10519, kTrue, "Rock", &make<Rock_Controller>},
    {10520, kTrue, "ColourAberration", nullptr},
    {10521, kTrue, "ShadowShake", nullptr},
    {10522, kTrue, "Shout", &make<Shout_Controller>},
    {10523, kTrue, "Shout2", nullptr},
    {10524, kTrue, "Float", &make<Float_Controller>},
    {10525, kTrue, "HighLight", nullptr},
    {10526, kFalse, "Breath", nullptr},
};

// Caption codes of their own; the others are the clip rows, 10000 lower.
const MotionControllerRow kCaptionRows[] = {
    {599, kTrue, "Test", &make<Test_Controller>},
};

const MotionControllerRow kStickerRows[] = {
    {21000, kFalse, "Stop", &make<Stop_Controller>},
    TYX_PAIR(21001, 21002, "Print", &make<Print_Controller>),
    TYX_PAIR(21003, 21004, "Right", &make<Right_Controller>),
    TYX_PAIR(21005, 21006, "Up", &make<Up_Controller>),
    TYX_PAIR(21007, 21008, "Rotate90", &make<Rotate90_Controller>),
    TYX_PAIR(21009, 21010, "Zoomin", &make<Zoomin_Controller>),
    TYX_PAIR(21011, 21012, "Left", &make<Left_Controller>),
    TYX_PAIR(21013, 21014, "Down", &make<Down_Controller>),
    TYX_PAIR(21015, 21016, "Rotate720", &make<Rotate720_Controller>),
    TYX_PAIR(21017, 21018, "Zoomout", &make<Zoomout_Controller>),
};

#undef TYX_PAIR

constexpr int32_t kCaptionOffset = 10000;

template <size_t N>
const MotionControllerRow* findRow(const MotionControllerRow (&rows)[N], int32_t code) {
  for (const MotionControllerRow& row : rows) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

}  // namespace

const MotionControllerRow* motionControllerRows(MotionHost host, size_t* count) {
  const MotionControllerRow* rows = kClipRows;
  size_t n = sizeof(kClipRows) / sizeof(kClipRows[0]);
  if (host == MotionHost::kSticker) {
    rows = kStickerRows;
    n = sizeof(kStickerRows) / sizeof(kStickerRows[0]);
  } else if (host == MotionHost::kCaption) {
    rows = kCaptionRows;
    n = sizeof(kCaptionRows) / sizeof(kCaptionRows[0]);
  }
  if (count != nullptr) *count = n;
  return rows;
}

const MotionControllerRow* findMotionController(MotionHost host, int32_t code) {
  switch (host) {
    case MotionHost::kClip:
      return findRow(kClipRows, code);
    case MotionHost::kSticker:
      return findRow(kStickerRows, code);
    case MotionHost::kCaption:
      if (const MotionControllerRow* own = findRow(kCaptionRows, code)) return own;
      if (code < 0 || code >= kCaptionOffset) return nullptr;
      return findRow(kClipRows, code + kCaptionOffset);
  }
  return nullptr;
}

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
  return false;
}

Motion_Controller* makeMotionController(const MotionControllerRow& row, int32_t code,
                                        bool hostDirection) {
  if (row.make == nullptr) return new Stop_Controller(code, false);
  return row.make(code, motionControllerDirection(row, hostDirection));
}

}  // namespace ZrMotionFiliter
