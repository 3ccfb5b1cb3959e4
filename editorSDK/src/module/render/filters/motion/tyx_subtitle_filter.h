// The caption host for codes below 1000: the caption picture moved as one
// quad by a motion controller.
#pragma once

#include "module/render/filters/motion/tyx_motion_host.h"
#include "module/render/filters/tyx_base_subtitle_effect.h"

namespace ZrMotionFiliter {

class Subtitle_Mul_Effect : public ControlledMotion<TYXBaseSubtitleEffect> {
 public:
  explicit Subtitle_Mul_Effect(int32_t motionType)
      : ControlledMotion<TYXBaseSubtitleEffect>(motionType, MotionHost::kCaption) {}
  // The controller's after-draw step (the caption draw does not call it).
  void AfterDraw() override;

 protected:
  float layerBend() const override { return m_bendAmount; }
};

}  // namespace ZrMotionFiliter
