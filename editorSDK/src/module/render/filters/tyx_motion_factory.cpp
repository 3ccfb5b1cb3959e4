/*
 * Picks the motion host for a code by walking one table from its highest range down and calling
 * the maker of the first row whose lowest code is reached. Creation goes through the same lookup
 * that motionHostEntry offers, so a caller asking for the row and one asking for the object get
 * the same answer.
 */
#include "module/render/filters/tyx_motion_factory.h"

#include <climits>

#include "module/render/filters/caption/tyx_subtitle_filter.h"
#include "module/render/filters/motion/tyx_motion_filter.h"
#include "module/render/filters/motion/tyx_subtitle_filter.h"
#include "module/render/filters/tyx_still_motion.h"

namespace {

// A constructor has no address, so this wrapper gives the table a plain function pointer for it.
template <typename Host>
TYXBaseMotion* makeHost(int32_t code) {
  return new Host(code);
}

// Rows must stay in descending order because the first match wins: 15000 fails 20000 and stops at
// 10000. The INT32_MIN row must stay last, as it accepts any code.
const TYXMotionHostEntry kHosts[] = {
    {20000, "ZrMotionFiliter::StickesEffect", TYXMotionHostKind::kSticker,
     &makeHost<ZrMotionFiliter::StickesEffect>},
    {10000, "ZrMotionFiliter::MotionEffect", TYXMotionHostKind::kClip,
     &makeHost<ZrMotionFiliter::MotionEffect>},
    {1000, "ZrSubtitleEffectStream::Subtitle_Effect", TYXMotionHostKind::kCaptionText,
     &ZrSubtitleEffectStream::createSubtitleEffect},
    {INT32_MIN, "ZrMotionFiliter::Subtitle_Mul_Effect", TYXMotionHostKind::kCaptionWhole,
     &makeHost<ZrMotionFiliter::Subtitle_Mul_Effect>},
};

}  // namespace

const TYXMotionHostEntry* motionHostTable(size_t* count) {
  if (count != nullptr) *count = sizeof(kHosts) / sizeof(kHosts[0]);
  return kHosts;
}

const TYXMotionHostEntry& motionHostEntry(int32_t code) {
  for (const TYXMotionHostEntry& entry : kHosts) {
    if (code >= entry.lowestCode) return entry;
  }
  return kHosts[sizeof(kHosts) / sizeof(kHosts[0]) - 1];
}

TYXBaseMotion* createMotionWithType(int32_t code) {
  const TYXMotionHostEntry& entry = motionHostEntry(code);
  if (entry.make != nullptr) return entry.make(code);
  const bool caption = entry.kind == TYXMotionHostKind::kCaptionText ||
                       entry.kind == TYXMotionHostKind::kCaptionWhole;
  if (caption) return new TYXStillSubtitleEffect(code);
  return new TYXStillMotion(code);
}
