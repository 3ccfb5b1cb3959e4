/*
 * Forwards the after-draw step to the motion controller when one exists.
 */
#include "module/render/filters/motion/tyx_subtitle_filter.h"

namespace ZrMotionFiliter {

void Subtitle_Mul_Effect::AfterDraw() {
  if (m_motion_Controller != nullptr) m_motion_Controller->AfterDraw();
}

}  // namespace ZrMotionFiliter
