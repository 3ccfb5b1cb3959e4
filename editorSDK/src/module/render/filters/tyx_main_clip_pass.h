// The pass of a clip whose picture lands one to one on the whole frame,
// opaque and unmoved: the YUV-to-RGB conversion and nothing else. The
// general placement would give the same pixels through its crop, turn,
// alpha and background steps, each a per-fragment cost on a software
// rasterizer.
#pragma once

#include <string>

namespace TYXMainClipPass {

// What the placement of one draw does, as the placement filter has it.
struct Case {
  bool yuv = false;           // three planes, BT.601 limited range
  bool hasInput = false;      // a picture came for this draw
  bool plainPlacement = false;  // no crop, turn, mirror, deinterlacing, packed alpha
  bool oneToOne = false;      // texel centres on pixel centres over the whole target
  bool alphaPicture = false;  // a separate alpha picture goes with it
  bool background = false;    // a background picture is blended behind
  bool keyframeMotion = false;  // keyframe animation places the picture later
  float alpha = 0.0f;         // the clip's opacity
};

// True when the pass gives the general placement's pixels for `c`: the
// converted picture, opaque, everywhere.
bool fits(const Case& c);

// The pass's fragment text over `yuvConversion`, the placement's own
// yuvToRgb definition, so that both convert with the same arithmetic. It
// reads texture_y/u/v at the placement's picture point, computed as the
// placement does from translationX/Y and scaleX/Y.
std::string fragmentText(const std::string& yuvConversion);

}  // namespace TYXMainClipPass
