// The tool tip: one small window of the library's own that shows a
// control's tool tip text beside the pointer.
#pragma once

#include <string>

#include "win32.h"

namespace pelm {

// ShowToolTip: shows the text with its top left corner at the screen point.
void ShowToolTip(const std::u16string& text, POINT at);
// HideToolTip: hides it (nothing when it is not shown).
void HideToolTip();
// ToolTipWindow: the tool tip's window; null before the first show.
HWND ToolTipWindow();

}  // namespace pelm
