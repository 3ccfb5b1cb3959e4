// Entrances and exits that draw beyond the picture's own rectangle: a strip
// of copies rolling through it, three ghost copies sliding together, and
// blurs that clear while it arrives. Each widens its quad and compensates
// with scale.
#pragma once

#include "module/render/filters/motion/tyx_stepped_controller.h"

namespace ZrMotionFiliter {

// A strip of copies scrolling along v (or u); "par" = the roll progress.
class Roll_Strip : public Stepped_Controller {
 public:
  // `alongU` rolls across instead of down; `rising` runs the entrance's
  // progress from 0 to 1 (the exit back), else from 1 to 0.
  Roll_Strip(int32_t motionType, bool isIn, bool alongU, bool rising);

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  const bool m_alongU;
  const bool m_rising;
  float m_step = 0.0f;
  const float m_target = 1.0f;
  float m_alphaStep = 0.0f;
};

class RollUp_Controller : public Roll_Strip {
 public:
  RollUp_Controller(int32_t motionType, bool isIn) : Roll_Strip(motionType, isIn, false, true) {}
};

class RollDown_Controller : public Roll_Strip {
 public:
  RollDown_Controller(int32_t motionType, bool isIn) : Roll_Strip(motionType, isIn, false, false) {}
};

class RollLeft_Controller : public Roll_Strip {
 public:
  RollLeft_Controller(int32_t motionType, bool isIn) : Roll_Strip(motionType, isIn, true, true) {}
};

class RollRight_Controller : public Roll_Strip {
 public:
  RollRight_Controller(int32_t motionType, bool isIn) : Roll_Strip(motionType, isIn, true, false) {}
};

// Three ghost copies that slide in one after the other and finish together;
// "uvpar" = their offsets.
class Overlap_Copies : public Stepped_Controller {
 public:
  // `alongU` shifts the copies across; `negative` runs the offsets from +2
  // (the exit to -2) instead of from -2 (the exit to +2).
  Overlap_Copies(int32_t motionType, bool isIn, bool alongU, bool negative);

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  const bool m_alongU;
  const bool m_negative;
  float m_startSpeed = 0.0f;    // vs
  float m_deceleration = 0.0f;  // a
  float m_copyDelay = 0.0f;     // d
};

class UpOverlap_Controller : public Overlap_Copies {
 public:
  UpOverlap_Controller(int32_t motionType, bool isIn)
      : Overlap_Copies(motionType, isIn, false, false) {}
};

class DownOverlap_Controller : public Overlap_Copies {
 public:
  DownOverlap_Controller(int32_t motionType, bool isIn)
      : Overlap_Copies(motionType, isIn, false, true) {}
};

class LeftOverlap_Controller : public Overlap_Copies {
 public:
  LeftOverlap_Controller(int32_t motionType, bool isIn)
      : Overlap_Copies(motionType, isIn, true, false) {}
};

// A horizontal motion blur that clears as the picture arrives.
class BlurHor_Controller : public Stepped_Controller {
 public:
  BlurHor_Controller(int32_t motionType, bool isIn);

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  float m_step = 0.0f;
  const float m_blurMaximum = 5.0f;  // B
  float m_alphaStep = 0.0f;
  float m_pixelWidth = 0.0f;  // px
};

// A soft blur in both directions that clears while the picture shrinks to
// its size.
class LightBlur_Controller : public Stepped_Controller {
 public:
  LightBlur_Controller(int32_t motionType, bool isIn);

 protected:
  void prepare(int32_t steps, int32_t speedLevel, const Layer& layer) override;
  void update(const Frame& frame, const Layer& layer) override;

 private:
  float m_step = 0.0f;
  const float m_blurMaximum = 1.0f;  // B
  float m_alphaStep = 0.0f;
  float m_scaleStep = 0.0f;
  float m_pixelWidth = 0.0f;   // px
  float m_pixelHeight = 0.0f;  // py
};

}  // namespace ZrMotionFiliter
