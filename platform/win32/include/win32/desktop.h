// Visible windows: painting, input, monitors, the clipboard, drops and the
// notification-area icon (the X11 backend of the layer).
#pragma once

#include "win32/clipboard.h"
#include "win32/display.h"
#include "win32/gdi.h"
#include "win32/input.h"
#include "win32/shellui.h"
