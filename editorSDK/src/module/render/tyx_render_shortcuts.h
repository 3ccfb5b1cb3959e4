// Process-wide switch of the render passes' shortcuts: cheaper ways to the
// same pixels (a program specialised for the common placement, skipped
// passes that would copy their input unchanged). On by default; tests turn
// it off to draw the full path for comparison.
#pragma once

namespace TYXRenderShortcuts {

// True unless a test turned the shortcuts off.
bool enabled();
// Turns the shortcuts on or off for every later draw.
void setEnabled(bool on);

// How the driver's mix step draws one track over what lies below it.
enum class MixPath {
  kFull,         // the mix filter's own draw
  kPassAbove,    // the upper picture as it is: opaque over nothing
  kColourUnder,  // the background colour drawn under the upper picture
  kOverBelow,    // the blend state's "over" onto the lower picture
};

// True when a mix is plain "over": normal mode at full intensity, the upper
// picture of the output size and unmoved (`unmoved`), shortcuts on.
bool plainOver(int mixType, float intensity, bool unmoved);
// The one choice of the mix step: for a plain "over", pass an opaque upper
// picture over no lower one, draw the colour under another, or blend over
// a lower picture; anything else is the full mix. A shortcut that cannot be
// drawn (returns 0) falls back to the full mix.
MixPath mixPath(int mixType, float intensity, bool unmoved, bool haveBelow, bool aboveOpaque);

}  // namespace TYXRenderShortcuts
