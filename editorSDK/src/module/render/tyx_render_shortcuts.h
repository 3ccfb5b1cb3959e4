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

}  // namespace TYXRenderShortcuts
