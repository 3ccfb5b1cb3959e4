// Where the main window sits: the work area of its monitor and centring on it.
#pragma once

#include "win32.h"

// NearestWorkArea: the work area of the monitor nearest to the window's
// normal-position rectangle; false when it cannot be read.
bool NearestWorkArea(HWND window, RECT* area);
// CenterOnWorkArea: centres the window on the work area of its nearest
// monitor, kept inside that area.
void CenterOnWorkArea(HWND window);
